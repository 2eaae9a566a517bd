// The game configuration: seating joiners and missing users, track assignment for a song and the
// seats given back after it, the instrument order on screen, controllers, the end of a game, and
// the synchronised form byte for byte with its refusals.
#include <algorithm>
#include <cstdint>

#include "support/NoticeCatcher.h"
#include "SeatingFixture.h"

namespace {

using GameConfigTest = Seating;

// A console of its own users: one of them leads, so it may send the configuration.
void Lead(SessionMgrDouble& mgr, BandUser* u) { mgr.SetLeader(u->GetUserGuid()); }

// Builds a message about a user by way of the script variable $joiner. The variable is looked up
// when the message is handled, so each message must be handled before the next is built, or both
// would name the later user.
DataArrayPtr UserMsg(const char* selector, BandUser* u) {
  *DataVariable("joiner") = DataNode(static_cast<Cvn::Object*>(u));
  return Msg((std::string("(gamecfg ") + selector + " $joiner)").c_str());
}

// Drums go to slot 1 and vocals to slot 2. A guitar may take slot 0 or 3, and since the leader
// holds 0, the third joiner lands in 3.
TEST_F(GameConfigTest, TheLeadersConsoleSeatsRemoteJoinersByInstrument) {
  Lead(mSessionMgr, Local(0));
  Join(Local(0));
  Seat(Local(0), 0);
  struct Case {
    ControllerType controller;
    int slot;
  } cases[] = {{kControllerDrum, 1}, {kControllerVocals, 2}, {kControllerGuitar, 3}};
  for (int i = 0; i < 3; i++) {
    RemoteBandUser* r = Remote(i);
    r->SetControllerType(cases[i].controller);
    DataArrayPtr m = UserMsg("new_remote_user", r);
    EXPECT_EQ(Config().Handle(m.Ptr(), true).Int(), 1);
    EXPECT_EQ(r->GetSlot(), cases[i].slot) << i;
  }
  // Seating the leader gives the first update. Each joiner gives two, one for the seat and one for
  // the message itself; the last part shows the second happening without a seat.
  EXPECT_EQ(mSessionMgr.mSettingsUpdates, 1 + 3 * 2);

  // Head to head: slot 0, else slot 1.
  TheBandUserMgr->ResetSlots();
  // In this mode the instrument plays no part: the two joiners still have their drum and vocal
  // controllers, yet take slots 0 and 1.
  mMode->SetMode(Symbol("h2h"));
  DataArrayPtr first = UserMsg("new_remote_user", Remote(0));
  Config().Handle(first.Ptr(), true);
  DataArrayPtr second = UserMsg("new_remote_user", Remote(1));
  Config().Handle(second.Ptr(), true);
  EXPECT_EQ(Remote(0)->GetSlot(), 0);
  EXPECT_EQ(Remote(1)->GetSlot(), 1);

  // A console whose leader is not local seats nobody, but still tells the matchmaker.
  TheBandUserMgr->ResetSlots();
  mSessionMgr.SetLeader(Remote(2)->GetUserGuid());
  int told = mSessionMgr.mSettingsUpdates;
  DataArrayPtr third = UserMsg("new_remote_user", Remote(0));
  EXPECT_EQ(Config().Handle(third.Ptr(), true).Int(), 1);
  EXPECT_EQ(Remote(0)->GetSlot(), -1);
  EXPECT_EQ(mSessionMgr.mSettingsUpdates, told + 1);
}

// The remote user is seated but never joins the session, which is the state of somebody who has
// left. While the roster is active the seat and guid must survive, because the song in progress
// still refers to them.
TEST_F(GameConfigTest, AUserWhoLeftIsResetUnlessTheRosterIsActive) {
  Lead(mSessionMgr, Local(0));
  RemoteBandUser* r = Remote(0);
  Seat(r, 1);
  // A copy, to be compared after the reset has given the user a new guid.
  UserGuid before = r->GetUserGuid();
  Config().SetActiveRoster(true);
  DataArrayPtr left = UserMsg("remote_user_left", r);
  EXPECT_EQ(Config().Handle(left.Ptr(), true).Int(), 1);
  EXPECT_EQ(r->GetUserGuid(), before);
  EXPECT_EQ(mSessionMgr.mUIUpdates, 1);
  Config().SetActiveRoster(false);
  // Letting the roster go resets the seated users the session no longer has.
  EXPECT_NE(r->GetUserGuid(), before);
  EXPECT_FALSE(TheBandUserMgr->IsSlotParticipating(1));
}

TEST_F(GameConfigTest, MissingSlotsAreFilledByInstrumentAndAFreeSlotOnly) {
  for (int i = 0; i < 4; i++) Join(Local(i));
  Local(0)->SetTrackType(kTrackBass);            // guitar controller by its part
  Local(1)->SetControllerType(kControllerDrum);  // by its controller
  Connect(2, 22);                                // by what is plugged in: a guitar
  Local(3)->SetTrackType(kTrackDrum);            // a second drummer finds slot 1 taken
  Join(Remote(0));
  Remote(0)->SetTrackType(kTrackVocals);         // not local: left alone
  DataArrayPtr m = Msg("(gamecfg auto_assign_missing_slots)");
  // Users are handled in order, and each gets the first free slot of the instrument. Guitar has
  // slots 0 and 3, so the second guitarist still finds a seat, while the second drummer does not.
  // Slot 2 stays empty, as the only singer is remote.
  Config().Handle(m.Ptr(), true);
  EXPECT_EQ(InSlot(0), Local(0));
  EXPECT_EQ(InSlot(1), Local(1));
  EXPECT_EQ(InSlot(2), nullptr);
  EXPECT_EQ(InSlot(3), Local(2));
  EXPECT_EQ(Local(3)->GetSlot(), -1);
}

// AssignTracks takes the seat away from a user whose part the song lacks and keeps the original
// slot, from which RestoreOriginalUserSlots seats the user again after the song.
TEST_F(GameConfigTest, AUserWhosePartDoesNotPlaySitsOutTheSongAndComesBackAfter) {
  for (int i = 0; i < 3; i++) Join(Local(i));
  Local(0)->SetTrackType(kTrackGuitar);
  Local(1)->SetTrackType(kTrackDrum);
  Local(2)->SetTrackType(kTrackVocals);
  Local(2)->SetDifficulty(kDifficultyExpert);
  Seat(Local(0), 0);
  Seat(Local(1), 1);
  Seat(Local(2), 2);
  // The song has no drum part, so the drummer in slot 1 is the one left out.
  mPerformer.mParts = {Symbol("guitar"), Symbol("vocals")};
  mPerformer.mHarmony = true;
  Config().AssignTracks();
  const PlayerTrackConfigList* list = Config().GetTrackConfigs();
  ASSERT_EQ(list->NumConfigs(), 2);
  const PlayerTrackConfig* singer = list->GetConfigByUserGuid(Local(2)->GetUserGuid());
  ASSERT_NE(singer, nullptr);
  EXPECT_EQ(singer->GetTrackSym(), Symbol("vocals"));
  EXPECT_EQ(singer->GetDifficulty(), kDifficultyExpert);
  EXPECT_EQ(singer->GetBandSlot(), 2);
  EXPECT_FALSE(singer->IsRemote());
  EXPECT_TRUE(list->UseVocalHarmony());
  EXPECT_EQ(list->GetConfigByUserGuid(Local(1)->GetUserGuid()), nullptr);
  EXPECT_EQ(Local(1)->GetSlot(), -1);
  EXPECT_TRUE(Local(1)->IsSittingOutFromMissingPart());
  // Medium is 1 and expert is 3, which averages 2. The drummer no longer counts: with a third user
  // at medium it would be 5 / 3, rounded down to 1.
  EXPECT_EQ(Config().GetAverageDifficulty(), (1 + 3) / 2);
  EXPECT_EQ(Config().GetMaxDifficulty(), 3);
  Config().RestoreOriginalUserSlots();
  EXPECT_EQ(Local(1)->GetSlot(), 1);
  EXPECT_FALSE(Local(1)->IsSittingOutFromMissingPart());
}

TEST_F(GameConfigTest, InstrumentTrackOrder) {
  struct Seated {
    int slot;
    TrackType track;
    bool remote;
  };
  // The order is not simply that of the slots. Where vocals are shown they stand second of three
  // or third of four. In the rows with remote players the local guitarist stands between the
  // remote bassist and drummer, although by slots 0, 1 and 3 the third row would give guitar,
  // drums, bass.
  struct Case {
    const char* what;
    std::vector<Seated> seats;
    bool withoutVocals;
    std::vector<TrackInstrument> order;
  } cases[] = {
      {"guitar, drums, vocals", {{0, kTrackGuitar, false}, {1, kTrackDrum, false}, {2, kTrackVocals, false}}, false,
       {kInstGuitar, kInstVocals, kInstDrum}},
      {"the same without vocals", {{0, kTrackGuitar, false}, {1, kTrackDrum, false}, {2, kTrackVocals, false}}, true,
       {kInstGuitar, kInstDrum}},
      {"a remote drummer between a local guitarist and a remote bassist",
       {{0, kTrackGuitar, false}, {1, kTrackDrum, true}, {2, kTrackVocals, false}, {3, kTrackBass, true}}, false,
       {kInstBass, kInstGuitar, kInstVocals, kInstDrum}},
      {"the local part on slot 3", {{0, kTrackBass, true}, {1, kTrackDrum, true}, {3, kTrackGuitar, false}}, false,
       {kInstBass, kInstGuitar, kInstDrum}},
      {"all local, four parts",
       {{0, kTrackGuitar, false}, {1, kTrackDrum, false}, {2, kTrackVocals, false}, {3, kTrackBass, false}}, false,
       {kInstGuitar, kInstDrum, kInstVocals, kInstBass}},
      {"a bassist alone in slot 3", {{3, kTrackBass, false}}, false, {kInstBass}},
      {"nobody", {}, false, {}},
  };
  for (const Case& c : cases) {
    TheBandUserMgr->ResetSlots();
    // Local and remote users are dealt out by separate counters, so a user's index need not match
    // the slot: in "the local part on slot 3" it is Local(0) who sits there.
    int local = 0, remote = 0;
    for (const Seated& s : c.seats) {
      // The cast gives both branches of the conditional a common type, as LocalBandUser and
      // RemoteBandUser are different classes.
      BandUser* u = s.remote ? static_cast<BandUser*>(Remote(remote++)) : Local(local++);
      u->SetTrackType(s.track);
      Seat(u, s.slot);
    }
    std::vector<TrackInstrument> order;
    Config().GetInstrumentTrackOrder(&order, c.withoutVocals);
    EXPECT_EQ(order, c.order) << c.what;
  }
}

TEST_F(GameConfigTest, ControllersAndTheirAvailability) {
  // A guitar user maps through a pair: the first for the left hand, the second otherwise.
  Connect(0, 22);
  // Joypad type 22 is a guitar, which maps to one of two names by the user's own lefty option, off
  // until it is set below.
  EXPECT_EQ(Config().GetController(Local(0)), Symbol("guitar_righty"));
  Local(0)->GetGameplayOptions()->SetLefty(true);
  EXPECT_EQ(Config().GetController(Local(0)), Symbol("guitar_lefty"));
  EXPECT_EQ(Config().GetController(Remote(0)), Symbol("unknown"));
  Connect(1, 23);
  EXPECT_EQ(Config().GetController(Local(1)), Symbol("drum"));

  EXPECT_TRUE(Config().IsControllerConnected(kControllerGuitar, GameConfig::kControllerAnyone));
  // The guitar is plugged in but nobody is seated yet, so the narrower question has the answer no.
  EXPECT_FALSE(Config().IsControllerConnected(kControllerGuitar, GameConfig::kControllerParticipating));
  EXPECT_FALSE(Config().IsControllerConnected(kControllerVocals, GameConfig::kControllerAnyone));
  DataArrayPtr asked = Msg("(gamecfg is_instrument_connected drum 2)");
  EXPECT_EQ(Config().Handle(asked.Ptr(), true).Int(), 1);
  // Two guitars may play, one drum kit.
  Seat(Local(0), 0);
  Seat(Local(1), 1);
  EXPECT_TRUE(Config().IsControllerAvailable(kControllerGuitar));
  // The one drum kit allowed is taken by the seated drummer, while one seated guitarist leaves
  // room for another. Vocals are free even with no microphone connected: this counts players and
  // not hardware.
  EXPECT_FALSE(Config().IsControllerAvailable(kControllerDrum));
  EXPECT_TRUE(Config().IsControllerAvailable(kControllerVocals));
  // A missing microphone matters only to a user who sings.
  EXPECT_FALSE(Config().IsMissingMic(Local(0), true));
}

// A local drummer without a controller, as the host's automatic players are, is judged on the
// drum kit (its fills and all); the others, and a remote drummer, map as they are.
TEST_F(GameConfigTest, ADrummerWithoutAControllerPlaysOnTheDrumKit) {
  // No joypad is connected for Local(2), so the track type alone decides the outcome, and only
  // drums lead to a controller.
  const struct {
    TrackType track;
    const char* controller;
  } cases[] = {{kTrackDrum, "drum"}, {kTrackGuitar, "unknown"}, {kTrackBass, "unknown"},
               {kTrackVocals, "unknown"}, {kTrackNone, "unknown"}};
  for (const auto& c : cases) {
    Local(2)->SetTrackType(c.track);
    EXPECT_EQ(Config().GetController(Local(2)), Symbol(c.controller)) << c.controller;
  }
  Remote(0)->SetTrackType(kTrackDrum);
  EXPECT_EQ(Config().GetController(Remote(0)), Symbol("unknown"));
}

TEST_F(GameConfigTest, OnlyAGameInProgressEndsAndOnlyOnTheLeadersConsole) {
  EXPECT_FALSE(Config().CanEndGame());
  mSession.StartGame();
  // A running game is enough as long as no leader has been named. Once there is one, the leader
  // must be both in the session and local, and the steps below add these conditions one at a time.
  EXPECT_TRUE(Config().CanEndGame());
  RemoteBandUser* r = Remote(0);
  mSessionMgr.SetLeader(r->GetUserGuid());
  EXPECT_FALSE(Config().CanEndGame());  // the leader is not in the session
  Join(r);
  EXPECT_FALSE(Config().CanEndGame());  // nor local
  Lead(mSessionMgr, Local(0));
  Join(Local(0));
  EXPECT_TRUE(Config().CanEndGame());
}

TEST_F(GameConfigTest, QueriesOverTheParticipants) {
  // With nobody seated the average is 0 and not a division by zero, and "only this instrument"
  // holds because there is no participant to contradict it.
  EXPECT_EQ(Config().GetAverageDifficulty(), 0);
  EXPECT_TRUE(Config().IsOnlyInstrumentUsed(Symbol("drum")));
  EXPECT_FALSE(Config().WantCoda());
  Local(0)->SetTrackType(kTrackVocals);
  Seat(Local(0), 2);
  EXPECT_FALSE(Config().WantCoda());  // singers alone have no ending bonus
  Local(1)->SetTrackType(kTrackGuitar);
  Seat(Local(1), 0);
  EXPECT_TRUE(Config().WantCoda());
  EXPECT_TRUE(Config().IsInstrumentUsed(Symbol("guitar")));
  // The singer from before is still seated, so guitar is used but is not the only instrument.
  EXPECT_FALSE(Config().IsOnlyInstrumentUsed(Symbol("guitar")));
  EXPECT_FALSE(Config().IsMultiplayerVs());
  mMode->SetMode(Symbol("h2h_duel"));
  // The answer follows the mode and not the seating, which has not changed since the check above.
  EXPECT_TRUE(Config().IsMultiplayerVs());
  DataArrayPtr limit = Msg("(gamecfg set_song_limit 90)");
  Config().Handle(limit.Ptr(), true);
  // The script gives the limit in seconds, and it is kept in milliseconds: 90 becomes 90000.
  EXPECT_FLOAT_EQ(Config().SongLimitMs(), 90000.0f);
  Config().Reset();
  // After a reset the limit is near the top of what a float can hold, so in practice no song
  // reaches it.
  EXPECT_GT(Config().SongLimitMs(), 1e38f);
  Config().SetProperty(Symbol("practice_speed"), DataNode(2));
  EXPECT_EQ(Config().GetPracticeSpeed(), 2);
  EXPECT_EQ(Config().Property(Symbol("practice_mode"), true)->Int(), 0);
  DataArrayPtr section = Msg("(gamecfg set_section 1 4)");
  Config().Handle(section.Ptr(), true);
  DataArrayPtr get = Msg("(gamecfg get_section 1)");
  EXPECT_EQ(Config().Handle(get.Ptr(), true).Int(), 4);
}

TEST_F(GameConfigTest, JoiningIsPassedOnByTheLeadersConsole) {
  Config().SetJoiningAllowed(true);
  EXPECT_TRUE(Config().IsJoiningAllowed());
  // The setting is kept on this console, but the session is not told until a local user in the
  // session leads.
  EXPECT_EQ(mSession.mInviteCalls, 0);
  Lead(mSessionMgr, Local(0));
  Join(Local(0));
  Config().SetJoiningAllowed(false);
  EXPECT_EQ(mSession.mInviteCalls, 1);
  EXPECT_FALSE(mSession.mInvites);
}

// The form another console sends: leader, count (by default the entries'), (guid, slot) entries,
// roster, seed.
constexpr int64_t kCountEntries = INT64_MIN;
// Writes the form by hand, so that tests can send what SyncSave would not. The slot is cut to one
// byte, and the count may disagree with the entries that follow.
std::vector<uint8_t> Form(const UserGuid& leader, std::vector<std::pair<UserGuid, int>> entries, int roster,
                          int seed, int64_t count = kCountEntries) {
  MemStream s;
  // The default count lies outside the 32-bit range, so any count a form can carry, negative ones
  // included, may still be asked for.
  s << leader << int32_t(count == kCountEntries ? int(entries.size()) : int(count));
  for (auto& e : entries) s << e.first << uint8_t(e.second);
  s << uint8_t(roster) << int32_t(seed);
  return Bytes(s);
}

// Plays the sending console: station is the number the bytes claim to come from, on which the
// permission to change the configuration depends.
void Receive(GameConfig& cfg, const std::vector<uint8_t>& bytes, int station) {
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  s.Seek(0, BinStream::kSeekBegin);
  cfg.ReceiveSync(s, ~0u, station);
}

TEST_F(GameConfigTest, TheSynchronisedFormIsByteExactAndReadBackWhole) {
  Lead(mSessionMgr, Local(0));
  Seat(Local(0), 0);
  Seat(Remote(1), 2);
  // Four different bytes, so that the order in which the seed is written shows: 1, 2, 3, 4, the
  // high byte first.
  Config().SetProperty(Symbol("net_random_seed"), DataNode(0x01020304));
  Config().SetActiveRoster(true);
  MemStream out;
  // The mask is 0 and the whole form is written all the same; unlike a user's form, this one has
  // no parts to choose.
  Config().SyncSave(out, 0);
  const UserGuid& g0 = Local(0)->GetUserGuid();
  const UserGuid& g1 = Remote(1)->GetUserGuid();
  std::vector<uint8_t> expected;
  // A guid takes 20 bytes: a leading integer of 1, then its four words, each high byte first.
  auto guid = [&](const UserGuid& g) {
    expected.insert(expected.end(), {0, 0, 0, 1});
    for (int i = 0; i < 4; i++) {
      uint32_t w = g.Data(i);
      expected.insert(expected.end(), {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)});
    }
  };
  guid(g0);
  expected.insert(expected.end(), {0, 0, 0, 2});
  guid(g0);
  expected.push_back(0);
  guid(g1);
  expected.push_back(2);
  expected.insert(expected.end(), {1, 1, 2, 3, 4});
  EXPECT_EQ(Bytes(out), expected);
  // The leader's guid is 20 bytes and the count 4. Each entry is a guid and a slot byte, 21,
  // followed by 1 for the roster and 4 for the seed: 71 in all.
  EXPECT_EQ(expected.size(), 20u + 4 + 2 * 21 + 1 + 4);

  // Another console, whose leader is the remote user of station 5, reads it.
  std::vector<uint8_t> form = Form(Remote(0)->GetUserGuid(), {{g1, 3}, {g0, 1}}, 0, 77);
  RemoteAt(0, 5);
  mSessionMgr.SetLeader(Remote(0)->GetUserGuid());
  Receive(Config(), form, 5);
  // The form replaces the seating as a whole. Local(0) moves from slot 0 to 1 and Remote(1) from 2
  // to 3, and the slots they leave are emptied because the form does not name them.
  EXPECT_EQ(InSlot(0), nullptr);
  EXPECT_EQ(InSlot(1), Local(0));
  EXPECT_EQ(InSlot(3), Remote(1));
  EXPECT_FALSE(Config().IsRosterActive());
  EXPECT_EQ(Config().GetNetRandomSeed(), 77);
  EXPECT_EQ(mSessionMgr.mLeader, Remote(0)->GetUserGuid());
  // A form of no entries empties every slot.
  Receive(Config(), Form(Remote(0)->GetUserGuid(), {}, 1, 78), 5);
  EXPECT_EQ(TheBandUserMgr->GetNumParticipants(), 0);
  EXPECT_TRUE(Config().IsRosterActive());
}

TEST_F(GameConfigTest, FormsOutOfRangeCutShortOrFromAConsoleWithoutPermissionAreRefused) {
  RemoteAt(0, 5);
  RemoteAt(1, 6);
  const UserGuid leader = Remote(0)->GetUserGuid();
  const UserGuid g = Local(1)->GetUserGuid();
  // A witness: any of these forms, if it were taken, would empty slot 2, since none of them seats
  // Local(2).
  Seat(Local(2), 2);
  std::vector<uint8_t> cut = Form(leader, {{g, 1}}, 0, 9);
  // Takes off three of the seed's four bytes, so everything before the seed is complete and the
  // form must still be refused.
  cut.resize(cut.size() - 3);
  struct Case {
    const char* what;
    std::vector<uint8_t> form;
    // The leader belongs to station 5 and Remote(1) to station 6, so a form from 6 comes from a
    // known console that does not lead; -1 belongs to no user.
    int station;
    bool leaderKnown;
  } cases[] = {
      {"slot 4", Form(leader, {{g, 4}}, 0, 9), 5, true},
      {"slot 255", Form(leader, {{g, 255}}, 0, 9), 5, true},
      {"five entries", Form(leader, {{g, 0}, {g, 1}, {g, 2}, {g, 3}, {g, 0}}, 0, 9), 5, true},
      {"a count past four", Form(leader, {}, 0, 9, 0x7FFFFFFF), 5, true},
      {"a negative count", Form(leader, {}, 0, 9, -5), 5, true},
      {"cut short", cut, 5, true},
      {"from a console that does not lead", Form(leader, {{g, 1}}, 0, 9), 6, true},
      {"naming another console's user while there is no leader", Form(leader, {{g, 1}}, 0, 9), 6, false},
      {"from a sender nobody knows", Form(leader, {{g, 1}}, 0, 9), -1, true},
  };
  for (const Case& c : cases) {
    mSessionMgr.mLeader = c.leaderKnown ? leader : UserGuid();
    NoticeCatcher notices;
    Receive(Config(), c.form, c.station);
    EXPECT_EQ(notices.Count(), 1) << c.what;
    EXPECT_EQ(InSlot(2), Local(2)) << c.what;
    EXPECT_EQ(Local(1)->GetSlot(), -1) << c.what;
    // The forms carry seed 9, so finding it here would mean that part of a refused form was
    // stored.
    EXPECT_NE(Config().GetNetRandomSeed(), 9) << c.what;
  }
  // While there is no leader, a console may name one of its own users.
  mSessionMgr.mLeader = UserGuid();
  Receive(Config(), Form(leader, {{g, 1}}, 0, 9), 5);
  EXPECT_EQ(Local(1)->GetSlot(), 1);
  // Taking the form also takes the leader it names, where there was none before.
  EXPECT_EQ(mSessionMgr.mLeader, leader);
  // A console that leads takes no form from another.
  Lead(mSessionMgr, Local(0));
  NoticeCatcher notices;
  Receive(Config(), Form(leader, {}, 0, 10), 5);
  EXPECT_EQ(notices.Count(), 1);
  // The refused form has no entries, so taking it would have emptied this slot.
  EXPECT_EQ(Local(1)->GetSlot(), 1);
}

TEST_F(GameConfigTest, TheSeatingIsMarkedForTheOtherConsolesOnlyByTheLeader) {
  // Clears the marks left by the setup, so that the checks see only what the steps below add.
  Config().ClearSyncDirty();
  Seat(Local(0), 0);
  EXPECT_EQ(Config().GetSyncDirty(), 0u);
  Config().ChangeRandomSeed();
  EXPECT_EQ(Config().GetSyncDirty(), 0u);
  Lead(mSessionMgr, Local(0));
  int seed = Config().GetNetRandomSeed();
  Seat(Local(1), 1);
  EXPECT_EQ(Config().GetSyncDirty(), ~0u);
  // Cleared again so that the next mark can only come from the change of seed and not from the
  // seating.
  Config().ClearSyncDirty();
  Config().ChangeRandomSeed();
  EXPECT_EQ(Config().GetSyncDirty(), ~0u);
  EXPECT_NE(Config().GetNetRandomSeed(), seed);
  const std::vector<Synchronizable*>& all = Synchronizable::All();
  // The configuration is found in the list of all synchronised objects without this test adding
  // it.
  EXPECT_NE(std::find(all.begin(), all.end(), &Config()), all.end());
}

}  // namespace
