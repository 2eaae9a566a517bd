// StoreListPanel: a list of the store's screens. It shows the rows of one of the store panel's
// providers in the labels of its scene, a page at a time, and moves a cursor over them. Its type
// names the provider, the page's rows and the provider's columns:
//
//   (provider filters|offers|groups|info|info_songs)
//   (rows N)
//   (columns NAME...)
//
// Row R's column C is the scene's label rowR_C.lbl (R from 0); rowR_hl.mesh, when the scene has
// it, shows on the row under the cursor only. The cursor rests on the rows the provider calls
// active: up and down a row (actions 6 and 8), a page (10 and 11), never past the ends. Confirm
// and cancel (actions 1 and 2) go to the type's list_confirm and list_cancel ($data $sym), and
// the cursor's row as the panel enters and after each move to its list_selected ($data $sym);
// other buttons go to the base panel.
// The filters' list shows the level of the filter stack the store panel is at. The provider is
// looked up through the store panel whenever it is used: the store panel makes and deletes it.
#pragma once

#include <vector>

#include "frontend/store/StoreUIPanel.h"
#include "script/Dir.h"
#include "ui/UIListSlots.h"

class RndMesh;
class StoreOffer;
class UILabel;
class UIListProvider;

class StoreListPanel : public StoreUIPanel {
  OBJ_CLASS(StoreListPanel)

 public:
  StoreListPanel();
  ~StoreListPanel() override;

  // The type from "objects" "StoreListPanel" "types".
  void SetType(Symbol type) override;
  void FinishLoad() override;
  void Unload() override;
  void Enter() override;

  // The provider the type names, or null when the store has none (yet).
  UIListProvider* Provider() const;
  // Fills the provider again from the scene and draws the page; the cursor stays where it was,
  // or moves to the nearest active row after it (or before it).
  void Refresh();
  // Moves the cursor to the row (to the nearest active one after it, else before it); false
  // when the list has no active row.
  bool SetSelected(int data);
  // By rows (negative: up), resting on an active row; false when it did not move.
  bool Move(int rows);

  int Selected() const { return mSelected; }
  int First() const { return mFirst; }
  int NumRows() const { return mNumRows; }
  Symbol SelectedSym() const;
  // The store's offer on the cursor's row (the offers' list only), or null.
  StoreOffer* SelectedOffer() const;
  // What row R's column shows ("" when the scene has no such label).
  const char* RowText(int row, const char* column) const;

 private:
  struct Column {
    Symbol mName;
    UIListLabel* mSlot = nullptr;  // named after the column, in mSlotDir
    std::vector<UILabel*> mLabels;  // a row each; null where the scene has none
  };

  bool IsActive(UIListProvider* p, int data) const;
  // The nearest active row at or after data (step 1) or before it (step -1); -1 when none.
  int Nearest(UIListProvider* p, int data, int step) const;
  void DrawRows();
  void Selection(Symbol handler);
  void ForgetObjects();

  Symbol mProviderName;
  int mNumRows;
  std::vector<Column> mColumns;
  std::vector<RndMesh*> mHighlights;
  int mSelected;
  int mFirst;
  // The columns' slots live here, so that their names match no object of the main directory.
  ObjectDir mSlotDir;
};
