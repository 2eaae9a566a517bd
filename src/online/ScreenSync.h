// ScreenSync: the network UI synchroniser (the front end's NetSync, "net_sync"). While consoles
// share a session and synchronisation is on (the first local player's net UI state is 1), the
// band leader's console chooses the screens: its changes start a lock of the synchroniser's
// lock-step manager ("ui_lock_step") carrying the change, the other consoles perform it, and all
// enter the new screen when the last has loaded it. A screen message from a console that does
// not hold the band leader is refused: any peer could otherwise move every console's menus.
// Transitions it cannot perform yet are deferred and retried each frame. A console that cannot
// follow a change (its synchronisation is off, or it has no screen of that name) refuses the
// lock, so the others are not held. The leader's focus, and every local player's selections and
// scrolling, are mirrored on the other consoles by the components' names; the synchronised
// objects are flushed ahead of every lock, so what they carry arrives first.
//
// Wire forms after the message code, big-endian: StartTransitionMsg is the start-lock fields (the
// lock user's guid as int32 1 and four words, the lock name as int32 length and bytes), then the
// screen's name (empty for none); NetGotoScreenMsg adds the force and back bytes, NetSyncScreenMsg
// the push byte. The component messages: the user's guid and the component's name, then for a
// select one byte (focused or selecting), for a scroll the selected and first shown positions.
#pragma once

#include "frontend/shell/ShellNet.h"
#include "online/LockStepMgr.h"
#include "script/ObjPtr.h"

class UIScreen;

class StartTransitionMsg : public StartLockMsg {
 public:
  void SetScreen(UIScreen* screen);
  const String& ScreenName() const { return mScreen; }
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  // The lock's start, then the synchroniser's change; neither from a console without the leader.
  void Dispatch() override;

 private:
  String mScreen;
};

class NetGotoScreenMsg : public StartTransitionMsg {
 public:
  static NetMessage* NewNetMessage() { return new NetGotoScreenMsg; }
  void SetFlags(bool force, bool back) {
    mForce = force;
    mBack = back;
  }
  bool Force() const { return mForce; }
  bool Back() const { return mBack; }
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  unsigned char ByteCode() const override;
  const char* Name() const override { return "NetGotoScreenMsg"; }

 private:
  bool mForce = false;
  bool mBack = false;
};

class NetPushScreenMsg : public StartTransitionMsg {
 public:
  static NetMessage* NewNetMessage() { return new NetPushScreenMsg; }
  unsigned char ByteCode() const override;
  const char* Name() const override { return "NetPushScreenMsg"; }
};

class NetPopScreenMsg : public StartTransitionMsg {
 public:
  static NetMessage* NewNetMessage() { return new NetPopScreenMsg; }
  unsigned char ByteCode() const override;
  const char* Name() const override { return "NetPopScreenMsg"; }
};

class NetSyncScreenMsg : public StartTransitionMsg {
 public:
  static NetMessage* NewNetMessage() { return new NetSyncScreenMsg; }
  void SetPush(int push) { mPush = push != 0; }
  bool Push() const { return mPush; }
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  unsigned char ByteCode() const override;
  const char* Name() const override { return "NetSyncScreenMsg"; }

 private:
  bool mPush = false;
};

// The three component messages share the user and the component's name.
class UIComponent;
class User;
class ComponentNetMsg : public NetMessage {
 public:
  void Set(User* user, UIComponent* component);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  const UserGuid& GetUser() const { return mUser; }
  const String& ComponentName() const { return mComponent; }

 protected:
  // Synchronisation on, and the user a member of the console that sent it: the user's object
  // (null when unknown).
  bool Accepted(Cvn::Object*& user) const;

  UserGuid mUser;
  String mComponent;
};

class ComponentFocusNetMsg : public ComponentNetMsg {
 public:
  static NetMessage* NewNetMessage() { return new ComponentFocusNetMsg; }
  void Dispatch() override;
  unsigned char ByteCode() const override;
  const char* Name() const override { return "ComponentFocusNetMsg"; }
};

class ComponentSelectNetMsg : public ComponentNetMsg {
 public:
  static NetMessage* NewNetMessage() { return new ComponentSelectNetMsg; }
  void SetMockSelect(bool on) { mFocusedOrSelecting = on; }
  bool MockSelect() const { return mFocusedOrSelecting; }
  void Dispatch() override;
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  unsigned char ByteCode() const override;
  const char* Name() const override { return "ComponentSelectNetMsg"; }

 private:
  bool mFocusedOrSelecting = false;
};

class ComponentScrollNetMsg : public ComponentNetMsg {
 public:
  static NetMessage* NewNetMessage() { return new ComponentScrollNetMsg; }
  // A list's selected and first shown positions, a slider's step and -1.
  void SetPositions(int selected, int firstShown) {
    mSelected = selected;
    mFirstShown = firstShown;
  }
  int Selected() const { return mSelected; }
  int FirstShown() const { return mFirstShown; }
  void Dispatch() override;
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  unsigned char ByteCode() const override;
  const char* Name() const override { return "ComponentScrollNetMsg"; }

 private:
  int32_t mSelected = 0;
  int32_t mFirstShown = -1;
};

class ScreenSync : public NetSync {
  OBJ_CLASS_NAMED("NetSync")
  static constexpr int kStateOff = 0;
  static constexpr int kStateSynchronised = 1;

  ScreenSync();
  ~ScreenSync() override;

  // Makes the synchroniser and registers its seven messages, in their fixed order.
  static NetSync* Make();

  void Poll() override;
  DataNode HandleUIMsg(DataArray* msg) override;
  bool IsTransitionAllowed(UIScreen* screen) const override;
  void SendStartTransition(Transition kind, UIScreen* screen, bool force, bool back) override;
  bool IsBlockingTransition() const override { return mLockStep.InLock(); }
  bool IsBlockingEvent(Symbol event) const override;
  bool IsEnabled() const override { return GetUIState() == kStateSynchronised; }
  int GetUIState() const override;
  void Disable() override { SetUIState(kStateOff); }
  void DisableAndGoto(UIScreen* screen) override;

  void Enable() { SetUIState(kStateSynchronised); }
  // The focus to the other consoles, unless the user is another console's member.
  void SendNetFocus(User* user, UIComponent* component);
  // On every local band user in the session; the input manager then tells of the new limits.
  void SetUIState(int state);
  void SyncScreen(UIScreen* screen, int push);
  // Now when nothing stands in the way, otherwise at the first poll after (the latest deferral
  // wins).
  bool AttemptTransition(UIScreen* screen, int push);
  // A received screen message, once its sender is known to hold the band leader.
  void HandleStartTransitionMsg(StartTransitionMsg* msg);
  // The console that sent the message being dispatched holds the band leader.
  static bool SenderHoldsLeader(const char* what);

  LockStepMgr& LockStep() { return mLockStep; }
  UIScreen* DeferredScreen() const { return mDeferredScreen; }
  bool PerformingRemoteTransition() const { return mPerformingRemote; }

 private:
  bool LeaderIsLocalMember() const;
  // Flushes the synchronised objects, then starts the lock with the message.
  void StartLock(StartLockMsg& msg);
  DataNode OnComponentFocus(DataArray* msg);
  DataNode OnComponentSelect(DataArray* msg);
  DataNode OnComponentScroll(DataArray* msg);

  bool mSelectForwarding = true;
  ObjPtr<UIScreen> mDeferredScreen;
  int mDeferredPush = -1;
  bool mPerformingRemote = false;
  bool mSuppressAnnounce = false;
  LockStepMgr mLockStep;
};
