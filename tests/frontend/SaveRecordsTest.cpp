// The save file's fixed-size records: symbol fields and padding, the gameplay options, the song
// status with its upload queue, the accomplishment progress, and which upload errors are shown.
// Every record is as long as its size for the version, whatever it holds, and damage keeps what a
// record held.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/AccomplishmentProgress.h"
#include "frontend/SkyhallOpCompleteMsg.h"
#include "frontend/SongStatusMgr.h"
#include "frontend/UploadErrorMgr.h"
#include "frontend/shell/ShellNet.h"
#include "gameplay/GameplayOptions.h"
#include "gameplay/NetSession.h"
#include "gameplay/SongMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "util/MemStream.h"
#include "util/Symbol.h"

namespace {
// The save file's stream: little-endian.
std::string RecordBytes(const FixedSizeSaveable& record) {
  MemStream s(true);
  record.Save(s);
  // The length is passed explicitly because records are full of zero bytes, and a string built
  // from the pointer alone would end at the first of them.
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

// Holds a record's bytes in a stream rewound to the start, so that a later Tell() is the number of
// bytes a read has consumed. Tests compare that with SaveSize to show that a read stops where the
// next record begins.
struct RecordReader {
  explicit RecordReader(const std::string& bytes) : s(true) {
    s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
  }
  MemStream s;
};

std::string HexOf(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned so that the shift gives an index from 0 to 15. A signed 0x88
  // would shift to a negative index. Here it gives "88".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Overwrites four bytes in place, in the host's byte order, without changing the string's length.
// The caller must keep at + 4 within the string.
void SetInt32At(std::string& bytes, size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// What the profiles' uploads asked of the online service.
struct FakeGateway {
  // One recorded call for each upload, with its arguments as they were passed. The lists are
  // static because the service hooks are set without any object of this struct, so Install empties
  // them to keep one test's calls out of the next.
  struct Score {
    std::string song;
    int type, difficulty, score, total, pad, players;
  };
  static inline std::vector<Score> sScores;
  static inline std::vector<std::pair<int, int>> sHardCore;  // id, level
  static inline int sCancels = 0;
  static void Install() {
    sScores.clear();
    sHardCore.clear();
    sCancels = 0;
    // The hook only records the call and never answers it. An upload therefore stays in flight
    // until the test itself calls AnswerCall, which lets a test look at the state in between.
    TheShellNetServices.submitPlayerScore = [](Symbol song, ScoreType type, int difficulty, int score, int total,
                                               int pad, int players, Cvn::Object*) {
      sScores.push_back({song.Str(), type, difficulty, score, total, pad, players});
    };
    TheShellNetServices.updatePlayerHardCoreStatus = [](Profile*, int id, int level, Cvn::Object*) {
      sHardCore.push_back({id, level});
    };
    TheShellNetServices.cancelOutstandingCalls = [](Cvn::Object*) { sCancels++; };
  }
  // Puts default-made services in place of the recording hooks. The recorded lists stay as they
  // are until the next Install.
  static void Remove() { TheShellNetServices = ShellNetServices(); }
};

// Plays the service's reply to a recorded call. A failure carries error code 3, a success 0. The
// data value goes back to the receiver, and the accomplishment record matches it with the
// request's id. The receiver must report the message as handled, even when the answer comes late.
void AnswerCall(Cvn::Object& receiver, bool success, int data) {
  SkyhallOpCompleteMsg msg(success, success ? 0 : 3, DataNode(data));
  EXPECT_EQ(receiver.Handle(msg, false).Int(), 1);
}
}  // namespace

// ---- Symbol fields and padding -------------------------------------------------------------------

TEST(SaveFields, SymbolFieldsAreFiftyBytesAndLongerTextsStayInStep) {
  // A field is a four-byte length and the text, padded to 50 bytes. A text of 46 fills it exactly
  // (4 + 46 = 50). One of 47 makes the field 51 bytes and one of 80 makes it 84, because the text
  // is written whole and not cut.
  const struct {
    size_t length;
    size_t field;
  } kCases[] = {{0, 50}, {3, 50}, {46, 50}, {47, 51}, {80, 84}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'x');
    MemStream s(true);
    FixedSizeSaveable::SaveSymbol(s, Symbol(text.c_str()));
    // A marker behind the field: it reads back correctly only if LoadSymbol consumes exactly as
    // many bytes as SaveSymbol wrote.
    s << int32_t(0x1234);
    ASSERT_EQ(size_t(s.BufferSize()), c.field + 4);
    // The literal's three zeros and its terminator make four bytes, and the first is replaced by
    // the length. That is the little-endian count for every length in the table, since all are
    // below 256.
    EXPECT_EQ(HexOf(std::string(s.Buffer(), 4)), HexOf(std::string("\0\0\0", 4).replace(0, 1, 1, char(c.length))));
    // What follows the text is zeros up to the field's end: 43 of them for a text of 3 (50 - 4 -
    // 3), and none from 46 on.
    EXPECT_EQ(std::string(s.Buffer() + 4 + c.length, c.field - 4 - c.length), std::string(c.field - 4 - c.length, '\0'));
    s.Seek(0, BinStream::kSeekBegin);
    Symbol back;
    FixedSizeSaveable::LoadSymbol(s, back);
    int32_t after = 0;
    s >> after;
    EXPECT_EQ(std::string(back.Str()), text);
    EXPECT_EQ(after, 0x1234) << "the bytes behind the field are read in step";
  }
}

TEST(SaveFields, TheRecordsReaderRefusesAFieldLongerThanItsFiftyBytes) {
  MemStream s(true);
  // 47 is the shortest text that no longer fits, since 4 + 47 is 51. SaveSymbol still writes it
  // and LoadSymbol would take it, but ReadSymbolField refuses it and leaves the caller's symbol
  // alone.
  FixedSizeSaveable::SaveSymbol(s, Symbol(std::string(47, 'y').c_str()));
  s.Seek(0, BinStream::kSeekBegin);
  Symbol sym("kept");
  EXPECT_EQ(FixedSizeSaveable::ReadSymbolField(s, sym), FixedSizeSaveable::kLoadSymbolTooLong);
  EXPECT_STREQ(sym.Str(), "kept");
}

TEST(SaveFields, PaddingWritesAndSkipsExactlyWhatItIsAskedFor) {
  // A negative count must behave like zero in both directions, so that PadStream and DepadStream
  // stay a matching pair for any count.
  for (int n : {-5, 0, 1, 1024, 1025, 2500}) {
    SCOPED_TRACE(n);
    MemStream s(true);
    FixedSizeSaveable::PadStream(s, n);
    ASSERT_EQ(s.BufferSize(), n > 0 ? n : 0);
    EXPECT_EQ(std::string(s.Buffer(), size_t(s.BufferSize())), std::string(size_t(s.BufferSize()), '\0'));
    s << int32_t(7);
    s.Seek(0, BinStream::kSeekBegin);
    FixedSizeSaveable::DepadStream(s, n);
    int32_t v = 0;
    s >> v;
    EXPECT_EQ(v, 7);
  }
}

// ---- Gameplay options ----------------------------------------------------------------------------

namespace {
// A profile manager that answers only what the options need: 12 slider steps, so the steps that
// can be held are 0 to 11. The other overrides are there because the base class asks for them.
struct SliderSteps : public ProfileMgr {
  GameplayOptions* GetGameplayOptionsFromUser(LocalBandUser*) override { return nullptr; }
  Profile* GetSaveData(LocalBandUser*) override { return nullptr; }
  Profile* GetProfile(LocalUser*) override { return nullptr; }
  std::vector<Profile*> GetSignedIn() override { return {}; }
  void GetUsersWhoCanOwnBands(std::vector<LocalBandUser*>&, bool) override {}
  int GetMaxBands() const override { return 0; }
  int GetSliderStepCount() const override { return 12; }
};
}  // namespace

TEST(GameplayOptionsRecord, NineBytesSetOnlyByChangesWithinTheSlidersSteps) {
  SliderSteps steps;
  // The options' setters check a volume against the slider steps of the global manager, so it must
  // be in place before the first of them is called.
  TheProfileMgr = &steps;
  GameplayOptions o;
  EXPECT_EQ(o.GetVocalVolume(), 11);
  EXPECT_FALSE(o.IsDirty());
  // 12 is the first step past the end, since 12 steps run from 0 to 11, and -1 is the first below
  // the start.
  for (int bad : {12, -1}) o.SetVocalVolume(bad);
  o.SetVocalVolume(11);
  o.SetLefty(false);
  EXPECT_FALSE(o.IsDirty()) << "a step outside the slider, or a value already held, changes nothing";
  o.SetVocalVolume(7);
  EXPECT_TRUE(o.IsDirty());
  o.SetLefty(true);
  o.SetVocalStyle(2);
  // Byte by byte: 01 is lefty, 07000000 the vocal volume 7 and 02000000 the vocal style 2, both
  // little-endian. That makes 1 + 4 + 4 = 9 bytes.
  EXPECT_EQ(HexOf(RecordBytes(o)), "010700000002000000");
  EXPECT_FALSE(o.IsDirty()) << "saving clears the flag";
  // A copy takes the values, not the flag.
  o.SetVocalStyle(3);
  // The style was changed after the save, so the source is dirty again here. Otherwise a clean
  // copy would prove nothing.
  GameplayOptions copy(o);
  EXPECT_EQ(copy.GetVocalStyle(), 3);
  EXPECT_FALSE(copy.IsDirty());

  // Loaded at every version; a lefty byte of 2 is true; version 0 has no style.
  GameplayOptions back;
  for (int v = 1; v <= 47; v++) {
    // The record holds lefty 2, volume 5 and style 1. The same nine bytes must load at each
    // version from 1 to 47.
    RecordReader r(std::string("\x02\x05\0\0\0\x01\0\0\0", 9));
    ASSERT_EQ(back.Read(r.s, v), FixedSizeSaveable::kLoadOK);
    EXPECT_EQ(r.s.Tell(), GameplayOptions::SaveSize(v));
    EXPECT_TRUE(back.GetLefty());
    EXPECT_EQ(back.GetVocalStyle(), 1);
  }
  // Version 0's record is five bytes, lefty and volume only. The style checked below is therefore
  // the 1 that the loop's last load left behind.
  RecordReader old(std::string("\x00\x04\0\0\0", 5));
  ASSERT_EQ(back.Read(old.s, 0), FixedSizeSaveable::kLoadOK);
  EXPECT_EQ(back.GetVocalVolume(), 4);
  EXPECT_EQ(back.GetVocalStyle(), 1) << "kept from before";
  // A record that breaks off keeps the options.
  RecordReader cut(std::string("\x00\x02\0", 3));
  // The three bytes hold lefty and half of the volume. The read fails before anything is taken
  // over, so the volume is still the 4 of the load before.
  EXPECT_EQ(back.Read(cut.s, 47), FixedSizeSaveable::kLoadTruncated);
  EXPECT_EQ(back.GetVocalVolume(), 4);

  // The scripts' messages.
  DataArray* set = DataReadString("(options set_vocal_volume 3)");
  // DataReadString returns a list of everything in the text, so Array(0) is the message itself.
  // The outer list is the one to release.
  o.Handle(set->Array(0), false);
  set->Release();
  EXPECT_EQ(o.GetVocalVolume(), 3);
  DataArray* get = DataReadString("(options get_lefty)");
  EXPECT_EQ(o.Handle(get->Array(0), false).Int(), 1);
  get->Release();
  // The manager lives on this test's stack, so the global must let go of it before the test
  // returns.
  TheProfileMgr = nullptr;
}

// ---- Song status ---------------------------------------------------------------------------------

namespace {
class SongStatusTest : public testing::Test {
 protected:
  // The configuration is set up in the constructor because SetUp starts the song manager, and
  // gtest runs the constructor first. As a member it also outlasts TearDown, which terminates the
  // manager.
  SongStatusTest() : mConfig("(song_mgr (alt_dir \"songs\")) (song_groupings (rank (t (band t))))") {}
  void SetUp() override {
    TheSongMgr->Init();
    DataArray* songs = DataReadString(
        "(disc_a (song_id 11) (song (name \"s/a\")))"
        "(disc_b (song_id 12) (song (name \"s/b\")))"
        "(dlc_c (song_id 13) (song (name \"s/c\")) (downloaded 1))");
    // The library knows three songs: 11 and 12 on the disc and 13 as a download. Tests use ids
    // such as 77 and 99 for songs it does not know.
    TheSongMgr->AddSongData(songs, ".", kContentLocRoot);
    songs->Release();
    mOldState = TheContentMgr->State();
    // Uploads are held back while content is being refreshed, so the state is set to done for the
    // tests. The old state is kept because the content manager is shared with other tests.
    TheContentMgr->SetState(ContentMgr::kDone);
    FakeGateway::Install();
  }
  void TearDown() override {
    FakeGateway::Remove();
    TheContentMgr->SetState(mOldState);
    TheSongMgr->Terminate();
  }
  ScopedConfig mConfig;
  ContentMgr::RefreshState mOldState = ContentMgr::kNeverRefreshed;
};

// The list as version 41 and before wrote it: 14 bytes a score type, no best stars.
std::string OldList(const std::vector<SongStatus>& entries) {
  // Writes the count, the entries and then padding to the full 2000. An old entry is 96 bytes: the
  // id twice (8), six score types of 14 bytes (84) and the flags (4). A type's 14 bytes are score
  // 4, difficulty 1, players 4, pending 1 and stars 4.
  MemStream s(true);
  s << int32_t(entries.size());
  for (const SongStatus& e : entries) {
    s << int32_t(e.mSongID) << int32_t(e.mSongID);
    for (const SongStatus::Best& b : e.mTypes) {
      s << int32_t(b.mScore) << uint8_t(b.mDifficulty) << int32_t(b.mPlayers) << b.mUploadPending
        << int32_t(b.mStars);
    }
    s << int32_t(e.mFlags);
  }
  // Unused entries are zeros, which keeps the list at 4 + 2000 * 96 bytes however many songs it
  // holds.
  FixedSizeSaveable::PadStream(s, (2000 - int(entries.size())) * 96);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
}  // namespace

TEST_F(SongStatusTest, TheListIsItsSizeAtEveryVersionAndOldEntriesTakeTheirStarsAsBest) {
  FrontEndSongStatusMgr songs(nullptr, TheSongMgr);
  songs.UpdateSong(11, kScoreGuitar, 5000, 2, 1, 4, true);
  songs.UpdateSong(12, kScoreBand, 900, 3, 4, 5, false);
  songs.UpdateSong(11, kScoreGuitar, 100, 1, 1, 5, true);  // best stars 5, score 5000 with 4 stars
  songs.SetSongStatusFlag(Symbol("disc_b"), 8);
  const std::string current = RecordBytes(songs);
  // One entry, by its bytes: the key, the id, the guitar's block at 8 + 2 * 18.
  ASSERT_EQ(int(current.size()), FrontEndSongStatusMgr::SaveSize(47));
  // The count 2, then the first entry's key and id, both 11 (0b).
  EXPECT_EQ(HexOf(current.substr(0, 12)), "020000000b0000000b000000");
  // The guitar's block is the third, after two of 18 bytes. It reads: score 5000 (88130000),
  // difficulty 2, players 1, no upload pending, 4 stars with that score, and best stars 5, which
  // came from the later result of 100 points.
  EXPECT_EQ(HexOf(current.substr(4 + 8 + 2 * 18, 18)), "8813000002010000000004000000" "05000000");
  // The entries are copied out so that OldList can write the same songs in the old layout.
  std::vector<SongStatus> entries = {*songs.GetSongStatus(11), *songs.GetSongStatus(12)};

  for (int v = 41; v <= 47; v++) {
    SCOPED_TRACE(v);
    // Version 41 is the last with the old layout. Every later one reads the same bytes, so only
    // the version number passed to Read changes.
    const std::string bytes = v < 42 ? OldList(entries) : current;
    ASSERT_EQ(int(bytes.size()), FrontEndSongStatusMgr::SaveSize(v));
    FrontEndSongStatusMgr back(nullptr, TheSongMgr);
    RecordReader r(bytes);
    ASSERT_EQ(back.Read(r.s, v), FixedSizeSaveable::kLoadOK);
    EXPECT_EQ(r.s.Tell(), FrontEndSongStatusMgr::SaveSize(v));
    EXPECT_EQ(back.GetScore(11, kScoreGuitar), 5000);
    EXPECT_EQ(back.GetBestStars(11, kScoreGuitar), v < 42 ? 4 : 5) << "before 42 the best stars are the stars";
    EXPECT_TRUE(back.GetSongStatusFlag(Symbol("disc_b"), 8));
    EXPECT_TRUE(back.IsUploadPending(12, kScoreBand));
    if (v >= 42) { EXPECT_EQ(RecordBytes(back), current) << "a round trip is byte-exact"; }
  }
  // 4 + 2000 * 96 for the old layout and 4 + 2000 * 120 for the current one, whose six score types
  // each gained four bytes of best stars.
  EXPECT_EQ(FrontEndSongStatusMgr::SaveSize(0), 192004);
  EXPECT_EQ(FrontEndSongStatusMgr::SaveSize(47), 240004);
}

TEST_F(SongStatusTest, AResultRaisesTheBestOnlyWhenItBeatsTheScore) {
  FrontEndSongStatusMgr songs(nullptr, TheSongMgr);
  // The starting point for the steps: 1000 points with 3 stars, marked for upload.
  EXPECT_TRUE(songs.UpdateSong(11, kScoreDrum, 1000, 1, 2, 3, false));
  // bestStars is the most stars of any result, while starsOfBest belongs to the result with the
  // highest score. The two part as soon as a lower score earns more stars.
  const struct {
    int score, stars;
    bool skip, changed;
    int bestScore, bestStars, starsOfBest;
    bool pending;
  } kSteps[] = {
      {900, 4, false, true, 1000, 4, 3, true},     // lower score, more stars: only the best stars
      {1000, 4, false, false, 1000, 4, 3, true},   // equal score: nothing
      {1000, 5, true, true, 1000, 5, 3, true},     // equal score, more stars
      {2000, 2, true, true, 2000, 5, 2, false},    // a better score, kept without an upload
      {2500, 3, false, true, 2500, 5, 3, true},    // a better one to upload
  };
  // The steps run on one manager, so each row builds on the one before. In the fourth, 2000 points
  // beat 1000: the score's own stars drop to 2 while the best stars stay 5, and skip clears the
  // upload mark left by the first result. Without a better score, as in the third, skip leaves the
  // mark alone.
  for (const auto& c : kSteps) {
    SCOPED_TRACE(c.score);
    EXPECT_EQ(songs.UpdateSong(11, kScoreDrum, c.score, 3, 1, c.stars, c.skip), c.changed);
    EXPECT_EQ(songs.GetScore(11, kScoreDrum), c.bestScore);
    EXPECT_EQ(songs.GetBestStars(11, kScoreDrum), c.bestStars);
    EXPECT_EQ(songs.GetStars(11, kScoreDrum), c.starsOfBest);
    EXPECT_EQ(songs.IsUploadPending(11, kScoreDrum), c.pending);
  }
  EXPECT_EQ(songs.GetScore(99, kScoreDrum), 0) << "a song without an entry";
  // A flag for a song without a result makes an entry of zeros.
  songs.SetSongStatusFlag(Symbol("disc_b"), 2);
  EXPECT_TRUE(songs.HasSongStatus(12));
  EXPECT_EQ(songs.GetScore(12, kScoreBand), 0);
  // Flags are separate bits: setting 2 does not make 4 read as set.
  EXPECT_FALSE(songs.GetSongStatusFlag(Symbol("disc_b"), 4));
}

TEST_F(SongStatusTest, TheTotalCountsKnownSongsDownloadsWhenAskedAndStopsAtTwoBillion) {
  FrontEndSongStatusMgr songs(nullptr, TheSongMgr);
  songs.UpdateSong(11, kScoreBass, 100, 0, 1, 1, true);
  songs.UpdateSong(13, kScoreBass, 20, 0, 1, 1, true);
  songs.UpdateSong(77, kScoreBass, 5, 0, 1, 1, true);  // unknown to the library
  // With 0 the download's 20 points are left out, with 1 they count. Song 77's 5 points are
  // missing from both sums because the library does not know it.
  EXPECT_EQ(songs.GetTotalScore(kScoreBass, 0), 100);
  EXPECT_EQ(songs.GetTotalScore(kScoreBass, 1), 120);
  songs.UpdateSong(11, kScoreBass, 1500000000, 0, 1, 1, true);
  songs.UpdateSong(12, kScoreBass, 1500000000, 0, 1, 1, true);
  // The true sum is 3,000,000,020, which a signed 32-bit integer cannot hold (its largest value is
  // 2,147,483,647). The total must stop at the cap and not wrap to a negative number.
  EXPECT_EQ(songs.GetTotalScore(kScoreBass, 1), 2000000000);
}

TEST_F(SongStatusTest, UploadsGoOneAtATimeAndAFailureWaitsForTheNextTrigger) {
  FrontEndSongStatusMgr songs(nullptr, TheSongMgr);
  songs.UpdateSong(12, kScoreGuitar, 300, 2, 1, 3, false);
  songs.UpdateSong(11, kScoreDrum, 200, 1, 2, 2, false);
  songs.UpdateSong(11, kScoreVocals, 100, 3, 3, 1, false);
  songs.UpdateSong(77, kScoreBand, 50, 0, 4, 1, false);  // no longer known: dropped
  songs.UpdateLeaderboards();
  ASSERT_EQ(FakeGateway::sScores.size(), 1u);
  // Song 12's result came in first, yet song 11 is sent first: the order of uploads is not the
  // order in which results arrive.
  EXPECT_EQ(FakeGateway::sScores[0].song, "disc_a");
  EXPECT_EQ(FakeGateway::sScores[0].type, kScoreDrum);
  EXPECT_EQ(FakeGateway::sScores[0].total, 200);
  EXPECT_EQ(FakeGateway::sScores[0].players, 2);
  songs.UpdateLeaderboards();
  EXPECT_EQ(FakeGateway::sScores.size(), 1u) << "one in flight at a time";
  AnswerCall(songs, true, 0);
  ASSERT_EQ(FakeGateway::sScores.size(), 2u) << "a success starts the next";
  EXPECT_EQ(FakeGateway::sScores[1].type, kScoreVocals);
  EXPECT_FALSE(songs.IsUploadPending(11, kScoreDrum));
  // The failed upload keeps its mark but is not sent again at once, which would repeat without end
  // while the service is down. The next trigger, here ContentDone, sends it once more.
  AnswerCall(songs, false, 0);
  EXPECT_EQ(FakeGateway::sScores.size(), 2u) << "a failure waits";
  EXPECT_TRUE(songs.IsUploadPending(11, kScoreVocals));
  songs.ContentDone();
  ASSERT_EQ(FakeGateway::sScores.size(), 3u);
  EXPECT_EQ(FakeGateway::sScores[2].type, kScoreVocals);
  AnswerCall(songs, true, 0);
  ASSERT_EQ(FakeGateway::sScores.size(), 4u);
  EXPECT_EQ(FakeGateway::sScores[3].song, "disc_b");
  // A better result for the song in flight cancels that upload and marks the new one.
  EXPECT_TRUE(songs.UpdateSong(12, kScoreGuitar, 400, 2, 1, 3, false));
  // The upload in flight carries 300 points, which 400 has just replaced. It is cancelled so that
  // its answer cannot be taken for the new score's.
  EXPECT_EQ(FakeGateway::sCancels, 1);
  EXPECT_FALSE(songs.IsUploadInFlight());
  // If this success cleared the mark, the 400 points would never be sent.
  AnswerCall(songs, true, 0);  // the cancelled call's answer, should one still come
  EXPECT_TRUE(songs.IsUploadPending(12, kScoreGuitar));
  songs.UpdateLeaderboards();
  AnswerCall(songs, true, 0);
  // The five calls are the drums, the vocals twice (failed, then repeated) and song 12's guitar
  // twice (300, then 400). Song 77 loses its mark without a call, so an unknown song cannot hold
  // up the queue.
  EXPECT_EQ(FakeGateway::sScores.size(), 5u);
  EXPECT_FALSE(songs.IsUploadPending(77, kScoreBand));
  EXPECT_FALSE(songs.IsUploadInFlight());
  // Nothing goes while downloaded content is still being refreshed.
  songs.MarkForUpload(11, kScoreDrum);
  // The mark just set must wait through the refresh. TearDown puts the earlier state back.
  TheContentMgr->SetState(ContentMgr::kDiscovering);
  songs.UpdateLeaderboards();
  EXPECT_EQ(FakeGateway::sScores.size(), 5u);
}

TEST_F(SongStatusTest, WithoutTheGatewayAnUploadFailsAtOnceAndStaysMarked) {
  FakeGateway::Remove();
  FrontEndSongStatusMgr songs(nullptr, TheSongMgr);
  songs.UpdateSong(11, kScoreDrum, 200, 1, 2, 2, false);
  // Without a service no answer will ever come. The upload must not count as in flight, or it
  // would block every later one, and the mark stays for another try.
  songs.UpdateLeaderboards();
  EXPECT_FALSE(songs.IsUploadInFlight());
  EXPECT_TRUE(songs.IsUploadPending(11, kScoreDrum));
}

TEST_F(SongStatusTest, TheListNeverHoldsMoreThanItsCapacity) {
  NoticeCatcher notices;
  FrontEndSongStatusMgr songs(nullptr, TheSongMgr);
  // Ids 1001 to 3000 fill the list to its last entry. A song need not be known to the library to
  // be listed.
  for (int id = 1; id <= 2000; id++) ASSERT_TRUE(songs.UpdateSong(1000 + id, kScoreBand, 1, 0, 1, 1, true));
  EXPECT_FALSE(songs.UpdateSong(5000, kScoreBand, 1, 0, 1, 1, true));
  // Setting a flag on a song without an entry would add one, so the limit applies here as well and
  // the count stays at 2000.
  songs.SetSongStatusFlag(Symbol("disc_a"), 1);
  EXPECT_EQ(songs.NumSongs(), 2000);
  EXPECT_TRUE(notices.Saw("2000 songs already"));
  EXPECT_TRUE(songs.UpdateSong(1001, kScoreBand, 2, 0, 1, 1, true)) << "a listed song still improves";
  EXPECT_EQ(int(RecordBytes(songs).size()), FrontEndSongStatusMgr::SaveSize(47));
}

TEST_F(SongStatusTest, DamagedListsAreRefusedAndKeepWhatWasHeld) {
  FrontEndSongStatusMgr source(nullptr, TheSongMgr);
  source.UpdateSong(12, kScoreBand, 900, 3, 4, 5, false);
  const std::string good = RecordBytes(source);
  std::string past = good, negative = good, huge = good;
  // The count is the record's first four bytes. 2001 is one past the capacity, -1 must not slip
  // through a check for the upper bound alone, and the largest integer must be refused before it
  // is used for a size or a loop.
  SetInt32At(past, 0, 2001);
  SetInt32At(negative, 0, -1);
  SetInt32At(huge, 0, 0x7fffffff);
  // The first entry ends at byte 124 (4 + 120), so a cut at 60 falls inside it. With only the last
  // padding byte missing, the entry itself is complete, and the record is refused all the same.
  const struct {
    const char* what;
    std::string bytes;
    int version;
    FixedSizeSaveable::LoadResult result;
  } kCases[] = {
      {"past capacity", past, 47, FixedSizeSaveable::kLoadPastCapacity},
      {"negative", negative, 47, FixedSizeSaveable::kLoadPastCapacity},
      {"huge", huge, 47, FixedSizeSaveable::kLoadPastCapacity},
      {"cut in an entry", good.substr(0, 60), 47, FixedSizeSaveable::kLoadTruncated},
      {"cut in the padding", good.substr(0, good.size() - 1), 47, FixedSizeSaveable::kLoadTruncated},
      {"empty", std::string(), 47, FixedSizeSaveable::kLoadTruncated},
      {"a version past 47", good, 48, FixedSizeSaveable::kLoadUnknownVersion},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    FrontEndSongStatusMgr songs(nullptr, TheSongMgr);
    // The list held and the damaged one name different songs, so the checks below catch both a
    // list that was cleared and one that was partly taken over.
    songs.UpdateSong(11, kScoreDrum, 7, 0, 1, 1, true);
    RecordReader r(c.bytes);
    EXPECT_EQ(songs.Read(r.s, c.version), c.result);
    EXPECT_EQ(songs.NumSongs(), 1);
    EXPECT_EQ(songs.GetScore(11, kScoreDrum), 7);
    EXPECT_FALSE(songs.HasSongStatus(12));
  }
}

// ---- Accomplishment progress ---------------------------------------------------------------------

namespace {
// An owner that counts what the record asks of it.
struct CountingProfile : public Profile {
  // mDirty counts each MakeDirty call, including the one made by every icon change. Tests
  // therefore compare it with an earlier reading and not with a fixed number.
  int mDirty = 0, mIconSets = 0, mIcon = 0;
  SongStatusMgr* GetSongStatusMgr() const override { return nullptr; }
  int GetHardcoreIconLevel() const override { return mIcon; }
  int NumProgressSaves() const override { return 0; }
  LocalBandUser* GetAssociatedLocalBandUser() const override { return nullptr; }
  void SetHardcoreIconLevel(int level) override {
    mIcon = level;
    mIconSets++;
    MakeDirty();
  }
  void MakeDirty() override { mDirty++; }
};

class AccomplishmentProgressTest : public testing::Test {
 protected:
  void SetUp() override {
    FakeGateway::Install();
    // The first list holds the leaderboard's thresholds and the second the icon's. With 2
    // accomplishments the leaderboard level is 1 and with 4 it is 2. The icon reaches level 1 at
    // 3, and its 50s are out of reach in the threshold test.
    DataArray* rewards = DataReadString("(accomplishment_rewards (board (a 0) (b 2) (c 4) (d 6)) (icon (a 0) (b 3) (c 50) (d 50)))");
    TheAccomplishmentMgr->ConfigureAccomplishmentRewardData(rewards->Array(0));
    rewards->Release();
  }
  void TearDown() override {
    FakeGateway::Remove();
    // The accomplishment manager is shared, so thresholds of zero replace this fixture's before
    // another test runs.
    DataArray* none = DataReadString("(accomplishment_rewards (b (a 0) (b 0) (c 0) (d 0)) (i (a 0) (b 0) (c 0) (d 0)))");
    TheAccomplishmentMgr->ConfigureAccomplishmentRewardData(none->Array(0));
    none->Release();
  }
};
}  // namespace

TEST_F(AccomplishmentProgressTest, ThresholdsUploadTheStatusOnceAndRaiseTheIconOnce) {
  CountingProfile owner;
  AccomplishmentProgress p(&owner);
  EXPECT_TRUE(p.AddAccomplishment(Symbol("acc_one")));
  EXPECT_FALSE(p.AddAccomplishment(Symbol("acc_one"))) << "twice changes nothing";
  EXPECT_TRUE(FakeGateway::sHardCore.empty());
  EXPECT_TRUE(p.AddAccomplishment(Symbol("acc_two")));  // leaderboard level 1 at 2
  ASSERT_EQ(FakeGateway::sHardCore.size(), 1u);
  // The pair is the request's id and the level. Ids count up with each request, which is how an
  // answer is matched with the latest one.
  EXPECT_EQ(FakeGateway::sHardCore[0], std::make_pair(1, 1));
  EXPECT_TRUE(p.IsHardCoreStatusUpdatePending());
  EXPECT_EQ(owner.mIconSets, 0) << "no icon threshold crossed yet";
  EXPECT_TRUE(p.AddAccomplishment(Symbol("acc_three")));  // icon level 1 at 3
  // Three accomplishments are still leaderboard level 1, since level 2 starts at 4, so nothing new
  // is uploaded.
  EXPECT_EQ(FakeGateway::sHardCore.size(), 1u);
  EXPECT_EQ(owner.mIconSets, 1);
  EXPECT_EQ(owner.mIcon, 1);
  EXPECT_TRUE(p.AddAccomplishment(Symbol("acc_four")));  // leaderboard level 2
  ASSERT_EQ(FakeGateway::sHardCore.size(), 2u);
  EXPECT_EQ(FakeGateway::sHardCore[1], std::make_pair(2, 2));
  // The answer to the older request leaves the flag; the latest clears it; a failure does not.
  AnswerCall(p, true, 1);
  EXPECT_TRUE(p.IsHardCoreStatusUpdatePending());
  AnswerCall(p, false, 2);
  EXPECT_TRUE(p.IsHardCoreStatusUpdatePending());
  // Read just before the answer, because the accomplishments and the icon may have made the owner
  // dirty already.
  int dirty = owner.mDirty;
  AnswerCall(p, true, 2);
  EXPECT_FALSE(p.IsHardCoreStatusUpdatePending());
  EXPECT_EQ(owner.mDirty, dirty + 1) << "the flag's change needs a save";
  DataArray* get = DataReadString("(p get_icon_hardcore_status)");
  EXPECT_EQ(p.Handle(get->Array(0), false).Int(), 1);
  get->Release();
}

TEST_F(AccomplishmentProgressTest, TheRecordIsAlways4455BytesAndReadsBackAtEveryVersion) {
  AccomplishmentProgress empty(nullptr);
  const std::string zero = RecordBytes(empty);
  ASSERT_EQ(zero.size(), 4455u);
  EXPECT_EQ(zero, std::string(4455, '\0'));

  NoticeCatcher notices;
  AccomplishmentProgress full(nullptr);
  for (int i = 0; i < 51; i++) full.AddAccomplishment(Symbol(("acc_" + std::to_string(i)).c_str()));
  EXPECT_EQ(full.NumEarned(), 50) << "the 51st is refused";
  EXPECT_FALSE(full.AddAccomplishment(Symbol(std::string(47, 'a').c_str())));
  // A streak list holds five songs. The sixth, song5, is refused, while a song already listed can
  // still be changed when the list is full.
  for (int i = 0; i < 6; i++) full.SetBestDrumStreak(Symbol(("song" + std::to_string(i)).c_str()), 100 + i);
  full.SetBestDrumStreak(Symbol("song0"), 7);  // an entry held is overwritten
  EXPECT_EQ(full.GetBestDrumStreak(Symbol("song5")), 0) << "the sixth song is refused";
  EXPECT_EQ(full.GetBestDrumStreak(Symbol("song0")), 7);
  full.SetMaxExpertDrumsStreak(321);
  full.SetBestGuitarSolo(Symbol("solo"), 88);
  full.SetHardCoreStatusUpdatePending(true);
  EXPECT_TRUE(notices.Saw("cannot take the accomplishment"));
  const std::string bytes = RecordBytes(full);
  ASSERT_EQ(bytes.size(), 4455u);
  // The names take 4 + 50 * 50 = 2504 bytes, a count and fifty symbol fields, so the flag is the
  // byte right after them.
  EXPECT_EQ(bytes[2504], 1) << "the pending flag";
  int32_t streak = 0;
  // The streak lies 28 bytes behind the one-byte flag: 2504 + 1 + 28 = 2533. It is copied out
  // because that address need not be aligned for an integer.
  std::memcpy(&streak, bytes.data() + 2533, 4);
  EXPECT_EQ(streak, 321);
  for (int v = 41; v <= 47; v++) {
    SCOPED_TRACE(v);
    AccomplishmentProgress back(nullptr);
    RecordReader r(bytes);
    ASSERT_EQ(back.Read(r.s, v), FixedSizeSaveable::kLoadOK);
    EXPECT_EQ(r.s.Tell(), AccomplishmentProgress::SaveSize(v));
    // Saving what was read must give the same bytes, which covers the fields that have no check of
    // their own here.
    EXPECT_EQ(RecordBytes(back), bytes);
    EXPECT_EQ(back.GetBestGuitarSolo(Symbol("solo")), 88);
  }
  // A pending byte other than 0 or 1 is true.
  std::string two = zero;
  two[2504] = 2;
  AccomplishmentProgress flag(nullptr);
  RecordReader r(two);
  ASSERT_EQ(flag.Read(r.s, 47), FixedSizeSaveable::kLoadOK);
  EXPECT_TRUE(flag.IsHardCoreStatusUpdatePending());
}

TEST_F(AccomplishmentProgressTest, DamagedRecordsAreRefusedAndAddNothing) {
  AccomplishmentProgress source(nullptr);
  source.AddAccomplishment(Symbol("acc_new"));
  source.SetBestBassStreak(Symbol("tune"), 5);
  const std::string good = RecordBytes(source);
  std::string names = good, songs = good, longName = good;
  SetInt32At(names, 0, 51);
  // The song lists start at 2537 and take 274 bytes each: a count and five entries of a 50-byte
  // symbol and a 4-byte value. The bass streaks are the sixth list, at 3907, and 6 is one more
  // song than fits.
  SetInt32At(songs, 2537 + 5 * 274, 6);  // the bass streaks' count
  // 200 is far beyond the 46 characters that fit a 50-byte field after its length. Trusting it
  // would read on into the names that follow.
  SetInt32At(longName, 4, 200);          // the first name's length
  const struct {
    const char* what;
    std::string bytes;
    FixedSizeSaveable::LoadResult result;
  } kCases[] = {
      {"51 names", names, FixedSizeSaveable::kLoadPastCapacity},
      {"six songs", songs, FixedSizeSaveable::kLoadPastCapacity},
      {"a name past its field", longName, FixedSizeSaveable::kLoadSymbolTooLong},
      {"cut in the counters", good.substr(0, 2520), FixedSizeSaveable::kLoadTruncated},
      {"cut in the last map", good.substr(0, 4454), FixedSizeSaveable::kLoadTruncated},
  };
  // In the later cases the names are whole and the damage comes behind them. That acc_new is still
  // missing shows that nothing is taken over until the entire record has been read.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    AccomplishmentProgress p(nullptr);
    p.AddAccomplishment(Symbol("acc_held"));
    RecordReader r(c.bytes);
    EXPECT_EQ(p.Read(r.s, 47), c.result);
    EXPECT_EQ(p.NumEarned(), 1);
    EXPECT_FALSE(p.HasAccomplishment(Symbol("acc_new")));
    EXPECT_EQ(p.GetBestBassStreak(Symbol("tune")), 0);
  }
}

// ---- Upload errors -------------------------------------------------------------------------------

namespace {
// A session that does nothing but exist, with a switch for IsDisabled. Its messages to listeners
// are sent by the test through Export.
struct ReadySession : public NetSession {
  bool mDisabled = false;
  bool HasUser(const User*) const override { return false; }
  bool IsInGame() const override { return false; }
  bool IsLocal() const override { return true; }
  bool IsDisabled() const override { return mDisabled; }
  void UpdateUserData(User*, unsigned int) override {}
  void StartGame() override {}
  void EndGame(int, bool) override {}
  void SetInvitesAllowed(bool) override {}
  void SendMsg(const User*, NetMessage&, PacketType) override {}
  void SendMsgToAll(NetMessage&, PacketType) override {}
};
}  // namespace

TEST(UploadErrors, EachIsShownOncePerSessionButCodeOneAndWithoutASession) {
  EXPECT_EQ(UploadErrorMgr::MakeErrorKey(3, "abc"), "3_abc");
  ReadySession session;
  NetSession* old = TheNetSession;
  // The session must be in place before Init, because the error manager listens to the session
  // that is current when it is made.
  TheNetSession = &session;
  UploadErrorMgr::Terminate();  // one an earlier test made would listen to another session
  UploadErrorMgr::Init();
  ASSERT_NE(TheUploadErrorMgr, nullptr);
  UploadErrorMgr& errors = *TheUploadErrorMgr;
  EXPECT_TRUE(errors.ShouldDisplayUploadError(3, "abc"));
  EXPECT_FALSE(errors.ShouldDisplayUploadError(3, "abc"));
  EXPECT_TRUE(errors.ShouldDisplayUploadError(3, "abd")) << "another name is another error";
  EXPECT_TRUE(errors.ShouldDisplayUploadError(1, "x"));
  EXPECT_TRUE(errors.ShouldDisplayUploadError(1, "x")) << "code 1 every time";
  DataArray* ready = DataReadString("(session session_ready)");
  // Sends session_ready to the session's listeners. The error manager then forgets what it has
  // shown, so the error 3_abc counts as new.
  session.Export(ready->Array(0), false);
  ready->Release();
  EXPECT_TRUE(errors.ShouldDisplayUploadError(3, "abc")) << "shown again once the session is ready again";
  session.mDisabled = true;
  EXPECT_TRUE(errors.ShouldDisplayUploadError(4, "q"));
  session.mDisabled = false;
  EXPECT_TRUE(errors.ShouldDisplayUploadError(4, "q")) << "nothing was remembered while disabled";
  // The manager goes first, while the session it listens to still exists, and only then does the
  // global return to the earlier session.
  UploadErrorMgr::Terminate();
  TheNetSession = old;
}
