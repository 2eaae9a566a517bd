// WavClip: a scene object that plays a WAV file as a stream, always from a copy in memory
// (which a cached scene file carries inside itself).
#pragma once

#include "audio/Clip.h"

class WavClip : public Clip {
  OBJ_CLASS(WavClip)

 public:
  WavClip() : Clip("wav", false) {}

  using Clip::AddFader;
  using Clip::IsStreaming;
  using Clip::Pause;
  using Clip::RemoveFader;
};
