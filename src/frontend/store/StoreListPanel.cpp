// StoreListPanel: its rows and columns, the cursor over the provider's rows and the buttons.
#include "frontend/store/StoreListPanel.h"

#include <algorithm>

#include "frontend/StorePanel.h"
#include "frontend/store/InfoProvider.h"
#include "frontend/store/OfferProvider.h"
#include "frontend/store/StoreFilter.h"
#include "platform/Debug.h"
#include "platform/Joypad.h"
#include "platform/JoypadMsgs.h"
#include "render/Mesh.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIListProvider.h"
#include "util/String.h"

namespace {
// Turns the type definition into a provider name, a page size and columns, finds a label for each
// row and column in the loaded scene, and has the provider write its rows into them. SetType has
// to come before FinishLoad, which sizes the label tables from the row count set there. Cursor
// moves pass through SetSelected, which settles on an active row, works out the page and redraws.
// Refresh fills the provider first and goes back to row 0 when nothing is active.
struct ListKeys {
  Symbol provider{"provider"}, rows{"rows"}, columns{"columns"}, filters{"filters"}, offers{"offers"},
      groups{"groups"}, info{"info"}, infoSongs{"info_songs"}, listConfirm{"list_confirm"},
      listCancel{"list_cancel"}, listSelected{"list_selected"};
};
// The symbols are made on the first call, not at program start, and shared from then on.
const ListKeys& LK() {
  static const ListKeys k;
  return k;
}

// The most rows a page holds.
constexpr int kMaxRows = 32;
}  // namespace

StoreListPanel::StoreListPanel() : mNumRows(0), mSelected(0), mFirst(0) {}

StoreListPanel::~StoreListPanel() {
  // A Column is copied by value into the vector and so does not free its slot itself; the panel
  // owns the slots and deletes them here and in SetType.
  for (Column& c : mColumns) delete c.mSlot;
}

void StoreListPanel::SetType(Symbol type) {
  SetTypeDef(FindTypeDef(StaticClassName(), type));
  // The old columns, name and row count go before the definition is read, so that a missing or
  // partial one does not leave the former list behind.
  for (Column& c : mColumns) delete c.mSlot;
  mColumns.clear();
  mProviderName = Symbol();
  mNumRows = 0;
  DataArray* def = TypeDef();
  if (!def) return;
  if (DataArray* p = def->FindArray(LK().provider, false); p && p->Size() > 1 && p->Type(1) == kDataSymbol) {
    mProviderName = p->Sym(1);
  }
  if (DataArray* r = def->FindArray(LK().rows, false); r && r->Size() > 1 && r->Type(1) == kDataInt) {
    // A page is held to 0 to 32 rows: 50 becomes 32 and -3 becomes 0.
    mNumRows = std::clamp(r->Int(1), 0, kMaxRows);
  }
  if (DataArray* cols = def->FindArray(LK().columns, false)) {
    for (int i = 1; i < cols->Size(); i++) {
      if (cols->Type(i) != kDataSymbol) continue;
      Column c;
      c.mName = cols->Sym(i);
      // A slot matches a column by the name of the slot it copied: one named in a directory of
      // the panel's own.
      UIListLabel named;
      named.SetName(c.mName.Str(), &mSlotDir);
      c.mSlot = new UIListLabel;
      c.mSlot->ResourceCopy(&named);
      named.SetName(nullptr, nullptr);
      mColumns.push_back(c);
    }
  }
  if (mProviderName.Null() || mNumRows == 0 || mColumns.empty()) {
    TheDebug.Notify(kNoticeUI, "store: the list type %s names no provider, rows or columns", type.Str());
  }
}

void StoreListPanel::FinishLoad() {
  StoreUIPanel::FinishLoad();
  PanelDir* dir = LoadedDir();
  // The tables get their full size, all null, before the scene is searched, so a missing scene or
  // label leaves a null that DrawRows passes over.
  mHighlights.assign(size_t(mNumRows), nullptr);
  for (Column& c : mColumns) c.mLabels.assign(size_t(mNumRows), nullptr);
  if (!dir) return;
  for (int r = 0; r < mNumRows; r++) {
    for (Column& c : mColumns) {
      c.mLabels[size_t(r)] = dir->Find<UILabel>(MakeString("row%d_%s.lbl", r, c.mName.Str()), false);
    }
    mHighlights[size_t(r)] = dir->Find<RndMesh>(MakeString("row%d_hl.mesh", r), false);
  }
}

void StoreListPanel::ForgetObjects() {
  mHighlights.clear();
  for (Column& c : mColumns) c.mLabels.clear();
}

void StoreListPanel::Unload() {
  // The labels and meshes are the scene's, so the pointers are dropped before the base class
  // unloads it.
  ForgetObjects();
  StoreUIPanel::Unload();
}

void StoreListPanel::Enter() {
  StoreUIPanel::Enter();
  // The message below carries the cursor and its symbol, which are settled only once the provider
  // has been filled.
  Refresh();
  Selection(LK().listSelected);
}

UIListProvider* StoreListPanel::Provider() const {
  StorePanel* store = StorePanel::Instance();
  if (!store) return nullptr;
  if (mProviderName == LK().filters) return store->GetFilterProvider();
  if (mProviderName == LK().offers) return store->GetOfferProvider();
  if (mProviderName == LK().groups) return store->GetGroupProvider();
  if (mProviderName == LK().info) return store->GetInfoProvider();
  if (mProviderName == LK().infoSongs) return store->GetInfoSongProvider();
  return nullptr;
}

bool StoreListPanel::IsActive(UIListProvider* p, int data) const {
  // The range test comes first, so the provider is not asked about a row it does not have.
  return p && data >= 0 && data < p->NumData() && p->IsActive(data) && !p->IsHidden(data);
}

int StoreListPanel::Nearest(UIListProvider* p, int data, int step) const {
  int n = p ? p->NumData() : 0;
  // The start is clamped into the list: a cursor left at 12 when 5 rows remain starts at 4. With
  // no rows it starts at 0 and the loop ends at once. A step of 0 would never leave an inactive
  // row.
  for (int i = std::clamp(data, 0, std::max(0, n - 1)); i >= 0 && i < n; i += step) {
    if (IsActive(p, i)) return i;
  }
  return -1;
}

void StoreListPanel::Refresh() {
  // Unloaded, it has nothing to show; it fills its provider again as it enters.
  if (!LoadedDir()) return;
  UIListProvider* p = Provider();
  if (p) {
    StorePanel* store = StorePanel::Instance();
    // The depth decides which level of names the rows are, so it is set before InitData fills
    // them.
    if (auto* filters = dynamic_cast<FilterProvider*>(p); filters && store) filters->SetDepth(store->FilterDepth());
    p->InitData(LoadedDir());
  }
  // With no active row the page is still drawn, so that inactive rows appear and old text goes.
  if (!SetSelected(mSelected)) {
    mSelected = 0;
    mFirst = 0;
    DrawRows();
  }
}

bool StoreListPanel::SetSelected(int data) {
  UIListProvider* p = Provider();
  // Forward first, then back: in a list of ten with only 3 and 7 active, 5 goes to 7, and 8 goes
  // back to 7.
  int at = Nearest(p, data, 1);
  if (at < 0) at = Nearest(p, data, -1);
  if (at < 0) return false;
  mSelected = at;
  // The page keeps the cursor in view; a page starts on a multiple of the rows.
  if (mNumRows > 0) mFirst = mSelected / mNumRows * mNumRows;
  DrawRows();
  return true;
}

bool StoreListPanel::Move(int rows) {
  UIListProvider* p = Provider();
  if (!p || rows == 0) return false;
  int step = rows > 0 ? 1 : -1;
  int target = mSelected;
  // Row by row: each step goes on to the next active row; a page jumps, then finds the nearest.
  if (std::abs(rows) == 1) {
    // Inactive rows are skipped; when the search runs off either end the cursor stays and no
    // message is sent.
    int next = mSelected + step;
    while (next >= 0 && next < p->NumData() && !IsActive(p, next)) next += step;
    if (next < 0 || next >= p->NumData()) return false;
    target = next;
  } else {
    // A page of 10 from row 4 aims at 14, or at the last row of a shorter list. If no row is
    // active from there on, the search turns back, and ending on the row it left counts as no
    // move.
    int want = std::clamp(mSelected + rows, 0, std::max(0, p->NumData() - 1));
    target = Nearest(p, want, step);
    if (target < 0) target = Nearest(p, want, -step);
    if (target < 0 || target == mSelected) return false;
  }
  SetSelected(target);
  Selection(LK().listSelected);
  return true;
}

Symbol StoreListPanel::SelectedSym() const {
  UIListProvider* p = Provider();
  return p && mSelected >= 0 && mSelected < p->NumData() ? p->DataSymbol(mSelected) : Symbol();
}

StoreOffer* StoreListPanel::SelectedOffer() const {
  StorePanel* store = StorePanel::Instance();
  if (mProviderName != LK().offers || !store) return nullptr;
  Symbol sym = SelectedSym();
  return sym.Null() ? nullptr : store->FindOffer(sym);
}

const char* StoreListPanel::RowText(int row, const char* column) const {
  for (const Column& c : mColumns) {
    if (c.mName == Symbol(column) && row >= 0 && size_t(row) < c.mLabels.size() && c.mLabels[size_t(row)]) {
      return c.mLabels[size_t(row)]->Text().c_str();
    }
  }
  return "";
}

void StoreListPanel::DrawRows() {
  UIListProvider* p = Provider();
  int n = p ? p->NumData() : 0;
  for (int r = 0; r < mNumRows; r++) {
    int data = mFirst + r;
    for (Column& c : mColumns) {
      UILabel* label = size_t(r) < c.mLabels.size() ? c.mLabels[size_t(r)] : nullptr;
      if (!label) continue;
      if (data < n) {
        p->Text(r, data, c.mSlot, label);
      } else {
        // Rows past the data are blanked, or a short last page would keep the text of the page
        // before.
        label->SetTextToken(Symbol());
      }
    }
    if (size_t(r) < mHighlights.size() && mHighlights[size_t(r)]) {
      // The active test matters when the cursor was reset to 0 for want of an active row: no
      // highlight shows then.
      mHighlights[size_t(r)]->SetShowing(data == mSelected && IsActive(p, data));
    }
  }
}

void StoreListPanel::Selection(Symbol handler) {
  Message msg(handler, mSelected, SelectedSym());
  if (TypeDef()) HandleType(msg);
}

BEGIN_HANDLERS(StoreListPanel)
  if (_sym == ButtonDownMsg::Type()) {
    ButtonDownMsg button(_msg);
    DataNode r = FilterButtonMsg(button);
    if (r.Type() != kDataUnhandled) return r;
    switch (button.GetAction()) {
      case kActionNavUp: Move(-1); return DataNode(1);
      case kActionNavDown: Move(1); return DataNode(1);
      case kActionPageUp: Move(-std::max(1, mNumRows)); return DataNode(1);
      case kActionPageDown: Move(std::max(1, mNumRows)); return DataNode(1);
      case kActionConfirm:
      case kActionCancel: {
        UIListProvider* p = Provider();
        // Confirm on an inactive row is used up here and reaches neither the type nor the base
        // panel. Cancel has no such test, so it works in an empty list too.
        if (button.GetAction() == kActionConfirm && !IsActive(p, mSelected)) return DataNode(1);
        Message msg(button.GetAction() == kActionConfirm ? LK().listConfirm : LK().listCancel, mSelected, SelectedSym());
        DataNode handled = TypeDef() ? HandleType(msg) : DataNode(kDataUnhandled, 0);
        // A type without the handler lets the button go on to the base panel.
        if (handled.Type() != kDataUnhandled) return DataNode(1);
        break;
      }
      default: break;
    }
  }
  HANDLE_ACTION(refresh, Refresh())
  HANDLE_EXPR(selected_data, mSelected)
  HANDLE_EXPR(selected_sym, SelectedSym())
  HANDLE_EXPR(set_selected, SetSelected(_msg->Int(2)) ? 1 : 0)
  HANDLE_EXPR(selected_offer, static_cast<Cvn::Object*>(SelectedOffer()))
  HANDLE_EXPR(num_data, Provider() ? Provider()->NumData() : 0)
  HANDLE_SUPERCLASS(StoreUIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(StoreListPanel)
  SYNC_SUPERCLASS(StoreUIPanel)
END_PROPSYNCS
