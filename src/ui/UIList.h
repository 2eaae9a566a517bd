// UIList: the scrolling list of the UI. Its entries come from a data provider (the list itself
// until a panel gives one, counting num_data empty entries), its scroll model is a UIListState and
// its look the UIListDir of its type, whose widgets it clones. It turns presses into scroll steps
// and selections, animates the steps on the UI clock, tells the UI manager of each step that lands
// on an active entry, keeps extended labels, meshes and objects up to date with the selection
// (through its transition), can scroll by itself, and can sit nested in another list's entry.
#pragma once

#include <vector>

#include "render/Mesh.h"
#include "script/ObjPtr.h"
#include "ui/ScrollSelect.h"
#include "ui/UIComponent.h"
#include "ui/UILabel.h"
#include "ui/UIListDir.h"
#include "ui/UIListProvider.h"
#include "ui/UIListState.h"
#include "ui/UITransitionHandler.h"

class ButtonDownMsg;
class User;

class UIList : public UIComponent,
               public UIListProvider,
               public ScrollSelect,
               public UIListStateCallback,
               public UITransitionHandler {
  OBJ_CLASS(UIList)

  // More display slots than this are refused: each one clones every widget's element.
  static constexpr int kMaxDisplay = 256;

  UIList();
  ~UIList() override;

  // The shared resources of the list types and the factories of the list classes.
  static void Init();
  // The factories of the list and its widgets' classes, without the shared resources Init asks
  // the UI for (what a tool without a UI registers).
  static void RegisterClasses();

  // Revision 17: the component part, the scroll settings, the extended entries, the transition.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  // The list's data when its revision was stored elsewhere (a subclass's older forms).
  void PreLoadWithRev(BinStream& s, int rev);
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void DrawShowing() override;
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override;
  int CollidePlane(const Plane& plane) override;
  void Enter() override;
  void Poll() override;
  void Update() override;
  // Subclasses may move or turn one entry.
  virtual void AdjustTrans(Transform& xfm, const UIListElementDrawState& e) {}

  // As its own provider: num_data empty entries.
  int NumData() const override { return mNumData; }
  void StartScroll(const UIListState& state, int dir, bool display) override;
  void CompleteScroll(const UIListState& state) override;
  int SelectedAux() const override { return Selected(); }
  void SetSelectedAux(int pos) override { SetSelected(pos, -1); }
  bool IsEmptyValue() const override { return SelectedData() == -1; }
  void FinishValueChange() override;

  int NumDisplay() const { return mListState.NumDisplay(); }
  bool IsCircular() const { return mListState.IsCircular(); }
  float Speed() const { return mListState.Speed(); }
  int FirstShowing() const { return mListState.FirstShowing(); }
  int Selected() const { return mListState.Selected(); }
  int SelectedPos() const { return mListState.Selected(); }
  int SelectedDisplay() const { return mListState.SelectedDisplay(); }
  int SelectedData() const { return mListState.SelectedData(); }
  bool IsScrolling() const { return mListState.IsScrolling(); }
  const UIListState& GetListState() const { return mListState; }
  UIListDir* GetUIListDir() const { return mListDir; }
  const std::vector<UIListWidget*>& Widgets() const { return mWidgets; }
  bool Paginate() const { return mPaginate; }
  bool AutoScrolling() const { return mAutoScrolling; }
  UIList* Parent() const { return mParent; }

  Symbol SelectedSym(bool fail = true) const;
  UIList* ChildList();

  // Null (or an object that is no provider) makes the list its own provider again, with a notice.
  void SetProvider(UIListProvider* p);
  void RefreshProvider(UIListProvider* p);
  void SetSelected(int pos, int first = -1);
  // The entry the provider names s; false (nothing changed) when none is shown.
  bool SetSelected(Symbol s, bool fail = true, int first = -1);
  void SetSelectedSimulateScroll(int pos);
  bool SetSelectedSimulateScroll(Symbol s, bool fail = true);
  void Scroll(int dir) { mListState.Scroll(dir, false); }
  void SetNumDisplay(int n);
  void SetCircular(bool c);
  void SetSpeed(float s) { mListState.SetSpeed(s); }
  void SetParent(UIList* p) { mParent = p; }
  void SelectChildList(UIList* child);
  void SelectParentList();
  void AutoScroll();
  void StopAutoScroll() { mAutoScrolling = false; }
  // Fills every displayed entry again.
  void Refresh();
  void HandleSelectionUpdated() { StartValueChange(); }
  void UpdateExtendedEntries(const UIListState& state);
  // The extent of every widget's drawing, from the list's world position.
  void CalcBoundingBox(Box& box);

  DataNode OnMsg(const ButtonDownMsg& msg);

 private:
  RndDir* ResourceDir() const;
  // The showing position of a data index; -1 for one the provider hides or that does not exist.
  int DataToShowing(int data) const;
  // The entry s names as a showing position, -1 with a notice when none is shown.
  int SymbolToShowing(Symbol s) const;
  void FinishWidgetStep();
  DataNode OnSetSelected(DataArray* msg, bool simulate);
  DataNode OnSetProvider(DataArray* msg, bool refresh);

  UIListDir* mListDir;
  std::vector<UIListWidget*> mWidgets;
  UIListState mListState;
  DataProvider* mDataProvider;
  int mNumData;
  bool mPaginate;
  ObjPtr<User> mUser;
  UIList* mParent;
  ObjPtrList<UILabel> mExtendedLabels;
  ObjPtrList<RndMesh> mExtendedMeshes;
  ObjPtrList<Cvn::Object> mExtendedCustoms;
  float mAutoScrollPause;
  int mAutoScrollDir;
  bool mAutoScrolling;
  float mNextAutoScrollTime;
};
