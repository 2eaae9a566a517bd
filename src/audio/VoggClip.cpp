// VoggClip: its messages, properties and overlay name; the rest is the clip machinery's.
#include "audio/VoggClip.h"

#include "platform/Paths.h"
#include "util/MakeString.h"

const char* VoggClip::GetSoundDisplayName() {
  if (!IsPlaying()) return "";
  mDisplayName = MakeString("VoggClip: %s", FileGetBase(mFile.c_str()));
  return mDisplayName.c_str();
}

BEGIN_HANDLERS(VoggClip)
  HANDLE_SUPERCLASS(Clip)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// Only the clip's own three properties: no other name is found.
BEGIN_PROPSYNCS(VoggClip)
  SYNC_SUPERCLASS(Clip)
END_PROPSYNCS
