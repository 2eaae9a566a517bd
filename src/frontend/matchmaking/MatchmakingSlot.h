// MatchmakingSlot: one band position of the matchmaking screen. Its option (who holds the band
// slot, who could join it, what the session and the mode allow) is derived afresh on every update;
// the slot then shows and hides its panel's groups from a fixed table and tells its type's script
// the icons, names and join hints. Presses of its players join, leave, choose a part and start;
// the controller check takes out (or asks about) a player left holding the wrong instrument.
#pragma once

#include <vector>

#include "frontend/shell/UserNameProvider.h"
#include "gameplay/GameplayTypes.h"
#include "platform/Joypad.h"
#include "script/Object.h"

class BandUser;
class ButtonDownMsg;
class LocalBandUser;
class LocalUser;
class MatchmakingScreen;
class PanelDir;
class RndGroup;

class MatchmakingSlot : public virtual Cvn::Object {
 public:
  enum JoinState { kJoinNoPrivilege = 0, kJoinGuestNotFirst = 1, kJoinAllowed = 2 };
  struct UserJoinEntry {
    LocalBandUser* mUser;
    JoinState mState;
  };
  // The groups the slot's type names, in the order of its "ui_..." properties.
  enum Group {
    kSingleInst, kMultiInst, kTop, kBottom, kRemoteOnly, kNoInstrument, kUserNameList, kSignIn,
    kGuestNotFirst, kJoin, kUserNameJoined, kBottomChoosePart, kFinding, kMicArrows, kNumGroups
  };
  static constexpr int kNumActions = 17;
  // The actions of the controllers' button configuration the slot knows besides confirm and cancel.
  static constexpr JoypadAction kActionStart = 4, kActionViewModify = 5, kActionExtended1 = 12,
                                kActionExtended2 = 13, kActionSwallowed = 14;

  MatchmakingSlot(MatchmakingScreen* screen, int slotNum, PanelDir* dir);
  ~MatchmakingSlot() override;

  DataNode Handle(DataArray* msg, bool warn) override;
  ObjectDir* DataDir() override;

  void Enter();
  int GetSlotNum() const { return mSlotNum; }
  PanelDir* GetPanelDir() const { return mPanelDir; }
  Symbol GetOption() const { return mOption; }
  BandUser* GetUser() const;
  ControllerType SlotControllerType() const;

  bool IsReady() const;
  bool IsLeader() const;
  bool IsLocal() const;
  static bool IsUserState(Symbol option);

  // The local players who may be offered here; also the user-name list's source, so it reads
  // nothing the slot's update changes.
  virtual void PopulateUserNameList(std::vector<LocalBandUser*>& users) const;
  void PopulateUserJoinFromUserNames(const std::vector<LocalBandUser*>& users);
  bool LookupUserInJoinList(const LocalBandUser* user, JoinState* state) const;
  bool CanPadJoin(int pad) const;
  const std::vector<UserJoinEntry>& JoinList() const { return mJoinList; }

  void PopulateAllowableActionsList();
  bool IsAllowed(JoypadAction action) const { return action >= 0 && action < kNumActions && mAllowed[action]; }
  Symbol GenerateCurrentOption();
  void Update();
  void UpdateUserNameProvider();
  bool UseButtonExtendedOptions() const;
  bool AllowButtonMsg(BandUser* user) const;
  void PreserveLastButton();
  UserNameProvider& UserNames() { return mUserNames; }
  RndGroup* GetGroup(Group g) const { return mGroups[g]; }

  DataNode OnMsg(const ButtonDownMsg& msg);
  // The end of an add started for this slot: success, and the added band user.
  DataNode OnAddLocalUserResult(bool success, BandUser* user);
  void RemovePlayer();
  bool WarnRemovePlayer() const;
  bool HasInvalidController();
  void VerifyControllerTypes() { OnVerifyControllerTypes(nullptr); }
  DataNode OnVerifyControllerTypes(DataArray*);
  static void PlayUserSfx(LocalBandUser* user, const char* sfx, bool forceNet);

 private:
  DataNode OnComponentFocus(DataArray* msg);
  DataNode OnNetComponentFocus(DataArray* msg);
  DataNode OnComponentSelect(DataArray* msg);
  DataNode OnButtonDown(DataArray* msg);
  DataNode OnAddLocalUserResultMsg(DataArray* msg);
  // A pad the session manager locks to its instrument, never taken in a trade.
  static bool IsLockedInstrument(Symbol padType);
  static int MappedControllerType(Symbol padType);
  DataNode Tell(Symbol message);
  void ShowGroup(Group g, bool show);

  Symbol mOption;
  MatchmakingScreen* mScreen;
  int mSlotNum;
  PanelDir* mPanelDir;
  bool mSendFocus = true;
  UserNameProvider mUserNames;
  std::vector<UserJoinEntry> mJoinList;
  bool mAllowed[kNumActions] = {};
  BandUser* mLastButtonUser = nullptr;
  JoypadButton mLastButton = JoypadButton(0);
  JoypadAction mLastAction = 0;
  RndGroup* mGroups[kNumGroups] = {};
  // A repair swap waits for a second check that finds the same mismatch.
  bool mSwapArmed = false;
};
