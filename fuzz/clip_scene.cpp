// Fuzz target: clips (Bink, WAV and "vogg") read from damaged scene files in both byte orders
// and forms, their data kept inside the cached form; every clip that loads is saved and read
// back into a clip of its class, which must hold the same fields and data, then played from its
// data (or the disc) on the console synth and polled with the fades for a while. Every load and
// every clip must end and free all it made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/BinkClip.h"
#include "audio/Faders.h"
#include "audio/Synth.h"
#include "audio/SynthPollable.h"
#include "audio/VoggClip.h"
#include "audio/WavClip.h"
#include "audio/console/SynthWii.h"
#include "platform/System.h"
#include "render/RndOverlay.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "sdk/ai/AI.h"
#include "support/FuzzEnv.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {
size_t sPollables = 0;

void Setup() {
  static bool sDone = [] {
    FuzzConfig("(synth (use_null_synth 0) (mics 0) (mute 0)"
               "  (iop (spu_buffers 0) (max_slip 200.0)) (stream_buf_size 0.5) (oggvorbis (throttle 0.25))"
               "  (stream_readahead 2))"
               "(rnd (overlays (synth_hud)))"
               "(objects (Object (types)) (ObjectDir (types)) (SynthDir (types) (superclasses ObjectDir))"
               " (SynthFader (types)) (BinkClip (types)) (WavClip (types)) (VoggClip (types)))");
    RndOverlay::Init();
    AIHostSetOutput("pump");
    TheSynth = new SynthWii;
    TheSynth->Init();
    sPollables = SynthPollable::sPollables.size();
    return true;
  }();
  (void)sDone;
}

class CachedMemStream : public MemStream {
 public:
  bool Cached() const override { return true; }
};

// The clip's saved form, and a clip of its class read back from it, hold the same.
template <class T>
void RoundTrip(T* clip, bool cached) {
  MemStream plain;
  CachedMemStream kept;
  MemStream& s = cached ? kept : plain;
  clip->Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  T back;
  back.Load(s);
  FuzzCheck(!s.Fail());
  FuzzCheck(s.Tell() == s.BufferSize());
  FuzzCheck(std::strcmp(back.GetFile().c_str(), clip->GetFile().c_str()) == 0);
  float was = clip->GetVolume(), now = back.GetVolume();
  FuzzCheck(std::memcmp(&was, &now, sizeof(float)) == 0);
  FuzzCheck(back.GetLoop() == clip->GetLoop());
  FuzzCheck(back.GetPreload() == clip->GetPreload());
  if (cached) FuzzCheck(back.DataSize() == clip->DataSize());
}

template <class T>
void Exercise(ObjectDir* dir, bool cached, int& plays) {
  for (ObjDirItr<T> c(dir, true); c; ++c) {
    RoundTrip(&*c, cached);
    if (plays++ < 8) c->Play();
  }
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 the cached form; the rest is the scene file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  ObjectDir* dir = LoadSceneInput(data, size, "fz/clips.vesk");
  if (dir) {
    bool cached = data[0] & 2;
    int plays = 0;
    Exercise<BinkClip>(dir, cached, plays);
    Exercise<WavClip>(dir, cached, plays);
    Exercise<VoggClip>(dir, cached, plays);
    for (ObjDirItr<BinkClip> c(dir, true); c; ++c) c->FadeOut(100.0f);
    for (int frame = 0; frame < 20; frame++) TheSynth->Poll();
    delete dir;
  }
  FuzzCheck(TheLoadMgr.Loaders().empty());
  FuzzCheck(SynthPollable::sPollables.size() == sPollables);
  FaderTask::PollAll();
  return 0;
}
