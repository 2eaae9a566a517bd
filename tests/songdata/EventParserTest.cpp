// The scripted event-track parsers, their manager and event lists: sources merged in tick order,
// the "mp." variables, the spacing rules of inserted events, compressed lists, and sending timed
// messages as the song's beat passes them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "math/TempoMap.h"
#include "midi/MidiWriter.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "songdata/DataEventList.h"
#include "songdata/GameGemList.h"
#include "songdata/MidiParser.h"
#include "songdata/MidiParserMgr.h"
#include "songdata/SongData.h"
#include "songdata/SongDataTestUtil.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

namespace {
// A message's text without its target slot, e.g. "section verse".
std::string Text(const DataArray* msg) {
  String s;
  for (int i = 1; i < msg->Size(); i++) {
    if (i > 1) s << " ";
    msg->Node(i).Print(s, true);
  }
  return s.c_str();
}

// "start-end message" of every event.
std::vector<std::string> EventTexts(DataEventList* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->Size(); i++) {
    DataEvent* e = list->Event(i);
    out.push_back(MakeString("%g-%g %s", e->mStart, e->mEnd, Text(e->mMsg).c_str()));
  }
  return out;
}

// A message array from its elements' text, e.g. Msg("0 a").
DataNode Msg(const char* text) { return DataNode(Array(MakeString("(%s)", text))); }

// Writes down the messages it is sent, with the beat they came on.
class Recorder : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    mLines.push_back(MakeString("%g %s", TheTaskMgr.Beat(), Text(msg).c_str()));
    return DataNode(0);
  }
  std::vector<std::string> mLines;
};

// A parser of a type given as script text, e.g. "(track_name VENUE) (text ...)".
struct TestParser {
  explicit TestParser(const char* def) { parser.SetTypeDef(Array(MakeString("(test %s)", def)).Ptr()); }
  MidiParser parser;
  std::vector<MidiParser::VocalEvent> texts;
  void Text(int tick, const char* text) {
    if (*text == '(') {
      texts.push_back({DataNode(Array(text)), tick});
    } else {
      texts.push_back({DataNode(text), tick});
    }
  }
};

DataNode* Var(const char* name) { return DataVariable(Symbol(name)); }

class EventParserTest : public testing::Test {
 protected:
  void SetUp() override {
    MidiParser::Init();
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    *Var("log") = DataNode(DataArrayPtr());
  }
  void TearDown() override { TheTaskMgr.Terminate(); }
  // What the handlers appended to the script list $log, one element a line.
  std::vector<std::string> Log() {
    std::vector<std::string> out;
    DataArray* log = Var("log")->LiteralArray();
    for (int i = 0; i < log->Size(); i++) {
      String s;
      log->Node(i).Print(s, true);
      out.push_back(s.c_str());
    }
    return out;
  }
};

// A script that appends to $log the list of the values of the expressions.
std::string LogList(std::initializer_list<const char*> exprs) {
  std::string list;
  for (const char* e : exprs) list += std::string(list.empty() ? "" : " ") + "{unquote " + e + "}";
  return "{push_back $log {quasiquote (" + list + ")}}";
}

// Appends what a handler sees to $log.
const std::string kLogHandler = LogList({"$mp.start", "$mp.end", "$mp.data", "$mp.val"});
}  // namespace

TEST(DataEventList, TheCursorSendsEachEventOnceItsStartHasCome) {
  DataEventList list;
  list.InsertEvent(1, 2, Msg("0 a"), 0);
  list.InsertEvent(4, 5, Msg("0 b"), 1);
  list.InsertEvent(4, 6, Msg("0 c"), 2);
  list.InsertEvent(0, 0, DataNode(7), 0);  // not a message: not kept
  EXPECT_EQ(list.Size(), 3);
  EXPECT_EQ(list.NextEvent(0.99f), nullptr);
  ASSERT_NE(list.NextEvent(1), nullptr);
  EXPECT_EQ(list.NextEvent(3.99f), nullptr);
  EXPECT_EQ(Text(list.NextEvent(10)->mMsg), "b");
  EXPECT_EQ(Text(list.NextEvent(10)->mMsg), "c");
  EXPECT_EQ(list.NextEvent(10), nullptr);
  list.Reset(4);
  EXPECT_EQ(list.Cursor(), 1);
  list.Reset(4.5f);
  EXPECT_EQ(list.Cursor(), 3);  // every event starts before: nothing more is sent
  EXPECT_EQ(list.NextEvent(100), nullptr);
  EXPECT_EQ(list.FindStartFromBack(4), 2);
  EXPECT_EQ(list.FindStartFromBack(0.5f), -1);

  DataEventList two;
  two.InsertEvent(1, 2, Msg("0 a"), 0);
  two.InsertEvent(4, 5, Msg("0 b"), 1);
  two.Invert(0);
  EXPECT_EQ(EventTexts(&two), (std::vector<std::string>{"0-1 a", "2-4 b"}));
  // 60 beats a minute without a song: half a second is half a beat.
  two.SecOffset(0.5f);
  EXPECT_EQ(EventTexts(&two), (std::vector<std::string>{"0.5-1.5 a", "2.5-4.5 b"}));
}

TEST(DataEventList, ACompressedListKeepsValuesOfTheFirstKindOnly) {
  DataEventList list;
  DataArrayPtr msg = Array("(0 spot 0)");
  list.Compress(msg.Ptr(), 2);
  list.InsertEvent(0, 1, DataNode(Symbol("a")), 0);
  list.InsertEvent(1, 2, DataNode(Symbol("b")), 1);
  list.InsertEvent(2, 3, DataNode(3), 2);
  EXPECT_EQ(EventTexts(&list), (std::vector<std::string>{"0-1 spot a", "1-2 spot b"}));
  list.Clear();
  EXPECT_EQ(list.Size(), 0);
}

TEST_F(EventParserTest, SourcesAreHandledInTickOrderTextsFirst) {
  const char* h = kLogHandler.c_str();
  TestParser p(MakeString("(track_name T) (midi %s) (gem %s) (text %s) (lyric %s)", h, h, h, h));
  p.parser.ParseNote(480, 960, 40);
  p.parser.ParseNote(480, 720, 41);  // the same start: after the one before
  p.parser.ParseNote(0, 240, 42);
  p.Text(480, "(section verse)");
  p.Text(960, "la");
  GameGemList gems(0, 170);
  MultiGemInfo g = Gem(480, 0x06);
  g.mDurationTicks = 240;
  gems.AddMultiGem(g);
  EXPECT_EQ(p.parser.ParseAll(&gems, p.texts), 3);
  EXPECT_EQ(Log(), (std::vector<std::string>{"(0.00 0.50 42 42)", "(1.00 1.00 (section verse) section)",
                                             "(1.00 2.00 40 40)", "(1.00 1.50 41 41)", "(1.00 1.50 6 6)",
                                             "(2.00 2.00 la la)"}));
  // Only while a handler runs does mp.data hold the event.
  EXPECT_EQ(Var("mp.data")->LiteralInt(), 0);
}

TEST_F(EventParserTest, GemBitsAndWhichHandlerTakesWhichText) {
  struct Case {
    int slots, lowest, single;
  } cases[] = {{0x01, 1, 1}, {0x06, 2, 0}, {0x20, 32, 1}, {0, 64, 1}, {0x40, 64, 1}, {0x41, 1, 0}};
  for (const Case& c : cases) {
    TestParser p(("(track_name T) (gem " + LogList({"$mp.lowest_bit", "$mp.single_bit"}) + ")").c_str());
    GameGemList gems(0, 170);
    gems.AddMultiGem(Gem(0, c.slots));
    *Var("log") = DataNode(DataArrayPtr());
    p.parser.ParseAll(&gems, p.texts);
    EXPECT_EQ(Log(), (std::vector<std::string>{MakeString("(%d %d)", c.lowest, c.single)})) << c.slots;
  }
  // With only a text handler, plain lyrics pass unhandled; bracketed ones are texts.
  *Var("log") = DataNode(DataArrayPtr());
  TestParser p(MakeString("(track_name T) (text %s)", kLogHandler.c_str()));
  p.Text(0, "la");
  p.Text(480, "(bracketed)");
  p.parser.ParseAll(nullptr, p.texts);
  EXPECT_EQ(Log(), (std::vector<std::string>{"(1.00 1.00 (bracketed) bracketed)"}));
}

TEST_F(EventParserTest, InsertedEventsFollowTheSpacingRules) {
  {
    // Zero length and an end offset: every event lasts half a beat from its start.
    TestParser p("(track_name T) (midi {$this add_message $mp.data})");
    Send(&p.parser, {S("set"), S("zero_length"), DataNode(1)});
    Send(&p.parser, {S("set"), S("end_offset"), DataNode(0.5f)});
    p.parser.ParseNote(0, 960, 1);
    p.parser.ParseNote(1440, 2400, 2);
    p.parser.ParseAll(nullptr, p.texts);
    EXPECT_EQ(EventTexts(p.parser.Events()), (std::vector<std::string>{"0-0.5 1", "3-3.5 2"}));
  }
  {
    // The gap before an event is held within the limits by moving the end before it.
    TestParser p("(track_name T) (midi {$this add_message $mp.data})");
    Send(&p.parser, {S("set"), S("min_gap"), DataNode(0.25f)});
    Send(&p.parser, {S("set"), S("max_gap"), DataNode(1.0f)});
    p.parser.ParseNote(0, 480, 1);     // beats 0-1
    p.parser.ParseNote(1920, 2400, 2); // 3 beats after: the end before moves to 1 beat before
    p.parser.ParseNote(2448, 2880, 3); // 0.1 beat after: the end before moves back to 0.25 before
    p.parser.ParseAll(nullptr, p.texts);
    EXPECT_EQ(EventTexts(p.parser.Events()), (std::vector<std::string>{"0-3 1", "4-4.85 2", "5.1-6 3"}));
  }
  {
    // Lengths are clamped; the messages carry the message type.
    TestParser p("(track_name T) (message_type shot) (midi {$this add_message $mp.data})");
    Send(&p.parser, {S("set"), S("min_length"), DataNode(1.0f)});
    Send(&p.parser, {S("set"), S("max_length"), DataNode(2.0f)});
    p.parser.ParseNote(0, 48, 1);
    p.parser.ParseNote(960, 4800, 2);
    p.parser.ParseAll(nullptr, p.texts);
    EXPECT_EQ(EventTexts(p.parser.Events()), (std::vector<std::string>{"0-1 shot 1", "2-4 shot 2"}));
  }
  {
    // Variable blending: the gap before an event takes that share of the event before it.
    TestParser p("(track_name T) (use_variable_blending 1) (midi {$this add_message $mp.data})");
    Send(&p.parser, {S("set"), S("variable_blend_pct"), DataNode(0.5f)});
    p.parser.ParseNote(0, 480, 1);
    p.parser.ParseNote(1920, 2400, 2);
    p.parser.ParseAll(nullptr, p.texts);
    EXPECT_EQ(EventTexts(p.parser.Events()), (std::vector<std::string>{"0-2 1", "4-5 2"}));
  }
  {
    // Real-time gap limits are seconds: at 120 beats a minute a second is two beats.
    SimpleTempoMap fast(500.0f / 480);
    SetTheTempoMap(&fast);
    TestParser p("(track_name T) (midi {$this add_message $mp.data})");
    Send(&p.parser, {S("set"), S("use_realtime_gaps"), DataNode(1)});
    Send(&p.parser, {S("set"), S("max_gap"), DataNode(1.0f)});
    p.parser.ParseNote(0, 480, 1);
    p.parser.ParseNote(2400, 2880, 2);
    p.parser.ParseAll(nullptr, p.texts);
    ResetTheTempoMap();
    EXPECT_EQ(EventTexts(p.parser.Events()), (std::vector<std::string>{"0-3 1", "5-6 2"}));
  }
  {
    // Inverted, each event spans the gap before it.
    TestParser p("(track_name T) (inverted 1) (midi {$this add_message $mp.data})");
    p.parser.ParseNote(480, 960, 1);
    p.parser.ParseNote(1920, 2400, 2);
    p.parser.ParseAll(nullptr, p.texts);
    ASSERT_EQ(p.parser.Events()->Size(), 2);
    EXPECT_EQ(p.parser.Events()->End(0), 1);
    EXPECT_EQ(p.parser.Events()->Start(1), 2);
    EXPECT_EQ(p.parser.Events()->End(1), 4);
  }
}

TEST_F(EventParserTest, MessagesAddAndLookAroundTheSource) {
  std::string def = "(track_name T) (allowed_notes 40 41)"
                    " (init {push_back $log init}) (term {push_back $log term}) (midi " +
                    LogList({"{$this prev_val}", "{$this next_val}", "$mp.val", "{$this get_end 0}", "{< {$this delta} 100}",
                             "{$this has_space 0.5 0.5}"}) +
                    " {$this set index -1} " + LogList({"$mp.out_of_bounds", "$mp.val"}) +
                    " {push_back $log {$this add_message ()}})";
  TestParser p(def.c_str());
  p.parser.ParseNote(0, 240, 40);
  p.parser.ParseNote(480, 720, 41);
  p.parser.ParseNote(960, 1200, 42);  // not allowed
  p.parser.ParseAll(nullptr, p.texts);
  // prev_val at the first note is 0, next_val at the last is its own value; the look leaves the
  // event's variables as they were. Out of bounds leaves them too; an empty message adds nothing.
  EXPECT_EQ(Log(), (std::vector<std::string>{"init", "(0 41 40 0.50 1 1)", "(1 40)", "0", "(40 41 41 0.50 0 1)",
                                             "(1 41)", "0", "term"}));
  EXPECT_EQ(p.parser.Events()->Size(), 0);
}

TEST_F(EventParserTest, IdleEventsFillTheGapsOfACompressedList) {
  TestParser p(
      "(track_name T) (compress 1) (message_type spot)"
      " (midi {$this add_message {if_else {== $mp.data 40} left right}})"
      " (idle {$this insert_idle dark 0.5 0 0})");
  p.parser.ParseNote(960, 1440, 40);
  p.parser.ParseNote(1920, 2160, 41);
  p.parser.ParseNote(2200, 2400, 40);  // too close for an idle before it
  p.parser.ParseAll(nullptr, p.texts);
  EXPECT_EQ(EventTexts(p.parser.Events()),
            (std::vector<std::string>{"-1e+30-2 spot dark", "2-3 spot left", "3-4 spot dark", "4-4.5 spot right",
                                      "4.58333-5 spot left", "5-1e+30 spot dark"}));
}

TEST_F(EventParserTest, PollSendsEachMessageAsTheBeatReachesIt) {
  TestParser p("(track_name T) (append_length 1) (text {$this add_message_se $mp.start {+ $mp.start 4} $mp.data})");
  p.Text(480, "(section intro)");
  p.Text(1920, "(section verse)");
  p.Text(1920, "(crowd loud)");
  p.parser.ParseAll(nullptr, p.texts);
  Recorder recorder;
  p.parser.AddSink(&recorder);
  for (float beat : {0.0f, 0.5f, 1.0f, 2.0f, 3.5f, 4.0f, 9.0f}) {
    TheTaskMgr.SetSecondsAndBeat(beat, beat, false);
    p.parser.Poll();
  }
  // The length slot holds the beats left of the event when it was sent.
  EXPECT_EQ(recorder.mLines, (std::vector<std::string>{"1 section intro 4.00", "4 section verse 4.00", "4 crowd loud 4.00"}));
  EXPECT_EQ(Var("mp.parser")->GetObj(), static_cast<Cvn::Object*>(&p.parser));

  // Sent late, an event carries what is left of it, or 0.
  p.parser.Reset(0);
  recorder.mLines.clear();
  TheTaskMgr.SetSecondsAndBeat(3, 3, false);
  p.parser.Poll();
  TheTaskMgr.SetSecondsAndBeat(20, 20, false);
  p.parser.Poll();
  EXPECT_EQ(recorder.mLines, (std::vector<std::string>{"3 section intro 2.00", "20 section verse 0.00", "20 crowd loud 0.00"}));
}

TEST_F(EventParserTest, MessagesToItselfGoToItsTypesHandler) {
  TestParser p(
      "(track_name T) (message_self 1) (text {$this add_message $mp.data})"
      " (section ($name) {push_back $log {quasiquote ({unquote $name} {unquote $mp.start})}})");
  p.Text(960, "(section chorus)");
  p.parser.ParseAll(nullptr, p.texts);
  Recorder recorder;
  p.parser.AddSink(&recorder);
  TheTaskMgr.SetSecondsAndBeat(2, 2, false);
  p.parser.Poll();
  EXPECT_EQ(Log(), (std::vector<std::string>{"(chorus 2.00)"}));
  EXPECT_TRUE(recorder.mLines.empty());
}

namespace {
const char* kSongConfig =
    "(beatmatcher (parser (hopo_threshold 170) (track_mapping (DRUMS drum)) (drum_style_instruments drum))"
    "  (midi_parsers {new MidiParser events_parser events} {new MidiParser fills fills}))"
    "(objects (MidiParser (types"
    "  (events (track_name EVENTS) (text {$this add_message $mp.data}))"
    "  (fills (track_name 'PART DRUMS') (gem {$this add_message gem $mp.data})))))";
}  // namespace

TEST_F(EventParserTest, TheSongsEventTracksBecomeTimedMessages) {
  ScopedConfig config(kSongConfig);
  MidiFileWriter w(480);
  MidiTrackWriter& tempo = w.AddTrack("tempo");
  tempo.Tempo(0, 500000);
  MidiTrackWriter& beats = w.AddTrack("BEAT");
  for (int b = 0; b < 16; b++) beats.Note(b * 240, 60, 0, b % 4 ? 13 : 12);  // beats of 240 ticks
  MidiTrackWriter& events = w.AddTrack("EVENTS");
  events.Text(0, 1, "[section intro]");
  events.Text(960, 1, "[section verse]");
  events.Text(1200, 1, "[crowd {quit}]");
  events.Text(1920, 5, "[coda]");
  events.Text(2400, 1, "[end]");
  events.Note(480, 240, 0, 50);
  events.Note(600, 60, 0, 50);  // a second note on before the first one's end
  MidiTrackWriter& drums = w.AddTrack("PART DRUMS");
  drums.Note(480, 60, 0, 96);
  drums.Note(960, 60, 0, 96);
  drums.Note(960, 70, 0, 97);
  std::vector<uint8_t> bytes = w.Bytes();

  NoticeCatcher notices;
  SongData song;
  {
    MidiParserMgr mgr(&song);
    EXPECT_EQ(TheMidiParserMgr, &mgr);
    std::vector<MidiReceiver*> receivers{&mgr};
    DataArrayPtr meta = Array("(song (name \"events\") (tracks ((drum))))");
    song.Load(meta.Ptr(), bytes.data(), int(bytes.size()), "events.mid", 4, nullptr, receivers, true, Symbol());
    EXPECT_TRUE(notices.Saw("events.mid (1:2:120): Double note-on (50)"));
    EXPECT_TRUE(notices.Saw("events.mid (1:2:240): Double note-off (50)"));
    EXPECT_TRUE(notices.Saw("events.mid (1:3:240): the text [crowd {quit}] holds more than plain values; it is dropped"));

    // Events in beats of the song's beat track; a drum part is read only after the others, so
    // its gems are there for the parsers of its track.
    DataEventList* list = mgr.GetEventsList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(EventTexts(list), (std::vector<std::string>{"0-0 section intro", "4-4 section verse", "8-8 coda", "10-10 end"}));
    EXPECT_EQ(EventTexts(mgr.GetParser(Symbol("fills"))->Events()),
              (std::vector<std::string>{"2-2.25 gem 1", "4-4.25 gem 1", "4-4.29167 gem 2"}));
    EXPECT_EQ(mgr.GetParser(Symbol("nobody")), nullptr);

    Recorder recorder;
    mgr.GetParser(Symbol("events_parser"))->AddSink(&recorder);
    mgr.Reset(1920);  // before the load is finished a reset does nothing
    mgr.FinishLoad();
    for (float beat = 0; beat <= 11; beat += 0.5f) {
      TheTaskMgr.SetSecondsAndBeat(beat, beat, false);
      mgr.Poll();
    }
    EXPECT_EQ(recorder.mLines, (std::vector<std::string>{"0 section intro", "4 section verse", "8 coda", "10 end"}));
    // A jump back sends again from there.
    recorder.mLines.clear();
    mgr.Reset(1920);
    mgr.Poll();
    TheTaskMgr.SetSecondsAndBeat(12, 12, false);
    mgr.Poll();
    EXPECT_EQ(recorder.mLines, (std::vector<std::string>{"11 coda", "11 end"}));
    mgr.GetParser(Symbol("events_parser"))->RemoveSink(&recorder);
  }
  // The parsers named in the main directory go with their manager.
  EXPECT_TRUE(MidiParser::Parsers().empty());
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("events_parser", false), nullptr);
  EXPECT_EQ(TheMidiParserMgr, nullptr);
}

TEST_F(EventParserTest, ParsersNotNamedInTheMainDirectoryOnlyLoseTheirEvents) {
  TestParser p("(track_name T) (text {$this add_message $mp.data})");
  p.Text(0, "(a)");
  p.parser.ParseAll(nullptr, p.texts);
  ASSERT_EQ(p.parser.Events()->Size(), 1);
  MidiParser::ClearManagedParsers();
  EXPECT_EQ(p.parser.Events()->Size(), 0);
  EXPECT_EQ(MidiParser::Parsers().size(), 1u);
}
