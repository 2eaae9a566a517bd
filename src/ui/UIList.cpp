// UIList: presses, scroll steps and their messages, the selection's transition, auto scroll,
// nesting, drawing and picking, the saved form and the script interface.
#include "ui/UIList.h"

#include <algorithm>

#include "platform/Debug.h"
#include "platform/JoypadMsgs.h"
#include "platform/User.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIListArrow.h"
#include "ui/UIListHighlight.h"
#include "ui/UIListSlots.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "ui/UIResource.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Runs a scrolling list between three partners: the list state keeps the position and the step in
// progress, the provider supplies the entries, and the list directory fills, moves and draws the
// widgets. A press or a script message asks the state to scroll, Poll advances it on the UI clock,
// and CompleteScroll settles the widgets. A step that ends on an active entry is announced and
// starts the value change that updates the extended entries. Update has to find the list directory
// first; until then filling and drawing do nothing.
const int32_t kUIListRev = 17;
// While PostLoad applies the stored settings: the setters neither reset, refresh nor rebuild.
bool gUIListLoading = false;
}  // namespace

// The list passes itself to mListState twice, as the first provider and as the receiver of
// StartScroll and CompleteScroll. A next auto scroll time below zero means that no timed step is
// pending.
UIList::UIList()
    : UITransitionHandler(this),
      mListDir(nullptr),
      mListState(this, this),
      mDataProvider(nullptr),
      mNumData(100),
      mPaginate(false),
      mUser(this),
      mParent(nullptr),
      mExtendedLabels(this),
      mExtendedMeshes(this),
      mExtendedCustoms(this),
      mAutoScrollPause(2.0f),
      mAutoScrollDir(1),
      mAutoScrolling(false),
      mNextAutoScrollTime(-1.0f) {}

// The list owns its widgets and the provider made by set_data. A provider handed to SetProvider
// belongs to someone else and is not deleted here.
UIList::~UIList() {
  UIListDeleteWidgets(mWidgets);
  delete mDataProvider;
}

void UIList::Init() {
  // Without a UI the shared resources are skipped, but the factories below are still registered.
  if (TheUI) TheUI->InitResources(StaticClassName());
  RegisterClasses();
}

void UIList::RegisterClasses() {
  REGISTER_OBJ_FACTORY(UIList);
  REGISTER_OBJ_FACTORY(UIListArrow);
  REGISTER_OBJ_FACTORY(UIListCustom);
  REGISTER_OBJ_FACTORY(UIListDir);
  REGISTER_OBJ_FACTORY(UIListHighlight);
  REGISTER_OBJ_FACTORY(UIListLabel);
  REGISTER_OBJ_FACTORY(UIListMesh);
  REGISTER_OBJ_FACTORY(UIListSlot);
  REGISTER_OBJ_FACTORY(UIListSubList);
  REGISTER_OBJ_FACTORY(UIListWidget);
}

RndDir* UIList::ResourceDir() const { return Resource() ? Resource()->Dir() : nullptr; }

// ---- Providers and the selection -------------------------------------------------------------

Symbol UIList::SelectedSym(bool) const {
  UIListProvider* p = mListState.Provider();
  int data = SelectedData();
  return p && data >= 0 ? p->DataSymbol(data) : Symbol();
}

// Looks in the display slot of the selected entry, so the answer changes as the selection moves.
// Null when there is no list directory or that slot holds no nested list.
UIList* UIList::ChildList() { return mListDir ? mListDir->SubList(SelectedDisplay(), mWidgets) : nullptr; }

void UIList::SetProvider(UIListProvider* p) {
  if (!p) {
    TheDebug.Notify(kNoticeUI, "%s: no list provider was given; the list shows its own %d entries",
                    Cvn::PathName(this), mNumData);
    p = this;
  }
  mListState.SetProvider(p, ResourceDir());
  // A new provider starts from its first entry. This call also refills the widgets and starts a
  // value change; RefreshProvider below makes no such call and just refills.
  SetSelected(0, -1);
  if (ChildList()) Poll();
}

void UIList::RefreshProvider(UIListProvider* p) {
  if (!p) {
    TheDebug.Notify(kNoticeUI, "%s: no list provider was given; the list shows its own %d entries",
                    Cvn::PathName(this), mNumData);
    p = this;
  }
  mListState.RefreshProvider(p, ResourceDir());
  Refresh();
  if (ChildList()) Poll();
}

// Settles the widgets alone. Unlike CompleteScroll it sends no scroll message, starts no value
// change and does not continue auto scroll, so a direct jump can end a running step quietly.
void UIList::FinishWidgetStep() {
  if (mListDir) mListDir->CompleteScroll(mListState, mWidgets);
}

void UIList::SetSelected(int pos, int first) {
  // Has to come before the state changes: the widgets are settled against the position they were
  // scrolling to, and Refresh then fills them for the new one.
  FinishWidgetStep();
  mListState.SetSelected(pos, first, true);
  Refresh();
  // With a nested list in the newly selected entry, a poll runs at once instead of waiting for the
  // next frame.
  if (ChildList()) Poll();
  HandleSelectionUpdated();
}

// Showing positions skip hidden entries, so the result is the data index less the hidden indices
// below it. With entries 1 and 3 hidden, data 5 shows at position 3, data 0 stays at 0 and data 3
// gives -1.
int UIList::DataToShowing(int data) const {
  UIListProvider* p = mListState.Provider();
  if (!p || data < 0 || data >= p->NumData()) return -1;
  int before = 0;
  for (int h : mListState.HiddenData()) {
    if (h == data) return -1;
    if (h < data) before++;
  }
  return data - before;
}

int UIList::SymbolToShowing(Symbol s) const {
  UIListProvider* p = mListState.Provider();
  int data = p ? p->DataIndex(s) : -1;
  // A symbol the provider does not know returns without a notice from here; the notice below is
  // for an entry that exists but is hidden.
  if (data == -1) return -1;
  int showing = DataToShowing(data);
  if (showing == -1) {
    TheDebug.Notify(kNoticeUI, "%s: the entry %s is hidden; the selection stays", Cvn::PathName(this), s.Str());
  }
  return showing;
}

bool UIList::SetSelected(Symbol s, bool, int first) {
  int showing = SymbolToShowing(s);
  if (showing == -1) return false;
  SetSelected(showing, first);
  return true;
}

// Differs from SetSelected in that it starts no value change itself; CompleteScroll does so when a
// step lands on an active entry.
void UIList::SetSelectedSimulateScroll(int pos) {
  FinishWidgetStep();
  mListState.SetSelectedSimulateScroll(pos);
  Refresh();
  if (ChildList()) Poll();
}

bool UIList::SetSelectedSimulateScroll(Symbol s, bool) {
  int showing = SymbolToShowing(s);
  if (showing == -1) return false;
  SetSelectedSimulateScroll(showing);
  return true;
}

void UIList::SetNumDisplay(int n) {
  // Accepts 1 to 256. A refused number leaves the old count and the widgets as they were, also
  // when it comes from a saved file.
  if (n < 1 || n > kMaxDisplay) {
    TheDebug.Notify(kNoticeUI, "%s: %d display slots is not 1 to %d; the list keeps %d", Cvn::PathName(this), n,
                    kMaxDisplay, NumDisplay());
    return;
  }
  // The second argument is false during PostLoad, which keeps the state from resetting; the Update
  // below returns at once in that case, and PostLoad makes its own at the end.
  mListState.SetNumDisplay(n, !gUIListLoading);
  Update();
}

void UIList::SetCircular(bool c) {
  mListState.SetCircular(c, !gUIListLoading);
  Update();
  if (!gUIListLoading) Refresh();
}

void UIList::SelectChildList(UIList* child) {
  // Focus belongs to the panel that holds this list; in any other kind of directory nothing
  // happens.
  if (PanelDir* dir = dynamic_cast<PanelDir*>(Dir())) dir->SetFocusComponent(child, Symbol());
}

void UIList::SelectParentList() {
  if (!mParent) return;
  // Asks the parent's directory rather than this list's own, since it is the parent that receives
  // the focus there.
  if (PanelDir* dir = dynamic_cast<PanelDir*>(mParent->Dir())) dir->SetFocusComponent(mParent, Symbol());
}

void UIList::AutoScroll() {
  UIListProvider* p = mListState.Provider();
  // When every entry fits in the display slots there is nothing to scroll, and a run already going
  // is stopped. Five entries in five slots stop; six start.
  if ((p ? p->NumData() : mNumData) <= NumDisplay()) {
    StopAutoScroll();
    return;
  }
  mAutoScrolling = true;
  mAutoScrollDir = 1;
  // The first step waits for the pause as well; Poll makes it once the UI clock reaches this time.
  mNextAutoScrollTime = TheTaskMgr.UISeconds() + mAutoScrollPause;
}

void UIList::Refresh() {
  if (mListDir) mListDir->FillElements(mListState, mWidgets);
}

void UIList::UpdateExtendedEntries(const UIListState& state) {
  UIListProvider* p = state.Provider();
  if (!p) return;
  // Read once, so the labels, meshes and objects are all updated for the same entry.
  int display = state.SelectedDisplay(), data = state.SelectedData();
  for (UILabel* l : mExtendedLabels) p->UpdateExtendedText(display, data, l);
  for (RndMesh* m : mExtendedMeshes) p->UpdateExtendedMesh(display, data, m);
  for (Cvn::Object* o : mExtendedCustoms) p->UpdateExtendedCustom(display, data, o);
}

void UIList::FinishValueChange() {
  // Comes before the base call, so the extended entries already show the new selection when the
  // transition goes on.
  UpdateExtendedEntries(mListState);
  UITransitionHandler::FinishValueChange();
}

// ---- Scroll steps ------------------------------------------------------------------------------

void UIList::StartScroll(const UIListState& state, int dir, bool display) {
  if (mListDir) mListDir->StartScroll(state, mWidgets, dir, display);
}

void UIList::CompleteScroll(const UIListState& state) {
  if (mListDir) mListDir->CompleteScroll(state, mWidgets);
  if (mAutoScrolling) {
    UIListProvider* p = state.Provider();
    int pos = SelectedPos(), n = p ? p->NumData() : mNumData;
    // Auto scroll turns round at both ends. With 10 entries and 4 slots it runs from position 0 to
    // 6, where 6 + 4 reaches the count, waits for the pause and goes back. Between the ends the
    // next step starts straight away, without a pause.
    if (pos + NumDisplay() == n || pos == 0) {
      mAutoScrollDir = -mAutoScrollDir;
      mNextAutoScrollTime = TheTaskMgr.UISeconds() + mAutoScrollPause;
    } else {
      Scroll(mAutoScrollDir);
    }
  }
  UIListProvider* p = state.Provider();
  int data = state.SelectedData();
  // The range test guards the IsActive call against an empty selection, whose data index is -1.
  // Landing on an inactive entry sends no message and leaves the extended entries alone.
  if (p && data >= 0 && data < p->NumData() && p->IsActive(data)) {
    if (TheUI) TheUI->Handle(UIComponentScrollMsg(this, mUser), false);
    HandleSelectionUpdated();
  }
}

// ---- Frames and presses ------------------------------------------------------------------------

void UIList::Enter() {
  UIComponent::Enter();
  ScrollSelect::Reset();
}

void UIList::Poll() {
  UIComponent::Poll();
  float now = TheTaskMgr.UISeconds();
  if (mAutoScrolling && mNextAutoScrollTime >= 0 && now >= mNextAutoScrollTime) {
    // Cleared before the step so that the following frames do not start another one. From here
    // CompleteScroll keeps the run going, and sets a new time when it turns round.
    mNextAutoScrollTime = -1.0f;
    Scroll(mAutoScrollDir);
  }
  // Follows the auto scroll test so that a step started above is advanced in the same frame; the
  // widgets are polled after the state.
  mListState.Poll(now);
  if (mListDir) mListDir->PollWidgets(mWidgets);
  UpdateHandler();
}

DataNode UIList::OnMsg(const ButtonDownMsg& msg) {
  // Remembered beyond this press, because the message CompleteScroll sends when the step ends
  // names this user.
  mUser = msg.GetUser();
  JoypadAction action = msg.GetAction();
  if (CanScroll()) {
    // A list without a list directory is treated as vertical.
    bool vertical = !mListDir || mListDir->Orientation() == 0;
    int dir = ScrollDirection(msg, JoypadControllerTypePadNum(msg.GetPadNum()), vertical);
    if (dir != 0) {
      Scroll(dir);
      return DataNode(1);
    }
    int page = PageDirection(action);
    // A page press in a list that does not paginate passes through: it is not caught as navigation
    // below, so it ends up unhandled and others can use it.
    if (page != 0 && mPaginate) {
      mListState.PageScroll(page);
      return DataNode(1);
    }
    if (page == 0 && CatchNavAction(action)) return DataNode(1);
  }
  // Confirm and cancel wait until the step is over, so a selection cannot be made between two
  // entries.
  if (IsScrolling()) return DataNode(kDataUnhandled, 0);
  if (action == kActionConfirm) {
    // The scroll selection gets the press first. If it takes it, neither the focus change nor the
    // select message below happens.
    if (SelectScrollSelect(this, mUser)) return DataNode(1);
    if (UIList* child = ChildList()) SelectChildList(child);
    SendSelect(mUser);
    return DataNode(1);
  }
  if (action == kActionCancel) {
    // Cancel goes first to undoing a scroll selection, then to leaving a nested list for its
    // parent. With neither to do it stays unhandled, so the panel can act on it.
    if (RevertScrollSelect(this, mUser, nullptr)) return DataNode(1);
    if (mParent) {
      SelectParentList();
      return DataNode(1);
    }
  }
  return DataNode(kDataUnhandled, 0);
}

// ---- Layout, drawing and picking ---------------------------------------------------------------

void UIList::Update() {
  // PostLoad changes several settings that each call this; returning here spares a rebuild for
  // each one.
  if (gUIListLoading) return;
  UIComponent::Update();
  // Looked up again on each update, since the resource may have changed. If it holds no list
  // directory the old widgets are deleted, as nothing could draw them.
  mListDir = dynamic_cast<UIListDir*>(ResourceDir());
  if (mListDir) {
    mListDir->CreateElements(this, mWidgets, NumDisplay());
    Refresh();
  } else {
    UIListDeleteWidgets(mWidgets);
  }
}

void UIList::DrawShowing() {
  if (!mListDir) return;
  Transform world = WorldXfm();
  // The null last argument asks for drawing; CalcBoundingBox makes the same call with a box to
  // collect the extent instead.
  mListDir->DrawWidgets(mListState, mWidgets, world, DrawState(this), nullptr);
}

void UIList::CalcBoundingBox(Box& box) {
  const Transform& world = WorldXfm();
  // Starts as a single point at the list's position, which is also the result when there is no
  // list directory.
  box.min = box.max = world.v;
  if (!mListDir) return;
  Transform w = world;
  mListDir->DrawWidgets(mListState, mWidgets, w, DrawState(this), &box);
}

namespace {
// The box's six faces as two triangles each.
void UIListBoxTriangles(const Box& b, Triangle (&tris)[12]) {
  // The corner number is three bits: 1 for the far x, 2 for the far y, 4 for the far z. Corner 5
  // is therefore max x, min y, max z. The face table below depends on this order.
  const Vector3 c[8] = {{b.min.x, b.min.y, b.min.z}, {b.max.x, b.min.y, b.min.z}, {b.min.x, b.max.y, b.min.z},
                        {b.max.x, b.max.y, b.min.z}, {b.min.x, b.min.y, b.max.z}, {b.max.x, b.min.y, b.max.z},
                        {b.min.x, b.max.y, b.max.z}, {b.max.x, b.max.y, b.max.z}};
  // Each face by its four corners, in order round the face.
  static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  for (int f = 0; f < 6; f++) {
    for (int t = 0; t < 2; t++) {
      const Vector3& o = c[kFaces[f][0]];
      // Splits the face as a fan from its first corner. Face 0, corners 0 1 3 2, gives the
      // triangles 0 1 3 and 0 3 2; the last face fills slots 10 and 11.
      const Vector3& p1 = c[kFaces[f][t + 1]];
      const Vector3& p2 = c[kFaces[f][t + 2]];
      Triangle& tri = tris[f * 2 + t];
      tri.origin = o;
      tri.edge1 = p1 - o;
      tri.edge2 = p2 - o;
      // Not scaled to unit length: its length is twice the triangle's area.
      tri.normal = Cross(tri.edge1, tri.edge2);
    }
  }
}
}  // namespace

RndDrawable* UIList::CollideShowing(const Segment& seg, float& dist, Plane& plane) {
  Box box;
  CalcBoundingBox(box);
  Triangle tris[12];
  UIListBoxTriangles(box, tris);
  dist = 1.0f;
  Segment s = seg;
  bool hit = false;
  for (const Triangle& tri : tris) {
    float t = 0;
    if (!Intersect(s, tri, false, t)) continue;
    hit = true;
    // The segment is cut at each hit, so a later triangle can hit just where it is nearer, and the
    // plane left at the end is that of the nearest hit.
    s.end = s.start + (s.end - s.start) * t;
    // Each t is a fraction of the segment as already cut, so the product is the fraction of the
    // original. A hit at 0.5 followed by one at 0.6 gives 0.3. On a miss dist stays 1 and plane is
    // untouched.
    dist *= t;
    plane = Plane(tri.normal.x, tri.normal.y, tri.normal.z, -Dot(tri.normal, tri.origin));
  }
  return hit ? this : nullptr;
}

int UIList::CollidePlane(const Plane& plane) {
  Box box;
  CalcBoundingBox(box);
  Triangle tris[12];
  UIListBoxTriangles(box, tris);
  bool front = true, back = true;
  for (const Triangle& tri : tris) {
    for (const Vector3& p : {tri.origin, tri.origin + tri.edge1, tri.origin + tri.edge2}) {
      // A corner exactly on the plane counts as in front.
      if (plane.Dot(p) >= 0) {
        back = false;
      } else {
        front = false;
      }
    }
  }
  // 1 when the whole box is in front, -1 when it is all behind, 0 when the plane cuts it. Without
  // a list directory the box is one point, so the result is 1 or -1.
  return front ? 1 : back ? -1 : 0;
}

// ---- Copies and the saved form -----------------------------------------------------------------

void UIList::Copy(const Cvn::Object* from, CopyType type) {
  UIComponent::Copy(from, type);
  const UIList* l = dynamic_cast<const UIList*>(from);
  if (!l) return;
  // Sets the state directly with resets off, instead of through SetNumDisplay and SetCircular, so
  // these lines do not rebuild widgets. The provider, the selection and a running auto scroll are
  // not taken over here.
  mListState.SetCircular(l->IsCircular(), false);
  mListState.SetNumDisplay(l->NumDisplay(), false);
  mListState.SetSpeed(l->Speed());
  mPaginate = l->mPaginate;
  SetSelectToScroll(l->SelectToScroll());
  mListState.SetMinDisplay(l->mListState.MinDisplay());
  mListState.SetScrollPastMinDisplay(l->mListState.ScrollPastMinDisplay());
  mListState.SetMaxDisplay(l->mListState.MaxDisplay());
  mListState.SetScrollPastMaxDisplay(l->mListState.ScrollPastMaxDisplay());
  mNumData = l->mNumData;
  mAutoScrollPause = l->mAutoScrollPause;
  mExtendedLabels = l->mExtendedLabels;
  mExtendedMeshes = l->mExtendedMeshes;
  mExtendedCustoms = l->mExtendedCustoms;
  CopyHandlerData(l);
}

void UIList::Save(BinStream& s) {
  s << kUIListRev;
  UIComponent::Save(s);
  // The order has to match the reads in PostLoad. The casts fix the integers at 32 bits whatever
  // the size of int.
  s << int32_t(NumDisplay()) << IsCircular() << Speed() << mListState.ScrollPastMinDisplay()
    << mListState.ScrollPastMaxDisplay() << mPaginate << SelectToScroll() << int32_t(mListState.MinDisplay())
    << int32_t(mListState.MaxDisplay()) << int32_t(mNumData) << mAutoScrollPause << mExtendedLabels
    << mExtendedMeshes << mExtendedCustoms;
  SaveHandlerData(s);
}

void UIList::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void UIList::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  PreLoadWithRev(s, rev);
}

void UIList::PreLoadWithRev(BinStream& s, int rev) {
  if (rev < 0 || rev > kUIListRev) {
    SceneDamage(s, MakeString("%s: UIList revision %d is not one this program reads (0 to %d)", Cvn::PathName(this),
                              rev, kUIListRev));
  } else {
    UIComponent::PreLoad(s);
  }
  // Pushed after the component's PreLoad and popped before its PostLoad, so anything the component
  // pushed stays beneath it. An unreadable revision is pushed too, for PostLoad to pop and reject.
  PushRev(rev);
}

void UIList::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 0 || rev > kUIListRev) return;
  UIComponent::PostLoad(s);
  int32_t i32 = 0;
  uint8_t b = 0;
  // Reads past fields that revision 15 dropped; the values are discarded, but the exact count
  // matters or the rest would be read out of place. Revision 5 has three integers and a byte here,
  // revision 11 five integers and two bytes.
  if (rev < 15) {
    s >> i32 >> i32;
    if (rev == 5 || rev == 6) s >> b;
    if (rev >= 7) s >> i32 >> b;
    if (rev >= 9) s >> b;
    if (rev >= 11) s >> i32;
    s >> i32;
  }
  // These stand for settings an older revision lacks. Revision 5, for example, has no display
  // limits, so it keeps 0 and -1 and may scroll past the maximum. The entry count, paging and
  // select-to-scroll fall back to the list's current values.
  int32_t numDisplay = 5, minDisplay = 0, maxDisplay = -1, numData = mNumData;
  uint8_t circular = 0, pastMin = 0, pastMax = 1, paginate = mPaginate, selectToScroll = SelectToScroll();
  float speed = 0.25f;
  s >> numDisplay >> circular >> speed;
  if (rev == 1) s >> i32 >> i32;
  if (rev >= 13) s >> pastMin;
  if (rev >= 8) s >> pastMax;
  if (rev >= 3) s >> paginate;
  if (rev >= 4) s >> selectToScroll;
  if (rev >= 10) s >> minDisplay;
  if (rev >= 6) s >> maxDisplay;
  if (rev >= 12) s >> numData;
  if (rev >= 14) s >> mAutoScrollPause;
  if (rev >= 16) {
    s >> mExtendedLabels >> mExtendedMeshes >> mExtendedCustoms;
  }
  if (rev >= 17) LoadHandlerData(s);
  // The settings held in locals are applied after this point, so a short read does not set half of
  // them or rebuild the widgets.
  if (s.Fail()) return;
  mPaginate = paginate != 0;
  SetSelectToScroll(selectToScroll != 0);
  mNumData = std::max(0, numData);
  gUIListLoading = true;
  SetNumDisplay(numDisplay);
  SetCircular(circular != 0);
  SetSpeed(speed);
  mListState.SetScrollPastMinDisplay(pastMin != 0);
  mListState.SetScrollPastMaxDisplay(pastMax != 0);
  mListState.SetMinDisplay(minDisplay);
  mListState.SetMaxDisplay(maxDisplay);
  // Has to be cleared before Update, which would otherwise return at once and leave the list
  // without elements.
  gUIListLoading = false;
  Update();
}

// ---- Messages and properties -------------------------------------------------------------------

DataNode UIList::OnSetSelected(DataArray* msg, bool simulate) {
  // Evaluated before its type is asked: a script passes a variable or a computed position.
  const DataNode arg = msg->Size() > 2 ? msg->Evaluate(2) : DataNode();
  const DataType t = arg.Type();
  if (t == kDataInt) {
    if (simulate) {
      SetSelectedSimulateScroll(arg.LiteralInt());
    } else {
      // After a position, the next argument is the first entry to show; after a symbol it is the
      // fail flag, and the first entry comes one place later. Left out, the first entry is -1.
      SetSelected(arg.LiteralInt(), msg->Size() > 3 ? msg->Int(3) : -1);
    }
    return DataNode(1);
  }
  if (t == kDataSymbol || t == kDataString) {
    Symbol s = arg.ForceSym();
    bool fail = msg->Size() > 3 ? msg->Int(3) != 0 : true;
    bool found = simulate ? SetSelectedSimulateScroll(s, fail) : SetSelected(s, fail, msg->Size() > 4 ? msg->Int(4) : -1);
    return DataNode(found ? 1 : 0);
  }
  TheDebug.Notify(kNoticeUI, "%s: %s takes a position or an entry's symbol", Cvn::PathName(this),
                  simulate ? "set_selected_simulate_scroll" : "set_selected");
  return DataNode(0);
}

DataNode UIList::OnSetProvider(DataArray* msg, bool refresh) {
  const DataNode& arg = msg->Size() > 2 ? msg->Evaluate(2) : DataNode();
  Cvn::Object* obj = arg.Type() == kDataObject ? arg.GetObj() : nullptr;
  UIListProvider* p = dynamic_cast<UIListProvider*>(obj);
  // An object of the wrong kind is reported here and then treated like no argument: p is null, and
  // the list goes back to its own entries.
  if (obj && !p) {
    TheDebug.Notify(kNoticeUI, "%s: %s is not a list provider", Cvn::PathName(this), Cvn::PathName(obj));
  }
  if (refresh) {
    RefreshProvider(p);
  } else {
    SetProvider(p);
  }
  return DataNode(0);
}

BEGIN_HANDLERS(UIList)
  if (_sym == ButtonDownMsg::Type()) {
    DataNode r = OnMsg(ButtonDownMsg(_msg));
    // An unhandled press goes on to the handlers below and finally to the component.
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_EXPR(selected_sym, SelectedSym(true))
  HANDLE_EXPR(selected_pos, SelectedPos())
  HANDLE_EXPR(num_display, NumDisplay())
  HANDLE_EXPR(first_showing, FirstShowing())
  {
    OBJ_NAME_MATCHES(refresh_provider) return OnSetProvider(_msg, true);
  }
  {
    OBJ_NAME_MATCHES(set_provider) return OnSetProvider(_msg, false);
  }
  {
    OBJ_NAME_MATCHES(set_data) {
      // A script may pass the array through a variable or a command: look at what it evaluates to.
      const DataNode& arg = _msg->Size() > 2 ? _msg->Evaluate(2) : DataNode();
      DataArray* data = arg.Type() == kDataArray ? arg.LiteralArray() : nullptr;
      if (!data) {
        TheDebug.Notify(kNoticeUI, "%s: set_data takes an array", Cvn::PathName(this));
        return DataNode(0);
      }
      DataProvider* old = mDataProvider;
      mDataProvider = new DataProvider(data, _msg->Size() > 3 ? _msg->Int(3) : 0);
      // The state must leave the old provider before that is deleted, and the widgets are filled
      // after both. The list keeps ownership of the new one.
      mListState.SetProvider(mDataProvider, ResourceDir());
      delete old;
      Refresh();
      return DataNode(1);
    }
  }
  {
    // Counts the entries given by set_data. The property of the same name is something else: the
    // number of empty entries the list shows as its own provider.
    OBJ_NAME_MATCHES(num_data) {
      if (!mDataProvider) {
        TheDebug.Notify(kNoticeUI, "%s: num_data before set_data; the list has no script data", Cvn::PathName(this));
        return DataNode(0);
      }
      return DataNode(mDataProvider->NumData());
    }
  }
  {
    OBJ_NAME_MATCHES(disable_data) {
      if (!mDataProvider) {
        TheDebug.Notify(kNoticeUI, "%s: disable_data before set_data; nothing is disabled", Cvn::PathName(this));
      } else {
        // Changes the data without refilling the widgets; the refresh message does that.
        mDataProvider->Disable(_msg->ForceSym(2));
      }
      return DataNode(0);
    }
  }
  {
    OBJ_NAME_MATCHES(set_selected) return OnSetSelected(_msg, false);
  }
  {
    OBJ_NAME_MATCHES(set_selected_simulate_scroll) return OnSetSelected(_msg, true);
  }
  HANDLE_ACTION(refresh, Refresh())
  {
    OBJ_NAME_MATCHES(scroll) {
      const DataNode& user = _msg->Size() > 3 ? _msg->Evaluate(3) : DataNode();
      // Set before the step, as the scroll message names this user. A missing or different
      // argument clears it, so the step is not credited to whoever pressed last.
      mUser = user.Type() == kDataObject ? dynamic_cast<User*>(user.GetObj()) : nullptr;
      Scroll(_msg->Int(2));
      return DataNode(1);
    }
  }
  HANDLE_EXPR(is_scrolling, IsScrolling() ? 1 : 0)
  HANDLE_ACTION(store, ScrollSelect::Store())
  HANDLE_ACTION(undo, RevertScrollSelect(this, _msg->Size() > 2 ? _msg->Obj<User>(2) : nullptr, nullptr))
  HANDLE_ACTION(confirm, ScrollSelect::Reset())
  HANDLE_ACTION(set_num_display, SetNumDisplay(_msg->Int(2)))
  HANDLE_ACTION(auto_scroll, AutoScroll())
  HANDLE_ACTION(stop_auto_scroll, StopAutoScroll())
  {
    // Offered to the scroll selection before the component; what it does not handle goes on.
    DataNode r = ScrollSelect::Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_SUPERCLASS(UIComponent)
END_HANDLERS

BEGIN_PROPSYNCS(UIList)
  SYNC_PROP_SET(display_num, NumDisplay(), SetNumDisplay(_val.Int()))
  SYNC_PROP_SET(circular, IsCircular() ? 1 : 0, SetCircular(_val.Int() != 0))
  SYNC_PROP_SET(scroll_time, Speed(), SetSpeed(_val.Float()))
  SYNC_PROP(paginate, mPaginate)
  SYNC_PROP_SET(min_display, mListState.MinDisplay(), mListState.SetMinDisplay(_val.Int()))
  SYNC_PROP_SET(scroll_past_min_display, mListState.ScrollPastMinDisplay() ? 1 : 0,
                mListState.SetScrollPastMinDisplay(_val.Int() != 0))
  SYNC_PROP_SET(max_display, mListState.MaxDisplay(), mListState.SetMaxDisplay(_val.Int()))
  SYNC_PROP_SET(scroll_past_max_display, mListState.ScrollPastMaxDisplay() ? 1 : 0,
                mListState.SetScrollPastMaxDisplay(_val.Int() != 0))
  SYNC_PROP_MODIFY(num_data, mNumData, Update())
  SYNC_PROP(auto_scroll_pause, mAutoScrollPause)
  SYNC_PROP(extended_label_entries, mExtendedLabels)
  SYNC_PROP(extended_mesh_entries, mExtendedMeshes)
  SYNC_PROP(extended_custom_entries, mExtendedCustoms)
  SYNC_PROP_SET(in_anim, GetInAnim(), SetInAnim(_val.Type() == kDataObject ? _val.Obj<RndAnimatable>() : nullptr))
  SYNC_PROP_SET(out_anim, GetOutAnim(), SetOutAnim(_val.Type() == kDataObject ? _val.Obj<RndAnimatable>() : nullptr))
  if (ScrollSelect::SyncProperty(_val, _prop, _i, _op)) return true;
  // Reached by names that neither the table above nor the scroll selection knows.
  SYNC_SUPERCLASS(UIComponent)
END_PROPSYNCS
