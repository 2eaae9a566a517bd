// The joypad layer started on a configuration of the tests' own, scripted controllers on the
// remote and USB libraries, users for the pads, and a sink that records the joypad messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/Joypad.h"
#include "platform/JoypadClient.h"
#include "platform/JoypadMsgs.h"
#include "platform/JoypadWii.h"
#include "platform/PlatformMgr.h"
#include "platform/User.h"
#include "platform/UserMgr.h"
#include "script/DataRead.h"
#include "sdk/kpad/KPAD.h"
#include "sdk/os/OS.h"
#include "sdk/usb/Hid.h"
#include "sdk/wpad/WPAD.h"
#include "support/ScopedConfig.h"

// Types: remote (18-20), guitar (22, 24), quorvin (25), drum (23, 26), stickpad (27, analog
// sticks with stick buttons). Meanings give each pad's confirm (6), cancel (5) and navigation
// (12-15); the guitar ignores button 8.
inline const char* kTestJoypadConfig = R"(
(joypad
   (disable 0)
   (threshold 0.5)
   (hold_ms 500.0)
   (repeat_ms 100.0)
   (ignore)
   (usb_instrument_vendor 0x7A6F)
   (controllers
      (none (detect (type 0)) (has_analog_sticks 0) (is_quorvin_guitar 0) (lefty_flip 0))
      (unknown (detect (type -1)) (has_analog_sticks 0) (is_quorvin_guitar 0) (lefty_flip 0))
      (remote (detect (or (a (type 18)) (b (type 19)) (c (type 20)))) (has_analog_sticks 0)
         (is_quorvin_guitar 0) (lefty_flip 0))
      (guitar (detect (or (a (type 22)) (b (type 24)))) (has_analog_sticks 1) (translate_sticks 0)
         (ignore_buttons 8) (is_quorvin_guitar 0) (lefty_flip 1))
      (quorvin (detect (type 25)) (has_analog_sticks 1) (translate_sticks 0) (is_quorvin_guitar 1)
         (lefty_flip 1))
      (drum (detect (or (a (type 23)) (b (type 26)))) (has_analog_sticks 0) (is_drum 1)
         (cymbal_mask 0x0008) (yellow_cymbal_mask 0x1018) (blue_cymbal_mask 0x4088)
         (green_cymbal_mask 0x0048) (is_quorvin_guitar 0) (lefty_flip 0))
      (stickpad (detect (type 27)) (has_analog_sticks 1) (is_quorvin_guitar 0) (lefty_flip 0)))
   (button_meanings
      (none)
      (unknown (6 1) (5 2))
      (remote (6 1) (5 2) (12 6) (13 7) (14 8) (15 9) (11 4) (10 14))
      (guitar (6 1) (5 2) (12 6) (13 7) (14 8) (15 9) (11 4) (10 14))
      (drum (6 1) (5 2) (12 6) (14 8) (11 4))
      (stickpad (6 1) (12 6) (13 7) (14 8) (15 9))))
)";

constexpr uint16_t kTestVendor = 0x7A6F;
constexpr uint16_t kUsbGuitar = 0x3000;    // kind 24
constexpr uint16_t kUsbQuorvin = 0x3010;   // kind 25
constexpr uint16_t kUsbDrums = 0x3100;     // kind 26
constexpr uint16_t kUsbStickpad = 0x3110;  // kind 27

inline DataArrayPtr ReadConfig(const std::string& text) {
  DataArrayPtr a(DataReadString(text.c_str()));
  a->Release();
  return a;
}

// Four local users and three remote ones, as the band's user manager has.
class TestUserMgr : public UserMgr {
  OBJ_CLASS(TestUserMgr)
  TestUserMgr() {
    for (auto& u : mLocal) u = std::make_unique<LocalUser>();
    for (auto& u : mRemote) u = std::make_unique<RemoteUser>();
  }
  void GetUsers(std::vector<User*>& users) const override {
    for (auto& u : mLocal) users.push_back(u.get());
    for (auto& u : mRemote) users.push_back(u.get());
  }
  User* GetUser(const UserGuid& guid, bool) const override {
    std::vector<User*> all;
    GetUsers(all);
    for (User* u : all) {
      if (u->GetUserGuid() == guid) return u;
    }
    return nullptr;
  }
  LocalUser* Local(int i) const { return mLocal[i].get(); }
  RemoteUser* Remote(int i) const { return mRemote[i].get(); }
  // The index of a local user, -1 for none.
  int IndexOf(const LocalUser* u) const {
    for (int i = 0; i < 4; i++) {
      if (mLocal[i].get() == u) return i;
    }
    return -1;
  }

 private:
  std::unique_ptr<LocalUser> mLocal[4];
  std::unique_ptr<RemoteUser> mRemote[3];
};

inline DataNode TestUserMgr::Handle(DataArray* _msg, bool _warn) { return UserMgr::Handle(_msg, _warn); }
inline bool TestUserMgr::SyncProperty(DataNode& v, DataArray* p, int i, PropOp op) {
  return UserMgr::SyncProperty(v, p, i, op);
}

// Records the joypad messages it is sent: "down 6 1 0 u0" (button, action, pad, user),
// "up ...", "connect 1 18 u0" (connected, type, user); u- for no user.
class MsgRecorder : public Cvn::Object {
  OBJ_CLASS(MsgRecorder)
  std::vector<std::string> mMsgs;
  const TestUserMgr* mUsers = nullptr;
  DataNode mAnswer = DataNode(0);

  std::string UserTag(LocalUser* u) const {
    int i = mUsers ? mUsers->IndexOf(u) : -1;
    return i < 0 ? "u-" : "u" + std::to_string(i);
  }
  // The messages so far, then forgets them.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(mMsgs);
    return out;
  }
};

inline DataNode MsgRecorder::Handle(DataArray* msg, bool) {
  Symbol type = Cvn::MsgSelector(msg);
  char buf[64];
  if (type == ButtonDownMsg::Type() || type == ButtonUpMsg::Type()) {
    ButtonDownMsg m(msg);
    std::snprintf(buf, sizeof(buf), "%s %d %d %d %s", type == ButtonDownMsg::Type() ? "down" : "up",
                  int(m.GetButton()), m.GetAction(), m.GetPadNum(), UserTag(m.GetUser()).c_str());
  } else if (type == JoypadConnectionMsg::Type()) {
    JoypadConnectionMsg m(msg);
    std::snprintf(buf, sizeof(buf), "connect %d %d %s", int(m.Connected()), m.GetJoypadType(),
                  UserTag(m.GetUser()).c_str());
  } else {
    std::snprintf(buf, sizeof(buf), "other %s", type.Str());
  }
  mMsgs.push_back(buf);
  return mAnswer;
}
inline bool MsgRecorder::SyncProperty(DataNode& v, DataArray* p, int i, PropOp op) {
  return Cvn::Object::SyncProperty(v, p, i, op);
}

// The joypad layer on the test configuration, with the users installed and a recorder
// subscribed; the libraries' host sides start empty.
class JoypadTest : public testing::Test {
 protected:
  void SetUp() override { Start(kTestJoypadConfig); }

  void Start(const std::string& config) {
    WPADHostReset();
    KPADHostReset();
    HIDHostReset();
    mConfig = std::make_unique<ScopedConfig>(ReadConfig(config).Ptr());
    JoypadInit();
    SetTheUserMgr(&mUsers);
    mRecorder.mUsers = &mUsers;
    JoypadSubscribe(&mRecorder);
  }

  void TearDown() override {
    JoypadUnsubscribe(&mRecorder);
    JoypadTerminate();
    TheUserMgr = nullptr;
    ThePlatformMgr.SetControllerOverflow(false);
    ThePlatformMgr.GetHomeMenu()->ActivateBanIcon(false);
    mConfig.reset();
    HIDHostReset();
    WPADHostReset();
  }

  // One frame of the system poll's joypad part.
  void Frame() {
    JoypadPoll();
    JoypadClientPoll();
  }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  // Well past the 30 polls a new controller waits before its buttons are read (a USB device
  // first takes a frame or two to be set up).
  void Settle() { Frames(40); }

  // A remote on a channel with its buttons (raw bits of the remote's word), and the
  // attachment's word.
  void Remote(int chan, uint32_t type = WPAD_DEV_CORE) { WPADHostConnect(chan, type); }
  void Press(int chan, uint16_t button, uint16_t ext = 0) {
    WPADHostState s = WPADHostGetState(chan);
    s.button = button;
    s.extButton = ext;
    WPADHostSetState(chan, s);
  }

  // A USB instrument and its report: raw buttons (bytes 0 and 1), the hat, four analog bytes,
  // four pressures.
  uint32_t Usb(uint16_t product) { return HIDHostAttach(kTestVendor, product); }
  void Report(uint32_t device, uint16_t buttons, uint8_t hat = 8, std::vector<uint8_t> analog = {127, 127, 127, 127},
              std::vector<uint8_t> pressures = {0, 0, 0, 0}) {
    uint8_t r[27] = {};
    r[0] = uint8_t(buttons);
    r[1] = uint8_t(buttons >> 8);
    r[2] = hat;
    for (int i = 0; i < 4; i++) {
      r[3 + i] = analog[i];
      r[11 + i] = pressures[i];
    }
    HIDHostSetReport(device, r, sizeof(r));
  }

  JoypadData& Pad(int p) { return *JoypadGetPadData(p); }

  std::unique_ptr<ScopedConfig> mConfig;
  TestUserMgr mUsers;
  MsgRecorder mRecorder;
};
