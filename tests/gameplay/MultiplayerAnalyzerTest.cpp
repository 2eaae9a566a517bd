// The players' maximum points: heads per slot and sustains per beat, the streak multiplier a
// perfect player reaches with its instrument's cap, the normalization between the first two
// players, corrections; and the game configuration's song limit.
#include <gtest/gtest.h>

#include <vector>

#include "gameplay/GameConfig.h"
#include "gameplay/MultiplayerAnalyzer.h"
#include "midi/MidiWriter.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "support/ScopedConfig.h"

namespace {
const char* kConfig =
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
  ScopedConfig config(kConfig);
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
