// What the front end gives the song library: the jukebox that picks among the songs played
// longest ago, the set list's questions, the profiles' unlocks and the save file's last record.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frontend/shell/Jukebox.h"
#include "frontend/MemcardMgr.h"
#include "frontend/MetaPanel.h"
#include "frontend/MetaPerformer.h"
#include "frontend/ProfileMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/SessionDoubles.h"
#include "platform/UserMgr.h"
#include "gameplay/SongMgrServices.h"
#include "gameplay/WiiSongMgr.h"
#include "math/Rand.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "util/MemStream.h"

namespace {
// The library, its services and the profile manager are globals, so each test fills them in SetUp
// and puts them back in TearDown; a test that leaves other shared state behind has to undo that
// itself.
class SongLibraryServicesTest : public testing::Test {
 protected:
  SongLibraryServicesTest()
      : mConfig(("(song_mgr (alt_dir \"songs\")) (song_groupings (rank (t (band t))))" + ShippedModesConfig()).c_str()) {}
  void SetUp() override {
    // A fixed seed makes draws from the shared random generator repeat from run to run.
    SeedRand(1234);
    TheSongMgr->Init();
    // A rank of 0 means the song has no such part, so guitar_only can be played on guitar alone.
    // The bonus flag is what makes bonus_song start out locked.
    DataArray* songs = DataReadString(
        "(guitar_only (song_id 1) (song (name \"s/g\")) (rank (band 1) (guitar 1) (bass 0) (drum 0) (vocals 0)))"
        "(bonus_song (song_id 2) (song (name \"s/b\")) (rank (band 1) (guitar 1)) (bonus 1))");
    TheSongMgr->AddSongData(songs, ".", kContentLocRoot);
    songs->Release();
  }
  void TearDown() override {
    TheSongMgr->Terminate();
    // The start-up test installs the front end's services here; assigning a default-constructed
    // value takes them out again before the next test.
    TheSongMgrServices = SongMgrServices();
    TheProfileMgr = nullptr;
  }
  // As a member it is built before SetUp and destroyed after TearDown, so the library's Init and
  // Terminate both run with this configuration in place.
  ScopedConfig mConfig;
};
}  // namespace

TEST_F(SongLibraryServicesTest, APickFallsAmongTheLeastRecentlyPlayedHalfPlusOne) {
  Jukebox box(2000);
  EXPECT_EQ(box.Pick({}), Symbol());
  box.Play("a");
  box.Play("b");
  std::set<std::string> picked;
  // Half plus one of five is 5/2 + 1 = 3, and a and b, being played, sort last. 200 draws make it
  // very unlikely that one of the three is missed by chance.
  for (int i = 0; i < 200; i++) picked.insert(box.Pick({"a", "b", "c", "d", "e"}).Str());
  // Five candidates: the first three after sorting, the never-played ones.
  EXPECT_EQ(picked, (std::set<std::string>{"c", "d", "e"}));
  // Only a and b were played, yet there are five items: a pick also lists the candidates it had
  // not met, with the stamp -1 that sorts ahead of every real play.
  ASSERT_EQ(box.Items().size(), 5u);
  EXPECT_EQ(box.Items()[2].mStamp, -1);
  // A song just played ranks after every song never played.
  EXPECT_EQ(box.Play("c"), 2);
  // Now 3/2 + 1 = 2 candidates qualify. d and e still have -1, so c drops out; the set is emptied
  // first because it already holds c.
  picked.clear();
  for (int i = 0; i < 100; i++) picked.insert(box.Pick({"c", "d", "e"}).Str());
  EXPECT_EQ(picked, (std::set<std::string>{"d", "e"}));
}

TEST_F(SongLibraryServicesTest, TheSetListSaysWhetherItsSongsCanBePlayedWithTheParts) {
  QuickplayPerformer set;
  // A set without songs rules out no parts.
  EXPECT_TRUE(set.IsSetPlayableWithParts(false, false, false, true));
  set.SelectSong(1, "guitar_only");
  EXPECT_FALSE(set.SongInSet("guitar_only")) << "an index past the list's end changes nothing";
  // An index equal to the list's length appends, so 0 works on the empty list where 1 did not.
  set.SelectSong(0, "guitar_only");
  EXPECT_TRUE(set.SongInSet("guitar_only"));
  EXPECT_FALSE(set.SongInSet("bonus_song"));
  EXPECT_TRUE(set.IsSetPlayableWithParts(false, false, true, false));
  // The third flag is the guitar's. It was enough alone above, while the other three together are
  // not, as guitar_only ranks them all 0.
  EXPECT_FALSE(set.IsSetPlayableWithParts(true, true, false, true));
  set.SelectSong(1, "bonus_song");
  EXPECT_TRUE(set.IsSetPlayableWithParts(false, false, true, false));
  set.ResetSongs();
  EXPECT_FALSE(set.SongInSet("guitar_only"));
}

TEST_F(SongLibraryServicesTest, TheFrontEndsStartUpHandsTheLibraryItsServices) {
  MetaPanel::Init();
  MetaPerformerInit();
  // The start-up made the game mode.
  ASSERT_NE(TheGameMode, nullptr);
  // The question goes to the library but the unlock is kept by the front end's profile manager, so
  // the answer changing below shows that the installed services connect the two.
  EXPECT_FALSE(TheSongMgr->IsUnlocked("bonus_song"));
  TheFrontEndProfileMgr.UnlockAllSongs();
  EXPECT_TRUE(TheSongMgr->IsUnlocked("bonus_song"));
  TheFrontEndProfileMgr.RelockSongs();
  EXPECT_FALSE(TheSongMgr->IsUnlocked("bonus_song"));
  GameModeTerminate();
  // The cast is unchecked: it relies on the start-up having made a QuickplayPerformer the current
  // one. That performer still works after the game mode has been terminated.
  static_cast<QuickplayPerformer*>(MetaPerformer::Current())->SelectSong(0, "guitar_only");
  EXPECT_TRUE(MetaPerformer::Current()->SongInSet("guitar_only"));
  // The current performer was not made by this test, so its set is emptied again rather than left
  // holding a song.
  static_cast<QuickplayPerformer*>(MetaPerformer::Current())->ResetSongs();
  // The script's "add_recent_song" stamps the library's jukebox.
  DataArray* cmd = DataReadString("{song_mgr add_recent_song guitar_only}");
  // Reading gives an array of the top-level nodes, with the command as its first. The array is
  // released only after the command has run, since it holds the command.
  cmd->Command(0)->Execute();
  cmd->Release();
  bool stamped = false;
  // Being listed is not enough, as an unplayed song may be listed with -1; a stamp of 0 or more
  // means it was played.
  for (const Jukebox::Item& item : LibraryJukebox().Items()) stamped = stamped || (item.mSong == "guitar_only" && item.mStamp >= 0);
  EXPECT_TRUE(stamped);
}

TEST_F(SongLibraryServicesTest, TheSaveFilesLastRecordIsTheSongCacheForTheVersionsTheLoaderTakes) {
  WiiSongMgr& lib = *static_cast<WiiSongMgr*>(TheSongMgr);
  DataArray* songs = DataReadString("(dl (song_id 9) (song (name \"dlc/HOST/001/content/dl\")))", kDataReadDataOnly);
  lib.CacheSongData(songs, kContentLocFlash, "HOST/001");
  songs->Release();
  MemStream save(true);
  TheMemcardMgr.SaveLastRecord(save);
  // Both ends of the accepted range read the same bytes, since the version is passed in beside the
  // stream. Each pass rewinds because the previous one moved the position, and the size staying 1
  // shows that a second load does not add the song twice.
  for (int version : {MemcardMgr::kOldestVersion, MemcardMgr::kSaveVersion}) {
    save.Seek(0, BinStream::kSeekBegin);
    ASSERT_TRUE(TheMemcardMgr.LoadLastRecord(save, version));
    ASSERT_NE(lib.Cache(), nullptr);
    EXPECT_EQ(lib.Cache()->Size(), 1);
  }
  for (int version : {MemcardMgr::kOldestVersion - 1, MemcardMgr::kSaveVersion + 1}) {
    // A fresh catcher for each version, so the notice for the first cannot satisfy the check for
    // the second.
    NoticeCatcher notices;
    save.Seek(0, BinStream::kSeekBegin);
    EXPECT_FALSE(TheMemcardMgr.LoadLastRecord(save, version));
    EXPECT_TRUE(notices.Saw("cannot be read"));
  }
}

// The set list's slots: "any" filled in order and dropped by finalising, the last choice taken
// back, and the stars of the songs done.
TEST_F(SongLibraryServicesTest, TheSetListFillsItsSlotsAndTakesAChoiceBack) {
  const Symbol any("any"), a("guitar_only"), b("bonus_song");
  auto list = [](const QuickplayPerformer& set) {
    std::string out;
    for (int i = 0; i < set.NumSongs(); i++) out += std::string(i ? " " : "") + set.IndexedSong(i).Str();
    return out;
  };
  QuickplayPerformer set;
  EXPECT_EQ(set.PreviousSongSelection(), -1);
  set.SelectSong(0, any);
  set.SelectSong(1, any);
  // Only the first "any" slot is filled; the second waits for another call.
  set.SetAnySong(a);
  EXPECT_EQ(list(set), "guitar_only any");
  set.OnFinalizeSetlist();
  EXPECT_EQ(list(set), "guitar_only");
  set.SetAnySong(b);
  EXPECT_EQ(list(set), "guitar_only") << "no \"any\" slot left";
  // Finalising left one song, so index 1 appends again.
  set.SelectSong(1, b);
  set.SelectSong(2, any);
  // Slot 2 holds "any", which does not count as a choice, so the last choice is slot 1. Taking it
  // back returns its song and leaves "any" in that slot, keeping the list three long.
  EXPECT_EQ(set.PreviousSongSelection(), 1);
  EXPECT_EQ(set.RevertSongSelection(), b);
  EXPECT_EQ(list(set), "guitar_only any any");
  set.SelectSong(7, b);
  EXPECT_EQ(list(set), "guitar_only any any") << "an index past the end";
  EXPECT_EQ(set.Song(), a);
  EXPECT_TRUE(set.PartPlaysInSet(Symbol("drum"))) << "an \"any\" slot may hold a drummer's song";
  // Three songs done: 6 stars count as 5.
  QuickplayPerformer done;
  for (Symbol s : {a, b, a}) done.SelectSong(done.NumSongs(), s);
  EXPECT_TRUE(done.IsFirstSong());
  for (int stars : {6, 3}) done.AdvanceSong(stars);
  EXPECT_TRUE(done.IsLastSong());
  // After two advances the current song is the third, and the completed one is the song just
  // before it.
  EXPECT_EQ(done.GetCompletedSong(), b);
  done.AdvanceSong(5);
  EXPECT_TRUE(done.IsSetComplete());
  EXPECT_TRUE(done.Song().Null());
  // The stars are 6 capped to 5, then 3, then 5: 13 in all.
  EXPECT_EQ(done.GetTotalStarsCapped(), 13);
  done.AdvanceSong(4);
  EXPECT_EQ(done.NumCompleted(), 3) << "no more songs done than the set holds";
}

// The network form round trip, and a peer's form refused whole: counts past the set's room, an
// entry the library lacks, a form cut short.
TEST_F(SongLibraryServicesTest, TheSetListsNetworkFormRoundTripsAndRefusesABadPeersForm) {
  QuickplayPerformer set;
  set.SetVenue(Symbol("club"));
  for (const char* s : {"guitar_only", "any", "random"}) set.SelectSong(set.NumSongs(), Symbol(s));
  // One finished song gives the form a done count and stars that are not zero, so losing them
  // would show in the copy.
  set.AdvanceSong(4);
  set.SetUseNoFail(true);
  MemStream form(false);
  set.SyncSave(form);
  const std::string bytes(form.Buffer(), size_t(form.BufferSize()));
  // The venue's text, then the count and the entries, big-endian.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\4club", 8));
  auto load = [](QuickplayPerformer& into, const std::string& b) {
    MemStream s(false);
    s.Write(b.data(), int(b.size()));
    // Writing leaves the position at the end; without the rewind the load would find nothing to
    // read.
    s.Seek(0, BinStream::kSeekBegin);
    return into.SyncLoad(s);
  };
  QuickplayPerformer copy;
  ASSERT_TRUE(load(copy, bytes));
  EXPECT_EQ(copy.GetVenue(), Symbol("club"));
  EXPECT_EQ(copy.NumSongs(), 3);
  EXPECT_EQ(copy.NumCompleted(), 1);
  EXPECT_EQ(copy.Song(), Symbol("any"));
  EXPECT_EQ(copy.GetTotalStarsCapped(), 4);
  MemStream again(false);
  copy.SyncSave(again);
  // Comparing the bytes also covers whatever the form holds beyond the getters checked above.
  EXPECT_EQ(std::string(again.Buffer(), size_t(again.BufferSize())), bytes);

  std::string huge = bytes;
  // Offset 8 is the song count, after the venue's 4-byte length and its 4 letters; the new value
  // is the largest signed 32-bit number.
  huge.replace(8, 4, std::string("\x7f\xff\xff\xff", 4));
  // The explicit length is needed because a string built from the bare literal would end at its
  // first zero byte.
  std::string unknown = std::string("\0\0\0\4club\0\0\0\1\0\0\0\5nosng\0\0\0\0\0\0\0\0\0\0", 32);
  std::string moreDone = bytes;
  // The 12 bytes of venue and count, then each entry as a 4-byte length and its name (11, 3 and 6
  // letters), put the done count at 44. Writing 9 there claims more songs done than the three in
  // the set.
  const size_t doneAt = 12 + 4 + 11 + 4 + 3 + 4 + 6;
  moreDone.replace(doneAt, 4, std::string("\0\0\0\x09", 4));
  for (const std::string* bad : {&huge, &unknown, &moreDone}) {
    NoticeCatcher notices;
    QuickplayPerformer kept;
    // The performer starts with a song of its own, so a form taken in part would be noticed.
    kept.SelectSong(0, Symbol("bonus_song"));
    EXPECT_FALSE(load(kept, *bad));
    EXPECT_EQ(kept.NumSongs(), 1) << "nothing taken from a refused form";
    EXPECT_EQ(notices.Count(), 1);
  }
  NoticeCatcher notices;
  // The last 3 bytes lie past the entries, so the venue and all three songs read whole before the
  // form runs out.
  EXPECT_FALSE(load(copy, bytes.substr(0, bytes.size() - 3)));
  EXPECT_EQ(copy.NumSongs(), 3);
}

// Whether the band in the session can play the set: a user without a part counts as its drum kit
// or microphone when it is another console's, and as able to take guitar or bass otherwise.
TEST_F(SongLibraryServicesTest, ABandThatCannotPlayTheSetIsDisbanded) {
  DataArray* songs = DataReadString(
      "(drum_only (song_id 3) (song (name \"s/d\")) (rank (band 1) (guitar 0) (bass 0) (drum 1) (vocals 0)))");
  TheSongMgr->AddSongData(songs, ".", kContentLocRoot);
  songs->Release();
  SessionDouble session;
  TheNetSession = &session;
  TheBandUserMgr = new BandUserMgr;
  SetTheUserMgr(TheBandUserMgr);
  struct Member {
    bool remote;
    TrackType track;
    ControllerType controller;
  };
  // In the guitar_only cases, this console's undecided drummer may still take guitar, so the band
  // stands. With bass and drums both settled nobody is left for the guitar, and the band is
  // disbanded.
  const struct {
    const char* song;
    std::vector<Member> band;
    bool bad;
  } kCases[] = {
      // Two guitarists without parts, no drummer, a song of drums alone.
      {"drum_only", {{true, kTrackNone, kControllerGuitar}, {true, kTrackNone, kControllerGuitar}}, true},
      // Another console's drum kit without a part is its drummer.
      {"drum_only", {{true, kTrackNone, kControllerDrum}, {true, kTrackNone, kControllerGuitar}}, false},
      // This console's drum kit without a part is still undecided.
      {"drum_only", {{false, kTrackNone, kControllerDrum}}, true},
      {"guitar_only", {{false, kTrackNone, kControllerDrum}, {true, kTrackBass, kControllerGuitar}}, false},
      {"guitar_only", {{true, kTrackBass, kControllerGuitar}, {true, kTrackDrum, kControllerDrum}}, true},
      {"guitar_only", {{true, kTrackGuitar, kControllerGuitar}}, false},
  };
  for (const auto& c : kCases) {
    session.mMembers.clear();
    // Each kind has its own counter, so the nth remote member of a case takes the nth remote user,
    // and likewise for the local ones.
    size_t local = 0, remote = 0;
    for (const Member& m : c.band) {
      BandUser* u = m.remote ? static_cast<BandUser*>(TheBandUserMgr->GetRemoteBandUsers()[remote++])
                             : static_cast<BandUser*>(TheBandUserMgr->GetLocalBandUsers()[local++]);
      // The same users serve every case, so both the part and the controller are set each time to
      // overwrite what the last case left.
      u->SetTrackType(m.track);
      u->SetControllerType(m.controller);
      session.mMembers.insert(u);
    }
    QuickplayPerformer set;
    set.SelectSong(0, Symbol(c.song));
    EXPECT_EQ(set.DisbandIfBadConfiguration(), c.bad) << c.song << " with " << c.band.size() << " players";
  }
  // The session is a local of this test, so the global pointer to it has to be cleared before it
  // goes out of scope.
  TheNetSession = nullptr;
  BandUserMgrTerminate();
}
