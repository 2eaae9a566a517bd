// BinkClip: a scene object that plays a Bink audio file as a stream, from the disc or, when
// preloaded, from a copy in memory (which a cached scene file carries inside itself).
#pragma once

#include "audio/Clip.h"

class BinkClip : public Clip {
  OBJ_CLASS(BinkClip)

 public:
  BinkClip() : Clip("bik", true) {}

  using Clip::AddFader;
  using Clip::FadeOut;
  using Clip::IsPlaying;
  using Clip::IsReadyToPlay;
  using Clip::Pause;
  using Clip::SetFadeOutMode;
  using Clip::SetPreload;
  using Clip::UnloadWhenFinishedPlaying;
};
