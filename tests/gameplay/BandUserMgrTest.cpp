// The band's user manager: its users and their pads, the slots, the filter masks and the script
// iteration.
#include "support/NoticeCatcher.h"
#include "SeatingFixture.h"
#include "script/Dir.h"

// Takes the user manager from creation through seating, filtering and script messages. This first
// test calls BandUserMgrInit and BandUserMgrTerminate itself, so it can look at the globals on
// both sides. The others run on the Seating fixture and set three separate facts about a user:
// Seat gives a slot, Join puts the user in the session, Connect plugs a joypad into a pad. A user
// may have one without the others, and the expected counts depend on which were set.
TEST(BandUserMgr, FourLocalUsersTakePadsZeroToThreeAndThreeRemoteUsersWait) {
  ScopedConfig config(kSeatingConfig);
  BandUserMgrInit();
  ASSERT_NE(TheBandUserMgr, nullptr);
  EXPECT_EQ(TheUserMgr, TheBandUserMgr);
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("user_mgr", false), TheBandUserMgr);
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("user_provider", false), TheBandUserMgr->GetUserProvider());
  std::vector<LocalUser*> local;
  std::vector<RemoteUser*> remote;
  TheUserMgr->GetLocalUsers(local);
  TheUserMgr->GetRemoteUsers(remote);
  ASSERT_EQ(local.size(), 4u);
  ASSERT_EQ(remote.size(), 3u);
  for (int p = 0; p < 4; p++) {
    EXPECT_EQ(local[p]->GetPadNum(), p);
    EXPECT_EQ(TheUserMgr->GetLocalUserFromPadNum(p), local[p]);
  }
  EXPECT_EQ(TheUserMgr->GetLocalUserFromPadNum(4), nullptr);
  // Users are found by their guids, each in its own kind.
  EXPECT_EQ(TheUserMgr->GetUser(remote[1]->GetUserGuid(), false), remote[1]);
  EXPECT_EQ(TheUserMgr->GetLocalUser(local[2]->GetUserGuid(), false), local[2]);
  EXPECT_EQ(TheUserMgr->GetLocalUser(remote[0]->GetUserGuid(), false), nullptr);
  EXPECT_EQ(TheUserMgr->GetRemoteUser(remote[0]->GetUserGuid(), false), remote[0]);
  EXPECT_EQ(TheUserMgr->GetUser(UserGuid(1, 2, 3, 4), false), nullptr);
  BandUserMgrTerminate();
  EXPECT_EQ(TheUserMgr, nullptr);
  EXPECT_EQ(TheBandUserMgr, nullptr);
  // The joypad side has to forget the users too, or pad 0 would still lead to one after the
  // manager is gone.
  EXPECT_EQ(JoypadGetUserFromPadNum(0), nullptr);
}

using BandUserMgrSlots = Seating;

TEST_F(BandUserMgrSlots, SlotsHoldGuidsCountedInSlotOrder) {
  BandUserMgr& m = *TheBandUserMgr;
  Seat(Local(0), 0);
  Seat(Remote(1), 3);
  EXPECT_EQ(m.GetNumParticipants(), 2);
  EXPECT_TRUE(m.IsMultiplayerGame());
  EXPECT_EQ(m.GetNumLocalPlayers(), 1);
  // Participants are numbered by filled slots, skipping the empty ones: slots 0 and 3 are filled,
  // so index 1 is the user in slot 3 and index 2 is past the end.
  EXPECT_EQ(m.GetParticipantByIndex(1), Remote(1));
  EXPECT_EQ(m.GetParticipantByIndex(2), nullptr);
  std::list<BandUser*> listed;
  m.ListParticipantConfigs(listed);
  EXPECT_EQ(listed, (std::list<BandUser*>{Local(0), Remote(1)}));
  // The same guid in a second slot without clearing: both hold it, the first answers.
  Seat(Local(0), 2);
  EXPECT_EQ(m.GetSlot(Local(0)->GetUserGuid()), 0);
  EXPECT_EQ(m.GetNumParticipants(), 3);
  EXPECT_EQ(Local(0)->GetOriginalSlot(), 2);
  // Clearing by guid empties just the first slot that holds it, so the copy in slot 2 becomes the
  // answer.
  m.ClearSlot(Local(0)->GetUserGuid());
  EXPECT_EQ(m.GetSlot(Local(0)->GetUserGuid()), 2);
  m.ResetSlots();
  EXPECT_FALSE(m.IsMultiplayerGame());
  Seat(Local(3), 3);
  EXPECT_FALSE(m.IsMultiplayerGame());
  EXPECT_EQ(m.GetParticipantByIndex(0), Local(3));
  // Every seating is told to the matchmaker; a slot number outside 0 to 3 is refused.
  int told = mSessionMgr.mSettingsUpdates;
  // The two refused seatings give one notice each and must not reach the matchmaker; reading slot
  // 7 below adds the third notice.
  NoticeCatcher notices;
  m.SetSlot(Local(1)->GetUserGuid(), 4);
  m.SetSlot(Local(1)->GetUserGuid(), -2);
  EXPECT_EQ(notices.Count(), 2);
  EXPECT_EQ(m.GetSlot(Local(1)->GetUserGuid()), -1);
  EXPECT_EQ(mSessionMgr.mSettingsUpdates, told);
  EXPECT_EQ(m.GetUserFromSlot(7), nullptr);
  EXPECT_EQ(notices.Count(), 3);
  // A guid nobody has takes the slot, with nobody to remember it.
  m.SetSlot(UserGuid(9, 9, 9, 9), 1);
  // A slot takes part because it holds a guid, whether or not a user has that guid.
  EXPECT_TRUE(m.IsSlotParticipating(1));
  EXPECT_EQ(mSessionMgr.mSettingsUpdates, told + 1);
}

TEST_F(BandUserMgrSlots, EachFilterBitLeavesOutTheUsersItNames) {
  // L0 seated, in the session, no joypad; L1 a guitar, in the session; L2 a drum kit; L3 alone.
  // R0 seated and in the session; R1 and R2 neither.
  Seat(Local(0), 0);
  Seat(Remote(0), 1);
  Connect(1, 22);
  Connect(2, 23);
  Join(Local(0));
  Join(Local(1));
  Join(Remote(0));
  // Bits combine by leaving out more users. Mask 0x86 leaves two; 0x386 and 0x686 leave one each
  // and 0x586 none, so 0x100 and 0x400 each remove a different one of the two, while 0x200 removes
  // nobody here.
  struct Case {
    int mask;
    int count;
  } cases[] = {
      {0, 7},       {0x1, 3},      {0x2, 4},      {0x4, 5},      {0x8, 2},      {0x10, 3},     {0x20, 4},
      {0x40, 5},    {0x80, 2},     {0x100, 6},    {0x200, 7},    {0x400, 6},    {0x800, 4},    {0x1000, 4},
      {0x2000, 4},  {0x4000, 3},   {0x4002, 2},   {0x882, 2},    {0x1082, 2},   {0x86, 2},     {0x386, 1},
      {0x686, 1},   {0x586, 0},    {0x802, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TheBandUserMgr->CountBandUsers(c.mask), c.count) << std::hex << c.mask;
  }
  EXPECT_EQ(TheBandUserMgr->GetNumSignedInUsers(), 4);
  std::vector<LocalBandUser*> drummers;
  TheBandUserMgr->GetLocalNonParticipantsWithControllerType(drummers, kControllerDrum);
  EXPECT_EQ(drummers, (std::vector<LocalBandUser*>{Local(2)}));
  std::vector<LocalBandUser*> any;
  TheBandUserMgr->GetLocalNonParticipantsWithAnyController(any);
  EXPECT_EQ(any, (std::vector<LocalBandUser*>{Local(1), Local(2)}));
  // The list starts with a stray guid to show that the call replaces the contents instead of
  // adding to them. Remote(0) is seated too, but is not local.
  std::vector<UserGuid> guids = {UserGuid(1, 1, 1, 1)};
  TheBandUserMgr->GetLocalParticipantGuids(guids);
  EXPECT_EQ(guids, (std::vector<UserGuid>{Local(0)->GetUserGuid()}));
}

TEST_F(BandUserMgrSlots, ForeachLocalUserVisitsTheLocalMembersAndPutsTheVariableBack) {
  Join(Local(1));
  Join(Local(3));
  Join(Remote(0));
  *DataVariable("u") = DataNode(5);
  *DataVariable("seen") = DataNode(0);
  // Both commands of the body run for each user visited: pad 1 adds 1 + 10 and pad 3 adds 3 + 10,
  // 24 in all. Local(0) and Local(2) never joined, so they add nothing.
  DataArrayPtr msg = Msg("(user_mgr foreach_local_user $u {+= $seen {$u get_pad_num}} {+= $seen 10})");
  EXPECT_EQ(TheBandUserMgr->Handle(msg.Ptr(), true).Int(), 0);
  EXPECT_EQ(DataVariable("seen")->Int(), 1 + 10 + 3 + 10);
  EXPECT_EQ(DataVariable("u")->Int(), 5);
  // foreach_user takes in the remote member as well, so three visits add 300 to the 24 already in
  // $seen.
  DataArrayPtr all = Msg("(user_mgr foreach_user $u {+= $seen 100})");
  TheBandUserMgr->Handle(all.Ptr(), true);
  EXPECT_EQ(DataVariable("seen")->Int(), 24 + 300);
}

TEST_F(BandUserMgrSlots, ScriptMessagesSeatAndFindUsers) {
  *DataVariable("who") = DataNode(static_cast<Cvn::Object*>(Local(2)));
  DataArrayPtr seat = Msg("(user_mgr set_slot $who 1)");
  TheBandUserMgr->Handle(seat.Ptr(), true);
  DataArrayPtr get = Msg("(user_mgr get_user_from_slot 1)");
  EXPECT_EQ(TheBandUserMgr->Handle(get.Ptr(), true).GetObj(), static_cast<Cvn::Object*>(Local(2)));
  DataArrayPtr n = Msg("(user_mgr get_num_participants)");
  EXPECT_EQ(TheBandUserMgr->Handle(n.Ptr(), true).Int(), 1);
  DataArrayPtr connected = Msg("(user_mgr is_any_user_signed_in_and_connected)");
  EXPECT_EQ(TheBandUserMgr->Handle(connected.Ptr(), true).Int(), 0);
  // Local(3) has neither a slot nor a place in the session; a joypad on the pad is enough to turn
  // the answer to 1.
  Connect(3, 22);
  EXPECT_EQ(TheBandUserMgr->Handle(connected.Ptr(), true).Int(), 1);
}
