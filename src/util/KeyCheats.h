// KeyCheats: cheats as script commands bound to button sequences entered on any controller,
// configured in "long_cheats" as ((buttons ...) {command}). One manager listens to every pad's
// presses (and to keyboard keys), follows each sequence, runs the command of a completed one for
// the player who entered it, logs it and tells the object "ui" with "cheat_invoked". A pause of
// more than 2 seconds between two presses starts every sequence over.
#pragma once

#include <list>
#include <vector>

#include "platform/Timer.h"
#include "script/Object.h"

class ButtonDownMsg;
class KeyboardKeyMsg;
class LocalUser;

struct LongJoyCheat {
  std::vector<int> mButtons;  // 1 to 16 button codes, each below 24
  int mProgress = 0;          // buttons matched so far
  DataArray* mScript = nullptr;
};

struct CheatLog {
  bool mQuick;
  int mPadNum;
  DataNode mScript;
};

class CheatsManager : public virtual Cvn::Object {
  OBJ_CLASS(CheatsManager)
  static constexpr float kMaxGapMs = 2000.0f;

  CheatsManager();
  ~CheatsManager() override;

  void InitLongJoyCheats(const DataArray* cfg);
  void SetKeyCheatsEnabled(bool on) { mKeyCheatsEnabled = on; }
  bool KeyCheatsEnabled() const { return mKeyCheatsEnabled; }
  void Log(int pad, bool quick, DataArray* script);
  const std::list<CheatLog>& GetLog() const { return mLog; }
  const std::vector<LongJoyCheat>& LongCheats() const { return mLongJoyCheats; }

 private:
  DataNode OnMsg(const ButtonDownMsg& m);
  DataNode OnMsg(const KeyboardKeyMsg& m);
  void CallCheatScript(bool quick, DataArray* script, LocalUser* user);
  void ResetProgress();

  std::vector<LongJoyCheat> mLongJoyCheats;
  Timer mTimer;
  bool mKeyCheatsEnabled;
  std::list<CheatLog> mLog;
  int mLogSize;
};

// From SystemInit: unless "disable_cheats", the manager, its subscriptions, the long cheats and
// the script function "set_key_cheats_enabled".
void CheatsInit();
void CheatsTerminate();
void EnableKeyCheats(bool enable);
bool KeyCheatsEnabled();
void LogCheat(int pad, bool quick, DataArray* script);
// The manager, or null when cheats are disabled.
CheatsManager* TheCheatsManager();
