// StoryChapterListPanel: the chapter strip's scrolling, its cards' labels and arrows, the cards'
// deferred loading and the position shared with the other consoles.
#include "frontend/StoryChapterListPanel.h"

#include <algorithm>
#include <cstring>

#include "bandobjects/BandButton.h"
#include "frontend/StoryPanelUtl.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/NetSession.h"
#include "render/Anim.h"
#include "render/Mesh.h"
#include "script/DataArray.h"
#include "script/DirLoader.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"


// Runs the strip of chapter cards, which scrolls while a button is held and glides on to a
// chapter's frame once it is released. Refresh takes the available chapters from the story, loads
// their cards, snaps to the current chapter and fills in labels and arrows. Poll then moves the
// strip and sends each new position to the other consoles, whose messages come back through
// HandleChapterSelectMsg. Two numberings are in use: a position in the available list, used for
// scrolling, and a card index, used to find scene objects and files.
StoryChapterListPanel::~StoryChapterListPanel() { ClearPending(); }

void StoryChapterListPanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

// ---- [SECTION] Names and positions --------------------------------------------------------------

int StoryChapterListPanel::CalculateChapterForFrame(float frame, ChapterDirection d) {
  // With F for kFramesPerChapter, a frame of 2.5 F gives q = 2 and a remainder: the answer is 3
  // when moving forward and 2 otherwise. Exactly 2 F gives 2 in every direction.
  const int q = int(frame) / int(kFramesPerChapter);
  const float r = frame - kFramesPerChapter * float(q);
  return r > 0 && d == kForward ? q + 1 : q;
}

float StoryChapterListPanel::GetMaxChapterFrame() const {
  // Four chapters end at three times kFramesPerChapter; an empty list gives 0 instead of a
  // negative frame.
  return kFramesPerChapter * float(std::max(int(mAvailable.size()) - 1, 0));
}

int StoryChapterListPanel::GetChapterNumber(const StoryChapter* chapter) {
  if (!chapter) return 0;
  // The card index: chapter 1 has card 0 and the bonus chapter has card 8, whatever their places
  // in the list. Numbered chapters must therefore stop at 8, or one would share the bonus card.
  // Null counts as card 0.
  return chapter->IsBonusChapter() ? 8 : chapter->ChapterNumber() - 1;
}

const char* StoryChapterListPanel::GetChapterDirName(int index) {
  if (index < 0 || index > 8) return "";
  // Index 0 gives story_chapter_01 and index 8 gives story_chapter_09; an index outside that range
  // gives empty text.
  return MakeString("story_chapter_%02d", index + 1);
}

int StoryChapterListPanel::GetChapterNumFromChapterDirName(const char* name) {
  for (int i = 0; i <= 8; i++) {
    if (name && std::strcmp(name, GetChapterDirName(i)) == 0) return i;
  }
  // A null or unknown name gives 0, the same answer as the first card's name.
  return 0;
}

template <class T>
T* StoryChapterListPanel::ChapterObject(const char* format, int index) {
  if (index < 0 || index > 8) return nullptr;
  // The objects are numbered from 1 without padding, so index 0 looks for chapter_1.btn.
  return StoryFind<T>(this, MakeString(format, index + 1));
}

BandButton* StoryChapterListPanel::GetChapterButton(int i) { return ChapterObject<BandButton>("chapter_%d.btn", i); }
RndAnimatable* StoryChapterListPanel::GetChapterHideAnim(int i) {
  return ChapterObject<RndAnimatable>("hide_transition_%d.anim", i);
}
UILabel* StoryChapterListPanel::GetSongProgressLabel(int i) { return ChapterObject<UILabel>("song_progress_%d.lbl", i); }
UILabel* StoryChapterListPanel::GetPhotoProgressLabel(int i) { return ChapterObject<UILabel>("photo_progress_%d.lbl", i); }
UILabel* StoryChapterListPanel::GetNewLabel(int i) { return ChapterObject<UILabel>("new_%d.lbl", i); }
RndMesh* StoryChapterListPanel::GetNextMesh(int i) { return ChapterObject<RndMesh>("next_%d.mesh", i); }
RndMesh* StoryChapterListPanel::GetPrevMesh(int i) { return ChapterObject<RndMesh>("back_%d.mesh", i); }

StoryChapter* StoryChapterListPanel::SelectedChapter() const {
  const int i = GetCurrentChapter();
  return i >= 0 && i < int(mAvailable.size()) ? mAvailable[size_t(i)] : nullptr;
}

// ---- [SECTION] The panel ------------------------------------------------------------------------

void StoryChapterListPanel::FinishLoad() {
  // The base class goes first, because the lookups below need the loaded scene.
  TexLoadPanel::FinishLoad();
  mChapterControl = StoryFind<RndAnimatable>(this, "chaptercontrol.anim");
  // The cards whose files InitializeProxies put off are hidden here; LoadProxies shows each one
  // again when it queues its file.
  for (PanelDir* proxy : mProxiesToHide) proxy->SetShowing(false);
  mProxiesToHide.clear();
}

void StoryChapterListPanel::Enter() {
  UIPanel::Enter();
  Refresh();
}

void StoryChapterListPanel::Poll() {
  TexLoadPanel::Poll();
  UpdateChapterControlAnimation();
}

void StoryChapterListPanel::Unload() {
  // The pending cards' proxies go with the scene.
  ClearPending();
  mProxiesToHide.clear();
  // The animation belongs to the scene that is about to go. The scrolling code tests this pointer
  // for null before using it.
  mChapterControl = nullptr;
  TexLoadPanel::Unload();
}

void StoryChapterListPanel::SendHook(DataArray* msg) {
  if (TypeDef()) HandleType(msg);
}

void StoryChapterListPanel::Refresh() {
  static Message sRefresh(Symbol("refresh"));
  // This must precede LoadProxies, which compares card indexes with the size of the list.
  mAvailable = TheStory ? TheStory->GetAvailableChapters() : std::vector<StoryChapter*>();
  LoadProxies();
  // Laid out by list position: the current chapter's place in the list (the first card when it
  // has none there).
  StoryChapter* current = TheStory ? TheStory->GetCurrentChapter() : nullptr;
  auto at = std::find(mAvailable.begin(), mAvailable.end(), current);
  SnapToChapter(at == mAvailable.end() ? 0 : int(at - mAvailable.begin()));
  UpdateChapterLabelsAndMeshes();
  UpdateChapterButtonFocus();
  SendHook(sRefresh);
}

void StoryChapterListPanel::UpdateChapterLabelsAndMeshes() {
  static const Symbol kSongs("story_chapter_songprogress"), kPhotos("story_chapter_memorabiliaprogress");
  StoryProgress* p = StoryCurrentProgress();
  if (!p) return;
  const int n = int(mAvailable.size());
  for (int i = 0; i < n; i++) {
    StoryChapter* c = mAvailable[size_t(i)];
    // Labels and meshes are found by card index, but the arrows depend on the position. For
    // chapters 1 and 2 and the bonus chapter, i runs 0, 1, 2 while index is 0, 1, 8: card 0 loses
    // its back arrow and card 8 its next arrow.
    const int index = GetChapterNumber(c);
    StoryLabelFmt(GetSongProgressLabel(index), {DataNode(kSongs), DataNode(p->GetNumPlayedSongs(c)),
                                                DataNode(p->NumSongsInChapter(c))});
    StoryLabelFmt(GetPhotoProgressLabel(index), {DataNode(kPhotos), DataNode(p->GetMemoUnlockedForChapter(c, false)),
                                                 DataNode(p->GetMemoTotalForChapter(c, false))});
    if (UILabel* l = GetNewLabel(index)) l->SetShowing(p->ChapterStatus(c) == 2);
    if (RndMesh* m = GetNextMesh(index)) m->SetShowing(i != n - 1);
    if (RndMesh* m = GetPrevMesh(index)) m->SetShowing(i != 0);
  }
}

void StoryChapterListPanel::UpdateChapterButtonFocus() {
  StoryChapter* c = SelectedChapter();
  if (!c) return;
  if (BandButton* b = GetChapterButton(GetChapterNumber(c))) SetFocusComponent(b);
}

// ---- [SECTION] Scrolling ------------------------------------------------------------------------

void StoryChapterListPanel::SnapToChapter(int i) {
  mFrame = CalculateFrameForChapter(i);
  if (mChapterControl) mChapterControl->SetFrame(mFrame, 1.0f);
  // At rest, Poll neither moves the strip nor sends a position, so a snap is not passed on to the
  // other consoles.
  mDirection = kAtRest;
}

void StoryChapterListPanel::ScrollToChapter(int i) {
  if (!mChapterControl) return;
  const float fpu = mChapterControl->FramesPerUnit();
  // The scroll starts from the frame on show, so a new target in the middle of a scroll causes no
  // jump. mDirection stays untouched, so this movement does not itself start the sending in
  // UpdateChapterControlAnimation.
  mChapterControl->Animate(mChapterControl->GetFrame(), CalculateFrameForChapter(i), mChapterControl->Units(),
                           fpu / kFramesPerChapter, 0.0f);
}

void StoryChapterListPanel::HandleChapterSelectMsg(int position) {
  if (GetState() != 1) return;
  const int n = int(mAvailable.size());
  // An empty list must leave here: the clamp below would get an upper bound of -1, under its lower
  // bound.
  if (n == 0) return;
  if (position < 0 || position >= n) {
    TheDebug.Notify(kNoticeStory, "%s: another console scrolled to chapter %d of %d; shown at the nearest",
                    Cvn::PathName(this), position, n);
    // With 5 chapters, position 7 becomes 4 and -2 becomes 0.
    position = std::clamp(position, 0, n - 1);
  }
  ScrollToChapter(position);
}

void StoryChapterListPanel::SetChapterSelected(bool selected) {
  if (selected == mChapterSelected) return;
  mChapterSelected = selected;
  if (selected) {
    // OnRelease ignores buttons while a chapter is selected, so a button let go during that time
    // would stay marked as held if the flags were not cleared here.
    mForwardHeld = false;
    mBackwardHeld = false;
    mLastTime = TheTaskMgr.UISeconds();
  }
}

void StoryChapterListPanel::OnPress(int action, Cvn::Object* user) {
  if (mChapterSelected) return;
  if (action == kActionDown) {
    mForwardHeld = true;
    // Turning round starts again at the resting speed; pressing the same way again keeps the speed
    // gained so far.
    if (mDirection == kBackward) mSpeedFactor = kRestingSpeedFactor;
    mDirection = kForward;
  } else if (action == kActionUp) {
    mBackwardHeld = true;
    if (mDirection == kForward) mSpeedFactor = kRestingSpeedFactor;
    mDirection = kBackward;
  } else {
    return;
  }
  // Restarting the clock keeps the idle time before the press out of the first speed-up step.
  mLastTime = TheTaskMgr.UISeconds();
  static Message sScroll(Symbol("scroll_chapter"), DataNode());
  sScroll.Arg(0) = DataNode(user);
  SendHook(sScroll);
}

void StoryChapterListPanel::OnRelease(int action) {
  if (mChapterSelected) return;
  if (action == kActionDown) {
    // Only the flag is dropped. mDirection stays, so the strip keeps moving until it reaches its
    // target frame.
    mForwardHeld = false;
  } else if (action == kActionUp) {
    mBackwardHeld = false;
  } else {
    return;
  }
  mLastTime = TheTaskMgr.UISeconds();
}

void StoryChapterListPanel::UpdateAnimSpeedFactor() {
  const float now = TheTaskMgr.UISeconds();
  const float dt = now - mLastTime;
  if (mForwardHeld || mBackwardHeld) {
    // The speed grows with the time held up to the maximum, and after release falls back no lower
    // than the resting factor. Both use the time since the last update or button event, so the
    // frame rate hardly matters.
    mSpeedFactor = std::min(mSpeedFactor + kSpeedUpRate * dt, kAnimMaxSpeedFactor);
  } else {
    mSpeedFactor = std::max(mSpeedFactor - kSlowDownRate * dt, kRestingSpeedFactor);
  }
  mLastTime = now;
}

void StoryChapterListPanel::UpdateChapterControlAnimation() {
  if (mDirection == kAtRest) return;
  // The target is taken before the frame moves, and the moved frame is then compared with it.
  // Going forward with no button held, from 1.8 F by a step of 0.3 F towards a target at 2 F, the
  // strip gets to 2.1 F, passes the target and is set back to exactly 2 F.
  const int target = GetCurrentChapter();
  UpdateAnimSpeedFactor();
  // Without the animation the position still advances, by one chapter a second times the speed
  // factor.
  const float fpu = mChapterControl ? mChapterControl->FramesPerUnit() : kFramesPerChapter;
  const float step = fpu * TheTaskMgr.DeltaUISeconds() * mSpeedFactor;
  const float targetFrame = CalculateFrameForChapter(target);
  auto rest = [&] {
    mFrame = targetFrame;
    mDirection = kAtRest;
    mSpeedFactor = kRestingSpeedFactor;
  };
  if (mDirection == kForward) {
    // The strip stops at the last chapter even while the button is held; it comes to rest only
    // once the button is released.
    mFrame = std::min(mFrame + step, GetMaxChapterFrame());
    if (!mForwardHeld && mFrame >= targetFrame) rest();
  } else {
    mFrame = std::max(mFrame - step, 0.0f);
    if (!mBackwardHeld && mFrame <= targetFrame) rest();
  }
  if (mChapterControl) mChapterControl->SetFrame(mFrame, 1.0f);
  // While moving forward this rounds up, so the others hear of the chapter being approached before
  // it is reached. A message goes out only when the position changes, not on each poll.
  const int p = CalculateChapterForFrame(mFrame, mDirection);
  if (p != mLastChapterSent) {
    ChapterSelectMsg msg(p);
    if (TheNetSession) TheNetSession->SendMsgToAll(msg, kReliablePacket);
    mLastChapterSent = p;
  }
  UpdateChapterButtonFocus();
}

void StoryChapterListPanel::HideInfo() {
  // Marking the chapter as selected also blocks scrolling while the cards' information is hidden;
  // ShowInfo lifts the block.
  SetChapterSelected(true);
  for (StoryChapter* c : mAvailable) {
    if (RndAnimatable* a = GetChapterHideAnim(GetChapterNumber(c))) {
      a->Animate(a->GetFrame(), a->EndFrame(), a->Units(), 0.0f, 0.0f);
    }
  }
}

void StoryChapterListPanel::ShowInfo() {
  SetChapterSelected(false);
  for (StoryChapter* c : mAvailable) {
    if (RndAnimatable* a = GetChapterHideAnim(GetChapterNumber(c))) {
      // Starting from the present frame lets this turn round a hide that is still running without
      // a jump.
      a->Animate(a->GetFrame(), a->StartFrame(), a->Units(), 0.0f, 0.0f);
    }
  }
}

// ---- [SECTION] The cards' scene files -----------------------------------------------------------

void StoryChapterListPanel::ClearPending() {
  for (ChapterProxyData* d : mPending) delete d;
  mPending.clear();
}

void StoryChapterListPanel::InitializeProxies(ObjectDir* dir) {
  StoryPerformer* perf = TheStory ? TheStory->GetPerformer() : nullptr;
  // Without a performer or a directory the cards keep their files and nothing is put off.
  if (!perf || !dir) return;
  ClearPending();
  mProxiesToHide.clear();
  // The current chapter's card is left out below, so it keeps its file and is not put off with the
  // others. With no current chapter the card index is 0, so the first card is the one kept.
  const String current = GetChapterDirName(GetChapterNumber(perf->CurChapter()));
  // The directory's objects first, then its subdirectories' depth first; the scene itself is no card.
  std::vector<PanelDir*> found;
  for (ObjDirItr<PanelDir> it(dir, true); it; ++it) {
    PanelDir* proxy = it;
    if (proxy == dir || proxy->Dir() == proxy || current == proxy->Name()) continue;
    found.push_back(proxy);
  }
  // The files are cleared only after the walk has ended, so the iterator never runs over a
  // directory that is being changed. Each card gets a pending record, which LoadProxies later uses
  // to load it.
  for (PanelDir* proxy : found) {
    mPending.push_back(new ChapterProxyData(GetChapterNumFromChapterDirName(proxy->Name()), proxy));
    proxy->SetProxyFile(FilePath(), true);
    mProxiesToHide.push_back(proxy);
  }
  std::stable_sort(mPending.begin(), mPending.end(), ProxyCmp());
}

void StoryChapterListPanel::LoadProxies() {
  for (auto it = mPending.rbegin(); it != mPending.rend(); ++it) {
    ChapterProxyData* d = *it;
    // The unsigned comparison rejects negative indexes as well as those past the end. With 4
    // chapters available, cards 0 to 3 are loaded and card 5 stays pending for a later Refresh.
    if (unsigned(d->mChapterIndex) >= unsigned(mAvailable.size())) continue;
    FilePath file;
    file.Set(FilePath::sRoot.c_str(), MakeString("ui/story/%s.vesk", GetChapterDirName(d->mChapterIndex)));
    new DirLoader(file, kLoadQueued, nullptr, nullptr, d->mProxy);
    d->mReadyToRemove = true;
    d->mProxy->SetShowing(true);
  }
  // A partition keeps the finished records intact at the back, where they can be deleted before
  // they are erased; remove_if would leave unspecified pointers there. Being stable, it also keeps
  // the waiting cards sorted.
  auto keep = std::stable_partition(mPending.begin(), mPending.end(), [](ChapterProxyData* d) { return !d->ReadyToRemove(); });
  for (auto it = keep; it != mPending.end(); ++it) delete *it;
  mPending.erase(keep, mPending.end());
}

// ---- [SECTION] Messages -------------------------------------------------------------------------

DataNode StoryChapterListPanel::OnButtonDown(DataArray* msg) {
  // Element 4 is the action. The user in element 2 may be absent or not an object, and null is
  // then passed on.
  OnPress(msg->Int(4), msg->Size() > 2 && msg->Type(2) == kDataObject ? msg->GetObj(2) : nullptr);
  return DataNode(kDataUnhandled, 0);
}

DataNode StoryChapterListPanel::OnButtonUp(DataArray* msg) {
  OnRelease(msg->Int(4));
  return DataNode(kDataUnhandled, 0);
}

DataNode StoryChapterListPanel::OnComponentSelect(DataArray*) {
  if (StoryPerformerLocal* local = StoryLocalPerformer()) {
    StoryChapter* chapter = SelectedChapter();
    // An empty numbered chapter is only reported; the selection still goes ahead.
    if (chapter && chapter->NumSongs() == 0 && !chapter->IsBonusChapter()) {
      TheDebug.Notify(kNoticeStory, "the chapter %s has no songs to play", chapter->ChapterName().Str());
    }
    // The chapter is set first so that the default song is chosen for it and not for the previous
    // one. Marking it selected then stops further scrolling.
    local->SetChapter(chapter);
    local->SelectDefaultChapterSong();
    SetChapterSelected(true);
  }
  return DataNode(kDataUnhandled, 0);
}

DataNode StoryChapterListPanel::OnInitializeProxies(DataArray* msg) {
  // A missing argument or an object that is no directory becomes null, on which InitializeProxies
  // does nothing.
  InitializeProxies(msg->Size() > 2 && msg->Type(2) == kDataObject ? dynamic_cast<ObjectDir*>(msg->GetObj(2)) : nullptr);
  return DataNode(0);
}

BEGIN_HANDLERS(StoryChapterListPanel)
  HANDLE_EXPR(selected_chapter, static_cast<Cvn::Object*>(SelectedChapter()))
  HANDLE_ACTION(refresh, Refresh())
  HANDLE_ACTION(hide_info, HideInfo())
  HANDLE_ACTION(show_info, ShowInfo())
  HANDLE(initialize_proxies, OnInitializeProxies)
  HANDLE(button_down, OnButtonDown)
  HANDLE(button_up, OnButtonUp)
  HANDLE(component_select, OnComponentSelect)
  HANDLE_SUPERCLASS(TexLoadPanel)
END_HANDLERS

BEGIN_PROPSYNCS(StoryChapterListPanel)
  SYNC_SUPERCLASS(TexLoadPanel)
END_PROPSYNCS
