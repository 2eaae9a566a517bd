// UIListWidget and UIListSlot: colours by state, the saved forms, and the slot's elements as they
// fill, scroll and draw.
#include "ui/UIListWidget.h"

#include <algorithm>

#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/UtlMesh.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/UIList.h"
#include "ui/UIListState.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Save writes this number and Load accepts it and the older ones. A change to the saved fields
// needs a new number and a branch in Load for the old layout.
const int32_t kUIListWidgetRev = 1;
const int32_t kUIListSlotRev = 0;
// The order of both name tables fixes which colour a property reaches: name k belongs to
// mColors[k]. Row 1 and column 2 give index 1 * 5 + 2 = 7, which is highlight_disabled_color.
const char* const kUIListWidgetStateNames[kNumUIListWidgetStates] = {"active", "highlight", "inactive"};
const char* const kUIListComponentStateNames[UIComponent::kNumStates] = {"normal", "focused", "disabled",
                                                                         "selecting", "selected"};

// The fifteen colour property names, in table order.
const std::vector<Symbol>& UIListColorProps() {
  static const std::vector<Symbol> sProps = [] {
    std::vector<Symbol> v;
    for (const char* ws : kUIListWidgetStateNames) {
      for (const char* cs : kUIListComponentStateNames) v.push_back(Symbol(MakeString("%s_%s_color", ws, cs)));
    }
    return v;
  }();
  return sProps;
}

// Grows box to hold another box, both corners.
void UIListGrowBox(Box& box, const Box& other) {
  box.GrowToContain(other.min, false);
  box.GrowToContain(other.max, false);
}
}  // namespace

// ---- UIListWidget ------------------------------------------------------------------------------

UIListWidget::UIListWidget()
    : mDrawOrder(0.0f), mDefaultColor(this), mWidgetDrawType(0), mParentList(nullptr) {
  // Never resized: the references stay where they registered.
  mColors.reserve(kNumUIListWidgetStates * UIComponent::kNumStates);
  for (int i = 0; i < kNumUIListWidgetStates * UIComponent::kNumStates; i++) mColors.emplace_back(this);
}

void UIListWidget::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

bool UIListWidget::ValidState(UIListWidgetState ws, UIComponent::State cs) {
  return ws >= 0 && ws < kNumUIListWidgetStates && cs >= 0 && cs < UIComponent::kNumStates;
}

// A colour that is unset, or a state out of range, falls back to the default colour, which may
// itself be null, so callers must test the result.
UIColor* UIListWidget::DisplayColor(UIListWidgetState ws, UIComponent::State cs) const {
  if (ValidState(ws, cs)) {
    if (UIColor* c = mColors[size_t(int(ws) * int(UIComponent::kNumStates) + int(cs))]) return c;
  }
  return mDefaultColor;
}

void UIListWidget::SetColor(UIListWidgetState ws, UIComponent::State cs, UIColor* c) {
  if (ValidState(ws, cs)) mColors[size_t(int(ws) * int(UIComponent::kNumStates) + int(cs))] = c;
}

// The offset is added before the multiply, so it counts in the list's own space and world then
// carries it along. Only x and z are used; pos.y is not read.
void UIListWidget::CalcXfm(const Transform& world, const Vector3& pos, Transform& xfm) {
  xfm.v.x += pos.x;
  xfm.v.z += pos.z;
  Multiply(xfm, world, xfm);
}

// With a box the mesh is only measured and nothing is drawn. In both modes the mesh is left at
// xfm, so a caller that shares it must put it back.
void UIListWidget::DrawMesh(RndMesh* mesh, UIListWidgetState ws, UIComponent::State cs, const Transform& xfm,
                            Box* box) const {
  if (!mesh) return;
  mesh->SetWorldXfm(xfm);
  if (box) {
    Box b;
    if (mesh->Verts().empty()) return;
    CalcBox(mesh, b);
    UIListGrowBox(*box, b);
    return;
  }
  UIColor* color = DisplayColor(ws, cs);
  // The colour is written into the mesh's material and stays there. With no colour, the material
  // keeps what it last had.
  if (color && mesh->Mat()) mesh->Mat()->SetColor(color->GetColor());
  mesh->DrawShowing();
}

void UIListWidget::ResourceCopy(const UIListWidget* from) { Copy(from, kCopyShared); }

// The copy refers to the same colour objects rather than clones of them. The parent list is not
// taken over, and a source that is not a UIListWidget gives only its base part.
void UIListWidget::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const UIListWidget* w = dynamic_cast<const UIListWidget*>(from);
  if (!w) return;
  mDrawOrder = w->mDrawOrder;
  mDefaultColor = w->mDefaultColor.Ptr();
  for (size_t i = 0; i < mColors.size(); i++) mColors[i] = w->mColors[i].Ptr();
  mWidgetDrawType = w->mWidgetDrawType;
}

void UIListWidget::Save(BinStream& s) {
  s << kUIListWidgetRev;
  Cvn::Object::Save(s);
  s << mDrawOrder << mDefaultColor << int32_t(mWidgetDrawType);
  // The number of colours is not written, so adding a state changes the length of the saved form
  // and needs a new revision.
  for (const ObjPtr<UIColor>& c : mColors) s << c;
}

void UIListWidget::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kUIListWidgetRev) {
    SceneDamage(s, MakeString("%s: UIListWidget revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kUIListWidgetRev));
    return;
  }
  Cvn::Object::Load(s);
  s >> mDrawOrder;
  // Revision 0 holds two more integers here. They are read and dropped so that the fields after
  // them line up.
  if (rev < 1) {
    int32_t unused = 0;
    s >> unused >> unused;
  }
  int32_t drawType = 0;
  s >> mDefaultColor >> drawType;
  mWidgetDrawType = drawType;
  for (ObjPtr<UIColor>& c : mColors) s >> c;
}

BEGIN_HANDLERS(UIListWidget)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

bool UIListWidget::SyncProperty(DataNode& _val, DataArray* _prop, int _i, PropOp _op) {
  // The whole path has been used up, so it names this object itself and there is no field to look
  // for.
  if (_i == _prop->Size()) return true;
  static const Symbol kDrawOrder("draw_order"), kDefaultColor("default_color"), kWidgetDrawType("widget_draw_type");
  Symbol sym = Cvn::PathKey(_prop, _i);
  if (sym == kDrawOrder) return PropSync(mDrawOrder, _val, _prop, _i + 1, _op);
  if (sym == kDefaultColor) return PropSync(mDefaultColor, _val, _prop, _i + 1, _op);
  if (sym == kWidgetDrawType) return PropSync(mWidgetDrawType, _val, _prop, _i + 1, _op);
  const std::vector<Symbol>& props = UIListColorProps();
  for (size_t k = 0; k < props.size(); k++) {
    if (sym == props[k]) return PropSync(mColors[k], _val, _prop, _i + 1, _op);
  }
  return false;
}

// ---- UIListSlot --------------------------------------------------------------------------------

UIListSlot::UIListSlot() : mSlotDrawType(kSlotDrawAll), mSpare(nullptr) {}

// The slot owns its elements and the spare. ClearElements leaves the list empty and the spare
// null, so calling it again after a derived destructor has done so deletes nothing twice.
UIListSlot::~UIListSlot() { ClearElements(); }

void UIListSlot::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

// Compares with the name of the resource widget this slot was copied from, which ResourceCopy
// stores, and not with the slot's own name. A null name matches nothing.
bool UIListSlot::Matches(const char* name) const { return name && mMatchName == name; }

void UIListSlot::ClearElements() {
  for (UIListSlotElement* e : mElements) delete e;
  mElements.clear();
  delete mSpare;
  mSpare = nullptr;
}

void UIListSlot::ResourceCopy(const UIListWidget* from) {
  UIListWidget::ResourceCopy(from);
  mMatchName = from ? from->Name() : "";
}

// The elements and the match name are not copied; a copied slot gets its elements from
// CreateElements.
void UIListSlot::Copy(const Cvn::Object* from, CopyType type) {
  UIListWidget::Copy(from, type);
  if (const UIListSlot* s = dynamic_cast<const UIListSlot*>(from)) mSlotDrawType = s->mSlotDrawType;
}

// Makes one element per display slot and one spare, so 5 slots give 6 elements. The spare waits
// outside mElements until a scroll step brings one more entry into view.
void UIListSlot::CreateElements(UIList* list, int n) {
  if (!RootTrans()) return;
  ClearElements();
  for (int i = 0; i < n; i++) {
    if (UIListSlotElement* e = CreateElement(list)) mElements.push_back(e);
  }
  mSpare = CreateElement(list);
}

// The display number is an index into mElements, which holds one more element during a scroll
// step. After a step back begins, the old slot 0 is at index 1 and index 0 is the former spare,
// which needs filling.
void UIListSlot::Fill(const UIListProvider& provider, int display, int showing, int data) {
  if (!RootTrans() || display < 0 || display >= int(mElements.size())) return;
  mElements[size_t(display)]->Fill(provider, showing, data);
}

// Puts the spare on the side where the new entry appears: in front for a step back, at the end for
// a step forward. When only the selection moved there is nothing to add.
void UIListSlot::StartScroll(int dir, bool display) {
  if (!display || !RootTrans() || !mSpare) return;
  if (dir < 0) {
    mElements.insert(mElements.begin(), mSpare);
  } else {
    mElements.push_back(mSpare);
  }
  mSpare = nullptr;
}

// Ends a step by taking out the element that has left the view and keeping it as the next spare.
// The size and spare tests let this act only after StartScroll has added the spare, so a move of
// the selection alone changes nothing.
void UIListSlot::CompleteScroll(const UIListState& state, int dir) {
  if (!RootTrans() || int(mElements.size()) != state.NumDisplay() + 1 || mSpare) return;
  // With 5 slots, a step back takes out index 5 and a step forward index 0. The dir must be the
  // one given to StartScroll, or the newly added element would be removed.
  size_t out = dir < 1 ? size_t(state.NumDisplay()) : 0;
  mSpare = mElements[out];
  mElements.erase(mElements.begin() + long(out));
}

void UIListSlot::Poll() {
  for (UIListSlotElement* e : mElements) e->Poll();
}

void UIListSlot::Draw(const UIListWidgetDrawState& ds, const UIListState& state, const Transform& world,
                      UIComponent::State, Box* box) {
  RndTransformable* root = RootTrans();
  if (!root) return;
  // Read once before the loop, because an element may draw by moving the root itself, as the
  // shared mesh of UIListMesh is moved.
  Transform base = root->WorldXfm();
  const UIListProvider* provider = state.Provider();
  // The draw state and the elements are paired by index, so the loop stops at the shorter of the
  // two.
  size_t n = std::min(ds.mElements.size(), mElements.size());
  for (size_t i = 0; i < n; i++) {
    const UIListElementDrawState& e = ds.mElements[i];
    if (!e.mShown) continue;
    UIColor* color = nullptr;
    // Measuring skips the highlight filter and the provider's overrides, so the box takes in the
    // shown entries whichever one is highlighted.
    if (!box) {
      bool highlighted = e.mDisplay == ds.mHighlightDisplay;
      if (mSlotDrawType == kSlotDrawHighlight && !highlighted) continue;
      if (mSlotDrawType == kSlotDrawNoHighlight && highlighted) continue;
      UIListWidgetState st = e.mElementState;
      color = DisplayColor(st, e.mComponentState);
      if (provider) {
        // The state override must come first: the colour passed to SlotColorOverride is looked up
        // with the overridden state.
        st = provider->SlotElementStateOverride(e.mShowing, e.mData, this, st);
        color = provider->SlotColorOverride(e.mShowing, e.mData, this, DisplayColor(st, e.mComponentState));
        provider->PreDraw(e.mShowing, e.mData, this);
      }
    }
    Transform xfm = base;
    // The list adjusts a fresh copy of the base before the slot position and world are applied, so
    // no entry's change carries over to the next.
    if (UIList* list = ParentList()) list->AdjustTrans(xfm, e);
    CalcXfm(world, e.mPos, xfm);
    mElements[i]->Draw(xfm, e.mAlpha, color, box);
  }
}

void UIListSlot::Save(BinStream& s) {
  s << kUIListSlotRev;
  // The widget part carries its own revision after the slot's, so the two forms can change
  // separately. Load must read in this same order.
  UIListWidget::Save(s);
  s << int32_t(mSlotDrawType);
}

void UIListSlot::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  UIListWidget::Load(s);
  int32_t t = 0;
  s >> t;
  mSlotDrawType = t;
}

BEGIN_HANDLERS(UIListSlot)
  HANDLE_SUPERCLASS(UIListWidget)
END_HANDLERS

BEGIN_PROPSYNCS(UIListSlot)
  SYNC_PROP(slot_draw_type, mSlotDrawType)
  SYNC_SUPERCLASS(UIListWidget)
END_PROPSYNCS
