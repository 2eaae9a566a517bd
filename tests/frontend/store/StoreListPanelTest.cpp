// The store's lists against the store the program serves itself: the filters' levels as the
// filter stack goes down them, the browser's page of offers with the cursor passing over the
// headings, moves by a row and by a page that stop at the ends, the highlight on the cursor's
// row only, the type's confirm and move handlers, and the buttons held while the store is busy.
#include "StorePanelFixture.h"

#include "frontend/shell/TqLabel.h"
#include "frontend/store/OfferProvider.h"
#include "frontend/store/StoreListPanel.h"
#include "platform/JoypadMsgs.h"
#include "render/Mesh.h"
#include "render/ScopedNullRnd.h"
#include "support/NoticeCatcher.h"
#include "ui/PanelDir.h"

namespace {
class StoreListPanelTest : public StorePanelTest {
 protected:
  void SetUp() override {
    StorePanelTest::SetUp();
    ASSERT_TRUE(LoadPanel());
  }
  void TearDown() override {
    if (mList) mList->Unload();
    mList.reset();
    for (Cvn::Object* o : mMade) delete o;
    StorePanelTest::TearDown();
  }

  // A list of the type over a scene with labels for the columns of its rows and a highlight a row.
  StoreListPanel& List(const char* type, int rows, std::initializer_list<const char*> columns) {
    for (int r = 0; r < rows; r++) {
      for (const char* c : columns) Make<TqLabel>("row" + std::to_string(r) + "_" + c + ".lbl");
      Make<RndMesh>("row" + std::to_string(r) + "_hl.mesh");
    }
    mList = std::make_unique<StoreListPanel>();
    mList->SetType(type);
    mList->SetLoadedDir(&mDir, true);
    mList->FinishLoad();
    mList->Refresh();
    return *mList;
  }
  template <class T>
  T* Make(const std::string& name) {
    T* o = new T;
    o->SetName(name.c_str(), &mDir);
    mMade.push_back(o);
    return o;
  }
  // Each row of the page as its columns' texts joined by "|", blank rows left out.
  std::vector<std::string> Page(std::initializer_list<const char*> columns) {
    std::vector<std::string> rows;
    for (int r = 0; r < mList->NumRows(); r++) {
      std::string row;
      for (const char* c : columns) row += std::string(row.empty() ? "" : "|") + mList->RowText(r, c);
      if (row.find_first_not_of('|') != std::string::npos) rows.push_back(row);
    }
    return rows;
  }
  int HighlightedRow() {
    int shown = -1;
    for (int r = 0; r < mList->NumRows(); r++) {
      if (mDir.Find<RndMesh>(("row" + std::to_string(r) + "_hl.mesh").c_str(), false)->Showing()) {
        EXPECT_EQ(shown, -1) << "one highlighted row";
        shown = r;
      }
    }
    return shown;
  }
  void Press(int action) { mList->Handle(ButtonDownMsg(nullptr, kPadFaceBottom, action, 0), true); }

  ScopedNullRnd mRnd;
  PanelDir mDir;
  std::vector<Cvn::Object*> mMade;
  std::unique_ptr<StoreListPanel> mList;
};
}  // namespace

TEST_F(StoreListPanelTest, TheFiltersListShowsTheLevelOfTheStackItIsAt) {
  StoreListPanel& list = List("menu", 3, {"filter"});
  EXPECT_EQ(Page({"filter"}), (std::vector<std::string>{"new_releases", "all_music", "genres"}));
  Press(kActionNavDown);
  Press(kActionNavDown);
  EXPECT_EQ(list.SelectedSym(), Symbol("genres"));
  mPanel.PushFilter(list.SelectedSym());
  list.Refresh();
  EXPECT_EQ(Page({"filter"}), (std::vector<std::string>{"rock", "metal", "pop"}));
  EXPECT_EQ(list.Selected(), 2) << "the cursor stays on its row when the level has one";
  mPanel.PopFilter();
  list.Refresh();
  EXPECT_EQ(Page({"filter"}).front(), "new_releases");
}

TEST_F(StoreListPanelTest, TheCursorPassesOverHeadingsAndStopsAtTheEnds) {
  mPanel.PushFilter("all_music");
  StoreListPanel& list = List("browse", 4, {"group", "song", "album", "cost"});
  StoreOfferProvider* offers = mPanel.GetOfferProvider();
  ASSERT_NE(offers, nullptr);
  const int n = offers->NumData();
  ASSERT_GT(n, 8);
  // The first page: the first heading, then offers; the cursor on the first offer.
  std::vector<std::string> page = Page({"group", "song", "album"});
  ASSERT_EQ(page.size(), 4u);
  EXPECT_FALSE(offers->IsActive(0)) << "the list starts with a heading";
  EXPECT_TRUE(offers->IsActive(list.Selected()));
  EXPECT_EQ(HighlightedRow(), list.Selected() - list.First());
  // Down a row at a time to the end: every stop an offer, in order, and the last the list's last
  // offer; a further press stays.
  std::vector<int> stops{list.Selected()};
  while (list.Move(1)) stops.push_back(list.Selected());
  for (size_t i = 0; i < stops.size(); i++) {
    EXPECT_TRUE(offers->IsActive(stops[i])) << stops[i];
    if (i > 0) EXPECT_GT(stops[i], stops[i - 1]);
  }
  int active = 0;
  for (int i = 0; i < n; i++) active += offers->IsActive(i);
  EXPECT_EQ(int(stops.size()), active) << "no offer passed over";
  Press(kActionNavDown);
  EXPECT_EQ(list.Selected(), stops.back());
  EXPECT_EQ(*DataVariable("store_list_moves"), DataNode(int(stops.size()) - 1)) << "one list_selected a move";
  EXPECT_EQ(list.First() % 4, 0);
  EXPECT_LT(list.Selected() - list.First(), 4) << "the cursor's row is on the page";
  EXPECT_EQ(HighlightedRow(), list.Selected() - list.First());
  // A page up moves four rows (or to the nearest offer); at the top it stops on the first offer.
  const struct {
    int action;
    int expectAtMost;  // rows above where it was
  } pages[] = {{kActionPageUp, 5}, {kActionPageUp, 5}};
  for (const auto& p : pages) {
    int was = list.Selected();
    Press(p.action);
    EXPECT_LT(list.Selected(), was);
    EXPECT_LE(was - list.Selected(), p.expectAtMost);
    EXPECT_TRUE(offers->IsActive(list.Selected()));
  }
  while (list.Move(-4)) {
  }
  EXPECT_EQ(list.Selected(), stops.front());
  EXPECT_EQ(list.First(), 0);
}

TEST_F(StoreListPanelTest, ConfirmGoesToTheTypeWithTheRowsOfferAndBusyButtonsAreHeld) {
  mPanel.PushFilter("all_music");
  StoreListPanel& list = List("browse", 4, {"group", "song", "album", "cost"});
  Press(kActionNavDown);
  Symbol sym = list.SelectedSym();
  ASSERT_NE(list.SelectedOffer(), nullptr);
  EXPECT_EQ(list.SelectedOffer()->ShortName(), sym);
  Press(kActionConfirm);
  EXPECT_EQ(*DataVariable("store_list_confirmed"), DataNode(sym));
  // During a checkout the list neither moves nor confirms.
  *DataVariable("store_list_confirmed") = DataNode(0);
  mPanel.CheckOut(list.SelectedOffer());
  ASSERT_TRUE(mPanel.InCheckout());
  int at = list.Selected();
  Press(kActionNavDown);
  Press(kActionConfirm);
  EXPECT_EQ(list.Selected(), at);
  EXPECT_EQ(*DataVariable("store_list_confirmed"), DataNode(0));
  mPanel.CancelCheckout();
  Press(kActionNavDown);
  EXPECT_NE(list.Selected(), at);
}

TEST_F(StoreListPanelTest, AListOfATypeWithoutItsKeysSaysSo) {
  NoticeCatcher notices;
  StoreListPanel list;
  list.SetType("nothing");
  EXPECT_GT(notices.Count(), 0);
  EXPECT_EQ(list.Provider(), nullptr);
  EXPECT_FALSE(list.Move(1));
}
