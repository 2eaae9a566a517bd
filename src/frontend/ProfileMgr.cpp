// FrontEndProfileMgr: the one manager, and the options it pushes to the game and the venue.
#include "frontend/ProfileMgr.h"

#include "bandobjects/TqCrowdAudio.h"
#include "gameplay/Game.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "songdata/MasterAudio.h"

FrontEndProfileMgr TheFrontEndProfileMgr;

float FrontEndProfileMgr::SliderIxToDb(int ix) const {
  DataArray* slider = SystemConfig("sound", "slider");
  if (!slider || ix < 0 || ix + 1 >= slider->Size()) return 0;
  return slider->Float(ix + 1);
}

void FrontEndProfileMgr::PushAllOptions() {
  // Realistic mode is an option no menu turns on yet.
  if (TheTqCrowdAudio) TheTqCrowdAudio->SetRealisticMode(mRealisticMode);
  const float crowd = GetCrowdVolumeDb();
  if (MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr) audio->SetBaseCrowdFader(crowd);
  *DataVariable(Symbol("crowd_audio.volume")) = crowd;
  // The venue crowd reads the variable as its volume is worked out.
  if (TheTqCrowdAudio) TheTqCrowdAudio->UpdateVolume();
}
