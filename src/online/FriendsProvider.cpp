// FriendsProvider: fetching and sorting the roster, its rows, codes and invitations.
#include "online/FriendsProvider.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <strings.h>

#include "frontend/shell/FrontEndUtl.h"
#include "frontend/shell/OnlineEntries.h"
#include "frontend/shell/TqLabel.h"
#include "online/Invitations.h"
#include "online/Net.h"
#include "online/RVSession.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "script/Dir.h"
#include "ui/UIColor.h"
#include "ui/UIListSlots.h"
#include "util/Locale.h"

// Keeps the roster the online menus show and answers for its rows. Fetch empties the list and
// lends it to the invitations service, which fills it in a later poll and sends back
// "invitations_op_complete"; that runs OnFetched, which sorts the rows and announces them. Row
// lookups go through Row, so a bad index gives an empty answer. The provider owns the Friend
// objects and deletes them in CleanUp, which first makes the service let go of the list.
FriendsProvider* FriendsProvider::sFriendsProvider = nullptr;

namespace {
// Padded to twelve digits, the form the menus compare and dash: 1234 becomes "000000001234".
String PlainCode(uint64_t code) {
  char buf[32];
  snprintf(buf, sizeof buf, "%012" PRIu64, code);
  return String(buf);
}
}  // namespace

void FriendsProvider::Init() {
  if (!sFriendsProvider) sFriendsProvider = new FriendsProvider;
}

void FriendsProvider::Terminate() {
  delete sFriendsProvider;
  sFriendsProvider = nullptr;
}

FriendsProvider::FriendsProvider() { SetName("friends_provider", ObjectDir::sMainDir); }

FriendsProvider::~FriendsProvider() {
  TheInvitations.ForgetCaller(this);
  CleanUp();
}

void FriendsProvider::CleanUp() {
  // A fetch still running would fill the list about to go.
  TheInvitations.ForgetCaller(this);
  for (Friend* f : mFriends) delete f;
  mFriends.clear();
}

// The old rows go first because the service appends to the list; they are gone even when false is
// returned. If the kit refuses the request, the completion message arrives before this returns.
bool FriendsProvider::Fetch(int type) {
  CleanUp();
  return TheInvitations.EnumerateFriends(0, mFriends, this, FriendType(type));
}

bool FriendsProvider::EnumerateFriends() { return Fetch(kFriendsAll); }
bool FriendsProvider::EnumeratePending() { return Fetch(kFriendsPending); }
bool FriendsProvider::EnumerateOnline() { return Fetch(kFriendsOnline); }

void FriendsProvider::OnFetched() {
  // Stable, so friends whose names compare equal keep the order they came in.
  std::stable_sort(mFriends.begin(), mFriends.end(), [](const Friend* a, const Friend* b) {
    return AlphaKeyStrCmp(a->mName.c_str(), b->mName.c_str(), false) < 0;
  });
  static const Symbol kSorted("sorting_op_complete");
  Handle(Message(kSorted, 1), false);
}

// The script handlers pass -1 for a missing argument, which ends here as null.
const Friend* FriendsProvider::Row(int row) const {
  return row >= 0 && row < int(mFriends.size()) ? mFriends[size_t(row)] : nullptr;
}

void FriendsProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  auto* tq = dynamic_cast<TqLabel*>(label);
  const Friend* f = Row(data);
  if (!tq || !f) return;
  // A copy in the form the label takes; it lives for this call alone.
  shell::Friend shown;
  shown.mName = f->mName;
  shown.mGame = f->mSecond;
  shown.mFriendCode = f->mFriendCode;
  if (slot->Matches("name")) {
    tq->SetFriendName(&shown);
  } else if (slot->Matches("game")) {
    tq->SetFriendGame(&shown);
  }
}

// Slots other than "check" get the same icon on every row; a row with no friend counts as offline.
RndMat* FriendsProvider::Mat(int, int data, UIListMesh* slot) const {
  if (!slot->Matches("check")) return mUncheckedMat;
  const Friend* f = Row(data);
  return f && f->mOnline ? mOnlineMat : mOfflineMat;
}

void FriendsProvider::InitData(RndDir* dir) {
  if (!dir) return;
  mOnlineMat = dir->Find<RndMat>("status_online.mat", false);
  mOfflineMat = dir->Find<RndMat>("status_offline.mat", false);
  mUncheckedMat = dir->Find<RndMat>("unchecked.mat", false);
  mOnlineColor = dir->Find<UIColor>("online_color.color", false);
  mOfflineColor = dir->Find<UIColor>("offline_color.color", false);
  mSelectingColor = dir->Find<UIColor>("name_highlight_selecting.color", false);
}

UIColor* FriendsProvider::SlotColorOverride(int, int data, UIListWidget*, UIColor* color) const {
  // The highlight of a row being selected wins over the online and offline colours.
  if (color && color == mSelectingColor) return color;
  const Friend* f = Row(data);
  return f && f->mOnline ? mOnlineColor : mOfflineColor;
}

bool FriendsProvider::InviteFriend(int row) {
  const Friend* f = Row(row);
  RVSession* session = TheNet.GetSession();
  if (!f || !session) return false;
  return session->InviteFriend(const_cast<Friend*>(f), Localize(Symbol("invite_subject"), nullptr),
                        Localize(Symbol("invite_body"), nullptr));
}

bool FriendsProvider::CanAddFriend() const {
  return !mFriends.empty() && strcasecmp(mFriends.front()->mName.c_str(), "Add Friend") == 0;
}

bool FriendsProvider::DoesFriendExist(const char* code) const {
  if (!code) return false;
  for (const Friend* f : mFriends) {
    // The full padded text is compared: "1234" or a dashed code does not find the friend whose
    // code is "000000001234".
    if (strcasecmp(PlainCode(f->mFriendCode).c_str(), code) == 0) return true;
  }
  return false;
}

String FriendsProvider::GetFriendNickname(int row) const {
  const Friend* f = Row(row);
  return f ? f->mName : String();
}

String FriendsProvider::GetFriendCode(int row) const {
  const Friend* f = Row(row);
  // Code 123456789012 gives "1234-5678-9012"; a row out of range gives an empty string.
  return f ? String(Invitations::MakeDashed(PlainCode(f->mFriendCode).c_str())) : String();
}

BEGIN_HANDLERS(FriendsProvider)
  HANDLE_ACTION(cleanup, CleanUp())
  HANDLE_EXPR(enumerate_friends, EnumerateFriends() ? 1 : 0)
  HANDLE_EXPR(invite_friend, InviteFriend(_msg->Size() > 2 ? _msg->Int(2) : -1) ? 1 : 0)
  HANDLE_EXPR(get_friends_count, NumData())
  HANDLE_ACTION(enumerate_pending, EnumeratePending())
  HANDLE_ACTION(enumerate_online, EnumerateOnline())
  HANDLE_EXPR(get_friend_nickname, GetFriendNickname(_msg->Size() > 2 ? _msg->Int(2) : -1).c_str())
  HANDLE_EXPR(get_friend_code, GetFriendCode(_msg->Size() > 2 ? _msg->Int(2) : -1).c_str())
  HANDLE_EXPR(can_add_friend, CanAddFriend())
  HANDLE_EXPR(does_friend_exist, DoesFriendExist(_msg->Size() > 2 ? _msg->Str(2) : nullptr))
  HANDLE_EXPR(invitations_op_complete, (OnFetched(), 1))
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(FriendsProvider)
  SYNC_SUPERCLASS(MsgSource)
END_PROPSYNCS
