// Whole lists in a panel: script data and its scroll messages, paging, auto scroll on the UI
// clock, nested lists handing the focus over, the highlight and arrows, the saved forms and
// the bad input the list answers with notices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UITestUtil.h"
#include "platform/JoypadMsgs.h"
#include "support/NoticeCatcher.h"
#include "ui/UIList.h"
#include "ui/UIListArrow.h"
#include "ui/UIListHighlight.h"
#include "ui/UIListSlots.h"
#include "util/MemStream.h"

namespace {

// n entries named e0, e1...; some hidden; each entry's nested list shows inner.
class ListRows : public UIListProvider {
 public:
  // Positions and data indexes run from 0 to n - 1; with n of 0 the provider is empty, which the
  // misuse test relies on.
  explicit ListRows(int n) : mN(n) {}
  int NumData() const override { return mN; }
  Symbol DataSymbol(int data) const override { return Symbol(MakeString("e%d", data)); }
  // mHidden holds data indexes, not display positions, so a hidden entry still counts in NumData.
  bool IsHidden(int data) const override {
    for (int h : mHidden) {
      if (h == data) return true;
    }
    return false;
  }
  // The same provider is returned whatever the entry, so the nested lists of a look show identical
  // rows; while mInner is null there is no nested data.
  UIListProvider* Provider(int, int, UIListSubList*) const override { return mInner; }
  // Writes both numbers, so a label reading "1/1" proves which display position and which data
  // index the list passed.
  void UpdateExtendedText(int display, int data, UILabel* label) const override {
    label->SetDisplayText(MakeString("%d/%d", display, data));
  }
  int mN;
  std::vector<int> mHidden;
  UIListProvider* mInner = nullptr;
};

class UIListTest : public UITest {
 protected:
  // WriteLook saves UIColor objects into a scene file, and the class has to be registered before a
  // list reads that scene back.
  UIListTest() {
    REGISTER_OBJ_FACTORY(UIColor);
    mPanel = NewScene("ui/lists.vesk", {});
  }
  ~UIListTest() override { delete mPanel; }

  // Builds a flat quad 80 wide and 20 high, centred on the origin in the x-z plane. The half
  // height of 10 enters the bounds expected by the arrow test. Each quad gets a material of its
  // own, because Drew tells the meshes apart by material name.
  static RndMesh* Quad(const char* name, ObjectDir* dir, const char* mat) {
    RndMesh* m = new RndMesh;
    m->SetName(name, dir);
    m->Verts().resize(4, true);
    const float corners[4][2] = {{-40, -10}, {40, -10}, {40, 10}, {-40, 10}};
    for (int i = 0; i < 4; i++) m->Verts()[i].pos = Vector3(corners[i][0], 0, corners[i][1]);
    RndMat* mt = new RndMat;
    mt->SetName(mat, dir);
    m->SetMat(mt);
    return m;
  }
  // The menu look: a mesh per entry, a highlight, an arrow beside the selection that shows while
  // an active entry lies before it, and one at the last slot while the list can move on.
  void WriteLook() {
    UIListDir* dir = new UIListDir;
    dir->SetName("list.vesk", dir);
    UIColor* white = new UIColor;
    white->SetName("white.color", dir);
    UIListMesh* rows = new UIListMesh;
    rows->SetName("rows", dir);
    rows->SetMesh(Quad("row.mesh", dir, "row.mat"));
    rows->SetDefaultMat(rows->Mesh()->Mat());
    UIListHighlight* hl = new UIListHighlight;
    hl->SetName("hl", dir);
    hl->SetMesh(Quad("hl.mesh", dir, "hl.mat"));
    hl->SetDrawOrder(1);
    UIListArrow* up = new UIListArrow;
    up->SetName("up", dir);
    up->SetMesh(Quad("up.mesh", dir, "up.mat"));
    up->SetShowOnlyScroll(true);
    up->SetOnHighlight(true);
    UIListArrow* down = new UIListArrow;
    down->SetName("down", dir);
    down->SetMesh(Quad("down.mesh", dir, "down.mat"));
    down->SetPosition(UIListArrow::kForward);
    down->SetShowOnlyScroll(true);
    // These three widgets share one white default colour. Drew looks for exactly this colour on a
    // material, so a different one here would make every arrow and highlight check read as not
    // drawn.
    for (UIListWidget* w : std::vector<UIListWidget*>{hl, up, down}) w->SetProperty("default_color", DataNode(white));
    SaveScene("ui/res/list.vesk", dir);
  }
  // The outer look: a nested list per entry.
  void WriteOuterLook() {
    UIListDir* dir = new UIListDir;
    dir->SetName("outer.vesk", dir);
    // The template is a list of type bare that lives in the look's own directory; the sub list
    // refers to it through its list property.
    UIList* tmpl = new UIList;
    tmpl->SetName("inner_tmpl", dir);
    tmpl->SetType(Symbol("bare"));
    UIListSubList* inner = new UIListSubList;
    inner->SetName("inner", dir);
    inner->SetProperty("list", DataNode(tmpl));
    SaveScene("ui/res/outer.vesk", dir);
  }
  // Goes through the object factory by class name, as a loaded scene would. The tests that use the
  // types menu and outer write the matching look file first, since the list needs it once the type
  // is set.
  UIList* MakeList(const char* name, const char* type) {
    UIList* l = dynamic_cast<UIList*>(Cvn::Object::NewObject(Symbol("UIList")));
    l->SetName(name, mPanel);
    l->SetType(Symbol(type));
    return l;
  }
  static DataNode Send(Cvn::Object* o, const char* text) {
    // The reader returns an array holding the parsed forms, so the command itself is element 0.
    // The result is kept in r before the array is released.
    DataArray* a = DataReadString(text);
    DataNode r = o->Handle(a->Array(0), true);
    a->Release();
    return r;
  }
  // Passes false where Send passes true, because several tests press buttons that the list is
  // expected to leave unhandled.
  static DataNode Press(UIList* l, JoypadButton b, JoypadAction a) { return l->Handle(ButtonDownMsg(nullptr, b, a, 0), false); }
  static void At(UIList* l, float t) {
    // The clock is set before the single poll, so the list sees time t. A list with speed 0
    // finishes its scroll within this one call.
    TheTaskMgr.SetUISeconds(t, false);
    l->Poll();
  }
  // Whether each mesh of the look drew since the last call: its material took the colour.
  bool Drew(UIList* l, const char* mat) {
    // Drawing puts the widget's white into the material, and this call then paints it black. A
    // result therefore covers only the time since the previous call, and a first call is needed to
    // arm the check. Alpha is compared with itself, so a faded draw still counts.
    RndMat* m = l->GetUIListDir()->Find<RndMat>(mat, false);
    bool drew = m->GetColor() == Cvn::Color(1, 1, 1, m->GetColor().a);
    m->SetColor(Cvn::Color(0, 0, 0));
    return drew;
  }

  PanelDir* mPanel;
};

// Covers the route from script data to scroll messages: moves by pad, moves by script, and
// replacing the data. The log is emptied between steps so that each expectation sees only its own
// messages.
TEST_F(UIListTest, ScriptDataScrollsAndOnlyActiveEntriesAreAnnounced) {
  WriteLook();
  UIList* menu = MakeList("menu", "menu");
  ASSERT_TRUE(menu->GetUIListDir());
  // The four widgets are the row mesh, the highlight and the two arrows from WriteLook.
  ASSERT_EQ(menu->Widgets().size(), 4u);
  EXPECT_EQ(Send(menu, "(menu set_data (a b c d e f g h i j))").Int(), 1);
  EXPECT_EQ(Send(menu, "(menu num_data)").Int(), 10);
  Send(menu, "(menu disable_data c)");
  // Without a scroll duration, one poll after a press is enough to settle the selection.
  menu->SetSpeed(0);
  mUI.Take();
  struct Case {
    JoypadButton button;
    JoypadAction action;
    const char* selected;
    int messages;
  } cases[] = {{kPadDDown, kActionNavDown, "b", 1},
               // c is skipped.
               {kPadDDown, kActionNavDown, "d", 1},
               {kPadDUp, kActionNavUp, "b", 1},
               {kPadDUp, kActionNavUp, "a", 1},
               // At the top: consumed, nothing moves or is said.
               {kPadDUp, kActionNavUp, "a", 0}};
  // A press at the top still returns 1 although nothing moves, so the return value tells that the
  // press was consumed, not that the selection changed. The message count is what separates the
  // two.
  for (const Case& c : cases) {
    EXPECT_EQ(Press(menu, c.button, c.action).Int(), 1);
    At(menu, 1);
    EXPECT_EQ(menu->SelectedSym(), Symbol(c.selected));
    std::vector<std::string> log = mUI.Take();
    EXPECT_EQ(int(log.size()), c.messages) << c.selected;
    if (!log.empty()) {
      EXPECT_EQ(log[0], "component_scroll menu null");
    }
  }
  // Onto an inactive entry: it moves there and says nothing.
  EXPECT_EQ(Send(menu, "(menu set_selected_simulate_scroll c)").Int(), 1);
  EXPECT_EQ(menu->SelectedSym(), Symbol("c"));
  EXPECT_TRUE(mUI.Take().empty());
  EXPECT_EQ(Send(menu, "(menu set_selected_simulate_scroll g)").Int(), 1);
  EXPECT_EQ(mUI.Take(), (std::vector<std::string>{"component_scroll menu null"}));
  // An unknown symbol returns 0 and must leave the selection where it was, on g.
  EXPECT_EQ(Send(menu, "(menu set_selected zz)").Int(), 0);
  EXPECT_EQ(menu->SelectedSym(), Symbol("g"));
  // Computed arguments, as a panel's script gives them: a position, an entry's name.
  EXPECT_EQ(Send(menu, "(menu set_selected {+ 2 2})").Int(), 1);
  // The sum is 4, and position 4 counted from 0 is e.
  EXPECT_EQ(menu->SelectedSym(), Symbol("e"));
  EXPECT_EQ(Send(menu, "(menu set_selected {elem (zz b) 1})").Int(), 1);
  // Element 1 of the inner array is the symbol b, so the same message accepts either a position or
  // a name after evaluation.
  EXPECT_EQ(menu->SelectedSym(), Symbol("b"));
  EXPECT_EQ(Send(menu, "(menu set_selected_simulate_scroll {- 9 1})").Int(), 1);
  EXPECT_EQ(menu->SelectedSym(), Symbol("i"));
  mUI.Take();
  // A second set_data replaces the first: c is active again.
  Send(menu, "(menu set_data (a b c))");
  // New data also puts the selection back on the first entry; it was on i, which the three new
  // entries no longer contain.
  EXPECT_EQ(Send(menu, "(menu selected_sym)").Sym(), Symbol("a"));
  Press(menu, kPadDDown, kActionNavDown);
  Press(menu, kPadDDown, kActionNavDown);
  EXPECT_EQ(menu->SelectedSym(), Symbol("c"));
}

// With five slots and twenty entries, the first page down only moves the selection to the last
// visible slot, 4. Each later one moves the window by five as well: 9 with 5 on top, 14 with 10,
// 19 with 15.
TEST_F(UIListTest, PageKeysPageOnlyAPaginatedList) {
  WriteLook();
  UIList* menu = MakeList("menu", "menu");
  menu->SetSpeed(0);
  menu->SetProperty("num_data", DataNode(20));
  // Until paginate is set the page action has to stay unhandled, so that something else may use
  // it.
  EXPECT_EQ(Press(menu, kPadNumButtons, kActionPageDown).Type(), kDataUnhandled);
  EXPECT_EQ(menu->SelectedPos(), 0);
  menu->SetProperty("paginate", DataNode(1));
  // Each pair is the selected position and the first showing entry. The repeated last pair checks
  // that paging at the end is consumed but changes nothing.
  const int expected[][2] = {{4, 0}, {9, 5}, {14, 10}, {19, 15}, {19, 15}};
  for (const auto& e : expected) {
    EXPECT_EQ(Press(menu, kPadNumButtons, kActionPageDown).Int(), 1);
    At(menu, 1);
    EXPECT_EQ(menu->SelectedPos(), e[0]);
    EXPECT_EQ(menu->FirstShowing(), e[1]);
  }
  // Page up mirrors the first page down: the selection goes from 19 to the top visible entry, 15,
  // and not a whole page back.
  EXPECT_EQ(Press(menu, kPadNumButtons, kActionPageUp).Int(), 1);
  At(menu, 2);
  EXPECT_EQ(menu->SelectedPos(), 15);
}

TEST_F(UIListTest, AutoScrollPausesAtEachEndAndTurnsBack) {
  WriteLook();
  UIList* menu = MakeList("menu", "menu");
  menu->SetProperty("num_data", DataNode(8));
  // Keeping the selection in slot 0 makes every step move the window, so FirstShowing follows the
  // scroll directly.
  menu->SetProperty("max_display", DataNode(0));
  menu->SetProperty("scroll_time", DataNode(0.5f));
  TheTaskMgr.SetUISeconds(0, true);
  Send(menu, "(menu auto_scroll)");
  ASSERT_TRUE(menu->AutoScrolling());
  // Pairs of UI seconds and first showing entry. Eight entries in five slots give a last start of
  // 8 - 5 = 3. The list waits two seconds at each end and takes half a second per entry: it leaves
  // 0 at 2, reaches 3 at 3.5, turns back at 5.5, is at 0 by 7 and leaves again at 9.
  const float timeline[][2] = {{0, 0},   {1.5f, 0}, {2, 0},   {2.5f, 1}, {3, 2}, {3.5f, 3}, {5, 3},
                               {5.5f, 3}, {6, 2},   {6.5f, 1}, {7, 0},   {8.5f, 0}, {9, 0}, {9.5f, 1}};
  for (const auto& step : timeline) {
    At(menu, step[0]);
    EXPECT_EQ(menu->FirstShowing(), int(step[1])) << "at " << step[0];
    EXPECT_EQ(menu->SelectedDisplay(), 0);
  }
  Send(menu, "(menu stop_auto_scroll)");
  // At 9.5 the list stood on entry 1 with the next step already under way. That step is allowed to
  // finish, giving 2, and the remaining polls must not start another.
  for (float t = 10; t < 14; t += 0.5f) At(menu, t);
  EXPECT_EQ(menu->FirstShowing(), 2);
  // No more entries than slots: nothing to scroll.
  menu->SetProperty("num_data", DataNode(5));
  Send(menu, "(menu auto_scroll)");
  EXPECT_FALSE(menu->AutoScrolling());
}

TEST_F(UIListTest, ANestedListTakesTheFocusOnSelectAndGivesItBackOnBack) {
  WriteOuterLook();
  ListRows inner(4), outer(3);
  // The inner provider must be set before the outer list gets its provider, because the child list
  // is filled from it.
  outer.mInner = &inner;
  UIList* list = MakeList("outer", "outer");
  list->SetProvider(&outer);
  mPanel->SetFocusComponent(list, Symbol());
  UIList* child = list->ChildList();
  ASSERT_TRUE(child);
  EXPECT_EQ(child->Parent(), list);
  EXPECT_EQ(child->GetListState().Provider(), &inner);
  // The confirm goes to the outer list, which consumes it and hands the panel's focus to the
  // child.
  EXPECT_EQ(Press(list, kPadFaceBottom, kActionConfirm).Int(), 1);
  EXPECT_EQ(mPanel->FocusComponent(), child);
  // The cancel goes to the child, since it now has the focus; its parent gets the focus back.
  EXPECT_EQ(Press(child, kPadFaceRight, kActionCancel).Int(), 1);
  EXPECT_EQ(mPanel->FocusComponent(), list);
  // Back on the outer list, which has no parent, is the panel's.
  EXPECT_EQ(Press(list, kPadFaceRight, kActionCancel).Type(), kDataUnhandled);
  // Refilled with the same provider, the nested list keeps its selection.
  child->SetSelected(2);
  list->Refresh();
  EXPECT_EQ(child->SelectedPos(), 2);
  EXPECT_EQ(child->SelectedSym(), Symbol("e2"));
}

// Draws the list at the start, in the middle and at the end of ten entries, and reads from the
// materials which arrows were drawn.
TEST_F(UIListTest, TheArrowsShowOnlyWhileTheListCanScrollTheirWay) {
  WriteLook();
  UIList* menu = MakeList("menu", "menu");
  menu->SetSpeed(0);
  menu->SetProperty("num_data", DataNode(10));
  // A select of -1 leaves the selection alone, so the last case draws again at 9 and expects the
  // same arrows.
  struct Case {
    int select;
    bool up, down;
  } cases[] = {{0, false, true}, {1, true, true}, {4, true, true}, {9, true, false}, {-1, true, false}};
  for (const Case& c : cases) {
    if (c.select >= 0) menu->SetSelected(c.select);
    // These three results are thrown away; the calls blacken the materials so that the checks
    // below see only the next draw.
    Drew(menu, "up.mat");
    Drew(menu, "down.mat");
    Drew(menu, "hl.mat");
    menu->DrawShowing();
    EXPECT_EQ(Drew(menu, "up.mat"), c.up) << c.select;
    EXPECT_EQ(Drew(menu, "down.mat"), c.down) << c.select;
    EXPECT_TRUE(Drew(menu, "hl.mat")) << c.select;
    // A bounding pass measures both arrows, shown or not.
    Box box;
    menu->CalcBoundingBox(box);
    // The up arrow's material is still black after the measuring pass, so computing the box did
    // not draw.
    EXPECT_FALSE(Drew(menu, "up.mat"));
    // The lower arrow's quad reaches 10 below z -200, and the topmost quad 10 above 0. The small
    // tolerance absorbs float rounding.
    EXPECT_LE(box.min.z, -200 - 10 + 1e-3);
    EXPECT_GE(box.max.z, 10 - 1e-3);
  }
  // Picking hits the box of the drawn entries.
  float dist = 0;
  Plane plane;
  Segment hit{Vector3(0, -100, -50), Vector3(0, 100, -50)};
  EXPECT_EQ(menu->CollideShowing(hit, dist, plane), menu);
  // The distance is a fraction of the segment: it runs from y -100 to 100 and meets the entries at
  // y 0, halfway.
  EXPECT_NEAR(dist, 0.5f, 1e-3);
  // At x 500 the segment passes far outside the quads, which end at x 40.
  Segment miss{Vector3(500, -100, -50), Vector3(500, 100, -50)};
  EXPECT_EQ(menu->CollideShowing(miss, dist, plane), nullptr);
}

TEST_F(UIListTest, SelectingBySymbolFindsTheEntryWhenTheProviderHidesSome) {
  ListRows rows(8);
  // With data 1 and 2 hidden, the visible order is e0, e3, e4, e5, e6, e7. That puts e5 at
  // position 3 while its data index stays 5, so position and data must not be mixed up.
  rows.mHidden = {1, 2};
  UIList* menu = MakeList("menu", "bare");
  menu->SetProvider(&rows);
  EXPECT_TRUE(menu->SetSelected(Symbol("e5")));
  EXPECT_EQ(menu->SelectedData(), 5);
  EXPECT_EQ(menu->SelectedPos(), 3);
  EXPECT_TRUE(menu->SetSelectedSimulateScroll(Symbol("e7")));
  EXPECT_EQ(menu->SelectedData(), 7);
  NoticeCatcher notices;
  // A hidden entry exists but cannot be selected: the call fails with a notice and e7 stays
  // selected.
  EXPECT_FALSE(menu->SetSelected(Symbol("e2")));
  EXPECT_TRUE(notices.Saw("hidden"));
  EXPECT_EQ(menu->SelectedData(), 7);
}

// Scripts hand a list its entries through variables and commands as often as literally: the
// list takes what the argument evaluates to.
TEST_F(UIListTest, SetDataTakesTheArrayAVariableOrACommandGives) {
  UIList* menu = MakeList("menu", "bare");
  DataArray* rows = DataReadString("(x y z)");
  *DataVariable(Symbol("list_rows")) = DataNode(rows->Array(0), kDataArray);
  // The variable keeps its own reference to the inner array, so the outer one can go before the
  // list reads it.
  rows->Release();
  EXPECT_EQ(Send(menu, "(menu set_data $list_rows)").Int(), 1);
  EXPECT_EQ(Send(menu, "(menu num_data)").Int(), 3);
  // Element 1 is the second array, so the list gets r, s, t and u.
  EXPECT_EQ(Send(menu, "(menu set_data {elem ((p q) (r s t u)) 1})").Int(), 1);
  EXPECT_EQ(Send(menu, "(menu num_data)").Int(), 4);
  EXPECT_EQ(menu->SelectedSym(), Symbol("r"));
  *DataVariable(Symbol("list_rows")) = DataNode();
}

TEST_F(UIListTest, MisusedMessagesGiveNoticesAndLeaveTheListWorking) {
  UIList* menu = MakeList("menu", "bare");
  NoticeCatcher notices;
  EXPECT_EQ(Send(menu, "(menu num_data)").Int(), 0);
  EXPECT_TRUE(notices.Saw("num_data before set_data"));
  EXPECT_EQ(Send(menu, "(menu disable_data a)").Int(), 0);
  EXPECT_TRUE(notices.Saw("disable_data before set_data"));
  RndMesh* notAProvider = new RndMesh;
  notAProvider->SetName("plain.mesh", mPanel);
  menu->SetProperty("num_data", DataNode(12));
  menu->SetProperty("display_num", DataNode(3));
  // A mesh is an object but no provider. The message returns 0 and the list stays its own
  // provider, with its twelve entries.
  EXPECT_EQ(menu->Handle(Message(Symbol("set_provider"), DataNode(notAProvider)), true).Int(), 0);
  EXPECT_TRUE(notices.Saw("is not a list provider"));
  // The cast yields the address of the provider base within the list, which is what the state
  // holds.
  EXPECT_EQ(menu->GetListState().Provider(), static_cast<UIListProvider*>(menu));
  EXPECT_EQ(menu->GetListState().NumShowing(), 12);
  // A float is neither a position nor a symbol, so it is refused.
  EXPECT_EQ(menu->Handle(Message(Symbol("set_selected"), DataNode(1.5f)), true).Int(), 0);
  EXPECT_EQ(Send(menu, "(menu set_data 7)").Int(), 0);
  menu->SetProperty("display_num", DataNode(0));
  EXPECT_TRUE(notices.Saw("display slots"));
  // The refused 0 leaves the earlier slot count of 3 in place.
  EXPECT_EQ(menu->NumDisplay(), 3);
  // An empty provider: moves and draws do nothing.
  ListRows none(0);
  menu->SetProvider(&none);
  menu->SetSelectedSimulateScroll(4);
  menu->Scroll(1);
  At(menu, 5);
  menu->DrawShowing();
  // With no entries, -1 stands for no data and the null symbol for no name; callers must expect
  // both.
  EXPECT_EQ(menu->SelectedData(), -1);
  EXPECT_EQ(menu->SelectedSym(), Symbol());
}

TEST_F(UIListTest, TheSavedFormKeepsEverySettingAndOlderRevisionsLoadTheirDefaults) {
  UIList* menu = MakeList("menu", "bare");
  RndMesh* ext = new RndMesh;
  ext->SetName("ext.mesh", mPanel);
  menu->SetProperty("display_num", DataNode(7));
  menu->SetProperty("circular", DataNode(1));
  menu->SetProperty("scroll_time", DataNode(0.5f));
  menu->SetProperty("paginate", DataNode(1));
  menu->SetProperty("select_to_scroll", DataNode(1));
  menu->SetProperty("min_display", DataNode(1));
  menu->SetProperty("max_display", DataNode(4));
  menu->SetProperty("scroll_past_max_display", DataNode(0));
  menu->SetProperty("num_data", DataNode(30));
  menu->SetProperty("auto_scroll_pause", DataNode(1.5f));
  MemStream s;
  menu->Save(s);
  UIList* back = MakeList("back", "bare");
  // Saving leaves the stream at its end, so it has to be rewound before the second list reads it.
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(back->NumDisplay(), 7);
  EXPECT_TRUE(back->IsCircular());
  EXPECT_EQ(back->Speed(), 0.5f);
  EXPECT_TRUE(back->Paginate());
  EXPECT_TRUE(back->SelectToScroll());
  EXPECT_EQ(back->GetListState().MinDisplay(), 1);
  EXPECT_EQ(back->GetListState().MaxDisplay(), 4);
  EXPECT_FALSE(back->GetListState().ScrollPastMaxDisplay());
  EXPECT_EQ(back->NumData(), 30);
  EXPECT_EQ(back->Property("auto_scroll_pause", true)->Float(), 1.5f);

  // Revision 12: the obsolete fields after the component part, no pause, no extended entries.
  MemStream old;
  // The stream is built by hand and starts with the revision. Field order and widths must match
  // what the loader reads for that revision, since one wrong width shifts everything after it.
  old << int32_t(12);
  UIComponent part;
  part.Save(old);
  old << int32_t(0) << int32_t(0) << int32_t(0) << uint8_t(0) << uint8_t(0) << int32_t(0) << int32_t(0);
  old << int32_t(6) << uint8_t(0) << 0.3f << uint8_t(1) << uint8_t(1) << uint8_t(0) << int32_t(2) << int32_t(-1)
      << int32_t(40);
  UIList* legacy = MakeList("legacy", "bare");
  old.Seek(0, BinStream::kSeekBegin);
  legacy->Load(old);
  EXPECT_FALSE(old.Fail());
  // Being at the end proves that the loader consumed every field written, the obsolete ones
  // included, and read none that this revision lacks.
  EXPECT_TRUE(old.Eof());
  EXPECT_EQ(legacy->NumDisplay(), 6);
  EXPECT_FLOAT_EQ(legacy->Speed(), 0.3f);
  EXPECT_TRUE(legacy->Paginate());
  EXPECT_EQ(legacy->GetListState().MinDisplay(), 2);
  EXPECT_EQ(legacy->NumData(), 40);
  // The stream holds no pause, so the value has to come from the default of 2 seconds.
  EXPECT_EQ(legacy->Property("auto_scroll_pause", true)->Float(), 2.0f);
}

TEST_F(UIListTest, ExtendedLabelsFollowTheSelectionAndSelectToScrollHoldsIt) {
  ListRows rows(10);
  UIList* menu = MakeList("menu", "bare");
  UILabel* detail = new UILabel;
  detail->SetName("detail", mPanel);
  // The array is a property path: the property's name, then the index at which to insert.
  DataArray* path = DataReadString("(extended_label_entries 0)");
  menu->InsertProperty(path->Array(0), DataNode(detail));
  path->Release();
  menu->SetProvider(&rows);
  menu->SetSpeed(0);
  // Setting the provider already fills the label, before any press or poll.
  EXPECT_EQ(detail->Text(), String("0/0"));
  Press(menu, kPadDDown, kActionNavDown);
  At(menu, 1);
  EXPECT_EQ(detail->Text(), String("1/1"));
  // Locked until selected; back puts the selection back.
  menu->SetProperty("select_to_scroll", DataNode(1));
  mPanel->SetFocusComponent(menu, Symbol());
  mUI.Take();
  // With select_to_scroll on and the list not yet selected, a direction press is left unhandled.
  EXPECT_EQ(Press(menu, kPadDDown, kActionNavDown).Type(), kDataUnhandled);
  EXPECT_EQ(Press(menu, kPadFaceBottom, kActionConfirm).Int(), 1);
  Press(menu, kPadDDown, kActionNavDown);
  Press(menu, kPadDDown, kActionNavDown);
  // Two presses from position 1 give 3; the list remembers 1 for the cancel below.
  EXPECT_EQ(menu->SelectedPos(), 3);
  EXPECT_EQ(Press(menu, kPadFaceRight, kActionCancel).Int(), 1);
  EXPECT_EQ(menu->SelectedPos(), 1);
  // The final argument of component_scroll_select is 1 when scrolling is unlocked and 0 when it is
  // locked again. The last component_scroll comes from the selection jumping back from 3 to 1.
  EXPECT_EQ(mUI.Take(), (std::vector<std::string>{"component_scroll_select menu null 1", "component_scroll menu null",
                                                  "component_scroll menu null", "component_scroll_select menu null 0",
                                                  "component_scroll menu null"}));
}

}  // namespace
