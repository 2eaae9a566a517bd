// Invitations: the console's window on the online friends and messaging services, the object
// "invitations". It lists friends (all, online, pending requests), adds and removes them by
// friend code, removes all of them, sends game invitations as messages, reads and deletes the
// messages waiting, and notices an incoming invitation. Each request starts one kit call and
// returns; Poll sees it end, fills the caller's list and exports "invitations_op_complete" or
// "delete_op_complete" (1 success, 0 failure).
//
// Removing all friends runs its removals one after the other from Poll (no thread of its own),
// each one's result examined: the run reports success only when every removal succeeded. The
// instant-message handler runs on the network thread and hands the sender and the flag over
// under a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "script/Msg.h"
#include "util/String.h"

class MemStream;
class SessionSearcher;
namespace netkit {
class CallContext;
struct FriendData;
struct TextMessage;
struct UserMessage;
}  // namespace netkit

class Friend {
 public:
  String mName;
  bool mOnline = false;
  String mSecond;
  uint64_t mFriendCode = 0;
};

enum FriendType { kFriendsAll = 0, kFriendsOnline = 1, kFriendsPending = 2 };

class Invitations : public MsgSource {
  OBJ_CLASS(Invitations)

 public:
  static constexpr int kMaxFriends = 64;

  Invitations();
  ~Invitations() override;

  void Init();
  void Terminate();
  void Poll();

  // False when nothing was asked (not connected, or an enumeration runs): no message follows.
  bool EnumerateFriends(int pad, std::vector<Friend*>& out, Cvn::Object* caller) {
    return EnumerateFriends(pad, out, caller, kFriendsAll);
  }
  bool EnumerateFriends(int pad, std::vector<Friend*>& out, Cvn::Object* caller, FriendType type);
  // The caller (or its list) goes away: a running enumeration fills nothing and tells nobody.
  void ForgetCaller(Cvn::Object* caller);
  void EnumerateAllFriends();
  void EnumerateMessages(int pad, std::vector<netkit::TextMessage*>& out, Cvn::Object* caller);
  void DeleteMessage(unsigned id);
  // Whether the invitation went on its way (not with no connection, or one under way already).
  bool SendMsg(Friend* to, const char*, const char*, MemStream& data);
  void AddFriend(const char* code);
  void RemoveFriend(const char* code);
  void RemoveAllFriend(std::vector<Friend*>& friends);

  const char* GetFriendCode() const;
  bool IsYourKey(const char* code) const;
  bool CheckFriendCode(const char* code) const;
  static const char* MakeDashed(const char* code);
  static const char* MakeUndashed(const char* code);
  // A friend code's number: leading '0's skipped, then decimal digits.
  static uint64_t ParseCode(const char* code);
  void SetGameMode(Symbol mode) { mGameMode = mode; }
  Symbol GetGameMode() const { return mGameMode; }
  // The invitations this console sent to its session (by gathering): each lets one console join
  // it while the session is private, within the invitation's lifetime. A host takes a joiner's
  // word for nothing: whether the join was invited is decided here.
  void NoteInvitationSent(uint32_t gathering);
  // True, and the invitation spent, when one sent to the gathering is still good.
  bool TakeInvitation(uint32_t gathering);
  bool InviteReceived();
  String LastInviteSender() const;
  // The invitation behind the last report, once per report: its fields checked and its sender
  // found among the friends.
  bool TakeReceivedInvitation(netkit::TextMessage& out);
  // An invitation's fields as another console wrote them: the gathering it names, or false and
  // why it is refused.
  static bool CheckInvitation(const netkit::TextMessage& msg, uint32_t& gathering, const char*& why);
  // The player accepted an invitation to the gathering ("invite_accepted" from the platform):
  // false for one this console was never sent.
  bool OnInviteAccepted(uint32_t gathering);
  // The session searcher's lookup of the accepted gathering ended (failure 0 found); exported to
  // the sinks as "invite_accepted" 0 0 failure, 2 for a session that is not the invitation's.
  void OnInviteLookedUp(int failure);
  void SendFriendListChanged();
  bool AllowAddFriend() const { return mAllowAddFriend; }

  // Called by the kit's messaging service on the network thread.
  static void OnInstantMessage(void* self, const netkit::TextMessage& msg);

 private:
  void Complete(Symbol type, int value, Cvn::Object* caller);
  void AppendFriends(std::vector<Friend*>& out, int type);
  void RegisterHandler();
  void NextRemoval();
  void EndRemoval(bool success);

  Symbol mGameMode;
  bool mAllowAddFriend = true;
  struct SentInvitation {
    uint32_t mGathering;
    int64_t mSentMs;
  };
  std::vector<SentInvitation> mSent;
  // Invitations received: those the handler queued for checking, those waiting for the friends
  // list, and those offered to the player (gathering, sender).
  struct ReceivedInvitation {
    uint32_t mGathering;
    uint32_t mSender;
  };
  void CheckArrivals();
  // Those not yet offered, with their checks, go with the connection.
  void DropArrivals();
  void EndFriendCheck();
  std::vector<netkit::TextMessage> mArrived, mChecking, mOffered;
  std::vector<ReceivedInvitation> mReceived;
  ReceivedInvitation mAccepted{0, 0};
  std::unique_ptr<netkit::CallContext> mCheckCtx;
  std::vector<netkit::FriendData> mCheckFriends;
  std::unique_ptr<Cvn::Object> mLookupRelay;
  SessionSearcher* mLookupSearcher = nullptr;
  std::mutex mInviteLock;
  String mInviteSender;
  bool mInviteReceived = false;
  bool mHandlerRegistered = false;

  std::unique_ptr<netkit::CallContext> mSendCtx, mSendCtx2, mMessageCtx, mFriendCtx, mDeleteCtx, mAllFriendsCtx,
      mPendingCtx, mDeleteAllCtx;
  bool mHeadersPhase = false;
  Cvn::Object* mMessageCaller = nullptr;
  std::vector<netkit::TextMessage*>* mMessageOut = nullptr;
  Cvn::Object* mFriendCaller = nullptr;
  std::vector<Friend*>* mFriendOut = nullptr;
  int mFriendType = 0;
  std::vector<netkit::UserMessage> mHeaders;
  std::vector<netkit::TextMessage> mMessages;
  std::vector<netkit::FriendData> mFriendData;

  // Removing all friends: the list, the next to remove, whether every removal so far succeeded.
  std::vector<Friend*> mAllFriends;
  bool mRemovingAll = false;
  size_t mNextRemoval = 0;
  bool mRemovalsOk = true;
};

extern Invitations TheInvitations;
