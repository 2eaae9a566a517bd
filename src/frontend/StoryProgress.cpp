// StoryProgress: the band's record, its two stored forms, its queries and its unlocks (what a
// completed set changes is StoryCompletion.cpp).
#include "frontend/StoryProgress.h"

#include <algorithm>

#include "frontend/AccomplishmentManager.h"
#include "frontend/MemcardMgr.h"
#include "frontend/Story.h"
#include "frontend/StoryHint.h"
#include "frontend/StoryMemorabilia.h"
#include "frontend/StoryPrize.h"
#include "gameplay/ProfileMgr.h"
#include "gameplay/SongMgr.h"
#include "math/Rand.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "util/BinStream.h"
#include "util/Locale.h"
#include "util/MakeString.h"

// ---- [SECTION] Chapter states -----------------------------------------------------------------

void ChapterState::SongSetState::Save(BinStream& s) const {
  // Four 32-bit integers, so 16 bytes, which must stay equal to kSaveSize: ChapterState pads and
  // skips unused sets by that size.
  s << int32_t(mSongID) << int32_t(mStars) << int32_t(mPlayers) << int32_t(mDifficulty);
}

// The version is unused because the four integers have the same layout in each version.
void ChapterState::SongSetState::Load(BinStream& s, int) {
  int32_t id = 0, stars = 0, players = 0, difficulty = 0;
  s >> id >> stars >> players >> difficulty;
  mSongID = id;
  mStars = stars;
  mPlayers = players;
  mDifficulty = Difficulty(difficulty);
}

void ChapterState::Save(BinStream& s) const {
  // A name too long for its field would make the record outgrow its size; none is ever taken in.
  SaveSymbol(s, int(std::strlen(mName.Str())) <= kMaxSymbolFieldText ? mName : Symbol());
  // Clamping to the capacity keeps the padding below from going negative. With three sets stored,
  // 7 * 16 = 112 bytes of padding follow, so a chapter takes the same space however much of it was
  // played.
  int n = std::min(int(mSongSets.size()), kMaxSongSets);
  s << int32_t(n);
  for (int i = 0; i < n; i++) mSongSets[size_t(i)].Save(s);
  PadStream(s, (kMaxSongSets - n) * SongSetState::kSaveSize);
}

namespace {
// A list's count as stored: one outside 0 to the capacity is damage, reported, and only what the
// record can hold is read.
int ReadCount(BinStream& s, int capacity, const char* what) {
  // With a capacity of 10, a stored 12 is reported and read as 10, and a stored -1 is reported and
  // read as 0. A failed stream also gives 0 but without a notice, since the caller tests the
  // stream itself.
  int32_t n = 0;
  s >> n;
  if (s.Fail()) return 0;
  if (n < 0 || n > capacity) {
    TheDebug.Notify(kNoticeStory, "a story record lists %d %s, which holds at most %d", int(n), what, capacity);
    return n < 0 ? 0 : capacity;
  }
  return n;
}
}  // namespace

void ChapterState::Load(BinStream& s, int version) {
  mName = Symbol();
  LoadSymbol(s, mName);
  int n = ReadCount(s, kMaxSongSets, "song sets in a chapter");
  // Whatever the state held before is dropped; the count has already been limited, so at most ten
  // sets are created.
  mSongSets.assign(size_t(n), SongSetState());
  for (SongSetState& set : mSongSets) set.Load(s, version);
  // Skips the unused places from the same n the loop read, so the stream stands at the next
  // chapter state whatever the count was.
  DepadStream(s, (kMaxSongSets - n) * SongSetState::kSaveSize);
}

// The pointer leads into mSongSets, so it is good only until a set is added or the list is
// replaced.
ChapterState::SongSetState* ChapterState::FindSongSet(int id) {
  for (SongSetState& set : mSongSets) {
    if (set == id) return &set;
  }
  return nullptr;
}

void LastSetState::Clear() {
  // mLastChapter is left out on purpose of the resets here, so GetLastSetChapter still answers
  // after a clear.
  mStars = mNumSongs = mScore = 0;
  mUnlocks.clear();
  mUnlockedMemorabilia.clear();
  mUnlockedPrizes.clear();
  mFinishedSong = mFinishedChapter = mFinishedStory = false;
}

// ---- [SECTION] Construction and the save record ------------------------------------------------

struct StoryProgress::Saved {
  // ReadSaved fills this scratch copy and TakeSaved moves it into the record, so a stream that
  // breaks off never leaves the record half replaced.
  int mHighest = 0;
  std::vector<ChapterState> mStates;
  StorySymbolSet mSets[6];  // memorabilia, prizes, bonus songs, media, new items, seen hints
  int mGroups = 0;
  DateTime mCreation;
  unsigned int mLastTouch = 0;
};

namespace {
// The index into kSets is shared with the arrays of set pointers in Save and TakeSaved and with
// the lists of Saved and PeerForm. A list moved in one of them has to move in all, and in
// SyncSave's list too, or names end up in the wrong set.
struct SetLayout {
  int mCapacity;
  const char* mWhat;
};
// The six symbol lists in the order both forms store them.
constexpr SetLayout kSets[6] = {
    {StoryProgress::kMaxMemorabilia, "memorabilia"}, {StoryProgress::kMaxPrizes, "prizes"},
    {StoryProgress::kMaxBonusSongs, "bonus songs"},  {StoryProgress::kMaxMedia, "media"},
    {StoryProgress::kMaxNewItems, "new items"},      {StoryProgress::kMaxSeenHints, "seen hints"}};
}  // namespace

// The chapter, memorabilia and prize collections are held by reference, not copied, so they must
// outlive the record.
StoryProgress::StoryProgress(ChapterData& chapters, MemorabiliaMap& memos, SymbolToMemosMap& symbolMemos,
                             PrizeMap& prizes, BandUserMgr& users, SongMgr& songs)
    : mBandUsers(users), mSongMgr(songs), mChapterData(chapters), mSymbolToMemos(symbolMemos), mMemorabilia(memos),
      mPrizes(prizes) {
  ClearLastSetState();
  Setup();
  UpdateLastTouchTime();
  static const Symbol kIntroMovie("intro_movie");
  // Goes through UnlockMedia rather than straight into the set, so the capacity and name checks
  // apply here as well.
  UnlockMedia(kIntroMovie);
}

// Unlike a new band's record, this one neither runs Setup nor unlocks the intro movie: both the
// creation date and the media come from the stream. If the stream fails, Load takes nothing over
// and the members keep their initial values.
StoryProgress::StoryProgress(ChapterData& chapters, MemorabiliaMap& memos, SymbolToMemosMap& symbolMemos,
                             PrizeMap& prizes, BandUserMgr& users, SongMgr& songs, BinStream& s, int version)
    : mBandUsers(users), mSongMgr(songs), mChapterData(chapters), mSymbolToMemos(symbolMemos), mMemorabilia(memos),
      mPrizes(prizes) {
  ClearLastSetState();
  Load(s, version);
}

int StoryProgress::SaveSize(int version) {
  // With the 50-byte symbol field that the header's totals imply, a chapter state takes 50 + 4 +
  // 160 = 214 bytes. The sum is then 8 + 15 * 214 + (6 * 4 + 390 * 50) + 14 = 22,756, where 390 is
  // the six capacities added up.
  int size = 4 + 4 + kMaxChapterStates * ChapterState::kSaveSize;
  for (const SetLayout& set : kSets) size += 4 + set.mCapacity * kSymbolFieldSize;
  size += 4 + 6 + 4;  // the groups, the creation date, the last touch
  // Each block is 4 + 75 * 54 = 4,054 bytes, so older saves are 8,108 bytes longer: 30,864 in all.
  if (version < kLegacyVersion) size += 2 * kLegacyBlockSize;
  return size;
}

// The order and widths written here have to match ReadSaved and add up to SaveSize for the current
// version. A field added to one needs the same change in the other two, and a version test for
// saves already written.
void StoryProgress::Save(BinStream& s) const {
  const StorySymbolSet* sets[6] = {&mUnlockedMemorabilia, &mUnlockedPrizes, &mUnlockedBonusSongs,
                                   &mUnlockedMedia,       &mNewBonusItems,  &mSeenHints};
  s << int32_t(mHighestCompletedChapter);
  // The count written is the clamped one, so it always agrees with the number of states that
  // follow and the padding is never negative.
  int n = std::min(int(mChapterStates.size()), kMaxChapterStates);
  s << int32_t(n);
  for (int i = 0; i < n; i++) mChapterStates[size_t(i)].Save(s);
  PadStream(s, (kMaxChapterStates - n) * ChapterState::kSaveSize);
  for (int k = 0; k < 6; k++) {
    int count = std::min(int(sets[k]->size()), kSets[k].mCapacity);
    s << int32_t(count);
    int i = 0;
    // The loop is bounded by count alone; that cannot run past the end because count is at most
    // the size of the set.
    for (auto it = sets[k]->begin(); i < count; ++it, ++i) SaveSymbol(s, *it);
    PadStream(s, (kSets[k].mCapacity - count) * kSymbolFieldSize);
  }
  s << int32_t(mNewItemGroups) << mCreationDate << uint32_t(mLastTouchTime);
}

// It is const and writes only to out. It does not report failure itself: the caller must test the
// stream before handing out to TakeSaved.
void StoryProgress::ReadSaved(BinStream& s, int version, Saved& out) const {
  int32_t highest = 0;
  s >> highest;
  out.mHighest = highest;
  int n = ReadCount(s, kMaxChapterStates, "chapter states");
  out.mStates.assign(size_t(n), ChapterState());
  for (ChapterState& state : out.mStates) state.Load(s, version);
  DepadStream(s, (kMaxChapterStates - n) * ChapterState::kSaveSize);
  for (int k = 0; k < 6; k++) {
    // The obsolete blocks of older saves lie between the media and the new items.
    if (k == 4 && version < kLegacyVersion) DepadStream(s, 2 * kLegacyBlockSize);
    // Only the stored count is limited here; the position in the stream is kept right by the skip
    // after the loop.
    int count = ReadCount(s, kSets[k].mCapacity, kSets[k].mWhat);
    for (int i = 0; i < count && !s.Fail(); i++) {
      Symbol sym;
      LoadSymbol(s, sym);
      // A name stored twice goes in once, and one too long for a symbol field is dropped with a
      // notice, so the set can end up smaller than count.
      AddBounded(out.mSets[k], sym, kSets[k].mCapacity, kSets[k].mWhat);
    }
    // Skips by the stored count, not by the size of the set. Ten stored prizes with one repeated
    // give nine entries, yet ten fields were read, so exactly 20 remain to be skipped.
    DepadStream(s, (kSets[k].mCapacity - count) * kSymbolFieldSize);
  }
  int32_t groups = 0;
  uint32_t touch = 0;
  s >> groups >> out.mCreation >> touch;
  out.mGroups = groups;
  out.mLastTouch = touch;
}

// The contents of in are moved out, so it is of no use afterwards. References and pointers into
// the old chapter states are no longer valid once this has run. The last set is not part of a save
// and stays as it is.
void StoryProgress::TakeSaved(Saved& in) {
  mHighestCompletedChapter = in.mHighest;
  mChapterStates = std::move(in.mStates);
  StorySymbolSet* sets[6] = {&mUnlockedMemorabilia, &mUnlockedPrizes, &mUnlockedBonusSongs,
                             &mUnlockedMedia,       &mNewBonusItems,  &mSeenHints};
  for (int k = 0; k < 6; k++) *sets[k] = std::move(in.mSets[k]);
  mNewItemGroups = in.mGroups;
  mCreationDate = in.mCreation;
  mLastTouchTime = in.mLastTouch;
  // Neither is saved: after a load no chapter video or venue intro counts as seen.
  mChapterVideosSeen.clear();
  mChapterVenueIntrosSeen.clear();
  // The record now matches what was read, so an earlier stale mark no longer applies.
  mStale = false;
  // Kept as they are (saved back whole), but worth one word: a story changed under its saves.
  int foreign = 0;
  Symbol first;
  for (const ChapterState& state : mChapterStates) {
    // Looked up by name among the story's chapters. Such states still take up places among the 15,
    // which is one way FindChapterState can run out of room.
    if (Story::FindChapter(mChapterData, state.mName)) continue;
    if (foreign++ == 0) first = state.mName;
  }
  if (foreign > 0) {
    TheDebug.Notify(kNoticeStory, "a band's record has results of %d chapters the story does not have (\"%s\" first)",
                    foreign, first.Str());
  }
}

void StoryProgress::Load(BinStream& s, int version) {
  Saved saved;
  ReadSaved(s, version, saved);
  // The one test of the whole read: a failure at any point in ReadSaved leads here and the record
  // stays untouched.
  if (s.Fail()) return;
  TakeSaved(saved);
}

// ---- [SECTION] The form sent to the other consoles ---------------------------------------------

namespace {
// 125 + 30 + 30 + 1 = 186: an entry for each memorabilia, prize and bonus song the record can
// hold, and one for the completed chapter.
constexpr int kMaxLastSetUnlocks =
    StoryProgress::kMaxMemorabilia + StoryProgress::kMaxPrizes + StoryProgress::kMaxBonusSongs + 1;

// Unlike the save, this form has no padding: the count is followed by just that many symbols, and
// the next field comes right after them.
void WriteSymbols(BinStream& s, const StorySymbolSet& set) {
  s << int32_t(set.size());
  for (Symbol sym : set) s << sym;
}

void WriteSymbols(BinStream& s, const std::vector<Symbol>& list) {
  s << int32_t(list.size());
  for (Symbol sym : list) s << sym;
}

// A peer's count: false, with a notice, past what the record can hold.
bool ReadPeerCount(BinStream& s, int capacity, const char* what, int& n) {
  // Refuses where ReadCount would clamp. With no padding to skip by, reading only part of a list
  // would leave the stream in the middle of it and every later field would be misread. n is set
  // only on success.
  int32_t count = 0;
  s >> count;
  if (s.Fail()) {
    TheDebug.Notify(kNoticeStory, "a peer's story record breaks off before its %s; it is refused", what);
    return false;
  }
  if (count < 0 || count > capacity) {
    TheDebug.Notify(kNoticeStory, "a peer's story record lists %d %s, past the %d it can hold; it is refused",
                    int(count), what, capacity);
    return false;
  }
  n = count;
  return true;
}

// Symbols are appended, so out should be empty on entry. On false it may hold part of the list and
// must not be used.
bool ReadPeerSymbols(BinStream& s, int capacity, const char* what, std::vector<Symbol>& out) {
  int n = 0;
  if (!ReadPeerCount(s, capacity, what, n)) return false;
  for (int i = 0; i < n && !s.Fail(); i++) {
    Symbol sym;
    s >> sym;
    out.push_back(sym);
  }
  if (s.Fail()) TheDebug.Notify(kNoticeStory, "a peer's story record breaks off in its %s; it is refused", what);
  return !s.Fail();
}
}  // namespace

// ReadSync reads these fields in the same order. The last touch time, the stale mark, the chapter
// videos seen and the finished flags of the last set are not sent, so the receiver keeps its own.
void StoryProgress::SyncSave(BinStream& s) const {
  s << int32_t(mHighestCompletedChapter);
  s << int32_t(mChapterStates.size());
  // Each state is written in its padded save form even here; only the number of states varies.
  for (const ChapterState& state : mChapterStates) state.Save(s);
  // The same order as kSets, by which the receiver picks the capacity for each list.
  for (const StorySymbolSet* set : {&mUnlockedMemorabilia, &mUnlockedPrizes, &mUnlockedBonusSongs, &mUnlockedMedia,
                                    &mNewBonusItems, &mSeenHints}) {
    WriteSymbols(s, *set);
  }
  s << int32_t(mChapterVenueIntrosSeen.size());
  for (int number : mChapterVenueIntrosSeen) s << int32_t(number);
  s << int32_t(mNewItemGroups) << mCreationDate;
  s << int32_t(mLastSet.mStars) << int32_t(mLastSet.mNumSongs) << int32_t(mLastSet.mScore);
  s << int32_t(mLastSet.mUnlocks.size());
  // The value goes before the symbol, the reverse of ChapterUnlock's constructor; ReadSync expects
  // it this way.
  for (const ChapterUnlock& u : mLastSet.mUnlocks) s << int32_t(u.mType) << int32_t(u.mValue) << u.mSymbol;
  WriteSymbols(s, mLastSet.mUnlockedMemorabilia);
  WriteSymbols(s, mLastSet.mUnlockedPrizes);
  s << mLastSet.mLastChapter;
}

bool StoryProgress::SyncLoad(BinStream& s) {
  PeerForm form;
  // Nothing in the record changes until the whole form has been read and accepted.
  if (!ReadSync(s, form)) return false;
  TakeSync(form);
  return true;
}

// Static, so it cannot touch a record: a caller can read the form, check more of its own data, and
// only then call TakeSync.
bool StoryProgress::ReadSync(BinStream& s, PeerForm& out) {
  int32_t highest = 0;
  s >> highest;
  out.mHighest = highest;
  int n = 0;
  if (!ReadPeerCount(s, kMaxChapterStates, "chapter states", n)) return false;
  out.mStates.assign(static_cast<size_t>(n), ChapterState());
  // The loads take a version, but a chapter state is laid out the same for each value, so it does
  // not affect what is read here.
  int version = TheMemcardMgr.GetSaveVersion();
  // A break inside the states is not tested here; it shows up as a failed stream at the next
  // count, which refuses the form.
  for (ChapterState& state : out.mStates) state.Load(s, version);
  for (int k = 0; k < 6; k++) {
    if (!ReadPeerSymbols(s, kSets[k].mCapacity, kSets[k].mWhat, out.mSets[k])) return false;
  }
  // Venue intros are limited by the number of chapter states, 15, and have no capacity of their
  // own.
  if (!ReadPeerCount(s, kMaxChapterStates, "venue intros", n)) return false;
  for (int i = 0; i < n && !s.Fail(); i++) {
    int32_t number = 0;
    s >> number;
    out.mIntros.push_back(number);
  }
  int32_t groups = 0;
  LastSetState& last = out.mLast;
  int32_t stars = 0, songs = 0, score = 0;
  s >> groups >> out.mCreation >> stars >> songs >> score;
  out.mGroups = groups;
  last.mStars = stars;
  last.mNumSongs = songs;
  last.mScore = score;
  if (!ReadPeerCount(s, kMaxLastSetUnlocks, "unlocks of the last set", n)) return false;
  for (int i = 0; i < n && !s.Fail(); i++) {
    int32_t type = 0, value = 0;
    Symbol sym;
    s >> type >> value >> sym;
    // Tested before the cast, so only 2 to 5 ever become a ChapterUnlockType; a 1 or a 6 refuses
    // the form.
    if (type < kUnlockMemorabilia || type > kUnlockChapterCompleted) {
      TheDebug.Notify(kNoticeStory, "a peer's story record has an unlock of type %d; it is refused", int(type));
      return false;
    }
    last.AddUnlock(ChapterUnlockType(type), sym, value);
  }
  if (!ReadPeerSymbols(s, kMaxMemorabilia, "memorabilia of the last set", last.mUnlockedMemorabilia)) return false;
  if (!ReadPeerSymbols(s, kMaxPrizes, "prizes of the last set", last.mUnlockedPrizes)) return false;
  s >> last.mLastChapter;
  // Catches a break in the last chapter's name, the only field with no count or list check after
  // it.
  if (s.Fail()) {
    TheDebug.Notify(kNoticeStory, "a peer's story record breaks off; it is refused");
    return false;
  }
  return true;
}

// Assumes a form that ReadSync accepted, and empties parts of it by moving. It does not call
// HandleDirty, so taking a peer's form neither marks the record for saving nor changes its last
// touch time.
void StoryProgress::TakeSync(PeerForm& in) {
  LastSetState& last = in.mLast;
  mHighestCompletedChapter = in.mHighest;
  mChapterStates = std::move(in.mStates);
  StorySymbolSet* mine[6] = {&mUnlockedMemorabilia, &mUnlockedPrizes, &mUnlockedBonusSongs,
                             &mUnlockedMedia,       &mNewBonusItems,  &mSeenHints};
  for (int k = 0; k < 6; k++) {
    // A union with what the record already holds, still within the capacity: with 28 prizes held
    // and 3 others sent, two are added and the third is refused with a notice.
    for (Symbol sym : in.mSets[k]) AddBounded(*mine[k], sym, kSets[k].mCapacity, kSets[k].mWhat);
  }
  mChapterVenueIntrosSeen.insert(in.mIntros.begin(), in.mIntros.end());
  mNewItemGroups = in.mGroups;
  mCreationDate = in.mCreation;
  // Copied field by field instead of as a whole, because the form carries no finished flags and
  // assigning the whole object would overwrite the record's own with false.
  mLastSet.mStars = last.mStars;
  mLastSet.mNumSongs = last.mNumSongs;
  mLastSet.mScore = last.mScore;
  mLastSet.mUnlocks = std::move(last.mUnlocks);
  mLastSet.mUnlockedMemorabilia = std::move(last.mUnlockedMemorabilia);
  mLastSet.mUnlockedPrizes = std::move(last.mUnlockedPrizes);
  mLastSet.mLastChapter = last.mLastChapter;
}

// ---- [SECTION] Set-up and bookkeeping ----------------------------------------------------------

void StoryProgress::Init() {
  static const Symbol kStory("story"), kMaxStars("max_stars_per_song");
  DataArray* story = SystemConfig(kStory);
  int stars = 0;
  // A missing or non-positive setting leaves StoryChapter's current maximum in place. A maximum of
  // 0 would make IsChapterSongMastered true even for unplayed songs, whose stars count as 0.
  if (!story || !story->FindData(kMaxStars, stars, false) || stars <= 0) {
    TheDebug.Notify(kNoticeStory, "no story max_stars_per_song above 0; a song earns at most %d stars",
                    StoryChapter::MaxStarsPerSong());
    return;
  }
  StoryChapter::SetMaxStarsPerSong(stars);
}

void StoryProgress::Setup() {
  // Only the date is renewed. Running this on a record in use, as the script message init does,
  // keeps its progress.
  GetDateAndTime(mCreationDate);
  HandleDirty(1);
}

void StoryProgress::UpdateLastTouchTime() {
  DateTime now;
  GetDateAndTime(now);
  mLastTouchTime = now.ToCode();
}

void StoryProgress::HandleDirty(int mask) {
  // Every change reported through here moves the last touch time; code that alters the record
  // without this call leaves both the time and the dirty state as they were.
  UpdateLastTouchTime();
  SetDirty(true, mask);
}

bool StoryProgress::AddBounded(StorySymbolSet& set, Symbol s, int capacity, const char* what) {
  // Comes before the limits, so a name already held gives true with no notice even when the set is
  // full. True therefore means the name is in the set, not that it is new; callers that care about
  // the difference test membership first.
  if (set.count(s)) return true;
  // ChapterState::Save replaces a chapter name this long with an empty one, but the symbol lists
  // have no such fallback when written, so the limit is applied on entry.
  if (int(std::strlen(s.Str())) > kMaxSymbolFieldText) {
    TheDebug.Notify(kNoticeStory, "the name %s is too long for a band's record; it is not kept", s.Str());
    return false;
  }
  if (int(set.size()) >= capacity) {
    TheDebug.Notify(kNoticeStory, "a band's record holds %d %s already; %s is not kept", capacity, what, s.Str());
    return false;
  }
  set.insert(s);
  return true;
}

int StoryProgress::GetNumUnlockedMemorabilia() const {
  int n = 0;
  // Names the story no longer defines stay in the set but are not counted: 40 held with 2 of them
  // undefined gives 38. The true or false adds 1 or 0.
  for (Symbol s : mUnlockedMemorabilia) n += IsMemorabilia(s);
  return n;
}

// A chapter challenge is looked up the same way, with the chapter's name as its short name, so
// songs and challenges share one kind of id inside a chapter state.
int StoryProgress::SongSetID(Symbol set) const { return mSongMgr.GetSongIDFromShortName(set, true); }

// ---- [SECTION] Chapter queries -----------------------------------------------------------------

ChapterState& StoryProgress::FindChapterState(const StoryChapter* chapter, std::vector<ChapterState>* list) {
  if (!chapter) {
    // A blank state stands in for a missing chapter, so callers always get a valid reference.
    // Every such call resets it, and anything written to it is lost.
    mOverflowState = ChapterState();
    return mOverflowState;
  }
  return FindChapterState(chapter->ChapterName(), list);
}

// A lookup can append a state, which is why many of the queries below are not const. Appending may
// also move the whole list, so do not hold a reference from one call across a call for another
// chapter.
ChapterState& StoryProgress::FindChapterState(Symbol chapterName, std::vector<ChapterState>* list) {
  std::vector<ChapterState>& states = list ? *list : mChapterStates;
  for (ChapterState& state : states) {
    if (state == chapterName) return state;
  }
  if (int(states.size()) >= kMaxChapterStates) {
    // Only a story of more chapters than a save holds, or a record of foreign chapters, gets here.
    TheDebug.Notify(kNoticeStory, "a band's record holds %d chapters already; %s is not kept", kMaxChapterStates,
                    chapterName.Str());
    // This state lies outside the list, so it is never saved or sent, and the next chapter that
    // does not fit overwrites it.
    mOverflowState = ChapterState(chapterName);
    return mOverflowState;
  }
  states.emplace_back(chapterName);
  return states.back();
}

ChapterState::SongSetState* StoryProgress::FindSongSet(const StoryChapter* chapter, Symbol set,
                                                       std::vector<ChapterState>* list) {
  // Null means the set was never recorded in that chapter; the queries below turn that into false
  // or 0.
  return FindChapterState(chapter, list).FindSongSet(SongSetID(set));
}

bool StoryProgress::IsChapterSongPlayed(const StoryChapter* chapter, Symbol song, std::vector<ChapterState>* list) {
  return FindSongSet(chapter, song, list) != nullptr;
}

bool StoryProgress::IsChapterChallengePlayed(Symbol chapterName) {
  // The challenge's result sits beside the song results in the chapter's own state, under the id
  // found from the chapter's name.
  return FindChapterState(chapterName).FindSongSet(SongSetID(chapterName)) != nullptr;
}

int StoryProgress::ChapterSongStars(const StoryChapter* chapter, Symbol song) {
  ChapterState::SongSetState* set = FindSongSet(chapter, song);
  // 0 stands for an unplayed song as well as one played without earning a star;
  // IsChapterSongPlayed tells them apart.
  return set ? set->mStars : 0;
}

int StoryProgress::ChapterChallengeStars(Symbol chapterName) {
  ChapterState::SongSetState* set = FindChapterState(chapterName).FindSongSet(SongSetID(chapterName));
  return set ? set->mStars : 0;
}

int StoryProgress::GetNumPlayersForSong(const StoryChapter* chapter, Symbol song) {
  ChapterState::SongSetState* set = FindSongSet(chapter, song);
  return set ? set->mPlayers : 0;
}

int StoryProgress::GetDifficultyForSong(const StoryChapter* chapter, Symbol song) {
  ChapterState::SongSetState* set = FindSongSet(chapter, song);
  // 0 also stands for an unplayed song, so test IsChapterSongPlayed first where that matters.
  return set ? int(set->mDifficulty) : 0;
}

bool StoryProgress::IsChapterSong3Starred(const StoryChapter* chapter, Symbol song) {
  return ChapterSongStars(chapter, song) >= 3;
}

bool StoryProgress::IsChapterSongMastered(const StoryChapter* chapter, Symbol song) {
  return ChapterSongStars(chapter, song) >= StoryChapter::MaxStarsPerSong();
}

bool StoryProgress::IsChapterChallenge3Starred(const StoryChapter* chapter) {
  // The challenge keeps one star total for all its songs, so the bar rises with their number: five
  // songs need 15 stars.
  return chapter && ChapterChallengeStars(chapter->ChapterName()) >= 3 * chapter->NumSongs();
}

bool StoryProgress::IsChapterChallengeMastered(const StoryChapter* chapter) {
  // With a maximum of 5 stars a song, a chapter of five songs needs 25.
  return chapter &&
         ChapterChallengeStars(chapter->ChapterName()) >= chapter->NumSongs() * StoryChapter::MaxStarsPerSong();
}

bool StoryProgress::Is3Starred(const StoryChapter* chapter, Symbol set) {
  // Without the story there is no telling a challenge from a song, so the answer is false.
  if (!TheStory) return false;
  return TheStory->IsChapterChallenge(set) ? IsChapterChallenge3Starred(chapter) : IsChapterSong3Starred(chapter, set);
}

bool StoryProgress::IsMastered(const StoryChapter* chapter, Symbol set) {
  if (!TheStory) return false;
  return TheStory->IsChapterChallenge(set) ? IsChapterChallengeMastered(chapter) : IsChapterSongMastered(chapter, set);
}

int StoryProgress::GetNumPlayedSongs(const StoryChapter* chapter, std::vector<ChapterState>* list) {
  if (!chapter) return 0;
  ChapterState& state = FindChapterState(chapter, list);
  int n = 0;
  // Counts songs with a recorded result, whatever their stars. The challenge is not among the
  // chapter's songs and does not count.
  for (Symbol song : chapter->Songs()) n += state.FindSongSet(SongSetID(song)) != nullptr;
  return n;
}

bool StoryProgress::IsChapterUnplayed(const StoryChapter* chapter, std::vector<ChapterState>* list) {
  // True for a null chapter too, because its count is 0.
  return GetNumPlayedSongs(chapter, list) == 0;
}

bool StoryProgress::AreChapterSongsCompleted(const StoryChapter* chapter, std::vector<ChapterState>* list) {
  // Completed means each song was played at least once; no number of stars is required.
  return chapter && GetNumPlayedSongs(chapter, list) == chapter->NumSongs();
}

int StoryProgress::ChapterStatus(const StoryChapter* chapter, std::vector<ChapterState>* list) {
  if (!chapter) return 0;
  // The bonus chapter is settled before the number test, so it is never locked. It counts as
  // played only when all its songs are, while an ordinary chapter does after one.
  if (chapter->IsBonusChapter()) return AreChapterSongsCompleted(chapter, list) ? 1 : 2;
  // With chapter 2 as the highest completed, chapter 3 is open and chapter 4 is locked. The limit
  // comes from the record itself even when the caller passes another list of states.
  if (chapter->ChapterNumber() > mHighestCompletedChapter + 1) return 0;
  return IsChapterUnplayed(chapter, list) ? 2 : 1;
}

int StoryProgress::NumSongsInChapter(const StoryChapter* chapter) const {
  if (!chapter) return 0;
  // The bonus chapter shows as many songs as the band has unlocked, not as many as it lists.
  return chapter->IsBonusChapter() ? GetNumUnlockedBonusSongs() : chapter->NumSongs();
}

String StoryProgress::ChapterDescription(const StoryChapter* chapter) const {
  static const Symbol kSingular("story_chapter_description_singular"), kPlural("story_chapter_description");
  int n = NumSongsInChapter(chapter);
  // The localized text serves as the format and takes the count as its argument, so both texts
  // need a place for one integer. Zero songs use the plural.
  return String(MakeString(Localize(n == 1 ? kSingular : kPlural, nullptr), n));
}

bool StoryProgress::IsStoryComplete() const {
  // With 13 chapters in the list, a highest completed chapter of 12 is not enough and 13 is.
  return unsigned(mHighestCompletedChapter) >= unsigned(mChapterData.mChapters.size());
}

bool StoryProgress::IsFinaleComplete() {
  StoryChapter* bonus = mChapterData.mBonusChapter;
  // The order matters: the bonus chapter's state is looked up, and possibly created, only once the
  // story is complete and the chapter is known to exist and have a name.
  return IsStoryComplete() && bonus && !bonus->ChapterName().Null() && IsChapterCompleted(bonus);
}

StoryChapter* StoryProgress::GetChapter(int index) const {
  return index >= 0 && index < int(mChapterData.mChapters.size()) ? mChapterData.mChapters[size_t(index)] : nullptr;
}

StoryChapter* StoryProgress::GetChapter(Symbol name) const { return Story::FindChapter(mChapterData, name); }

Symbol StoryProgress::GetRandomChapterSong(Symbol chapterName) const {
  StoryChapter* chapter = GetChapter(chapterName);
  // An empty chapter is turned away first, since there would be no index to draw.
  if (!chapter || chapter->NumSongs() == 0) return Symbol();
  return chapter->GetSong(RandomInt(0, chapter->NumSongs()));
}

// ---- [SECTION] Counts ---------------------------------------------------------------------------

int StoryProgress::GetNumTotalMemorabilia(bool includeBonus) const {
  int n = int(mMemorabilia.size());
  // Without the story the number of bonus items is unknown, and they stay in the total.
  if (!includeBonus && TheStory) n -= TheStory->GetNumBonusMemorabilia();
  return n;
}

Symbol StoryProgress::GetBonusSongByIndex(int i) const {
  if (i < 0 || i >= int(mUnlockedBonusSongs.size())) return Symbol();
  // The index follows the text order of the names, not the order of unlocking, so a new unlock can
  // shift the songs after it. Do not keep an index across unlocks.
  return *std::next(mUnlockedBonusSongs.begin(), i);
}

namespace {
bool InMemoGroup(int type, bool challengeGroup) {
  // The two groups overlap: a kind that is none of the three named here passes in both.
  return challengeGroup ? type != kMemoChapterCompleted
                        : type != kMemoChallengeCompleted && type != kMemoChallengeMastered;
}
}  // namespace

int StoryProgress::GetMemoTotalForSymbol(Symbol s, bool challengeGroup) const {
  const std::vector<Symbol>* list = Story::GetMemosForSymbol(mSymbolToMemos, s);
  if (!list) return 0;
  int n = 0;
  for (Symbol memo : *list) {
    StoryMemorabilia* def = Story::FindMemorabilia(mMemorabilia, memo);
    // A listed name without a definition is left out, since its kind cannot be known.
    n += def && InMemoGroup(def->GetUnlockReqType(), challengeGroup);
  }
  return n;
}

int StoryProgress::GetMemoUnlockedForSymbol(Symbol s, bool challengeGroup) const {
  const std::vector<Symbol>* list = Story::GetMemosForSymbol(mSymbolToMemos, s);
  if (!list) return 0;
  int n = 0;
  for (Symbol memo : *list) {
    StoryMemorabilia* def = Story::FindMemorabilia(mMemorabilia, memo);
    // The same filter as in GetMemoTotalForSymbol plus the unlocked test, so the result never
    // exceeds that total; keep the two in step.
    n += def && InMemoGroup(def->GetUnlockReqType(), challengeGroup) && IsMemorabiliaUnlocked(memo);
  }
  return n;
}

int StoryProgress::GetMemoTotalForChapter(const StoryChapter* chapter, bool withChallenge) const {
  if (!chapter) return 0;
  int n = GetMemoTotalForSymbol(chapter->ChapterName(), false);
  if (withChallenge) n += GetMemoTotalForSymbol(chapter->ChapterName(), true);
  // Songs are always counted with the plain group; only the chapter's own name has a challenge
  // part.
  for (Symbol song : chapter->Songs()) n += GetMemoTotalForSymbol(song, false);
  return n;
}

int StoryProgress::GetMemoUnlockedForChapter(const StoryChapter* chapter, bool withChallenge) const {
  if (!chapter) return 0;
  int n = GetMemoUnlockedForSymbol(chapter->ChapterName(), false);
  if (withChallenge) n += GetMemoUnlockedForSymbol(chapter->ChapterName(), true);
  // Adds the same parts as GetMemoTotalForChapter, so the two can be shown as a fraction.
  for (Symbol song : chapter->Songs()) n += GetMemoUnlockedForSymbol(song, false);
  return n;
}

// ---- [SECTION] Unlocks --------------------------------------------------------------------------

void StoryProgress::UnlockMemorabilia(Symbol memo) {
  // An item already held stops here, so it is not flagged as new again after the player has looked
  // at it.
  if (IsMemorabiliaUnlocked(memo)) return;
  if (!AddBounded(mUnlockedMemorabilia, memo, kMaxMemorabilia, "memorabilia")) return;
  if (CanEarnAccomplishments()) {
    static const Symbol kFirst("acc_photoalbum_first"), kHalf("acc_photoalbum_half"), kAll("acc_photoalbum_all");
    // Counted after the item went in, so it includes this one, provided the story defines it.
    int unlocked = GetNumUnlockedMemorabilia();
    int total = GetNumTotalMemorabilia(false);
    if (unlocked >= 1) EarnStoryAccomplishment(kFirst);
    // Integer division rounds down: with a total of 45, the half is reached at 22. The total
    // leaves out the bonus items while the unlocked count includes any that are held.
    if (unlocked >= total / 2) EarnStoryAccomplishment(kHalf);
    if (unlocked >= total) EarnStoryAccomplishment(kAll);
  }
  // The list of new items holds 155, which is 125 memorabilia plus 30 prizes, so there is room for
  // every one of both kinds at once.
  AddNewBonusItem(memo);
  AddNewItemGroup(kNewMemorabilia);
  HandleDirty(1);
}

void StoryProgress::UnlockPrize(Symbol prize) {
  if (IsPrizeUnlocked(prize)) return;
  if (!AddBounded(mUnlockedPrizes, prize, kMaxPrizes, "prizes")) return;
  // A prize the story does not define is still kept and flagged as new; it just grants no song or
  // media.
  if (StoryPrize* def = Story::FindPrize(mPrizes, prize)) {
    if (def->GetType() == StoryPrize::kPrizeBonusSong) {
      UnlockBonusSong(def->GetUnlockSymbol());
    } else if (def->GetType() == StoryPrize::kPrizeMedia) {
      UnlockMedia(def->GetUnlockSymbol());
    }
  }
  AddNewBonusItem(prize);
  AddNewItemGroup(kNewPrizes);
  HandleDirty(1);
}

bool StoryProgress::UnlockBonusSong(Symbol song) {
  if (IsBonusSongUnlocked(song)) return false;
  if (!AddBounded(mUnlockedBonusSongs, song, kMaxBonusSongs, "bonus songs")) return false;
  // The song also goes to the profile holding the record. A mirror of another console's record has
  // no such profile and changes only itself.
  if (Profile* owner = TheProfileMgr ? TheProfileMgr->FindStoryProgressOwner(this) : nullptr) owner->UnlockSong(song);
  // The flag stays set until HandleBonusChapterScreenFullyViewed clears it.
  AddNewItemGroup(kNewBonusChapter);
  HandleDirty(1);
  return true;
}

bool StoryProgress::UnlockMedia(Symbol media) {
  if (IsMediaUnlocked(media)) return false;
  if (!AddBounded(mUnlockedMedia, media, kMaxMedia, "media")) return false;
  // No new-item group is raised here, unlike for a bonus song; media that comes with a prize is
  // announced through the prize.
  HandleDirty(1);
  return true;
}

void StoryProgress::UnlockBonusOutfit(const StoryChapter* chapter) {
  Profile* owner = TheProfileMgr ? TheProfileMgr->FindStoryProgressOwner(this) : nullptr;
  // The outfit is given to the profile alone; the record keeps no trace of it and is not marked
  // dirty.
  if (owner && chapter) owner->UnlockBonusOutfit(chapter->GetVenue());
}

// ---- [SECTION] New items and hints --------------------------------------------------------------

bool StoryProgress::HandleBonusItemViewed(Symbol item) {
  // erase gives the number removed, so the result tells whether the item was still new. The group
  // bits are not touched here.
  bool wasNew = mNewBonusItems.erase(item) != 0;
  HandleDirty(1);
  return wasNew;
}

void StoryProgress::HandleBonusChapterScreenFullyViewed() {
  RemoveNewItemGroup(kNewBonusChapter);
  HandleDirty(1);
}

bool StoryProgress::IsMemorabiliaGroupNew() const {
  // Worked out from the items still new instead of the kNewMemorabilia bit, so it turns false by
  // itself once the last one is viewed.
  for (Symbol item : mNewBonusItems) {
    if (IsMemorabilia(item)) return true;
  }
  return false;
}

bool StoryProgress::IsPrizeGroupNew() const {
  for (Symbol item : mNewBonusItems) {
    if (IsPrize(item)) return true;
  }
  return false;
}

bool StoryProgress::IsChapterChallengeGroupNew() {
  // The highest completed chapter comes from a save or a peer and may exceed the story's list, so
  // the smaller value keeps the index in range. With 3 completed, indices 0 to 2 are tested.
  int last = std::min(mHighestCompletedChapter, int(mChapterData.mChapters.size()));
  for (int i = 0; i < last; i++) {
    if (!IsChapterChallengePlayed(mChapterData.mChapters[size_t(i)]->ChapterName())) return true;
  }
  return false;
}

void StoryProgress::AddSeenHint(Symbol hint) {
  // A hint seen before also gives true, so showing it again still updates the last touch time.
  if (AddBounded(mSeenHints, hint, kMaxSeenHints, "seen hints")) HandleDirty(1);
}

StoryHint* StoryProgress::GetFirstUnseenReadyHint(const std::vector<StoryHint*>& hints) const {
  for (StoryHint* hint : hints) {
    // The order of the list sets the priority, and the condition is evaluated only for hints not
    // yet seen.
    if (!HasHintBeenSeen(hint->Name()) && hint->IsConditionMet()) return hint;
  }
  return nullptr;
}

void StoryProgress::MarkChapterVenueIntroAsSeen(int number) {
  // Unlike the chapter videos, venue intros travel to the other consoles in SyncSave, though
  // neither is in the save.
  mChapterVenueIntrosSeen.insert(number);
  HandleDirty(1);
}

// ---- [SECTION] Owner and accomplishments --------------------------------------------------------

LocalBandUser* StoryProgress::GetProgressOwner() const {
  Profile* owner = TheProfileMgr ? TheProfileMgr->FindStoryProgressOwner(this) : nullptr;
  return owner ? owner->GetAssociatedLocalBandUser() : nullptr;
}

bool StoryProgress::CanEarnAccomplishments() const {
  // Keeps a remote console's mirror from earning on its own what the owning console already hands
  // out.
  return TheProfileMgr && TheProfileMgr->FindStoryProgressOwner(this);
}

void StoryProgress::EarnStoryAccomplishment(Symbol key) const {
  // Three calls for three audiences: the record's owner, the participants, and the remote
  // participants. The owner can be null when no profile holds the record, so UnlockMemorabilia
  // asks CanEarnAccomplishments first.
  TheAccomplishmentMgr->EarnAccomplishment(GetProgressOwner(), key);
  TheAccomplishmentMgr->EarnAccomplishmentForAllParticipants(key);
  TheAccomplishmentMgr->EarnAccomplishmentForAllRemoteParticipants(key);
}

// The most the last set could have earned, not what it did: 3 songs at a maximum of 5 stars give
// 15.
int StoryProgress::GetLastSetTotalStars() const { return StoryChapter::MaxStarsPerSong() * mLastSet.GetNumSongs(); }

// ---- [SECTION] Script messages ------------------------------------------------------------------

DataNode StoryProgress::OnChapterArg(DataArray* msg) {
  static const Symbol kDesc("chapter_desc"), kStatus("chapter_status"), kPlayers("get_players_for_song"),
      kDifficulty("get_difficulty_for_song");
  Symbol selector = Cvn::MsgSelector(msg);
  // The chapter is argument 2 for all four messages; only the players and difficulty queries read
  // a song from argument 3.
  StoryChapter* chapter = msg->Obj<StoryChapter>(2);
  if (selector == kDesc) return DataNode(ChapterDescription(chapter));
  if (selector == kStatus) return DataNode(ChapterStatus(chapter));
  if (selector == kPlayers) return DataNode(GetNumPlayersForSong(chapter, msg->Sym(3)));
  // Reached by get_difficulty_for_song, the last of the four messages routed here. A fifth one
  // would need its own test above, or it would be answered as a difficulty.
  return DataNode(GetDifficultyForSong(chapter, msg->Sym(3)));
}

// Yes-or-no answers reach scripts as 1 or 0. The init message runs Setup on this record, not the
// static Init that reads the configuration.
BEGIN_HANDLERS(StoryProgress)
  HANDLE_EXPR(has_memorabilia, HasMemorabilia() ? 1 : 0)
  HANDLE_EXPR(has_prizes, HasPrizes() ? 1 : 0)
  HANDLE_EXPR(has_bonus_songs, HasBonusSongs() ? 1 : 0)
  HANDLE_EXPR(has_media, HasBonusMedia() ? 1 : 0)
  HANDLE_ACTION(init, Setup())
  HANDLE(chapter_desc, OnChapterArg)
  HANDLE(chapter_status, OnChapterArg)
  HANDLE_EXPR(are_chapter_challenges_available, HasChapterChallenges() ? 1 : 0)
  HANDLE_ACTION(clear_last_set_state, ClearLastSetState())
  HANDLE(get_players_for_song, OnChapterArg)
  HANDLE(get_difficulty_for_song, OnChapterArg)
  HANDLE_EXPR(is_memo_group_new, IsMemorabiliaGroupNew() ? 1 : 0)
  HANDLE_EXPR(is_prize_group_new, IsPrizeGroupNew() ? 1 : 0)
  HANDLE_EXPR(is_chapterchallenge_group_new, IsChapterChallengeGroupNew() ? 1 : 0)
  HANDLE_EXPR(is_finale_complete, IsFinaleComplete() ? 1 : 0)
  HANDLE_SUPERCLASS(StorySavable)
END_HANDLERS

BEGIN_PROPSYNCS(StoryProgress)
END_PROPSYNCS
