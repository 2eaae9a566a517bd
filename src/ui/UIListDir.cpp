// UIListDir: cloning and driving a list's widgets, and the layout of its visible entries.
#include "ui/UIListDir.h"

#include <algorithm>

#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/UIList.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Lays out and drives the rows of a list from widget templates held in a scene. A list clones the
// templates with CreateElements, fills one slot per visible entry, then at each draw has
// BuildDrawState turn the scroll state into positions, fades and element states that every widget
// shares. StartScroll and CompleteScroll bracket a scroll step and are linked by the remembered
// direction. The overloads without a widget vector run the same paths on the preview widgets, with
// the directory itself as provider.
const int32_t kUIListDirRev = 0;
// Zero counts as backward, so the result is always 1 or -1.
int UIListDirSign(int x) { return x > 0 ? 1 : -1; }
}  // namespace

// The vector owns its widgets; emptying it afterwards lets a second call, or a refill, start from
// nothing.
void UIListDeleteWidgets(std::vector<UIListWidget*>& widgets) {
  for (UIListWidget* w : widgets) delete w;
  widgets.clear();
}

UIListDir::UIListDir()
    : mOrientation(0),
      mFadeOffset(0),
      mElementSpacing(50.0f),
      mTestMode(false),
      mTestState(this, this),
      mTestNumData(100),
      mTestGapSize(0.0f),
      mTestListState(UIComponent::kFocused),
      mTestDisableElements(false),
      mScrollDir(1) {}

UIListDir::~UIListDir() { UIListDeleteWidgets(mTestWidgets); }

void UIListDir::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

// ---- The widgets -------------------------------------------------------------------------------

void UIListDir::CreateElements(UIList* list, std::vector<UIListWidget*>& widgets, int numDisplay) {
  // Dropping the old clones first makes a repeated call replace the set instead of adding to it.
  UIListDeleteWidgets(widgets);
  for (ObjDirItr<UIListWidget> it(this, true); it; ++it) {
    UIListWidget* w = dynamic_cast<UIListWidget*>(Cvn::Object::NewObject(it->ClassName()));
    if (!w) continue;
    w->ResourceCopy(&*it);
    w->SetParentList(list);
    widgets.push_back(w);
  }
  // The sort is stable, so widgets with equal draw order keep the order in which the directory
  // yields them.
  std::stable_sort(widgets.begin(), widgets.end(),
                   [](const UIListWidget* a, const UIListWidget* b) { return a->DrawOrder() < b->DrawOrder(); });
  for (UIListWidget* w : widgets) w->CreateElements(list, numDisplay);
}

// A circular list has an entry for every slot. Otherwise the data limits the count: 3 entries in 5
// slots give 3, or 5 when scrolling past a minimum display of 2 is allowed.
int UIListDir::NumDisplayWithData(const UIListState& state) const {
  if (state.IsCircular()) return state.NumDisplay();
  int n = state.Provider() ? state.Provider()->NumData() : 0;
  return std::min(state.NumDisplay(), n + (state.ScrollPastMinDisplay() ? state.MinDisplay() : 0));
}

void UIListDir::FillElements(const UIListState& state, std::vector<UIListWidget*>& widgets) {
  int n = NumDisplayWithData(state);
  for (int d = 0; d < n; d++) FillElement(state, widgets, d);
}

void UIListDir::FillElement(const UIListState& state, std::vector<UIListWidget*>& widgets, int display) {
  int data = state.Display2Data(display);
  if (data == -1 || !state.Provider()) return;
  int showing = state.Display2Showing(display);
  // During a scroll the entering row lies outside the resting slots. With 5 slots, display 5 keeps
  // slot 5, while display -1 goes to slot 0; the showing and data indices still come from the
  // unclamped display.
  int slot = std::clamp(display, 0, state.NumDisplay());
  for (UIListWidget* w : widgets) w->Fill(*state.Provider(), slot, showing, data);
}

void UIListDir::PollWidgets(std::vector<UIListWidget*>& widgets) {
  for (UIListWidget* w : widgets) w->Poll();
}

// The direction is kept for CompleteScroll. Only after every widget has handled the start is the
// entering row filled, at one past the last slot going forward or at -1 going backward.
void UIListDir::StartScroll(const UIListState& state, std::vector<UIListWidget*>& widgets, int dir, bool display) {
  mScrollDir = dir;
  for (UIListWidget* w : widgets) w->StartScroll(dir, display);
  if (display) FillElement(state, widgets, dir > 0 ? state.NumDisplay() : -1);
}

void UIListDir::CompleteScroll(const UIListState& state, std::vector<UIListWidget*>& widgets) {
  for (UIListWidget* w : widgets) w->CompleteScroll(state, mScrollDir);
}

UIList* UIListDir::SubList(int display, std::vector<UIListWidget*>& widgets) {
  for (UIListWidget* w : widgets) {
    if (UIList* l = w->SubList(display)) return l;
  }
  return nullptr;
}

// ---- Layout ------------------------------------------------------------------------------------

float UIListDir::SetElementPos(Vector3& pos, float index, float gap) const {
  // Orientation 0 runs down the z axis, any other value along x. With spacing 50, index 2 and gap
  // 10 the distance is 110, so z becomes -110 or x becomes 110.
  pos = Vector3(0, 0, 0);
  float a = index * mElementSpacing + gap;
  if (mOrientation == 0) {
    pos.z = -a;
  } else {
    pos.x = a;
  }
  return a;
}

void UIListDir::BuildDrawState(UIListWidgetDrawState& ds, const UIListState& state,
                               UIComponent::State drawState) const {
  const UIListProvider* p = state.Provider();
  int d = state.NumDisplay();
  float spacing = mElementSpacing;
  int n = NumDisplayWithData(state);
  int numData = p ? p->NumData() : 0;

  // Each fading end is held to half the slots so that the two cannot overlap: 5 slots with an
  // offset of 3 fade 2 at each end.
  int top = std::min(d / 2, mFadeOffset), bottom = top;
  if (mFadeOffset != 0 && !state.IsCircular()) {
    // An end fades only as far as there are entries beyond it, so a list at its start has no top
    // fade. With fewer entries than slots, bottom goes negative and its limit moves past the last
    // slot.
    int f = std::max(0, state.FirstShowing() - (state.ScrollPastMinDisplay() ? state.MinDisplay() : 0));
    top = std::min(top, f);
    bottom = std::min(bottom, numData - (f + d));
  }
  float topLimit = float(top) * spacing;
  float bottomLimit = float(d - 1 - bottom) * spacing;
  float length = float(d) * spacing;

  bool scrolling = state.IsScrolling();
  int dir = UIListDirSign(state.CurrentScroll());
  int sel = state.Selected();
  int selData = state.SelectedData();
  int selDisplay = state.SelectedDisplay();
  ds.mHighlightDisplay = selDisplay;
  // Past the middle of a step the highlight passes to the next entry, while selDisplay keeps the
  // resting slot for the highlight's position.
  if (scrolling && state.StepPercent() > 0.5f) {
    sel = state.WrapShowing(sel + dir);
    ds.mHighlightDisplay += dir;
  }
  // A moving list shows one row more, as one leaves while another enters. With 5 slots, forward
  // covers displays 0 to 5 and backward -1 to 4.
  if (scrolling) n++;

  ds.mElements.clear();
  ds.mElements.reserve(size_t(std::max(0, n)));
  ds.mHighlightElementState = kUIListWidgetActive;
  float gaps = 0, innerGaps = 0, selGaps = 0;
  float offset = float(dir) * state.StepPercent();
  int prevData = -1;
  for (int i = 0; i < n; i++) {
    int display = scrolling && dir < 0 ? i - 1 : i;
    int data = state.Display2Data(display);
    if (data == -1 || !p) {
      // A default element stands in for the missing entry, keeping the later elements at their
      // loop index.
      ds.mElements.emplace_back();
      continue;
    }
    // Without wrapping, data indices must not fall from row to row; a drop means the end was
    // passed.
    if (!state.IsCircular() && data < prevData) break;
    prevData = data;
    UIListElementDrawState e;
    e.mShown = true;
    e.mShowing = state.Display2Showing(display);
    e.mData = data;
    e.mDisplay = display;
    // The position uses the gaps of earlier rows only; this row's own gap is added afterwards.
    // With fading on, gaps count as 0.
    float a = SetElementPos(e.mPos, float(display) - offset, gaps);
    float gap = mFadeOffset != 0 ? 0.0f : p->GapSize(e.mShowing, data, selData);
    gaps += gap;
    if (display > 0 && display < d - 1) innerGaps += gap;
    if (display < selDisplay) selGaps += gap;
    float bottomAt = bottomLimit + gaps;
    if (a < topLimit) {
      // With spacing 50 and one fading slot the limit is 50: a row at 0 gets 0.5 and one at -50
      // gets 0. With no fading slot, a row leaving at -25 still gets 0.5.
      e.mAlpha = (a + spacing) / (topLimit + spacing);
    } else if (a > bottomAt) {
      // With 5 slots of 50 and one fading, the limit is 150 and the length 250, so a row at 200
      // gets 0.5. The test avoids dividing by zero or less once gaps push the limit to the length.
      e.mAlpha = length > bottomAt ? 1.0f - (a - bottomAt) / (length - bottomAt) : 0.0f;
    } else {
      e.mAlpha = 1.0f;
    }
    // Inactive wins over highlight, and the provider has the last word. The highlight and arrow
    // meshes take the state that results for the selected entry.
    UIListWidgetState ws = !p->IsActive(data)       ? kUIListWidgetInactive
                           : e.mShowing == sel ? kUIListWidgetHighlight
                                               : kUIListWidgetActive;
    e.mElementState = p->ElementStateOverride(e.mShowing, data, ws);
    if (e.mShowing == sel) ds.mHighlightElementState = e.mElementState;
    e.mComponentState = p->ComponentStateOverride(e.mShowing, data, drawState);
    ds.mElements.push_back(e);
  }
  SetElementPos(ds.mFirstPos, 0, 0);
  SetElementPos(ds.mLastPos, float(d - 1), innerGaps);
  // No scroll offset enters these three positions, so what is drawn there stays still while the
  // rows move.
  SetElementPos(ds.mHighlightPos, float(selDisplay), selGaps);
}

void UIListDir::DrawWidgets(const UIListState& state, std::vector<UIListWidget*>& widgets, const Transform& world,
                            UIComponent::State drawState, Box* box) {
  UIListWidgetDrawState ds;
  BuildDrawState(ds, state, drawState);
  for (UIListWidget* w : widgets) {
    // Type 0 draws in every component state, type 1 only when focused, and other values not at
    // all.
    int t = w->WidgetDrawType();
    if (t == 0 || (t == 1 && drawState == UIComponent::kFocused)) w->Draw(ds, state, world, drawState, box);
  }
}

// ---- The preview -------------------------------------------------------------------------------

void UIListDir::StartScroll(const UIListState& state, int dir, bool display) {
  StartScroll(state, mTestWidgets, dir, display);
}

void UIListDir::CompleteScroll(const UIListState& state) { CompleteScroll(state, mTestWidgets); }

void UIListDir::Reset() {
  // The selection goes back to the first entry before the fill, because the fill reads its indices
  // from the state.
  mTestState.SetSelected(0, -1, true);
  FillElements(mTestState, mTestWidgets);
}

// ---- The saved form ----------------------------------------------------------------------------

void UIListDir::Save(BinStream& s) {
  s << kUIListDirRev;
  RndDir::Save(s);
  // PostLoad reads these fields in exactly this order.
  s << int32_t(mOrientation) << int32_t(mFadeOffset) << mTestMode << int32_t(mTestState.NumDisplay())
    << mElementSpacing << mTestState.Speed() << int32_t(mTestNumData) << int32_t(mTestListState) << mTestGapSize
    << mTestDisableElements;
}

void UIListDir::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kUIListDirRev) {
    SceneDamage(s, MakeString("%s: UIListDir revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kUIListDirRev));
  } else {
    RndDir::PreLoad(s);
  }
  // Pushed even for a rejected revision, because PostLoad pops one in every case and uses it to
  // stop before reading.
  PushRev(rev);
}

void UIListDir::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 0 || rev > kUIListDirRev) return;
  RndDir::PostLoad(s);
  int32_t orientation = 0, fade = 0, numDisplay = 5, numData = 100, listState = 1;
  uint8_t testMode = 0, disable = 0;
  float speed = 0.25f;
  s >> orientation >> fade >> testMode >> numDisplay >> mElementSpacing >> speed >> numData >> listState >>
      mTestGapSize >> disable;
  mOrientation = orientation;
  mFadeOffset = fade;
  mTestMode = testMode != 0;
  mTestNumData = numData;
  mTestListState = listState;
  mTestDisableElements = disable != 0;
  mTestState.SetNumDisplay(numDisplay, true);
  mTestState.SetSpeed(speed);
}

void UIListDir::Copy(const Cvn::Object* from, CopyType type) {
  RndDir::Copy(from, type);
  const UIListDir* d = dynamic_cast<const UIListDir*>(from);
  if (!d) return;
  mOrientation = d->mOrientation;
  mFadeOffset = d->mFadeOffset;
  mElementSpacing = d->mElementSpacing;
  mTestMode = d->mTestMode;
  // Of the preview state only the slot count and speed are taken. The preview widgets stay out
  // too, since each directory deletes its own.
  mTestState.SetNumDisplay(d->mTestState.NumDisplay(), true);
  mTestState.SetSpeed(d->mTestState.Speed());
  mTestNumData = d->mTestNumData;
  mTestListState = d->mTestListState;
  mTestGapSize = d->mTestGapSize;
  mTestDisableElements = d->mTestDisableElements;
}

// ---- Messages and properties -------------------------------------------------------------------

BEGIN_HANDLERS(UIListDir)
  {
    OBJ_NAME_MATCHES(test_scroll) {
      mTestState.Scroll(_msg->Int(2), false);
      return DataNode(0);
    }
  }
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

BEGIN_PROPSYNCS(UIListDir)
  SYNC_PROP(orientation, mOrientation)
  SYNC_PROP(fade_offset, mFadeOffset)
  SYNC_PROP(element_spacing, mElementSpacing)
  SYNC_PROP(test_mode, mTestMode)
  SYNC_PROP(test_num_data, mTestNumData)
  SYNC_PROP(test_gap_size, mTestGapSize)
  SYNC_PROP_SET(test_num_display, mTestState.NumDisplay(), mTestState.SetNumDisplay(_val.Int(), true))
  SYNC_PROP_SET(test_scroll_time, mTestState.Speed(), mTestState.SetSpeed(_val.Float()))
  SYNC_PROP(test_list_state, mTestListState)
  SYNC_PROP_MODIFY(test_disable_elements, mTestDisableElements, Reset())
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS
