// Stream: the fader group every stream carries.
#include "audio/Stream.h"

#include "audio/Synth.h"

Stream::Stream() : mFaders(nullptr) {
  mFaders.AddLocal("_default")->SetVal(0.0f);
  if (TheSynth) mFaders.Add(TheSynth->mMasterFader);
}

Stream::~Stream() {}

void Stream::SetVolume(float db) {
  if (Fader* f = mFaders.FindLocal("_default", true)) f->SetVal(db);
}
