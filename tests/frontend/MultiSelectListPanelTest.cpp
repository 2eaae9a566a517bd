// The multi-select list panel over a list of twelve rows 30 units apart, five shown: a select
// fixes the run's first row, scrolls stretch the rectangle from it, scrolling above it cancels
// the run (a scroll the panel's script does not see), and undoing the choice puts the list back;
// a scene without its objects is told in a notice and chooses nothing.
#include "ui/UITestUtil.h"

#include "frontend/shell/MultiSelectListPanel.h"
#include "support/NoticeCatcher.h"
#include "ui/UIList.h"
#include "ui/UIListDir.h"

namespace {

class MultiSelectTest : public UITest {
 protected:
  MultiSelectTest() {
    UIListDir* look = new UIListDir;
    look->SetName("list.vesk", look);
    look->SetProperty("element_spacing", DataNode(30.0f));
    SaveScene("ui/res/list.vesk", look);
  }
  ~MultiSelectTest() override { delete mPanel; }

  // The panel over a scene of its list and, when asked, its rectangle: a quad whose first vertex
  // is the top edge, at z 100 and scaled twice along z.
  void MakePanel(bool withRect = true) {
    mPanel = new MultiSelectListPanel;
    PanelDir* dir = NewScene("ui/sel.vesk", {});
    mList = dynamic_cast<UIList*>(Cvn::Object::NewObject(Symbol("UIList")));
    mList->SetName("sel_section.lst", dir);
    mList->SetType(Symbol("menu"));
    mList->SetNumDisplay(5);
    DataArrayPtr msg(DataReadString("(sel_section.lst set_data (a b c d e f g h i j k l))"));
    msg->Release();
    mList->Handle(msg->Array(0), true);
    if (withRect) {
      mRect = new RndMesh;
      mRect->SetName("full_selection.mesh", dir);
      mRect->SetMutable(RndMesh::kSyncVerts);
      mRect->Verts().resize(4, true);
      const float corners[4][2] = {{-50, 0}, {50, -10}, {50, 0}, {-50, -10}};
      for (int i = 0; i < 4; i++) mRect->Verts()[i].pos = Vector3(corners[i][0], 0, corners[i][1]);
      Transform t;
      t.Reset();
      t.m.z.z = 2;
      t.v = Vector3(0, 0, 100);
      mRect->SetLocalXfm(t);
    }
    mPanel->SetLoadedDir(dir, false);
    mPanel->FinishLoad();
  }
  DataNode Select() { return mPanel->Handle(UIComponentSelectMsg(nullptr, nullptr), false); }
  DataNode ScrollTo(int pos, int first) {
    mList->SetSelected(pos, first);
    return mPanel->Handle(UIComponentScrollMsg(nullptr, nullptr), false);
  }
  float RectZ() const { return mRect->LocalXfm().v.z; }
  // How far the bottom edge lies below the top, in the mesh's own units.
  float RectDepth() const { return mRect->Verts()[0].pos.z - mRect->Verts()[1].pos.z; }

  MultiSelectListPanel* mPanel = nullptr;
  UIList* mList = nullptr;
  RndMesh* mRect = nullptr;
};

TEST_F(MultiSelectTest, AScrolledRunStretchesTheRectangleAndScrollingAboveItCancelsIt) {
  MakePanel();
  ASSERT_FALSE(mRect->Showing());
  mList->SetSelected(3, 1);
  EXPECT_EQ(Select().Type(), kDataUnhandled);  // the script sees it too
  EXPECT_EQ(mPanel->Chosen(), 3);
  EXPECT_TRUE(mRect->Showing());
  EXPECT_FLOAT_EQ(RectZ(), 100 - 30 * 2);
  EXPECT_FLOAT_EQ(RectDepth(), 30 * 1 * 0.5f);
  EXPECT_FLOAT_EQ(mRect->Verts()[3].pos.z, mRect->Verts()[1].pos.z);
  struct Step {
    int pos, first;
    bool handled;
    int chosen;
    float z, depth;  // of the rectangle, while a run is chosen
  };
  const Step steps[] = {
      // From the run's first row (its slot, never above the shown ones) down to the selection.
      {6, 3, false, 3, 100, 30 * 4 * 0.5f},
      {5, 1, false, 3, 100 - 30 * 2, 30 * 3 * 0.5f},
      // The first row of the run scrolled out of view above: the top stays at slot 0.
      {9, 6, false, 3, 100, 30 * 4 * 0.5f},
      // Exactly onto the first row keeps the run, one row high.
      {3, 3, false, 3, 100, 30 * 1 * 0.5f},
      // One further up cancels it, and the script does not see that scroll.
      {2, 2, true, -1, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "to " << s.pos << " from " << s.first);
    DataNode r = ScrollTo(s.pos, s.first);
    EXPECT_EQ(r.Type() == kDataInt && r.LiteralInt() == 1, s.handled);
    EXPECT_EQ(mPanel->Chosen(), s.chosen);
    EXPECT_EQ(mRect->Showing(), s.chosen >= 0);
    if (s.chosen < 0) continue;
    EXPECT_FLOAT_EQ(RectZ(), s.z);
    EXPECT_FLOAT_EQ(RectDepth(), s.depth);
  }
}

TEST_F(MultiSelectTest, ASecondSelectChangesNothingAndUndoingPutsTheListBackOnTheRun) {
  MakePanel();
  mList->SetSelected(5, 4);
  Select();
  ScrollTo(9, 6);
  mList->SetSelected(8, 6);
  Select();
  EXPECT_EQ(mPanel->Chosen(), 5);
  // The first row lies above the shown ones: it becomes the first shown.
  mPanel->Handle(Message(Symbol("un_choose")), true);
  EXPECT_EQ(mPanel->Chosen(), -1);
  EXPECT_FALSE(mRect->Showing());
  EXPECT_EQ(mList->Selected(), 5);
  EXPECT_EQ(mList->FirstShowing(), 5);
  // Nothing chosen: undoing leaves the list where it is.
  mList->SetSelected(7, 6);
  mPanel->UnChoose();
  EXPECT_EQ(mList->Selected(), 7);
  // The first row of the list as the run's start keeps the rectangle hidden, but the run holds.
  mList->SetSelected(0, 0);
  mPanel->Handle(Message(Symbol("fake_component_select")), true);
  EXPECT_EQ(mPanel->Chosen(), 0);
  EXPECT_FALSE(mRect->Showing());
  mList->SetSelected(2, 0);
  mPanel->Handle(Message(Symbol("fake_component_scroll")), true);
  EXPECT_EQ(mPanel->Chosen(), 0);
}

TEST_F(MultiSelectTest, ASceneWithoutItsRectangleIsToldAndChoosesWithoutOne) {
  NoticeCatcher notices;
  MakePanel(false);
  EXPECT_TRUE(notices.Saw("full_selection.mesh"));
  mList->SetSelected(4, 2);
  Select();
  EXPECT_EQ(mPanel->Chosen(), 4);
  EXPECT_EQ(ScrollTo(6, 3).Type(), kDataUnhandled);
  EXPECT_EQ(ScrollTo(1, 1).LiteralInt(), 1);
  EXPECT_EQ(mPanel->Chosen(), -1);
}

}  // namespace
