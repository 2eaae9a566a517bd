/*
 * Plays notes on MidiInstrument objects and judges them by the voices they hold and by the pitch
 * and level of the mix. A pressed note starts a voice for each zone that covers it, or glides a
 * voice already sounding under the same glide id. Polling the synth moves glides on and deletes
 * finished voices, while pumping only produces audio, so the tests choose the order of the two
 * with care. The manager finds an instrument by name in the registered banks and cuts its voices
 * when it is unloaded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "audio/FxSendTypes.h"
#include "audio/MidiInstrumentMgr.h"
#include "audio/SampleTestUtil.h"
#include "sdk/ai/AI.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
constexpr int kRate = AI_HOST_RATE;
constexpr int kBlock = AI_HOST_BLOCK_FRAMES;
// Level() drops one block before this stretch, so the start of a voice or a change of gain stays
// out of the measurement.
constexpr int kMeasure = 18 * kBlock;

// A guide-tone instrument named "guide" in the bank, of zones over 500 Hz tones.
class MidiInstrumentTest : public ConsoleAudioTest {
 protected:
  MidiInstrumentTest() { mGuide = Make<MidiInstrument>("guide"); }

  // A length in whole milliseconds gives 32 samples for each; the default 1000 ms holds 500 full
  // cycles, so the loop joins without a jump.
  SynthSample* Tone(const char* name, bool looped = true, int ms = 1000) {
    return Sample(name, Pcm16File(Sine(500, 32000, 32 * ms, 0.5), 32000), looped);
  }
  // The zone is added through the script message and keeps its defaults apart from sample and
  // centre. The reference points into the instrument's zones; the tests use it only while no
  // further zone is added there.
  SampleZone& AddZone(MidiInstrument* inst, SynthSample* sample, int centre = 60) {
    Send(inst, {S("add_map")});
    SampleZone& z = inst->Zones().back();
    z.mSample = sample;
    z.mCentre = centre;
    return z;
  }
  MidiInstrumentMgr& Mgr() { return *TheSynth->GetMidiInstrumentMgr(); }
  // The frequency the mix carries once the synth has been polled, over a few hundred frames.
  double PollAndHear() {
    // One call is one step of a glide: the poll comes first, and the pitch then holds for the
    // whole stretch that is measured.
    TheSynth->Poll();
    std::vector<float> left = Channel(Pump(1536), 0);
    return ToneFrequency(left, kRate);
  }
  // The RMS of the left side over a steady stretch.
  double Level() { return Rms(Channel(Pump(kBlock + kMeasure), 0, kBlock, kMeasure)); }

  MidiInstrument* mGuide;
};

// A set hides two voices on the same sample, so the caller checks the number of voices as well.
std::set<std::string> SamplesOf(MidiInstrument* inst) {
  std::set<std::string> names;
  for (NoteVoiceInst* v : inst->Voices()) names.insert(v->GetSampleInst()->Sample()->Name());
  return names;
}
}  // namespace

TEST_F(MidiInstrumentTest, AGlideOfTenFramesReachesItsTargetPitchOnTheEleventhPoll) {
  AddZone(mGuide, Tone("ah"));
  Mgr().LoadInstrument("guide");
  ASSERT_EQ(Mgr().Instrument(), mGuide);
  MidiInstrument* guide = Mgr().Instrument();
  // The arguments are note, velocity, glide id and glide length in frames. Note 60 on a zone
  // centred at 60 plays the sample at its own 500 Hz.
  guide->PressNote(60, 127, 1, 0);
  EXPECT_NEAR(PollAndHear() / 500.0, 1.0, 0.002);
  // Up an octave over ten frames, on the voice already sounding.
  guide->PressNote(72, 127, 1, 10);
  ASSERT_EQ(guide->Voices().size(), 1);
  for (int poll = 1; poll <= 13; poll++) {
    SCOPED_TRACE(poll);
    // The first poll still hears the old pitch, hence the minus one. Poll 6 gives 12 * 5 / 10 = 6
    // semitones, about 707 Hz; poll 11 gives the full 12, 1000 Hz, and later polls stay there.
    double semitones = 12.0 * std::min(poll - 1, 10) / 10.0;
    EXPECT_NEAR(PollAndHear() / (500.0 * std::pow(2.0, semitones / 12.0)), 1.0, 0.003);
  }
  // A glide of no frames takes two polls.
  guide->PressNote(60, 127, 1, 0);
  EXPECT_NEAR(PollAndHear() / 1000.0, 1.0, 0.003);
  EXPECT_NEAR(PollAndHear() / 500.0, 1.0, 0.003);
}

TEST_F(MidiInstrumentTest, TheNoteAndTheFineTuneSetThePitch) {
  SampleZone& zone = AddZone(mGuide, Tone("ah"), 36);
  Mgr().LoadInstrument("guide");
  struct Case {
    int note;
    float cents;
    double ratio;
  };
  // The ratio is 2 to the power of semitones over 12, counted from the centre 36. Note 48 at -50
  // cents is 12 - 0.5 = 11.5 semitones up; note 30 at +25 cents is -6 + 0.25 = -5.75.
  const Case cases[] = {{36, 0, 1.0}, {48, 0, 2.0}, {48, -50, std::pow(2.0, 11.5 / 12)}, {30, 25, std::pow(2.0, -5.75 / 12)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.note << " " << c.cents);
    mGuide->SetFineTune(c.cents);
    mGuide->PressNote((unsigned char)c.note, 100, -1, 0);
    EXPECT_NEAR(PollAndHear() / (500 * c.ratio), 1.0, 0.002);
    // The tones loop, so without this the next case would be measured over two voices at once.
    mGuide->KillAllVoices();
  }
  // A fine tune reaches a sounding voice only when it glides.
  zone.mCentre = 60;
  mGuide->SetFineTune(0);
  mGuide->PressNote(60, 100, 1, 0);
  mGuide->SetFineTune(100);
  EXPECT_NEAR(PollAndHear() / 500, 1.0, 0.002);
  // The same note under the same glide id counts as a glide of no frames, which needs two polls;
  // the first result is therefore thrown away. 100 cents are one semitone, about 530 Hz.
  mGuide->PressNote(60, 100, 1, 0);
  PollAndHear();
  EXPECT_NEAR(PollAndHear() / (500 * std::pow(2.0, 1 / 12.0)), 1.0, 0.002);
}

TEST_F(MidiInstrumentTest, EveryZoneThatCoversTheNoteAndVelocitySounds) {
  AddZone(mGuide, Tone("all"));
  AddZone(mGuide, Tone("mid"));
  AddZone(mGuide, Tone("soft"));
  AddZone(mGuide, nullptr);  // no sample: no voice
  // Fetched by index once all four zones are in place.
  SampleZone& mid = mGuide->Zones()[1];
  mid.mMinNote = 60;
  mid.mMaxNote = 72;
  mGuide->Zones()[2].mMaxVel = 63;
  struct Case {
    int note, velocity;
    std::set<std::string> zones;
  };
  // The cases sit on both sides of each limit: note 72 and velocity 63 are still inside, while 59,
  // 73 and 64 are outside.
  const Case cases[] = {
      {60, 100, {"all", "mid"}},  {72, 63, {"all", "mid", "soft"}}, {73, 63, {"all", "soft"}},
      {59, 64, {"all"}},          {0, 0, {"all", "soft"}},          {127, 127, {"all"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.note << " " << c.velocity);
    mGuide->PressNote((unsigned char)c.note, (unsigned char)c.velocity, -1, 0);
    EXPECT_EQ(SamplesOf(mGuide), c.zones);
    EXPECT_EQ(mGuide->Voices().size(), int(c.zones.size()));
    mGuide->KillAllVoices();
  }
  // A note no zone covers starts nothing; a release of a note no voice plays does nothing.
  mGuide->Zones()[0].mMaxNote = 100;
  // "soft" still covers note 110, but velocity 100 is above its 63, "mid" ends at 72 and "all" now
  // at 100.
  mGuide->PressNote(110, 100, -1, 0);
  mGuide->ReleaseNote(110);
  EXPECT_TRUE(mGuide->Voices().empty());
}

TEST_F(MidiInstrumentTest, AReleaseFollowsTheGlideAndFreesTheGlideId) {
  AddZone(mGuide, Tone("ah", false, 200));
  Mgr().LoadInstrument("guide");
  mGuide->PressNote(60, 127, 1, 5);
  mGuide->PressNote(64, 127, 1, 5);  // glides: no new voice
  ASSERT_EQ(mGuide->Voices().size(), 1);
  // The pointer is read only before the poll below, which deletes the voice once it has stopped.
  NoteVoiceInst* first = mGuide->Voices().front();
  mGuide->ReleaseNote(60);  // the note it left
  EXPECT_FALSE(first->Stopped());
  mGuide->ReleaseNote(64);
  EXPECT_TRUE(first->Stopped());
  mGuide->PressNote(67, 127, 1, 5);  // the released voice does not glide
  EXPECT_EQ(mGuide->Voices().size(), 2);
  // Other glide ids and none strike voices of their own.
  mGuide->PressNote(67, 127, 2, 5);
  mGuide->PressNote(67, 127, -1, 5);
  // The released voice, the new one on glide id 1, the one on id 2 and the one without an id.
  EXPECT_EQ(mGuide->Voices().size(), 4);
  // The poll deletes the finished voices: the released one, then all once the sample ends.
  TheSynth->Poll();
  EXPECT_EQ(mGuide->Voices().size(), 3);
  // PumpBlocks does not poll, so voices whose 200 ms sample has run out stay listed until the next
  // poll.
  PumpBlocks(60);
  TheSynth->Poll();
  EXPECT_TRUE(mGuide->Voices().empty());
}

TEST_F(MidiInstrumentTest, UnloadingCutsTheVoicesAndLoadingAnotherLeavesThemSounding) {
  AddZone(mGuide, Tone("ah"));
  auto* other = Make<MidiInstrument>("other");
  AddZone(other, Tone("oh"));
  // A bank ahead of it whose "guide" is no instrument is passed over.
  SynthDir* later = new SynthDir;
  later->SetName("later", later);
  (new Sfx)->SetName("guide", later);
  // Registering the bank again moves it behind the other one, so the search meets the sound effect
  // called "guide" first.
  TheSynth->UnregisterBank(mBank);
  TheSynth->RegisterBank(mBank);
  ASSERT_EQ(TheSynth->Banks().front(), later);
  Mgr().LoadInstrument("guide");
  EXPECT_EQ(Mgr().Instrument(), mGuide);
  mGuide->PressNote(60, 100, -1, 0);
  Mgr().LoadInstrument("other");
  EXPECT_EQ(Mgr().Instrument(), other);
  EXPECT_TRUE(mGuide->Voices().front()->IsRunning());
  Mgr().LoadInstrument("nothing");
  EXPECT_EQ(Mgr().Instrument(), nullptr);
  // Polling and unloading are both allowed while no instrument is loaded.
  Mgr().Poll();
  Mgr().UnloadInstrument();
  Mgr().LoadInstrument("guide");
  // The looped note pressed earlier is still held by the instrument, so this is what cuts it.
  Mgr().UnloadInstrument();
  EXPECT_TRUE(mGuide->Voices().empty());
  EXPECT_EQ(Mgr().Instrument(), nullptr);
  EXPECT_LT(Level(), 1e-4);
  delete later;
}

TEST_F(MidiInstrumentTest, AZoneSoundsAtHalfItsVolumeUnderTheInstrumentsFaders) {
  SampleZone& zone = AddZone(mGuide, Tone("ah"));
  Mgr().LoadInstrument("guide");
  mGuide->PressNote(60, 100, -1, 0);
  double full = Level();
  mGuide->KillAllVoices();
  zone.mVolume = -12.0f;
  mGuide->PressNote(60, 100, -1, 0);
  // A zone volume of -12 dB counts for half in decibels, so -6 dB is heard.
  EXPECT_NEAR(Db(Level() / full), -6.0, 0.1);
  TheSynth->mMidiInstrumentFader->SetVal(-6.0f);
  TheSynth->Poll();
  // The fader adds in full: -12 / 2 - 6 = -12 dB.
  EXPECT_NEAR(Db(Level() / full), -12.0, 0.1);
  TheSynth->mMidiInstrumentFader->SetVal(0.0f);
}

TEST_F(MidiInstrumentTest, ZonesSaveAndLoadByRevisionAndBadZonesArePutRight) {
  auto* verb = Make<FxSendReverb>("verb");
  SampleZone& zone = AddZone(mGuide, Tone("ah"), 48);
  // 10 and 90 are stored as 0x0a and 0x5a, a pair that is searched for below to find the velocity
  // range in the saved bytes.
  zone.mMinVel = 10;
  zone.mMaxVel = 90;
  zone.mVolume = -3.0f;
  mGuide->SetSend(verb);
  mGuide->SetProperty(Symbol("patchnum"), DataNode(7));
  MemStream saved;
  mGuide->Save(saved);
  const std::string bytes(saved.Buffer(), size_t(saved.BufferSize()));
  // The record: revision, object part, count, zone (its velocities last), send, patch, faders.
  struct Case {
    int rev;
    int minVel, maxVel;
  };
  for (const Case& c : {Case{2, 10, 90}, Case{1, 0, 127}}) {
    SCOPED_TRACE(c.rev);
    std::string b = bytes;
    // The revision is a big-endian int at the start of the record, so its low byte is the fourth.
    b[3] = char(c.rev);
    if (c.rev < 2) {
      // Without the velocity range: cut the two ints after the envelope.
      size_t at = b.find(std::string("\0\0\0\x0a\0\0\0\x5a", 8));
      ASSERT_NE(at, std::string::npos);
      b.erase(at, 8);
    }
    MemStream s;
    s.Write(b.data(), int(b.size()));
    s.Seek(0, BinStream::kSeekBegin);
    auto* loaded = Make<MidiInstrument>("loaded");
    loaded->Load(s);
    // Reaching the end shows that the load consumed exactly what that revision holds. Revision 1
    // has no velocities, and the zone then covers 0 to 127.
    EXPECT_TRUE(s.Eof());
    ASSERT_EQ(loaded->Zones().size(), 1u);
    EXPECT_EQ(loaded->Zones()[0].mSample.Ptr(), zone.mSample.Ptr());
    EXPECT_EQ(loaded->Zones()[0].mCentre, 48);
    EXPECT_EQ(loaded->Zones()[0].mMinVel, c.minVel);
    EXPECT_EQ(loaded->Zones()[0].mMaxVel, c.maxVel);
    EXPECT_EQ(loaded->GetSend(), verb);
    EXPECT_EQ(loaded->Property(Symbol("patchnum"), true)->Int(), 7);
    delete loaded;
  }
  {
    std::string b = bytes;
    // A revision above the newest known one is refused with a notice, and no zones are read.
    b[3] = 3;
    MemStream s;
    s.Write(b.data(), int(b.size()));
    s.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    auto* loaded = Make<MidiInstrument>("newer");
    loaded->Load(s);
    EXPECT_TRUE(loaded->Zones().empty());
    EXPECT_TRUE(notices.Saw("revision 3"));
    delete loaded;
  }
  {
    // Saving writes the value as it is; the load brings it down to 127 and gives one notice.
    zone.mCentre = 500;
    MemStream s;
    mGuide->Save(s);
    s.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    auto* loaded = Make<MidiInstrument>("high");
    loaded->Load(s);
    EXPECT_EQ(loaded->Zones()[0].mCentre, 127);
    EXPECT_EQ(notices.Count(), 1);
    delete loaded;
  }
}

TEST_F(MidiInstrumentTest, ACopyTakesTheZonesUnlessItKeepsContentOnly) {
  AddZone(mGuide, Tone("ah"), 40);
  mGuide->SetProperty(Symbol("patchnum"), DataNode(3));
  auto* copy = Make<MidiInstrument>("copy");
  copy->Copy(mGuide, Cvn::Object::kCopyContentOnly);
  EXPECT_TRUE(copy->Zones().empty());
  EXPECT_EQ(copy->Property(Symbol("patchnum"), true)->Int(), 3);
  copy->Copy(mGuide, Cvn::Object::kCopyFull);
  ASSERT_EQ(copy->Zones().size(), 1u);
  EXPECT_EQ(copy->Zones()[0].mCentre, 40);
  // The zones' properties reach them by index.
  DataArrayPtr path(S("multisamplemaps"), DataNode(0), S("centernote"));
  // The path names the list, the index and the field. Changing the copy must leave the source at
  // 40, since each instrument has zones of its own.
  copy->SetProperty(path.Ptr(), DataNode(50));
  EXPECT_EQ(copy->Zones()[0].mCentre, 50);
  EXPECT_EQ(mGuide->Zones()[0].mCentre, 40);
}
