// InputMgr: which controller input may drive the front end. The UI manager hands it every joypad
// message its own handlers and the synchroniser leave; it answers 0 or 1 to swallow one, or
// unhandled to let the screens see it. On the way it keeps the input limit and the one user who
// alone may act, holds input back while the session is busy, turns an online band member's
// cancel into the UI event "remote_exit", flips a lefty guitarist's directions, drops a second
// strum of a pad within 50 ms, and checks that every player holds a controller of the right kind,
// swapping pads to mend a wrong one and raising "pad_lost" otherwise. One manager, TheInputMgr
// ("input_mgr"), exports "input_status_changed" and "input_limit_changed" to its sinks.
#pragma once

#include "gameplay/GameplayTypes.h"
#include "platform/Joypad.h"
#include "script/Msg.h"
#include "sdk/os/OS.h"

class BandUser;
class BandUserMgr;
class ButtonDownMsg;
class ButtonUpMsg;
class LocalBandUser;
class NetSync;
class UIEventMgr;

class InputMgr : public MsgSource {
  OBJ_CLASS(InputMgr)

 public:
  // Who may act with no user set; with one set, only that user (every participant while the set
  // user is local, at kLimitSetUserLocal).
  enum InputLimitType {
    kLimitEverybody = 0,
    kLimitLocalParticipants = 1,
    kLimitLocalParticipantsLeaderLocal = 2,
    kLimitSetUserLocal = 3,
  };
  static constexpr int kDoubleStrumMs = 50;

  InputMgr();
  InputMgr(BandUserMgr* users, UIEventMgr* events, NetSync* sync);
  ~InputMgr() override;

  // Makes TheInputMgr with the managers made before it (the event manager, the synchroniser).
  static void Init();
  static void Terminate();

  void Reset();
  void SetLimit(InputLimitType limit);
  InputLimitType GetLimit() const { return mLimit; }
  void SetUser(BandUser* user);
  BandUser* GetUser() const { return mUser; }
  void SetNetworkBusy(bool busy) { mNetworkBusy = busy; }
  bool NetworkBusy() const { return mNetworkBusy; }
  // While the consoles agree on going on from the matchmaking screen, every press is swallowed.
  void SetBlockAllInput(bool block) { mBlockAllInput = block; }
  bool BlockAllInput() const { return mBlockAllInput; }
  // The matchmaking screen's; they keep nothing.
  void SetInvalidMessageSink(Cvn::Object* sink) {}
  void ClearInvalidMessageSink() {}
  void ExportStatusChangedMsg();
  void ExportLimitChangedMsg();

  bool AllowInput(BandUser* user) const;
  bool AllowInSession(BandUser* user) const;
  bool AllowRemoteExit() const;
  // The lefty flip of the directions (6 and 8, 7 and 9).
  JoypadAction FilterAction(LocalBandUser* user, JoypadAction action) const;
  // Strums (buttons 12 and 14) of a pad within kDoubleStrumMs of its last one, counted in the
  // clock's ticks so that a gap of exactly the limit is never taken for less.
  bool IsDoubleStrum(BandUser* user, int button);
  // With fix, a wrong controller is mended by swapping pads where one fits.
  bool HasValidController(LocalBandUser* user, ControllerType type, bool fix) const;
  LocalBandUser* GetUserWithInvalidController(bool fix) const;
  // Raises "pad_lost" for a player left without a fitting controller; true when there is none.
  bool CheckControllers(bool unused);
  // Some local player may act on a valid controller of the type (the help bar's icons).
  bool IsActiveAndConnected(ControllerType type) const;
  // Any number is asked about (scripts pass theirs): those outside the buttons are not valid.
  static bool IsValidButtonForShell(int button, ControllerType type);
  // The joypad messages and the manager's own script messages, as the band UI passes them on:
  // the messages every object answers are left to the UI manager.
  DataNode HandleUIMsg(DataArray* msg);

 private:
  DataNode OnMsg(const ButtonDownMsg& msg);
  DataNode OnMsg(const ButtonUpMsg& msg);
  bool TakesPart(const BandUser* user) const;
  bool InSession(const BandUser* user) const;

  BandUserMgr* mBandUserMgr;
  UIEventMgr* mUIEventMgr;
  NetSync* mNetSync;
  bool mRemapPresses = true;
  bool mRemapReleases = true;
  InputLimitType mLimit = kLimitEverybody;
  BandUser* mUser = nullptr;
  bool mNetworkBusy = false;
  bool mBlockAllInput = false;
  // Ticks since the manager was made, of each pad's last strum.
  OSTime mStrumStart;
  OSTime mLastStrum[kNumJoypads] = {};
};

extern InputMgr* TheInputMgr;
