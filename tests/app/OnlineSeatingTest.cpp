// The band's places agreed across consoles, one console at a time: the leader's console and
// another one, each with the other's players as remote users, the seating forms and the players'
// data arriving in the order a test chooses (the order two copies of the game met by chance).
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/HostOnline.h"
#include "gameplay/SeatingFixture.h"

namespace {

constexpr int kLeaderStation = 1;

class OnlineSeatingTest : public Seating {
 protected:
  // A player with its part, as its console gave it.
  static void Part(BandUser* u, TrackType track) { u->SetTrackType(track); }
  // The leader's console sends its seating at the sync store's next pass.
  void SendSeating() {
    ASSERT_NE(Config().GetSyncDirty(), 0u);
    Config().ClearSyncDirty();
  }
  // A seating form from the leader's console, heard here.
  void Hear(const UserGuid& leader, const std::vector<std::pair<UserGuid, int>>& entries) {
    MemStream s;
    s << leader << int32_t(entries.size());
    for (const auto& [guid, slot] : entries) s << guid << uint8_t(slot);
    s << uint8_t(0) << int32_t(7);
    s.Seek(0, BinStream::kSeekBegin);
    Config().ReceiveSync(s, ~0u, kLeaderStation);
  }
  OnlineSeating mSeating;
};

// The race two copies met: the drummer's console joined before either chose a part, so the
// leader's console seated it by its controller (none yet) in the guitar's place, and the drummer's
// console echoed that place back as its own after it had chosen the drums. The leader's console
// gives the places by the parts, whatever a console last said of its own.
TEST_F(OnlineSeatingTest, TheLeadersConsolePlacesEachPlayerByItsPartWhateverPlaceItsConsoleEchoed) {
  LocalBandUser* alice = Local(0);
  RemoteBandUser* bob = RemoteAt(0, 2);
  Join(alice);
  Join(bob);
  mSessionMgr.SetLeader(alice->GetUserGuid());
  *DataVariable("joiner") = DataNode(static_cast<Cvn::Object*>(bob));
  Config().Handle(Msg("(gamecfg new_remote_user $joiner)").Ptr(), true);
  ASSERT_EQ(InSlot(0), bob);
  // This console chooses the song: its guitarist takes the guitar's place.
  TheBandUserMgr->ResetSlots();
  Part(alice, kTrackGuitar);
  Seat(alice, 0);
  Part(bob, kTrackDrum);
  bob->SetOriginalSlot(0);
  // Until the drummer's console says its part is chosen, nobody is placed and nothing said.
  EXPECT_FALSE(mSeating.Poll());
  EXPECT_FALSE(alice->IsReadyToLoad());
  EXPECT_EQ(InSlot(1), nullptr);
  bob->SetReadyToLoad(true);
  EXPECT_FALSE(mSeating.Poll());
  EXPECT_EQ(InSlot(0), alice);
  EXPECT_EQ(InSlot(1), bob);
  EXPECT_EQ(TheBandUserMgr->GetNumParticipants(), 2);
  // Its players are ready only once the seating has gone out ahead of them.
  EXPECT_FALSE(mSeating.Poll());
  EXPECT_FALSE(alice->IsReadyToLoad());
  SendSeating();
  EXPECT_TRUE(mSeating.Poll());
  EXPECT_TRUE(alice->IsReadyToLoad());
  EXPECT_EQ(InSlot(1), bob);
}

// The other console: the seating it heard before the leader's console placed the band (here the
// drummer alone in the guitar's place, then one that holds both players) is never taken; the one
// heard before the leader's players are ready is.
TEST_F(OnlineSeatingTest, AnotherConsoleTakesOnlyTheSeatingHeardBeforeTheLeadersPlayersAreReady) {
  LocalBandUser* bob = Local(0);
  RemoteBandUser* alice = RemoteAt(0, kLeaderStation);
  Join(bob);
  Join(alice);
  Part(alice, kTrackGuitar);
  mSessionMgr.SetLeader(alice->GetUserGuid());
  // Its own choice: the drums, in the drums' place.
  Part(bob, kTrackDrum);
  Seat(bob, 1);
  Hear(alice->GetUserGuid(), {{bob->GetUserGuid(), 0}});
  EXPECT_FALSE(mSeating.Poll());
  EXPECT_TRUE(bob->IsReadyToLoad());
  Hear(alice->GetUserGuid(), {{bob->GetUserGuid(), 0}, {alice->GetUserGuid(), 3}});
  EXPECT_FALSE(mSeating.Poll());
  Hear(alice->GetUserGuid(), {{alice->GetUserGuid(), 0}, {bob->GetUserGuid(), 1}});
  EXPECT_FALSE(mSeating.Poll());
  alice->SetReadyToLoad(true);
  EXPECT_TRUE(mSeating.Poll());
  EXPECT_EQ(InSlot(0), alice);
  EXPECT_EQ(InSlot(1), bob);
}

// A console whose leader's players are ready but whose seating leaves a player out waits.
TEST_F(OnlineSeatingTest, AnotherConsoleWaitsWhileTheSeatingLeavesAPlayerOut) {
  LocalBandUser* bob = Local(0);
  RemoteBandUser* alice = RemoteAt(0, kLeaderStation);
  Join(bob);
  Join(alice);
  mSessionMgr.SetLeader(alice->GetUserGuid());
  Part(bob, kTrackDrum);
  alice->SetReadyToLoad(true);
  Hear(alice->GetUserGuid(), {{alice->GetUserGuid(), 0}});
  EXPECT_FALSE(mSeating.Poll());
  Hear(alice->GetUserGuid(), {{alice->GetUserGuid(), 0}, {bob->GetUserGuid(), 1}});
  EXPECT_TRUE(mSeating.Poll());
}

// Each player a place of its own: its instrument's where no earlier player holds it (the leader's
// own players first), else one that no instrument of the band wants.
TEST_F(OnlineSeatingTest, EveryPlayerOfTheBandGetsAPlaceOfItsOwn) {
  const struct {
    const char* mode;
    std::vector<TrackType> leaders, others;
    std::vector<int> places;  // the leader's players', then the others'
  } kCases[] = {
      {"quickplay", {kTrackGuitar}, {kTrackDrum}, {0, 1}},
      {"quickplay", {kTrackDrum}, {kTrackGuitar, kTrackVocals}, {1, 0, 2}},
      {"quickplay", {kTrackGuitar}, {kTrackBass, kTrackDrum}, {0, 3, 1}},
      {"quickplay", {kTrackGuitar, kTrackDrum}, {kTrackDrum, kTrackVocals}, {0, 1, 3, 2}},
      {"quickplay", {kTrackDrum}, {kTrackDrum, kTrackVocals}, {1, 0, 2}},
      {"quickplay", {kTrackDrum}, {kTrackDrum, kTrackDrum}, {1, 0, 2}},
      {"h2h", {kTrackDrum}, {kTrackDrum}, {0, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.places));
    mMode->SetMode(Symbol(c.mode));
    TheBandUserMgr->ResetSlots();
    mSession.mMembers.clear();
    std::vector<BandUser*> band;
    for (size_t i = 0; i < c.leaders.size(); i++) band.push_back(Local(int(i)));
    for (size_t i = 0; i < c.others.size(); i++) band.push_back(RemoteAt(int(i), int(2 + i)));
    for (size_t i = 0; i < band.size(); i++) {
      Join(band[i]);
      Part(band[i], i < c.leaders.size() ? c.leaders[i] : c.others[i - c.leaders.size()]);
      if (!band[i]->IsLocal()) band[i]->SetReadyToLoad(true);
    }
    mSessionMgr.SetLeader(band[0]->GetUserGuid());
    OnlineSeating seating;
    EXPECT_FALSE(seating.Poll());
    SendSeating();
    EXPECT_TRUE(seating.Poll());
    for (size_t i = 0; i < band.size(); i++) EXPECT_EQ(band[i]->GetSlot(), c.places[i]) << i;
    for (BandUser* u : band) u->Reset();
  }
}

}  // namespace
