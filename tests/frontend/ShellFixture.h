// What the front-end shell's tests share: a configuration of menu screens, shared panels, UI events
// and joypads read as "config/shell.dta"; a disc whose panel scenes are written by the engine's
// own save code; the band's users on pads that tests connect as remotes, guitars or drum kits;
// the session, session manager and set list doubles; a synchroniser double the shell makes at its
// start-up; and a band UI of the test's own as TheUI, on a frozen clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bandobjects/BackgroundDir.h"
#include "frontend/shell/BandScreen.h"
#include "frontend/shell/BandUI.h"
#include "frontend/shell/EventDialogPanel.h"
#include "frontend/shell/HelpBarPanel.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/PassiveMessagesPanel.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/SessionDoubles.h"
#include "platform/Joypad.h"
#include "platform/JoypadMsgs.h"
#include "platform/Paths.h"
#include "platform/PlatformMgr.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Env.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "sdk/os/OS.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "support/TempDisc.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "ui/UILabel.h"
#include "ui/UIMessages.h"
#include "util/LoadMgr.h"

// The help bar's items confirm, cancel, option and waiting have one icon each, play one per
// instrument type; passive messages show for 3 s.
// Screens: main (the main panel, its help bar configuration, the background, a view), options
// (pushed over main, with a help bar of its own), bare (no type's help bar), and the in-game screen
// game. The main screen vetoes the event "note" ("allow_event") and keeps its presses' count and
// last action. The dialogs: alert and note (their helpbar,
// their answers counted in $dialog_presses), pad_lost; the transition go_b goes to screen_b and is
// over at screen_c, its init keeping its argument in $go_b_arg. The UI's script keeps an
// accepted invitation's answer in $invite_answer.
inline const char* kShellTestConfig = R"(
#define TRACK_SYMBOLS (drum bass guitar vocals none)
#define CHAR_INSTRUMENT_SYMBOLS (drum guitar mic none)
#define SCORE_TYPE_SYMBOLS (drum bass guitar vocals harmony band)
#define DIFF_SYMBOLS (easy medium hard expert)
(story (default_difficulty 1))
(objects
   (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Cam (types)) (Environ (types))
   (Mesh (types)) (Mat (types)) (Group (types)) (Text (types)) (PanelDir (types)) (UITrigger (types))
   (UILabel (types)) (UIButton (types)) (UIList (types)) (UISlider (types)) (UIColor (types))
   (BackgroundDir (types))
   (UIComponent (select_frames 3) (types))
   (UIScreen (types (game (panels panel_game))))
   (BandScreen
      (types
         (main (panels panel_main background_panel) (focus panel_main) (background_view main_view)
            (helpbar ((confirm helpbar_select) (cancel helpbar_back)))
            (allow_event ($event) {!= $event note})
            (button_down ($user $button $action $pad)
               {set $screen_presses {+ $screen_presses 1}}
               {set $last_action $action}
               1))
         (options (panels panel_options) (helpbar ((confirm helpbar_choose))) (show_helpbar_during_transition 1))
         (main_b (panels panel_main) (helpbar ((cancel helpbar_back))))
         (bare (panels panel_bare))
         (other (panels panel_other background_panel) (background_view other_view))))
   (UIPanel
      (types
         (main (file "main.vesk"))
         (options (file "options.vesk"))
         (bare (file "bare.vesk"))
         (other (file "other.vesk"))
         (game (file "game.vesk"))
         (plain)))
   (EventDialogPanel (types (event_dialog (file "dialog.vesk"))))
   (HelpBarPanel
      (types
         (helpbar (file "helpbar.vesk"))
         ; steps that do not divide 50, and a quick alternation
         (helpbar_odd (file "helpbar.vesk") (fade_anim_speed 7) (switch_frames 40))))
   (PassiveMessagesPanel
      (types
         (passive (file "passive.vesk") (msg_duration 3000))
         (passive_untimed (file "passive.vesk")))))
(ui
   (enable_auto_repeat 0)
   (use_joypad 0)
   (cam (fov 30.0) (near 10.0) (far 2000.0) (y -900.0) (z-range 0.0 1.0))
   (env (ambient 1.0 1.0 1.0))
   ; an accepted invitation's answer, as the script hears it
   (invite_accepted ($zero $none $failure) {set $invite_answer $failure} 1)
   (ui_event_mgr
      (dialog_events
         (alert
            (helpbar ((confirm helpbar_ok)))
            (init ($what) {set $alert_arg $what})
            (button_down ($user $button $action $pad) {set $dialog_presses {+ $dialog_presses 1}} 1))
         (note (init {set $note_inits {+ $note_inits 1}}))
         (pad_lost (init ($user) {set $pad_lost_user $user}))
         (remote_exit)
         (disband (init ($error) {set $disband_error $error}))
         (disband_error (init ($error) {set $disband_error $error}))
         (lost_connection (init ($cable) {set $lost_connection_arg $cable}))
         (disc_error)
         (data_error (init ($a $b) {set $data_error_a $a} {set $data_error_b $b}))
         (game_invite (init ($sender $text $game) {set $invite_game $game}))
         (sign_out))
      (transition_events
         (go_b (next_screen screen_b) (destination_screen screen_c) (init ($x) {set $go_b_arg $x}))
         (go_nowhere (next_screen no_such_screen)))))
(helpbar
   (drum_icon_width 20)
   (vocal_icon_width 24)
   (guitar_icon_width 22)
   (label_space 3)
   (anim_speed 5)
   (switch_frames 100)
   (widgets ((confirm 0 1) (cancel 1 1) (option 0 1) (waiting 3 1) (play 2 0)))
   (height_grp height.grp)
   (bar_fade_grp bar_fade.grp))
(joypad
   (threshold 0.5)
   (ignore)
   (controllers
      (none (detect (type 0)) (lefty_flip 0))
      (unknown (detect (type -1)) (lefty_flip 0))
      (remote (detect (type 18)) (lefty_flip 0))
      (guitar (detect (type 22)) (lefty_flip 1))
      (drum (detect (type 23)) (lefty_flip 0)))
   (button_meanings (none) (unknown) (remote) (guitar) (drum))
   (instrument_mapping (none 3) (unknown 3) (remote 1) (guitar 1) (drum 0)))
(rnd (shadow_plane 0 0 1 0))
)";

// A session that can be missing (disabled) or busy, and counts its leavings.
class ShellSession : public SessionDouble {
 public:
  bool IsDisabled() const override { return mDisabled; }
  bool IsBusy() const override { return mBusy; }
  void Disconnect() override { mDisconnects++; }
  bool mDisabled = false;
  bool mBusy = false;
  int mDisconnects = 0;
};

// The test's modes beside the shipped ones: a ranked head-to-head and a local-network one.
inline const char* kShellTestModes = "(h2h_ranked (parent_mode h2h) (ranked 1)) (lan_play (parent_mode quickplay) (local_network 1))";

// Records every screen change it is told of and answers as a test sets it.
class NetSyncDouble : public NetSync {
 public:
  struct Sent {
    Transition kind;
    std::string screen;
    bool force, back;
    bool operator==(const Sent& o) const {
      return kind == o.kind && screen == o.screen && force == o.force && back == o.back;
    }
  };
  void Poll() override { mPolls++; }
  DataNode HandleUIMsg(DataArray* msg) override { return DataNode(kDataUnhandled, 0); }
  bool IsTransitionAllowed(UIScreen* screen) const override {
    return mAllow && (!TheUIEventMgr || TheUIEventMgr->IsTransitionAllowed(screen));
  }
  void SendStartTransition(Transition kind, UIScreen* screen, bool force, bool back) override {
    mSent.push_back({kind, screen && screen->Name() ? screen->Name() : "", force, back});
  }
  bool IsBlockingTransition() const override { return mBlocking; }
  bool IsBlockingEvent(Symbol) const override { return false; }
  bool IsEnabled() const override { return mUIState == 1; }
  int GetUIState() const override { return mUIState; }
  void Disable() override { mUIState = 0; }
  void DisableAndGoto(UIScreen* screen) override {
    mGotos.push_back(screen ? screen->Name() : "");
    if (TheUI && screen) TheUI->GotoScreen(screen, false, false);
  }

  bool mAllow = true;
  bool mBlocking = false;
  int mUIState = 0;
  int mPolls = 0;
  std::vector<Sent> mSent;
  std::vector<std::string> mGotos;
};

class ShellTest : public testing::Test {
 protected:
  ShellTest()
      : mConfig((std::string(kShellTestConfig) + ShippedModesConfig(kShellTestModes)).c_str(), "config/shell.dta"),
        mOldUI(TheUI),
        mOldBandUI(TheBandUI),
        mOldCache(DirLoader::CacheMode()) {
    OSSetManualClock(true);
    TheTaskMgr.Init();
    DirLoader::SetCacheMode(false);
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndTransformable);
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndText);
    // The meta panel's, for the shell's classes.
    REGISTER_OBJ_FACTORY(BandScreen);
    REGISTER_OBJ_FACTORY(EventDialogPanel);
    REGISTER_OBJ_FACTORY(HelpBarPanel);
    REGISTER_OBJ_FACTORY(PassiveMessagesPanel);
    JoypadInitCommon(SystemConfig(Symbol("joypad")));
    mUsers = new BandUserMgr;
    TheBandUserMgr = mUsers;
    SetTheUserMgr(mUsers);
    TheNetSession = &mSession;
    TheSessionMgr = &mSessionMgr;
    MetaPerformer::SetCurrent(&mSet);
    mSavedMode = TheGameMode;
    mMode = std::make_unique<GameMode>();
    TheGameMode = mMode.get();
    mMode->SetMode(Symbol("quickplay"));
    for (const char* v : {"dialog_presses", "screen_presses", "note_inits"}) *DataVariable(v) = DataNode(0);
    mOldServices = TheShellNetServices;
    TheShellNetServices.makeNetSync = [] { return static_cast<NetSync*>(new NetSyncDouble); };
    TheShellNetServices.isLoginMandatory = [] { return sLoginMandatory; };
    TheShellNetServices.forceLogout = [] { sLogouts++; };
    TheShellNetServices.serverLogout = [] { sServerLogouts++; };
    sLoginMandatory = true;
    sLogouts = sServerLogouts = 0;
    TheUI = &mUI;
    TheBandUI = &mUI;
    mUI.Init();
  }
  ~ShellTest() override {
    for (auto it = mMade.rbegin(); it != mMade.rend(); ++it) delete *it;
    mMade.clear();
    mUI.Terminate();
    TheUI = mOldUI;
    TheBandUI = mOldBandUI;
    TheShellNetServices = mOldServices;
    TheGameMode = mSavedMode;
    mMode.reset();
    MetaPerformer::SetCurrent(nullptr);
    TheNetSession = nullptr;
    TheSessionMgr = nullptr;
    BandUserMgrTerminate();
    for (int p = 0; p < kNumJoypads; p++) *JoypadGetPadData(p) = JoypadData();
    JoypadTerminateCommon();
    TheTaskMgr.Terminate();
    OSSetManualClock(false);
    DirLoader::SetCacheMode(mOldCache);
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  }

  NetSyncDouble& Sync() { return *static_cast<NetSyncDouble*>(TheNetSync); }

  // A new object of the class named in the main directory, with a type; deleted after the test.
  template <class T>
  T* Make(const char* name, const char* type = nullptr) {
    T* t = dynamic_cast<T*>(Cvn::Object::NewObject(T::StaticClassName()));
    EXPECT_NE(t, nullptr) << T::StaticClassName().Str();
    t->SetName(name, ObjectDir::sMainDir);
    if (type) t->SetType(Symbol(type));
    mMade.push_back(t);
    return t;
  }

  // A panel directory of the class, named after its file, holding labels, groups and components
  // of those names (".lbl" names are labels, ".grp" groups), written by the engine's own save code.
  template <class D = PanelDir>
  void SaveScene(const char* file, const std::vector<const char*>& objects) {
    D* dir = new D;
    dir->SetName(FileGetBase(file), dir);
    for (const char* name : objects) {
      const std::string n = name;
      if (n.find(".grp") != std::string::npos) {
        (new RndGroup)->SetName(name, dir);
        continue;
      }
      UIComponent* c = n.find(".lbl") != std::string::npos ? new UILabel : new UIComponent;
      c->SetName(name, dir);
    }
    std::filesystem::create_directories(std::filesystem::path(mDisc.File(file)).parent_path());
    EXPECT_TRUE(DirLoader::SaveObjects(file, dir)) << file;
    delete dir;
  }

  // The shared panels (help bar, event dialog and the three indicators), the screens' panels and
  // the screens main, options, bare and other; a background of two views.
  void MakeShell(bool withDialog = true) {
    SaveScene("config/helpbar.vesk", {"confirm_text.lbl", "cancel_text.lbl", "option_text.lbl", "waiting_text.lbl",
                                      "confirm_icon.lbl", "cancel_icon.lbl", "play_text.lbl", "play_icon_fret.lbl",
                                      "play_icon_drum.lbl", "play_icon_vocal.lbl", "play.grp", "height.grp"});
    SaveScene("config/passive.vesk", {"message.lbl"});
    SaveScene("config/dialog.vesk", {"title.lbl", "ok.btn"});
    SaveScene("config/main.vesk", {"play.btn", "quit.btn"});
    SaveScene("config/options.vesk", {"opt.btn"});
    SaveScene("config/bare.vesk", {"bare.btn"});
    SaveScene("config/other.vesk", {"other.btn"});
    mHelpBar = Make<HelpBarPanel>("helpbar", "helpbar");
    if (withDialog) mDialog = Make<EventDialogPanel>("event_dialog_panel", "event_dialog");
    mBusy = Make<UIPanel>("network_busy_panel", "plain");
    mLoading = Make<UIPanel>("content_loading_panel", "plain");
    mPassive = Make<PassiveMessagesPanel>("passive_messages_panel", "passive");
    mHelpBar->CheckLoad();
    if (mDialog) mDialog->CheckLoad();
    mPassive->CheckLoad();
    mMain = Make<UIPanel>("panel_main", "main");
    mOptions = Make<UIPanel>("panel_options", "options");
    mBare = Make<UIPanel>("panel_bare", "bare");
    mOther = Make<UIPanel>("panel_other", "other");
    mBackground = Make<UIPanel>("background_panel", "plain");
    mBackground->SetLoadedDir(MakeBackground(), false);
    mScreenMain = Make<BandScreen>("screen_main", "main");
    mScreenOptions = Make<BandScreen>("screen_options", "options");
    mScreenBare = Make<BandScreen>("screen_bare", "bare");
    mScreenOther = Make<BandScreen>("screen_other", "other");
    mScreenB = Make<BandScreen>("screen_b", "main_b");
    mScreenC = Make<BandScreen>("screen_c", "bare");
    Settle();
  }
  // The in-game screen (no menu screen), with its panel.
  UIScreen* MakeSongScreen() {
    SaveScene("config/game.vesk", {"game.btn"});
    Make<UIPanel>("panel_game", "game");
    return Make<UIScreen>("screen_game", "game");
  }
  // The menus' background with its two views, held by the background panel.
  static BackgroundDir* MakeBackground() {
    BackgroundDir* dir = new BackgroundDir;
    dir->SetName("background", dir);
    for (const char* view : {"main_view", "other_view"}) (new PanelDir)->SetName(view, dir);
    return dir;
  }

  // One pass of the main loop as far as the UI goes.
  void Frame() {
    TheLoadMgr.Poll();
    mUI.Poll();
    mUI.Draw();
  }
  void Settle(int n = 12) {
    for (int i = 0; i < n; i++) Frame();
  }
  void Goto(UIScreen* s) {
    mUI.GotoScreen(s, false, false);
    Settle();
  }

  // The pad as the kind of controller (18 remote, 22 guitar, 23 drums; 0 pulls it out), with the
  // joypad layer's message to the UI when it changes.
  void Plug(int pad, int type) {
    JoypadData* d = JoypadGetPadData(pad);
    bool was = d->mConnected;
    d->mConnected = type != 0;
    d->mType = JoypadType(type);
    if (was != d->mConnected) {
      JoypadConnectionMsg msg(d->mUser, d->mConnected, d->mType);
      mUI.Handle(msg, false);
    }
  }
  LocalBandUser* Local(int i) const { return TheBandUserMgr->GetLocalBandUsers()[size_t(i)]; }
  RemoteBandUser* Remote(int i) const { return TheBandUserMgr->GetRemoteBandUsers()[size_t(i)]; }
  void Seat(BandUser* u, int slot) { TheBandUserMgr->SetSlot(u->GetUserGuid(), slot); }
  void Join(User* u) { mSession.mMembers.insert(u); }
  // A press of the pad's user, through the UI as the joypad layer sends it.
  DataNode Press(int pad, JoypadButton button, JoypadAction action) {
    ButtonDownMsg msg(JoypadGetUserFromPadNum(pad), button, action, pad);
    return mUI.Handle(msg, false);
  }
  static int Var(const char* name) { return DataVariable(name)->Int(); }
  static std::string HelpText(Symbol widget) {
    DataNode n = HelpBarPanel::sInstance ? HelpBarPanel::sInstance->WidgetText(widget) : DataNode(Symbol());
    return n.Type() == kDataSymbol ? n.LiteralSym().Str() : "(array)";
  }
  // The queue's events by name, the active first.
  static std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const UIEventMgr::BandEvent* e : TheUIEventMgr->Queue()) out.push_back(e->mDefinition->ForceSym(0).Str());
    return out;
  }

  ScopedConfig mConfig;
  TempDisc mDisc;
  BandUI mUI;
  UIManager* mOldUI;
  BandUI* mOldBandUI;
  bool mOldCache;
  ShellNetServices mOldServices;
  BandUserMgr* mUsers = nullptr;
  ShellSession mSession;
  SessionMgrDouble mSessionMgr;
  PerformerDouble mSet;
  std::unique_ptr<GameMode> mMode;
  GameMode* mSavedMode = nullptr;
  std::vector<Cvn::Object*> mMade;
  HelpBarPanel* mHelpBar = nullptr;
  EventDialogPanel* mDialog = nullptr;
  UIPanel *mBusy = nullptr, *mLoading = nullptr;
  PassiveMessagesPanel* mPassive = nullptr;
  UIPanel *mMain = nullptr, *mOptions = nullptr, *mBare = nullptr, *mOther = nullptr, *mBackground = nullptr;
  BandScreen *mScreenMain = nullptr, *mScreenOptions = nullptr, *mScreenBare = nullptr, *mScreenOther = nullptr;
  BandScreen *mScreenB = nullptr, *mScreenC = nullptr;

  static inline bool sLoginMandatory = true;
  static inline int sLogouts = 0;
  static inline int sServerLogouts = 0;
};
