// Practice of one section of the demo ("-host_mode practice:verse"): only the verse is played, by
// an automatic guitarist and a WAV file sung into a microphone, on the practice screen; the song
// jumps to just before it and the game ends just after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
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

namespace {
// The strongest pitch (Hz, 3 Hz steps from 80 to 1200) of each eighth-second window of the mix
// from its first loud one after the start-up's sounds, for eight seconds.
std::vector<int> Pitches(const std::string& wavPath) {
  std::ifstream in(wavPath, std::ios::binary);
  std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr int kRate = 48000, kWindow = kRate / 8;
  std::vector<float> mono;
  for (size_t i = 44; i + 3 < wav.size(); i += 4) {
    const int l = int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8), r = int16_t(uint8_t(wav[i + 2]) | uint8_t(wav[i + 3]) << 8);
    mono.push_back(float(l + r) / 2);
  }
  size_t start = 3 * kRate;
  auto loud = [&](size_t from) {
    double sum = 0;
    for (size_t k = from; k < from + kWindow && k < mono.size(); k++) sum += double(mono[k]) * mono[k];
    return std::sqrt(sum / kWindow) > 800;
  };
  while (start + kWindow < mono.size() && !loud(start)) start += kWindow;
  std::vector<int> pitches;
  for (size_t w = start; w + kWindow < mono.size() && w < start + 8 * kRate; w += kWindow) {
    int best = 0;
    double bestPower = 0;
    for (int f = 80; f < 1200; f += 3) {
      double c = 0, s = 0;
      for (int k = 0; k < kWindow; k += 4) {
        const double phase = 2 * M_PI * f * k / kRate;
        c += mono[w + size_t(k)] * std::cos(phase);
        s += mono[w + size_t(k)] * std::sin(phase);
      }
      if (c * c + s * s > bestPower) bestPower = c * c + s * s, best = f;
    }
    pitches.push_back(best);
  }
  return pitches;
}

// How many of the pitches lie within 2 % of one of the others scaled by `scale`.
int Matching(const std::vector<int>& pitches, const std::vector<int>& others, float scale) {
  int n = 0;
  for (int p : pitches) {
    n += std::any_of(others.begin(), others.end(), [&](int o) { return std::fabs(float(p) - scale * float(o)) <= 0.02f * float(p); });
  }
  return n;
}
}  // namespace

// Slowed to 80 %, the practised part still sounds at its own pitch: the pitch-shift ratio reaches
// the stream's voices through the practice effect send (without it the notes would sound 0.8 times
// as high).
TEST(PracticePlay, ASlowedSectionSoundsAtItsOwnPitch) {
  TempDir dir;
  std::vector<int> pitches[2];
  const char* const speeds[2] = {"practice:verse", "practice:verse:80"};
  for (int i = 0; i < 2; i++) {
    const std::string mix = "pump:" + dir.File(MakeString("mix%d.wav", i));
    RunAppRecording({"-host_headless", "-host_audio", mix.c_str(), "-host_song", "demo", "-host_mode", speeds[i], "-host_seat", "guitar=auto"},
                    PracticeRecord);
    pitches[i] = Pitches(dir.File(MakeString("mix%d.wav", i)));
  }
  ASSERT_GE(pitches[1].size(), 40u);
  // The slowed notes are the song's own, not the song's 0.8 times as high.
  const int own = Matching(pitches[1], pitches[0], 1.0f), lowered = Matching(pitches[1], pitches[0], 0.8f);
  EXPECT_GT(own, int(pitches[1].size()) * 2 / 3) << testing::PrintToString(pitches[1]);
  EXPECT_GT(own, 2 * lowered) << own << " at their own pitch, " << lowered << " lower";
}
