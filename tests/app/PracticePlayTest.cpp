// Practice of one section of the demo ("-host_mode practice:verse"): only the verse is played, by
// an automatic guitarist and a WAV file sung into a microphone, on the practice screen; the song
// jumps to just before it and the game ends just after it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostSong.h"
#include "app/SungWav.h"
#include "audio/Sequence.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "frontend/PracticePanel.h"
#include "gameplay/Game.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "songdata/MasterAudio.h"
#include "songdata/MidiParser.h"
#include "util/MakeString.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
void PracticeRecord() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : HostSongReport()) out << line << "\n";
  UIScreen* screen = TheUI->CurrentScreen();
  out << "screen " << (screen ? screen->Name() : "none") << ", practice panel "
      << (ThePracticePanel && ThePracticePanel->IsUp() ? "up" : "not up") << ", over at "
      << int(TheGame ? TheGame->SongMs() / 1000 : -1) << " s\n";
}
}  // namespace

TEST(PracticePlay, TheVerseAloneIsPlayedAndTheGameEndsAfterIt) {
  TempDir dir;
  SungWriteWav(dir.File("verses.wav"), 11025, SungVerses(11025));
  const std::string singer = "vocals=wav:" + dir.File("verses.wav");
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_song", "demo", "-host_mode", "practice:verse",
                       "-host_seat", "guitar=auto", "-host_seat", singer.c_str()},
                      PracticeRecord);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "host_song demo: practice of verse, 8.0 s to 24.0 s, at 100%");
  // The verse's eighths, none of the intro's chords or the chorus's runs.
  EXPECT_NE(lines[2].find("player 1 (guitar): score 4975, 2 stars, 64 of 64 notes hit"), std::string::npos) << lines[2];
  // Its four phrases, sung from the file after the jump.
  EXPECT_NE(lines[3].find("player 2 (vocals)"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("4 of 4 phrases hit"), std::string::npos) << lines[3];
  EXPECT_NE(lines[5].find("game over, result 2"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[6], "screen practice_game_screen, practice panel up, over at 25 s");
}

namespace {
// What a slowed practice sounded like: the song clock's and the stream's pace, and each click.
struct SlowedSeen {
  int passes = 0;  // after the first within the verse
  float firstMs = -1, lastMs = -1;
  float streamSpeed = 0;
  std::vector<std::string> clicks;  // "CUE BEAT played"
} gSlowed;

// Hears the metronome after the practice panel, which plays the click first.
class ClickEar : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    static const Symbol kMetronome("practice_metronome");
    if (msg->Size() < 3 || msg->Sym(1) != kMetronome) return DataNode(0);
    const std::string cue = msg->Sym(2).Str();
    const std::string sound = "click_" + cue.substr(cue.find('_') + 1) + ".cue";
    Sequence* seq = TheSynth->Find<Sequence>(sound.c_str());
    gSlowed.clicks.push_back(MakeString("%s %.2f %s", cue.c_str(), TheTaskMgr.Beat(),
                                        seq && !seq->Insts().empty() ? "played" : "silent"));
    return DataNode(0);
  }
};

void SlowedListen() {
  static ClickEar* ear = nullptr;
  if (!ear) {
    ear = new ClickEar;
    if (auto* metronome = ObjectDir::sMainDir->Find<MidiParser>("practice_metronome", false)) metronome->AddSink(ear);
  }
  // Within the verse, after the jump: the song clock over the passes, each a frame of pumped audio.
  float ms = TheGame->SongMs();
  if (ms >= 8000 && ms < 24000) {
    if (gSlowed.firstMs < 0) gSlowed.firstMs = ms;
    else gSlowed.passes++;
    gSlowed.lastMs = ms;
  }
  if (Stream* stream = TheGame->GetAudio()->GetStream()) gSlowed.streamSpeed = stream->GetSpeed();
}

void SlowedRecord() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : HostSongReport()) out << line << "\n";
  out << MakeString("stream speed %.2f, pitch shift %.2f, song clock %.3f ms a frame\n", gSlowed.streamSpeed,
                    ThePracticePanel ? ThePracticePanel->GetInvSpeed() : 0.0f,
                    gSlowed.passes > 0 ? (gSlowed.lastMs - gSlowed.firstMs) / float(gSlowed.passes) : 0.0f);
  for (const std::string& c : gSlowed.clicks) out << c << "\n";
}
}  // namespace

// At 80 %, the song clock, the chart and the stream run at that speed from the jump on, the pitch
// shift is its inverse, and the metronome clicks on every beat, the kick on each measure's first.
TEST(PracticePlay, ASlowedSectionRunsAtItsSpeedAndClicksOnTheBeats) {
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_audio", "pump", "-host_song", "demo", "-host_mode", "practice:verse:80", "-host_seat",
       "guitar=auto"},
      SlowedRecord, 0, "", [] { HostSongSetPlayHook(SlowedListen); });
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[1], "host_song demo: practice of verse, 8.0 s to 24.0 s, at 80%");
  // The verse's notes all come, and are all hit, at the slower pace.
  EXPECT_NE(lines[2].find("64 of 64 notes hit"), std::string::npos) << lines[2];
  // A pumped frame is 1000 / 60 ms of sound: 80 % of it in song time.
  float msAFrame = 0;
  ASSERT_EQ(std::sscanf(lines[5].c_str(), "stream speed 0.80, pitch shift 1.25, song clock %f ms a frame", &msAFrame), 1)
      << lines[5];
  EXPECT_NEAR(msAFrame, 0.8f * 1000 / 60, 0.05f) << lines[5];
  std::vector<std::string> clicks(lines.begin() + 6, lines.end());
  // From the lead-in (beat 12) to a second after the verse (beat 48 and a half): a click a beat,
  // on the beat, each one sounding.
  ASSERT_GE(clicks.size(), 36u);
  int kicks = 0;
  for (const std::string& c : clicks) {
    char cue[32];
    float beat = 0;
    char played[16];
    ASSERT_EQ(std::sscanf(c.c_str(), "%31s %f %15s", cue, &beat, played), 3) << c;
    EXPECT_STREQ(played, "played") << c;
    // The clock's beat at the frame that sends it: at most a frame (0.027 beats) late.
    float late = beat - std::floor(beat);
    EXPECT_LT(late, 0.03f) << c;
    int inMeasure = int(std::floor(beat)) % 4;
    const char* want = inMeasure == 0 ? "metronome_kick" : inMeasure % 2 ? "metronome_snare" : "metronome_hat";
    EXPECT_STREQ(cue, want) << c;
    kicks += inMeasure == 0;
  }
  EXPECT_GE(kicks, 9);
}
