// The UI manager as the object "ui": its start-up from the "ui" block (and what a block without
// its required keys gets), the messages that reach its type, the low-frame-rate mode, resources by
// file, the navigation helpers, and the HOME button opening the HOME menu where the screen allows.
#include "UITestUtil.h"

#include "platform/JoypadClient.h"
#include "platform/JoypadMsgs.h"
#include "platform/PlatformMgr.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"

namespace {

TEST_F(UITest, TheManagerIsTheObjectUiWithItsCameraLightAndClasses) {
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("ui", false), &mUI);
  EXPECT_EQ(ThePlatformUI(), &mUI);
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("[ui.cam]", false), mUI.GetCam());
  EXPECT_EQ(mUI.GetCam()->LocalXfm().v, Vector3(0, -900, 0));
  EXPECT_EQ(mUI.GetCam()->NearPlane(), 10.0f);
  EXPECT_EQ(mUI.GetCam()->ZRange().y, 1.0f);
  EXPECT_EQ(mUI.GetEnv()->AmbientColor().r, 1.0f);
  EXPECT_EQ(mUI.GetJoypadClient(), nullptr);
  EXPECT_EQ(UIComponent::sSelectFrames, 3);
  for (const char* cls : {"UIScreen", "UIPanel", "PanelDir", "UIComponent"}) {
    EXPECT_TRUE(Cvn::Object::RegisteredFactory(Symbol(cls))) << cls;
  }
  mUI.UseJoypad(true, true);
  ASSERT_NE(mUI.GetJoypadClient(), nullptr);
  // With auto repeat requested, bits 12 to 15 of the mask are set and no others.
  EXPECT_EQ(mUI.GetJoypadClient()->RepeatMask(), 0xF000);
  // The message with 0 removes the client again, so the getter returns null as it did after
  // start-up.
  Send(&mUI, {S("use_joypad"), DataNode(0)});
  EXPECT_EQ(mUI.GetJoypadClient(), nullptr);
}

// Runs without the fixture, whose manager is already started from a full block. It therefore
// supplies its own configuration and swaps the global manager by hand.
TEST(UIManagerStart, WithoutItsRequiredKeysTheManagerSaysSoAndStartsWithDefaults) {
  ScopedConfig config("(objects (UIComponent (types)) (Cam (types)) (Environ (types)) (Trans (types)))"
                      " (ui (cam (fov 40))) (rnd (shadow_plane 0 0 1 0))");
  RndTransformable::Init();
  NoticeCatcher notices;
  // The previous global is kept and put back at the end, after the local manager has been
  // terminated and destroyed with its scope.
  UIManager* old = TheUI;
  {
    UIManager ui;
    TheUI = &ui;
    ui.Init();
    for (const char* key : {"enable_auto_repeat", "use_joypad", "far", "env", "select_frames"}) {
      EXPECT_TRUE(notices.Saw(key)) << key;
    }
    // The block gives the angle in degrees and the camera holds radians: 40 becomes about 0.698.
    // This key is present, so it must be honoured although the others are missing.
    EXPECT_EQ(ui.GetCam()->YFov(), 40.0f * 0.017453292f);
    EXPECT_EQ(ui.GetJoypadClient(), nullptr);
    // A select still ends.
    EXPECT_EQ(UIComponent::sSelectFrames, 1);
    ui.Terminate();
  }
  TheUI = old;
}

TEST_F(UITest, TheTypeOfTheManagerAnswersWhatOthersSendAndThenTheCurrentScreen) {
  // The handler stores its argument in a global variable and returns 5, which lets the test check
  // both that it ran and that its result came back.
  DataArray* type = DataReadString("(ui (microphones_changed ($pulled) {set $ui_mics_pulled $pulled} 5))");
  mUI.SetTypeDef(type->Array(0));
  type->Release();
  *DataVariable("ui_mics_pulled") = DataNode(-1);
  EXPECT_EQ(Send(&mUI, {S("microphones_changed"), DataNode(1)}, false).Int(), 5);
  EXPECT_EQ(DataVariable("ui_mics_pulled")->Int(), 1);
  // Nobody answers: unhandled, quietly.
  EXPECT_EQ(Send(&mUI, {S("cheat_invoked"), DataNode(0)}, false).Type(), kDataUnhandled);
  MakeFlow();
  mUI.GotoScreen(mScreenA, false, false);
  Frame();
  // The type defines no has_panel handler, so this answer comes by way of the current screen,
  // which exists only after the goto and a frame.
  EXPECT_EQ(Send(&mUI, {S("has_panel"), DataNode(static_cast<Cvn::Object*>(mP))}, false).Int(), 1);
  EXPECT_EQ(Send(&mUI, {S("focus_name")}, false).LiteralStr(), std::string("p1"));
}

TEST_F(UITest, TheLowFrameRateModeIsSetByMessageAndClearedByAGoto) {
  // Without an argument the message switches the mode on; an argument sets it on or off.
  EXPECT_EQ(Send(&mUI, {S("set_low_frame_rate")}).Int(), 0);
  EXPECT_TRUE(mUI.GetLowFrameRate());
  Send(&mUI, {S("set_low_frame_rate"), DataNode(0)});
  EXPECT_FALSE(mUI.GetLowFrameRate());
  Send(&mUI, {S("set_low_frame_rate"), DataNode(1)});
  EXPECT_TRUE(mUI.GetLowFrameRate());
  // Even a goto to no screen clears the mode.
  mUI.GotoScreen(nullptr, false, false);
  EXPECT_FALSE(mUI.GetLowFrameRate());
}

TEST_F(UITest, IsResourceTellsWhetherAClassTypeNamesTheFile) {
  struct Case {
    const char* file;
    const char* cls;
    int is;
  };
  // The file that was never written still counts, so the answer comes from the types' file names
  // and not from the disk. The path must match in full, and the class must be the one asked about.
  for (const Case& c : {Case{"ui/res/button.vesk", "UIComponent", 1}, Case{"ui/res/never_written.vesk", "UIComponent", 1},
                        Case{"res/button.vesk", "UIComponent", 0}, Case{"ui/res/button.vesk", "UIPanel", 0}}) {
    EXPECT_EQ(Send(&mUI, {S("is_resource"), DataNode(c.file), S(c.cls)}).Int(), c.is) << c.file << " " << c.cls;
  }
}

TEST_F(UITest, ThePressesOfASelectionGiveItsDirection) {
  struct Case {
    JoypadAction action;
    JoypadButton button;
    const char* type;
    bool vertical;
    int dir;
  };
  // The result is -1 for up or left, 1 for down or right, and 0 where the press does not lie along
  // the selection's axis, such as left on a vertical one.
  const Case cases[] = {
      {kActionNavUp, kPadDUp, "remote", true, -1},      {kActionNavDown, kPadDDown, "remote", true, 1},
      {kActionNavLeft, kPadDLeft, "remote", true, 0},   {kActionNavLeft, kPadDLeft, "remote", false, -1},
      {kActionNavRight, kPadDRight, "remote", false, 1}, {kActionNavUp, kPadDUp, "remote", false, 0},
      // Up and down move a horizontal selection for a left-handed type's d-pad presses only.
      {kActionNavUp, kPadDUp, "guitar", false, -1},     {kActionNavDown, kPadDDown, "guitar", false, 1},
      {kActionNavDown, kPadLStickDown, "guitar", false, 0}, {kActionNavDown, kPadDDown, "none", false, 0},
      {kActionConfirm, kPadFaceBottom, "guitar", false, 0},
  };
  for (const Case& c : cases) {
    ButtonDownMsg msg(nullptr, c.button, c.action, 0);
    EXPECT_EQ(ScrollDirection(msg, Symbol(c.type), c.vertical), c.dir)
        << c.action << " " << c.button << " " << c.type << " " << c.vertical;
  }
  EXPECT_EQ(PageDirection(kActionPageUp), -1);
  EXPECT_EQ(PageDirection(kActionPageDown), 1);
  EXPECT_EQ(PageDirection(kActionNavUp), 0);
  // Only actions 6 to 9 count as navigation; the loop also checks the neighbours 5 and 10.
  for (int a = 0; a < 12; a++) EXPECT_EQ(IsNavAction(a), a >= 6 && a <= 9) << a;
}

TEST_F(UITest, TheHomeButtonOpensTheHomeMenuWhereTheScreenAllowsIt) {
  MakeFlow();
  HomeMenu* menu = ThePlatformMgr.GetHomeMenu();
  // This is the action code of the message; the button sent with it is kPadR3.
  const int kHome = 14;
  // The screen that forbids the menu comes first, then the one that allows it. Settling lets each
  // transition finish before the permission is read.
  for (UIScreen* screen : {mScreenC, mScreenA}) {
    mUI.GotoScreen(screen, false, false);
    Settle();
    bool allowed = screen == mScreenA;
    ASSERT_EQ(mUI.GetHomeMenuAllowed(), allowed);
    ThePlatformMgr.Handle(ButtonDownMsg(nullptr, kPadR3, kHome, 0), false);
    ThePlatformMgr.Handle(ButtonUpMsg(nullptr, kPadR3, kHome, 0), false);
    EXPECT_EQ(menu->IsActive(), allowed) << screen->Name();
    // Either the menu opens or the ban icon appears, so the two expectations are opposites.
    EXPECT_EQ(menu->BanIconActive(), !allowed) << screen->Name();
    // Both are cleared for the next round; otherwise the ban icon from the first screen would
    // still be active on the second.
    menu->SetHomeMenuActive(false);
    menu->ActivateBanIcon(false);
  }
}

}  // namespace
