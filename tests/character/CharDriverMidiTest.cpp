// The MIDI-driven driver: clips started ahead of the song so that they are fully blended on
// their beat, the real-time lead, group picks by flags, the inactive clip, the subscriptions to
// the parsers between entering and leaving, and the stored form of every revision.
#include <gtest/gtest.h>

#include <string>

#include "CharTestUtil.h"
#include "ClipTestUtil.h"
#include "character/CharClipDriver.h"
#include "character/CharClipSet.h"
#include "character/CharDriverMidi.h"
#include "math/TempoMap.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// A source of messages standing for the song's parsers.
class MidiTestParser : public MsgSource {
  // Needs no behaviour of its own: the tests use it for its name, by which the driver finds it,
  // and for its list of sinks.
  OBJ_CLASS(MidiTestParser)
};

BEGIN_HANDLERS(MidiTestParser)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(MidiTestParser)
END_PROPSYNCS

bool MidiSubscribed(MsgSource* source, Cvn::Object* sink) {
  // Looks for this one sink, so that other subscribers to the same source do not affect the
  // answer.
  for (const MsgSource::Sink& s : source->Sinks()) {
    if (s.obj == sink) return true;
  }
  return false;
}

// Counts sinks that still have an object. An entry left behind with a null object is not counted,
// so the result does not depend on how the list is tidied.
int MidiLiveSinks(MsgSource* source) {
  int n = 0;
  for (const MsgSource::Sink& s : source->Sinks()) n += s.obj != nullptr;
  return n;
}

// Runs a driver against a song clock that the test moves by hand. The tempo map and task manager
// are global, so they are set up before the driver is made and taken down again in the destructor.
class CharDriverMidiTest : public CharTest {
 protected:
  // 120 beats a minute: two beats a second.
  CharDriverMidiTest() : mTempo(500.0f / kTicksPerBeat), mBones({"a.pos"}) {
    // The global map points at a member of this fixture, so it must be reset before the fixture
    // goes.
    SetTheTempoMap(&mTempo);
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    mSet = Make<CharClipSet>("clips");
    mDriver = Make<CharDriverMidi>("midi.drv");
    mDriver->SetClips(mSet);
    mDriver->SetBones(&mBones);
    mIdle = Clip("idle");
    mWave = Clip("wave");
  }
  // Does not touch the driver, because one test deletes it and sets the pointer to null.
  ~CharDriverMidiTest() override {
    TheTaskMgr.Terminate();
    SetTheTempoMap(nullptr);
  }

  // Makes the clip in the clip set, where the driver looks up the names its messages carry. Two
  // samples span beats 0 to 8.
  CharClipSamples* Clip(const char* name, int flags = 0, int playFlags = 0) {
    CharClipBuilder b(2);
    b.Set(Sym("a.pos"), 0, Vector3(0, 0, 0));
    b.Set(Sym("a.pos"), 1, Vector3(8, 0, 0));
    CharClipSamples* c = Make<CharClipSamples>(name, mSet);
    c->SetStart(0);
    c->SetEnd(8);
    b.Build(*c, CharBones::kCompressionOff);
    c->SetFlags(flags);
    c->SetPlayFlags(playFlags);
    return c;
  }
  // The song moved on by the beats, then the driver polled.
  void Step(float beats) {
    mBeat += beats;
    // At two beats a second, half the beat count is the time in seconds. Both must agree with the
    // tempo map, since real-time clips convert between them.
    TheTaskMgr.SetSecondsAndBeat(mBeat * 0.5f, mBeat, false);
    mDriver->Poll();
  }
  void Send(MsgSource* source, const Message& msg) { source->Export(msg, false); }
  MidiTestParser* Parser(const char* name, ObjectDir* in) {
    auto* p = new MidiTestParser;
    p->SetName(name, in);
    return p;
  }
  // Walks from the newest clip to the older ones it is blending over; a finished blend leaves just
  // one.
  int ChainLength() const {
    int n = 0;
    for (CharClipDriver* d = mDriver->First(); d; d = d->Next()) n++;
    return n;
  }

  SimpleTempoMap mTempo;
  TestBones mBones;
  CharClipSet* mSet;
  CharDriverMidi* mDriver;
  CharClipSamples* mIdle;
  CharClipSamples* mWave;
  // The song position that Step adds to. A test that sets the clock back has to reset this as
  // well.
  float mBeat = 0;
};

TEST_F(CharDriverMidiTest, TheClipIsFullyBlendedWhereTheOverrideSharesTheLead) {
  struct {
    float override;
    float fullAtSongBeat;  // the lead is 2 beats: the clip's beat 0 falls on song beat 2
  } cases[] = {{1, 2}, {0.5f, 1}, {0, 0.5f}};
  // The clip enters at beat -2 with a blend of 2 * override beats, so the blend ends at song beat
  // 2, 1 or 0. With width 0 the first poll completes it, which is why the last case expects 0.5,
  // one step in.
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "override " << c.override);
    // The cases share one driver, so the chain and the clock both go back to the start first.
    mDriver->Clear();
    mBeat = 0;
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    // Gives the new clip something to blend over.
    mDriver->Play(mIdle, 0, CharDriver::kNoBeat, 0);
    mDriver->SetProperty(Symbol("blend_override_pct"), DataNode(c.override));
    static Message sParsed(Symbol("midi_parser"), Symbol("wave"), 2.0f);
    EXPECT_EQ(mDriver->Handle(sParsed, true).Int(), 0);
    CharClipDriver* d = mDriver->First();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->GetClip(), mWave);
    EXPECT_EQ(d->Beat(), -2);
    EXPECT_EQ(d->BlendWidth(), 2 * c.override);
    // Stops one step short of the expected beat. For 2 it polls at 0.5, 1 and 1.5, each still
    // partly blended; for 0.5 it does not run at all.
    while (mBeat + 0.5f < c.fullAtSongBeat) {
      Step(0.5f);
      EXPECT_LT(d->BlendFrac(), 1) << "song beat " << mBeat;
    }
    Step(0.5f);
    EXPECT_EQ(d->BlendFrac(), 1) << "song beat " << mBeat;
    // The override shortens the blend but not the lead, so the clip's own beat is the same in all
    // three cases.
    EXPECT_FLOAT_EQ(d->Beat(), mBeat - 2) << "the clip's beat 0 falls on song beat 2";
  }
}

TEST_F(CharDriverMidiTest, ALeadAlreadyDueStartsTheClipAtItsBeatZero) {
  mDriver->Play(mIdle, 0, CharDriver::kNoBeat, 0);
  // A negative lead means the beat passed 1.5 beats ago. Start beat and blend width are held at 0
  // rather than following the lead, so the next poll completes the blend and drops the idle clip.
  static Message sLate(Symbol("midi_parser"), Symbol("wave"), -1.5f);
  mDriver->Handle(sLate, true);
  CharClipDriver* d = mDriver->First();
  EXPECT_EQ(d->Beat(), 0);
  EXPECT_EQ(d->BlendWidth(), 0);
  Step(0.5f);
  EXPECT_EQ(d->BlendFrac(), 1);
  EXPECT_EQ(ChainLength(), 1);
}

TEST_F(CharDriverMidiTest, ARealTimeClipTakesItsLeadInItsOwnBeats) {
  CharClipSamples* rt = Clip("rt", 0, kPlayRealTime);
  rt->SetBeatsPerSec(2);
  auto* group = Make<CharClipGroup>("rt_group", mSet);
  group->AddClip(rt);
  // The song stands at beat 4, so the lead has to be measured from the current position: beat 5 at
  // 2.5 seconds less beat 4 at 2 seconds leaves half a second.
  Step(4);
  // One song beat at 120 a minute is half a second, one beat of a clip of two a second; the
  // group's lead is only scaled by the clip's rate.
  static Message sClip(Symbol("midi_parser"), Symbol("rt"), 1.0f);
  mDriver->Handle(sClip, true);
  EXPECT_FLOAT_EQ(mDriver->First()->Beat(), -1);
  static Message sGroup(Symbol("midi_parser_group"), Symbol("rt_group"), 1.0f);
  mDriver->Handle(sGroup, true);
  // One song beat times the clip's rate of 2 gives a lead of 2 clip beats, without the conversion
  // to seconds.
  EXPECT_FLOAT_EQ(mDriver->First()->Beat(), -2);
}

TEST_F(CharDriverMidiTest, AGroupIsPickedFromByTheFlagsTheFlagParserGave) {
  auto* group = Make<CharClipGroup>("moves", mSet);
  group->AddClip(Clip("soft", 1));
  CharClipSamples* hard = Clip("hard", 4);
  group->AddClip(hard);
  static Message sFlags(Symbol("midi_parser_flags"), 4);
  mDriver->Handle(sFlags, true);
  EXPECT_EQ(mDriver->ClipFlags(), 4);
  static Message sGroup(Symbol("midi_parser_group"), Symbol("moves"), 1.0f);
  // Picks twice, because a group that simply moved on to its next clip would give the soft one on
  // one of the two turns.
  for (int i = 0; i < 2; i++) {
    mDriver->Handle(sGroup, true);
    EXPECT_EQ(mDriver->First()->GetClip(), hard);
  }
  // A group that is not there, or that has no clip for the flags, plays nothing.
  const int before = ChainLength();
  {
    NoticeCatcher notices;
    static Message sMissing(Symbol("midi_parser_group"), Symbol("nowhere"), 1.0f);
    mDriver->Handle(sMissing, true);
    static Message sNone(Symbol("midi_parser_flags"), 16);
    mDriver->Handle(sNone, true);
    mDriver->Handle(sGroup, true);
    // One notice is for the unknown group and one for the group without a clip for flags 16.
    // Changing the flags gives none by itself.
    EXPECT_EQ(notices.Count(), 2);
  }
  EXPECT_EQ(ChainLength(), before);
}

TEST_F(CharDriverMidiTest, TheInactiveClipStandsInUntilTheDriverEnters) {
  CharClipSamples* rest = Clip("rest");
  EXPECT_EQ(mDriver->Handle(Message(Symbol("set_inactive_clip_name"), Symbol("rest")), true).Int(), 1);
  EXPECT_EQ(mDriver->InactiveClip(), rest);
  // The message names wave, but a driver that has not entered plays its inactive clip in its
  // place.
  mDriver->Handle(Message(Symbol("midi_parser"), Symbol("wave"), 1.0f), true);
  EXPECT_EQ(mDriver->First()->GetClip(), rest) << "not entered yet";
  mDriver->Enter();
  ASSERT_EQ(ChainLength(), 1) << "entering clears the chain and plays the inactive clip";
  EXPECT_EQ(mDriver->First()->GetClip(), rest);
  EXPECT_EQ(mDriver->First()->BlendFrac(), 1) << "handed over at once";
  mDriver->Handle(Message(Symbol("midi_parser"), Symbol("wave"), 1.0f), true);
  EXPECT_EQ(mDriver->First()->GetClip(), mWave);

  // The result tells whether there was a clip set to search, not whether the clip was found: an
  // unknown name still returns 1 and clears the inactive clip.
  EXPECT_EQ(mDriver->Handle(Message(Symbol("set_inactive_clip_name"), Symbol("nothing")), true).Int(), 1);
  EXPECT_EQ(mDriver->InactiveClip(), nullptr);
  mDriver->SetInactiveClip(rest);
  mDriver->SetClips(nullptr);
  // With no set to search, the call returns 0 and leaves the earlier clip alone.
  EXPECT_EQ(mDriver->Handle(Message(Symbol("set_inactive_clip_name"), Symbol("nothing")), true).Int(), 0);
  EXPECT_EQ(mDriver->InactiveClip(), rest) << "without a clip set it stays";
}

TEST_F(CharDriverMidiTest, ItListensToItsParsersOnlyWhileEntered) {
  MidiTestParser* parser = Parser("song_parser", ObjectDir::sMainDir);
  MidiTestParser* flags = Parser("song_flags", ObjectDir::sMainDir);
  // The parser properties take a symbol or a string and read back as a symbol. Setting one stores
  // the name; the driver subscribes on Enter.
  mDriver->SetProperty(Symbol("parser"), DataNode(Symbol("song_parser")));
  mDriver->SetProperty(Symbol("flag_parser"), DataNode("song_flags"));
  EXPECT_EQ(mDriver->Property(Symbol("flag_parser"), true)->Sym(), Symbol("song_flags"));
  Send(parser, Message(Symbol("midi_parser"), Symbol("wave"), 1.0f));
  EXPECT_EQ(ChainLength(), 0) << "not subscribed before it enters";

  mDriver->Enter();
  EXPECT_TRUE(MidiSubscribed(parser, mDriver));
  EXPECT_TRUE(MidiSubscribed(flags, mDriver));
  // Sent through the parser's sinks rather than to the driver directly, so this proves that the
  // subscription works and not just the handler.
  Send(flags, Message(Symbol("midi_parser_flags"), 8));
  Send(parser, Message(Symbol("midi_parser"), Symbol("wave"), 1.0f));
  EXPECT_EQ(mDriver->ClipFlags(), 8);
  // wave has flags 0, yet it plays under flags 8: a clip named directly is not filtered by the
  // flags, unlike a pick from a group.
  ASSERT_EQ(ChainLength(), 1);

  mDriver->Exit();
  EXPECT_FALSE(MidiSubscribed(parser, mDriver));
  EXPECT_FALSE(MidiSubscribed(flags, mDriver));
  EXPECT_EQ(ChainLength(), 1) << "what played stays until the next enter";
  // The message names idle, so wave still being first shows that it no longer reaches the driver.
  Send(parser, Message(Symbol("midi_parser"), Symbol("idle"), 1.0f));
  EXPECT_EQ(mDriver->First()->GetClip(), mWave);
  delete parser;
  delete flags;
}

// A parser found through a parent directory, or one renamed away while entered, is still left
// on exit: it never messages a driver that has gone.
TEST_F(CharDriverMidiTest, ItLeavesTheSourcesItSubscribedToWhereverTheyWere) {
  auto* venue = new ObjectDir;
  venue->SetName("venue", venue);
  // Moves the character's directory under the venue, so the search for band_parser has to go up
  // one level to succeed.
  mChar->SetName("char", venue);
  MidiTestParser* parser = Parser("band_parser", venue);
  MidiTestParser* other = Parser("other_parser", ObjectDir::sMainDir);
  mDriver->SetParser(Symbol("band_parser"));
  mDriver->Enter();
  ASSERT_TRUE(MidiSubscribed(parser, mDriver)) << "found from the driver's directory up";
  // Changes the stored name while the subscription stands. Exit must therefore leave the source it
  // actually joined; looking up the new name would leave the old parser with a sink.
  mDriver->SetProperty(Symbol("parser"), DataNode(Symbol("other_parser")));
  Send(parser, Message(Symbol("midi_parser"), Symbol("wave"), 1.0f));
  EXPECT_EQ(ChainLength(), 1) << "the old parser still drives it until it leaves";
  mDriver->Exit();
  EXPECT_FALSE(MidiSubscribed(parser, mDriver));
  EXPECT_FALSE(MidiSubscribed(other, mDriver));

  // Deleted while entered, the driver leaves its source's sinks.
  mDriver->Enter();
  ASSERT_TRUE(MidiSubscribed(other, mDriver));
  delete mDriver;
  mDriver = nullptr;
  EXPECT_EQ(MidiLiveSinks(other), 0);
  // Sending after the deletion would reach a dead object if the sink had stayed.
  Send(other, Message(Symbol("midi_parser"), Symbol("wave"), 1.0f));

  // The character goes back to being its own directory before the venue that held it is deleted.
  mChar->SetName("char", mChar);
  delete parser;
  delete other;
  delete venue;
}

TEST_F(CharDriverMidiTest, AMessageShortOfItsArgumentsIsANotice) {
  NoticeCatcher notices;
  // These two need both a name and a lead, and get just the name; the flags message below gets no
  // argument at all. That makes one notice for each of the three, and nothing is played.
  for (const char* msg : {"midi_parser", "midi_parser_group"}) mDriver->Handle(Message(Symbol(msg), Symbol("wave")), true);
  mDriver->Handle(Message(Symbol("midi_parser_flags")), true);
  EXPECT_EQ(notices.Count(), 3);
  EXPECT_EQ(ChainLength(), 0);
}

TEST_F(CharDriverMidiTest, TheStoredFormKeepsItsFieldsAndOlderRevisionsLoad) {
  mDriver->SetInactiveClip(mIdle);
  mDriver->SetParser(Symbol("events"));
  mDriver->SetFlagParser(Symbol("flags"));
  mDriver->SetBlendOverride(0.25f);
  MemStream s;
  mDriver->Save(s);
  // A plain driver of the same name, elsewhere, writes the record the driver's part must be.
  ObjectDir elsewhere;
  elsewhere.SetName("elsewhere", &elsewhere);
  // It has a directory of its own because the name midi.drv is already taken beside the first
  // driver, and it needs the same name and clip set for the bytes to match.
  CharDriver plain;
  plain.SetName("midi.drv", &elsewhere);
  plain.SetClips(mSet);
  MemStream expect;
  // The order of revision 6 is the revision, the plain driver's record, the inactive clip, the two
  // parser names and the override.
  expect << uint32_t(6);
  plain.Save(expect);
  expect << "idle" << "events" << "flags" << 0.25f;
  EXPECT_EQ(Bytes(s), Bytes(expect));

  struct {
    uint32_t rev;
    // One letter for each field, in stored order: p for the parser, f for the flag parser, o for
    // the override and s for a string that revision 2 stores and the loader drops. Fields that a
    // revision lacks must come out as empty names and an override of 1.
    const char* tail;  // what the revision writes after the inactive clip
    const char* parser;
    const char* flagParser;
    float override;
  } cases[] = {{6, "pfo", "events", "flags", 0.25f},
               {5, "pf", "events", "flags", 1},
               {4, "p", "events", "", 1},
               {3, "", "", "", 1},
               {2, "s", "", "", 1},
               {1, "", "", "", 1}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << c.rev);
    MemStream in;
    in << c.rev;
    // The inner record is the same in each case; just the outer revision and the tail vary.
    plain.Save(in);
    in << "idle";
    for (const char* t = c.tail; *t; t++) {
      if (*t == 's') in << "an old string";
      if (*t == 'p') in << "events";
      if (*t == 'f') in << "flags";
      if (*t == 'o') in << 0.25f;
    }
    in << uint32_t(0xC0FFEE11);
    // The marker written before this stands directly after the last field. A loader that reads too
    // little or too much gets something else when the test reads it below.
    in.Seek(0, BinStream::kSeekBegin);
    auto* back = Make<CharDriverMidi>("back.drv");
    NoticeCatcher notices;
    back->Load(in);
    EXPECT_EQ(notices.Count(), 0) << notices.Last();
    EXPECT_EQ(back->GetClips(), mSet);
    EXPECT_EQ(back->InactiveClip(), mIdle);
    EXPECT_EQ(back->Parser(), Symbol(c.parser));
    EXPECT_EQ(back->FlagParser(), Symbol(c.flagParser));
    EXPECT_EQ(back->BlendOverride(), c.override);
    uint32_t end = 0;
    in >> end;
    EXPECT_EQ(end, 0xC0FFEE11u) << "every field read, no more";
    // Frees the name back.drv for the next case.
    delete back;
  }
}

TEST_F(CharDriverMidiTest, ACopyTakesTheSongFieldsButNotTheFlags) {
  mDriver->SetInactiveClip(mIdle);
  mDriver->SetParser(Symbol("events"));
  mDriver->SetBlendOverride(0.5f);
  // Sets flags other than the default, so that the 0 expected in the copy shows they were left
  // out.
  mDriver->Handle(Message(Symbol("midi_parser_flags"), 4), true);
  mDriver->Enter();
  auto* copy = Make<CharDriverMidi>("copy.drv");
  copy->Copy(mDriver, Cvn::Object::kCopyFull);
  // The entered state is copied, but entering is also what subscribes, so the copy counts as
  // entered while having no source yet.
  EXPECT_TRUE(copy->Entered());
  EXPECT_EQ(copy->InactiveClip(), mIdle);
  EXPECT_EQ(copy->Parser(), Symbol("events"));
  EXPECT_EQ(copy->BlendOverride(), 0.5f);
  EXPECT_EQ(copy->ClipFlags(), 0);
  EXPECT_EQ(copy->ParserSource(), nullptr) << "a copy subscribes when it enters itself";
}
}  // namespace
