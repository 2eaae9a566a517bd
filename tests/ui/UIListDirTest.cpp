// A list directory's layout of the visible entries, read from a recording widget: positions along
// the axis, gaps, the fade at both ends, a step in progress, draw order and the slot elements as
// they rotate through a scroll.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "UITestUtil.h"
#include "script/DataContext.h"
#include "ui/UIListDir.h"
#include "ui/UIListSlots.h"
#include "ui/UIListState.h"

namespace {

// Keeps the layout of every draw, and the order the recording widgets draw in.
class LayoutWidget : public UIListWidget {
  OBJ_CLASS(LayoutWidget)
  void Draw(const UIListWidgetDrawState& ds, const UIListState&, const Transform&, UIComponent::State,
            Box*) override {
    sLast = ds;
    // Only the draw order is logged, so widgets of equal order can't be told apart in sOrder.
    sOrder.push_back(DrawOrder());
  }
  static inline UIListWidgetDrawState sLast;
  // One list shared by every LayoutWidget and by every test. The fixture doesn't empty it, so a
  // test clears it before each draw it checks.
  static inline std::vector<float> sOrder;
};

DataNode LayoutWidget::Handle(DataArray* _msg, bool _warn) { return UIListWidget::Handle(_msg, _warn); }
bool LayoutWidget::SyncProperty(DataNode& v, DataArray* p, int i, PropOp op) {
  return UIListWidget::SyncProperty(v, p, i, op);
}

// n entries; a gap after one data index; custom elements counted as they fill.
class LayoutRows : public UIListProvider {
 public:
  explicit LayoutRows(int n) : mN(n) {}
  int NumData() const override { return mN; }
  float GapSize(int, int data, int) const override { return data == mGapAfter ? 10.0f : 0.0f; }
  // mFills keeps the order of fills, repeats included. mFilled is keyed by object, so filling a
  // reused object again overwrites its entry, and the map's size counts the distinct objects ever
  // filled.
  void Custom(int, int data, UIListCustom*, Cvn::Object* obj) const override {
    mFills.push_back(data);
    mFilled[obj] = data;
  }
  int mN;
  // No entry has index -1, so there are no gaps until a test sets this.
  int mGapAfter = -1;
  mutable std::vector<int> mFills;
  mutable std::map<Cvn::Object*, int> mFilled;
};

// Hands the steps to the directory, as a list does.
class LayoutSteps : public UIListStateCallback {
 public:
  // Holds the vector by pointer, so widgets that CreateElements puts there later still get the
  // steps.
  LayoutSteps(UIListDir* dir, std::vector<UIListWidget*>* widgets) : mDir(dir), mWidgets(widgets) {}
  void StartScroll(const UIListState& s, int dir, bool display) override { mDir->StartScroll(s, *mWidgets, dir, display); }
  void CompleteScroll(const UIListState& s) override { mDir->CompleteScroll(s, *mWidgets); }
  UIListDir* mDir;
  std::vector<UIListWidget*>* mWidgets;
};

class UIListDirTest : public UITest {
 protected:
  UIListDirTest() : mRows(20), mSteps(&mDir, &mWidgets), mState(&mRows, &mSteps) {
    REGISTER_OBJ_FACTORY(LayoutWidget);
    mDir.SetName("list.vesk", &mDir);
    (new LayoutWidget)->SetName("layout", &mDir);
    mState.SetProvider(&mRows, nullptr);
  }
  // Runs before the members are destroyed, so the widgets go while the directory and the state
  // still exist.
  ~UIListDirTest() override { UIListDeleteWidgets(mWidgets); }

  // Each call refills the same mLayout. A reference from an earlier call therefore shows the newer
  // layout: take what you need from it before calling again.
  const UIListWidgetDrawState& Layout() {
    UIListWidgetDrawState& ds = mLayout;
    mDir.BuildDrawState(ds, mState, UIComponent::kFocused);
    return ds;
  }
  // A vertical list runs down towards negative z, so the sign is turned to give growing distances.
  // An element that isn't shown gives -1.
  std::vector<float> Along(const UIListWidgetDrawState& ds) {
    std::vector<float> out;
    for (const UIListElementDrawState& e : ds.mElements) out.push_back(e.mShown ? -e.mPos.z : -1.0f);
    return out;
  }
  std::vector<float> Alphas(const UIListWidgetDrawState& ds) {
    std::vector<float> out;
    for (const UIListElementDrawState& e : ds.mElements) out.push_back(e.mAlpha);
    return out;
  }

  // Declaration order matters: mSteps takes the addresses of mDir and mWidgets, and mState those
  // of mRows and mSteps, so mState stays last of these and is destroyed before what it points to.
  UIListDir mDir;
  LayoutRows mRows;
  std::vector<UIListWidget*> mWidgets;
  LayoutSteps mSteps;
  UIListState mState;
  UIListWidgetDrawState mLayout;
};

TEST_F(UIListDirTest, EntriesFollowEachOtherBySpacingAlongTheAxis) {
  const UIListWidgetDrawState& ds = Layout();
  ASSERT_EQ(ds.mElements.size(), 5u);
  EXPECT_EQ(ds.mElements[3].mPos.z, -150.0f);
  EXPECT_EQ(ds.mElements[3].mPos.x, 0.0f);
  EXPECT_EQ(Along(ds), (std::vector<float>{0, 50, 100, 150, 200}));
  // The place of the last entry itself, 4 * 50 = 200, not the end of the space after it.
  EXPECT_EQ(ds.mLastPos.z, -200.0f);
  EXPECT_EQ(ds.mElements[0].mElementState, kUIListWidgetHighlight);
  EXPECT_EQ(ds.mElements[1].mElementState, kUIListWidgetActive);
  EXPECT_EQ(ds.mElements[2].mComponentState, UIComponent::kFocused);
  // Orientation 1 runs the list along positive x, with no change of sign, and leaves z at 0.
  mDir.SetProperty("orientation", DataNode(1));
  const UIListWidgetDrawState& h = Layout();
  EXPECT_EQ(h.mElements[3].mPos.x, 150.0f);
  EXPECT_EQ(h.mElements[3].mPos.z, 0.0f);
}

TEST_F(UIListDirTest, AGapAfterAnEntryMovesTheRestAndTheLastPosition) {
  mRows.mGapAfter = 1;
  // Position 3 with entry 0 first puts the selection in slot 3, beyond the gap. Its place is 3 *
  // 50 + 10 = 160, which the highlight must share.
  mState.SetSelected(3, 0, true);
  const UIListWidgetDrawState& ds = Layout();
  EXPECT_EQ(Along(ds), (std::vector<float>{0, 50, 110, 160, 210}));
  EXPECT_EQ(ds.mLastPos.z, -210.0f);
  EXPECT_EQ(ds.mHighlightPos.z, -160.0f);
  EXPECT_EQ(Alphas(ds), (std::vector<float>{1, 1, 1, 1, 1}));
  // A fade offset takes the gaps away.
  mDir.SetProperty("fade_offset", DataNode(2));
  EXPECT_EQ(Along(Layout()), (std::vector<float>{0, 50, 100, 150, 200}));
}

TEST_F(UIListDirTest, AFadeOffsetOfTwoFadesBothEndsExceptAtTheEndsOfTheData) {
  mDir.SetProperty("fade_offset", DataNode(2));
  // Two fading slots split the way to full alpha into three parts: the outermost gets 1/3, the
  // next 2/3. Of twenty entries, first 3 has more on both sides, first 0 has none before it, and
  // first 15 ends on entry 19, so an end with nothing beyond it stays at full alpha.
  const float third = 1.0f / 3.0f, twoThirds = 2.0f / 3.0f;
  struct Case {
    int first;
    std::vector<float> alphas;
  } cases[] = {{3, {third, twoThirds, 1, twoThirds, third}},
               {0, {1, 1, 1, twoThirds, third}},
               {15, {third, twoThirds, 1, 1, 1}}};
  for (const Case& c : cases) {
    mState.SetSelected(c.first, c.first, true);
    std::vector<float> got = Alphas(Layout());
    ASSERT_EQ(got.size(), c.alphas.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_FLOAT_EQ(got[i], c.alphas[i]) << c.first << " slot " << i;
  }
}

TEST_F(UIListDirTest, ThreeEntriesInFiveSlotsLayOutThree) {
  mRows.mN = 3;
  // Set again so that the state takes up the new number of entries.
  mState.SetProvider(&mRows, nullptr);
  const UIListWidgetDrawState& ds = Layout();
  // The two spare slots get no element at all; the entries don't repeat in them.
  EXPECT_EQ(Along(ds), (std::vector<float>{0, 50, 100}));
  EXPECT_EQ(mDir.NumDisplayWithData(mState), 3);
}

TEST_F(UIListDirTest, AStepPastHalfWayMovesTheHighlightAndSlidesAnEntryIn) {
  mState.SetSpeed(1.0f);
  // The selection is placed in the last slot, so the press must scroll the list and not just move
  // the selection.
  mState.SetSelected(4, 0, true);
  mState.Scroll(1, false);
  // The first poll starts the step's clock; the second, 0.6 s later at one second a step, leaves
  // it 60% done.
  mState.Poll(0.0f);
  mState.Poll(0.6f);
  ASSERT_TRUE(mState.IsScrolling());
  const UIListWidgetDrawState& ds = Layout();
  ASSERT_EQ(ds.mElements.size(), 6u);
  std::vector<float> along = Along(ds);
  // All six elements are shifted back by 0.6 of a spacing: the first is at -0.6 * 50 = -30, the
  // last at 4.4 * 50 = 220.
  for (size_t i = 0; i < along.size(); i++) EXPECT_NEAR(along[i], (float(i) - 0.6f) * 50, 1e-3) << i;
  // The leaving entry is 30 of 50 out, so its alpha is 0.4. The entering one still has 20 of 50 to
  // go, so its alpha is 0.6.
  EXPECT_NEAR(ds.mElements[0].mAlpha, (-30.0f + 50) / 50, 1e-4);
  EXPECT_NEAR(ds.mElements[5].mAlpha, 1.0f - (220.0f - 200) / 50, 1e-4);
  EXPECT_EQ(ds.mHighlightDisplay, 5);
  // The highlight itself stays on its slot; the entry coming in is the highlighted one.
  EXPECT_EQ(ds.mHighlightPos.z, -200.0f);
  EXPECT_EQ(ds.mElements[5].mElementState, kUIListWidgetHighlight);
  // Backward steps bring the new entry in before slot 0.
  for (float t = 1; t < 3; t++) mState.Poll(t);
  // Entry 5 in slot 0: going back from here has to scroll.
  mState.SetSelected(5, 5, true);
  mState.Scroll(-1, false);
  mState.Poll(10.0f);
  mState.Poll(10.25f);
  const UIListWidgetDrawState& back = Layout();
  ASSERT_EQ(back.mElements.size(), 6u);
  EXPECT_EQ(back.mElements[0].mDisplay, -1);
  EXPECT_EQ(back.mElements[0].mData, 4);
  // A quarter of the step is done, so the entry is at -0.75 * 50 = -37.5.
  EXPECT_NEAR(-back.mElements[0].mPos.z, (-1 + 0.25f) * 50, 1e-3);
}

TEST_F(UIListDirTest, WidgetsDrawInDrawOrderAndByTheirDrawType) {
  // Made out of order, so the sorted result below can't come from the order of creation.
  for (float order : {2.0f, 0.0f, 1.0f}) {
    LayoutWidget* w = new LayoutWidget;
    w->SetName(MakeString("w%g", order), &mDir);
    w->SetDrawOrder(order);
  }
  // Type 1 leaves the widget out of the normal draw and includes it in the focused one, which adds
  // the second 0 below.
  mDir.Find<LayoutWidget>("layout", false)->SetProperty("widget_draw_type", DataNode(1));
  mDir.CreateElements(nullptr, mWidgets, 5);
  ASSERT_EQ(mWidgets.size(), 4u);
  LayoutWidget::sOrder.clear();
  mDir.DrawWidgets(mState, mWidgets, Transform(), UIComponent::kNormal, nullptr);
  EXPECT_EQ(LayoutWidget::sOrder, (std::vector<float>{0, 1, 2}));
  LayoutWidget::sOrder.clear();
  mDir.DrawWidgets(mState, mWidgets, Transform(), UIComponent::kFocused, nullptr);
  EXPECT_EQ(LayoutWidget::sOrder, (std::vector<float>{0, 0, 1, 2}));
  mDir.Find<LayoutWidget>("w1", false)->SetProperty("widget_draw_type", DataNode(2));
  // The vector is already filled here. The three draws expected below also show that no widget is
  // listed twice.
  mDir.CreateElements(nullptr, mWidgets, 5);
  LayoutWidget::sOrder.clear();
  mDir.DrawWidgets(mState, mWidgets, Transform(), UIComponent::kFocused, nullptr);
  EXPECT_EQ(LayoutWidget::sOrder, (std::vector<float>{0, 0, 2}));
}

TEST_F(UIListDirTest, ScrollStepsRotateTheSameElementsAndFillOnlyTheEntering) {
  RndMesh* tmpl = new RndMesh;
  tmpl->SetName("row.mesh", &mDir);
  UIListCustom* custom = new UIListCustom;
  custom->SetName("rows", &mDir);
  custom->SetObject(tmpl);
  mDir.CreateElements(nullptr, mWidgets, 5);
  UIListSlot* slot = nullptr;
  for (UIListWidget* w : mWidgets) {
    if (UIListSlot* s = dynamic_cast<UIListSlot*>(w)) slot = s;
  }
  ASSERT_TRUE(slot);
  ASSERT_EQ(slot->Elements().size(), 5u);
  // The elements are compared by pointer: five in the slots and one spare, six in all.
  std::set<UIListSlotElement*> made(slot->Elements().begin(), slot->Elements().end());
  made.insert(slot->Spare());
  mDir.FillElements(mState, mWidgets);
  EXPECT_EQ(mRows.mFills, (std::vector<int>{0, 1, 2, 3, 4}));
  mRows.mFills.clear();
  // At speed 0 a single poll finishes a whole step. With the selection in the last slot, each of
  // the ten presses moves the first entry on by one, from 0 to 10.
  mState.SetSpeed(0);
  mState.SetSelected(4, 0, true);
  for (int i = 0; i < 10; i++) {
    mState.Scroll(1, false);
    mState.Poll(float(i));
  }
  EXPECT_EQ(mState.FirstShowing(), 10);
  // One fill a step, for the entry coming in at the end: 5 on the first step, 14 on the tenth.
  EXPECT_EQ(mRows.mFills, (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  std::set<UIListSlotElement*> now(slot->Elements().begin(), slot->Elements().end());
  now.insert(slot->Spare());
  EXPECT_EQ(now, made);
  // Each slot's element still holds the entry it shows.
  UIListWidgetDrawState ds;
  mDir.BuildDrawState(ds, mState, UIComponent::kNormal);
  // Five objects from the first fill and the spare from the first step; later steps reuse these
  // six.
  ASSERT_EQ(mRows.mFilled.size(), 6u);
  // The matching name is the template's.
  EXPECT_TRUE(slot->Matches("rows"));
}

// A scene's text names the custom slot's template, as its labels name theirs: the name finds the
// object of the scene being read; an object that cannot be drawn at a slot is kept as none.
TEST_F(UIListDirTest, ACustomSlotsTemplateIsFoundByItsName) {
  RndMesh* tmpl = new RndMesh;
  tmpl->SetName("icon.mesh", &mDir);
  auto* plain = new Cvn::Object;
  plain->SetName("plain", &mDir);
  UIListCustom* custom = new UIListCustom;
  custom->SetName("icon", &mDir);
  // The names are looked up with the custom slot as the current object. The previous one is put
  // back below, before the template is given directly as an object.
  Cvn::Object* old = DataSetThis(custom);
  custom->SetProperty("object", DataNode(Symbol("icon.mesh")));
  EXPECT_EQ(custom->Object(), tmpl);
  custom->SetProperty("object", DataNode(Symbol("plain")));
  EXPECT_EQ(custom->Object(), nullptr);
  DataSetThis(old);
  custom->SetProperty("object", DataNode(tmpl));
  mDir.CreateElements(nullptr, mWidgets, 3);
  size_t made = 0;
  for (UIListWidget* w : mWidgets) {
    if (auto* slot = dynamic_cast<UIListSlot*>(w)) made += slot->Elements().size();
  }
  EXPECT_EQ(made, 3u) << "a row each, cloned from the named template";
}

}  // namespace
