// Audio test fixture, the test sound and the configuration.
#include "audio/AudioTestUtil.h"

#include <cstring>

#include "audio/Faders.h"
#include "audio/SynthPollable.h"
#include "audio/console/SynthWii.h"
#include "math/Rand.h"
#include "platform/Debug.h"
#include "script/Task.h"
#include "sdk/ai/AI.h"
#include "sdk/os/OS.h"
#include "util/MakeString.h"

// The count goes up here and down in the ToneInst destructor, so a leak shows at teardown; the
// null return comes first because nothing was made to count.
SeqInst* ToneSeq::MakeInstImpl() {
  if (mMakesNone) return nullptr;
  ToneInst::sLive++;
  return new ToneInst(this);
}

BEGIN_HANDLERS(ToneSeq)
  HANDLE_SUPERCLASS(Sequence)
END_HANDLERS

BEGIN_PROPSYNCS(ToneSeq)
  SYNC_SUPERCLASS(Sequence)
END_PROPSYNCS

void ToneInst::Stop() {
  // Zero makes IsRunning() false at once, without waiting for a poll.
  mLeft = 0;
  ToneSeq::sLog.push_back(std::string("stop ") + mOwner->Name());
}

void ToneInst::UpdateVolume() { mLevel = mVolume + mRandVol + mOwner->Faders().GetVal(); }

void ToneInst::Poll() {
  // Polls before the start do not count: with mPolls at 2 the sound is over on the second poll
  // after it starts.
  if (mStarted && mLeft > 0) mLeft--;
}

void ToneInst::StartImpl() { ToneSeq::sLog.push_back(std::string("start ") + mOwner->Name()); }

DataArrayPtr AudioTestConfig(const char* extra) {
  DataArray* a = DataReadString(MakeString(
      "(synth %s (use_null_synth 1) (mics 2) (mute 0)"
      "  (mic (gain 1.0) (dma 0) (compressor 1 0.5) (fx 0) (volume 0.0))"
      "  (fx (chain 0) (core_0 (mode 7) (volume 0.0) (delay 0.0) (feedback 0.0))"
      "      (core_1 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0)))"
      "  (iop (spu_buffers 3) (max_slip 200.0)) (stream_buf_size 1.0) (oggvorbis (throttle 0.25)) (stream_readahead 2)"
      "  (metamusic (fade_time 1.0) (volume 0.0) (play_from_memory 1)))"
      "(rnd (overlays (synth_hud)))"
      "(objects (Object (types)) (ObjectDir (types) (superclasses Object))"
      "  (SynthDir (types) (superclasses ObjectDir)) (SynthFader (types)) (Sequence (types))"
      "  (GroupSeq (types) (superclasses Sequence)) (WaitSeq (types) (superclasses Sequence))"
      "  (RandomGroupSeq (types) (superclasses GroupSeq)) (SerialGroupSeq (types) (superclasses GroupSeq))"
      "  (ParallelGroupSeq (types) (superclasses GroupSeq)) (SfxSeq (types) (superclasses SerialGroupSeq))"
      "  (ToneSeq (types) (superclasses Sequence)) (Sfx (types) (superclasses Sequence)) (SynthSample (types))"
      "  (BinkClip (types)) (WavClip (types)) (VoggClip (types)))",
      extra));
  // The smart pointer takes its own reference before the one from the read is given up; the other
  // way round the array could be freed before p holds it.
  DataArrayPtr p(a);
  a->Release();
  return p;
}

AudioTest::AudioTest(const char* extraSynth, bool console, const char* output)
    : mConfig(AudioTestConfig(extraSynth).Ptr()) {
  // The real clock runs only for a console synth whose output name does not begin with "pump"; all
  // other tests move time by hand through Advance().
  OSSetManualClock(!console || std::strncmp(output, "pump", 4) == 0);
  // A fixed seed gives the random offsets of sequences the same values on every run.
  SeedRand(1234);
  TheTaskMgr.Init();
  TheTaskMgr.SetSeconds(0.0f, true);
  RndOverlay::Init();
  if (console) {
    AIHostSetOutput(output);
    TheSynth = new SynthWii;
  } else {
    TheSynth = new Synth;
  }
  TheSynth->Init();
  REGISTER_OBJ_FACTORY(ToneSeq);
  ToneSeq::sLog.clear();
  // The bank is named in itself, so it is its own directory, and Make() then names the sounds in
  // it.
  mBank = new SynthDir;
  mBank->SetName("bank", mBank);
  mBank->SetPathName("sfx/bank.vesk");
}

AudioTest::~AudioTest() {
  delete mBank;
  // The bank's sequences must be gone before this count. The reset afterwards keeps one test's
  // leak from failing the next, as the counter is static.
  EXPECT_EQ(ToneInst::sLive, 0) << "test sound instances left";
  ToneInst::sLive = 0;
  TheSynth->Terminate();
  delete TheSynth;
  TheSynth = nullptr;
  // The fades of deleted faders go with the next poll.
  FaderTask::PollAll();
  EXPECT_TRUE(FaderTask::sTasks.empty());
  EXPECT_TRUE(SynthPollable::sPollables.empty());
  RndOverlay::Terminate();
  TheTaskMgr.Terminate();
  AIHostSetOutput("null");
  OSSetManualClock(false);
}

void AudioTest::Advance(float ms) {
  // The sum is done in double, so large tick counts lose less than in float: 250 ms gives a
  // quarter of OS_TIMER_CLOCK.
  OSAdvanceClock(OSTime(double(ms) * double(OS_TIMER_CLOCK) / 1000.0));
  mNowMs += ms;
  // The task manager gets the running total, not the step: two calls of 10 ms give 0.02 s.
  TheTaskMgr.SetSeconds(mNowMs / 1000.0f, false);
}

void AudioTest::Frame(float ms) {
  // The clocks move first, so that the poll already sees the new time.
  Advance(ms);
  TheSynth->Poll();
}

std::vector<ToneInst*> AudioTest::Tones(Sequence* seq) {
  std::vector<ToneInst*> out;
  for (SeqInst* i : seq->Insts()) {
    if (auto* t = dynamic_cast<ToneInst*>(i)) out.push_back(t);
  }
  return out;
}
