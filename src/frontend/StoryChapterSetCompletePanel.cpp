// StoryChapterSetCompletePanel: the set-complete scene's set-up and the timed reveal of what the
// set unlocked.
#include "frontend/StoryChapterSetCompletePanel.h"

#include "frontend/StoryMemorabilia.h"
#include "frontend/StoryPanelUtl.h"
#include "frontend/StoryPrize.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "script/Msg.h"
#include "script/DataArray.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "ui/UILabel.h"
#include "ui/UIPicture.h"

namespace {
// Both templates are filled through StoryArtPath: this one with a prize's GetImage2(), the
// thumbnail one with a memorabilia's GetImage().
const char* const kPrizeArt = "ui/story/prize_art/%s_keep.png";
const char* const kThumbnail = "ui/story/memo_art/thumbnails/%s_thumbnail_keep.png";


}  // namespace

// The prize slots lie side by side in the enum, so index 0 gives 4 and index 5 gives 9, just below
// kSongStuff at 10. An index outside 0 to 5 gives kNone, which SetupPendingUnlocks relies on to
// pass over a prize without a slot.
StoryChapterSetCompletePanel::SetCompleteTrigger StoryChapterSetCompletePanel::GetPrizeUnlockType(int i) {
  return i >= 0 && i < kNumPrizeSlots ? SetCompleteTrigger(kPrize1 + i) : kNone;
}

void StoryChapterSetCompletePanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

// ---- [SECTION] The triggers -----------------------------------------------------------------------

const char* StoryChapterSetCompletePanel::TriggerName(SetCompleteTrigger t, bool fast) const {
  // Indexed by the enum value itself, so the order of the names must follow kSong3Star to
  // kChapterChallenge (0 to 3). kReveals does the same counting from kSongStuff.
  static const char* const kUnlocks[] = {"song_3star_unlock", "song_5star_unlock", "chapter_photo_unlock",
                                         "chapter_challenge_unlock"};
  static const char* const kReveals[] = {"song_stuff", "chapter_stuff", "prize_stuff"};
  const char* base = nullptr;
  if (t >= kSong3Star && t <= kChapterChallenge) {
    base = kUnlocks[t];
  } else if (t >= kPrize1 && t < kPrize1 + kNumPrizeSlots) {
    // The scene counts prize slots from one: kPrize1 (4) gives "prize_1_unlock" and value 9 gives
    // "prize_6_unlock".
    base = MakeString("prize_%d_unlock", int(t) - kPrize1 + 1);
  } else if (IsRevealUnlock(t)) {
    base = kReveals[t - kSongStuff];
  } else if (t == kStars) {
    if (IsChapterChallenge()) {
      base = "show_challengestars";
    } else {
      const int stars = StoryCurrentPerformer() ? StoryCurrentPerformer()->GetLastSetStars() : 0;
      // No trigger exists for other counts: the stars item shows nothing then.
      if (stars < 0 || stars > 6) return "";
      base = MakeString("show_%dstars", stars);
    }
  }
  // kNone matches no branch and leaves the base null; the empty name then makes Fire do nothing.
  if (!base) return "";
  // A fast trigger differs by its suffix alone: "song_3star_unlock.trig" becomes
  // "song_3star_unlock_fast.trig". Each item of the sequence therefore needs both in the scene to
  // show at either speed.
  return MakeString(fast ? "%s_fast.trig" : "%s.trig", base);
}

void StoryChapterSetCompletePanel::Fire(const char* name) {
  // The empty name is TriggerName's answer for an item with nothing to play. A name the scene
  // lacks is passed over silently as well, and the sequence's timing goes on as if it had played.
  if (!*name) return;
  if (EventTrigger* t = StoryFind<EventTrigger>(this, name)) t->Trigger();
}

// With the UI clock at 20, the stars give 21.25 at normal speed and about 20.21 when fast (1.25 ×
// 0.167 is about 0.21). Every item that is neither a reveal nor the stars takes the unlock delay,
// kNone included.
float StoryChapterSetCompletePanel::GetNextTriggerDelay(SetCompleteTrigger t, bool fast) const {
  const float d = IsRevealUnlock(t) ? kRevealTriggerDelay : t == kStars ? kStarsTriggerDelay : kUnlockTriggerDelay;
  return TheTaskMgr.UISeconds() + d * (fast ? kFastFactor : 1.0f);
}

// Called after mReadyToContinue is settled, both when the queue is set up and when it has run out,
// so a handler that asks is_ready_to_continue gets the new answer.
void StoryChapterSetCompletePanel::RefreshHelpbar() {
  static Message sRefresh(Symbol("refresh_helpbar"));
  Handle(sRefresh, false);
}

// ---- [SECTION] Questions about the set --------------------------------------------------------------

bool StoryChapterSetCompletePanel::IsChapterChallenge() const { return StoryCurrentPerformer() && StoryCurrentPerformer()->InChapterChallenge(); }

StoryChapter* StoryChapterSetCompletePanel::LastSetChapter() const {
  StoryProgress* p = StoryCurrentProgress();
  if (!p || !TheStory) return nullptr;
  StoryChapter* c = TheStory->FindChapter(p->GetLastSetChapter());
  // The chapter found is accepted only if it bears the recorded name; a lookup that answers with
  // another chapter counts as no chapter.
  return c && c->ChapterName() == p->GetLastSetChapter() ? c : nullptr;
}

bool StoryChapterSetCompletePanel::IsBonusSong() const {
  StoryChapter* c = LastSetChapter();
  return c && c->IsBonusChapter();
}

// The symbol is the key for the star and mastery questions to the record and for FirstMemo, so all
// of them must be asked with this same value.
Symbol StoryChapterSetCompletePanel::SetSong() const {
  StoryPerformer* perf = StoryCurrentPerformer();
  if (!perf) return Symbol();
  if (perf->InChapterChallenge()) return perf->CurSongSet();
  return perf->FirstSong();
}

// Tells whether this very set completed the chapter, unlike StoryProgress::IsChapterCompleted,
// which also holds for a chapter completed earlier. UpdateUnlockedStuff needs both to work out the
// state before the set.
bool StoryChapterSetCompletePanel::IsChapterCompleting() const {
  StoryProgress* p = StoryCurrentProgress();
  if (!p) return false;
  for (const ChapterUnlock& u : p->GetLastSetUnlockList()) {
    if (u.mType == kUnlockChapterCompleted) return true;
  }
  return false;
}

bool StoryChapterSetCompletePanel::IsPrizeUnlocking(Symbol prize) const {
  StoryProgress* p = StoryCurrentProgress();
  if (!p) return false;
  for (const ChapterUnlock& u : p->GetLastSetUnlockList()) {
    if (u.mType == kUnlockPrize && u.mSymbol == prize) return true;
  }
  return false;
}

namespace {
// The set unlocked a memorabilia item of one of the kinds.
bool UnlocksMemoOfKind(int kind, int otherKind) {
  StoryProgress* p = StoryCurrentProgress();
  if (!p || !TheStory) return false;
  for (const ChapterUnlock& u : p->GetLastSetUnlockList()) {
    if (u.mType != kUnlockMemorabilia) continue;
    StoryMemorabilia* m = TheStory->FindMemorabilia(u.mSymbol);
    // An unlocked name that the story cannot resolve to an item is skipped and the search goes on.
    if (m && (m->GetUnlockReqType() == kind || m->GetUnlockReqType() == otherKind)) return true;
  }
  return false;
}
}  // namespace

// A search for a single kind passes that kind twice.
bool StoryChapterSetCompletePanel::Is3Starring() const { return UnlocksMemoOfKind(0, 0); }
// Either kind counts. UpdateUnlockedStuff picks the song_5star thumbnail with the same pair, so
// the two must be changed together.
bool StoryChapterSetCompletePanel::IsMastering() const { return UnlocksMemoOfKind(1, 4); }

Symbol StoryChapterSetCompletePanel::FirstMemo(Symbol source, int kind, int otherKind) {
  if (!TheStory) return Symbol();
  // Songs and chapters share this one map: callers pass a song symbol or a chapter name as the
  // source.
  const std::vector<Symbol>* memos = Story::GetMemosForSymbol(TheStory->GetSymbolToMemosMap(), source);
  if (!memos) return Symbol();
  for (Symbol name : *memos) {
    StoryMemorabilia* m = TheStory->FindMemorabilia(name);
    if (m && (m->GetUnlockReqType() == kind || m->GetUnlockReqType() == otherKind)) return name;
  }
  return Symbol();
}

// ---- [SECTION] The scene before the set -------------------------------------------------------------

void StoryChapterSetCompletePanel::FinishLoad() {
  UIPanel::FinishLoad();
  // Fired before the Update calls, since those fire the locked and unlocked triggers that have to
  // stand on top of the reset scene.
  Fire("reset.trig");
  // SetupPendingUnlocks only appends, so the queue has to be emptied here before Enter fills it.
  mPending.clear();
  mReadyToContinue = false;
  mFastUnlock = false;
  // The Update methods below use the story, the performer and the progress without checking them
  // again; they depend on this return.
  if (!TheStory || !StoryCurrentPerformer() || !StoryCurrentProgress()) {
    TheDebug.Notify(kNoticeStory, "%s: no story band has completed a set; nothing is shown", Cvn::PathName(this));
    return;
  }
  UpdateChapterLabels();
  UpdateNameLabel();
  UpdateUnlockLabels();
  UpdateProgressLabels();
  UpdatePrizeLabels();
  UpdateUnlockedStuff();
  UpdateGroupVisibility();
}

void StoryChapterSetCompletePanel::UpdateChapterLabels() {
  StoryChapter* c = LastSetChapter();
  if (UILabel* l = StoryFind<UILabel>(this, "chapter_heading.lbl")) l->SetTextToken(c ? c->ChapterName() : Symbol());
}

void StoryChapterSetCompletePanel::UpdateNameLabel() {
  static const Symbol kGamertag("story_setcomplete_gamertag");
  StoryLabelFmt(StoryFind<UILabel>(this, "gamertag.lbl"), {DataNode(kGamertag), DataNode(TheStory->GetStoryOwnerName())});
}

void StoryChapterSetCompletePanel::UpdateUnlockLabels() {
  static const Symbol kChallenge("earn_challenge_stars"), kFive("earn_5_stars");
  UILabel* l = StoryFind<UILabel>(this, "earn_5_stars.lbl");
  if (!l) return;
  if (IsChapterChallenge()) {
    // The performer needs no check here, as IsChapterChallenge is true only when there is one.
    StoryLabelFmt(l, {DataNode(kChallenge), DataNode(StoryCurrentPerformer()->GetLastSetTotalStars())});
  } else {
    l->SetTextToken(kFive);
  }
}

void StoryChapterSetCompletePanel::UpdateProgressLabels() {
  static const Symbol kPhotos("story_setcomplete_photoprogress"), kSongs("story_chapter_songprogress");
  StoryProgress* p = StoryCurrentProgress();
  StoryLabelFmt(StoryFind<UILabel>(this, "photo_progress.lbl"), {DataNode(kPhotos), DataNode(p->GetNumUnlockedMemorabilia())});
  // A bonus song or a challenge has no chapter progress to tell; UpdateGroupVisibility hides the
  // chapter group in the same two cases.
  if (IsBonusSong() || IsChapterChallenge()) return;
  StoryChapter* c = LastSetChapter();
  StoryLabelFmt(StoryFind<UILabel>(this, "song_progress.lbl"),
                {DataNode(kSongs), DataNode(c ? p->GetNumPlayedSongs(c) : 0), DataNode(p->NumSongsInChapter(c))});
}

// Only the first prize not yet reached tells how many photos are missing. With 7 photos and prizes
// at 5, 8 and 12, the first label shows 0 needed, the second the singular text, and the third is
// blank.
void StoryChapterSetCompletePanel::UpdatePrizeLabels() {
  static const Symbol kNeeded("story_prize_photosneeded"), kSingular("story_prize_photosneeded_singular");
  StoryProgress* p = StoryCurrentProgress();
  const int u = p->GetNumUnlockedMemorabilia();
  bool firstMissing = false;
  for (int i = 0; i < p->GetNumTotalPrizes() && i < kNumPrizeSlots; i++) {
    StoryPrize* prize = TheStory->GetPrize(i);
    if (!prize) continue;
    UILabel* l = StoryFind<UILabel>(this, MakeString("prize_%d.lbl", i + 1));
    if (!l) continue;
    const int r = prize->GetRequiredMemoCount();
    if (!firstMissing && u < r) {
      firstMissing = true;
      // At least one photo is missing in this branch, so the other case is exactly one, whose text
      // takes no number.
      if (r - u >= 2) {
        StoryLabelFmt(l, {DataNode(kNeeded), DataNode(r - u)});
      } else {
        l->SetTextToken(kSingular);
      }
    } else if (u >= r) {
      StoryLabelFmt(l, {DataNode(kNeeded), DataNode(0)});
    } else {
      l->SetTextToken(Symbol());
    }
  }
}

void StoryChapterSetCompletePanel::SetThumbnail(const char* picture, Symbol memo) {
  StoryMemorabilia* m = memo.Null() ? nullptr : TheStory->FindMemorabilia(memo);
  // Without an item the picture keeps what it had, and the notice names the picture concerned.
  if (!m) {
    TheDebug.Notify(kNoticeStory, "%s: %s has no photo to show", Cvn::PathName(this), picture);
    return;
  }
  if (UIPicture* pic = StoryFind<UIPicture>(this, picture)) pic->SetTex(StoryArtPath(kThumbnail, m->GetImage()));
}

// The record already includes the set just played, so the earlier state is worked out by
// subtraction: an item counts as unlocked only if the record has it and the set's unlock list does
// not. What the set itself unlocked is shown locked here, for its unlock trigger to open later.
void StoryChapterSetCompletePanel::UpdateUnlockedStuff() {
  StoryProgress* p = StoryCurrentProgress();
  for (int i = 0; i < p->GetNumTotalPrizes(); i++) {
    StoryPrize* prize = TheStory->GetPrize(i);
    // A seventh prize or later has no slot.
    if (!prize || i >= kNumPrizeSlots) continue;
    const bool unlocked = p->IsPrizeUnlocked(prize->GetName());
    if (unlocked) {
      // The art is set for a prize unlocked by this set too, so it is in place when prize_N_unlock
      // reveals it.
      if (UIPicture* pic = StoryFind<UIPicture>(this, MakeString("prize_%d.pic", i + 1))) {
        pic->SetTex(StoryArtPath(kPrizeArt, prize->GetImage2()));
      }
    }
    const bool before = unlocked && !IsPrizeUnlocking(prize->GetName());
    Fire(MakeString(before ? "prize_%d_unlocked.trig" : "prize_%d_locked.trig", i + 1));
  }
  StoryChapter* chapter = LastSetChapter();
  const Symbol song = SetSong();
  if (!IsBonusSong() && !IsChapterChallenge()) {
    const bool completed = chapter && p->IsChapterCompleted(chapter);
    if (completed) SetThumbnail("chapter_photo.pic", FirstMemo(chapter->ChapterName(), 2, 2));
    const bool before = completed && !IsChapterCompleting();
    Fire(before ? "chapter_photo_unlocked.trig" : "chapter_photo_locked.trig");
    // The challenge has no state of its own here: it opens together with the chapter's photo, as
    // it also does in SetupPendingUnlocks.
    Fire(before ? "chapter_challenge_unlocked.trig" : "chapter_challenge_locked.trig");
  }
  if (!IsChapterChallenge()) {
    const bool starred = chapter && p->Is3Starred(chapter, song);
    if (starred) SetThumbnail("song_3star.pic", FirstMemo(song, 0, 0));
    Fire(starred && !Is3Starring() ? "song_3star_unlocked.trig" : "song_3star_locked.trig");
  }
  // Asked for challenges as well, unlike the three-star item above, whose group is hidden during a
  // challenge.
  const bool mastered = chapter && p->IsMastered(chapter, song);
  if (mastered) SetThumbnail("song_5star.pic", FirstMemo(song, 1, 4));
  Fire(mastered && !IsMastering() ? "song_5star_unlocked.trig" : "song_5star_locked.trig");
}

void StoryChapterSetCompletePanel::UpdateGroupVisibility() {
  if (RndGroup* g = StoryFind<RndGroup>(this, "chapter_stuff.grp")) g->SetShowing(!IsBonusSong() && !IsChapterChallenge());
  if (RndGroup* g = StoryFind<RndGroup>(this, "song_3star.grp")) g->SetShowing(!IsChapterChallenge());
}

// ---- [SECTION] The sequence -------------------------------------------------------------------------

void StoryChapterSetCompletePanel::Enter() {
  UIPanel::Enter();
  // Has to come before the test below, which reads the count it makes.
  SetupPendingUnlocks();
  if (mUnlockCount > 0) Fire("something_unlocked.trig");
}

// The order of the pushes is the order of play, each group's reveal ahead of its unlocks. A song
// set that earns three stars, completes the chapter and wins the first prize queues song stuff,
// stars, three-star, chapter stuff, photo, challenge, prize stuff, prize 1. The count is then 4,
// since reveals and stars are not unlocks.
void StoryChapterSetCompletePanel::SetupPendingUnlocks() {
  mUnlockCount = 0;
  mPending.push_back(kSongStuff);
  mPending.push_back(kStars);
  if (Is3Starring()) {
    mPending.push_back(kSong3Star);
    mUnlockCount++;
  }
  if (IsMastering()) {
    mPending.push_back(kSong5Star);
    mUnlockCount++;
  }
  if (!IsChapterChallenge() && !IsBonusSong()) {
    mPending.push_back(kChapterStuff);
    if (IsChapterCompleting()) {
      mPending.push_back(kChapterPhoto);
      mPending.push_back(kChapterChallenge);
      mUnlockCount += 2;
    }
  }
  mPending.push_back(kPrizeStuff);
  StoryProgress* p = StoryCurrentProgress();
  // Enter does not depend on FinishLoad having found a story, so the pointers are checked again.
  for (int i = 0; p && TheStory && i < p->GetNumTotalPrizes(); i++) {
    StoryPrize* prize = TheStory->GetPrize(i);
    if (prize && IsPrizeUnlocking(prize->GetName())) {
      // A prize past the sixth has no slot to reveal it in.
      if (GetPrizeUnlockType(i) == kNone) continue;
      mPending.push_back(GetPrizeUnlockType(i));
      mUnlockCount++;
    }
  }
  if (!mPending.empty()) {
    mReadyToContinue = false;
    // The first delay is 0, so the first item plays at the first Poll after this.
    mNextTriggerTime = TheTaskMgr.UISeconds() + kFirstTriggerDelay;
  } else {
    mReadyToContinue = true;
  }
  RefreshHelpbar();
}

// Plays at most one item a call. The empty queue is noticed only once the last item's delay has
// passed, so the player cannot go on while that item has just begun.
void StoryChapterSetCompletePanel::Poll() {
  UIPanel::Poll();
  if (mReadyToContinue || TheTaskMgr.UISeconds() < mNextTriggerTime) return;
  if (mPending.empty()) {
    mReadyToContinue = true;
    RefreshHelpbar();
    return;
  }
  // Kept after it leaves the queue, because EnableFastUnlock needs to know which item is playing.
  mCurrentTrigger = mPending.front();
  mPending.pop_front();
  if (mFastUnlock) {
    FastTriggerUnlock(mCurrentTrigger);
  } else {
    TriggerUnlock(mCurrentTrigger);
  }
  mNextTriggerTime = GetNextTriggerDelay(mCurrentTrigger, mFastUnlock);
}

void StoryChapterSetCompletePanel::EnableFastUnlock() {
  // A second request must not fire the current item's fast trigger again.
  if (mFastUnlock) return;
  mFastUnlock = true;
  if (mCurrentTrigger != kNone) FastTriggerUnlock(mCurrentTrigger);
  const float t = GetNextTriggerDelay(mCurrentTrigger, true);
  // The wait may only get shorter. For a one-second item fired at 10, a request at 10.2 moves the
  // next from 11 to about 10.37; one at 10.9 would give about 11.07, so 11 stands.
  if (t < mNextTriggerTime) mNextTriggerTime = t;
}

BEGIN_HANDLERS(StoryChapterSetCompletePanel)
  HANDLE_EXPR(is_ready_to_continue, mReadyToContinue ? 1 : 0)
  HANDLE_ACTION(enable_fast_forward, EnableFastUnlock())
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(StoryChapterSetCompletePanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
