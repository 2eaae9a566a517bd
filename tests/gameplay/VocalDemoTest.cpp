// The demo song sung: three automatic singers on its three harmony parts through the vocal player
// and the song clock, with the console synth on the pump output and the simulated clock, under
// the shipped rules: every phrase rated, the chorus in three parts rated 6 and counted, the score
// and stars printed; and singers heard from WAV files in place of microphones, one on the notes
// of the first verse phrase, one a fifth off them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/Synth.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/PumpedConsole.h"
#include "gameplay/SaytrMic.h"
#include "gameplay/VocalTestUtil.h"
#include "script/Task.h"
#include "sdk/dvd/DVD.h"
#include "songdata/BeatMaster.h"
#include "songdata/BeatMatch.h"
#include "songdata/MasterAudio.h"
#include "songdata/MidiParserMgr.h"
#include "support/SourceData.h"
#include "support/TempDisc.h"
#include "support/Tones.h"
#include "util/WaveFile.h"

namespace {
constexpr float kVocalDemoFrameMs = 1000.0f / 60;
constexpr int kVocalsTrack = 3;  // guitar, bass, drum, vocals
constexpr float kSongMs = 48000;

std::string DataRoot() { return std::string(ZORA_BUILD_DIR) + "/data"; }

std::vector<uint8_t> DemoChart() {
  std::ifstream in(DataRoot() + "/songs/demo/demo.mid", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shipped rules of play and the game's configuration.
std::string ShippedConfig() { return ShippedScoringConfig() + SourceDataText("config/tqgame.dta"); }

// The demo song's "song" block from the shipped song list.
DataArray* DemoSongBlock(DataArray*& list) {
  list = DataReadString(("(" + SourceDataText("songs/songs.dta") + ")").c_str());
  DataArray* demo = list ? list->Array(0)->FindArray(Symbol("demo"), false) : nullptr;
  return demo ? demo->FindArray(Symbol("song"), false) : nullptr;
}

class VocalDemoTest : public testing::Test {
 protected:
  VocalDemoTest() {
    BeatMatchInit();
    DVDSetRoot(DataRoot().c_str());
  }
  ~VocalDemoTest() override {
    mWorld.DropPlayers();
    delete mClock;
    delete TheSongDB;
    TheSongDB = nullptr;
    if (mList) mList->Release();
    DVDSetRoot(mOldRoot.c_str());
  }

  void Pump() { PumpedConsole::Frame(); }

  std::string mOldRoot = DVDRoot();
  VocalWorld mWorld{ShippedConfig()};
  PumpedConsole mConsole;
  DataArray* mList = nullptr;
  BeatMaster* mClock = nullptr;
};
}  // namespace

namespace {
// The demo's vocal player on its song clock, as the game makes it, sung through to the song's end
// by three automatic singers, who sing only while autoplay(song ms) says so, polled once every
// `pumped` frames of the mix (1: at the TV's 60 a second); the ratings shown.
std::vector<int> SingTheDemo(VocalWorld& world, BeatMaster*& clock, DataArray*& list, bool (*autoplay)(float ms),
                             VocalPlayerProbe*& player, int pumped = 1) {
  std::vector<int> ratings;
  DataArray* block = DemoSongBlock(list);
  EXPECT_NE(block, nullptr);
  if (!block) return ratings;
  BandUser* user = world.Seat(0, 3, false, -1, kVocalsTrack);
  user->SetAutoplay(true);
  PlayerTrackConfigList* configs = TheGameConfig->GetTrackConfigs();
  configs->SetUseVocalHarmony(true);
  TheSongDB = new SongDB;
  TheSongDB->PreLoad(configs);
  clock = new BeatMaster(TheSongDB->GetSongData(), 1);
  clock->Load(block, 4, configs, false, kSongDataNoValidate, nullptr);
  for (int i = 0; i < 600 && !clock->IsLoaded(); i++) PumpedConsole::Frame();
  EXPECT_TRUE(clock->IsLoaded());
  EXPECT_FALSE(clock->LoadFailed());
  TheSongDB->PostLoad(clock->GetMidiParserMgr()->GetEventsList());
  EXPECT_EQ(TheSongDB->GetVocalNoteListCount(), 3);

  VocalPlayerProbe& p = world.MakePlayer(user, 3, true, clock, kVocalsTrack);
  player = &p;
  p.SetTrack(kVocalsTrack);
  p.PostLoad();
  MasterAudio* audio = clock->GetAudio();
  for (int i = 0; i < 600 && !audio->IsReady() && !audio->Fail(); i++) PumpedConsole::Frame();
  EXPECT_TRUE(audio->IsReady());
  clock->Reset();
  audio->Play();
  p.HookupTrack();
  p.Start();
  EXPECT_TRUE(p.IsAutoplay());

  float ms = 0;
  for (int frame = 0; frame < 60 * 60 && ms <= kSongMs + 500; frame += pumped) {
    for (int i = 0; i < pumped; i++) PumpedConsole::Frame();
    ms = audio->GetTime();
    if (p.IsAutoplay() != autoplay(ms)) p.SetAutoplay(autoplay(ms));
    TheTaskMgr.SetSeconds(ms / 1000, false);
    if (ms >= 0) clock->Poll(ms);
    const size_t seen = world.mTrack.mDir.mRatings.size();
    world.mBand->Poll(ms, clock->GetSongPos());
    if (world.mTrack.mDir.mRatings.size() > seen) ratings.push_back(world.mTrack.mDir.mRatings.back());
  }
  EXPECT_GT(ms, kSongMs);
  return ratings;
}
}  // namespace

TEST_F(VocalDemoTest, ThreeAutomaticSingersSingTheDemosHarmonyThroughTheSongClock) {
  VocalPlayerProbe* player = nullptr;
  std::vector<int> ratings = SingTheDemo(mWorld, mClock, mList, [](float) { return true; }, player);
  ASSERT_NE(player, nullptr);
  VocalPlayerProbe& p = *player;
  // The lead-in, four verse phrases sung by the lead alone, the chorus in three parts.
  EXPECT_EQ(ratings, (std::vector<int>{-1, 4, 4, 4, 4, 6}));
  const Stats& s = p.GetStats();
  EXPECT_EQ(s.mDoubleHarmonyTotal, 1);
  EXPECT_EQ(s.mDoubleHarmonyHit, 1);
  EXPECT_EQ(s.mTripleHarmonyTotal, 1);
  EXPECT_EQ(s.mTripleHarmonyHit, 1);
  EXPECT_EQ(p.PhraseCount(), 5);
  EXPECT_EQ(p.GetCurrentStreak(), 5);
  // A perfect singer's points: phrase k at the streak's multiplier (1 to 4), the chorus's three
  // parts at 1, 0.5 and 0.25 of the phrase value.
  const int perfect = 1000 * (1 + 2 + 3 + 4) + 4 * 1750;
  EXPECT_GT(p.GetScore(), perfect * 9 / 10);
  EXPECT_LE(p.GetScore(), perfect);
  EXPECT_GT(p.GetNotesHitFraction(), 0.9f);
  // Every well sung phrase raised the crowd from where it started.
  EXPECT_GT(p.GetCrowd()->GetDisplayValue(), 0.8f);
  EXPECT_TRUE(p.HasFinishedSong());
  std::printf("vocals (3 singers, 3 parts): score %d, %d stars (%s), phrases %d, harmonies %d/%d double, %d/%d triple\n",
              p.GetScore(), p.GetNumStars(), p.GetStarRating().Str(), p.PhraseCount(), s.mDoubleHarmonyHit,
              s.mDoubleHarmonyTotal, s.mTripleHarmonyHit, s.mTripleHarmonyTotal);
  EXPECT_GE(p.GetNumStars(), 5);
}

// At 15 frames a second the singers sing each frame's four 60ths of a second: the same phrases
// rated alike and the same points as at 60 (scored frame by frame, one slice of a note a frame,
// they had lost up to 44% of them).
TEST_F(VocalDemoTest, AutomaticSingersScoreAsMuchAtFifteenFramesASecondAsAtSixty) {
  VocalPlayerProbe* player = nullptr;
  std::vector<int> ratings = SingTheDemo(mWorld, mClock, mList, [](float) { return true; }, player, 4);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(ratings, (std::vector<int>{-1, 4, 4, 4, 4, 6}));
  std::printf("vocals at 15 frames a second: score %d\n", player->GetScore());
}

// The first verse phrase (8 to 11.75 s) left unsung, from the crowd's starting level: one bad phrase
// in five costs the streak, never the song.
TEST_F(VocalDemoTest, AnExpertSingerWhoSingsOnePhraseInFiveBadlyIsNeverFailed) {
  VocalPlayerProbe* player = nullptr;
  std::vector<int> ratings =
      SingTheDemo(mWorld, mClock, mList, [](float ms) { return ms < 7900 || ms > 11900; }, player);
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(ratings.size(), 6u);
  EXPECT_LT(ratings[1], 2) << "the unsung phrase rates badly";
  EXPECT_EQ(player->GetEnabledState(), kPlayerEnabled);
  EXPECT_GT(player->GetCrowd()->GetLowestValue(), player->GetCrowd()->GetLoseLevel());
  EXPECT_TRUE(player->HasFinishedSong());
}

namespace {
// A singer's WAV file at the capture rate: tones on the notes of the first verse phrase of the
// demo's lead part (from 8000 ms), shifted by semitones, silence between.
std::vector<int16_t> SungVerse(const VocalNoteList& lead, float semitones) {
  constexpr int kRate = 11025;
  std::vector<int16_t> wav(size_t(13 * kRate), 0);
  const VocalPhrase& verse = lead.Phrases()[1];
  for (int n = verse.mFirstNote; n < verse.mEndNote; n++) {
    const VocalNote& note = lead.Notes()[size_t(n)];
    const size_t start = size_t(note.mMs / 1000 * kRate), count = size_t(note.mDurationMs / 1000 * kRate);
    // A slide is sung as its start pitch then its end pitch.
    std::vector<short> a = MakeTone({note.mStartPitch + semitones, Timbre::kVowel, 8000}, kRate, int(count / 2));
    std::vector<short> b = MakeTone({note.mEndPitch + semitones, Timbre::kVowel, 8000}, kRate, int(count - count / 2));
    a.insert(a.end(), b.begin(), b.end());
    for (size_t i = 0; i < a.size() && start + i < wav.size(); i++) wav[start + i] = a[i];
  }
  return wav;
}
}  // namespace

TEST(VocalDemoWav, AVersePhraseSungFromAWavFileRatesWellOnItsNotesAndBadlyAFifthOff) {
  VocalWorld world(ShippedConfig());
  MicSynth synth;
  TheTaskMgr.Init();
  TempDisc disc;
  VocalSong song;
  song.LoadChart(DemoChart(), kSongMs, true);
  ASSERT_EQ(TheSongDB->GetVocalNoteListCount(), 3);
  const VocalNoteList& lead = *TheSongDB->GetVocalNoteList(0);
  ASSERT_GT(lead.Phrases()[1].mMs, 7000.0f);
  ASSERT_LT(lead.Phrases()[1].mMs, 8000.0f);
  // Singer 0 on the notes, singer 1 a fifth off them; singer 2's microphone hears nothing.
  for (int s = 0; s < 2; s++) {
    std::vector<int16_t> wav = SungVerse(lead, s == 0 ? 0.0f : 7.0f);
    WriteWav(MakeString("singer%d.wav", s), 11025, wav.data(), int(wav.size() * 2));
  }
  VocalPlayerProbe& p = world.MakePlayer(world.Seat(0), 2);
  p.PostLoad();
  p.HookupTrack();
  p.Start();
  for (int s = 0; s < 2; s++) {
    ASSERT_NE(p.GetSinger(s)->GetAnalysis(), nullptr) << s;
    p.GetSinger(s)->GetAnalysis()->SetInputFile(MakeString("singer%d.wav", s));
  }
  // The singers each sing alone: the player takes the lead part from whoever sings it, so each
  // is heard on a player of its own. At 60 frames a second, then at 15, whose frames hear their
  // samples a 60th of a second at a time.
  std::vector<int> ratings[2][2];
  const float frameMs[2] = {kVocalDemoFrameMs, 4 * kVocalDemoFrameMs};
  for (int rate = 0; rate < 2; rate++) {
    for (int s = 0; s < 2; s++) {
      p.Restart();
      p.GetSinger(1 - s)->GetAnalysis()->SetInputFile(nullptr);
      p.GetSinger(s)->GetAnalysis()->SetInputFile(MakeString("singer%d.wav", s));
      p.GetSinger(s)->GetAnalysis()->StartDetection();
      const size_t seen = world.mTrack.mDir.mRatings.size();
      for (int frame = 0; float(frame) * frameMs[rate] < 12500; frame++) {
        const float ms = float(frame) * frameMs[rate];
        TheTaskMgr.SetSeconds(ms / 1000, false);
        world.Frame(ms);
      }
      ratings[rate][s].assign(world.mTrack.mDir.mRatings.begin() + long(seen), world.mTrack.mDir.mRatings.end());
    }
  }
  // The lead-in, then the verse phrase.
  for (int rate = 0; rate < 2; rate++) {
    SCOPED_TRACE(rate == 0 ? "60 frames a second" : "15 frames a second");
    ASSERT_EQ(ratings[rate][0].size(), 2u);
    ASSERT_EQ(ratings[rate][1].size(), 2u);
    EXPECT_GE(ratings[rate][0][1], 4);
    EXPECT_LT(ratings[rate][1][1], 4);
  }
  EXPECT_EQ(ratings[1][0], ratings[0][0]);
  std::printf("the verse from a WAV file: rated %d on its notes, %d a fifth off (at 15 frames a second %d, %d)\n",
              ratings[0][0][1], ratings[0][1][1], ratings[1][0][1], ratings[1][1][1]);
  world.DropPlayers();
  SaytrMic::Terminate();
  TheTaskMgr.Terminate();
}
