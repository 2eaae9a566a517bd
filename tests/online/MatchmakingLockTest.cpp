// The matchmaking screen's continue lock between the consoles of a session, through the
// lock-step manager and its wire messages: the leader's start waits for the other console's
// answer before the screen's script hears that all agreed; another console's start is answered
// with this console's readiness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/matchmaking/MatchmakingScreen.h"
#include "frontend/shell/BandUI.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/ShellNet.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/SessionDoubles.h"
#include "online/LockStepMgr.h"
#include "online/NetMessenger.h"
#include "platform/Joypad.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/os/OS.h"
#include "support/ScopedConfig.h"
#include "ui/UIScreen.h"
#include "util/MemStream.h"

namespace {

const char* kLockConfig = R"(
#define TRACK_SYMBOLS (drum bass guitar vocals none)
#define CHAR_INSTRUMENT_SYMBOLS (drum guitar mic none)
#define SCORE_TYPE_SYMBOLS (drum bass guitar vocals harmony band)
#define DIFF_SYMBOLS (easy medium hard expert)
(story (default_difficulty 1))
(objects (Object (types)) (Cam (types)) (Environ (types)) (Trans (types)) (UIScreen (types (empty (panels)))))
(ui (enable_auto_repeat 0) (use_joypad 0) (cam (fov 30.0) (near 10.0) (far 2000.0) (y -900.0) (z-range 0.0 1.0))
   (env (ambient 1.0 1.0 1.0)) (ui_event_mgr (dialog_events) (transition_events)))
(joypad (controllers (none (detect (type 0)))) (button_meanings (none)) (instrument_mapping (none 3)))
(rnd (shadow_plane 0 0 1 0))
)";

// A session this console shares with another: what it sends is kept by name.
class SharedSession : public SessionDouble {
 public:
  bool IsLocal() const override { return false; }
  void SendMsgToAll(NetMessage& msg, int) override { Keep(msg); }
  void SendMsg(const User*, NetMessage& msg, int) override { Keep(msg); }
  void Keep(NetMessage& msg) {
    mSent.push_back(msg.Name());
    MemStream s(false);
    msg.Save(s);
    mFirstBytes.push_back(s.BufferSize() > 0 ? int(uint8_t(s.Buffer()[0])) : -1);
  }
  std::vector<std::string> mSent;
  // Each message's first byte: a lock answer's agreement.
  std::vector<int> mFirstBytes;
};

class MatchmakingLockTest : public testing::Test {
 protected:
  MatchmakingLockTest() : mConfig(kLockConfig), mOldUI(TheUI), mOldBandUI(TheBandUI), mOldServices(TheShellNetServices) {
    OSSetManualClock(true);
    TheTaskMgr.Init();
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndEnviron);
    JoypadInitCommon(SystemConfig(Symbol("joypad")));
    TheBandUserMgr = new BandUserMgr;
    SetTheUserMgr(TheBandUserMgr);
    TheNetSession = &mSession;
    TheSessionMgr = &mSessionMgr;
    TheShellNetServices = ShellNetServices();
    TheShellNetServices.lockStepInit = LockStepMgr::Init;
    // As the network root hands them down.
    TheShellNetServices.newLockStepMgr = [](const char* name, Cvn::Object* owner) -> Cvn::Object* {
      return new LockStepMgr(name, owner);
    };
    TheShellNetServices.startLock = [](Cvn::Object* l) { dynamic_cast<LockStepMgr*>(l)->StartLock(); };
    TheShellNetServices.respondToLock = [](Cvn::Object* l, bool a) { dynamic_cast<LockStepMgr*>(l)->RespondToLock(a); };
    TheUI = &mUI;
    TheBandUI = &mUI;
    mUI.Init();
    Remote()->SetUserGuid(UserGuid(1, 2, 3, 4));
    Remote()->SetMachineID(7);
    mSession.mMembers.insert(Local());
    mSession.mMembers.insert(Remote());
    TheBandUserMgr->SetSlot(Local()->GetUserGuid(), 0);
    TheBandUserMgr->SetSlot(Remote()->GetUserGuid(), 1);
    mScreen = new MatchmakingScreen;
    mScreen->SetName("matchmaking_screen", ObjectDir::sMainDir);
    DataArray* def = DataReadString(
        "((allow_leader_to_continue {! $mm_dialog}) (is_ready {! $mm_hold}) "
        "(releasing_lock_step ($all) {set $mm_all_agreed $all}) (lock_step_complete {set $mm_done 1}))");
    mScreen->SetTypeDef(def->Array(0));
    def->Release();
    for (const char* v : {"mm_dialog", "mm_hold", "mm_done"}) *DataVariable(v) = DataNode(0);
    *DataVariable("mm_all_agreed") = DataNode(-1);
    mUI.GotoScreen(mScreen, false, false);
    for (int i = 0; i < 6; i++) {
      mUI.Poll();
      mUI.Draw();
    }
  }
  ~MatchmakingLockTest() override {
    mUI.Terminate();
    delete mScreen;
    TheUI = mOldUI;
    TheBandUI = mOldBandUI;
    TheShellNetServices = mOldServices;
    TheNetSession = nullptr;
    TheSessionMgr = nullptr;
    BandUserMgrTerminate();
    JoypadTerminateCommon();
    TheTaskMgr.Terminate();
    OSSetManualClock(false);
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
  }

  LocalBandUser* Local() const { return TheBandUserMgr->GetLocalBandUsers()[0]; }
  RemoteBandUser* Remote() const { return TheBandUserMgr->GetRemoteBandUsers()[0]; }
  LockStepMgr* Lock() const { return ObjectDir::sMainDir->Find<LockStepMgr>("mm_screen_lock", false); }
  // A message from the console at station 7, as the messenger hands it over.
  void Receive(const NetMessage& msg) {
    MemStream s(false);
    msg.Save(s);
    s.Seek(0, BinStream::kSeekBegin);
    TheNetMessenger.DispatchMsg(7, msg.ByteCode(), s);
  }
  // The other console's answer for its player.
  void RemoteAnswers(bool agree) {
    MemStream s(false);
    s << agree << int32_t(1) << Remote()->GetUserGuid() << String("mm_screen_lock");
    s.Seek(0, BinStream::kSeekBegin);
    LockResponseMsg probe;
    TheNetMessenger.DispatchMsg(7, probe.ByteCode(), s);
  }
  static int Var(const char* name) { return DataVariable(name)->Int(); }

  ScopedConfig mConfig;
  UIManager* mOldUI;
  BandUI* mOldBandUI;
  ShellNetServices mOldServices;
  SharedSession mSession;
  SessionMgrDouble mSessionMgr;
  BandUI mUI;
  MatchmakingScreen* mScreen = nullptr;
};

TEST_F(MatchmakingLockTest, TheLeadersStartWaitsForTheOtherConsoleAndEveryoneAgrees) {
  ASSERT_NE(Lock(), nullptr);
  mScreen->Handle(Message(Symbol("start_continue_lock")), false);
  // The start goes out; this console's own answer stays with its manager.
  EXPECT_EQ(mSession.mSent, (std::vector<std::string>{"BasicStartLockMsg"}));
  // This console answered and holds its input; the other has not answered yet.
  EXPECT_TRUE(Lock()->Responded());
  EXPECT_TRUE(Lock()->InLock());
  EXPECT_EQ(Var("mm_all_agreed"), -1);
  EXPECT_TRUE(!TheInputMgr || TheInputMgr->BlockAllInput());
  RemoteAnswers(true);
  EXPECT_EQ(Var("mm_all_agreed"), 1);
  EXPECT_FALSE(Lock()->InLock());
  EXPECT_EQ(mSession.mSent.back(), "EndLockMsg");
  EXPECT_TRUE(!TheInputMgr || !TheInputMgr->BlockAllInput());
}

TEST_F(MatchmakingLockTest, AConsoleThatIsNotReadyDisagreesAndTheLeaderHearsIt) {
  // The other console is not ready.
  mScreen->StartContinueLock();
  RemoteAnswers(false);
  EXPECT_EQ(Var("mm_all_agreed"), 0);
  // This console is not ready itself.
  *DataVariable("mm_hold") = DataNode(1);
  mScreen->StartContinueLock();
  RemoteAnswers(true);
  EXPECT_EQ(Var("mm_all_agreed"), 0);
  *DataVariable("mm_hold") = DataNode(0);
  // The other console starts while a dialog is up here: this console answers no.
  *DataVariable("mm_dialog") = DataNode(1);
  mSession.mSent.clear();
  mSession.mFirstBytes.clear();
  BasicStartLockMsg start;
  start.SetLockInfo(Remote(), "mm_screen_lock");
  Receive(start);
  EXPECT_EQ(mSession.mSent, (std::vector<std::string>{"LockResponseMsg"}));
  EXPECT_EQ(mSession.mFirstBytes[0], 0);
  EXPECT_TRUE(Lock()->Responded());
  // Ready and without a dialog, the next start is agreed to.
  Receive(EndLockMsg("mm_screen_lock"));
  *DataVariable("mm_dialog") = DataNode(0);
  Receive(start);
  EXPECT_EQ(mSession.mFirstBytes.back(), 1);
}

}  // namespace
