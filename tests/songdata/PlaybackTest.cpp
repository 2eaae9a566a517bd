// The input log's replay: a recorded performance of two players replays into the same trace of
// hits, misses and passes; lines fed by playback number; jumps; logs that are damaged or of
// another song refused; and the drum sample player's choice of sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "songdata/BeatMatchController.h"
#include "songdata/BeatMatchOutput.h"
#include "songdata/BeatMatcher.h"
#include "songdata/DrumPlayer.h"
#include "songdata/Playback.h"
#include "songdata/WatcherTestUtil.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"

namespace {
// Feeds input logs to TheBeatMatchPlayback and checks what comes out at the other end.
// PlaybackTest puts LineSink objects in the playback's slots and compares the calls they get as
// text. ReplayTest loads a small song with three BeatMatcher players, records their input through
// TheBeatMatchOutput, then loads the song afresh and lets the log alone play it. The order is
// load, CheckSong where the song matters, Jump, then Poll with rising times. Playback and output
// are global, so a test has to unload the one and switch off the other.
constexpr float kPlaybackFrameMs = 1000.0f / 60;

// Calls as lines, e.g. "1: swing 2 strum".
class LineSink : public BeatMatchControllerSink {
 public:
  // The lines belong to the fixture and are shared by its sinks, so the order of calls across
  // players shows as well.
  LineSink(std::vector<std::string>* lines, int id) : mLines(lines), mId(id) {}
  // Gets the log's swings that have only a slot and a strum flag; those with a direction and a
  // strength arrive at ReplaySwing.
  bool Swing(int slot, bool strum, bool up, bool solo) override {
    Add(MakeString("swing %d%s", slot, strum ? " strum" : ""));
    return true;
  }
  void NonStrumSwing(int slot, bool down) override { Add(MakeString("hopo %d %d", slot, down ? 1 : 0)); }
  void MercurySwitch(float raw) override { Add(MakeString("flip %.2f", raw)); }
  void ForceMercurySwitch(bool on) override { Add(MakeString("fflip %d", on ? 1 : 0)); }
  void SetTrack(int track) override { Add(MakeString("track %d", track)); }
  void FretButtonDown(int slot) override { Add(MakeString("down %d @%g", slot, mAt)); }
  void ReleaseSwing() override { Add("release"); }
  bool ReplaySwing(int slot, bool strum, bool up, int bucket) override {
    Add(MakeString("swing %d%s%s bucket %d", slot, strum ? " strum" : "", up ? " up" : "", bucket));
    return true;
  }
  // The playback tells the line's own time before it makes the call, and FretButtonDown prints it,
  // so a test can tell the time of the line from the time of the poll.
  void ReplayTime(float ms) override { mAt = ms; }
  float mAt = -1;
  void FretButtonUp(int slot) override { Add(MakeString("up %d", slot)); }
  void Add(const std::string& line) { mLines->push_back(MakeString("%d: %s", mId, line.c_str())); }
  std::vector<std::string>* mLines;
  int mId;
};

// Sinks in the playback's slots for a test's life.
class PlaybackTest : public testing::Test {
 protected:
  void TearDown() override {
    // The playback holds plain pointers, so the sinks leave its slots before the fixture destroys
    // them.
    for (auto& s : mSinks) TheBeatMatchPlayback.RemoveSink(s.get());
    TheBeatMatchPlayback.Unload();
  }
  void AddSinks(int n) {
    for (int i = 0; i < n; i++) {
      mSinks.push_back(std::make_unique<LineSink>(&mLines, i));
      // Slots are filled from 0 up, so a sink's id is also its playback number.
      TheBeatMatchPlayback.AddSink(mSinks.back().get());
    }
  }
  std::vector<std::unique_ptr<LineSink>> mSinks;
  std::vector<std::string> mLines;
};

TEST_F(PlaybackTest, LinesGoToTheSinkOfTheirPlaybackNumber) {
  AddSinks(2);
  ASSERT_EQ(TheBeatMatchPlayback.GetPlaybackNum(mSinks[1].get()), 1);
  // A line is the playback number, the time in ms, the event word, a tab and the values. All of
  // these have the same time, so the order of the calls is the order of the lines.
  ASSERT_TRUE(TheBeatMatchPlayback.LoadText("( 1      10.0 SWING\t2 1)\n( 9      10.0 SWING\t2 1)\n"
                                            "( 0      10.0 HOPO\t3 0)\n( 0      10.0 FLIP\t0.50)\n"
                                            "( 1      10.0 FFLIP\t1)\n( 0      10.0 TRACK\t1)\n"
                                            "( 1      10.0 DOWN\t4)\n( 1      10.0 UP\t4)\n( 5      10.0 SWING\t0 0)\n"
                                            "( 0      10.0 HIT\t0 0)\n( 0      10.0 NOSWING\t0 0)\n"
                                            "( 0      10.0 SWING\t1 1 0 3)\n( 0      10.0 RELEASE)\n",
                                            "log"));
  TheBeatMatchPlayback.Jump(0);
  // A line is due when the poll's time reaches its own: nothing at 9, everything at 10.
  TheBeatMatchPlayback.Poll(9);
  EXPECT_TRUE(mLines.empty());
  TheBeatMatchPlayback.Poll(10);
  // Number 9 is no slot, slot 5 is empty, and judgements are not input. A swing with its direction
  // and strength is replayed with them.
  EXPECT_EQ(mLines, (std::vector<std::string>{"1: swing 2 strum", "0: hopo 3 0", "0: flip 0.50", "1: fflip 1",
                                              "0: track 1", "1: down 4 @10", "1: up 4", "0: swing 1 strum bucket 3",
                                              "0: release"}));
}

TEST_F(PlaybackTest, EachLineIsReplayedInTheFirstPollAtOrAfterItsTimeAtThatTime) {
  AddSinks(1);
  ASSERT_TRUE(TheBeatMatchPlayback.LoadText(
      "( 0    1000.0 DOWN\t1)\n( 0    4000.0 DOWN\t2)\n( 0    4007.0 DOWN\t3)\n( 0    6000.0 DOWN\t4)\n", "log"));
  struct Step {
    const char* what;
    // A negative time stands for a jump to 5000 instead of a poll.
    float ms;
    std::vector<std::string> lines;
  };
  const Step steps[] = {
      {"jump into the middle: the line before is next", -1, {}},
      {"", 5990, {"0: down 3 @4007"}},
      {"", 6004, {"0: down 4 @6000"}},
      {"the end", 9000, {}},
  };
  for (const Step& s : steps) {
    mLines.clear();
    if (s.ms < 0) {
      // The last line before 5000 is the one at 4007, so the next poll replays it although its
      // time is long past.
      TheBeatMatchPlayback.Jump(5000);
    } else {
      TheBeatMatchPlayback.Poll(s.ms);
    }
    EXPECT_EQ(mLines, s.lines) << s.ms;
  }
  // 4007 waits for the poll at 4016, and is told its own time.
  TheBeatMatchPlayback.Jump(3990);
  mLines.clear();
  // The jump to 3990 made the line at 1000 the next one, so this poll gives that line and the one
  // at 4000, which is due exactly now.
  TheBeatMatchPlayback.Poll(4000);
  EXPECT_EQ(mLines, (std::vector<std::string>{"0: down 1 @1000", "0: down 2 @4000"}));
  TheBeatMatchPlayback.Poll(4016);
  EXPECT_EQ(mLines, (std::vector<std::string>{"0: down 1 @1000", "0: down 2 @4000", "0: down 3 @4007"}));
  // Past the log's end only the last line comes again.
  TheBeatMatchPlayback.Jump(7000);
  mLines.clear();
  TheBeatMatchPlayback.Poll(7016);
  EXPECT_EQ(mLines, (std::vector<std::string>{"0: down 4 @6000"}));
}

TEST_F(PlaybackTest, ADamagedLogIsRefused) {
  AddSinks(1);
  struct Case {
    const char* text;
    const char* notice;
  };
  const Case cases[] = {
      {"( 0    1000.0 SWING\t0 1)\n( 0    1016.", "is damaged;"},
      {"( 0    1000 SWING\t0 1)\n", "line 1 has no song time"},
      {"( 0    1000.0 SWING\t0 1)\n(x    1010.0 SWING\t0 1)\n", "line 2 has no playback number"},
      {"( 0    1000.0 STRUM\t0 1)\n", "line 1 has an unknown event word"},
      {"( 0    1000.0 SWING\t0)\n", "line 1 has the wrong number of values"},
      {"( 0    1000.0 SWING\t{quit} 1)\n", "line 1 has a value of the wrong kind"},
      {"( 0    1000.0 FLIP\tup)\n", "line 1 has a value of the wrong kind"},
      {"junk\n", "line 1 is not a bracketed line"},
      {"( 0    1000.0)\n", "line 1 is too short"},
  };
  for (const Case& c : cases) {
    // A good log is loaded first, so the checks below also show that a refused log does not leave
    // the old one in place.
    ASSERT_TRUE(TheBeatMatchPlayback.LoadText("( 0 10.0 DOWN\t1)", "good"));
    NoticeCatcher notices;
    EXPECT_FALSE(TheBeatMatchPlayback.LoadText(c.text, "bad.rec")) << c.text;
    EXPECT_TRUE(notices.Saw("the input log bad.rec")) << c.text;
    EXPECT_TRUE(notices.Saw(c.notice)) << c.text << " gave " << notices.Last();
    EXPECT_FALSE(TheBeatMatchPlayback.Loaded());
    // 2000 is past the time of every line in the table and of the good log's line, so anything
    // still loaded would be replayed here.
    TheBeatMatchPlayback.Poll(2000);
    EXPECT_TRUE(mLines.empty());
  }
  NoticeCatcher notices;
  TempDisc disc;
  EXPECT_FALSE(TheBeatMatchPlayback.LoadFile("missing.rec"));
  EXPECT_TRUE(notices.Saw("the input log missing.rec cannot be read"));
}

// Three players, guitar, bass and drums, recorded at 60 frames a second and replayed from the
// log, with the frames where they were or shifted.
class ReplayTest : public testing::Test {
 protected:
  struct Input {
    float ms;
    int player;
    const char* op;  // down, up, strum, bounce (a strum up), release, hammer, hit
    int slot;
    // Also set by inputs that are not hits, to 0, because Play copies it for each input.
    int bucket = 0;  // a hit's strength
  };
  static constexpr int kPlayers = 3;

  // A controller of the drummer's hit strengths.
  class Strengths : public BeatMatchController {
   public:
    explicit Strengths(BeatMatchControllerSink* sink)
        : BeatMatchController(nullptr, Array("(kit (slots))").Ptr(), sink, false) {}
    void Disable(bool) override {}
    bool IsDisabled() const override { return false; }
    float GetWhammyBar() const override { return 0; }
    int GetFretButtons() const override { return 0; }
    // The matcher asks its controller for the strength of a hit, so the same answer serves every
    // slot and Play sets it just before each call.
    int GetVelocityBucket(int) const override { return mBucket; }
    void OnButtonDown(JoypadButton) override {}
    void OnButtonUp(JoypadButton) override {}
    int mBucket = 0;
  };

  // shift moves every gem to another lane and leaves its time alone, which makes a song that a log
  // of the unshifted one must not fit.
  static std::vector<uint8_t> Chart(int shift) {
    MidiFileWriter w(480);
    w.AddTrack("tempo").Tempo(0, TestChart::kTempo);
    const char* parts[] = {"PART GUITAR", "PART BASS", "PART DRUMS"};
    for (int p = 0; p < kPlayers; p++) {
      MidiTrackWriter& t = w.AddTrack(parts[p]);
      for (int i = 0; i < 8; i++) {
        // The guitarist's lanes run 0 1 2 and the other two players' 0 2 1; a shift of 1 turns
        // them into 1 2 0 and 1 0 2.
        int lane = (i * (p == 0 ? 1 : 2) + shift) % 3;  // the drummer plays the bassist's lanes
        t.Note(TestChart::Tick(500 + 250 * i), TestChart::Tick(50), 0, 96 + lane);
      }
    }
    return w.Bytes();
  }

  void Load(int shift = 0) {
    // The matchers were given a pointer to the old song, so they go before it is replaced.
    mMatchers.clear();
    mSong = std::make_unique<SongData>();
    mPlayers = std::make_unique<PlayerTrackConfigList>(kPlayers);
    const char* instruments[] = {"guitar", "bass", "drum"};
    for (int p = 0; p < kPlayers; p++) {
      mPlayers->AddConfig(kUsers[p], p, Symbol(instruments[p]), 3, p, false);
      mMatchers.push_back(std::make_unique<BeatMatcher>(kUsers[p], p, kPlayers, Symbol(p == 2 ? "drum" : "guitar"),
                                                        mSong.get(), nullptr, SystemConfig("beatmatcher"), nullptr));
      mSinks[p] = RecordingSink();
      mTraces[p].clear();
      // The sink writes into the trace outside it, so replacing the sink leaves the lines to be
      // cleared separately.
      mSinks[p].mEvents = &mTraces[p];
      mMatchers[size_t(p)]->RegisterSink(mSinks[p]);
    }
    // The kit is built around the new drum matcher; the one from an earlier Load still points to a
    // matcher that is gone.
    mKit = std::make_unique<Strengths>(mMatchers[2].get());
    mMatchers[2]->SetController(mKit.get());
    std::vector<uint8_t> bytes = Chart(shift);
    DataArrayPtr meta = Array("(song (name \"replay\") (tracks ((guitar) (bass) (drum))))");
    std::vector<MidiReceiver*> receivers;
    mSong->Load(meta.Ptr(), bytes.data(), int(bytes.size()), "replay.mid", 4, mPlayers.get(), receivers, true,
                Symbol());
    // Stops before SetTrack asks for tracks the song did not load.
    ASSERT_EQ(mSong->NumTracks(), kPlayers);
    for (int p = 1; p < kPlayers; p++) mMatchers[size_t(p)]->SetTrack(p);
    for (auto& m : mMatchers) m->Jump(0);
    // Loading, choosing tracks and jumping may leave events of their own; a trace starts with the
    // performance.
    for (Events& t : mTraces) t.clear();
  }

  // Each frame the log is replayed and the players poll, then the input of that frame arrives.
  void Play(const std::vector<Input>& input, bool replay, float shift = 0) {
    size_t next = 0;
    // The last gem is at 2250 ms, so 3000 leaves time for its pass or miss to be judged.
    for (int frame = 0; frame * kPlaybackFrameMs + shift < 3000; frame++) {
      float ms = frame * kPlaybackFrameMs + shift;
      if (replay) TheBeatMatchPlayback.Poll(ms);
      for (auto& m : mMatchers) m->Poll(ms);
      // An input waits for the first frame at or after its time and is handed over after that
      // frame's poll, so several can arrive in one frame, in order of the list.
      for (; next < input.size() && input[next].ms <= ms; next++) {
        const Input& in = input[next];
        BeatMatcher& m = *mMatchers[size_t(in.player)];
        std::string op = in.op;
        // Set before the call, because the matcher reads the strength while it handles the swing.
        mKit->mBucket = in.bucket;
        if (op == "down") m.FretButtonDown(in.slot);
        if (op == "up") m.FretButtonUp(in.slot);
        if (op == "strum" || op == "bounce") m.Swing(in.slot, true, op == "bounce", false);
        if (op == "release") m.ReleaseSwing();
        if (op == "hammer") m.NonStrumSwing(in.slot, true);
        if (op == "hit") m.Swing(in.slot, false, false, false);
      }
    }
  }

  // A player's judgements: hits at their times, misses and passes by gem (a pass, and the miss
  // of a strum whose frets never came, come at the first frame after their deadline, wherever
  // the frames fall).
  static Events Judged(const Events& trace) {
    Events out;
    for (std::string e : trace) {
      size_t at = e.find(" @");
      // Cuts the time, from " @" to the next space or the end, out of lines that are not hits: "a
      // @12 b" becomes "a b". A hit keeps its time, since the replay has to place it at the same
      // moment.
      if (at != std::string::npos && e.rfind("hit", 0) != 0) {
        size_t end = std::min(e.find(' ', at + 2), e.size());
        e.erase(at, end - at);
      }
      out.push_back(e);
    }
    return out;
  }

  void TearDown() override {
    // The matchers refer to mSinks and mSong. The sinks are declared later and would otherwise be
    // destroyed while the matchers are still alive.
    mMatchers.clear();
    mKit.reset();
  }

  static inline const UserGuid kUsers[kPlayers] = {UserGuid(1, 0, 0, 0), UserGuid(2, 0, 0, 0), UserGuid(3, 0, 0, 0)};
  static std::string Config() {
    std::string c = WatcherConfig();
    // Adds the bass track's symbol ahead of the guitar's. If the shared config lost that entry,
    // find would give npos and insert would throw.
    return c.insert(c.find("(GUITAR guitar)"), "(BASS bass) ");
  }
  // Declared before the other objects, so the config is in place when they are made and outlives
  // them.
  ScopedConfig mConfig{Config().c_str()};
  std::unique_ptr<SongData> mSong;
  std::unique_ptr<PlayerTrackConfigList> mPlayers;
  std::vector<std::unique_ptr<BeatMatcher>> mMatchers;
  std::unique_ptr<Strengths> mKit;
  RecordingSink mSinks[kPlayers];
  Events mTraces[kPlayers];
};

TEST_F(ReplayTest, ARecordedPerformanceReplaysIntoTheSameJudgementsWhereverTheFramesFall) {
  // The guitarist plays lanes 0 1 2 0 1 2 0 1 at 500 ms and every 250 ms after, the bassist lanes
  // 0 2 1 0 2 1 0 2, the drummer 0 2 1 0 2 1 0 2: the guitarist misses the third gem on a wrong
  // fret, skips the sixth and lets the strum bar bounce after the second (forgiven) and swing back
  // the other way after the fourth (a strum of its own); the bassist strums early once and hammers
  // on the fifth; the drummer's soft echo of a hard hit is forgiven, a hard hit after a soft one
  // is not.
  std::vector<Input> input;
  const int guitar[] = {0, 1, 2, 0, 1, 2, 0, 1}, bass[] = {0, 2, 1, 0, 2, 1, 0, 2};
  for (int i = 0; i < 8; i++) {
    float gem = 500.0f + 250 * i;
    // The third gem is in lane 2 and is played on fret 0.
    int g = i == 2 ? 0 : guitar[i];
    input.push_back({gem - 60, 0, "down", g});
    // The second gem is struck with an upward strum, so the bounce 60 ms later goes the same way
    // and is forgiven. The fourth is struck downward, so its bounce goes the other way and counts
    // as a new strum.
    if (i != 5) input.push_back({gem - 5, 0, i == 1 ? "bounce" : "strum", g});
    input.push_back({gem + 30, 0, "release", 0});
    if (i == 1) input.push_back({gem + 60, 0, "bounce", g});
    if (i == 3) input.push_back({gem + 60, 0, "bounce", g});
    input.push_back({gem + 80, 0, "up", g});
    input.push_back({gem - 70, 1, "down", bass[i]});
    if (i == 4) {
      input.push_back({gem + 3, 1, "hammer", bass[i]});
    } else {
      // The seventh gem is strummed 160 ms early, outside the window of 100 ms, and not again. The
      // other strums are 10 ms late and hit.
      input.push_back({i == 6 ? gem - 160 : gem + 10, 1, "strum", bass[i]});
    }
    input.push_back({gem + 90, 1, "up", bass[i]});
    input.push_back({gem, 2, "hit", bass[i], i == 2 ? 3 : 1});
    // At the third gem strength 3 is followed by 1 after 10 ms, an echo; at the fourth 1 is
    // followed by 3, which counts as a hit of its own and misses.
    if (i == 2 || i == 3) input.push_back({gem + 10, 2, "hit", bass[i], i == 2 ? 1 : 3});
  }
  // Stable, so inputs of equal time keep the order they were added in. At 1840 ms the bassist lets
  // go of the sixth gem's fret (1750 + 90) and strums early for the seventh (2000 - 160), and the
  // release has to come first.
  std::stable_sort(input.begin(), input.end(), [](const Input& a, const Input& b) { return a.ms < b.ms; });

  TempDisc disc;
  Load();
  TheBeatMatchOutput.Reset();
  // Logging is on before Start, so whatever the matchers log at the start is in the file, and off
  // before the replays, which would otherwise be logged too.
  TheBeatMatchOutput.SetActive(true);
  for (auto& m : mMatchers) m->Start();
  Play(input, false);
  TheBeatMatchOutput.SetActive(false);
  Events recorded[kPlayers];
  // Copied out here, because each Load below clears the traces.
  for (int p = 0; p < kPlayers; p++) recorded[p] = Judged(mTraces[p]);
  auto count = [&](const Events& e, const char* word) {
    return std::count_if(e.begin(), e.end(), [&](const std::string& line) { return line.rfind(word, 0) == 0; });
  };
  // Of eight gems the third is played wrong and the sixth is skipped, which leaves six hits. The
  // wrong fret and the swing back after the fourth are the two misses, the skipped gem the pass.
  EXPECT_GE(count(recorded[0], "hit"), 6);
  EXPECT_GE(count(recorded[0], "miss"), 2);
  EXPECT_GE(count(recorded[0], "pass"), 1);
  EXPECT_GE(count(recorded[1], "hit"), 6);
  EXPECT_EQ(count(recorded[2], "hit"), 8);
  EXPECT_EQ(count(recorded[2], "miss"), 1);

  // Each shift is less than a frame of 16.7 ms, so the replay's frames fall at other places
  // between the recorded ones while the log's times stay the same.
  for (float shift : {0.0f, 4.0f, 8.0f, 12.0f}) {
    Load();
    ASSERT_TRUE(TheBeatMatchPlayback.LoadFile(TheBeatMatchOutput.CurrentName()));
    EXPECT_TRUE(TheBeatMatchPlayback.CheckSong(*mSong));
    TheBeatMatchPlayback.Jump(0);
    // No input of its own: every judgement has to come from the log.
    Play({}, true, shift);
    for (int p = 0; p < kPlayers; p++) EXPECT_EQ(Judged(mTraces[p]), recorded[p]) << "player " << p << ", shift " << shift;
  }
  TheBeatMatchPlayback.Unload();
}

TEST_F(ReplayTest, AStrumJustPastTheWindowIsAMissWhenRecordedAndWhenReplayed) {
  TempDisc disc;
  Load();
  TheBeatMatchOutput.Reset();
  TheBeatMatchOutput.SetActive(true);
  for (auto& m : mMatchers) m->Start();
  BeatMatcher& guitar = *mMatchers[0];
  // The window is 100 ms either side of the gem.
  float late = mSong->GetGemList(0)->GetGem(0).GetMs() + 100.04f;
  guitar.Poll(late - 50);
  guitar.FretButtonDown(0);
  // Polled at the strum's own time first, so gem 0 is already settled when the swing arrives.
  guitar.Poll(late);
  guitar.Swing(0, true, false, false);
  guitar.ReleaseSwing();
  for (float ms = late; ms < 3000; ms += kPlaybackFrameMs) guitar.Poll(ms);
  TheBeatMatchOutput.SetActive(false);
  // The gem went by at the poll, and the strum found nothing.
  Events recorded = Judged(mTraces[0]);
  ASSERT_GE(recorded.size(), 2u);
  EXPECT_EQ(recorded[0], "pass 0");
  EXPECT_EQ(recorded[1], "miss 1 slot 0");
  EXPECT_EQ(std::count_if(recorded.begin(), recorded.end(), [](const std::string& e) { return e.rfind("hit", 0) == 0; }),
            0);

  Load();
  ASSERT_TRUE(TheBeatMatchPlayback.LoadFile(TheBeatMatchOutput.CurrentName()));
  TheBeatMatchPlayback.Jump(0);
  // Frames shifted by 5 ms do not fall on the strum's time, so the replay has to keep pass and
  // miss in order by itself.
  Play({}, true, 5);
  EXPECT_EQ(Judged(mTraces[0]), recorded);
  TheBeatMatchPlayback.Unload();
}

TEST_F(ReplayTest, ALogOfAnotherSongIsRefused) {
  TempDisc disc;
  Load();
  TheBeatMatchOutput.Reset();
  TheBeatMatchOutput.SetActive(true);
  for (auto& m : mMatchers) m->Start();
  Play({{490, 0, "down", 0}, {495, 0, "strum", 0}}, false);
  TheBeatMatchOutput.SetActive(false);
  // Kept as text, so one recording can be tried against a shifted song and then against its own.
  std::string log = disc.Read(TheBeatMatchOutput.CurrentName());
  struct Case {
    const char* what;
    std::string text;
    int shift;
  };
  // The song has tracks 0 to 2 and eight gems a track, numbered 0 to 7, so track 3 and gem 8 are
  // each one past the end. In the first case every number is in range and only the lanes differ.
  const Case cases[] = {
      {"gems of other lanes", log, 1},
      {"a track the song lacks", "( 0       0.0 TRACK\t3)\n", 0},
      {"a gem the song lacks", "( 0     500.0 HIT\t8 0)\n", 0},
  };
  for (const Case& c : cases) {
    Load(c.shift);
    // Loading checks only the form of the lines and accepts all three; it takes CheckSong to hold
    // them against the song.
    ASSERT_TRUE(TheBeatMatchPlayback.LoadText(c.text.c_str(), "other.rec")) << c.what;
    NoticeCatcher notices;
    EXPECT_FALSE(TheBeatMatchPlayback.CheckSong(*mSong)) << c.what;
    EXPECT_TRUE(notices.Saw("the input log other.rec is not of the song replay.mid")) << notices.Last();
    // A log that fails the check is unloaded at once, so later polls replay nothing of it.
    EXPECT_FALSE(TheBeatMatchPlayback.Loaded());
  }
  // The same song takes it.
  Load();
  ASSERT_TRUE(TheBeatMatchPlayback.LoadText(log.c_str(), "same.rec"));
  EXPECT_TRUE(TheBeatMatchPlayback.CheckSong(*mSong));
  TheBeatMatchPlayback.Unload();
}

TEST(DrumPlayerTest, ALaneBeyondTheSongsListPlaysTheBuiltInSound) {
  ScopedConfig config("(beatmatcher (audio (drum_sample_attenuation 6)))");
  DataArrayPtr song = Array("(song (drum_solo (seqs \"k.cue\" \"s.cue\" \"t1.cue\" \"t2.cue\" \"c.cue\")))");
  DataArrayPtr plain = Array("(song (name \"x\"))");
  DataArrayPtr other = Array("(\"o0.cue\" \"o1.cue\")");
  DrumPlayer drums(song.Ptr());
  DrumPlayer none(plain.Ptr());
  struct Case {
    DrumPlayer* player;
    int lane;
    const char* name;
  };
  // The song lists five sequences for lanes 0 to 4. Lanes 7 and 8 fall back to built-in names, and
  // lanes outside that range, 9 and -1, have none. A song without a drum_solo list gives null even
  // for lane 1.
  const Case cases[] = {{&drums, 0, "k.cue"}, {&drums, 4, "c.cue"}, {&drums, 7, "ride.cue"}, {&drums, 8, "tom3.cue"},
                        {&drums, 9, nullptr}, {&drums, -1, nullptr}, {&none, 1, nullptr}};
  for (const Case& c : cases) {
    const char* name = c.player->SequenceName(c.lane);
    EXPECT_STREQ(name ? name : "none", c.name ? c.name : "none") << c.lane;
  }
  // The override replaces the song's whole list, and a lane past it, such as 5, still falls back
  // to the built-in sound. Resetting brings the song's own names back.
  drums.OverrideDrumSamples(other.Ptr());
  EXPECT_STREQ(drums.SequenceName(1), "o1.cue");
  EXPECT_STREQ(drums.SequenceName(5), "hat.cue");
  drums.ResetDrumSamples();
  EXPECT_STREQ(drums.SequenceName(1), "s.cue");
}
}  // namespace
