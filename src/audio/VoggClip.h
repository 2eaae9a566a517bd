// VoggClip: a scene object holding a file of the "vogg" format in memory (and in a cached scene
// file). This console has no decoder for the format: the clip loads and saves, but ends silent at
// the first poll after it is played.
#pragma once

#include "audio/Clip.h"
#include "util/String.h"

class VoggClip : public Clip {
  OBJ_CLASS(VoggClip)

 public:
  VoggClip() : Clip("vogg", false) {}

  using Clip::IsPlaying;
  // "VoggClip: <the file's base name>" while playing.
  const char* GetSoundDisplayName() override;

 private:
  String mDisplayName;
};
