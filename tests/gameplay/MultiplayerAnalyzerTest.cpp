// The players' maximum points: heads per slot and sustains per beat, the streak multiplier a
// perfect player reaches with its instrument's cap, the normalization between the first two
// players, corrections; and the game configuration's song limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gameplay/BandFixture.h"
#include "gameplay/GameConfig.h"
#include "gameplay/MultiplayerAnalyzer.h"
#include "midi/MidiWriter.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "support/ScopedConfig.h"

namespace {
const char* kMultiplayerAnalyzerConfig =
    "(beatmatcher (parser (hopo_threshold 170) (track_mapping (GUITAR guitar) (BASS bass))))"
    "(scoring (points (guitar (head 25) (tail 12)) (bass (head 10) (tail 0))))";

DataArray* First(const char* text) {
  DataArray* read = DataReadString(text);
  DataArray* first = read->Array(0);
  first->AddRef();
  read->Release();
  return first;
}
}  // namespace

TEST(MultiplayerAnalyzer, PlayersScoreTheirOwnTracksGemsAtAPerfectStreak) {
  ScopedConfig config(kMultiplayerAnalyzerConfig);
  MidiFileWriter w(480);
  w.AddTrack("tempo").Tempo(0, 500000);
  MidiTrackWriter& g = w.AddTrack("PART GUITAR");
  MidiTrackWriter& b = w.AddTrack("PART BASS");
  // Guitar: 12 single expert gems, the first with a sustain of two beats; bass: 40 two-note chords.
  g.Note(0, 960, 0, 96);
  for (int i = 1; i < 12; i++) g.Note(i * 960, 60, 0, 96);
  for (int i = 0; i < 40; i++) {
    b.Note(i * 240, 60, 0, 96);
    b.Note(i * 240, 60, 0, 97);
  }
  PlayerTrackConfigList players(3);
  UserGuid guitarist(1, 0, 0, 0), bassist(2, 0, 0, 0), stranger(9, 0, 0, 0);
  players.AddConfig(guitarist, 0, Symbol("guitar"), 3, 0, false);
  players.AddConfig(bassist, 1, Symbol("bass"), 3, 1, false);
  SongData song;
  MultiplayerAnalyzer analyzer(&song);
  analyzer.Configure(&players);
  song.AddSink(&analyzer);
  DataArray* meta = First("(song (name \"t\") (tracks ((guitar) (bass))))");
  std::vector<uint8_t> bytes = w.Bytes();
  std::vector<MidiReceiver*> receivers;
  song.Load(meta, bytes.data(), int(bytes.size()), "t.mid", 4, &players, receivers, true, Symbol());
  meta->Release();
  analyzer.PostLoad();

  // Guitar: 12 heads of 25 and a sustain of 2 beats at 12; the 10th gem on scores double.
  EXPECT_EQ(analyzer.GetMaxPoints(guitarist), 12 * 25 + 24);
  EXPECT_EQ(analyzer.GetMaxStreakPoints(guitarist), (25 + 24) + 8 * 25 + 3 * 50);
  // Bass: chords score two heads; its cap is six, reached at the 50th gem, so 40 reach five.
  int bassStreak = 0;
  for (int n = 1; n <= 40; n++) bassStreak += 20 * (n / 10 + 1);
  EXPECT_EQ(analyzer.GetMaxPoints(bassist), 40 * 20);
  EXPECT_EQ(analyzer.GetMaxStreakPoints(bassist), bassStreak);
  EXPECT_EQ(analyzer.GetMaxPoints(stranger), 0);
  EXPECT_EQ(analyzer.TotalBasePoints(), 399 + bassStreak);
  EXPECT_FLOAT_EQ(analyzer.GetNormalizationFactor(), 399.0f / float(bassStreak));

  analyzer.CorrectBasePoints(bassist, 100, 399, 0);
  EXPECT_EQ(analyzer.GetMaxStreakPoints(bassist), 399);
  EXPECT_FLOAT_EQ(analyzer.GetNormalizationFactor(), 1.0f);
}

TEST(GameConfig, TheSongLimitIsSetInSeconds) {
  GameConfig cfg;
  EXPECT_GT(cfg.SongLimitMs(), 1e30f);
  DataArray* msg = First("(gamecfg set_song_limit 90)");
  cfg.Handle(msg, true);
  msg->Release();
  EXPECT_FLOAT_EQ(cfg.SongLimitMs(), 90000);
}

namespace {
// A guitarist and a drummer over a song of 40 beats, the guitar with a gem on each beat and the
// drums on each half beat, two guitar solos of 12 and 5 notes, and an ending from beat 36 whose
// fill covers the last four beats of both (of the drums alone without guitarFill).
class AnalyzedSongTest : public BandFixture {
 protected:
  explicit AnalyzedSongTest(bool guitarFill = true) {
    MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
    MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
    for (int beat = 0; beat < 40; beat++) g.Note(beat * 480, 60, 0, 96);
    for (int half = 0; half < 80; half++) d.Note(half * 240, 60, 0, 96 + half % 2);
    g.Note(5 * 480, 11 * 480 + 240, 0, 103);   // beats 5 to 16
    g.Note(25 * 480, 4 * 480 + 240, 0, 103);   // beats 25 to 29
    if (guitarFill) g.Note(36 * 480, 4 * 480, 0, 120);
    d.Note(36 * 480, 4 * 480, 0, 120);
    mGuitarist = Seat(0, kTrackGuitar);
    mDrummer = Seat(1, kTrackDrum);
    LoadSong({"36 coda", "42 end"});
    MakeBand();
  }
  BandUser* mGuitarist;
  BandUser* mDrummer;
};

class EndingWithoutAGuitarFillTest : public AnalyzedSongTest {
 protected:
  EndingWithoutAGuitarFillTest() : AnalyzedSongTest(false) {}
};

// The multipliers of a perfect streak over n counted gems: x1 for the first nine, then one more
// every ten, up to x4.
int PerfectMultiples(int n) {
  int sum = 0;
  for (int i = 1; i <= n; i++) sum += std::min(i / 10 + 1, 4);
  return sum;
}
}  // namespace

TEST_F(AnalyzedSongTest, GemsSolosAndTheCodaOfAParsedChart) {
  ASSERT_EQ(TheSongDB->GetCodaStartTick(), 36 * 480);
  const UserGuid& guitar = mGuitarist->GetUserGuid();
  const UserGuid& drums = mDrummer->GetUserGuid();
  // 36 and 72 gems counted: the coda's fill leaves the last four beats out.
  EXPECT_EQ(TheSongDB->GetBaseMaxPoints(guitar), 36 * 25);
  EXPECT_EQ(TheSongDB->GetBaseMaxPoints(drums), 72 * 25);
  EXPECT_EQ(PerfectMultiples(36), 9 + 2 * 10 + 3 * 10 + 4 * 7);
  EXPECT_EQ(TheSongDB->GetBaseMaxStreakPoints(guitar), PerfectMultiples(36) * 25);
  EXPECT_EQ(TheSongDB->GetBaseMaxStreakPoints(drums), PerfectMultiples(72) * 25);
  // Solos of 12 and 5 notes at a perfect solo's 100 a note, and the fill's two seconds at 200 a
  // second.
  EXPECT_EQ(TheSongDB->GetBaseBonusPoints(guitar), 17 * 100 + 400);
  EXPECT_EQ(TheSongDB->GetBaseBonusPoints(drums), 400);
  EXPECT_EQ(TheSongDB->TotalBasePoints(), (PerfectMultiples(36) + PerfectMultiples(72)) * 25 + 2100 + 400);
}

// The gems of the ending go to the ending (a hit there scores nothing), fill or no fill; without
// a fill the guitarist has no freestyle to earn by.
TEST_F(EndingWithoutAGuitarFillTest, TheEndingsGemsScoreNothing) {
  const UserGuid& guitar = mGuitarist->GetUserGuid();
  EXPECT_EQ(TheSongDB->GetBaseMaxPoints(guitar), 36 * 25);
  EXPECT_EQ(TheSongDB->GetBaseMaxStreakPoints(guitar), PerfectMultiples(36) * 25);
  EXPECT_EQ(TheSongDB->GetBaseBonusPoints(guitar), 17 * 100);
  EXPECT_EQ(TheSongDB->GetBaseBonusPoints(mDrummer->GetUserGuid()), 400);
}

TEST_F(AnalyzedSongTest, APerfectPlayerScoresTheAnalyzersStreakPoints) {
  for (TestPlayer* p : mPlayers) {
    const std::vector<GameGem>& gems = TheSongDB->GetGems(p->GetTrackNum());
    for (const GameGem& gem : gems) {
      if (!gem.PlayableBy(p->GetSlot())) continue;
      p->Hit();
      p->BuildStreak();
      p->AddPoints(float(TheScoring->GetHeadPoints(p->GetTrackType()) * gem.NumSlots()), true, true, true);
    }
    EXPECT_EQ(p->GetTotalHits(), p == mPlayers[0] ? 36 : 72);
    EXPECT_EQ(p->GetScore(), p->GetBaseMaxStreakPoints()) << p->GetTrackNum();
  }
  EXPECT_EQ(mBand->MainPerformer()->GetScore(), (PerfectMultiples(36) + PerfectMultiples(72)) * 25);
}
