// The profile's record at every save version it is read in, what a profile keeps and refuses,
// the global options' record with its older layouts, the latency model, the options pushed to
// the game, and the profile manager's 74 script commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "StoryFixture.h"
#include "frontend/Profile.h"
#include "frontend/ProfileMgr.h"
#include "frontend/StoryProgress.h"
#include "gameplay/SongMgr.h"
#include "platform/Joypad.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "util/MemStream.h"

namespace {
// Takes the record as const, but saving a profile still clears its dirty flag. Tests that look at
// the flag must do so before calling this.
std::string ProfileBytes(const FixedSizeSaveable& record) {
  MemStream s(true);
  record.Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

// Writes a fixed-capacity list: a four-byte count, the symbols in fields of 50 bytes, then padding
// for the unused places. The size depends on the capacity alone, so 24 lessons take 4 + 24 * 50 =
// 1204 bytes.
void SymbolList(MemStream& s, const std::vector<const char*>& items, int capacity) {
  s << int32_t(items.size());
  for (const char* item : items) FixedSizeSaveable::SaveSymbol(s, Symbol(item));
  FixedSizeSaveable::PadStream(s, (capacity - int(items.size())) * 50);
}

// A profile as a save of an older version wrote it: no bands, a lesson, an unlocked song, one
// song result (entries of 96 bytes before 42), two beats (room for 125 before 44), one
// accomplishment, the icon level only from 46, the options and one outfit.
std::string OldProfile(int v) {
  MemStream s(true);
  // The number of band slots grew from three to five at version 45. Each slot is an id-sized four
  // bytes and a story record whose own size depends on the version.
  int bands = v >= 45 ? 5 : 3;
  s << int32_t(0);
  FixedSizeSaveable::PadStream(s, bands * (4 + StoryProgress::SaveSize(v)));
  SymbolList(s, {"lesson_a"}, 24);
  SymbolList(s, {"song_x"}, 30);
  // One result is counted, then its entry begins with 11 twice. Those eight bytes, six blocks of
  // 14 and a closing four make 96. From version 42 each block has four bytes more, which makes
  // 120.
  s << int32_t(1) << int32_t(11) << int32_t(11);
  // Only block 2 is filled, the one read back as the guitar's. Its last fields differ, 4 and then
  // 5, so the star check can tell which layout was read.
  for (int t = 0; t < 6; t++) {
    s << int32_t(t == 2 ? 5000 : 0) << uint8_t(t == 2 ? 3 : 0) << int32_t(t == 2 ? 1 : 0) << uint8_t(0)
      << int32_t(t == 2 ? 4 : 0);
    if (v >= 42) s << int32_t(t == 2 ? 5 : 0);
  }
  s << int32_t(0);
  // The table has 2000 places and one is used.
  FixedSizeSaveable::PadStream(s, 1999 * (v >= 42 ? 120 : 96));
  int beats = v >= 44 ? 150 : 125;
  s << int32_t(2);
  for (const char* b : {"beat_1", "beat_2"}) {
    FixedSizeSaveable::SaveSymbol(s, Symbol(b));
    s << int32_t(3);
  }
  // A beat takes 54 bytes: a 50-byte symbol field and a four-byte level.
  FixedSizeSaveable::PadStream(s, (beats - 2) * 54);
  // This part is written by the class's own Save, which takes no version, so it has the same
  // layout in every record built here.
  AccomplishmentProgress acc(nullptr);
  acc.AddAccomplishment(Symbol("acc_old"));
  acc.Save(s);
  if (v >= 46) s << int32_t(2);
  s << int32_t(77);
  s << true << int32_t(6) << int32_t(1);
  SymbolList(s, {"outfit_a"}, 10);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

// Copies the bytes into a stream and rewinds it, since writing leaves the position at the end.
// When asked, it also reports how far the read got, which shows whether the whole record was
// consumed.
FixedSizeSaveable::LoadResult ReadProfile(FrontEndProfile& p, const std::string& bytes, int v, int* read = nullptr) {
  MemStream s(true);
  s.Write(bytes.data(), int(bytes.size()));
  s.Seek(0, BinStream::kSeekBegin);
  FixedSizeSaveable::LoadResult r = p.Read(s, v);
  if (read) *read = s.Tell();
  return r;
}

// Adds two songs with ids 11 and 12 to the story fixture and points the global user manager at the
// fixture's users.
class ProfileTest : public StoryFixture {
 protected:
  ProfileTest() {
    DataArray* songs = DataReadString("(song_x (song_id 11)) (song_y (song_id 12))");
    TheSongMgr->AddSongData(songs, ".", kContentLocRoot);
    songs->Release();
    TheBandUserMgr = &mUsers;
  }
  // This body runs before the base fixture destroys the users, so the global never points at
  // destroyed ones.
  ~ProfileTest() override { TheBandUserMgr = nullptr; }
  // A new band's record, for a profile to own.
  StoryProgress* Band() {
    // The caller holds the new band until a profile accepts it. A band that is refused must be
    // deleted by the caller.
    return new StoryProgress(mStory->GetChapterData(), mStory->GetMemorabiliaMap(), mStory->GetSymbolToMemosMap(),
                             mStory->GetPrizesMap(), mUsers, *TheSongMgr);
  }
};
}  // namespace

TEST_F(ProfileTest, TheRecordIsItsSizeAtEveryVersionAndOlderLayoutsReadBack) {
  // The sizes follow the layout changes: version 42 adds 2000 * 24 = 48000 bytes of results, 44
  // adds 25 * 54 = 1350 of beats, 45 adds two bands and 46 the four-byte icon level. Version 47
  // shrinks because each of the five story records is 8108 bytes smaller.
  const struct {
    int version, size;
  } kSizes[] = {{41, 299046}, {42, 347046}, {43, 347046}, {44, 348396}, {45, 410132}, {46, 410136}, {47, 369596}};
  for (const auto& c : kSizes) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(FrontEndProfile::SaveSize(c.version), c.size);
    const std::string bytes = OldProfile(c.version);
    // Checked before reading, so that a mistake in the writer is not taken for one in the reader.
    ASSERT_EQ(int(bytes.size()), c.size) << "the test's writer";
    FrontEndProfile p;
    p.Init(0);
    p.UnlockBonusOutfit(Symbol("outfit_kept"));
    int read = 0;
    ASSERT_EQ(ReadProfile(p, bytes, c.version, &read), FixedSizeSaveable::kLoadOK);
    EXPECT_EQ(read, c.size);
    EXPECT_TRUE(p.IsLessonComplete(Symbol("lesson_a")));
    EXPECT_TRUE(p.IsSongUnlocked(Symbol("song_x")));
    EXPECT_EQ(p.GetSongHighScore(11, kScoreGuitar), 5000);
    EXPECT_EQ(p.GetSongStatus()->GetBestStars(11, kScoreGuitar), c.version < 42 ? 4 : 5);
    EXPECT_TRUE(p.IsBeatComplete(Symbol("beat_2"), 3));
    EXPECT_TRUE(p.HasAccomplishment(Symbol("acc_old")));
    EXPECT_EQ(p.GetHardcoreIconLevel(), c.version >= 46 ? 2 : 0) << "no icon level before 46";
    EXPECT_EQ(p.GetUploadFriendsToken(), 77u);
    EXPECT_TRUE(p.GetGameplayOptions().GetLefty());
    EXPECT_TRUE(p.IsBonusOutfitUnlocked(Symbol("outfit_a")));
    EXPECT_TRUE(p.IsBonusOutfitUnlocked(Symbol("outfit_kept"))) << "outfits unlocked before a load stay";
    EXPECT_FALSE(p.IsDirty());
    // Whatever version was read, saving writes the layout of version 47. Comparing the bytes after
    // another load also covers the padding and fields no getter above looks at.
    const std::string saved = ProfileBytes(p);
    ASSERT_EQ(int(saved.size()), FrontEndProfile::SaveSize(47));
    FrontEndProfile again;
    again.Init(0);
    ASSERT_EQ(ReadProfile(again, saved, 47), FixedSizeSaveable::kLoadOK);
    EXPECT_EQ(ProfileBytes(again), saved) << "a round trip is byte-exact";
  }
}

TEST_F(ProfileTest, BandsHeldKeepTheirObjectsAndBandsTheFileLacksGoAfterTheLoad) {
  FrontEndProfile p;
  p.Init(0);
  StoryProgress* kept = Band();
  StoryProgress* gone = Band();
  ASSERT_TRUE(p.AddNewProgress(kept, 3));
  ASSERT_TRUE(p.AddNewProgress(gone, 4));
  // The band held gets a result in chapter c1 and the file's band one in c2, so the checks can
  // tell replaced contents from merged ones.
  Complete(kept, Chapter("c1"), "s1", 5);
  FrontEndProfile source;
  source.Init(0);
  StoryProgress* band = Band();
  Complete(band, Chapter("c2"), "s5", 4);
  // The file has a band under id 3 only. Of the two bands held, one is therefore matched by id and
  // the other is missing from the file.
  ASSERT_TRUE(source.AddNewProgress(band, 3));
  const std::string bytes = ProfileBytes(source);
  ASSERT_EQ(int(bytes.size()), FrontEndProfile::SaveSize(47));
  ASSERT_EQ(ReadProfile(p, bytes, 47), FixedSizeSaveable::kLoadOK);
  EXPECT_EQ(p.GetProgress(3), kept) << "the same object, now holding the file's band";
  EXPECT_EQ(kept->ChapterSongStars(Chapter("c2"), Symbol("s5")), 4);
  EXPECT_EQ(kept->ChapterSongStars(Chapter("c1"), Symbol("s1")), 0);
  EXPECT_EQ(p.NumProgressSaves(), 2) << "the missing band stays until the whole file has loaded";
  // Removing the bands the file lacks is a separate step that the caller takes after the read.
  p.DeleteOldProgressPostLoad();
  EXPECT_EQ(p.NumProgressSaves(), 1);
  EXPECT_EQ(p.GetProgress(4), nullptr);
  // A sixth band is refused.
  for (int id = 10; id < 14; id++) ASSERT_TRUE(p.AddNewProgress(Band(), id));
  StoryProgress* sixth = Band();
  EXPECT_FALSE(p.AddNewProgress(sixth, 20));
  // The refused band never passed to the profile, so it is still the test's to delete.
  delete sixth;
}

TEST_F(ProfileTest, ADamagedRecordIsRefusedWholeAndTheProfileKeepsWhatItHeld) {
  FrontEndProfile p;
  p.Init(0);
  p.SetLessonComplete(Symbol("lesson_held"));
  p.UpdateScore(12, kScoreDrum, 2, 700, 3, 2, true);
  const std::string good = OldProfile(47);
  // The lessons come after the band count and five slots. The beats come after the lessons (1204
  // bytes), the songs (1504) and the results (4 + 2000 * 120 = 240004). Both offsets must follow
  // any change to the layout of version 47.
  const size_t lessonsAt = 4 + 5 * (4 + size_t(StoryProgress::SaveSize(47)));
  const size_t beatsAt = lessonsAt + 1204 + 1504 + 240004;
  std::string lessons = good, beats = good, bands = good, symbol = good;
  // Each count is set to one more than its capacity: 25 of 24 lessons, 151 of 150 beats, 6 of 5
  // bands.
  int32_t v = 25;
  std::memcpy(lessons.data() + lessonsAt, &v, 4);
  v = 151;
  std::memcpy(beats.data() + beatsAt, &v, 4);
  v = 6;
  std::memcpy(bands.data(), &v, 4);
  v = 47;
  // Four bytes past the count is the first lesson's length. A 50-byte field leaves 46 for the text
  // after its length, so 47 is the smallest length that is too long.
  std::memcpy(symbol.data() + lessonsAt + 4, &v, 4);
  const struct {
    const char* what;
    std::string bytes;
    int version;
    FixedSizeSaveable::LoadResult result;
  } kCases[] = {
      {"25 lessons", lessons, 47, FixedSizeSaveable::kLoadPastCapacity},
      {"151 beats", beats, 47, FixedSizeSaveable::kLoadPastCapacity},
      {"six bands", bands, 47, FixedSizeSaveable::kLoadPastCapacity},
      {"a lesson too long for its field", symbol, 47, FixedSizeSaveable::kLoadSymbolTooLong},
      {"cut short", good.substr(0, good.size() - 10), 47, FixedSizeSaveable::kLoadTruncated},
      {"version 48", good, 48, FixedSizeSaveable::kLoadUnknownVersion},
  };
  // One profile takes all the cases, so anything a refused record left behind would also show in
  // the later ones. The shortened record loses only padding from the end of the outfits and is
  // refused all the same.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadProfile(p, c.bytes, c.version), c.result);
    EXPECT_TRUE(p.IsLessonComplete(Symbol("lesson_held")));
    EXPECT_FALSE(p.IsLessonComplete(Symbol("lesson_a")));
    EXPECT_EQ(p.GetSongHighScore(12, kScoreDrum), 700);
  }
}

TEST_F(ProfileTest, ChangesMarkTheProfileAndCapacitiesHold) {
  FrontEndProfile p;
  p.Init(0);
  // A solo result counts for the band too, which is marked for upload even when the caller skips.
  p.UpdateScore(11, kScoreBass, 1, 900, 4, 1, true);
  EXPECT_TRUE(p.IsDirty());
  EXPECT_FALSE(p.GetSongStatus()->IsUploadPending(11, kScoreBass));
  EXPECT_TRUE(p.GetSongStatus()->IsUploadPending(11, kScoreBand));
  EXPECT_EQ(p.GetSongHighScore(11, kScoreBand), 900);
  std::string bytes = ProfileBytes(p);
  EXPECT_FALSE(p.IsDirty()) << "saving clears the flag";
  p.UnlockSong(Symbol("song_x"));
  // The bytes are thrown away: this save is only there to clear the dirty flag before the repeated
  // call.
  p.Save(*std::make_unique<MemStream>(true));
  p.UnlockSong(Symbol("song_x"));
  EXPECT_FALSE(p.IsDirty()) << "a song already listed changes nothing";
  p.SetBeatComplete(Symbol("beat"), 3);
  p.Save(*std::make_unique<MemStream>(true));
  p.SetBeatComplete(Symbol("beat"), 2);
  p.SetBeatComplete(Symbol("beat"), 3);
  EXPECT_FALSE(p.IsDirty()) << "a level at or below the stored one";
  NoticeCatcher notices;
  // The names run from lesson0 to lesson25, two more than the 24 places, and the last four calls
  // repeat lessons already listed.
  for (int i = 0; i < 30; i++) p.SetLessonComplete(Symbol(("lesson" + std::to_string(i % 26)).c_str()));
  // Song_x already holds one of the 30 places, so only 29 of these 40 could fit.
  for (int i = 0; i < 40; i++) p.UnlockSong(Symbol(("song" + std::to_string(i)).c_str()));
  EXPECT_EQ(int(ProfileBytes(p).size()), FrontEndProfile::SaveSize(47)) << "past capacity nothing grows";
  EXPECT_TRUE(notices.Saw("keeps 24 lessons"));
  // The cheat that unlocks every song keeps the profile from counting as unsaved.
  p.UpdateScore(11, kScoreGuitar, 3, 900, 4, 1, true);
  EXPECT_TRUE(p.IsUnsaved());
  mProfiles.UnlockAllSongs();
  EXPECT_FALSE(p.IsUnsaved());
  // Takes the cheat back once it has been checked.
  mProfiles.RelockSongs();
  // Scripts.
  DataArray* msgs = DataReadString(
      "(p get_pad_num) (p get_progress 99) (p is_lesson_complete lesson3) (p set_hardcore_icon_level 2)"
      " (p get_hardcore_icon_level) (p get_lefty)");
  EXPECT_EQ(p.Handle(msgs->Array(0), false).Int(), 0);
  // No band has the id 99, and the script gets a null object for it.
  EXPECT_EQ(p.Handle(msgs->Array(1), false).GetObj(), nullptr);
  EXPECT_EQ(p.Handle(msgs->Array(2), false).Int(), 1);
  p.Handle(msgs->Array(3), false);
  EXPECT_EQ(p.Handle(msgs->Array(4), false).Int(), 2);
  EXPECT_EQ(p.Handle(msgs->Array(5), false).Int(), 0) << "the options answer what the profile does not";
  msgs->Release();
}

// ---- Global options -----------------------------------------------------------------------------

namespace {
// The record of an older version, as the table of versions reads it.
std::string OldOptions(int v) {
  MemStream s(true);
  s << uint32_t(v) << true << -20.0f << 30.0f << int32_t(5);
  // Before version 9 each of these two volumes was followed by another integer, which the reader
  // has to step over to stay aligned.
  if (v < 9) s << int32_t(-1);
  s << int32_t(6);
  if (v < 9) s << int32_t(-1);
  s << true << int32_t(7) << true << int32_t(2) << true << false << true << true;
  if (v >= 10) s << true;
  if (v >= 4) s << int32_t(3);
  if (v >= 6) s << true;
  if (v >= 7) s << int32_t(8);
  if (v >= 8) s << false;
  if (v >= 9) s << true;
  // Only versions 9 and 10 carry this flag. The loop below expects realistic mode on for these two
  // and off for the rest.
  if (v == 9 || v == 10) s << true;
  // Versions 2 to 4 have these eleven extra bytes, and the cases for 3 and 4 check that they are
  // passed over.
  if (v >= 2 && v <= 4) s << int32_t(0) << int32_t(3) << uint8_t(1) << uint8_t(2) << uint8_t(3);
  // Six option records of nine bytes: a flag, which only the last one sets, and two integers. The
  // first integer is the record's own index, so reading the wrong record would show.
  for (int i = 0; i < 6; i++) s << (i == 5) << int32_t(i) << int32_t(1);
  if (v >= 12) s << String("player");
  if (v >= 13) s << true;
  s << int32_t(0x5a5a5a5a);  // what follows the record
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
}  // namespace

TEST(GlobalOptions, TheRecordOfVersion13AndTheOlderLayoutsItReads) {
  ThePlatformMgr.SetUsername(String("abc"));
  FrontEndProfileMgr m;
  MemStream out(true);
  m.SaveGlobalOptions(out);
  // The 52 bytes are the single fields, including the four-byte length of the name. Then come six
  // option records of nine bytes and the three letters of "abc".
  EXPECT_EQ(out.BufferSize(), 52 + 6 * 9 + 3);
  EXPECT_EQ(out.BufferSize(), m.GetGlobalOptionsSize());
  // The version, 13, low byte first, and then the mono flag, still off. The length is given
  // because the text contains zero bytes.
  EXPECT_EQ(std::string(out.Buffer(), 5), std::string("\x0d\0\0\0\0", 5));
  for (int v : {13, 12, 10, 9, 8, 4, 3, 1}) {
    SCOPED_TRACE(v);
    ThePlatformMgr.SetUsername(String("kept"));
    ThePlatformMgr.SetNetsDisabled(false);
    FrontEndProfileMgr o;
    o.SetBonusPhotosUnlocked(true);
    MemStream before(true);
    // With the changed flag cleared here, finding it set after the load can only come from the
    // load itself.
    o.SaveGlobalOptions(before);  // clears the changed flag
    const std::string bytes = OldOptions(v);
    MemStream s(true);
    s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    o.LoadGlobalOptions(s, false);
    int32_t after = 0;
    s >> after;
    EXPECT_EQ(after, 0x5a5a5a5a) << "every byte of the record read, no more";
    EXPECT_TRUE(o.GetMono());
    EXPECT_EQ(o.GetSyncOffsetRaw(), -20.0f);
    EXPECT_EQ(o.GetMusicVolume(), 5);
    EXPECT_EQ(o.GetFxVolume(), 6);
    EXPECT_EQ(o.GetCrowdVolume(), 7);
    EXPECT_TRUE(o.GetPlayedBefore(1));
    EXPECT_FALSE(o.GetPlayedBefore(0));
    EXPECT_TRUE(o.GetPlayedBefore(3)) << "loaded";
    EXPECT_EQ(o.GetSubtitles(), v >= 10);
    // A field the record lacks keeps the manager's starting value: 1 here, and 11 for the voice
    // chat volume.
    EXPECT_EQ(o.GetDefaultLeaderboardType(), v >= 4 ? 3 : 1);
    EXPECT_EQ(o.GetVoiceChatVolume(), v >= 7 ? 8 : 11);
    EXPECT_EQ(o.GetKaraokeMode(), v >= 9);
    EXPECT_EQ(o.GetRealisticMode(), v == 9 || v == 10);
    EXPECT_TRUE(o.GetBonusPhotosUnlocked()) << "the record's 0 does not take the flag back";
    EXPECT_TRUE(o.OptionsChanged()) << "and the merge is to be saved";
    EXPECT_TRUE(o.OptionsRecord(5).GetLefty());
    EXPECT_EQ(o.OptionsRecord(4).GetVocalVolume(), 4);
    EXPECT_STREQ(ThePlatformMgr.GetUsername().c_str(), v >= 12 ? "player" : "kept");
    EXPECT_EQ(ThePlatformMgr.NetsDisabled(), v >= 13);
  }
  // The name and the nets flag are global, so they are put back for the tests that follow.
  ThePlatformMgr.SetUsername(String(""));
  ThePlatformMgr.SetNetsDisabled(false);
}

TEST(GlobalOptions, TheLatencyModel) {
  FrontEndProfileMgr m;
  EXPECT_EQ(m.GetSyncOffsetRaw(), -83.0f);
  EXPECT_EQ(m.GetSongToTaskMgrMsRaw(), 69.0f);
  // The starting values hold 80 ms of excess video lag. Removing it moves the two offsets by 80 in
  // opposite directions: -83 becomes -3 and 69 becomes -11.
  m.SetExcessVideoLag(0);
  EXPECT_EQ(m.GetSyncOffsetRaw(), -3.0f);
  EXPECT_EQ(m.GetSongToTaskMgrMsRaw(), -11.0f);
  // Without a pad the offset is the raw value plus 17, so -3 gives 14.
  EXPECT_EQ(m.GetSyncOffset(-1), 14.0f);
  EXPECT_EQ(m.GetSongToTaskMgrMs(0), -33.0f);
  EXPECT_EQ(m.GetExcessVideoLag(), 0.0f);
  EXPECT_EQ(m.GetExcessAudioLag(), 0.0f);
  m.SetExcessVideoLag(25);
  EXPECT_EQ(m.GetExcessVideoLag(), 25.0f);
  EXPECT_EQ(m.GetExcessAudioLag(), 0.0f) << "the audio lag stays as it was";
  // No pad: the lag of any other controller type.
  EXPECT_EQ(m.GetPadExtraLag(-1, 0), -20.0f);
  EXPECT_EQ(m.GetExcessVideoLagNeutral(-1, true), 63.0f);
}

// A manager's start-up calibrates as the configuration says: the console's model (its fresh
// offsets, each controller's extra lag), or, as this host's data root asks, nothing for any pad,
// so that the game judges a press at the moment it was made.
TEST(GlobalOptions, TheStartUpCalibrationIsTheConsolesOrNeutral) {
  JoypadData& pad = *JoypadGetPadData(1);
  // The joypad data is shared by the whole program, so the type is kept here and restored at the
  // end.
  const JoypadType was = pad.mType;
  pad.mType = kJoypadWiiGuitar;
  // The first two rows agree because a configuration without console_latency gets the console's
  // model. In the neutral row the raw offset of -17 cancels the 17 added to it, which gives 0.
  const struct {
    const char* config;
    float sync, noPad, songToTask, guitar;
  } kCases[] = {
      {"(profile_mgr (max_bands 3))", -3, 14, -33, 37},
      {"(profile_mgr (console_latency 1))", -3, 14, -33, 37},
      {"(profile_mgr (console_latency 0))", -17, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.config);
    ScopedConfig config(c.config);
    FrontEndProfileMgr m;
    m.Init();
    EXPECT_EQ(m.GetSyncOffsetRaw(), c.sync);
    EXPECT_EQ(m.GetSyncOffset(-1), c.noPad);
    EXPECT_EQ(m.GetSongToTaskMgrMs(0), c.songToTask);
    EXPECT_EQ(m.GetSyncOffset(1), c.guitar) << "a guitar on a remote";
    // A pad without a joypad is of "any other" type.
    EXPECT_EQ(m.GetSyncOffset(2), c.noPad == 0 ? 0 : c.noPad + 20);
    m.Terminate();
  }
  pad.mType = was;
}
