// MultiSelectListPanel: a panel on which a player chooses a run of consecutive entries of its list
// "sel_section.lst". The first select fixes the run's first entry; scrolling on stretches the
// rectangle "full_selection.mesh" from that entry to the current one; scrolling back above the
// first entry cancels the choice. The panel's script sees the selects and scrolls after the panel
// (but for the cancelling scroll) and decides what the run means; scripts can also drive it
// ("fake_component_select", "fake_component_scroll") and undo the choice ("un_choose").
//
// The rectangle is a quad: its first vertex carries the top edge, its second and fourth the
// bottom edge, so it is sized by moving those two by whole rows of the list's spacing.
#pragma once

#include "math/Vec.h"
#include "ui/UIPanel.h"

class RndMesh;
class UIList;

class MultiSelectListPanel : public UIPanel {
  OBJ_CLASS(MultiSelectListPanel)

 public:
  MultiSelectListPanel() {}
  ~MultiSelectListPanel() override {}

  void SetType(Symbol type) override;
  void Unload() override;
  void FinishLoad() override;

  // The rectangle over n rows.
  void ResetSelectRect(int n);
  // The list back on the first entry of the run, and nothing chosen; nothing without a choice.
  void UnChoose();
  void FakeComponentSelect();
  void FakeComponentScroll();

  int Chosen() const { return mChosen; }
  RndMesh* Rect() const { return mRect; }
  UIList* List() const { return mList; }

 private:
  // Both answer unhandled, so the script sees the message too, but for the scroll that cancels.
  DataNode OnSelect(DataArray* msg);
  DataNode OnScroll(DataArray* msg);
  // At the rest position, lowered by rows of the list's spacing.
  void PlaceRect(int rows);

  RndMesh* mRect = nullptr;
  UIList* mList = nullptr;
  int mChosen = -1;
  float mElementSpacing = 0;
  float mInvScale = 0;
  Vector3 mRestPos;
};
