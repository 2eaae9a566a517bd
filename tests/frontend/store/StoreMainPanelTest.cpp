// The store's front page against the store the program serves itself: which new releases it
// cycles (the highest release number, offers it requires), the timing of its cross-fades and of
// the text lines, art that comes late or never, and the buttons it swallows.
#include "StorePanelFixture.h"

#include <cmath>

#include "frontend/shell/TqLabel.h"
#include "frontend/store/StoreMainPanel.h"
#include "platform/JoypadMsgs.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/ScopedNullRnd.h"
#include "render/Tex.h"
#include "support/NoticeCatcher.h"
#include "ui/PanelDir.h"

namespace {
// The page under test over a scene built by hand. SetUp makes the objects and hands the page its
// type and directory; Configure then gives it content, ArtArrived lets the downloads end while the
// clock stands still, and At looks at one moment. Members are built in declaration order and
// destroyed in reverse, so mRnd is there before the directory and the page and outlasts both.
class StoreMainPanelTest : public StorePanelTest {
 protected:
  void SetUp() override {
    StorePanelTest::SetUp();
    // A failure here leaves SetUp at once: gtest then skips the test's body but still runs
    // TearDown, which meets a page without a scene.
    ASSERT_TRUE(LoadPanel());
    // The page's scene: the twelve objects the page drives.
    for (const char* t : {"cover_art_A.tex", "cover_art_B.tex"}) Make<RndTex>(t);
    for (const char* m : {"cover_art_A.mat", "cover_art_B.mat", "cover_art_none.mat", "cover_art_bottom_fade_red.mat"}) {
      Make<RndMat>(m);
    }
    for (const char* m : {"cover_art_A.mesh", "cover_art_B.mesh", "cover_art_none.mesh", "cover_art_bottom_fade.mesh"}) {
      Make<RndMesh>(m);
    }
    Make<TqLabel>("text_line_1.lbl");
    Make<TqLabel>("text_line_2.lbl");
    // The objects have to be in mDir by now, since the page finishes its load on that directory.
    mPage.SetType("front");
    mPage.SetLoadedDir(&mDir, true);
    mPage.FinishLoad();
  }
  void TearDown() override {
    // The page is unloaded while the objects it drives still exist; they are deleted next, and the
    // store panel goes last.
    mPage.Unload();
    for (Cvn::Object* o : mMade) delete o;
    StorePanelTest::TearDown();
  }
  template <class T>
  T* Make(const char* name) {
    T* o = new T;
    o->SetName(name, &mDir);
    // mMade owns the object from here; the returned pointer is only borrowed and dies in TearDown.
    mMade.push_back(o);
    return o;
  }
  template <class T>
  T* Get(const char* name) {
    // Alpha, Shows and Line use the result without a null check, so the name and type must be
    // those of an object SetUp made.
    return mDir.Find<T>(name, false);
  }
  void Configure(const std::string& text) {
    DataArrayPtr cfg = ReadText(text);
    // Content comes in by the message a script would send, not by a direct call. cfg drops its
    // reference when this returns.
    mPage.Handle(Message("set_config_data", DataNode(cfg.Ptr(), kDataArray)), true);
  }
  // Polls the page (and the services) until every art download has ended.
  bool ArtArrived() {
    // A null mLoader means the download is over, not that it gave a picture, so unusable art also
    // counts as arrived, and a page with no art answers at once. The UI clock does not move here,
    // but the polls can already start the first fade.
    return FramesUntil([this] {
      mPage.Poll();
      for (const auto& a : mPage.Art()) {
        if (a.mLoader) return false;
      }
      return true;
    });
  }
  void At(float seconds) {
    // The time is absolute, and the page gets one poll. The services that carry downloads are not
    // polled here; that takes FramesUntil.
    TheTaskMgr.SetUISeconds(seconds, false);
    mPage.Poll();
  }
  float Alpha(const char* mat) { return Get<RndMat>(mat)->Alpha(); }
  bool Shows(const char* mesh) { return Get<RndMesh>(mesh)->Showing(); }
  std::string Line(int n) { return Get<TqLabel>(n == 1 ? "text_line_1.lbl" : "text_line_2.lbl")->Text().c_str(); }

  ScopedNullRnd mRnd;
  PanelDir mDir;
  std::vector<Cvn::Object*> mMade;
  StoreMainPanel mPage;
};

std::string Entry(const char* art, const char* first, const char* second, const char* rest = "") {
  // The texts are quoted but not escaped, and rest goes in as it stands: red art with "A", "a" and
  // "(release_num 3)" gives ("art/red.png_wii" "A" "a" (release_num 3)).
  return std::string("(\"") + art + "\" \"" + first + "\" \"" + second + "\" " + rest + ")";
}
}  // namespace

TEST_F(StoreMainPanelTest, OnlyTheHighestReleaseNumberIsCycledAndRequiredOffersMustBeOnSale) {
  // In the first case the numbers are 3, 5, 5 and 4, so B and C stay, in the order written.
  // Entries without a number are all kept in the second. In the third only A's required offer
  // counts as on sale.
  const struct {
    std::string content;
    std::vector<std::string> cycled;
  } cases[] = {
      {Entry("art/red.png_wii", "A", "a", "(release_num 3)") + Entry("art/blue.png_wii", "B", "b", "(release_num 5)") +
           Entry("art/red.png_wii", "C", "c", "(release_num 5)") + Entry("art/blue.png_wii", "D", "d", "(release_num 4)"),
       {"B", "C"}},
      {Entry("art/red.png_wii", "A", "a") + Entry("art/blue.png_wii", "B", "b"), {"A", "B"}},
      {Entry("art/red.png_wii", "A", "a", "(require s_glass)") + Entry("art/blue.png_wii", "B", "b", "(require s_gone)") +
           Entry("art/blue.png_wii", "C", "c", "(require t_debug)"),
       {"A"}},
  };
  for (const auto& c : cases) {
    mPage.ClearConfigData();
    Configure("(display_rate 2.0) (crossfade_duration 0.5) (content " + c.content + ")");
    std::vector<std::string> cycled;
    for (const auto& e : mPage.Releases()) cycled.push_back(e.mFirstText.c_str());
    EXPECT_EQ(cycled, c.cycled) << c.content;
  }
  // This looks at the last case alone. Its one cycled entry uses the red picture and the two
  // dropped ones name the blue, so fetching art for a dropped entry, or keeping an earlier case's
  // art, would give two.
  EXPECT_EQ(mPage.Art().size(), 1u) << "one download per path";
}

// The data root's front page configures itself as it enters, by a script's expression that asks
// the store for its catalogue's new releases.
TEST_F(StoreMainPanelTest, ThePagesEnterHandlerTakesTheCataloguesNewReleasesThroughTheStore) {
  // The script finds the page by this name in the main directory, as it finds store_panel by the
  // name the base fixture gave it.
  mPage.SetName("store_front_panel", ObjectDir::sMainDir);
  DataArrayPtr enter = ReadText("{store_front_panel set_config_data {store_panel get_new_release_data}}");
  // ReadText wraps the text in an outer array, so the command is its first node.
  enter->Node(0).Command()->Execute();
  std::vector<std::string> cycled;
  for (const auto& e : mPage.Releases()) cycled.push_back(e.mFirstText.c_str());
  EXPECT_EQ(cycled, (std::vector<std::string>{"Glass Harbour", "Echo Chamber"}));
  EXPECT_FLOAT_EQ(mPage.DisplayRate(), 2.0f);
  EXPECT_FLOAT_EQ(mPage.CrossfadeDuration(), 0.5f);
  ASSERT_TRUE(ArtArrived());
  EXPECT_TRUE(mPage.IsArtLoaded("art/red.png_wii"));
  EXPECT_TRUE(mPage.IsArtLoaded("art/blue.png_wii"));
  mPage.SetName(nullptr, nullptr);
}

TEST_F(StoreMainPanelTest, ThePlaceholderFadesToTheFirstEntryThenEachStaysItsDisplayRateAfterItsFade) {
  Configure("(display_rate 2.0) (crossfade_duration 0.5) (content " + Entry("art/red.png_wii", "Red", "one") +
            Entry("art/blue.png_wii", "Blue", "two") + ")");
  // The clock is still at 0 s from the fixture's SetUp, which fixes the start of the first fade
  // and with it each time in the table.
  ASSERT_TRUE(ArtArrived());
  EXPECT_TRUE(Shows("cover_art_none.mesh"));
  EXPECT_FALSE(Shows("cover_art_A.mesh"));
  // The first fade, from the placeholder, started as the first picture came (at 0 s); it ends at
  // 0.5 s, and the next, from A to B, starts 2.0 s later.
  const struct {
    // With p the part of the fade that is done, the front's alpha is 1 - p and the red fade's
    // rises to 1 at the middle and falls again. At 0.1 s p is 0.2, giving 0.8 and 0.4; at 0.3 s p
    // is 0.6, giving 0.4 and 0.8. The text changes only past the middle: 0.25 s still shows the
    // old line.
    float t;
    const char* front;  // the material fading out
    float frontAlpha, fadeAlpha;
    const char* line1;
    bool fading;
  } steps[] = {
      {0.0f, "cover_art_none.mat", 1.0f, 0.0f, "", true},      {0.1f, "cover_art_none.mat", 0.8f, 0.4f, "", true},
      {0.2f, "cover_art_none.mat", 0.6f, 0.8f, "", true},      {0.25f, "cover_art_none.mat", 0.5f, 1.0f, "", true},
      {0.3f, "cover_art_none.mat", 0.4f, 0.8f, "Red", true},   {0.45f, "cover_art_none.mat", 0.1f, 0.2f, "Red", true},
      {0.5f, "cover_art_none.mat", 0.1f, 0.0f, "Red", false},  {2.4f, "cover_art_A.mat", 1.0f, 0.0f, "Red", false},
      {2.5f, "cover_art_A.mat", 1.0f, 0.0f, "Red", true},      {2.74f, "cover_art_A.mat", 0.52f, 0.96f, "Red", true},
      {2.76f, "cover_art_A.mat", 0.48f, 0.96f, "Blue", true},  {3.0f, "cover_art_A.mat", 0.48f, 0.0f, "Blue", false},
      {5.0f, "cover_art_A.mat", 1.0f, 0.0f, "Blue", true},
  };
  // The rows must run in rising time, as each poll builds on the last. The poll that ends a fade
  // leaves the front's alpha where the previous poll put it: 0.1 from 0.45 s is still there at 0.5
  // s, and 0.48 from 2.76 s at 3.0 s.
  for (const auto& s : steps) {
    At(s.t);
    SCOPED_TRACE(s.t);
    EXPECT_EQ(mPage.Fading(), s.fading);
    EXPECT_NEAR(Alpha(s.front), s.frontAlpha, 1e-3f);
    EXPECT_NEAR(Alpha("cover_art_bottom_fade_red.mat"), s.fadeAlpha, 1e-3f);
    EXPECT_EQ(Line(1), s.line1);
  }
  EXPECT_EQ(Line(2), "two") << "the second line shows the entry's second text";
  EXPECT_FALSE(Shows("cover_art_none.mesh")) << "the placeholder goes once its fade ends";
  EXPECT_TRUE(Shows("cover_art_A.mesh"));
  EXPECT_TRUE(Shows("cover_art_B.mesh"));
  EXPECT_EQ(Get<RndTex>("cover_art_A.tex")->Width(), 32);
  // The fade from blue wraps round to red.
  At(5.26f);
  // The third fade began at 5.0 s, so 5.26 s is just past its middle and the text has changed.
  EXPECT_EQ(Line(1), "Red");
  EXPECT_EQ(mPage.Current(), 0);
}

TEST_F(StoreMainPanelTest, ASingleEntryIsFadedToOnceAndStays) {
  Configure("(display_rate 2.0) (crossfade_duration 0.5) (content " + Entry("art/red.png_wii", "Only", "one") + ")");
  ASSERT_TRUE(ArtArrived());
  for (float t = 0.05f; t < 30.0f; t += 0.05f) At(t);
  EXPECT_FALSE(mPage.Fading());
  EXPECT_FALSE(Shows("cover_art_none.mesh"));
  // With two entries mesh A shows from the second fade on, so its being hidden after 30 s tells
  // that no second fade ran.
  EXPECT_FALSE(Shows("cover_art_A.mesh"));
  EXPECT_TRUE(Shows("cover_art_B.mesh"));
  EXPECT_EQ(Line(1), "Only");
}

TEST_F(StoreMainPanelTest, TheNextEntrysLateArtHoldsTheFadeUntilTheFrameItArrives) {
  // A large picture that comes slowly.
  mStore.Write("art/late.png_wii", StoreTestArt(64, 64, 90));
  // The fault is set before Configure, which is what makes the page ask for the picture.
  Server().SetFault(HttpsHost::kFaultSlow, "/art/late.png_wii");
  Configure("(display_rate 2.0) (crossfade_duration 0.5) (content " + Entry("art/red.png_wii", "Red", "one") +
            Entry("art/late.png_wii", "Late", "two") + ")");
  ASSERT_TRUE(FramesUntil([this] {
    // Holding the clock at 1.0 s until the red picture is in makes the first fade run from 1.0 to
    // 1.5 s.
    At(1.0f);
    return mPage.IsArtLoaded("art/red.png_wii");
  }));
  At(1.0f);
  At(1.5f);
  ASSERT_FALSE(mPage.Fading());
  ASSERT_FALSE(mPage.IsArtLoaded("art/late.png_wii")) << "the slow picture is still coming";
  bool sawFadeBeforeArt = false;
  ASSERT_TRUE(FramesUntil([&] {
    // The next fade was due at 3.5 s, so at 20 s only the missing art can hold it back. The page
    // is polled before the art is checked, so the poll that takes the picture in has to start the
    // fade as well.
    At(20.0f);
    sawFadeBeforeArt |= mPage.Fading() && !mPage.IsArtLoaded("art/late.png_wii");
    return mPage.IsArtLoaded("art/late.png_wii");
  }));
  EXPECT_FALSE(sawFadeBeforeArt);
  EXPECT_TRUE(mPage.Fading()) << "the fade starts in the frame the art arrives";
  // The end is counted from the real start, 20.0 + 0.5, not from the 3.5 s at which the fade was
  // due.
  EXPECT_NEAR(mPage.NextChange(), 20.5f, 1e-4f);
  EXPECT_EQ(mPage.Current(), 1);
}

TEST_F(StoreMainPanelTest, ArtThatIsNoPictureIsPassedOverAndArtThatFailsIsTheStoresError) {
  mStore.Write("art/bad.png_wii", "not a picture at all, only words");
  NoticeCatcher notices;
  Configure("(display_rate 2.0) (crossfade_duration 0.5) (content " + Entry("art/bad.png_wii", "Bad", "x") +
            Entry("art/blue.png_wii", "Blue", "two") + ")");
  ASSERT_TRUE(ArtArrived());
  // 0.4 s is past the middle of a fade begun at 0 s, so the text is already that of the entry
  // faded to.
  At(0.4f);
  EXPECT_EQ(Line(1), "Blue") << "the broken entry gives its place to the next";
  EXPECT_TRUE(mPanel.LoadOk());
  // No such file is in the store folder, so this download fails, whereas the one above arrived but
  // did not read as a picture.
  Configure("(display_rate 2.0) (crossfade_duration 0.5) (content " + Entry("art/missing.png_wii", "Gone", "x") + ")");
  ASSERT_TRUE(FramesUntil([this] {
    mPage.Poll();
    return !mPanel.LoadOk();
  }));
  EXPECT_EQ(ShownError(), 5);
}

TEST_F(StoreMainPanelTest, TheFrontPageSwallowsButtonsWhileTheStoreChecksOut) {
  // The same message is sent before, during and after the checkout. The checkout is started on the
  // store panel, not on the page, so the page's answer has to follow the store's state.
  ButtonDownMsg press(nullptr, kPadFaceBottom, kActionConfirm, 0);
  EXPECT_EQ(mPage.Handle(press, false).Type(), kDataUnhandled);
  mPanel.CheckOut(mPanel.FindOffer("s_echo"));
  EXPECT_EQ(mPage.Handle(press, false).Int(), 1);
  mPanel.CancelCheckout();
  EXPECT_EQ(mPage.Handle(press, false).Type(), kDataUnhandled);
}
