// Going online from the main menu as a player does with a game controller: with no online
// service to reach, the finding screen says so and offers to try again; back returns to the main
// menu. Then the matchmaking screen of the data root: the player's slot offers joining, his
// confirm takes it and it shows him ready, and his start goes on to song selection. Both screens at rest are drawn on the software
// rasteriser against golden pictures (tests/data/golden/online_*.png; ZORA_UPDATE_GOLDEN=1 writes
// them afresh).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/MenuHands.h"
#include "frontend/matchmaking/MatchmakingScreen.h"
#include "frontend/matchmaking/MatchmakingSlot.h"
#include "frontend/shell/UIEventMgr.h"
#include "online/Invitations.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "script/Task.h"
#include "sdk/gx/GXHost.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"

namespace {
constexpr int kOnlineStill = 60, kOnlineDrawn = 20;
int gOnlinePad = -1;
std::string gOnlineShots;
std::vector<std::string>& OnlineLines() {
  static auto* sLines = new std::vector<std::string>;
  return *sLines;
}

std::string PanelText(const char* panel, const char* label) {
  auto* p = ObjectDir::sMainDir->Find<UIPanel>(panel, false);
  UILabel* l = p && p->LoadedDir() ? p->LoadedDir()->Find<UILabel>(label, false) : nullptr;
  return l ? l->Text().c_str() : "-";
}

std::string SlotOptions() {
  auto* screen = ObjectDir::sMainDir->Find<MatchmakingScreen>("matchmaking_screen", false);
  std::string out = "slots";
  for (MatchmakingSlot* s : screen ? screen->Slots() : std::vector<MatchmakingSlot*>()) out += std::string(" ") + s->GetOption().Str();
  return out;
}

// What a press may change besides: the slots, and a dialog up or answered.
std::string SlotsAndDialog() {
  return SlotOptions() + (TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent() ? " dialog" : "");
}

class OnlineWalker : public Task {
  OBJ_ABSTRACT_CLASS(OnlineWalker)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 20000) {
      OnlineLines().push_back("gave up on " + MenuScreenName() + ": " + PanelText("finding_panel", "presence.lbl") + " / " +
                              PanelText("finding_panel", "retry.lbl") + ", event " +
                              (TheUIEventMgr ? TheUIEventMgr->CurrentEvent().Str() : ""));
      TheDebug.Exit(2, true);
    }
    if (mHands.Busy()) {
      mStill = 0;
      return;
    }
    const std::string on = MenuScreenName();
    switch (mStep) {
      case 0:  // through the title to the main menu's "online"
        if (on == "title_screen") mHands.Choose("");
        if (on == "main_menu_screen" && !(MenuList() && MenuList()->IsScrolling()) && mHands.Choose("main_online")) mStep++;
        return;
      case 1:  // going online brings the connection up; its log-in fails: the loss is told and
               // answered, then the finding screen at rest, and back
        if (on != "finding_screen") return;
        if (TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent()) {
          if (!Still(false)) return;
          OnlineLines().push_back(std::string("dialog ") + TheUIEventMgr->CurrentEvent().Str());
          mHands.Hold("a");
          return;
        }
        if (PanelText("finding_panel", "retry.lbl").empty() || !Still(true)) return;
        OnlineLines().push_back("finding: " + PanelText("finding_panel", "presence.lbl") + " / " +
                                PanelText("finding_panel", "retry.lbl"));
        Shot("online_finding");
        mHands.Hold("b");
        mStep++;
        return;
      case 2:  // back on the main menu; the matchmaking screen is gone to directly
        if (on != "main_menu_screen" || !Still(false)) return;
        OnlineLines().push_back("back on " + on);
        TheUI->GotoScreen(ObjectDir::sMainDir->Find<UIScreen>("matchmaking_screen", false), false, false);
        mStep++;
        return;
      case 3:  // the player's slot offers joining; confirm takes it
        if (on != "matchmaking_screen" || !Still(false)) return;
        OnlineLines().push_back(SlotOptions());
        mHands.Hold("a");
        mStep++;
        return;
      case 4:
        if (!Still(true)) return;
        OnlineLines().push_back(SlotOptions());
        OnlineLines().push_back("status: " + PanelText("matchmaking_panel", "status.lbl"));
        Shot("online_matchmaking");
        // The leader's start: the console agrees with itself and goes on to song selection.
        mHands.Hold("start");
        mStep++;
        return;
      case 5:
        if (on == "matchmaking_screen" || !Still(false)) return;
        OnlineLines().push_back("went on to " + on);
        TheDebug.Exit(0, true);
        return;
    }
  }
  // The screen has been at rest long enough; drawn through OpenGL in the passes before a picture.
  bool Still(bool picture) {
    if (picture && mStill == kOnlineStill - kOnlineDrawn) GXHostSetExecutor(kGXHostGL);
    if (mStill++ < kOnlineStill) return false;
    mStill = 0;
    return true;
  }
  void Shot(const char* name) {
    const std::string path = gOnlineShots + "/" + name + ".png";
    OnlineLines().push_back(std::string(name) + (VIHostWriteScanout(path.c_str()) ? " shot" : " not shot"));
    GXHostSetExecutor(kGXHostNull);
  }

 public:
  OnlineWalker() : mHands(gOnlinePad, HostVirtualPadButton, SlotsAndDialog) {}
  MenuHands mHands;
  int mStep = 0, mPasses = 0, mStill = 0;
};
BEGIN_HANDLERS(OnlineWalker)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(OnlineWalker)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

// An accepted invitation whose session the online service no longer has, then one whose session
// is not the one it named: each is told in its dialog over the main menu, and confirm goes on.
class InviteFailureWalker : public Task {
  OBJ_ABSTRACT_CLASS(InviteFailureWalker)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 20000) {
      OnlineLines().push_back("gave up on " + MenuScreenName() + " at step " + std::to_string(mStep));
      TheDebug.Exit(2, true);
    }
    if (mHands.Busy()) return;
    const std::string on = MenuScreenName();
    const bool dialog = TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent();
    if (mStep == 0 && on == "title_screen") mHands.Choose("");
    if (on != "main_menu_screen" || (MenuList() && MenuList()->IsScrolling())) return;
    if (mStep < 2 && !dialog) {
      // The invitations service's word once the session searcher looked the session up.
      TheInvitations.Export(Message(Symbol("invite_accepted"), 0, 0, mStep + 1), true);
      mStep += 10;
      return;
    }
    if (mStep >= 10 && dialog && ++mStill > kOnlineStill) {
      mStill = 0;
      OnlineLines().push_back(std::string(TheUIEventMgr->CurrentEvent().Str()) + ": " +
                              PanelText("event_dialog_panel", "title.lbl") + ": " +
                              PanelText("event_dialog_panel", "message.lbl"));
      mHands.Hold("a");
      mStep -= 9;
      return;
    }
    if (mStep == 2 && !dialog) {
      OnlineLines().push_back("on " + on);
      TheDebug.Exit(0, true);
    }
  }

 public:
  InviteFailureWalker() : mHands(gOnlinePad, HostVirtualPadButton, SlotsAndDialog) {}
  MenuHands mHands;
  int mStep = 0, mPasses = 0, mStill = 0;
};
BEGIN_HANDLERS(InviteFailureWalker)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(InviteFailureWalker)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

// The walker's pad, and the walker on the UI's clock.
template <class Walker>
void StartWalker() {
  gOnlinePad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  GXHostSetExecutor(kGXHostNull);
  TheTaskMgr.Start(new Walker, kTaskUISeconds, 0);
}
void StartOnline() { StartWalker<OnlineWalker>(); }
void StartInviteFailures() { StartWalker<InviteFailureWalker>(); }

void RecordOnline() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : OnlineLines()) out << line << "\n";
}

void ExpectOnlinePicture(const TempDir& dir, const char* name) {
  GXHostImage img = ReadAppShot(dir.File(std::string(name) + ".png"));
  ASSERT_EQ(img.width, 608) << name;
  EXPECT_TRUE(MatchesGolden(name, img, 4, 0.01));
}
}  // namespace

TEST(OnlineScreens, GoingOnlineWithoutTheServiceSaysSoAndThePlayerJoinsHisSlot) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  OnlineLines().clear();
  gOnlineShots = dir.Path();
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str()}, RecordOnline, 0, "",
      StartOnline);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "dialog lost_connection",
                       "finding: The online service cannot be reached. / Confirm: try again    Back: main menu",
                       "online_finding shot", "back on main_menu_screen", "slots join no_instrument no_instrument no_instrument",
                       "slots ready no_instrument no_instrument no_instrument",
                       "status: Leader: press start to pick a song", "online_matchmaking shot",
                       "went on to song_select_screen"}));
  ExpectOnlinePicture(dir, "online_finding");
  ExpectOnlinePicture(dir, "online_matchmaking");
}

TEST(OnlineScreens, AnAcceptedInvitationWhoseSessionHasEndedOrDoesNotMatchIsToldInADialog) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  OnlineLines().clear();
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str()}, RecordOnline, 0, "",
      StartInviteFailures);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "invite_session_ended: Game Invitation: The session you were invited to has ended.",
                       "invite_not_valid: Game Invitation: This invitation cannot be accepted.", "on main_menu_screen"}));
}
