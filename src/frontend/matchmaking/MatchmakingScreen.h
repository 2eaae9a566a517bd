// MatchmakingScreen ("matchmaking_screen"): the players of one console gather here before a game,
// one slot per band position. The screen makes the slots from its type's "player_panels" block,
// passes every message to them through the per-option script handlers of that block, decides
// whether everyone is ready, and agrees with the other consoles on going on through its lock
// "mm_screen_lock". Presses find their slot here, queued pads join by themselves, and the help
// bar shows what the slots allow.
#pragma once

#include <vector>

#include "frontend/AutoloadScreen.h"
#include "gameplay/GameplayTypes.h"

class BandUser;
class ButtonDownMsg;
class Message;
class MatchmakingSlot;
class PanelDir;
class User;

class MatchmakingScreen : public AutoloadScreen {
  OBJ_CLASS(MatchmakingScreen)

 public:
  MatchmakingScreen();
  ~MatchmakingScreen() override;

  void SetType(Symbol type) override;
  void SetTypeDef(DataArray* def) override;
  void Enter(UIScreen* from) override;
  void Exit(UIScreen* to) override;
  void Poll() override;
  void UnloadPanels() override;

  void ClearSlots();
  MatchmakingSlot* GetSlotObj(int slotNum) const;
  const std::vector<MatchmakingSlot*>& Slots() const { return mSlots; }
  DataNode OptionHandle(MatchmakingSlot* slot, const Message& msg, Symbol option);
  DataNode OptionHandle(PanelDir* dir, const Message& msg, Symbol option);
  void ExportAll(const Message& msg);
  DataNode ExportToUser(const Message& msg, User* user);
  void Update(MatchmakingSlot* slot);
  void UpdateAll();
  void UpdateH2hSlotNames(ControllerType type);
  bool IsEveryoneReady();
  bool IsEveryLocalSlotReady() const;
  bool IsFull() const;
  bool IsSessionBusy() const;
  bool IsSearching() const;
  void StartContinueLock();
  void GoBack();
  void AbandonSession();
  BandUser* GetUserWithInvalidController();

  DataNode ExportButtonDown(const Message& msg, BandUser* user);
  void AutoJoinProcessNext();
  void UpdateHelpbar();
  // The help bar's legend as UpdateHelpbar hands it over.
  DataArray* BuildHelpbarLegend();
  const std::vector<int>& AutoJoinPads() const { return mAutoJoinPads; }
  int PendingAutoJoinSlot() const { return mPendingAutoJoinSlot; }

 private:
  DataNode OnButtonDown(DataArray* msg);
  DataNode OnComponentToUser(DataArray* msg);
  DataNode OnComponentFocus(DataArray* msg);
  DataNode OnTransitionComplete(DataArray* msg);
  DataNode OnRemoteUserLeft(DataArray* msg);
  DataNode OnNetComponentFocus(DataArray* msg);
  DataNode OnNetComponentSelect(DataArray* msg);
  DataNode OnNetComponentScroll(DataArray* msg);
  DataNode OnSigninChanged(DataArray* msg);
  DataNode OnExportAll(DataArray* msg);
  DataNode OnSessionBusy(DataArray* msg);
  DataNode OnAddLocalUserResult(DataArray* msg);
  DataNode OnAddToSlot(DataArray* msg);
  DataNode OnLockStepStart(DataArray* msg);
  DataNode OnLockStepComplete(DataArray* msg);
  MatchmakingSlot* SlotOfUser(const User* user) const;
  bool IsCurrentAndIdle() const;
  DataNode BaseHandle(const Message& msg, bool warn);

  std::vector<MatchmakingSlot*> mSlots;
  std::vector<int> mAutoJoinPads;
  int mPendingAutoJoinSlot = -1;
  bool mAbandonPending = false;
  Cvn::Object* mLock = nullptr;
  DataArray* mOptions = nullptr;
};
