// StoryChapterListPanel ("story_chapter_panel"): the story's strip of chapter cards, one card a
// chapter the band may play, moved by the scene's "chaptercontrol.anim" (frame 30 × i shows the
// card at list position i). Up and down scroll it, faster while held, and it comes to rest on a
// card; selecting a card makes it the performer's chapter. Every move is announced to the other
// consoles (ChapterSelectMsg), whose strips scroll to the same position. Cards other than the
// current chapter's are scene files of their own, loaded into the scene's proxies after the panel
// enters, a card once its chapter is in the list.
//
// The strip is laid out by list position; the objects of a card (its button, labels, arrows and
// hide animation) carry the chapter's index (0 to 8, the bonus chapter 8) plus one in their names.
#pragma once

#include <vector>

#include "frontend/shell/TexLoadPanel.h"
#include "script/Object.h"

class PanelDir;
class RndAnimatable;
class RndMesh;
class StoryChapter;
class UILabel;
class BandButton;

class ChapterProxyData {
 public:
  ChapterProxyData(int index, PanelDir* proxy) : mChapterIndex(index), mProxy(proxy) {}
  virtual ~ChapterProxyData() {}
  bool ReadyToRemove() const { return mReadyToRemove; }

  int mChapterIndex;
  PanelDir* mProxy;
  bool mReadyToRemove = false;
};

struct ProxyCmp {
  bool operator()(const ChapterProxyData* a, const ChapterProxyData* b) const {
    return a->mChapterIndex < b->mChapterIndex;
  }
};

class StoryChapterListPanel : public TexLoadPanel {
  OBJ_CLASS(StoryChapterListPanel)

 public:
  enum ChapterDirection { kForward = 0, kBackward = 1, kAtRest = 2 };
  static constexpr float kFramesPerChapter = 30.0f;
  static constexpr float kAnimMaxSpeedFactor = 5.0f;
  static constexpr float kSpeedUpRate = 3.0f;
  static constexpr float kSlowDownRate = 6.0f;
  static constexpr float kRestingSpeedFactor = 1.0f;
  // The joypad's up and down actions.
  static constexpr int kActionUp = 6;
  static constexpr int kActionDown = 8;

  StoryChapterListPanel() {}
  ~StoryChapterListPanel() override;

  void SetType(Symbol type) override;
  void FinishLoad() override;
  void Enter() override;
  void Poll() override;
  void Unload() override;

  StoryChapter* SelectedChapter() const;
  int GetCurrentChapter() const { return CalculateChapterForFrame(mFrame, mDirection); }
  // A position another console scrolled to; one outside the list is brought into it.
  void HandleChapterSelectMsg(int position);
  void SetChapterSelected(bool selected);
  void Refresh();
  void HideInfo();
  void ShowInfo();
  void InitializeProxies(ObjectDir* dir);

  // ---- The strip's arithmetic ----
  static float CalculateFrameForChapter(int i) { return kFramesPerChapter * float(i); }
  static int CalculateChapterForFrame(float frame, ChapterDirection d);
  float GetMaxChapterFrame() const;
  // 8 for the bonus chapter, the number minus one for the others.
  static int GetChapterNumber(const StoryChapter* chapter);
  // "story_chapter_01" to "story_chapter_09"; empty outside 0 to 8.
  static const char* GetChapterDirName(int index);
  // 0 for a name that is none of the nine.
  static int GetChapterNumFromChapterDirName(const char* name);

  float Frame() const { return mFrame; }
  ChapterDirection Direction() const { return mDirection; }
  float SpeedFactor() const { return mSpeedFactor; }
  int LastChapterSent() const { return mLastChapterSent; }
  bool ChapterSelected() const { return mChapterSelected; }
  const std::vector<StoryChapter*>& AvailableChapters() const { return mAvailable; }
  const std::vector<ChapterProxyData*>& PendingProxies() const { return mPending; }

 private:
  BandButton* GetChapterButton(int index);
  RndAnimatable* GetChapterHideAnim(int index);
  UILabel* GetSongProgressLabel(int index);
  UILabel* GetPhotoProgressLabel(int index);
  UILabel* GetNewLabel(int index);
  RndMesh* GetNextMesh(int index);
  RndMesh* GetPrevMesh(int index);
  template <class T>
  T* ChapterObject(const char* format, int index);

  void SnapToChapter(int i);
  void ScrollToChapter(int i);
  void LoadProxies();
  void ClearPending();
  void UpdateChapterLabelsAndMeshes();
  void UpdateChapterButtonFocus();
  void UpdateAnimSpeedFactor();
  void UpdateChapterControlAnimation();
  void OnPress(int action, Cvn::Object* user);
  void OnRelease(int action);
  void SendHook(DataArray* msg);

  DataNode OnButtonDown(DataArray* msg);
  DataNode OnButtonUp(DataArray* msg);
  DataNode OnComponentSelect(DataArray* msg);
  DataNode OnInitializeProxies(DataArray* msg);

  RndAnimatable* mChapterControl = nullptr;
  std::vector<StoryChapter*> mAvailable;
  std::vector<ChapterProxyData*> mPending;
  bool mForwardHeld = false;
  bool mBackwardHeld = false;
  ChapterDirection mDirection = kAtRest;
  float mFrame = 0.0f;
  float mSpeedFactor = kRestingSpeedFactor;
  float mLastTime = 0.0f;
  int mLastChapterSent = -1;
  bool mChapterSelected = false;
  std::vector<PanelDir*> mProxiesToHide;
};
