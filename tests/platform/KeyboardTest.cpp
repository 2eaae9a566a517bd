// Keyboards: key codes by usage and character, modifiers, lock lights, and the host's SDL key
// events reaching a subscriber.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Keyboard.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/kbd/KBD.h"

namespace {
// Records "key CODE SHIFT CTRL ALT".
class KeyRecorder : public Cvn::Object {
  OBJ_CLASS(KeyRecorder)
  std::vector<std::string> mKeys;
};

DataNode KeyRecorder::Handle(DataArray* msg, bool) {
  if (Cvn::MsgSelector(msg) == KeyboardKeyMsg::Type()) {
    KeyboardKeyMsg k(msg);
    mKeys.push_back(std::to_string(k.GetKey()) + " " + std::to_string(k.GetShift()) + std::to_string(k.GetCtrl()) +
                    std::to_string(k.GetAlt()));
  }
  return DataNode(0);
}
bool KeyRecorder::SyncProperty(DataNode& v, DataArray* p, int i, PropOp op) {
  return Cvn::Object::SyncProperty(v, p, i, op);
}

class KeyboardTest : public testing::Test {
 protected:
  void SetUp() override {
    KBDHostReset();
    KeyboardInit();
    KBDHostAttach(0);
    KeyboardPoll();  // the attach handler runs
    KeyboardSubscribe(&mRecorder);
  }
  void TearDown() override {
    KeyboardUnsubscribe(&mRecorder);
    KeyboardTerminate();
    KBDHostReset();
  }
  // Presses and releases the keys in turn, then polls.
  void Tap(std::initializer_list<int> usages) {
    for (int u : usages) KBDHostKey(0, uint8_t(u), true, false);
    for (int u : usages) KBDHostKey(0, uint8_t(u), false, false);
    KeyboardPoll();
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(mRecorder.mKeys);
    return out;
  }
  KeyRecorder mRecorder;
};
}  // namespace

TEST_F(KeyboardTest, SpecialKeysSendTheirFixedCodesAndOthersTheirCharacter) {
  struct Case {
    int usage;
    int code;
  } cases[] = {
      {0x28, 10},  {0x29, 302}, {0x2A, 8},   {0x2B, 9},   {0x3A, 401}, {0x3E, 405}, {0x45, 412},
      {0x46, 300}, {0x47, 292}, {0x48, 301}, {0x49, 310}, {0x4A, 312}, {0x4B, 314}, {0x4C, 311},
      {0x4D, 313}, {0x4E, 315}, {0x4F, 321}, {0x50, 320}, {0x51, 323}, {0x52, 322}, {0x04, 'a'},
      {0x1D, 'z'}, {0x1E, '1'}, {0x27, '0'}, {0x2C, ' '}, {0x38, '/'}, {0x59, '1'},  // keypad, num lock on
  };
  for (const Case& c : cases) {
    Tap({c.usage});
    EXPECT_EQ(Take(), std::vector<std::string>({std::to_string(c.code) + " 000"})) << std::hex << c.usage;
  }
}

TEST_F(KeyboardTest, ModifiersShapeTheCharacterAndTravelWithTheKey) {
  Tap({0xE1, 0x04});  // shift, a
  EXPECT_EQ(Take(), std::vector<std::string>({"65 100"}));
  Tap({0xE5, 0x1F});  // right shift, 2
  EXPECT_EQ(Take(), std::vector<std::string>({"64 100"}));
  Tap({0xE0, 0xE2, 0x06});  // control, alt, c
  EXPECT_EQ(Take(), std::vector<std::string>({"99 011"}));
  Tap({0x3E});  // modifiers released
  EXPECT_EQ(Take(), std::vector<std::string>({"405 000"}));
}

TEST_F(KeyboardTest, LockKeysSendTheirCodesAndSetTheLights) {
  // Attached with num lock on.
  EXPECT_EQ(KBDHostCountry(0), 17);
  EXPECT_EQ(KBDHostLeds(0), 1);
  EXPECT_EQ(KBDHostRegions(), 7);
  Tap({0x39});
  EXPECT_EQ(Take(), std::vector<std::string>({"290 000"}));
  EXPECT_EQ(KBDHostLeds(0), 3);
  Tap({0x04});
  EXPECT_EQ(Take(), std::vector<std::string>({"65 000"}));  // caps lock
  Tap({0x53});
  EXPECT_EQ(Take(), std::vector<std::string>({"291 000"}));
  EXPECT_EQ(KBDHostLeds(0), 2);
  Tap({0x59});  // the keypad without num lock: a navigation key's own code
  EXPECT_EQ(Take(), std::vector<std::string>({std::to_string(KBK_KEY_BASE + 0x59) + " 000"}));
  Tap({0x47});
  EXPECT_EQ(Take(), std::vector<std::string>({"292 000"}));
  EXPECT_EQ(KBDHostLeds(0), 6);
}

TEST_F(KeyboardTest, ReleasesRepeatsAndModifierKeysSendNothing) {
  KBDHostKey(0, 0x04, false, false);
  KBDHostKey(0, 0x05, true, true);
  KBDHostKey(0, 0xE3, true, false);
  KeyboardPoll();
  EXPECT_TRUE(Take().empty());
  // Keyboards on other channels are read too; a detached one is not.
  KBDHostAttach(2);
  KBDHostKey(2, 0x06, true, false);
  KeyboardPoll();
  EXPECT_EQ(Take(), std::vector<std::string>({"99 000"}));
  KBDHostDetach(2);
  KBDHostKey(2, 0x06, true, false);
  KeyboardPoll();
  EXPECT_TRUE(Take().empty());
}

TEST_F(KeyboardTest, TheHostsKeyEventsReachSubscribers) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  KBDHostDetach(0);
  KeyboardPoll();
  ASSERT_TRUE(HostKeysOpen());
  KeyboardPoll();
  HostKeysPushKey(0x3E, true, false);  // F5
  HostKeysPushKey(0x3E, false, false);
  HostKeysPushKey(0x17, true, false);  // t
  HostKeysPushKey(0x17, true, true);   // held: the repeat is not a new key
  KeyboardPoll();
  EXPECT_EQ(Take(), std::vector<std::string>({"405 000", "116 000"}));
  HostKeysClose();
}
