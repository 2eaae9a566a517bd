// KeyCheats: the cheat manager, its sequences, the log and the switch for keyboard cheats.
#include "util/KeyCheats.h"

#include "platform/Joypad.h"
#include "platform/JoypadMsgs.h"
#include "platform/Keyboard.h"
#include "platform/System.h"
#include "platform/User.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "util/ServiceLog.h"
#include "util/UtilBindings.h"

namespace {
CheatsManager* gCheatsManager = nullptr;
bool gDisable = false;
bool sKeyCheatsEnabled = true;

constexpr int kMaxCheatButtons = 16;
}  // namespace

CheatsManager::CheatsManager() : mKeyCheatsEnabled(sKeyCheatsEnabled), mLogSize(0) {
  if (DataArray* size = SystemConfig("cheats_buffer"); size && size->Size() > 1) mLogSize = size->Int(1);
}

CheatsManager::~CheatsManager() {
  for (LongJoyCheat& c : mLongJoyCheats) {
    if (c.mScript) c.mScript->Release();
  }
}

void CheatsManager::InitLongJoyCheats(const DataArray* cfg) {
  if (!cfg) return;
  for (int i = 1; i < cfg->Size(); i++) {
    if (cfg->Type(i) != kDataArray) continue;
    const DataArray* entry = cfg->Node(i).LiteralArray();
    if (entry->Size() < 2 || entry->Type(0) != kDataArray || entry->Type(1) != kDataCommand) continue;
    const DataArray* buttons = entry->Node(0).LiteralArray();
    // An empty sequence could never be followed; too long a one or a code past the vocabulary
    // makes the cheat invalid.
    if (buttons->Size() == 0 || buttons->Size() > kMaxCheatButtons) continue;
    LongJoyCheat cheat;
    bool valid = true;
    for (int b = 0; b < buttons->Size() && valid; b++) {
      int code = buttons->Int(b);
      if (code >= kPadNumButtons) valid = false;
      cheat.mButtons.push_back(code);
    }
    if (!valid) continue;
    cheat.mScript = entry->Command(1);
    cheat.mScript->AddRef();
    mLongJoyCheats.push_back(cheat);
  }
}

void CheatsManager::ResetProgress() {
  for (LongJoyCheat& c : mLongJoyCheats) c.mProgress = 0;
}

DataNode CheatsManager::OnMsg(const ButtonDownMsg& m) {
  LocalUser* user = m.GetUser();
  int pad = user ? user->GetPadNum() : -1;
  if (pad < 0) return DataNode(0);
  int button = m.GetButton();
  JoypadType type = JoypadGetPadData(pad)->mType;
  if ((type == kJoypadWiiCore || type == kJoypadWiiFS || type == kJoypadWiiClassic) && button == kPadSelect) {
    button = kPadL1;
  }
  mTimer.Stop();
  if (mTimer.Ms() > kMaxGapMs) ResetProgress();
  mTimer.Restart();
  if (button == kPadL3 || button == kPadR3) return DataNode(0);
  if (button == kPadR2 && type == kJoypadUsbKind3) return DataNode(0);
  for (LongJoyCheat& c : mLongJoyCheats) {
    if (c.mButtons[c.mProgress] == button) {
      if (++c.mProgress == int(c.mButtons.size())) {
        CallCheatScript(false, c.mScript, user);
        ResetProgress();
        break;
      }
    } else {
      c.mProgress = 0;
    }
  }
  return DataNode(0);
}

DataNode CheatsManager::OnMsg(const KeyboardKeyMsg& m) {
  if (!mKeyCheatsEnabled) return DataNode(kDataUnhandled, 0);
  return DataNode(0);
}

void CheatsManager::CallCheatScript(bool quick, DataArray* script, LocalUser* user) {
  int pad = user ? user->GetPadNum() : -1;
  *DataVariable("cheat_pad") = DataNode(user ? pad : 0);
  LogCheat(pad, quick, script);
  // The command may change the cheats; it holds its own reference while it runs.
  script->AddRef();
  script->Execute();
  if (Cvn::Object* ui = ObjectDir::sMainDir ? ObjectDir::sMainDir->FindObject("ui", false) : nullptr) {
    static DataArray* sInvoked = nullptr;
    if (!sInvoked) {
      sInvoked = new DataArray(4);
      sInvoked->Node(1) = Symbol("cheat_invoked");
    }
    sInvoked->Node(2) = DataNode(int(quick));
    sInvoked->Node(3) = DataNode(script, kDataArray);
    ui->Handle(sInvoked, false);
    sInvoked->Node(3) = DataNode(0);
  }
  script->Release();
}

void CheatsManager::Log(int pad, bool quick, DataArray* script) {
  mLog.push_back({quick, pad, DataNode(script, kDataCommand)});
  while (int(mLog.size()) > mLogSize && !mLog.empty()) mLog.pop_front();
}

DataNode CheatsManager::Handle(DataArray* _msg, bool _warn) {
  Symbol type = Cvn::MsgSelector(_msg);
  if (type == ButtonDownMsg::Type()) return OnMsg(ButtonDownMsg(_msg));
  if (type == KeyboardKeyMsg::Type()) return OnMsg(KeyboardKeyMsg(_msg));
  return DataNode(kDataUnhandled, 0);
}

BEGIN_PROPSYNCS(CheatsManager)
END_PROPSYNCS

void CheatsInit() {
  gDisable = false;
  if (DataArray* d = SystemConfig("disable_cheats"); d && d->Size() > 1) gDisable = d->Int(1) != 0;
  if (gDisable) return;
  gCheatsManager = new CheatsManager;
  JoypadSubscribe(gCheatsManager);
  KeyboardSubscribe(gCheatsManager);
  gCheatsManager->InitLongJoyCheats(SystemConfig("long_cheats"));
  KeyCheatsBindingsInit();
}

void CheatsTerminate() {
  if (gDisable || !gCheatsManager) return;
  JoypadUnsubscribe(gCheatsManager);
  KeyboardUnsubscribe(gCheatsManager);
  delete gCheatsManager;
  gCheatsManager = nullptr;
}

void EnableKeyCheats(bool enable) {
  ServiceLog(enable ? "EnableKeyCheats(true)" : "EnableKeyCheats(false)");
  sKeyCheatsEnabled = enable;
  if (gCheatsManager) gCheatsManager->SetKeyCheatsEnabled(enable);
}

bool KeyCheatsEnabled() { return sKeyCheatsEnabled; }

void LogCheat(int pad, bool quick, DataArray* script) {
  if (gCheatsManager) gCheatsManager->Log(pad, quick, script);
}

CheatsManager* TheCheatsManager() { return gCheatsManager; }
