// FriendsProvider: the friends list of the online menus, the object "friends_provider". It asks
// the invitations service for the roster (all friends, pending ones or online ones), sorts it by
// name when it arrives and tells its script side "sorting_op_complete"; rows show the name (and
// the friend code of a pending friend), the game played, an online or offline icon and colour.
#pragma once

#include <vector>

#include "script/Msg.h"
#include "ui/UIListProvider.h"
#include "util/String.h"

class Friend;
class RndMat;
class UIColor;

class FriendsProvider : public UIListProvider, public MsgSource {
  OBJ_CLASS_NAME(FriendsProvider)

 public:
  static void Init();
  static void Terminate();
  static FriendsProvider* sFriendsProvider;

  FriendsProvider();
  ~FriendsProvider() override;

  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;
  int NumData() const override { return int(mFriends.size()); }
  void InitData(RndDir* dir) override;
  UIColor* SlotColorOverride(int showing, int data, UIListWidget* slot, UIColor* color) const override;

  void CleanUp();
  // False when the roster could not be asked for now (not logged in, or another fetch under way).
  bool EnumerateFriends();
  bool EnumeratePending();
  bool EnumerateOnline();
  // Whether the invitation to the row's friend went on its way.
  bool InviteFriend(int row);
  bool CanAddFriend() const;
  // The plain twelve-digit code, case ignored.
  bool DoesFriendExist(const char* code) const;
  String GetFriendNickname(int row) const;
  String GetFriendCode(int row) const;
  // The roster arrived: sorted, then "sorting_op_complete".
  void OnFetched();
  const std::vector<Friend*>& Friends() const { return mFriends; }
  // For the roster's owner (tests, the invitations service).
  std::vector<Friend*>& Roster() { return mFriends; }

 private:
  bool Fetch(int type);
  const Friend* Row(int row) const;
  std::vector<Friend*> mFriends;
  RndMat* mOnlineMat = nullptr;
  RndMat* mOfflineMat = nullptr;
  RndMat* mUncheckedMat = nullptr;
  UIColor* mOnlineColor = nullptr;
  UIColor* mOfflineColor = nullptr;
  UIColor* mSelectingColor = nullptr;
};
