// The front end's menus as a player walks them with a game controller: the title's press opens the
// main menu, which lists only the screens the data root holds (training once one of its screens
// exists, credits once its screen does); training lists what it can reach and leads there; the
// options change the profile manager's volumes and the player's left-handed flip and show the
// save's state. Each screen at rest is drawn on the software rasteriser against a golden picture
// (tests/data/golden/menus_*.png; ZORA_UPDATE_GOLDEN=1 writes them afresh).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/MenuHands.h"
#include "frontend/ProfileMgr.h"
#include "frontend/shell/BandScreen.h"
#include "gameplay/BandUser.h"
#include "gameplay/GameplayOptions.h"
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
#include "ui/UILabel.h"

namespace {
// Passes a screen is left at rest before its picture, so that its highlight and the background's
// glide have settled.
constexpr int kStillPasses = 60, kDrawnPasses = 20;
int gMenuPad = -1;
std::string gMenuShots;
std::vector<std::string>& MenuLines() {
  static auto* sLines = new std::vector<std::string>;
  return *sLines;
}

// What a walk does on each screen: the entry to choose (or, on the options, the buttons to press
// in turn), and whether the screen's picture is taken once it is at rest.
struct MenuStep {
  const char* screen;
  const char* choose;       // an entry of the screen's menu, or nullptr
  const char* presses;      // buttons pressed one after the other ("a", "dpdown"), space apart
  const char* shot;         // the picture's name, or nullptr
};

std::vector<MenuStep> gWalk;

// The value the options show beside a row.
std::string OptionValue(const char* row) {
  UIScreen* screen = TheUI->CurrentScreen();
  UIPanel* panel = screen ? screen->FocusPanel() : nullptr;
  PanelDir* dir = panel ? panel->LoadedDir() : nullptr;
  UILabel* label = dir ? dir->Find<UILabel>(row, false) : nullptr;
  return label ? label->Text().c_str() : "-";
}

// The values the options show, "" on any other screen.
std::string OptionValues() {
  if (MenuScreenName() != "options_screen") return "";
  std::string values = "values";
  for (const char* row : {"music.lbl", "fx.lbl", "crowd.lbl", "lefty.lbl", "save.lbl"}) values += " " + OptionValue(row);
  return values;
}

class MenuWalker : public Task {
  OBJ_ABSTRACT_CLASS(MenuWalker)
  void Poll(float) override {
    // The manual clock moves a frame a pass, so that the menus' animations run as on the TV.
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 20000) TheDebug.Exit(2, true);
    if (mHands.Busy()) {
      mStill = 0;
      return;
    }
    if (mStep >= gWalk.size()) {
      MenuLines().push_back("ended on " + MenuScreenName());
      TheDebug.Exit(0, true);
      return;
    }
    const MenuStep& step = gWalk[mStep];
    if (MenuScreenName() != step.screen) {
      // The title, on the way to the first menu.
      if (MenuScreenName() == "title_screen") mHands.Choose("");
      return;
    }
    UIList* list = MenuList();
    if (list && list->IsScrolling()) return;
    // Drawn through OpenGL only in the passes before a picture, the others through null.
    if (step.shot && !mSeen && mStill == kStillPasses - kDrawnPasses) GXHostSetExecutor(kGXHostGL);
    if (mStill++ < kStillPasses) return;
    if (!mSeen) {
      mSeen = true;
      MenuLines().push_back(MenuScreenName() + ": " + MenuEntries());
      if (MenuScreenName() == "options_screen") MenuLines().push_back(OptionValues());
      if (step.shot) {
        const std::string path = gMenuShots + "/" + step.shot + ".png";
        MenuLines().push_back(std::string(step.shot) + (VIHostWriteScanout(path.c_str()) ? " shot" : " not shot"));
        GXHostSetExecutor(kGXHostNull);
      }
    }
    if (step.choose) {
      if (mHands.Choose(step.choose)) Next();
      return;
    }
    std::string presses = step.presses ? step.presses : "";
    size_t at = mPress;
    while (at < presses.size() && presses[at] == ' ') at++;
    if (at >= presses.size()) {
      Next();
      return;
    }
    size_t end = presses.find(' ', at);
    if (end == std::string::npos) end = presses.size();
    mButton = presses.substr(at, end - at);
    mPress = end;
    mHands.Hold(mButton.c_str());
    // The step is over with its last press, whatever screen the press leads to.
    if (presses.find_first_not_of(' ', mPress) == std::string::npos) Next();
  }
  void Next() {
    mStep++;
    mSeen = false;
    mPress = 0;
    mStill = 0;
  }

 public:
  MenuWalker() : mHands(gMenuPad, HostVirtualPadButton, OptionValues) {}
  MenuHands mHands;
  size_t mStep = 0, mPress = 0;
  int mPasses = 0, mStill = 0;
  bool mSeen = false;
  std::string mButton;
};
BEGIN_HANDLERS(MenuWalker)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(MenuWalker)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

// Screens that other parts of the front end bring, stood in for by empty ones.
std::vector<const char*> gStandIns;
// Screens of the data root renamed out of the menus' sight before the walk, as if the data root
// had none of them.
std::vector<const char*> gHidden;

void StartWalk() {
  gMenuPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  GXHostSetExecutor(kGXHostNull);
  for (const char* name : gStandIns) {
    if (!ObjectDir::sMainDir->FindObject(name, false)) (new BandScreen)->SetName(name, ObjectDir::sMainDir);
  }
  for (const char* name : gHidden) {
    if (Cvn::Object* screen = ObjectDir::sMainDir->FindObject(name, false)) {
      screen->SetName((std::string(name) + "_hidden").c_str(), ObjectDir::sMainDir);
    }
  }
  TheTaskMgr.Start(new MenuWalker, kTaskUISeconds, 0);
}

void RecordWalk() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : MenuLines()) out << line << "\n";
  BandUser* user = TheInputMgr ? TheInputMgr->GetUser() : nullptr;
  GameplayOptions* options = user ? user->GetGameplayOptions() : nullptr;
  out << "music " << TheFrontEndProfileMgr.GetMusicVolume() << " fx " << TheFrontEndProfileMgr.GetFxVolume()
      << " crowd " << TheFrontEndProfileMgr.GetCrowdVolume() << " lefty " << (options ? int(options->GetLefty()) : -1)
      << "\n";
}

std::vector<std::string> Walk(const TempDir& dir) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  MenuLines().clear();
  gMenuShots = dir.Path();
  return RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str()},
                         RecordWalk, 0, "", StartWalk);
}
// The walk's picture of that name against its golden one.
void ExpectMenuPicture(const TempDir& dir, const char* name) {
  GXHostImage img = ReadAppShot(dir.File(std::string(name) + ".png"));
  ASSERT_EQ(img.width, 608) << name;
  EXPECT_TRUE(MatchesGolden(name, img, 4, 0.01));
}
}  // namespace

TEST(MainMenu, TheTitleOpensTheMainMenuWhichListsOnlyTheScreensThereAre) {
  TempDir dir;
  gStandIns = {};
  gHidden = {"tutorial_screen", "practice_screen", "drum_trainer_screen", "free_drum_screen", "calibration_screen",
             "credits_screen", "finding_screen"};
  gWalk = {{"main_menu_screen", nullptr, "b", "menus_main"}};
  std::vector<std::string> lines = Walk(dir);
  // Without a training screen, the credits or going online, their entries are left out; back
  // returns to the title.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "main_menu_screen: main_quickplay main_story main_store main_accomplishments main_leaderboards main_friends main_options",
                       "menus_main shot", "ended on title_screen", "music 11 fx 11 crowd 11 lefty 0"}));
  gHidden = {};
  ExpectMenuPicture(dir, "menus_main");
}

TEST(MainMenu, TrainingListsTheScreensThatExistAndLeadsToThem) {
  TempDir dir;
  gStandIns = {};
  gWalk = {{"main_menu_screen", "main_training", nullptr, nullptr},
           {"training_screen", "training_calibration", nullptr, "menus_training"},
           {"calibration_screen", nullptr, nullptr, nullptr}};
  std::vector<std::string> lines = Walk(dir);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "main_menu_screen: main_quickplay main_story main_training main_store main_accomplishments "
                       "main_leaderboards main_friends main_options main_credits main_online",
                       "training_screen: training_tutorials training_practice training_drum_trainer training_free_drum "
                       "training_calibration",
                       "menus_training shot",
                       "calibration_screen: ", "ended on calibration_screen", "music 11 fx 11 crowd 11 lefty 0"}));
  ExpectMenuPicture(dir, "menus_training");
}

TEST(MainMenu, TheOptionsChangeTheVolumesAndTheLeftHandedFlip) {
  TempDir dir;
  gStandIns = {};
  // Music: confirm from the last step wraps round to 0, then right raises it to 1; effects: the
  // option button lowers it twice; the flip turned on; then back to the main menu. The save is
  // the autoload's, made as the run started.
  gWalk = {{"main_menu_screen", "main_options", nullptr, nullptr},
           {"options_screen", nullptr, "a dpright dpdown x x dpdown dpdown a", nullptr},
           {"options_screen", nullptr, "b", "menus_options"}};
  std::vector<std::string> lines = Walk(dir);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "main_menu_screen: main_quickplay main_story main_training main_store main_accomplishments "
                       "main_leaderboards main_friends main_options main_credits main_online",
                       "options_screen: ", "values 11 11 11 Off Autosave on", "options_screen: ",
                       "values 1 9 11 On Autosave on", "menus_options shot", "ended on main_menu_screen",
                       "music 1 fx 9 crowd 11 lefty 1"}));
  ExpectMenuPicture(dir, "menus_options");
}
