// VocalTrack: the singer's song track.
#include "track/VocalTrack.h"

#include "gameplay/BandUser.h"
#include "gameplay/GameConfig.h"
#include "gameplay/Player.h"

VocalTrack::VocalTrack(BandUser* user) : Track(user), mTrackNum(0) {
  if (!user) return;
  if (Player* p = user->GetPlayer()) {
    mTrackNum = p->GetTrackNum();
  } else if (TheGameConfig) {
    mTrackNum = TheGameConfig->GetTrackNum(user->GetUserGuid());
  }
}
