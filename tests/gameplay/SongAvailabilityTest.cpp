// Which songs may be offered: ranked public songs, locked bonus songs, songs the seated players
// have no part in (by the first player's track, its controller, or the whole roster), songs every
// console of the session owns, and the random pick that drops its rank range rather than give
// nothing.
#include <gtest/gtest.h>

#include "SessionDoubles.h"
#include "SongLibraryTestUtil.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/ProfileMgr.h"
#include "script/DataArray.h"

namespace {
// A disc song per shape of rank, a locked bonus song, two downloads (one too new), a tutorial
// and an unranked song.
const char* kSongAvailabilitySongs =
    "(band_all (song_id 1) (song (name \"s/a\")) (rank (band 1) (guitar 1) (bass 1) (drum 1) (vocals 1)))"
    "(bass_only (song_id 2) (song (name \"s/b\")) (rank (band 2) (guitar 0) (bass 2) (drum 0) (vocals 0)))"
    "(vocals_only (song_id 3) (song (name \"s/v\")) (rank (band 3) (guitar 0) (bass 0) (drum 0) (vocals 3)))"
    "(guitar_drum (song_id 4) (song (name \"s/g\")) (rank (band 4) (guitar 4) (bass 0) (drum 4) (vocals 0)))"
    "(locked (song_id 5) (song (name \"s/l\")) (rank (band 5) (guitar 5) (bass 5) (drum 5) (vocals 5)) (bonus 1))"
    "(tutorial (song_id 6) (song (name \"s/t\")) (rank (band 1) (guitar 1)) (tutorial 1))"
    "(unranked (song_id 7) (song (name \"s/u\")))";
const char* kDownloads =
    "(dl_one (song_id 101) (downloaded 1) (song (name \"dlc/HOST/001/content/songs/one/one\"))"
    "  (rank (band 2) (guitar 2) (bass 2) (drum 2) (vocals 2)))"
    "(dl_new (song_id 102) (downloaded 1) (version 21) (song (name \"dlc/HOST/001/content/songs/new/new\"))"
    "  (rank (band 3) (guitar 3) (bass 3) (drum 3) (vocals 3)))";

struct Seat {
  ControllerType controller;
  TrackType track;
};

class SongAvailabilityTest : public SongLibraryTest {
 protected:
  void SetUp() override {
    SongLibraryTest::SetUp();
    ASSERT_EQ(Load(kSongAvailabilitySongs), 7);
    ASSERT_EQ(Load(kDownloads, "HOST/001", kContentLocFlash), 2);
    Lib().ContentDone();
    // A user's seat is asked of the band's manager.
    TheBandUserMgr = &mUsers;
  }
  void TearDown() override {
    TheBandUserMgr = nullptr;
    SongLibraryTest::TearDown();
  }
  // Seats users 0.. of the local list in slots 0..
  void Seat(const std::vector<::Seat>& seats) {
    std::vector<LocalUser*> locals;
    mUsers.GetLocalUsers(locals);
    for (size_t i = 0; i < locals.size(); i++) mUsers.SetSlot(locals[i]->GetUserGuid(), -1);
    for (size_t i = 0; i < seats.size(); i++) {
      BandUser* u = dynamic_cast<BandUser*>(locals[i]);
      u->SetControllerType(seats[i].controller);
      u->SetTrackType(seats[i].track);
      mUsers.SetSlot(u->GetUserGuid(), int(i));
    }
  }
  bool Unplayable(const char* song, MissingPartType type) { return Lib().IsSongUnplayable(song, type, nullptr, mUsers); }

  BandUserMgr mUsers;
};

// A set list the roster rule asks about (whether it can be played with guitar only, bass only)
// and the valid songs leave out.
struct SetList : public MetaPerformer {
  Symbol Song() const override { return mInSet; }
  bool PartPlaysInSong(Symbol) const override { return true; }
  bool IsNowUsingVocalHarmony() const override { return false; }
  bool GetNoSurge() const override { return false; }
  bool GetNoCrowdMeter() const override { return false; }
  bool GetNoBackFromBrink() const override { return false; }
  bool IsNoFailActive() const override { return false; }
  bool SongInSet(Symbol song) const override { return song == mInSet; }
  bool IsSetPlayableWithParts(bool, bool, bool guitar, bool bass) const override {
    return (guitar && mPlaysGuitar) || (bass && mPlaysBass);
  }
  Symbol mInSet;
  bool mPlaysGuitar = true, mPlaysBass = true;
};

// Profiles that unlock one song, or every song by the cheat.
struct Unlocks : public ProfileMgr {
  GameplayOptions* GetGameplayOptionsFromUser(LocalBandUser*) override { return nullptr; }
  Profile* GetSaveData(LocalBandUser*) override { return nullptr; }
  Profile* GetProfile(LocalUser*) override { return nullptr; }
  std::vector<Profile*> GetSignedIn() override { return {}; }
  void GetUsersWhoCanOwnBands(std::vector<LocalBandUser*>&, bool) override {}
  int GetMaxBands() const override { return 0; }
  bool IsSongUnlocked(Symbol song) const override { return song == mUnlocked; }
  bool AllSongsUnlocked() const override { return mCheat; }
  Symbol mUnlocked;
  bool mCheat = false;
};
}  // namespace

TEST_F(SongAvailabilityTest, RankedSongsArePublicRankedSongsInLibraryOrder) {
  std::vector<Symbol> out{"stale"};
  Lib().GetRankedSongs(out, false, nullptr);
  EXPECT_EQ(SongNames(out), (std::vector<std::string>{"band_all", "bass_only", "vocals_only", "guitar_drum", "locked",
                                                  "dl_one", "dl_new"}));
  std::vector<Symbol> parts{"vocals", "bass"};
  Lib().GetRankedSongs(out, true, &parts);
  EXPECT_EQ(SongNames(out), (std::vector<std::string>{"band_all", "bass_only", "vocals_only", "locked", "dl_one", "dl_new"}));
}

TEST_F(SongAvailabilityTest, ALockedBonusSongIsUnlockedByAProfileACheatOrAnotherConsole) {
  EXPECT_TRUE(Lib().IsUnlockable("locked"));
  EXPECT_FALSE(Lib().IsUnlockable("band_all"));
  EXPECT_FALSE(Lib().IsUnlockable("dl_one"));
  // Before there is a game mode, everything counts as unlocked.
  ASSERT_EQ(TheGameMode, nullptr);
  EXPECT_TRUE(Lib().IsUnlocked("locked"));
  GameMode mode;
  TheGameMode = &mode;
  EXPECT_FALSE(Lib().IsUnlocked("locked"));
  EXPECT_TRUE(Lib().IsUnlocked("band_all"));
  Unlocks profiles;
  TheProfileMgr = &profiles;
  profiles.mUnlocked = "locked";
  EXPECT_TRUE(Lib().IsUnlocked("locked"));
  profiles.mUnlocked = Symbol();
  profiles.mCheat = true;
  EXPECT_TRUE(Lib().IsUnlocked("locked"));
  TheProfileMgr = nullptr;
  // A locked song is not shared; another console's list that has it unlocks it here.
  Lib().ResetSharedSongs();
  EXPECT_EQ(SongNames(Lib().SharedSongs()), (std::vector<std::string>{"band_all", "bass_only", "vocals_only", "guitar_drum",
                                                                  "dl_one"}));
  Lib().ProcessRemoteSharedSongs({"locked", "band_all"});
  EXPECT_TRUE(Lib().IsUnlocked("locked"));
  // A refresh's end starts the session's lists over.
  Lib().ContentDone();
  EXPECT_FALSE(Lib().IsUnlocked("locked"));
  TheGameMode = nullptr;
}

TEST_F(SongAvailabilityTest, ADownloadIsSharedOnlyWhileEveryConsoleHasIt) {
  Lib().ResetSharedSongs();
  // Too new to play: never shared, but still sent to the leader.
  EXPECT_FALSE(Lib().IsSongShared("dl_new"));
  EXPECT_TRUE(Lib().IsSongShared("dl_one"));
  EXPECT_TRUE(Lib().IsSongShared("band_all"));
  EXPECT_FALSE(Lib().IsSongShared("nosuch"));
  // The lists travel through the session: to the leader's console, and from it to all.
  SessionDouble session;
  SessionMgrDouble mgr;
  NetSession* installedSession = TheNetSession;
  SessionMgr* installedMgr = TheSessionMgr;
  TheNetSession = &session;
  TheSessionMgr = &mgr;
  std::vector<LocalUser*> locals;
  BandUserMgr* installed = TheBandUserMgr;
  TheBandUserMgr = &mUsers;
  mUsers.GetLocalUsers(locals);
  mUsers.SetSlot(locals[2]->GetUserGuid(), 1);
  mgr.mLeader = locals[0]->GetUserGuid();
  Lib().SendSongsToLeader();
  ASSERT_EQ(session.mSent.size(), 1u);
  EXPECT_EQ(session.mSent[0].to, mUsers.GetBandUser(locals[0]->GetUserGuid(), false));
  EXPECT_EQ(session.mSent[0].type, kReliablePacket);
  LocalSongsMsg local = SessionDouble::Read<LocalSongsMsg>(session.mSent[0]);
  TheBandUserMgr = installed;
  // Without a game mode the bonus song counts as unlocked.
  EXPECT_EQ(local.mSongs, (std::vector<int>{1, 2, 3, 4, 5, 101, 102}));
  EXPECT_EQ(local.mUsers, std::vector<UserGuid>{locals[2]->GetUserGuid()});
  // The leader hears a console that lacks dl_one: gone from every console's list.
  Lib().ProcessRemoteSharedSongs(Lib().SongsFromIds({1, 2, 999, 3}));
  EXPECT_FALSE(Lib().IsSongShared("dl_one"));
  EXPECT_TRUE(Lib().IsSongShared("guitar_drum"));
  Lib().SendSharedSongList();
  ASSERT_EQ(session.mSent.size(), 2u);
  EXPECT_EQ(session.mSent[1].to, nullptr);
  EXPECT_EQ(SessionDouble::Read<SharedSongsMsg>(session.mSent[1]).mSongs, (std::vector<int>{1, 2, 3, 4, 5}));
  TheNetSession = installedSession;
  TheSessionMgr = installedMgr;
  // Another console takes the leader's list as it stands, known ids only.
  Lib().SyncSharedSongs(Lib().SongsFromIds({4, 101, 0, 7777}));
  EXPECT_EQ(SongNames(Lib().SharedSongs()), (std::vector<std::string>{"guitar_drum", "dl_one"}));
}

TEST_F(SongAvailabilityTest, TheFirstPlayersTrackOrControllerMustHaveAPartInTheSong) {
  struct {
    MissingPartType type;
    ::Seat seat;
    const char* song;
    bool unplayable;
  } cases[] = {
      {kMissingPartTrack, {kControllerGuitar, kTrackBass}, "bass_only", false},
      {kMissingPartTrack, {kControllerGuitar, kTrackGuitar}, "bass_only", true},
      {kMissingPartTrack, {kControllerVocals, kTrackVocals}, "vocals_only", false},
      {kMissingPartTrack, {kControllerDrum, kTrackDrum}, "vocals_only", true},
      // A guitar controller plays the guitar or the bass part.
      {kMissingPartController, {kControllerGuitar, kTrackGuitar}, "bass_only", false},
      {kMissingPartController, {kControllerGuitar, kTrackGuitar}, "vocals_only", true},
      {kMissingPartController, {kControllerVocals, kTrackVocals}, "vocals_only", false},
      {kMissingPartController, {kControllerDrum, kTrackDrum}, "guitar_drum", false},
      {kMissingPartController, {kControllerDrum, kTrackDrum}, "bass_only", true},
      // Private and unranked songs are never ruled out.
      {kMissingPartController, {kControllerDrum, kTrackDrum}, "tutorial", false},
      {kMissingPartTrack, {kControllerDrum, kTrackDrum}, "unranked", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.song) + " type " + std::to_string(c.type));
    Seat({c.seat});
    EXPECT_EQ(Unplayable(c.song, c.type), c.unplayable);
  }
  Seat({});
  EXPECT_FALSE(Unplayable("bass_only", kMissingPartTrack));
}

TEST_F(SongAvailabilityTest, TheWholeRosterNeedsOnePlayerWithAPart) {
  SetList set;
  const ::Seat drum{kControllerDrum, kTrackDrum}, mic{kControllerVocals, kTrackVocals},
      guitar{kControllerGuitar, kTrackGuitar};
  struct {
    std::vector<::Seat> roster;
    const char* song;
    bool setPlaysGuitar;
    bool unplayable;
  } cases[] = {
      {{drum}, "guitar_drum", true, false},
      {{drum}, "vocals_only", true, true},
      {{mic, drum}, "vocals_only", true, false},
      {{guitar, guitar}, "bass_only", true, false},
      {{guitar, guitar}, "vocals_only", true, true},
      {{guitar}, "guitar_drum", true, false},
      // One guitarist and a set list that cannot be played on guitar: the bass rule decides.
      {{guitar}, "band_all", false, false},
      {{guitar}, "guitar_drum", false, true},
      {{guitar, guitar, guitar}, "band_all", true, true},
      {{}, "band_all", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.song) + " with " + std::to_string(c.roster.size()) + " players");
    Seat(c.roster);
    set.mPlaysGuitar = c.setPlaysGuitar;
    EXPECT_EQ(Lib().IsSongUnplayable(c.song, 0, &set, mUsers), c.unplayable);
  }
}

TEST_F(SongAvailabilityTest, MissingPartsAreListedInTheirFixedOrder) {
  DataArrayPtr out(DataNode("stale"), DataNode("nodes"));
  Lib().FindMissingParts("vocals_only", out.Ptr());
  ASSERT_EQ(out->Size(), 3);
  EXPECT_STREQ(out->Str(0), "guitar");
  EXPECT_STREQ(out->Str(1), "bass");
  EXPECT_STREQ(out->Str(2), "drum");
  Lib().FindMissingParts("band_all", out.Ptr());
  EXPECT_EQ(out->Size(), 0);
}

TEST_F(SongAvailabilityTest, ValidSongsKeepTheRankRangeUnlessThatLeavesNone) {
  Seat({{kControllerDrum, kTrackDrum}});
  Lib().ResetSharedSongs();
  SetList set;
  set.mInSet = "band_all";
  std::vector<Symbol> valid;
  Lib().GetValidSongs(&set, mUsers, 0, false, valid, -1.0f, -1.0f);
  // Not in the set already, shared, played by a drummer, not too new.
  EXPECT_EQ(SongNames(valid), (std::vector<std::string>{"guitar_drum", "locked", "dl_one"}));
  Lib().GetValidSongs(&set, mUsers, 0, false, valid, 3.0f, 4.0f);
  EXPECT_EQ(SongNames(valid), std::vector<std::string>{"guitar_drum"});
  static std::vector<Symbol> sOffered;
  TheSongMgrServices.pickSong = [](const std::vector<Symbol>& c) {
    sOffered = c;
    return c.back();
  };
  EXPECT_EQ(Lib().GetRandomSong(&set, mUsers, 0, false, 9.0f, 10.0f), Symbol("dl_one"));
  EXPECT_EQ(SongNames(sOffered), (std::vector<std::string>{"guitar_drum", "locked", "dl_one"}));
  Seat({{kControllerVocals, kTrackVocals}, {kControllerVocals, kTrackVocals}});
  set.mInSet = "nosuch";
  TheSongMgrServices.pickSong = nullptr;
  EXPECT_EQ(Lib().GetRandomSong(nullptr, mUsers, kMissingPartTrack, false, -1.0f, -1.0f), Symbol("band_all"));
  Seat({{kControllerNone, kTrackNone}});
  EXPECT_EQ(Lib().GetRandomSong(nullptr, mUsers, kMissingPartTrack, false, -1.0f, -1.0f), Symbol());
}
