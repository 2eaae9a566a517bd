/*
 * Tests the synth that plays nothing, and the shared machinery it has in common with one that
 * does. The first test brings the synth up and down by hand; the others get a running one with a
 * sound bank from the fixture. Script messages and direct calls go in, and the results are read
 * from the test sequences' instances, the master fader, notices or recorded text. The poll list is
 * shared by the whole program, so a test that puts its own sounds on it also takes them off.
 */
#include <gtest/gtest.h>

#include "audio/AudioTestUtil.h"
#include "audio/BufFile.h"
#include "audio/GroupSeq.h"
#include "audio/MicNull.h"
#include "audio/StreamNull.h"
#include "audio/SynthPollable.h"
#include "platform/Debug.h"
#include "script/ScriptTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
using SynthTest = AudioTest;

class MutedSynthTest : public AudioTest {
 protected:
  // The extra configuration is handed to the base class because the synth is already muted when
  // the test body begins.
  MutedSynthTest() : AudioTest("(mute 1)") {}
};

// A sound that records its polls and may leave the poll list inside one.
class Probe : public SynthPollable {
 public:
  Probe(const char* name, std::vector<std::string>& log) : mName(name), mLog(log) {}
  void SynthPoll() override {
    // Logged before anything is cancelled, so a sound that leaves during its own poll still shows
    // up once.
    mLog.push_back(mName);
    if (mCancel) CancelPolling();
    if (mCancelOther) mCancelOther->CancelPolling();
  }
  // An empty name keeps the sound off the HUD although it is still polled.
  const char* GetSoundDisplayName() override { return mShown ? mName : ""; }
  const char* mName;
  // A reference shared by the probes of a test, so that the log shows the order between them. The
  // vector must outlive them.
  std::vector<std::string>& mLog;
  bool mCancel = false;
  bool mShown = true;
  // Another probe to take off the list during this one's poll, which changes the list ahead of the
  // walk.
  Probe* mCancelOther = nullptr;
};
}  // namespace

TEST(SynthInit, TheNullSynthStartsAndAnswersAsTheSynthThatPlaysNothing) {
  ScopedConfig config(AudioTestConfig().Ptr());
  // The overlays come first, since the synth registers itself as the callback of synth_hud, and
  // they are taken down last.
  RndOverlay::Init();
  SynthInit();
  ASSERT_NE(TheSynth, nullptr);
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("synth", false), TheSynth);
  EXPECT_EQ(RndOverlay::Find("synth_hud", true)->GetCallback(), TheSynth);
  ASSERT_EQ(TheSynth->GetNumMics(), 2);
  for (int n = 0; n < 2; n++) EXPECT_NE(dynamic_cast<MicNull*>(TheSynth->GetMic(n)), nullptr) << n;
  // One past the last microphone and one before the first both give null rather than reading
  // outside the list.
  EXPECT_EQ(TheSynth->GetMic(2), nullptr);
  EXPECT_EQ(TheSynth->GetMic(-1), nullptr);
  EXPECT_EQ(TheSynth->GetNumConnectedMics(), 0);

  Stream* s = TheSynth->NewStream("songs/demo/demo", 1500.0f, 1.0f, false, false);
  EXPECT_NE(dynamic_cast<StreamNull*>(s), nullptr);
  EXPECT_EQ(s->GetTime(), 1500.0f);
  delete s;
  s = TheSynth->NewBufStream("abc", 3, "wav", 10.0f);
  EXPECT_NE(dynamic_cast<StreamNull*>(s), nullptr);
  delete s;
  File* file = nullptr;
  Symbol ext;
  // The file and its extension come back through the arguments, and the file belongs to the
  // caller, who deletes it.
  TheSynth->NewStreamFile("anything", file, ext);
  EXPECT_EQ(ext, Symbol("fake"));
  ASSERT_NE(dynamic_cast<BufFile*>(file), nullptr);
  EXPECT_EQ(file->Size(), 16);
  delete file;
  EXPECT_EQ(TheSynth->NewStreamDecoder(nullptr, nullptr, "bik"), nullptr);

  SynthTerminate();
  EXPECT_EQ(TheSynth, nullptr);
  // The synth must also leave the main directory, or a lookup by name would find a deleted object.
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("synth", false), nullptr);
  FaderTask::PollAll();
  RndOverlay::Terminate();
}

TEST_F(SynthTest, ScriptMessagesAnswerAsTheSynthThatPlaysNothing) {
  Synth* synth = TheSynth;
  EXPECT_EQ(Send(synth, {S("num_connected_mics")}).Int(), 0);
  EXPECT_EQ(Send(synth, {S("did_mics_change")}).Int(), 0);
  EXPECT_EQ(Send(synth, {S("reset_mics_changed")}).Int(), 0);
  EXPECT_EQ(Send(synth, {S("start_mic"), DataNode(0)}).Int(), 0);
  // The fixture's synth has fewer microphones than this index needs, and the message must still be
  // answered.
  EXPECT_EQ(Send(synth, {S("stop_mic"), DataNode(9)}).Int(), 0) << "a microphone outside the list";
  EXPECT_EQ(Send(synth, {S("stop_playback_all_mics")}).Int(), 0);
  EXPECT_EQ(Send(synth, {S("set_mic_volume"), DataNode(-3.0f)}).Int(), 0);
  EXPECT_EQ(Send(synth, {S("set_headset_target"), DataNode(2)}).Int(), 0);

  EXPECT_EQ(Send(synth, {S("set_master_vol"), DataNode(-6.0f)}).Int(), 0);
  DataNode vol = Send(synth, {S("master_vol")});
  // The type is checked apart from the value, so that a script gets a float and not an integer.
  EXPECT_EQ(vol.Type(), kDataFloat);
  EXPECT_EQ(vol.LiteralFloat(), -6.0f);
  // Effects change nothing audible here, and the master fader keeps its level.
  EXPECT_EQ(Send(synth, {S("set_fx"), ListNode({S("fx"), ListNode({S("chain"), DataNode(1)})})}).Int(), 0);
  EXPECT_EQ(Send(synth, {S("set_fx_vol"), DataNode(0), DataNode(-10.0f)}).Int(), 0);
  EXPECT_EQ(synth->GetFXVolume(0), 0.0f);
  EXPECT_EQ(Send(synth, {S("master_vol")}).LiteralFloat(), -6.0f);

  // 229440 is the effect work area, the 98368 + 131072 that GetFXOverhead gives in a test below.
  // The whole sum is 256080.
  EXPECT_EQ(Send(synth, {S("spu_overhead")}).Int(), 3 * 2048 + 229440 + 20496);
  EXPECT_EQ(Send(synth, {S("get_sample_mem"), DataNode(mBank), DataNode(5)}).Int(), 0);
  // The last argument tells Send to accept an unhandled message, whose type is then the answer.
  EXPECT_EQ(Send(synth, {S("no_such_message")}, false).Type(), kDataUnhandled);
}

TEST_F(SynthTest, PlayStopAndFindReachTheFirstBankThatHoldsTheName) {
  ToneSeq* first = Tone("beep", 3);
  // Creating the bank is enough to register it with the synth, after the fixture's own, so it is
  // searched second.
  SynthDir* later = new SynthDir;
  later->SetName("later", later);
  later->SetPathName("sfx/later.vesk");
  ToneSeq* second = new ToneSeq;
  second->SetName("beep", later);
  // It has the right name in the first bank but the wrong type. The search has to go on to the
  // next bank instead of ending here with nothing.
  auto* plain = new Cvn::Object;
  plain->SetName("only_later", mBank);
  ToneSeq* fallback = new ToneSeq;
  fallback->SetName("only_later", later);

  EXPECT_EQ(Send(TheSynth, {S("find"), S("beep")}).GetObj(), first);
  EXPECT_EQ(Send(TheSynth, {S("find"), S("nobody")}).GetObj(), nullptr);
  EXPECT_EQ(TheSynth->Find<Sequence>("only_later"), fallback) << "an object that is no sequence is passed over";

  // The list sets properties of the new instance: the volume of -4 becomes its level.
  Send(TheSynth, {S("play"), S("beep"), ListNode({S("volume"), DataNode(-4.0f)})});
  ASSERT_EQ(Tones(first).size(), 1u);
  EXPECT_EQ(Tones(second).size(), 0u);
  EXPECT_EQ(Tones(first)[0]->mLevel, -4.0f);
  TheSynth->Play("only_later");
  EXPECT_EQ(Tones(fallback).size(), 1u);
  // An unknown name plays nothing, both through the direct call and through the message.
  TheSynth->Play("nobody");
  Send(TheSynth, {S("play"), S("nobody")});

  // (synth stop name 1) reaches the sequence as a forced stop.
  first->SetProperty(Symbol("can_stop"), DataNode(0));
  // With can_stop at 0 a plain stop changes nothing, and the tone keeps its 3 polls. The argument
  // 1 forces the stop.
  Send(TheSynth, {S("stop"), S("beep")});
  EXPECT_EQ(Tones(first)[0]->mLeft, 3);
  Send(TheSynth, {S("stop"), S("beep"), DataNode(1)});
  EXPECT_EQ(Tones(first)[0]->mLeft, 0);

  EXPECT_EQ(TheSynth->FindBank("later", false), later);
  // A bank is also found by part of its path. The later bank's path begins with sfx/ too, but the
  // first match wins.
  EXPECT_EQ(TheSynth->FindBank("sfx/", false), mBank);
  // Deleting a bank unregisters it and takes its sequences along, so the search below finds only
  // the plain object, which does not count.
  delete later;
  EXPECT_EQ(TheSynth->FindBank("later", false), nullptr);
  EXPECT_EQ(TheSynth->Find<Sequence>("only_later"), nullptr);
  delete plain;
}

TEST_F(SynthTest, StopAllSfxTakesItsFlagFromTheOptionalArgument) {
  ToneSeq* stubborn = Tone("stubborn", 10);
  ToneSeq* willing = Tone("willing", 10);
  stubborn->SetProperty(Symbol("can_stop"), DataNode(0));
  stubborn->Play(0, 0, 0);
  willing->Play(0, 0, 0);
  Send(TheSynth, {S("stop_all_sfx")});
  // Without an argument the stop is not forced, so the sequence that refuses to stop keeps its 10.
  EXPECT_EQ(Tones(stubborn)[0]->mLeft, 10);
  EXPECT_EQ(Tones(willing)[0]->mLeft, 0);
  Send(TheSynth, {S("stop_all_sfx"), DataNode(1)});
  EXPECT_EQ(Tones(stubborn)[0]->mLeft, 0);
  // Stopped instances stay in the list until the next frame clears them.
  Frame(16.0f);
  EXPECT_TRUE(stubborn->Insts().empty());
}

TEST_F(MutedSynthTest, WhileMutedThePollSilencesTheMasterFader) {
  TheSynth->SetMasterVolume(-3.0f);
  // Setting the volume works even while muted; it is the next poll that pulls the fader down to
  // -96 dB.
  EXPECT_EQ(TheSynth->GetMasterVolume(), -3.0f);
  Frame(16.0f);
  EXPECT_EQ(TheSynth->GetMasterVolume(), -96.0f);
}

TEST_F(SynthTest, TheEffectWorkAreaFollowsCoreZerosMode) {
  EXPECT_EQ(TheSynth->GetFXOverhead(), 98368 + 131072);
  // The work area is worked out from the configuration in force at the time of the call, so
  // replacing it changes the answer of the running synth.
  ScopedConfig other(AudioTestConfig("(fx (chain 0) (core_0 (mode 12)))").Ptr());
  NoticeCatcher notices;
  // An unknown mode for core 0 adds nothing, so its 98368 bytes drop out and 131072 remain.
  EXPECT_EQ(TheSynth->GetFXOverhead(), 131072);
  EXPECT_TRUE(notices.Saw("no effect mode 12"));
}

TEST_F(SynthTest, MissingEntriesOfAnEffectConfigurationAreReported) {
  NoticeCatcher notices;
  // Only the mode of core_0 is given. Reading goes on after the first gap, so one call reports the
  // chain, the volume and core_1.
  TheSynth->SetFX(List({S("fx"), ListNode({S("core_0"), ListNode({S("mode"), DataNode(1)})})}).Ptr());
  EXPECT_TRUE(notices.Saw("(synth fx chain) is missing"));
  EXPECT_TRUE(notices.Saw("(synth fx core_0 volume) is missing"));
  EXPECT_TRUE(notices.Saw("(synth fx core_1) is missing"));
  TheSynth->SetMic(nullptr);
  EXPECT_TRUE(notices.Saw("(mic gain) is missing"));
  EXPECT_TRUE(notices.Saw("(synth mic volume) is missing"));
}

TEST_F(SynthTest, ThePollListRunsNewestFirstAndSurvivesSoundsLeavingIt) {
  std::vector<std::string> log;
  Probe a("a", log), b("b", log), c("c", log);
  a.StartPolling();
  // Starting twice must not list the sound twice, hence the count of 3 below.
  a.StartPolling();
  b.StartPolling();
  c.StartPolling();
  EXPECT_EQ(SynthPollable::sPollables.size(), 3u);
  b.mCancel = true;       // leaves inside its own poll
  c.mCancelOther = &b;    // b goes before it is reached: the walk moves past it
  // The order would be c, b, a. While c is polled it removes b, the very next one, so the walk may
  // not hold on to an entry it looked up earlier.
  SynthPollable::PollAll();
  EXPECT_EQ(log, (std::vector<std::string>{"c", "a"}));
  EXPECT_FALSE(b.IsPolling());
  log.clear();
  c.mCancelOther = nullptr;
  b.mCancel = false;
  // Starting again puts b at the front. This time it is reached and leaves in its own poll, and c
  // and a must still get their turn.
  b.StartPolling();
  b.mCancel = true;
  SynthPollable::PollAll();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "c", "a"}));
  a.CancelPolling();
  // A second cancel does nothing. The probes are locals, so those still listed have to leave
  // before the test returns.
  a.CancelPolling();
  c.CancelPolling();
}

TEST_F(SynthTest, TheHudListsThePolledSoundsNamesDownTheScreen) {
  std::vector<std::string> log;
  Probe quiet("quiet", log), older("older", log);
  quiet.mShown = false;
  older.StartPolling();
  ToneSeq* beep = Tone("beep", 2);
  beep->Play(0, 0, 0);
  // Started last, so it comes first in the walk. Its empty name may not use up a row, or both
  // lines below would sit lower.
  quiet.StartPolling();
  RecordingRnd rnd;
  Rnd* old = TheRnd;
  // The recording renderer takes the place of the real one just for this call, to catch the text
  // that would be drawn.
  TheRnd = &rnd;
  float next = TheSynth->UpdateOverlay(TheSynth->Hud(), 0.25f);
  TheRnd = old;
  ASSERT_EQ(rnd.mTexts.size(), 2u);
  EXPECT_EQ(rnd.mTexts[0].text, "Sequence: beep");
  EXPECT_EQ(rnd.mTexts[0].pos.x, 100.0f);
  EXPECT_EQ(rnd.mTexts[0].pos.y, 120.0f);
  EXPECT_EQ(rnd.mTexts[1].text, "older");
  EXPECT_EQ(rnd.mTexts[1].pos.y, 132.0f);
  // Positions go in and come out as fractions of a height of 480: 0.25 starts at 120, two rows of
  // 12 end at 144, and 144 / 480 = 0.3 is returned.
  EXPECT_FLOAT_EQ(next, 144.0f / 480.0f);

  RndOverlay* hud = TheSynth->Hud();
  bool shown = hud->Showing();
  Send(TheSynth, {S("toggle_hud")});
  EXPECT_EQ(hud->Showing(), !shown);
  older.CancelPolling();
  quiet.CancelPolling();
  beep->Stop(true);
  Frame(16.0f);
}

TEST_F(SynthTest, WaveFilesAreReadFromThePlatformsConvertedCopy) {
  CacheResourceResult result = kCacheResourceNone;
  // The converted copy is in a gen directory beside the source, with _wii after its extension.
  EXPECT_STREQ(CacheWav("sfx/a.wav", result), "sfx/gen/a.wav_wii");
  EXPECT_EQ(result, kCacheResourceConverted);
  EXPECT_STREQ(CacheWav("dir/sub/b.wav", result), "dir/sub/gen/b.wav_wii");
  // An empty or null name has no copy, and null comes back.
  EXPECT_EQ(CacheWav("", result), nullptr);
  EXPECT_EQ(CacheWav(nullptr, result), nullptr);
}

TEST_F(SynthTest, TheNoiseMicrophoneDeliversTheTimeSinceItsLastRead) {
  MicNull* mic = dynamic_cast<MicNull*>(TheSynth->GetMic(0));
  ASSERT_NE(mic, nullptr);
  int samples = 0;
  // The first read only sets the starting point, so that the next one covers exactly the 10 ms
  // advanced below.
  mic->GetBuf(samples);
  Advance(10.0f);
  int16_t* buf = mic->GetBuf(samples);
  // 10 ms at 48 samples a millisecond.
  EXPECT_EQ(samples, 480);
  bool varied = false;
  for (int i = 1; i < 480; i++) varied |= buf[i] != buf[0];
  EXPECT_TRUE(varied);
  Advance(60000.0f);
  mic->GetBuf(samples);
  // A minute would be 2,880,000 samples; the count is held to the size of the buffer.
  EXPECT_EQ(samples, MicNull::kBufSamples);
  EXPECT_EQ(mic->GetType(), 2);
  EXPECT_EQ(mic->GetName(), Symbol("generic_usb"));
}

TEST_F(SynthTest, ASoundBankRegistersWhileItLivesAndKeepsItsRevision) {
  EXPECT_EQ(TheSynth->Banks(), (std::vector<ObjectDir*>{mBank}));
  MemStream s;
  mBank->Save(s);
  SynthDir* back = new SynthDir;
  back->SetName("back", back);
  EXPECT_EQ(TheSynth->Banks().size(), 2u);
  s.Seek(0, BinStream::kSeekBegin);
  int depth = Cvn::Object::NumRevs();
  back->PreLoad(s);
  // PreLoad and PostLoad belong together: the revision put on the shared stack by the first is
  // taken off by the second, so the depth must match again.
  back->PostLoad(s);
  EXPECT_EQ(Cvn::Object::NumRevs(), depth);
  EXPECT_FALSE(s.Fail());
  EXPECT_TRUE(s.Eof());

  // A revision from a later program is refused before the directory's record is read.
  MemStream later;
  // The stream ends after the revision, so anything the reader tried to load beyond it would not
  // be there.
  later << int32_t(2);
  later.Seek(0, BinStream::kSeekBegin);
  NoticeCatcher notices;
  back->PreLoad(later);
  // PostLoad is called after a refused PreLoad as well, and the stack must stay balanced then too.
  back->PostLoad(later);
  EXPECT_TRUE(notices.Saw("sound bank revision 2 is not one this program reads"));
  EXPECT_EQ(Cvn::Object::NumRevs(), depth);
  delete back;
  EXPECT_EQ(TheSynth->Banks().size(), 1u);
}
