// FrontEndProfile: the profile's changes, its record in the layouts of save versions 41 to 47,
// and its script messages.
#include "frontend/Profile.h"

#include <algorithm>

#include "frontend/AccomplishmentManager.h"
#include "frontend/Story.h"
#include "frontend/StoryProgress.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MemStream.h"

namespace {
// These versions decide which layout SaveSize measures and Parse reads: from 44 on 150 beats
// instead of 125, from 45 on 5 bands instead of 3, from 46 on the icon level. The two must apply
// them alike.
constexpr int kFirstFiveBandsVersion = 45;
constexpr int kFirstFullBeatsVersion = 44;
constexpr int kFirstIconLevelVersion = 46;

bool Listed(const std::vector<Symbol>& list, Symbol s) { return std::find(list.begin(), list.end(), s) != list.end(); }

// A padded list of symbol fields as it is written.
void SaveSymbols(BinStream& s, const std::vector<Symbol>& list, int capacity) {
  // The real count comes first and padding fills the rest, so 3 lessons of 24 are followed by 21
  // blank fields. The caller must keep the list within capacity, or the padding size turns
  // negative.
  s << int32_t(list.size());
  for (const Symbol& sym : list) FixedSizeSaveable::SaveSymbol(s, sym);
  FixedSizeSaveable::PadStream(s, (capacity - int(list.size())) * FixedSizeSaveable::kSymbolFieldSize);
}

// Reads one; a list past its capacity is damage.
FixedSizeSaveable::LoadResult ReadSymbols(BinStream& s, int capacity, std::vector<Symbol>& out) {
  int n = 0;
  if (auto r = FixedSizeSaveable::ReadListCount(s, capacity, n); r != FixedSizeSaveable::kLoadOK) return r;
  for (int i = 0; i < n; i++) {
    Symbol sym;
    if (auto r = FixedSizeSaveable::ReadSymbolField(s, sym); r != FixedSizeSaveable::kLoadOK) return r;
    // A name listed twice is kept once, so the result can be shorter than the count read.
    if (!Listed(out, sym)) out.push_back(sym);
  }
  // Measured from n and not from the size of the result, because dropped duplicates took up fields
  // in the stream too.
  FixedSizeSaveable::DepadStream(s, (capacity - n) * FixedSizeSaveable::kSymbolFieldSize);
  return FixedSizeSaveable::StreamResult(s);
}
}  // namespace

// What a load read, before any of it is taken in.
struct FrontEndProfile::Parsed {
  // The records are held by unique_ptr, so a load that fails halfway frees those already built.
  std::vector<std::pair<int, std::unique_ptr<StoryProgress>>> mProgress;
  std::vector<Symbol> mLessons, mSongs, mOutfits;
  std::map<Symbol, int, ByText> mBeats;
  std::unique_ptr<FrontEndSongStatusMgr> mStatus;
  AccomplishmentProgress mAccomplishments{nullptr};
  int mIcon = 0, mToken = 0;
  GameplayOptions mOptions;
};

FrontEndProfile::FrontEndProfile() : mAccomplishments(this) {}

FrontEndProfile::~FrontEndProfile() { DeleteAll(true); }

void FrontEndProfile::Init(int padNum) {
  mPadNum = padNum;
  // Results live in this object, so calling Init again drops those held. The user may be null if
  // nobody local has joined yet.
  mSongStatus = std::make_unique<FrontEndSongStatusMgr>(GetAssociatedLocalBandUser(), TheSongMgr);
}

void FrontEndProfile::GetAssociatedUsers(std::vector<LocalBandUser*>& users, bool participantsOnly) const {
  // Cleared before the manager is tested, so without one the caller gets an empty list and not its
  // old contents.
  users.clear();
  if (!TheBandUserMgr) return;
  if (participantsOnly) {
    TheBandUserMgr->GetLocalParticipants(users);
  } else {
    TheBandUserMgr->GetLocalBandUsers(users);
  }
}

LocalBandUser* FrontEndProfile::GetAssociatedLocalBandUser() const {
  std::vector<LocalBandUser*> users;
  GetAssociatedUsers(users, false);
  return users.empty() ? nullptr : users[0];
}

String FrontEndProfile::GetName() const {
  LocalBandUser* user = GetAssociatedLocalBandUser();
  return user ? user->UserName() : String();
}

bool FrontEndProfile::AddNewProgress(StoryProgress* progress, int id) {
  auto it = mProgress.find(id);
  // The limit applies to new ids only: with five bands held, a record for one of their ids still
  // replaces the old one.
  if (it == mProgress.end() && NumProgressSaves() >= kMaxProgressSaves) {
    TheDebug.Notify(kNoticeSave, "the profile holds %d bands already; band %d is not kept", kMaxProgressSaves, id);
    return false;
  }
  // The profile owns its records and frees the one replaced, except when the same object is added
  // again under its own id.
  if (it != mProgress.end() && it->second != progress) delete it->second;
  mProgress[id] = progress;
  mDirty = true;
  return true;
}

StoryProgress* FrontEndProfile::GetProgress(int id) const {
  auto it = mProgress.find(id);
  return it == mProgress.end() ? nullptr : it->second;
}

bool FrontEndProfile::OwnsProgress(const StoryProgress* progress) const {
  for (const auto& [id, p] : mProgress) {
    if (p == progress) return true;
  }
  return false;
}

void FrontEndProfile::DeleteProgress(StoryProgress* progress) {
  for (auto it = mProgress.begin(); it != mProgress.end(); ++it) {
    if (it->second == progress) {
      delete it->second;
      // Erasing makes the iterator invalid, hence the break. The caller's pointer is dead from
      // here on.
      mProgress.erase(it);
      break;
    }
  }
  mDirty = true;
}

void FrontEndProfile::UpdateScore(int songId, ScoreType type, int difficulty, int score, int stars, int numPlayers,
                                  bool skipUpload) {
  if (!mSongStatus) return;
  bool changed = mSongStatus->UpdateSong(songId, type, score, difficulty, numPlayers, stars, skipUpload);
  if (numPlayers == 1) {
    // The call stands left of the || so that it runs even when the first update already changed
    // something; the other way round it would be skipped.
    changed = mSongStatus->UpdateSong(songId, kScoreBand, score, difficulty, 1, stars, false) || changed;
    skipUpload = false;
  }
  if (!changed) return;
  mDirty = true;
  if (!skipUpload) UpdateLeaderboards();
}

void FrontEndProfile::UpdateLeaderboards() {
  if (mSongStatus) mSongStatus->UpdateLeaderboards();
}

int FrontEndProfile::GetSongHighScore(int songId, ScoreType type) const {
  return mSongStatus ? mSongStatus->GetScore(songId, type) : 0;
}
int FrontEndProfile::GetSongHighScoreDifficulty(int songId, ScoreType type) const {
  return mSongStatus ? mSongStatus->GetDifficulty(songId, type) : 0;
}
int FrontEndProfile::GetSongHighScoreNumPlayers(int songId, ScoreType type) const {
  return mSongStatus ? mSongStatus->GetNumPlayers(songId, type) : 0;
}

bool FrontEndProfile::IsSongUnlocked(Symbol song) const { return Listed(mUnlockedSongs, song); }

void FrontEndProfile::UnlockSong(Symbol song) {
  if (IsSongUnlocked(song)) return;
  // Refused here because the record has room for a fixed number of names of limited length.
  if (int(mUnlockedSongs.size()) >= kMaxUnlockedSongs || !FitsSymbolField(song)) {
    TheDebug.Notify(kNoticeSave, "the profile keeps %d unlocked songs; %s is not kept", kMaxUnlockedSongs, song.Str());
    return;
  }
  mUnlockedSongs.push_back(song);
  mDirty = true;
}

void FrontEndProfile::UnlockBonusOutfit(Symbol outfit) {
  if (IsBonusOutfitUnlocked(outfit)) return;
  if (int(mOutfits.size()) >= kMaxBonusOutfits || !FitsSymbolField(outfit)) {
    TheDebug.Notify(kNoticeSave, "the profile keeps %d bonus outfits; %s is not kept", kMaxBonusOutfits, outfit.Str());
    return;
  }
  mOutfits.insert(outfit);
  mDirty = true;
}

bool FrontEndProfile::IsLessonComplete(Symbol lesson) const { return Listed(mLessons, lesson); }

void FrontEndProfile::SetLessonComplete(Symbol lesson) {
  // A lesson listed once is enough: listing it again would only grow the record past its size.
  if (!IsLessonComplete(lesson)) {
    if (int(mLessons.size()) >= kMaxLessons || !FitsSymbolField(lesson)) {
      TheDebug.Notify(kNoticeSave, "the profile keeps %d lessons; %s is not kept", kMaxLessons, lesson.Str());
    } else {
      mLessons.push_back(lesson);
    }
  }
  // Runs even when the lesson was listed before, so an accomplishment that could not be checked
  // then gets another chance.
  CheckForFinishedAccomplishments();
  mDirty = true;
}

bool FrontEndProfile::IsBeatComplete(const Symbol& beat, int level) const {
  auto it = mBeats.find(beat);
  // One level is stored per beat and covers those below it: a beat finished at 2 also counts as
  // complete at 0 and 1.
  return it != mBeats.end() && it->second >= level;
}

void FrontEndProfile::SetBeatComplete(const Symbol& beat, int level) {
  auto it = mBeats.find(beat);
  if (it != mBeats.end() && it->second >= level) return;
  // Only a beat not yet listed needs room; raising the level of a listed one works even when the
  // map is full.
  if (it == mBeats.end() && (int(mBeats.size()) >= kMaxBeats || !FitsSymbolField(beat))) {
    TheDebug.Notify(kNoticeSave, "the profile keeps %d beats; %s is not kept", kMaxBeats, beat.Str());
    return;
  }
  mBeats[beat] = level;
  CheckForFinishedAccomplishments();
  mDirty = true;
}

void FrontEndProfile::CheckForFinishedAccomplishments() {
  // A newly signed-in profile, in state 0, is skipped until it has been loaded, saved or put in
  // use without saving.
  if (!HasValidSaveData() || !TheAccomplishmentMgr) return;
  if (LocalBandUser* user = GetAssociatedLocalBandUser()) TheAccomplishmentMgr->CheckForFinishedAccomplishmentsForUser(user);
}

void FrontEndProfile::EarnAccomplishment(Symbol name) {
  if (mAccomplishments.AddAccomplishment(name)) mDirty = true;
}

bool FrontEndProfile::IsUnsaved() const {
  if (TheProfileMgr && TheProfileMgr->AllSongsUnlocked()) return false;
  // The options and each story record keep their own dirty marks, so mDirty alone does not tell
  // whether something needs saving.
  if (mDirty || mOptions.IsDirty()) return true;
  for (const auto& [id, p] : mProgress) {
    if (p->IsDirtySave()) return true;
  }
  return false;
}

void FrontEndProfile::DeleteAll(bool deleteProgress) {
  if (deleteProgress) {
    // The map holds plain pointers, so each record is deleted before the entries are cleared.
    for (auto& [id, p] : mProgress) delete p;
    mProgress.clear();
  }
  mAccomplishments.Clear();
  mUnlockedSongs.clear();
  mLessons.clear();
  mBeats.clear();
  // The song status is emptied rather than destroyed, so pointers handed out by GetSongStatus stay
  // good.
  if (mSongStatus) mSongStatus->Clear();
  mIconLevel = 0;
  mDirty = true;
}

void FrontEndProfile::DeleteOldProgressPostLoad() {
  for (auto it = mProgress.begin(); it != mProgress.end();) {
    if (it->second->IsStale()) {
      delete it->second;
      // erase returns the next entry, so the iterator moves on in the other branch only.
      it = mProgress.erase(it);
    } else {
      ++it;
    }
  }
}

void FrontEndProfile::SaveLoadComplete(ProfileSaveState state) {
  for (auto& [id, p] : mProgress) p->SaveLoadComplete(state);
  // Set before the message goes out, so whoever handles it already sees the new state. An argument
  // of -1 leaves it unchanged.
  SetSaveState(state);
  if (TheProfileMgr) {
    if (Cvn::Object* mgr = dynamic_cast<Cvn::Object*>(TheProfileMgr)) {
      ProfileChangedMsg msg(this);
      mgr->Handle(msg, false);
    }
  }
}

// ---- The record ---------------------------------------------------------------------------------

int FrontEndProfile::StoryRecordSize(int version) { return StoryProgress::SaveSize(version); }

// Adds up the fields in the order Save writes them, each list at full capacity plus 4 bytes for
// its count. A field added to Save needs its size here and its read in Parse.
int FrontEndProfile::SaveSize(int v) {
  int bands = v >= kFirstFiveBandsVersion ? kMaxProgressSaves : kOldProgressSaves;
  int size = 4 + bands * (4 + StoryRecordSize(v));
  size += 4 + kMaxLessons * kSymbolFieldSize;
  size += 4 + kMaxUnlockedSongs * kSymbolFieldSize;
  size += FrontEndSongStatusMgr::SaveSize(v);
  size += 4 + (v >= kFirstFullBeatsVersion ? kMaxBeats : kOldMaxBeats) * kBeatSize;
  size += AccomplishmentProgress::SaveSize(v);
  if (v >= kFirstIconLevelVersion) size += 4;
  // The first 4 bytes are the friends-list token, the second the count of bonus outfits.
  size += 4 + GameplayOptions::SaveSize(v) + 4 + kMaxBonusOutfits * kSymbolFieldSize;
  return size;
}

void FrontEndProfile::Save(BinStream& s) const {
  s << int32_t(mProgress.size());
  for (const auto& [id, p] : mProgress) {
    s << int32_t(id);
    s << *p;
  }
  // Every unused band slot takes the 4 bytes of its id as well as the record: with 2 bands held, 3
  // such slots are padded.
  PadStream(s, (kMaxProgressSaves - NumProgressSaves()) * (4 + StoryRecordSize(kCurrentVersion)));
  SaveSymbols(s, mLessons, kMaxLessons);
  SaveSymbols(s, mUnlockedSongs, kMaxUnlockedSongs);
  if (mSongStatus) {
    s << *mSongStatus;
  } else {
    // An empty status is written in its place, since leaving it out would shift everything after
    // it.
    FrontEndSongStatusMgr(nullptr, TheSongMgr).Save(s);
  }
  s << int32_t(mBeats.size());
  for (const auto& [beat, level] : mBeats) {
    SaveSymbol(s, beat);
    s << int32_t(level);
  }
  PadStream(s, (kMaxBeats - int(mBeats.size())) * kBeatSize);
  s << mAccomplishments;
  s << int32_t(mIconLevel) << int32_t(mFriendsToken);
  s << mOptions;
  s << int32_t(mOutfits.size());
  for (const Symbol& outfit : mOutfits) SaveSymbol(s, outfit);
  PadStream(s, (kMaxBonusOutfits - int(mOutfits.size())) * kSymbolFieldSize);
  // Clearing the flag in a const method is what mDirty is mutable for.
  mDirty = false;
}

// Reads the whole record into out and changes nothing in the profile, so Read can give up at any
// error. The steps follow the order of Save, with the capacities of the version being read.
FixedSizeSaveable::LoadResult FrontEndProfile::Parse(BinStream& s, int v, Parsed& out) const {
  if (v < kOldestSizedVersion || v > kCurrentVersion) return kLoadUnknownVersion;
  int bands = v >= kFirstFiveBandsVersion ? kMaxProgressSaves : kOldProgressSaves;
  int n = 0;
  if (LoadResult r = ReadListCount(s, bands, n); r != kLoadOK) return r;
  // Building a story record needs these three objects; a file without bands can be read without
  // them.
  if (n > 0 && (!TheStory || !TheBandUserMgr || !TheSongMgr)) return kLoadUnreadable;
  for (int i = 0; i < n; i++) {
    int32_t id = 0;
    s >> id;
    // Taken after the id, because StoryRecordSize does not count those 4 bytes.
    int start = s.Tell();
    auto p = std::make_unique<StoryProgress>(TheStory->GetChapterData(), TheStory->GetMemorabiliaMap(),
                                             TheStory->GetSymbolToMemosMap(), TheStory->GetPrizesMap(),
                                             *TheBandUserMgr, *TheSongMgr, s, v);
    if (s.Fail()) return kLoadTruncated;
    // A record must use exactly its fixed size, or the next id would be read from the wrong place.
    // A cut-off stream is reported first, as it would also fail this test.
    if (s.Tell() - start != StoryRecordSize(v)) return kLoadPastCapacity;
    out.mProgress.emplace_back(id, std::move(p));
  }
  DepadStream(s, (bands - n) * (4 + StoryRecordSize(v)));
  if (LoadResult r = ReadSymbols(s, kMaxLessons, out.mLessons); r != kLoadOK) return r;
  if (LoadResult r = ReadSymbols(s, kMaxUnlockedSongs, out.mSongs); r != kLoadOK) return r;
  out.mStatus = std::make_unique<FrontEndSongStatusMgr>(nullptr, TheSongMgr);
  if (LoadResult r = out.mStatus->Read(s, v); r != kLoadOK) return r;
  int beats = v >= kFirstFullBeatsVersion ? kMaxBeats : kOldMaxBeats;
  if (LoadResult r = ReadListCount(s, beats, n); r != kLoadOK) return r;
  for (int i = 0; i < n; i++) {
    Symbol beat;
    if (LoadResult r = ReadSymbolField(s, beat); r != kLoadOK) return r;
    int32_t level = 0;
    s >> level;
    // If the file names a beat twice, the later level stands.
    out.mBeats[beat] = level;
  }
  DepadStream(s, (beats - n) * kBeatSize);
  if (LoadResult r = out.mAccomplishments.Read(s, v); r != kLoadOK) return r;
  // Both start at 0, so a record older than version 46 gives an icon level of 0.
  int32_t icon = 0, token = 0;
  if (v >= kFirstIconLevelVersion) s >> icon;
  s >> token;
  out.mIcon = icon;
  out.mToken = token;
  if (LoadResult r = out.mOptions.Read(s, v); r != kLoadOK) return r;
  if (LoadResult r = ReadSymbols(s, kMaxBonusOutfits, out.mOutfits); r != kLoadOK) return r;
  std::set<Symbol, ByText> outfits = mOutfits;
  outfits.insert(out.mOutfits.begin(), out.mOutfits.end());
  // Read adds the file's outfits to those already held, so the limit is checked on the union while
  // refusing is still possible. With 7 held and 5 in the file, 2 shared make 10 and pass, but 1
  // shared makes 11 and is refused.
  if (int(outfits.size()) > kMaxBonusOutfits) return kLoadPastCapacity;
  return StreamResult(s);
}

void FrontEndProfile::Load(BinStream& s, int version) {
  LoadResult r = Read(s, version);
  if (r != kLoadOK) TheDebug.Notify(kNoticeSave, "the profile %s; it is not read", LoadResultText(r));
}

FixedSizeSaveable::LoadResult FrontEndProfile::Read(BinStream& s, int version) {
  Parsed in;
  if (LoadResult r = Parse(s, version, in); r != kLoadOK) return r;
  // Taken in whole. A band held under an id the file names keeps its object (others point at
  // it) and takes the file's contents; bands the file lacks stay, stale, until the whole file has
  // loaded (DeleteOldProgressPostLoad).
  DeleteAll(false);
  // Everything held is marked stale first; the loop below clears the mark on each band the file
  // names.
  for (auto& [id, p] : mProgress) p->SetStale(true);
  for (auto& [id, read] : in.mProgress) {
    auto it = mProgress.find(id);
    if (it == mProgress.end()) {
      // Ownership passes to the map. Stale bands still count here, so 3 old and 5 new ones make 8;
      // DeleteOldProgressPostLoad must run before the next Save, whose padding allows for 5 at
      // most.
      mProgress[id] = read.release();
      continue;
    }
    MemStream copy(true);
    read->Save(copy);
    copy.Seek(0, BinStream::kSeekBegin);
    // Save writes the current layout whatever version the file had, so the copy is loaded as
    // kCurrentVersion and not as version.
    it->second->Load(copy, kCurrentVersion);
    it->second->SetStale(false);
  }
  mLessons = in.mLessons;
  mUnlockedSongs = in.mSongs;
  if (!mSongStatus) mSongStatus = std::make_unique<FrontEndSongStatusMgr>(GetAssociatedLocalBandUser(), TheSongMgr);
  // The entries are moved into the existing status because the one read was made without a user.
  mSongStatus->TakeEntries(*in.mStatus);
  mBeats = in.mBeats;
  mAccomplishments.Assign(in.mAccomplishments);
  mIconLevel = in.mIcon;
  mFriendsToken = in.mToken;
  mOptions = in.mOptions;
  mOptions.ClearDirty();
  mOutfits.insert(in.mOutfits.begin(), in.mOutfits.end());
  // Must come after DeleteAll, which sets the flag; a profile just loaded has nothing to save.
  mDirty = false;
  return kLoadOK;
}

// ---- Script messages ----------------------------------------------------------------------------

BEGIN_HANDLERS(FrontEndProfile)
  HANDLE_EXPR(get_pad_num, mPadNum)
  HANDLE_EXPR(num_progress_saves, NumProgressSaves())
  HANDLE_EXPR(get_progress, static_cast<Cvn::Object*>(GetProgress(_msg->Int(2))))
  HANDLE_EXPR(is_lesson_complete, IsLessonComplete(_msg->Sym(2)) ? 1 : 0)
  HANDLE_ACTION(set_lesson_complete, SetLessonComplete(_msg->Sym(2)))
  HANDLE_EXPR(is_beat_complete, IsBeatComplete(_msg->Sym(2), _msg->Int(3)) ? 1 : 0)
  HANDLE_ACTION(set_beat_complete, SetBeatComplete(_msg->Sym(2), _msg->Int(3)))
  HANDLE_EXPR(get_accomplishment_progress, static_cast<Cvn::Object*>(&mAccomplishments))
  HANDLE_EXPR(get_hardcore_icon_level, mIconLevel)
  HANDLE_ACTION(set_hardcore_icon_level, SetHardcoreIconLevel(_msg->Int(2)))
  {
    DataNode r = mOptions.Handle(_msg, false);
    // The options see a message only when no handler above took it, and what they leave unhandled
    // goes on to the superclass.
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(FrontEndProfile)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
