// Story: reading the story's definitions, the queries about them and about the story being
// played, the performer's life and the script messages.
#include "frontend/Story.h"

#include <algorithm>
#include <cstring>

#include "frontend/ProfileMgr.h"
#include "frontend/StoryHint.h"
#include "frontend/StoryMemorabilia.h"
#include "frontend/StoryPerformer.h"
#include "frontend/StoryPrize.h"
#include "gameplay/BandUser.h"
#include "gameplay/NetSession.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/Dir.h"
#include "ui/UILabel.h"
#include "util/MakeString.h"

// Turns a configuration array into tables of chapters, memorabilia, prizes and hints, then answers
// questions by looking names up in them. The constructor fills the tables and links each unlock
// source to the memorabilia it opens, so the order of its steps matters. What is being played
// lives in mPerformer: a local performer is built around a band's record, a remote one without,
// and ClearPerformer takes the old one down before either replaces it. Queries about play go
// through GetProgress and GetCurrentChapter, which give null without a performer, so those queries
// fall back to false, an empty name or an empty list. Scripts reach the same methods through the
// handler table at the end.
Story* TheStory = nullptr;

// Packs the nodes, the text token first and its arguments after it, into a temporary array for the
// label. A null label is ignored before the array is made, and the array's creating reference is
// dropped at the end.
void StoryLabelFmt(UILabel* label, std::initializer_list<DataNode> nodes) {
  if (!label) return;
  DataArray* args = new DataArray(int(nodes.size()));
  int i = 0;
  for (const DataNode& n : nodes) args->Node(i++) = n;
  label->SetTokenFmtImp(args, 0);
  args->Release();
}

// ---- [SECTION] Reading the definitions ---------------------------------------------------------

namespace {
// The required list at the path, or null with a notice.
DataArray* Required(DataArray* from, const char* path, Symbol key) {
  // A null list is accepted so that calls can nest. When the outer list is missing, both levels
  // are reported: without "bonuses", ReadMemorabilia gives one notice for "bonuses" and another
  // for "bonuses memorabilia".
  DataArray* a = from ? from->FindArray(key, false) : nullptr;
  if (!a) TheDebug.Notify(kNoticeStory, "the story's configuration has no %s", path);
  return a;
}

// A definition the list cannot take ends its reading, as a repeated name does, but with a
// notice: more than a band's record holds, or a name too long for its fields.
bool Fits(const char* what, Symbol name, int index, int capacity, DataArray* entry) {
  // The index is the number of definitions already taken, so with a capacity of 3 the indexes 0, 1
  // and 2 fit and 3 is refused. The readers return this false to ForEachEntry, which then stops,
  // and that is why later entries are lost too.
  if (index >= capacity) {
    TheDebug.Notify(kNoticeStory, "the story defines more than %d %s; %s and those after it are left out%s", capacity,
                    what, name.Str(), DataWhere(entry));
    return false;
  }
  // The length excludes the terminating zero, and a name of exactly the limit still fits.
  if (int(std::strlen(name.Str())) > FixedSizeSaveable::kMaxSymbolFieldText) {
    TheDebug.Notify(kNoticeStory, "the story's %s name %s is too long for a band's record; it and those after it are left out%s",
                    what, name.Str(), DataWhere(entry));
    return false;
  }
  return true;
}

// The list's entries from element 1 that are arrays (a stray value is reported and skipped).
template <class F>
void ForEachEntry(DataArray* list, F f) {
  // Element 0 is the list's own name, which the notice below prints, so definitions start at 1. A
  // stray element only costs itself, whereas false from the callback ends the whole walk.
  for (int i = 1; i < list->Size(); i++) {
    DataArray* entry = list->Type(i) == kDataArray ? list->Array(i) : nullptr;
    if (!entry || entry->Size() < 1) {
      TheDebug.Notify(kNoticeStory, "element %d of the story's %s is not a definition%s", i, list->ForceSym(0).Str(),
                      DataWhere(list));
      continue;
    }
    if (!f(entry)) return;
  }
}
}  // namespace

// Builds the tables first and publishes the story through TheStory and the main directory only
// after they are complete and linked.
Story::Story(DataArray* story, SongMgr& songs, BandUserMgr& users, bool)
    : mSongMgr(songs), mBandUsers(users), mMemorabilia(100), mPrizes(100), mSymbolToMemos(100) {
  ReadChapterData(story);
  ReadMemorabilia(story);
  ReadPrizes(story);
  ReadHints(story);
  // Needs both the memorabilia and their written order, so it must follow ReadMemorabilia. The
  // check after it looks sources up among the chapters and would report valid ones as undefined if
  // it ran before ReadChapterData.
  ConfigureSymbolToMemosMap(mMemorabilia, mMemorabiliaOrder, mSymbolToMemos);
  CheckUnlockSources();
  TheStory = this;
  SetName("story", ObjectDir::sMainDir);
  StoryProgress::Init();
}

// The performer goes first, because it was built on this story's chapter data and must be
// withdrawn from MetaPerformer while the story is still whole. The lists in mSymbolToMemos are
// allocated here and hold names, so deleting them does not touch the memorabilia.
Story::~Story() {
  ClearPerformer();
  for (auto& [name, memo] : mMemorabilia) delete memo;
  for (auto& [name, prize] : mPrizes) delete prize;
  for (auto& [name, list] : mSymbolToMemos) delete list;
  for (StoryHint* hint : mHints) delete hint;
  // If another story has been constructed since, the global already points to that one and must be
  // left alone.
  if (TheStory == this) TheStory = nullptr;
}

void Story::ReadChapterData(DataArray* story) {
  static const Symbol kChapterData("chapter_data"), kBonusChapter("bonus_chapter"), kFreeVideos("free_videos"),
      kChapters("chapters");
  DataArray* data = Required(story, "chapter_data", kChapterData);
  DataArray* bonus = data ? data->FindArray(kBonusChapter, false) : nullptr;
  // Made before the early return, and even from a null definition, so that mBonusChapter exists
  // after construction and CheckUnlockSources can use it without a test. It takes number 0; the
  // ordinary chapters count from 1.
  mChapterData.mBonusChapter = new StoryChapter(0, mSongMgr, bonus, true);
  if (!data) return;
  if (DataArray* videos = data->FindArray(kFreeVideos, false)) {
    for (int i = 1; i < videos->Size(); i++) mChapterData.mFreeVideos.push_back(videos->ForceSym(i));
  }
  DataArray* chapters = Required(data, "chapter_data chapters", kChapters);
  if (!chapters) return;
  int number = 1;
  ForEachEntry(chapters, [&](DataArray* entry) {
    Symbol name = entry->ForceSym(0);
    // FindChapter also searches the bonus chapter, so an ordinary chapter with the bonus chapter's
    // name counts as a repeat and ends the reading. The number is one ahead of the count: for the
    // third chapter it is 3 and the index passed is 2.
    if (FindChapter(name) || !Fits("chapters", name, number - 1, kMaxChapters, entry)) return false;
    mChapterData.mChapters.push_back(new StoryChapter(number++, mSongMgr, entry, false));
    return true;
  });
}

// Stores each item under its name and also records the name in mMemorabiliaOrder, since the map
// does not keep the order of the configuration, which ConfigureSymbolToMemosMap needs. Names of
// bonus items are gathered in a list of their own as well.
void Story::ReadMemorabilia(DataArray* story) {
  static const Symbol kBonuses("bonuses"), kMemorabilia("memorabilia");
  DataArray* list = Required(Required(story, "bonuses", kBonuses), "bonuses memorabilia", kMemorabilia);
  if (!list) return;
  ForEachEntry(list, [&](DataArray* entry) {
    Symbol name = entry->ForceSym(0);
    // The repeat test must come before the insertion: storing a second item under the same name
    // would overwrite the pointer to the first, which would then never be deleted.
    if (mMemorabilia.count(name) ||
        !Fits("memorabilia", name, int(mMemorabilia.size()), StoryProgress::kMaxMemorabilia, entry)) {
      return false;
    }
    StoryMemorabilia* memo = new StoryMemorabilia(mSongMgr, entry);
    mMemorabilia[name] = memo;
    mMemorabiliaOrder.push_back(name);
    if (memo->GetUnlockReqType() == kMemoBonus) mBonusMemorabilia.push_back(name);
    return true;
  });
}

void Story::ReadPrizes(DataArray* story) {
  static const Symbol kBonuses("bonuses"), kPrizes("prizes");
  DataArray* list = Required(Required(story, "bonuses", kBonuses), "bonuses prizes", kPrizes);
  if (!list) return;
  ForEachEntry(list, [&](DataArray* entry) {
    Symbol name = entry->ForceSym(0);
    if (mPrizes.count(name) || !Fits("prizes", name, int(mPrizes.size()), StoryProgress::kMaxPrizes, entry)) {
      return false;
    }
    // The right side of an assignment is evaluated first in C++17, so the size is taken before the
    // name is inserted: the first prize gets index 0, the second 1. GetPrize looks for these
    // indexes. Inserting the name in an earlier statement would shift them all by one.
    mPrizes[name] = new StoryPrize(int(mPrizes.size()), mSongMgr, entry);
    return true;
  });
}

// Hints stay in a vector in written order, and GetFirstUnseenReadyHint passes that vector on to
// the band's record.
void Story::ReadHints(DataArray* story) {
  static const Symbol kHints("hints");
  DataArray* list = Required(story, "hints", kHints);
  if (!list) return;
  ForEachEntry(list, [&](DataArray* entry) {
    Symbol name = entry->ForceSym(0);
    if (FindHint(name) || !Fits("hints", name, int(mHints.size()), StoryProgress::kMaxSeenHints, entry)) return false;
    mHints.push_back(new StoryHint(entry));
    return true;
  });
}

void Story::ConfigureSymbolToMemosMap(const MemorabiliaMap& memos, const std::vector<Symbol>& order,
                                      SymbolToMemosMap& map) {
  // The map owns its lists, so they are freed before it is cleared. This lets the function fill a
  // map that already has content, but pointers obtained earlier from GetMemosForSymbol then no
  // longer hold.
  for (auto& [name, list] : map) delete list;
  map.clear();
  // In the configuration's order, so that items of one kind unlock in the order they are written.
  for (Symbol name : order) {
    // Each name in the order must be a key of the map, as ReadMemorabilia ensures by adding to
    // both together; at() throws for a missing one.
    const StoryMemorabilia* memo = memos.at(name);
    // A reference to the map's own slot: a source met for the first time gets a null pointer
    // there, and the new list is stored straight into the map.
    std::vector<Symbol>*& list = map[memo->GetUnlockReqSymbol()];
    if (!list) list = new std::vector<Symbol>;
    list->push_back(name);
  }
  // Kind 0 first, then 1 ... 4, then bonus items; equal kinds keep the order they came in.
  for (auto& [source, list] : map) {
    // The higher rank goes first, and the stable sort keeps the written order within a rank. Items
    // with ranks 1, 3, 1, 2 end up as 3, 2, 1, 1, with the two of rank 1 in the order they were
    // written.
    std::stable_sort(list->begin(), list->end(), [&memos](Symbol a, Symbol b) {
      return StoryMemorabilia::GetUnlockTypeRank(memos.at(a)->GetUnlockReqType()) >
             StoryMemorabilia::GetUnlockTypeRank(memos.at(b)->GetUnlockReqType());
    });
  }
}

// An item whose source the story does not define never unlocks: worth a notice.
void Story::CheckUnlockSources() const {
  for (const auto& [name, memo] : mMemorabilia) {
    int type = memo->GetUnlockReqType();
    Symbol source = memo->GetUnlockReqSymbol();
    // Types that match neither branch below are taken as known and bring no notice. An unknown
    // source is only reported; the item stays in the tables.
    bool known = true;
    if (type == kMemoSongCompleted || type == kMemoSongMastered) {
      known = false;
      for (StoryChapter* c : mChapterData.mChapters) known = known || c->HasSong(source);
      known = known || mChapterData.mBonusChapter->HasSong(source);
    } else if (type >= kMemoChapterCompleted && type <= kMemoChallengeMastered) {
      // FindChapter accepts the bonus chapter while IsChapterChallenge does not, so the bonus
      // chapter is a valid source for completing a chapter but not for the other types in this
      // range. The range test depends on the order of the enumerators: a type added between the
      // two ends is handled here too.
      known = FindChapter(source) && (type == kMemoChapterCompleted || IsChapterChallenge(source));
    }
    if (!known) {
      TheDebug.Notify(kNoticeStory, "the memorabilia %s unlocks through %s, which the story does not define",
                      name.Str(), source.Str());
    }
  }
}

// ---- [SECTION] Lookups --------------------------------------------------------------------------

StoryChapter* Story::FindChapter(const ChapterData& data, Symbol name) {
  // The bonus chapter is tried first and may be null here, because the caller can pass any chapter
  // data.
  if (data.mBonusChapter && data.mBonusChapter->ChapterName() == name) return data.mBonusChapter;
  for (StoryChapter* c : data.mChapters) {
    if (c->ChapterName() == name) return c;
  }
  return nullptr;
}

StoryMemorabilia* Story::FindMemorabilia(const MemorabiliaMap& map, Symbol name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : it->second;
}

StoryPrize* Story::FindPrize(const PrizeMap& map, Symbol name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : it->second;
}

StoryHint* Story::FindHint(const std::vector<StoryHint*>& hints, Symbol name) {
  for (StoryHint* h : hints) {
    if (h->Name() == name) return h;
  }
  return nullptr;
}

// Null means that nothing unlocks through this symbol. The list still belongs to the map, so the
// caller must not delete it.
const std::vector<Symbol>* Story::GetMemosForSymbol(const SymbolToMemosMap& map, Symbol s) {
  auto it = map.find(s);
  return it == map.end() ? nullptr : it->second;
}

// The map is keyed by name, so an index needs a scan. Indexes run from 0 in the order the prizes
// were read, and one outside that range gives null.
StoryPrize* Story::GetPrize(int index) const {
  for (const auto& [name, prize] : mPrizes) {
    if (prize->GetIndex() == index) return prize;
  }
  return nullptr;
}

// Searches the ordinary chapters only: the bonus chapter has no challenge, unlike in FindChapter,
// which would find it.
bool Story::IsChapterChallenge(Symbol name) const {
  for (StoryChapter* c : mChapterData.mChapters) {
    if (c->ChapterName() == name) return true;
  }
  return false;
}

int Story::GetNumSongsInChapterChallenge(Symbol name) const {
  for (StoryChapter* c : mChapterData.mChapters) {
    if (c->ChapterName() == name) return c->NumSongs();
  }
  return 0;
}

// Mastering takes the full stars on each song, so a chapter of 4 songs needs 4 times the maximum
// per song. An unknown name or the bonus chapter has 0 songs here and so gives 0.
int Story::GetStarsNeededToMasterChallenge(Symbol name) const {
  return GetNumSongsInChapterChallenge(name) * StoryChapter::MaxStarsPerSong();
}

// Reads the system configuration instead of mChapterData, so it also lists chapters that
// ReadChapterData left out. The caller receives the new array with its creating reference and has
// to release it, as ArrayNode does.
DataArray* Story::GetChapterChallengeArray() const {
  static const Symbol kStory("story"), kChapterData("chapter_data"), kChapters("chapters");
  DataArray* chapters = SystemConfig(kStory, kChapterData, kChapters);
  // Element 0 is the list's name: an array of 4 elements holds 3 chapters.
  int n = chapters ? chapters->Size() - 1 : 0;
  DataArray* names = new DataArray(n);
  for (int i = 0; i < n; i++) {
    DataArray* entry = chapters->Type(i + 1) == kDataArray ? chapters->Array(i + 1) : nullptr;
    // An element that is no definition still gets a place, with an empty symbol, so that position
    // i in the result matches element i + 1 of the configuration.
    names->Node(i) = entry && entry->Size() > 0 ? DataNode(entry->ForceSym(0)) : DataNode(Symbol());
  }
  return names;
}

Symbol Story::GetMemorabiliaDescription(Symbol name) const {
  StoryMemorabilia* memo = FindMemorabilia(name);
  return memo ? memo->GetDescriptionToken() : Symbol();
}

const char* Story::GetMemorabiliaImagePath(Symbol name) const {
  StoryMemorabilia* memo = FindMemorabilia(name);
  return memo ? MakeString("ui/story/memo_art/%s_keep.png", memo->GetImage()) : "";
}

const char* Story::GetMemorabiliaThumbnailImagePath(Symbol name) const {
  StoryMemorabilia* memo = FindMemorabilia(name);
  return memo ? MakeString("ui/story/memo_art/thumbnails/%s_thumbnail_keep.png", memo->GetImage()) : "";
}

Symbol Story::GetHintNameToken(Symbol name) const {
  StoryHint* hint = FindHint(name);
  return hint ? hint->Name() : Symbol();
}

Symbol Story::GetHintDescriptionToken(Symbol name) const {
  StoryHint* hint = FindHint(name);
  return hint ? hint->Description() : Symbol();
}

// ---- [SECTION] The story being played -----------------------------------------------------------

StoryProgress* Story::GetProgress() const { return mPerformer ? mPerformer->GetProgress() : nullptr; }

StoryChapter* Story::GetCurrentChapter() const { return mPerformer ? mPerformer->CurChapter() : nullptr; }

// Gives -1 without a performer and 2 with a local one. With a remote performer it is 1 while the
// session is local, and 3 otherwise, which includes having no session at all.
int Story::GetMode() const {
  if (!mPerformer) return -1;
  if (mPerformer->IsLocal()) return 2;
  return TheNetSession && TheNetSession->IsLocal() ? 1 : 3;
}

// Unlocked chapters come in the configuration's order, and the bonus chapter is last, present only
// once the record has bonus songs. Without a record the list is empty.
std::vector<StoryChapter*> Story::GetAvailableChapters() const {
  std::vector<StoryChapter*> chapters;
  StoryProgress* progress = GetProgress();
  if (!progress) return chapters;
  for (StoryChapter* c : mChapterData.mChapters) {
    if (!progress->IsChapterLocked(c)) chapters.push_back(c);
  }
  if (progress->HasBonusSongs()) chapters.push_back(mChapterData.mBonusChapter);
  return chapters;
}

StoryHint* Story::GetFirstUnseenReadyHint() const {
  StoryProgress* progress = GetProgress();
  return progress ? progress->GetFirstUnseenReadyHint(mHints) : nullptr;
}

Symbol Story::GetFirstUnseenReadyHintName() const {
  StoryHint* hint = GetFirstUnseenReadyHint();
  return hint ? hint->Name() : Symbol();
}

void Story::MarkHintSeen(Symbol hint) {
  if (StoryProgress* progress = GetProgress()) progress->HandleHintSeen(hint);
}

bool Story::HasMemoUnlocks() const { return GetProgress() && GetProgress()->HasRecentMemoUnlocks(); }

bool Story::HasPrizeUnlocks() const { return GetProgress() && GetProgress()->HasRecentPrizeUnlocks(); }

bool Story::IsStoryComplete() const { return GetProgress() && GetProgress()->GetLastSetFinishedStory(); }

// True after a set that finished a song but not its chapter, when there are songs left to choose.
bool Story::ShouldSkipToSongSelect() const {
  StoryProgress* progress = GetProgress();
  return progress && progress->GetLastSetFinishedSong() && !progress->GetLastSetFinishedChapter();
}

bool Story::ShouldReturnToChallenges() const {
  StoryChapter* chapter = GetCurrentChapter();
  // A current chapter can only come from a performer, so mPerformer needs no test of its own. A
  // challenge is recognised by its song set bearing the chapter's name.
  return chapter && mPerformer->CurSongSet() == chapter->ChapterName();
}

// New memorabilia take precedence over new prizes when a set unlocked both; an empty string means
// there is neither to show.
const char* Story::StoryPostSongScreen() const {
  if (HasMemoUnlocks()) return "story_new_memorabilia_screen";
  if (HasPrizeUnlocks()) return "story_new_prize_screen";
  return "";
}

const char* Story::LoadingScreen() const {
  StoryChapter* chapter = GetCurrentChapter();
  return chapter && chapter->LoadingScreen() ? chapter->LoadingScreen() : "";
}

Symbol Story::GetChapterVideo() const {
  StoryChapter* chapter = GetCurrentChapter();
  return chapter ? chapter->Video() : Symbol();
}

// The video plays before a chapter's first song: the chapter must have a video, be unplayed, not
// have had its video seen already, and not be entered as a challenge.
bool Story::ShouldPlayChapterVideo() const {
  StoryChapter* chapter = GetCurrentChapter();
  StoryProgress* progress = GetProgress();
  if (!chapter || !progress || chapter->Video().Null()) return false;
  return progress->IsChapterUnplayed(chapter) && !progress->HasSeenChapterVideo(chapter->ChapterNumber()) &&
         mPerformer->CurSongSet() != chapter->ChapterName();
}

void Story::HandleCurrentChapterVideoSeen() {
  if (mPerformer) mPerformer->HandleCurrentChapterVideoSeen();
}

void Story::HandleCreditsFinished() {
  if (StoryProgress* progress = GetProgress()) progress->ClearLastSetState();
}

bool Story::ShouldForceLoadingTip() const {
  static const Symbol kDreamscape("dreamscape");
  return mPerformer && mPerformer->ShouldPlayVenueIntro() && mPerformer->GetVenue() != kDreamscape;
}

bool Story::ShouldForceVoiceover() const {
  static const Symbol kLoadingSounds("loading_sounds");
  StoryProgress* progress = GetProgress();
  // A set of several songs never forces a voiceover; only a single song that the band has not yet
  // played in the current chapter can.
  if (!mPerformer || !progress || mPerformer->NumSongs() > 1) return false;
  Symbol song = mPerformer->Song();
  if (song.Null() || progress->IsChapterSongPlayed(GetCurrentChapter(), song)) return false;
  return mSongMgr.GetNumSoundCategoryEntries(song, kLoadingSounds) > 0;
}

// Takes entry 0 of the song's loading sounds without counting them; ShouldForceVoiceover is the
// query that establishes there is one, so ask it first.
Symbol Story::GetForcedVoiceover() const {
  static const Symbol kLoadingSounds("loading_sounds");
  if (!mPerformer || mPerformer->Song().Null()) return Symbol();
  return Symbol(mSongMgr.GetSoundCategoryEntry(mPerformer->Song(), kLoadingSounds, 0));
}

String Story::GetStoryOwnerName() const {
  // Without a session leader (a console alone) the band is this console's, as with a local one.
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  User* owner = nullptr;
  if (!leader || IsLeaderLocal()) {
    // A local leader's band is named after the owner of its record, who need not be the leader.
    // With a remote leader the leader's own name is used. No owner gives an empty string.
    owner = GetProgress() ? GetProgress()->GetProgressOwner() : nullptr;
  } else {
    owner = leader;
  }
  return owner ? owner->UserName() : String();
}

void Story::ApplyStoryOwnerName(UILabel* label) const {
  static const Symbol kHeader("band_chooser_profile_header");
  StoryLabelFmt(label, {DataNode(kHeader), DataNode(GetStoryOwnerName())});
}

// ---- [SECTION] The performer --------------------------------------------------------------------

void Story::CreateAndSetLocalPerformer(StoryProgress* progress) {
  ClearPerformer();
  mPerformer = new StoryPerformerLocal(mChapterData, mSongMgr, mBandUsers, progress);
  UsePerformer();
}

void Story::SetProgress(StoryProgress* progress) {
  // Must come before the sinks are added: it calls ClearPerformer, which removes this story from
  // the same two messages, so the opposite order would leave the story deaf to them.
  CreateAndSetLocalPerformer(progress);
  // The online gateway's "server_status_changed" lies above the front end; the story answers it
  // and does nothing with it, so only the session's messages are followed.
  static const Symbol kUserLeft("remote_user_left"), kNewUser("new_remote_user");
  if (TheNetSession) {
    TheNetSession->AddSink(this, kUserLeft);
    TheNetSession->AddSink(this, kNewUser);
  }
}

// Replaces the current performer with one that has no record passed to it. Unlike SetProgress it
// does not subscribe to the session's messages, and ClearPerformer has just removed any earlier
// subscription.
void Story::CreateAndSetRemotePerformer() {
  ClearPerformer();
  mPerformer = new StoryPerformerRemote(mChapterData, mSongMgr, mBandUsers);
  UsePerformer();
}

// The shared last step for both kinds of performer; mPerformer must already be set, as it is used
// without a test.
void Story::UsePerformer() {
  mPerformer->Publish("performer");
  MetaPerformer::SetStoryPerformer(mPerformer);
}

// Runs before each new performer and in the destructor, and can be called with no performer.
// Afterwards mPerformer is null, so the queries return their fallback values.
void Story::ClearPerformer() {
  static const Symbol kUserLeft("remote_user_left"), kNewUser("new_remote_user");
  if (TheNetSession) {
    TheNetSession->RemoveSink(this, kUserLeft);
    TheNetSession->RemoveSink(this, kNewUser);
  }
  // MetaPerformer has to let go of the performer before it is deleted, or it would be left with a
  // dangling pointer.
  if (mPerformer) MetaPerformer::SetStoryPerformer(nullptr);
  delete mPerformer;
  mPerformer = nullptr;
}

DataNode Story::OnCreateNewProgress(DataArray* msg) {
  // Arguments start at element 2. The cast gives null both for a missing user and for one who is
  // not local, and both then end in the notice below, with a null object as the answer.
  LocalBandUser* user = dynamic_cast<LocalBandUser*>(msg->Obj<BandUser>(2));
  int id = msg->Int(3);
  Profile* profile = user && TheProfileMgr ? TheProfileMgr->GetSaveData(user) : nullptr;
  if (!profile) {
    TheDebug.Notify(kNoticeStory, "a new band needs a player whose profile can save; none is made");
    return DataNode(static_cast<Cvn::Object*>(nullptr));
  }
  StoryProgress* progress = new StoryProgress(mChapterData, mMemorabilia, mSymbolToMemos, mPrizes, mBandUsers, mSongMgr);
  if (!profile->AddNewProgress(progress, id)) {
    TheDebug.Notify(kNoticeStory, "the profile cannot take a new band under %d", id);
    // A refused record was not taken by the profile, so it is still this method's to delete. An
    // accepted one is left to the profile and returned for the script to use, for instance with
    // set_progress.
    delete progress;
    return DataNode(static_cast<Cvn::Object*>(nullptr));
  }
  return DataNode(static_cast<Cvn::Object*>(progress));
}

// ---- [SECTION] Script messages and the property -------------------------------------------------

DataNode Story::OnSetProgress(DataArray* msg) {
  StoryProgress* progress = msg->Obj<StoryProgress>(2);
  if (!progress) {
    TheDebug.Notify(kNoticeStory, "set_progress needs a band's record%s", DataWhere(msg));
    // The performer in place is kept when the argument is not a record. The script gets 0 in
    // either case, so the notice is the only sign of failure.
    return DataNode(0);
  }
  SetProgress(progress);
  return DataNode(0);
}

DataNode Story::OnApplyStoryOwnerName(DataArray* msg) {
  ApplyStoryOwnerName(msg->Obj<UILabel>(2));
  return DataNode(0);
}

namespace {
DataNode ObjectNode(Cvn::Object* obj) { return DataNode(obj); }
// Drops the creator's reference once the node holds the array, leaving the node in charge of its
// lifetime. Pass only an array made for the occasion, as GetChapterChallengeArray returns; one
// owned elsewhere would lose a reference it still needs.
DataNode ArrayNode(DataArray* a) {
  DataNode n(a, kDataArray);
  a->Release();
  return n;
}
}  // namespace

// Symbol arguments are read from element 2, the first after the receiver and the message name.
// Flags are returned as 1 or 0, and what no entry here matches goes on to the base object.
BEGIN_HANDLERS(Story)
  HANDLE_EXPR(chapter, ObjectNode(GetCurrentChapter()))
  HANDLE_EXPR(progress, ObjectNode(GetProgress()))
  HANDLE_EXPR(performer, ObjectNode(mPerformer))
  HANDLE_EXPR(has_performer, mPerformer ? 1 : 0)
  HANDLE_EXPR(get_chapter_challenge_array, ArrayNode(GetChapterChallengeArray()))
  HANDLE_EXPR(get_first_hint, GetFirstUnseenReadyHintName())
  HANDLE_EXPR(get_hint_name_token, GetHintNameToken(_msg->Sym(2)))
  HANDLE_EXPR(get_hint_description_token, GetHintDescriptionToken(_msg->Sym(2)))
  HANDLE_ACTION(mark_hint_seen, MarkHintSeen(_msg->Sym(2)))
  HANDLE_EXPR(is_story_complete, IsStoryComplete() ? 1 : 0)
  HANDLE_ACTION(handle_credits_finished, HandleCreditsFinished())
  HANDLE_EXPR(loading_screen, LoadingScreen())
  HANDLE_EXPR(story_postsong_screen, StoryPostSongScreen())
  HANDLE_EXPR(story_haspostsong_screen, 0)
  HANDLE_EXPR(mode, GetMode())
  HANDLE_EXPR(get_chaptervideo, GetChapterVideo())
  HANDLE(set_progress, OnSetProgress)
  HANDLE_ACTION(clear_performer, ClearPerformer())
  HANDLE(create_new_progress, OnCreateNewProgress)
  HANDLE_ACTION(set_remote_performer, CreateAndSetRemotePerformer())
  HANDLE_EXPR(should_play_chapter_video, ShouldPlayChapterVideo() ? 1 : 0)
  HANDLE_EXPR(should_play_credits, ShouldPlayCredits() ? 1 : 0)
  HANDLE_ACTION(handle_current_chaptervideo_seen, HandleCurrentChapterVideoSeen())
  HANDLE_EXPR(should_return_to_challenges, ShouldReturnToChallenges() ? 1 : 0)
  HANDLE_EXPR(should_skip_to_song_select, ShouldSkipToSongSelect() ? 1 : 0)
  HANDLE_EXPR(has_hints_to_show, HasHintsToShow() ? 1 : 0)
  HANDLE_EXPR(get_memorabilia_description, GetMemorabiliaDescription(_msg->Sym(2)))
  HANDLE_EXPR(get_memorabilia_image_path, GetMemorabiliaImagePath(_msg->Sym(2)))
  HANDLE_EXPR(should_force_voiceover, ShouldForceVoiceover() ? 1 : 0)
  HANDLE_EXPR(get_forced_voiceover, GetForcedVoiceover())
  HANDLE_EXPR(should_force_loading_tip, ShouldForceLoadingTip() ? 1 : 0)
  HANDLE_EXPR(get_story_owner_name, GetStoryOwnerName())
  HANDLE(apply_story_owner_name, OnApplyStoryOwnerName)
  HANDLE_EXPR(server_status_changed, 1)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// The story has one property and none of the object base's.
bool Story::SyncProperty(DataNode& _val, DataArray* _prop, int _i, PropOp _op) {
  static const Symbol kWinSequence("win_sequence");
  // The name must be the last element of the path: a path that goes on past win_sequence is
  // refused, since the property is a plain flag with nothing inside it.
  if (_i != _prop->Size() - 1 || Cvn::PathKey(_prop, _i) != kWinSequence) return false;
  if (_op == kPropGet) {
    _val = DataNode(mWinSequence ? 1 : 0);
    return true;
  }
  if (_op == kPropSet) {
    // Any non-zero value sets the flag, so setting 5 reads back as 1. Operations other than get
    // and set fall through to false.
    mWinSequence = _val.Int() != 0;
    return true;
  }
  return false;
}
