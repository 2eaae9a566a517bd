// Joypad speed: one frame's joypad poll over the eight pads with the shipped configuration, four
// remotes served, a subscriber and a repeating client, idle and with a press or release on every
// pad each frame; and the same four pads as SDL virtual controllers through the host profiles.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/HostControllers.h"
#include "platform/Joypad.h"
#include "platform/JoypadClient.h"
#include "platform/JoypadWii.h"
#include "platform/System.h"
#include "platform/User.h"
#include "platform/UserMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/kpad/KPAD.h"
#include "sdk/usb/Hid.h"
#include "sdk/wpad/WPAD.h"

namespace {
DataArray* ReadSource(const char* path) {
  std::ifstream in(std::string(ZORA_SOURCE_DIR) + "/" + path);
  std::stringstream s;
  s << in.rdbuf();
  return DataReadString(s.str().c_str());
}

class BenchUsers : public UserMgr {
  OBJ_CLASS(BenchUsers)
  BenchUsers() {
    for (auto& u : mLocal) u = std::make_unique<LocalUser>();
  }
  void GetUsers(std::vector<User*>& users) const override {
    for (auto& u : mLocal) users.push_back(u.get());
  }
  User* GetUser(const UserGuid&, bool) const override { return nullptr; }
  std::unique_ptr<LocalUser> mLocal[4];
};
DataNode BenchUsers::Handle(DataArray* m, bool w) { return UserMgr::Handle(m, w); }
bool BenchUsers::SyncProperty(DataNode& v, DataArray* p, int i, PropOp op) { return UserMgr::SyncProperty(v, p, i, op); }

// Counts what reaches it.
class CountingSink : public Cvn::Object {
  OBJ_CLASS(CountingSink)
  int mCount = 0;
};
DataNode CountingSink::Handle(DataArray*, bool) {
  mCount++;
  return DataNode(0);
}
bool CountingSink::SyncProperty(DataNode& v, DataArray* p, int i, PropOp op) {
  return Cvn::Object::SyncProperty(v, p, i, op);
}

// The shipped joypad configuration, the users, a subscriber and a UI-like client.
struct Setup {
  Setup() {
    DataArray* config = ReadSource("data/config/joypad.dta");
    SetSystemConfig(config);
    config->Release();
    WPADHostReset();
    KPADHostReset();
    HIDHostReset();
    JoypadInit();
    SetTheUserMgr(&users);
    JoypadSubscribe(&sink);
    client = std::make_unique<JoypadClient>(&owner);
    client->SetVirtualDpad(true);
    client->SetRepeatMask(0xF000);
  }
  ~Setup() {
    client.reset();
    JoypadUnsubscribe(&sink);
    JoypadTerminate();
    TheUserMgr = nullptr;
    SetSystemConfig(nullptr);
  }
  void Frame() {
    JoypadPoll();
    JoypadClientPoll();
  }
  BenchUsers users;
  CountingSink sink;
  CountingSink owner;
  std::unique_ptr<JoypadClient> client;
};

// state.range(0): 1 presses or releases a button on every pad each frame.
void BM_JoypadPoll(benchmark::State& state) {
  Setup s;
  for (int c = 0; c < 4; c++) WPADHostConnect(c, WPAD_DEV_CORE);
  for (int i = 0; i < 40; i++) s.Frame();
  bool messages = state.range(0) != 0;
  uint16_t buttons[2] = {WPAD_BUTTON_A, WPAD_BUTTON_DOWN};
  int frame = 0;
  int before = s.sink.mCount;
  for (auto _ : state) {
    if (messages) {
      WPADHostState st;
      st.button = buttons[frame & 1];
      for (int c = 0; c < 4; c++) WPADHostSetState(c, st);
    }
    s.Frame();
    frame++;
  }
  state.counters["messages_per_frame"] = double(s.sink.mCount - before) / double(frame);
}
BENCHMARK(BM_JoypadPoll)->Arg(0)->Arg(1);

// The same through SDL's virtual controllers and the shipped host profiles.
void BM_JoypadPollVirtualControllers(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Setup s;
  DataArray* profiles = ReadSource("data/config/host_controllers.dta");
  bool open = HostControllersOpen(profiles, true);
  profiles->Release();
  if (!open) {
    state.SkipWithError("SDL did not start");
    return;
  }
  std::vector<int> pads;
  for (int i = 0; i < 4; i++) pads.push_back(HostVirtualPadAttach("Bench Gamepad"));
  for (int i = 0; i < 40; i++) s.Frame();
  int frame = 0;
  int before = s.sink.mCount;
  for (auto _ : state) {
    for (int id : pads) HostVirtualPadButton(id, "a", frame & 1);
    s.Frame();
    frame++;
  }
  state.counters["messages_per_frame"] = double(s.sink.mCount - before) / double(frame);
  for (int id : pads) HostVirtualPadDetach(id);
  HostControllersTerminate();
}
BENCHMARK(BM_JoypadPollVirtualControllers);
}  // namespace
