// UIListDir: the scene that gives a list type its look. Besides meshes, labels and animations it
// holds the list widgets and the layout settings (orientation, spacing, how far the ends fade).
// Each list clones its widgets from it, fills their elements through it, and every frame has it
// lay out the visible entries (BuildDrawState) and draw the widgets with that layout. The test_
// settings and the preview state are stored with the file for the scene editor.
#pragma once

#include <vector>

#include "render/Dir.h"
#include "ui/UIListProvider.h"
#include "ui/UIListState.h"
#include "ui/UIListWidget.h"

class UIList;

class UIListDir : public RndDir, public UIListProvider, public UIListStateCallback {
  OBJ_CLASS(UIListDir)

  UIListDir();
  ~UIListDir() override;

  void SetType(Symbol type) override;
  // Revision 0: the directory part, then the layout and the preview settings.
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Poll() override {}

  int Orientation() const { return mOrientation; }
  float ElementSpacing() const { return mElementSpacing; }
  int FadeOffset() const { return mFadeOffset; }

  // The widgets of the directory (and its subdirectories) cloned for list, in draw order.
  void CreateElements(UIList* list, std::vector<UIListWidget*>& widgets, int numDisplay);
  void FillElements(const UIListState& state, std::vector<UIListWidget*>& widgets);
  void FillElement(const UIListState& state, std::vector<UIListWidget*>& widgets, int display);
  void DrawWidgets(const UIListState& state, std::vector<UIListWidget*>& widgets, const Transform& world,
                   UIComponent::State drawState, Box* box);
  void BuildDrawState(UIListWidgetDrawState& ds, const UIListState& state, UIComponent::State drawState) const;
  void PollWidgets(std::vector<UIListWidget*>& widgets);
  void StartScroll(const UIListState& state, std::vector<UIListWidget*>& widgets, int dir, bool display);
  void CompleteScroll(const UIListState& state, std::vector<UIListWidget*>& widgets);
  UIList* SubList(int display, std::vector<UIListWidget*>& widgets);
  int NumDisplayWithData(const UIListState& state) const;
  // The position of slot index plus gap along the list's axis; returns the distance.
  float SetElementPos(Vector3& pos, float index, float gap) const;

  // The directory as the preview's provider and callback.
  int NumData() const override { return mTestNumData; }
  float GapSize(int, int, int) const override { return mTestGapSize; }
  bool IsActive(int data) const override { return !mTestDisableElements || data % 2 == 0; }
  void StartScroll(const UIListState& state, int dir, bool display) override;
  void CompleteScroll(const UIListState& state) override;
  void Reset();

  const UIListState& PreviewState() const { return mTestState; }

 private:
  int mOrientation;
  int mFadeOffset;
  float mElementSpacing;
  bool mTestMode;
  UIListState mTestState;
  int mTestNumData;
  float mTestGapSize;
  int mTestListState;
  bool mTestDisableElements;
  std::vector<UIListWidget*> mTestWidgets;
  int mScrollDir;
};

// Deletes each widget and empties the vector.
void UIListDeleteWidgets(std::vector<UIListWidget*>& widgets);
