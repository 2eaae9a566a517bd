// Fuzz target: sound banks (faders, waits, random, serial and parallel groups, the older group
// forms) read from damaged scene files, then the first few dozen sequences they hold triggered
// and polled for a while with the fades, as the synth's poll runs them. Every load and every sound must end and
// free all it made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "audio/Faders.h"
#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "audio/SynthPollable.h"
#include "platform/System.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/LoadMgr.h"

namespace {
void Setup() {
  static bool sDone = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (SynthDir (types) (superclasses ObjectDir))"
               " (SynthFader (types)) (Sequence (types)) (GroupSeq (types) (superclasses Sequence))"
               " (WaitSeq (types) (superclasses Sequence)) (RandomGroupSeq (types) (superclasses GroupSeq))"
               " (SerialGroupSeq (types) (superclasses GroupSeq)) (ParallelGroupSeq (types) (superclasses GroupSeq))"
               " (SfxSeq (types) (superclasses SerialGroupSeq)))");
    Synth::RegisterClasses();
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

}  // namespace

// The first byte: bit 0 little-endian, bit 1 the cached form; the rest is the scene file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  ObjectDir* dir = LoadSceneInput(data, size, "fz/bank.vesk");
  if (dir) {
    // Waits run on the task manager's seconds, fades on real time: both move on each frame.
    float seconds = 0.0f;
    TheTaskMgr.SetSeconds(seconds, true);
    // A few dozen triggers: a file of thousands of nested groups would otherwise spend the
    // run making and re-levelling instances.
    int plays = 0;
    for (ObjDirItr<Sequence> s(dir, true); s && plays < 48; ++s, ++plays) s->Play(0.0f, 0.0f, 0.0f);
    for (ObjDirItr<Fader> f(dir, true); f; ++f) f->DoFade(-96.0f, 50.0f);
    for (int frame = 0; frame < 30; frame++) {
      seconds += 0.1f;
      TheTaskMgr.SetSeconds(seconds, false);
      FaderTask::PollAll();
      SynthPollable::PollAll();
    }
    delete dir;
  }
  FuzzCheck(SynthPollable::sPollables.empty());
  FaderTask::PollAll();
  FuzzCheck(FaderTask::sTasks.empty());
  return 0;
}
