// Fuzz target: effect sends, 3-D emitters, their listeners and MIDI instruments read from
// damaged scene files; then the sends relinked and restaged, the emitters polled, and the
// instruments played with glides, as a frame of the synth runs them. No chain may loop, and every
// load and every sound must end and free all it made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/Faders.h"
#include "audio/FxSend.h"
#include "audio/MidiInstrument.h"
#include "audio/Sfx.h"
#include "audio/Synth.h"
#include "audio/SynthEmitter.h"
#include "audio/SynthPollable.h"
#include "platform/System.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/LoadMgr.h"

namespace {
void Setup() {
  static bool sDone = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (SynthDir (types) (superclasses ObjectDir))"
               " (SynthFader (types)) (Sequence (types)) (Sfx (types) (superclasses Sequence)) (Trans (types))"
               " (SynthEmitter (types)) (MidiInstrument (types)) (FxSend (types))"
               " (FxSendChorus (types)) (FxSendFlanger (types)) (FxSendFeedback (types)) (FxSendReverb (types))"
               " (FxSendDelay (types)) (FxSendDistortion (types)) (FxSendCompress (types)) (FxSendEQ (types))"
               " (FxSendPitchShift (types)) (FxSendWah (types)))");
    Synth::RegisterClasses();
    REGISTER_OBJ_FACTORY(RndTransformable);
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

// Plays until stopped or asked a few times whether it still plays.
class FuzzInst : public SampleInst {
 public:
  bool IsPlaying() override { return mPlaying && mLeft-- > 0; }
  void Pause(bool pause) override {}
  void SetADSR(const ADSR& env) override {}
  void SetFXCore(FXCore core) override {}
  void StartImpl() override { mPlaying = true; }
  void StopImpl() override { mPlaying = false; }
  void SetVolumeImpl(float ratio) override {}
  void SetPanImpl(float pan) override {}
  void SetSpeedImpl(float speed) override {}

 private:
  bool mPlaying = false;
  int mLeft = 12;
};

class FuzzSample : public SynthSample {
 public:
  SampleInst* NewInst() const override {
    auto* inst = new FuzzInst;
    Adopt(inst);
    return inst;
  }
};

// Following next sends from any send ends within as many steps as there are sends.
void CheckChains(const std::vector<FxSend*>& sends) {
  for (FxSend* s : sends) {
    size_t steps = 0;
    for (FxSend* n = s; n; n = n->NextSend()) FuzzCheck(++steps <= sends.size() + 1);
  }
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 the cached form; the rest is the scene file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  if (size == 0 || size > (1 << 20)) return 0;
  uint8_t plan = data[0];
  char* bytes = const_cast<char*>(reinterpret_cast<const char*>(data + 1));
  ObjectDir* dir = LoadSceneBytes(bytes, int(size - 1), plan, "fz/fx.vesk");
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  FuzzCheck(TheLoadMgr.Loaders().empty());
  if (dir) {
    FuzzSample* sample = new FuzzSample;
    std::vector<FxSend*> sends;
    for (ObjDirItr<FxSend> s(dir, true); s; ++s) sends.push_back(s);
    CheckChains(sends);
    // A few hundred relinks: a file of thousands of sends would otherwise spend the run on them.
    size_t n = sends.size();
    for (size_t i = 0; i < n && i < 256; i++) {
      sends[i]->SetNextSend(sends[(i * 7 + 3) % n]);
      sends[i]->SetStage(int(i % 5));
      sends[i]->SetChannels(int(i % 3));
    }
    CheckChains(sends);
    for (ObjDirItr<Sfx> s(dir, true); s; ++s) {
      for (SfxMap& m : s->Maps()) m.mSample = sample;
    }
    std::vector<MidiInstrument*> instruments;
    for (ObjDirItr<MidiInstrument> m(dir, true); m && instruments.size() < 16; ++m) {
      for (SampleZone& z : m->Zones()) z.mSample = sample;
      instruments.push_back(m);
    }
    std::vector<SynthEmitter*> emitters;
    for (ObjDirItr<SynthEmitter> e(dir, true); e && emitters.size() < 64; ++e) emitters.push_back(e);
    float seconds = 0.0f;
    TheTaskMgr.SetSeconds(seconds, true);
    for (int frame = 0; frame < 24; frame++) {
      seconds += 0.1f;
      TheTaskMgr.SetSeconds(seconds, false);
      FaderTask::PollAll();
      SynthPollable::PollAll();
      for (SynthEmitter* e : emitters) e->Poll();
      for (MidiInstrument* m : instruments) {
        unsigned char note = (unsigned char)(36 + (frame * 5) % 48);
        m->SetFineTune(float(frame % 7) * 10.0f - 30.0f);
        m->PressNote(note, (unsigned char)((frame * 37) % 128), frame % 3 - 1, frame % 6 - 1);
        if (frame % 4 == 3) m->ReleaseNote(note);
        m->Poll();
      }
    }
    delete dir;
    delete sample;
  }
  FuzzCheck(SynthPollable::sPollables.empty());
  FaderTask::PollAll();
  FuzzCheck(FaderTask::sTasks.empty());
  return 0;
}
