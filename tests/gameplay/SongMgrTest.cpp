// The song library's entries: the first entry of a short name stays, ids and names map both ways
// (id 0 never), every metadata query answers from the entry or with its default for an unknown
// song, and a downloaded list's damaged or unsafe entries are left out while the rest load.
#include <gtest/gtest.h>

#include "SongLibraryTestUtil.h"
#include "platform/DateTime.h"
#include "script/DataContext.h"
#include "support/NoticeCatcher.h"

namespace {
// The entries differ so that a query can meet a field both present and absent: alpha carries most
// of the metadata, beta has no rank, medley has a version of 21, and unnumbered has no song id.
// The medley names gamma, which is not in this list; one test adds it later.
const char* kDiscSongs =
    "(alpha (song_id 11) (name \"Alpha\")"
    "  (song (name \"songs/alpha/alpha\") (vocal_parts 2) (mute_win_cues 1)"
    "    (tracks ((guitar 0) (bass 1) (drum (drums1 2 3)) (vocals 4))))"
    "  (rank (band 3) (guitar 2.5) (bass 0) (drum 4) (vocals 1))"
    "  (version 3) (venue arena) (bank \"sfx/alpha_bank\") (song_scroll_speed 2300) (preview 15000 45000.5)"
    "  (guide_pitch_volume -3) (tuning_offset_cents 12.5) (date_released \"2009-06-08\")"
    "  (singer female male) (songtype rock) (loading_sounds \"intro.wav\" \"outro.wav\") (new_mg_console 1))"
    "(beta (song_id 12) (name \"Beta\") (song (name \"songs/beta/beta\")) (tutorial 1) (vocal_harmony 1)"
    "  (alternate_path \"alt/\") (tri_frame 3))"
    "(medley (song_id 13) (name \"Medley\") (song (name \"songs/medley/medley\"))"
    "  (medley_contains_songs alpha gamma) (fake 1) (bonus 1) (version 21))"
    "(unnumbered (name \"No Id\") (song (name \"songs/tutorial/t\")))";

// The list goes in with Load's default content and location, as the game's own data. That is why
// unnumbered is accepted here without an id, while a downloaded entry without one is left out.
class SongMgrTest : public SongLibraryTest {
 protected:
  // The base SetUp must run first because it initialises the library that Load fills. A wrong
  // count is a fatal failure, so the test body does not run on a half-filled library.
  void SetUp() override {
    SongLibraryTest::SetUp();
    ASSERT_EQ(Load(kDiscSongs), 4);
  }
};
}  // namespace

TEST_F(SongMgrTest, TheFirstEntryOfAShortNameStaysAndTheLaterOneIsInNoMap) {
  // Two entries are read but the result is 1, because Load counts the songs added and the second
  // alpha is turned away.
  EXPECT_EQ(Load("(alpha (song_id 99) (name \"Second Alpha\")) (gamma (song_id 14) (name \"Gamma\"))"), 1);
  EXPECT_EQ(LibrarySongs(), (std::vector<std::string>{"alpha", "beta", "medley", "unnumbered", "gamma"}));
  EXPECT_STREQ(Lib().SongName("alpha"), "Alpha");
  EXPECT_EQ(Lib().GetSongIDFromShortName("alpha"), 11);
  // The rejected entry must not leave its id behind: 99 finds neither a song nor a name, and alpha
  // still answers with 11.
  EXPECT_FALSE(Lib().HasSong(99));
  EXPECT_EQ(Lib().GetShortNameFromSongID(99), Symbol());
  // Each entry learns where it came from.
  EXPECT_TRUE(Lib().IsOnDisc("alpha"));
  // Node 0 of the array is the tag song_location itself, so the value sits at index 1. The 2 is
  // the location of the game's own data.
  EXPECT_EQ(Lib().Data("alpha")->FindArray("song_location")->Int(1), 2);
}

TEST_F(SongMgrTest, IdsAndNamesMapBothWaysAndIdZeroNamesNoSong) {
  EXPECT_EQ(Lib().GetShortNameFromSongID(12), Symbol("beta"));
  EXPECT_EQ(Lib().GetSongIDFromShortName("beta"), 12);
  EXPECT_TRUE(Lib().HasSong(12));
  // HasSong takes an id or a name. A song without an id can be found by name only.
  EXPECT_TRUE(Lib().HasSong(Symbol("unnumbered")));
  EXPECT_FALSE(Lib().HasSong(0));
  EXPECT_EQ(Lib().GetShortNameFromSongID(0), Symbol());
  // 0 is the answer both for a song without an id and for a name the library lacks, so a caller
  // cannot tell the two apart by the id alone.
  EXPECT_EQ(Lib().GetSongIDFromShortName("unnumbered"), 0);
  EXPECT_EQ(Lib().GetSongIDFromShortName("nosuch"), 0);
  // Two entries of one id: the id names the later one, and both keep the id.
  Load("(delta (song_id 12) (name \"Delta\"))");
  // With a shared id the round trip is not symmetric: beta gives 12, but 12 gives delta, since the
  // later entry replaced beta in the map from ids to names.
  EXPECT_EQ(Lib().GetShortNameFromSongID(12), Symbol("delta"));
  EXPECT_EQ(Lib().GetSongIDFromShortName("beta"), 12);
  EXPECT_EQ(Lib().GetSongIDFromShortName("delta"), 12);
  // A claimed id resolves both ways but is no song, and outlives a refresh.
  Lib().TakeSongID("chapter_3", 503);
  EXPECT_EQ(Lib().GetShortNameFromSongID(503), Symbol("chapter_3"));
  EXPECT_EQ(Lib().GetSongIDFromShortName("chapter_3"), 503);
  // Resolving an id to a name is therefore no proof that a song exists; HasSong has to be asked.
  EXPECT_FALSE(Lib().HasSong(503));
  // The start of a refresh drops the songs and their ids, so 11 no longer resolves, while the
  // claimed 503 still does.
  Lib().ContentStarted();
  EXPECT_EQ(Lib().NumSongs(), 0);
  EXPECT_FALSE(Lib().HasSong(Symbol("alpha")));
  EXPECT_EQ(Lib().GetShortNameFromSongID(11), Symbol());
  EXPECT_EQ(Lib().GetShortNameFromSongID(503), Symbol("chapter_3"));
}

TEST_F(SongMgrTest, MetadataComesFromTheEntry) {
  EXPECT_STREQ(Lib().SongPath("alpha"), "songs/alpha/alpha");
  EXPECT_STREQ(Lib().MidiFile("alpha"), "songs/alpha/alpha.mid");
  EXPECT_STREQ(Lib().SongFilePath("alpha", ".bik"), "songs/alpha/alpha.bik");
  EXPECT_STREQ(Lib().SongDirPath("alpha"), "songs/alpha");
  EXPECT_STREQ(Lib().GetAlbumArtPath("alpha"), "songs/alpha/alpha_keep.png");
  // The alternate path is the root of the song's own folder.
  EXPECT_STREQ(Lib().SongFilePath("beta", ".mid"), "alt/beta/beta.mid");
  EXPECT_STREQ(Lib().Bank("alpha"), "sfx/alpha_bank");
  EXPECT_EQ(Lib().Venue("alpha"), Symbol("arena"));
  // An entry without a venue gets the same default, brix, as a song the library does not know.
  EXPECT_EQ(Lib().Venue("beta"), Symbol("brix"));
  EXPECT_FLOAT_EQ(Lib().SongScrollSpeed("alpha"), 2300.0f);
  EXPECT_FLOAT_EQ(Lib().GetSongGuidePitchVolume("alpha"), -3.0f);
  EXPECT_FLOAT_EQ(Lib().TuningOffset("alpha"), 12.5f);
  float start = -1, end = -1;
  Lib().SongPreviewTimes("alpha", start, end);
  EXPECT_FLOAT_EQ(start, 15000.0f);
  EXPECT_FLOAT_EQ(end, 45000.5f);
  // Both values are set back to -1 because alpha's times are still in them. Beta has no preview,
  // so a start of -1 shows that nothing was carried over or made up.
  start = end = -1;
  Lib().SongPreviewTimes("beta", start, end);
  EXPECT_FLOAT_EQ(start, -1.0f);
  DateTime date;
  Lib().DateReleased("alpha", date);
  EXPECT_EQ(date.Year(), 2009);
  EXPECT_EQ(date.Month(), 6);
  EXPECT_EQ(date.Day(), 8);
  // Alpha has a release date but no recording date. The query reports that by returning false, and
  // the year the caller passed in stays 2001.
  DateTime unchanged(2001, 2, 3, 0, 0, 0);
  EXPECT_FALSE(Lib().DateRecorded("alpha", unchanged));
  EXPECT_TRUE(Lib().DateReleased("alpha", date));
  EXPECT_EQ(unchanged.Year(), 2001);
  EXPECT_TRUE(Lib().MuteWinCues("alpha"));
  EXPECT_FALSE(Lib().MuteWinCues("beta"));
  EXPECT_EQ(Lib().Tri_Frame("alpha"), 0);
  EXPECT_EQ(Lib().Tri_Frame("beta"), 3);
  // The drum entry holds a nested list, (drums1 2 3), where guitar has a bare number. The answer
  // is 2, the first number in that list.
  EXPECT_EQ(Lib().TrackNumOfInstrument("alpha", "drum"), 2);
  // A missing instrument needs -1, because 0 is a real track number, here the guitar's.
  EXPECT_EQ(Lib().TrackNumOfInstrument("alpha", "keys"), -1);
  EXPECT_EQ(Lib().GetNumVocalParts("alpha"), 2);
  // A known song that does not give its vocal parts counts as having one; an unknown song has 0.
  EXPECT_EQ(Lib().GetNumVocalParts("beta"), 1);
  EXPECT_FLOAT_EQ(Lib().SongPartRank("alpha", "guitar"), 2.5f);
  EXPECT_FLOAT_EQ(Lib().SongPartRank("alpha", "drum"), 4.0f);
  // Without "rank" every part plays at rank 1.
  EXPECT_FLOAT_EQ(Lib().SongPartRank("beta", "bass"), 1.0f);
  // Alpha lists bass with rank 0, and a rank of 0 means the song has no such part.
  EXPECT_FALSE(Lib().PartPlaysInSong("alpha", "bass"));
  EXPECT_TRUE(Lib().PartPlaysInSong("beta", "bass"));
  EXPECT_FALSE(Lib().PartPlaysInSong("beta", "none"));
  EXPECT_EQ(Lib().GetVersion("alpha"), 3);
  EXPECT_TRUE(Lib().CheckVersion("alpha"));
  // Version 3 passes and the medley's 21 does not, so the highest version accepted lies somewhere
  // from 3 to 20.
  EXPECT_FALSE(Lib().CheckVersion("medley"));
  EXPECT_TRUE(Lib().IsTutorial("beta"));
  EXPECT_TRUE(Lib().IsPrivate("beta"));
  // The medley is private without a tutorial field, so beta's reason is not the only one.
  EXPECT_TRUE(Lib().IsPrivate("medley"));
  EXPECT_FALSE(Lib().IsPrivate("alpha"));
  EXPECT_TRUE(Lib().IsBonus("medley"));
  EXPECT_FALSE(Lib().IsDownload("alpha"));
  EXPECT_TRUE(Lib().IsRanked("alpha"));
  // Beta's parts answer with rank 1, yet the song is not ranked: the default rank does not stand
  // in for a rank block.
  EXPECT_FALSE(Lib().IsRanked("beta"));
  EXPECT_TRUE(Lib().IsMedley("medley"));
  EXPECT_TRUE(Lib().IsInMedley("alpha", "medley"));
  EXPECT_FALSE(Lib().IsInMedley("beta", "medley"));
  // Beta has no list of contained songs, so it contains none, whatever song is asked about.
  EXPECT_FALSE(Lib().IsInMedley("alpha", "beta"));
  EXPECT_TRUE(Lib().UsesNewMarrowgateConsole("alpha"));
  // The singer field holds two values, female and male; matching the second shows that the whole
  // list is searched.
  EXPECT_TRUE(Lib().IsSinger("alpha", "male"));
  EXPECT_FALSE(Lib().IsSinger("alpha", "choir"));
  EXPECT_TRUE(Lib().IsSongType("alpha", "rock"));
  EXPECT_EQ(Lib().GetNumSoundCategoryEntries("alpha", "loading_sounds"), 2);
  // Indexes count the files and not the tag, so 1 is the second file, outro.wav, joined to the
  // song's folder. With two files, index 2 is past the end and gives an empty string.
  EXPECT_STREQ(Lib().GetSoundCategoryEntry("alpha", "loading_sounds", 1), "songs/alpha/outro.wav");
  EXPECT_STREQ(Lib().GetSoundCategoryEntry("alpha", "loading_sounds", 2), "");
}

TEST_F(SongMgrTest, VocalHarmonyNeedsTheVocalsPart) {
  // Two parts in the audio block; or one, with the entry saying so; never with a vocals rank of 0.
  EXPECT_TRUE(Lib().HasVocalHarmony("alpha"));
  EXPECT_TRUE(Lib().HasVocalHarmony("beta"));
  EXPECT_FALSE(Lib().HasVocalHarmony("medley"));
  // This entry claims harmony in both ways, with three vocal parts and the flag, so only its
  // vocals rank of 0 can make the answer false.
  Load("(mute (song_id 20) (song (name \"s/m\") (vocal_parts 3)) (rank (band 1) (vocals 0)) (vocal_harmony 1))");
  EXPECT_FALSE(Lib().HasVocalHarmony("mute"));
}

TEST_F(SongMgrTest, AnUnknownSongGetsEveryDefault) {
  Symbol u("nosuch");
  EXPECT_EQ(Lib().Data(u), nullptr);
  EXPECT_EQ(Lib().SongAudioData(u), nullptr);
  EXPECT_STREQ(Lib().SongName(u), "");
  EXPECT_STREQ(Lib().SongPath(u), "");
  EXPECT_STREQ(Lib().MidiFile(u), "");
  EXPECT_STREQ(Lib().SongFilePath(u, ".mid"), "");
  EXPECT_STREQ(Lib().GetAlbumArtPath(u), "");
  EXPECT_STREQ(Lib().Bank(u), "");
  EXPECT_STREQ(Lib().GetSoundCategoryEntry(u, "loading_sounds", 0), "");
  EXPECT_EQ(Lib().Venue(u), Symbol("brix"));
  EXPECT_FLOAT_EQ(Lib().SongPartRank(u, "guitar"), 1.0f);
  EXPECT_FLOAT_EQ(Lib().SongScrollSpeed(u), 0.0f);
  // An unknown song counts as a download and not as a disc song, so a true answer here does not
  // mean that the library has it.
  EXPECT_TRUE(Lib().IsDownload(u));
  EXPECT_FALSE(Lib().IsOnDisc(u));
  EXPECT_FALSE(Lib().CheckVersion(u));
  EXPECT_FALSE(Lib().IsRanked(u));
  EXPECT_FALSE(Lib().IsTutorial(u));
  EXPECT_FALSE(Lib().HasVocalHarmony(u));
  EXPECT_FALSE(Lib().MuteWinCues(u));
  EXPECT_EQ(Lib().GetNumVocalParts(u), 0);
  EXPECT_EQ(Lib().GetNumSoundCategoryEntries(u, "loading_sounds"), 0);
  EXPECT_EQ(Lib().Tri_Frame(u), 0);
  EXPECT_EQ(Lib().TrackNumOfInstrument(u, "guitar"), -1);
  // This is a null pointer, unlike the empty strings of the path queries above, so callers must
  // check it before using it as text.
  EXPECT_EQ(Lib().ContentName(u), nullptr);
  // An unknown song also counts as mounted; code that waits for a song's files must check
  // separately that the song exists.
  EXPECT_TRUE(Lib().IsSongMounted(u));
}

TEST_F(SongMgrTest, TheScriptReachesTheLibraryAsSongMgr) {
  // The five commands are read into one array, and each is then run by its index. Reading alone
  // does not run them.
  DataArray* r = DataReadString("{song_mgr song_name alpha} {song_mgr song_part_rank alpha drum}"
                                " {song_mgr venue beta} {song_mgr has_song nosuch} {song_mgr num_vocal_parts alpha}");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->Command(0)->Execute().Str(), "Alpha");
  EXPECT_FLOAT_EQ(r->Command(1)->Execute().Float(), 4.0f);
  EXPECT_EQ(r->Command(2)->Execute().Sym(), Symbol("brix"));
  // A yes or no answer reaches the script as an integer, so a song not found is 0.
  EXPECT_EQ(r->Command(3)->Execute().Int(), 0);
  EXPECT_EQ(r->Command(4)->Execute().Int(), 2);
  r->Release();
}

TEST_F(SongMgrTest, ALibraryWhoseContentsStayMountedJoinsTheContentFolderToEachPath) {
  // This is a plain SongMgr, not the console's library used elsewhere in these tests. It puts the
  // folder given to AddSongData in front of the names: dlc/content and one/one become
  // dlc/content/one/one.
  SongMgr base;
  DataArray* songs = DataReadString("(one (song_id 1) (song (name \"one/one\")) (song_vocals (name \"one/v\")))");
  EXPECT_EQ(base.AddSongData(songs, "dlc/content", kContentLocFlash), 1);
  EXPECT_STREQ(base.SongPath("one"), "dlc/content/one/one");
  // The joined path is in the entry's own data, and the song_vocals block gets it as well as the
  // main one.
  EXPECT_STREQ(base.Data("one")->FindArray("song_vocals")->FindArray("name")->Str(1), "dlc/content/one/v");
  songs->Release();
}

TEST_F(SongMgrTest, ADebugOverrideOrAVocalsOnlyEditingModePicksAnotherAudioBlock) {
  // Each block names a different path, so SongPath shows which one was chosen. The list is loaded
  // once, and the answers follow the variable from then on, so the choice is made at the query and
  // not at loading.
  Load("(both (song_id 30) (song (name \"s/full\")) (song_vocals (name \"s/vox\")) (practice (name \"s/slow\")))");
  EXPECT_STREQ(Lib().SongPath("both"), "s/full");
  *DataVariable("force_song_block") = DataNode(Symbol("practice"));
  EXPECT_STREQ(Lib().SongPath("both"), "s/slow");
  // A block the song lacks leaves its own.
  *DataVariable("force_song_block") = DataNode(Symbol("nosuch"));
  EXPECT_STREQ(Lib().SongPath("both"), "s/full");
  *DataVariable("force_song_block") = DataNode(Symbol());
  EXPECT_STREQ(Lib().SongPath("both"), "s/full");
}

// ---- Downloaded lists are outside data ------------------------------------------------------------

TEST_F(SongMgrTest, ADownloadedEntryThatIsDamagedOrLeavesItsContentIsLeftOutAndTheRestLoad) {
  struct {
    const char* entry;
    // Some rows give only part of the message, such as the bank row, which stops before the file's
    // name.
    const char* notice;
  } cases[] = {
      {"(noid (name \"N\") (song (name \"dlc/HOST/001/content/songs/noid/noid\")))", "noid is left out: it has no song id"},
      {"(zero (song_id 0) (song (name \"dlc/HOST/001/content/songs/z/z\")))", "zero is left out: it has no song id"},
      {"(up (song_id 40) (song (name \"dlc/HOST/001/content/../../../etc/x\")))", "up is left out: a path leaves its content"},
      {"(abs (song_id 41) (song (name \"/etc/passwd\")))", "abs is left out: a path leaves its content"},
      {"(plain (song_id 42) (song (name \"songs/demo/demo\")))", "songs/demo/demo is not in a content's dlc/NAME/ folder"},
      {"(nocontent (song_id 43) (song (name \"dlc/HOST/1/content/songs/x\")))", "is not in a content's dlc/NAME/ folder"},
      {"(short (song_id 50) (song (name \"songs/x\")))", "short is left out: a path is outside its content"},
      {"(noname (song_id 44) (song (tracks ((guitar 0)))))", "noname is left out: its audio block names no files"},
      {"(midi (song_id 45) (song (name \"dlc/HOST/001/content/m\") (midi_file \"../../m.mid\")))",
       "midi is left out: a path leaves its content"},
      {"(alt (song_id 46) (song (name \"dlc/HOST/001/content/a\")) (alternate_path \"/tmp/\"))",
       "alt is left out: its alternate path leaves its content"},
      {"(sound (song_id 47) (song (name \"dlc/HOST/001/content/s\")) (loading_sounds \"ok.wav\" \"../../x.wav\"))",
       "sound is left out: a file leaves its content: ../../x.wav"},
      {"(bank (song_id 48) (song (name \"dlc/HOST/001/content/b\")) (bank \"c:/bank\"))", "bank is left out: a file leaves"},
      {"(\"quoted\" (song_id 49))", "entry 1 has no short name"},
      // What the song's audio block holds is read, and so run, when the song loads.
      {"(code (song_id 51) (song (name \"dlc/HOST/001/content/c\") (midi_file {exit 3})))", "code is left out: it holds script code"},
      {"(var (song_id 52) (song (name \"dlc/HOST/001/content/v\") (tracks ((guitar $pad)))))", "var is left out: it holds script code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // A new catcher for each row keeps a notice from an earlier row from satisfying this one.
    NoticeCatcher notices;
    // The good entry comes first, so the damaged one is entry 1 counting from 0, which is the
    // number the row without a short name expects.
    std::string list = std::string("(good (song_id 1001) (song (name \"dlc/HOST/001/content/songs/good/good\"))) ") + c.entry;
    // This empties the library of the disc songs and of the previous row's good song. Without it
    // the second row's good would be a duplicate name and the count would be 0 instead of 1.
    Lib().ContentStarted();
    EXPECT_EQ(Load(list, "HOST/001", kContentLocFlash), 1);
    EXPECT_EQ(LibrarySongs(), std::vector<std::string>{"good"});
    EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
  }
}

TEST_F(SongMgrTest, ADownloadedSongOfTheSameNameAsOneOfTheGamesOwnLeavesTheOwnOne) {
  // The entry has an id and a path inside its content, so the name already taken by the disc song
  // is what keeps it out.
  EXPECT_EQ(Load("(alpha (song_id 11) (name \"Fake Alpha\") (song (name \"dlc/HOST/001/content/a/a\")))", "HOST/001",
                 kContentLocFlash),
            0);
  EXPECT_STREQ(Lib().SongPath("alpha"), "songs/alpha/alpha");
  EXPECT_TRUE(Lib().IsOnDisc("alpha"));
}
