// Who plays which track: records in user order and the assignment of tracks to players.
#include <gtest/gtest.h>

#include <vector>

#include "songdata/PlayerTrackConfig.h"
#include "support/NoticeCatcher.h"

namespace {
// Puts a PlayerTrackConfigList with room for four players through adding, processing and
// resetting. AddConfig keeps the records sorted by user id, whatever the order of the calls.
// Process then takes the song's instrument list, matches players to tracks of their instrument and
// appends tracks where the song has too few; lookups by user, track or instrument read the result.
// The ids ascend from Anna to Dev, which is the user order the expectations rely on.
const UserGuid kAnna(1, 0, 0, 0), kBen(2, 0, 0, 0), kCara(3, 0, 0, 0), kDev(4, 0, 0, 0);

// A position in this list is a track number in the tests: guitar 0, bass 1, drum 2, vocals 3. The
// first appended track is therefore 4.
std::vector<Symbol> SongTracks() { return {"guitar", "bass", "drum", "vocals"}; }
}  // namespace

TEST(PlayerTrackConfig, RecordsKeepUserOrderAndTheMapFollowsThem) {
  PlayerTrackConfigList list(4);
  // The calls come in the order Dev, Ben, Cara, Anna, so plain appending would fail the index
  // checks below. Band slots match the sorted place, so slot i must come back at index i.
  list.AddConfig(kDev, 3, "vocals", 1, 3, false);
  list.AddConfig(kBen, 1, "bass", 2, 1, true);
  list.AddConfig(kCara, 2, "drum", 3, 2, false);
  list.AddConfig(kAnna, 0, "guitar", 0, 0, false);
  ASSERT_EQ(list.NumConfigs(), 4);
  const UserGuid* order[] = {&kAnna, &kBen, &kCara, &kDev};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(list.GetUserGuidByIndex(i), *order[i]) << i;
    const PlayerTrackConfig* c = list.GetConfigByUserGuid(*order[i]);
    ASSERT_NE(c, nullptr) << i;
    EXPECT_EQ(c->GetUserGuid(), *order[i]) << i;
    EXPECT_EQ(c->GetBandSlot(), i) << i;
  }
  EXPECT_TRUE(list.GetConfigByUserGuid(kBen)->IsRemote());
  EXPECT_EQ(list.GetConfigByUserGuid(UserGuid(9, 0, 0, 0)), nullptr);

  // Before Process a player's track is its game track.
  EXPECT_EQ(list.TrackPlayer(2), kCara);
  EXPECT_TRUE(list.TrackUsed(3));
  EXPECT_FALSE(list.TrackUsed(4));

  // A full list refuses more players rather than move the records.
  NoticeCatcher notices;
  list.AddConfig(UserGuid(0, 0, 0, 1), 0, "guitar", 0, 0, false);
  EXPECT_EQ(list.NumConfigs(), 4);
  EXPECT_EQ(list.GetUserGuidByIndex(0), kAnna);
  EXPECT_TRUE(notices.Saw("room for 4 players"));
}

TEST(PlayerTrackConfig, ProcessAssignsFreeTracksAndAppendsTracksForExtraPlayers) {
  struct Player {
    const UserGuid* user;
    const char* track;
    int difficulty;
    int assigned;
  };
  struct Case {
    const char* name;
    std::vector<Player> players;
    // A track nobody plays keeps the list's default difficulty, 0 here.
    std::vector<int> difficulties;  // per track index
    // A song track is its own source and an appended one names the song track it copies, or -1
    // when the song lacks the instrument. The second keys player also gets -1, not the first one's
    // track 4.
    std::vector<int> sources;
  } cases[] = {
      {"one player per instrument",
       {{&kAnna, "guitar", 3, 0}, {&kBen, "vocals", 1, 3}},
       {3, 0, 0, 1}, {0, 1, 2, 3}},
      // The first in user order takes the song's guitar track; the other gets a copy of it.
      {"two guitarists on one track",
       {{&kBen, "guitar", 2, 4}, {&kAnna, "guitar", 3, 0}},
       {3, 0, 0, 0, 2}, {0, 1, 2, 3, 0}},
      {"an instrument the song does not have",
       {{&kAnna, "keys", 1, 4}, {&kBen, "drum", 2, 2}, {&kCara, "keys", 0, 5}},
       {0, 0, 2, 0, 1, 0}, {0, 1, 2, 3, -1, -1}},
      {"three singers on one vocal track",
       {{&kAnna, "vocals", 1, 3}, {&kBen, "vocals", 2, 4}, {&kCara, "vocals", 3, 5}},
       {0, 0, 0, 1, 2, 3}, {0, 1, 2, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    PlayerTrackConfigList list(4);
    // With -1 as the game track, the numbers checked below can only come from Process.
    for (const Player& p : c.players) list.AddConfig(*p.user, -1, p.track, p.difficulty, 0, false);
    std::vector<Symbol> tracks = SongTracks();
    list.Process(tracks);
    EXPECT_TRUE(list.Processed()) << c.name;
    for (const Player& p : c.players) {
      EXPECT_EQ(list.GetConfigByUserGuid(*p.user)->GetTrack(), p.assigned) << c.name << " " << p.track;
      EXPECT_EQ(list.TrackPlayer(p.assigned), *p.user) << c.name;
    }
    // This must stop the test on a mismatch, because the loop below indexes the expected vectors
    // by the list's own track count.
    ASSERT_EQ(list.NumTracks(), int(c.difficulties.size())) << c.name;
    for (int t = 0; t < list.NumTracks(); t++) {
      EXPECT_EQ(list.GetTrackDifficulty(t), c.difficulties[size_t(t)]) << c.name << " track " << t;
      EXPECT_EQ(list.GetSourceTrack(t), c.sources[size_t(t)]) << c.name << " track " << t;
    }
    // Processing again, as for the next song, starts from the song's tracks.
    list.Process(tracks);
    // Two guitarists must give five tracks again, not a sixth on top of the first run's copy.
    EXPECT_EQ(list.NumTracks(), int(c.difficulties.size())) << c.name;
  }
}

TEST(PlayerTrackConfig, InstrumentPlayersResetAndUnassignedTracks) {
  PlayerTrackConfigList list(4);
  list.AddConfig(kCara, -1, "vocals", 0, 2, false);
  list.AddConfig(kAnna, -1, "vocals", 0, 0, false);
  list.AddConfig(kBen, -1, "vocals", 0, 1, false);
  // The second argument counts players of that instrument in user order, so Anna comes first
  // although Cara was added before her.
  EXPECT_EQ(list.InstrumentPlayer("vocals", 0), kAnna);
  EXPECT_EQ(list.InstrumentPlayer("vocals", 1), kBen);
  // Three singers fill places 0 to 2; a place past them yields a null id.
  EXPECT_TRUE(list.InstrumentPlayer("vocals", 3).IsNull());
  EXPECT_TRUE(list.InstrumentPlayer("drum", 0).IsNull());
  EXPECT_EQ(list.NumSingers(), 3);

  list.SetUseVocalHarmony(true);
  list.SetDefaultDifficulty(2);
  // With assignment off, Process still takes in the song's tracks but leaves the players at -1 and
  // the list unprocessed.
  list.SetAssignTracks(false);
  std::vector<Symbol> tracks = SongTracks();
  list.Process(tracks);
  EXPECT_FALSE(list.Processed());
  EXPECT_EQ(list.NumTracks(), 4);
  // The singers' own difficulty is 0, so this 2 is the default, given to a track without a player.
  EXPECT_EQ(list.GetTrackDifficulty(3), 2);
  EXPECT_EQ(list.GetConfigByUserGuid(kAnna)->GetTrack(), -1);

  list.Reset();
  EXPECT_EQ(list.NumConfigs(), 0);
  EXPECT_EQ(list.NumTracks(), 0);
  EXPECT_EQ(list.DefaultDifficulty(), 0);
  // Reset puts the default difficulty back to 0 but leaves the vocal harmony choice as it was set.
  EXPECT_TRUE(list.UseVocalHarmony());
  EXPECT_EQ(list.GetConfigByUserGuid(kAnna), nullptr);
  list.AddConfig(kDev, 0, "drum", 1, 0, false);  // room again after the reset
  EXPECT_EQ(list.GetConfigByUserGuid(kDev)->GetDifficulty(), 1);
}
