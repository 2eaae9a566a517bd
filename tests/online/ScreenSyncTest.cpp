// The network UI synchroniser and its lock-step manager under the front end's UI manager: the
// registration order of their messages, their wire forms byte for byte, screen changes a peer
// sends taken only from the console that holds the band leader, and the leader's change held
// until every console has answered its lock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/shell/BandUI.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/SessionDoubles.h"
#include "online/LockStepMgr.h"
#include "online/BandSessionMgr.h"
#include "online/NetMessenger.h"
#include "online/ScreenSync.h"
#include "platform/Joypad.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/os/OS.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "ui/PanelDir.h"
#include "ui/UIButton.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"
#include "ui/UISlider.h"
#include "util/BufStream.h"
#include "util/MemStream.h"

namespace {

const char* kSyncConfig = R"(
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

typedef std::vector<uint8_t> Bytes;

Bytes Saved(const NetMessage& msg) {
  MemStream s;
  msg.Save(s);
  return Bytes(s.Buffer(), s.Buffer() + s.BufferSize());
}

// Big-endian words and strings, for the expected forms.
void Word(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}
void Text(Bytes& b, const std::string& s) {
  Word(b, uint32_t(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}
void Guid(Bytes& b, const UserGuid& g) {
  Word(b, 1);
  for (int i = 0; i < 4; i++) Word(b, g.Data(i));
}

// The messages sent to the other consoles, by name, with their bytes.
class WireSession : public SessionDouble {
 public:
  struct Sent {
    std::string name;
    Bytes bytes;
  };
  void SendMsgToAll(NetMessage& msg, int) override { mSent.push_back({msg.Name(), Saved(msg)}); }
  void SendMsg(const User*, NetMessage& msg, int) override { mSent.push_back({std::string("to ") + msg.Name(), Saved(msg)}); }
  std::vector<Sent> mSent;
};

// Dispatches the bytes as the broker hands a message's body to the messenger.
void Dispatch(unsigned station, unsigned char code, const Bytes& b) {
  MemStream body(false);
  body.Write(b.data(), int(b.size()));
  body.Seek(0, BinStream::kSeekBegin);
  TheNetMessenger.DispatchMsg(station, code, body);
}

class ScreenSyncTest : public testing::Test {
 protected:
  ScreenSyncTest() : mConfig(kSyncConfig), mOldUI(TheUI), mOldBandUI(TheBandUI), mOldServices(TheShellNetServices) {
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
    TheShellNetServices.makeNetSync = ScreenSync::Make;
    TheShellNetServices.lockStepInit = LockStepMgr::Init;
    TheUI = &mUI;
    TheBandUI = &mUI;
    mUI.Init();
    for (const char* name : {"screen_a", "screen_b", "screen_c"}) {
      auto* s = new UIScreen;
      s->SetName(name, ObjectDir::sMainDir);
      s->SetType(Symbol("empty"));
      mScreens.emplace_back(s);
    }
    mUI.GotoScreen(Screen(0), false, false);
    Settle();
    // This console's first player and a remote one at station 7 share the session.
    Remote()->SetUserGuid(UserGuid(1, 2, 3, 4));
    Remote()->SetMachineID(7);
    mSession.mMembers.insert(Local());
    mSession.mMembers.insert(Remote());
  }
  ~ScreenSyncTest() override {
    mUI.Terminate();
    mScreens.clear();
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

  UIScreen* Screen(int i) const { return mScreens[size_t(i)].get(); }
  LocalBandUser* Local() const { return TheBandUserMgr->GetLocalBandUsers()[0]; }
  RemoteBandUser* Remote() const { return TheBandUserMgr->GetRemoteBandUsers()[0]; }
  ScreenSync& Sync() const { return *dynamic_cast<ScreenSync*>(TheNetSync); }
  void Settle(int n = 6) {
    for (int i = 0; i < n; i++) {
      mUI.Poll();
      mUI.Draw();
    }
  }
  // A message arriving from the console at the station, as the messenger dispatches it.
  void Receive(unsigned station, const NetMessage& msg, int cut = 0) {
    Bytes b = Saved(msg);
    b.resize(b.size() - size_t(cut));
    Dispatch(station, msg.ByteCode(), b);
  }
  template <class M>
  M ScreenMsg(UIScreen* screen) {
    M m;
    m.SetLockInfo(Remote(), "ui_lock_step");
    m.SetScreen(screen);
    return m;
  }

  ScopedConfig mConfig;
  UIManager* mOldUI;
  BandUI* mOldBandUI;
  ShellNetServices mOldServices;
  WireSession mSession;
  SessionMgrDouble mSessionMgr;
  BandUI mUI;
  std::vector<std::unique_ptr<UIScreen>> mScreens;
};

TEST_F(ScreenSyncTest, TheMessagesRegisterInTheirFixedOrder) {
  const NetMessageFactory& f = TheNetMessageFactory;
  int first = -1;
  for (int i = 0; i < f.NumEntries() && first < 0; i++) {
    if (std::string(f.EntryName(i)) == "ComponentFocusNetMsg") first = i;
  }
  ASSERT_GE(first, 0);
  const char* kOrder[] = {"ComponentFocusNetMsg", "ComponentSelectNetMsg", "ComponentScrollNetMsg",
                          "NetGotoScreenMsg",     "NetPushScreenMsg",      "NetPopScreenMsg",
                          "NetSyncScreenMsg",     "BasicStartLockMsg",     "LockResponseMsg",
                          "EndLockMsg"};
  ASSERT_LE(first + 10, f.NumEntries());
  for (int i = 0; i < 10; i++) EXPECT_EQ(std::string(f.EntryName(first + i)), kOrder[i]) << i;
  EXPECT_EQ(NetPushScreenMsg().ByteCode(), first + 4);
  EXPECT_EQ(EndLockMsg().ByteCode(), first + 9);
  // Started again, the lock-step manager adds no second entries, which would move the codes of
  // every later class outside the table.
  const int entries = f.NumEntries();
  LockStepMgr::Init();
  EXPECT_EQ(f.NumEntries(), entries);
}

TEST_F(ScreenSyncTest, TheScreenAndLockMessagesHaveTheirWireForms) {
  Bytes head;
  Guid(head, Remote()->GetUserGuid());
  Text(head, "ui_lock_step");
  auto withScreen = [&](const std::string& screen, std::vector<uint8_t> tail) {
    Bytes b = head;
    Text(b, screen);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  NetGotoScreenMsg go = ScreenMsg<NetGotoScreenMsg>(Screen(1));
  go.SetFlags(true, false);
  NetSyncScreenMsg sync = ScreenMsg<NetSyncScreenMsg>(Screen(2));
  sync.SetPush(5);
  std::vector<LocalBandUser*> players = {Local()};
  LockResponseMsg response(true, players, "ui_lock_step");
  Bytes responseBytes = {1};
  Word(responseBytes, 1);
  Guid(responseBytes, Local()->GetUserGuid());
  Text(responseBytes, "ui_lock_step");
  Bytes endBytes;
  Text(endBytes, "ui_lock_step");
  BasicStartLockMsg start;
  start.SetLockInfo(Remote(), "ui_lock_step");
  const struct {
    const NetMessage* msg;
    Bytes bytes;
  } kCases[] = {
      {&go, withScreen("screen_b", {1, 0})},
      {new NetPushScreenMsg(ScreenMsg<NetPushScreenMsg>(Screen(1))), withScreen("screen_b", {})},
      {new NetPopScreenMsg(ScreenMsg<NetPopScreenMsg>(nullptr)), withScreen("", {})},
      {&sync, withScreen("screen_c", {1})},
      {&start, head},
      {&response, responseBytes},
      {new EndLockMsg("ui_lock_step"), endBytes},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Saved(*c.msg), c.bytes) << c.msg->Name();
    // Read back, the same bytes again.
    std::unique_ptr<NetMessage> back(TheNetMessageFactory.CreateNetMessage(c.msg->ByteCode()));
    ASSERT_NE(back, nullptr) << c.msg->Name();
    Bytes b = c.bytes;
    BufStream s(b.data(), int(b.size()));
    back->Load(s);
    EXPECT_FALSE(s.Fail()) << c.msg->Name();
    EXPECT_EQ(Saved(*back), c.bytes) << c.msg->Name();
  }
  delete kCases[1].msg;
  delete kCases[2].msg;
  delete kCases[6].msg;
}

TEST_F(ScreenSyncTest, APeersScreenChangeIsTakenOnlyFromTheConsoleHoldingTheBandLeader) {
  NoticeCatcher notices;
  const struct {
    BandUser* leader;
    unsigned station;
    bool taken;
  } kCases[] = {
      {Remote(), 9, false},  // another console than the leader's
      {nullptr, 7, false},   // nobody leads
      {Local(), 7, false},   // the leader is this console's own
      {Remote(), 7, true},
  };
  for (const auto& c : kCases) {
    mSessionMgr.mLeader = c.leader ? c.leader->GetUserGuid() : UserGuid();
    int refusals = notices.CountOf("does not hold the band leader");
    Receive(c.station, ScreenMsg<NetPushScreenMsg>(Screen(1)));
    Settle();
    // The lock the change came with ends with the leader's word.
    if (Sync().LockStep().InLock()) Receive(c.station, EndLockMsg("ui_lock_step"));
    Settle();
    EXPECT_EQ(mUI.CurrentScreen(), c.taken ? Screen(1) : Screen(0)) << c.station;
    EXPECT_EQ(notices.CountOf("does not hold the band leader"), refusals + (c.taken ? 0 : 1)) << c.station;
  }
  // The leader's console answered the lock; a pop from elsewhere is refused too.
  ASSERT_FALSE(mSession.mSent.empty());
  EXPECT_EQ(mSession.mSent.back().name, "to LockResponseMsg");
  Receive(9, ScreenMsg<NetPopScreenMsg>(nullptr));
  Settle();
  EXPECT_EQ(mUI.CurrentScreen(), Screen(1));
  Receive(7, ScreenMsg<NetPopScreenMsg>(nullptr));
  Settle();
  Receive(7, EndLockMsg("ui_lock_step"));
  Settle();
  EXPECT_EQ(mUI.CurrentScreen(), Screen(0));
  // A message cut short does nothing.
  Receive(7, ScreenMsg<NetPushScreenMsg>(Screen(2)), 3);
  EXPECT_TRUE(notices.Saw("is refused: it is cut short"));
  Settle();
  EXPECT_EQ(mUI.CurrentScreen(), Screen(0));
  EXPECT_FALSE(Sync().LockStep().InLock());
}

TEST_F(ScreenSyncTest, TheLeadersChangeWaitsUntilEveryConsoleHasAnswered) {
  mSessionMgr.mLeader = Local()->GetUserGuid();
  mUI.GotoScreen(Screen(1), false, true);
  ASSERT_EQ(mSession.mSent.size(), 1u);
  Bytes expect;
  Guid(expect, Local()->GetUserGuid());
  Text(expect, "ui_lock_step");
  Text(expect, "screen_b");
  expect.insert(expect.end(), {0, 1});
  EXPECT_EQ(mSession.mSent[0].name, "NetGotoScreenMsg");
  EXPECT_EQ(mSession.mSent[0].bytes, expect);
  // This console has answered, the other has not: the screen does not enter.
  Settle(10);
  EXPECT_EQ(mUI.CurrentScreen(), Screen(0));
  EXPECT_TRUE(mUI.IsBlockingTransition());
  EXPECT_EQ(Sync().LockStep().WaitList(), std::vector<BandUser*>{Remote()});
  std::vector<LocalBandUser*> none;
  LockResponseMsg answer(true, none, "ui_lock_step");
  // The remote console answers for its player: its guid read from the wire.
  Bytes b = {1};
  Word(b, 1);
  Guid(b, Remote()->GetUserGuid());
  Text(b, "ui_lock_step");
  Dispatch(7, answer.ByteCode(), b);
  // The screen enters in the frame the lock ends.
  EXPECT_EQ(mUI.CurrentScreen(), Screen(1));
  ASSERT_EQ(mSession.mSent.size(), 2u);
  EXPECT_EQ(mSession.mSent[1].name, "EndLockMsg");
  // While the leader is another console's, this console's own changes are refused.
  mSessionMgr.mLeader = Remote()->GetUserGuid();
  mUI.GotoScreen(Screen(2), false, false);
  Settle();
  EXPECT_EQ(mUI.CurrentScreen(), Screen(1));
  EXPECT_EQ(mSession.mSent.size(), 2u);
}

// A console that never answers releases the others at the lock's time-out: its player counts
// as refusing, the leader's console ends the lock for all and enters the screen.
TEST_F(ScreenSyncTest, ALockNobodyAnswersEndsAtItsTimeOut) {
  NoticeCatcher notices;
  mSessionMgr.mLeader = Local()->GetUserGuid();
  Sync().LockStep().SetTimeoutMs(1000);
  mUI.GotoScreen(Screen(1), false, false);
  Settle(10);
  ASSERT_TRUE(Sync().LockStep().InLock());
  OSAdvanceClock(OSMillisecondsToTicks(900));
  LockStepMgr::PollAll();
  Settle();
  EXPECT_EQ(mUI.CurrentScreen(), Screen(0)) << "not yet";
  OSAdvanceClock(OSMillisecondsToTicks(200));
  LockStepMgr::PollAll();
  EXPECT_TRUE(notices.Saw("did not answer within 1000 ms"));
  EXPECT_FALSE(Sync().LockStep().InLock());
  EXPECT_EQ(mUI.CurrentScreen(), Screen(1));
  ASSERT_FALSE(mSession.mSent.empty());
  EXPECT_EQ(mSession.mSent.back().name, "EndLockMsg");
  // A console whose starter went silent lets go by itself, later.
  mSessionMgr.mLeader = Remote()->GetUserGuid();
  Sync().Enable();
  Receive(7, ScreenMsg<NetGotoScreenMsg>(Screen(2)));
  Settle();
  ASSERT_TRUE(Sync().LockStep().InLock());
  OSAdvanceClock(OSMillisecondsToTicks(1500));
  LockStepMgr::PollAll();
  EXPECT_TRUE(Sync().LockStep().InLock());
  OSAdvanceClock(OSMillisecondsToTicks(600));
  LockStepMgr::PollAll();
  EXPECT_FALSE(Sync().LockStep().InLock());
  EXPECT_TRUE(notices.Saw("its starter did not end it"));
}

// A console that cannot follow a change answers no at once, so the lock does not wait for it.
TEST_F(ScreenSyncTest, AChangeThisConsoleCannotFollowIsRefused) {
  NoticeCatcher notices;
  mSessionMgr.mLeader = Remote()->GetUserGuid();
  const struct {
    bool synchronised;
    const char* screen;
    const char* notice;
  } kCases[] = {
      {false, "screen_b", nullptr},            // synchronisation off
      {true, "no_such_screen", "no_such_screen"},  // a screen this console does not have
  };
  for (const auto& c : kCases) {
    Sync().SetUIState(c.synchronised ? 1 : 0);
    mSession.mSent.clear();
    NetGotoScreenMsg m;
    m.SetLockInfo(Remote(), "ui_lock_step");
    Bytes b = Saved(m);
    // The screen's name by hand: the message names screens by their objects.
    b.resize(b.size() - 4 - 2);
    Text(b, c.screen);
    b.insert(b.end(), {0, 0});
    Dispatch(7, m.ByteCode(), b);
    Settle();
    EXPECT_EQ(mUI.CurrentScreen(), Screen(0)) << c.screen;
    ASSERT_EQ(mSession.mSent.size(), 1u) << c.screen;
    EXPECT_EQ(mSession.mSent[0].name, "to LockResponseMsg");
    EXPECT_EQ(mSession.mSent[0].bytes[0], 0) << "a refusal";
    if (c.notice) { EXPECT_TRUE(notices.Saw(c.notice)); }
    Receive(7, EndLockMsg("ui_lock_step"));
    EXPECT_FALSE(Sync().LockStep().InLock());
  }
}

// Guids and lock names from a peer count only for the session's members of the console that
// sent them.
TEST_F(ScreenSyncTest, APeersLockMessagesAreCheckedAgainstTheSession) {
  NoticeCatcher notices;
  mSessionMgr.mLeader = Local()->GetUserGuid();
  mUI.GotoScreen(Screen(1), false, false);
  Settle();
  ASSERT_EQ(Sync().LockStep().WaitList(), std::vector<BandUser*>{Remote()});
  auto answer = [&](unsigned station, const UserGuid& who, const std::string& lock) {
    Bytes b = {1};
    Word(b, 1);
    Guid(b, who);
    Text(b, lock);
    Dispatch(station, LockResponseMsg().ByteCode(), b);
  };
  answer(9, Remote()->GetUserGuid(), "ui_lock_step");  // another console answers for it
  answer(7, Local()->GetUserGuid(), "ui_lock_step");   // for this console's player
  answer(7, UserGuid(9, 9, 9, 9), "ui_lock_step");     // for nobody
  answer(7, Remote()->GetUserGuid(), std::string(200, 'x'));
  EXPECT_EQ(notices.CountOf("answered for a player who is not a member"), 3);
  EXPECT_TRUE(notices.Saw("a lock name of 200 bytes is refused"));
  EXPECT_EQ(Sync().LockStep().WaitList(), std::vector<BandUser*>{Remote()});
  // Only the lock's starter ends it.
  mSessionMgr.mLeader = Remote()->GetUserGuid();
  Receive(9, EndLockMsg("ui_lock_step"));
  EXPECT_TRUE(Sync().LockStep().InLock());
  answer(7, Remote()->GetUserGuid(), "ui_lock_step");
  EXPECT_FALSE(Sync().LockStep().InLock());
  EXPECT_EQ(mUI.CurrentScreen(), Screen(1));
}

// A kick is taken only from the console of the band leader, and raises the disband event with
// error 3 there.
TEST_F(ScreenSyncTest, AKickIsTakenOnlyFromTheLeadersConsole) {
  BandSessionMgr::Init();
  NoticeCatcher notices;
  const struct {
    BandUser* leader;
    unsigned station;
    bool taken;
  } kCases[] = {
      {Remote(), 9, false},
      {Local(), 7, false},
      {nullptr, 7, false},
      {Remote(), 7, true},
  };
  for (const auto& c : kCases) {
    mSessionMgr.mLeader = c.leader ? c.leader->GetUserGuid() : UserGuid();
    int refused = notices.CountOf("does not hold the band leader, is refused");
    int events = notices.CountOf("event disband");
    Dispatch(c.station, KickPlayerMsg::StaticByteCode(), {});
    EXPECT_EQ(notices.CountOf("does not hold the band leader, is refused"), refused + (c.taken ? 0 : 1)) << c.station;
    EXPECT_EQ(notices.CountOf("event disband"), events + (c.taken ? 1 : 0)) << c.station;
  }
  // The remote players' list kicks by row, from the leader's console only, with no fields.
  RemotePlayersProvider remote;
  remote.Refresh();
  ASSERT_EQ(remote.NumData(), 1);
  mSession.mSent.clear();
  remote.KickPlayer(0);
  EXPECT_TRUE(notices.Saw("only the band leader's console removes players"));
  mSessionMgr.mLeader = Local()->GetUserGuid();
  remote.KickPlayer(1);
  EXPECT_TRUE(notices.Saw("1 is not a row of the 1 remote players"));
  EXPECT_TRUE(mSession.mSent.empty());
  remote.KickPlayer(0);
  ASSERT_EQ(mSession.mSent.size(), 1u);
  EXPECT_EQ(mSession.mSent[0].name, "to KickPlayerMsg");
  EXPECT_TRUE(mSession.mSent[0].bytes.empty());
}

// Focus, selection and scrolling mirrored by the components' names: the leader's focus goes
// out, and what arrives from the leader's console lands on this console's focus panel.
TEST_F(ScreenSyncTest, FocusSelectionAndScrollingAreMirrored) {
  NoticeCatcher notices;
  PanelDir* dir = new PanelDir;
  dir->SetName("mirror.vesk", dir);
  UIPanel panel;
  panel.SetName("mirror_panel", ObjectDir::sMainDir);
  auto* a = dynamic_cast<UIButton*>(Cvn::Object::NewObject(Symbol("UIButton")));
  auto* b = dynamic_cast<UIButton*>(Cvn::Object::NewObject(Symbol("UIButton")));
  auto* volume = dynamic_cast<UISlider*>(Cvn::Object::NewObject(Symbol("UISlider")));
  ASSERT_TRUE(a && b && volume);
  a->SetName("play.btn", dir);
  b->SetName("quit.btn", dir);
  volume->SetName("volume.sld", dir);
  volume->SetNumSteps(11);
  panel.SetLoadedDir(dir, false);
  Screen(0)->SetFocusPanel(&panel);
  ASSERT_EQ(mUI.FocusPanel(), &panel);
  Sync().Enable();

  // This console leads: its focus goes to the others.
  mSessionMgr.mLeader = Local()->GetUserGuid();
  mSession.mSent.clear();
  panel.SetFocusComponent(b);
  ASSERT_EQ(mSession.mSent.size(), 1u);
  Bytes expect;
  Guid(expect, Local()->GetUserGuid());
  Text(expect, "quit.btn");
  EXPECT_EQ(mSession.mSent[0].name, "ComponentFocusNetMsg");
  EXPECT_EQ(mSession.mSent[0].bytes, expect);

  // The other console leads: its focus, select and scroll arrive.
  mSessionMgr.mLeader = Remote()->GetUserGuid();
  auto from = [&](unsigned station, const NetMessage& m) { Receive(station, m); };
  ComponentFocusNetMsg focus;
  focus.Set(Remote(), a);
  from(7, focus);
  EXPECT_EQ(panel.FocusComponent(), a);
  ComponentSelectNetMsg select;
  select.Set(Remote(), b);
  select.SetMockSelect(true);
  from(7, select);
  EXPECT_TRUE(b->MockSelecting());
  ComponentScrollNetMsg scroll;
  scroll.Set(Remote(), volume);
  scroll.SetPositions(6, -1);
  from(7, scroll);
  EXPECT_EQ(volume->Current(), 6);
  // From a console that does not hold the player, or with synchronisation off: nothing.
  focus.Set(Remote(), b);
  from(9, focus);
  EXPECT_EQ(panel.FocusComponent(), a);
  EXPECT_TRUE(notices.Saw("a player who is not a member of station 9 is refused"));
  Sync().Disable();
  from(7, focus);
  EXPECT_EQ(panel.FocusComponent(), a);
  Screen(0)->SetFocusPanel(nullptr);
  panel.SetLoadedDir(nullptr, false);
  delete dir;
}

}  // namespace
