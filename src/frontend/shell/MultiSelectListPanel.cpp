// MultiSelectListPanel: the chosen run of the list and its rectangle.
#include "frontend/shell/MultiSelectListPanel.h"

#include <algorithm>

#include "platform/Debug.h"
#include "render/Mesh.h"
#include "script/ObjClass.h"
#include "ui/PanelDir.h"
#include "ui/UIList.h"
#include "ui/UIListDir.h"

// Tracks a run of consecutive list entries between a chosen entry and the current one, and lays a
// quad over its rows. FinishLoad finds the list and the quad and measures what the rest relies on:
// row spacing, quad scale and rest position. A first select stores the start in mChosen, later
// scrolls place and resize the quad from it, and a scroll above it or un_choose puts mChosen back
// to -1, which means no run.
void MultiSelectListPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

void MultiSelectListPanel::FinishLoad() {
  UIPanel::FinishLoad();
  PanelDir* dir = LoadedDir();
  mRect = dir ? dir->Find<RndMesh>("full_selection.mesh", false) : nullptr;
  mList = dir ? dir->Find<UIList>("sel_section.lst", false) : nullptr;
  mChosen = -1;
  if (!mRect || !mList) {
    TheDebug.Notify(kNoticeFrontEnd, "%s: the scene lacks %s; nothing is chosen on it", Cvn::PathName(this),
                    !mList ? "sel_section.lst" : "full_selection.mesh");
  }
  // ResetSelectRect writes vertices 1 and 3, so a mesh with fewer than four is dropped here, and
  // the null checks on mRect then skip all drawing of the run.
  if (mRect && mRect->Verts().size() < 4) {
    TheDebug.Notify(kNoticeFrontEnd, "%s: full_selection.mesh has %d vertices, not a quad", Cvn::PathName(this),
                    mRect->Verts().size());
    mRect = nullptr;
  }
  mElementSpacing = mList && mList->GetUIListDir() ? mList->GetUIListDir()->ElementSpacing() : 0.0f;
  if (!mRect) return;
  mRect->SetShowing(false);
  mRestPos = mRect->LocalXfm().v;
  const float scale = mRect->LocalXfm().m.z.z;
  mInvScale = scale != 0 ? 1.0f / scale : 0.0f;
}

void MultiSelectListPanel::Unload() {
  UIPanel::Unload();
  mRect = nullptr;
  mList = nullptr;
}

// The mesh's own z scale stretches vertex offsets, so the height is divided by it first: spacing
// 30, scale 2 and n 3 give d = 45, drawn as 90, which is three rows. Measuring from vertex 0 keeps
// repeated calls from adding up.
void MultiSelectListPanel::ResetSelectRect(int n) {
  if (!mRect) return;
  RndMesh::VertVector& v = mRect->Verts();
  const float d = mElementSpacing * float(n) * mInvScale;
  v[1].pos.z = v[0].pos.z - d;
  v[3].pos.z = v[0].pos.z - d;
  mRect->Sync(RndMesh::kSyncVerts);
}

void MultiSelectListPanel::PlaceRect(int rows) {
  Vector3 pos = mRestPos;
  pos.z -= mElementSpacing * float(rows);
  mRect->SetLocalPos(pos);
}

DataNode MultiSelectListPanel::OnSelect(DataArray*) {
  if (mChosen != -1 || !mList) return DataNode(kDataUnhandled, 0);
  mChosen = mList->Selected();
  if (!mRect) return DataNode(kDataUnhandled, 0);
  // A run from entry 0 is still recorded in mChosen, but its rectangle stays hidden.
  if (mChosen == 0) {
    mRect->SetShowing(false);
  } else {
    mRect->SetShowing(true);
    PlaceRect(mList->SelectedDisplay());
    ResetSelectRect(1);
  }
  return DataNode(kDataUnhandled, 0);
}

DataNode MultiSelectListPanel::OnScroll(DataArray*) {
  if (!mList) return DataNode(kDataUnhandled, 0);
  if (mList->Selected() < mChosen) {
    mChosen = -1;
    if (mRect) mRect->SetShowing(false);
    return DataNode(1);
  }
  if (mChosen != -1 && mRect) {
    // The run's first row in display slots, held at the top slot once it scrolls out of view, so
    // that a run of one row is one row high.
    const int top = std::max(mChosen - mList->FirstShowing(), 0);
    // With mChosen 5, first showing row 3 and current display row 4, top is 2 and the height is 4
    // - 2 + 1 = 3 rows.
    PlaceRect(top);
    ResetSelectRect(mList->SelectedDisplay() - top + 1);
  }
  return DataNode(kDataUnhandled, 0);
}

void MultiSelectListPanel::UnChoose() {
  if (mChosen < 0 || !mList) return;
  const int first = mList->FirstShowing();
  // The view moves only when the entry lies above it: chosen 2 with first row 5 scrolls to 2,
  // while chosen 6 keeps 5.
  mList->SetSelected(mChosen, mChosen < first ? mChosen : first);
  mChosen = -1;
  if (mRect) mRect->SetShowing(false);
}

void MultiSelectListPanel::FakeComponentSelect() { OnSelect(nullptr); }
void MultiSelectListPanel::FakeComponentScroll() { OnScroll(nullptr); }

BEGIN_HANDLERS(MultiSelectListPanel)
  HANDLE_ACTION(un_choose, UnChoose())
  HANDLE_ACTION(fake_component_select, FakeComponentSelect())
  HANDLE_ACTION(fake_component_scroll, FakeComponentScroll())
  HANDLE(component_select, OnSelect)
  HANDLE(component_scroll, OnScroll)
  HANDLE_EXPR(button_down, DataNode(kDataUnhandled, 0))
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(MultiSelectListPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
