// Invitations: requests, their completion in Poll, friend codes and the invitation handler.
#include "online/Invitations.h"

#include <cstdio>
#include <cstring>

#include "online/Net.h"
#include "online/Server.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "sdk/os/OS.h"
#include "sdk/netkit/Services.h"
#include "util/MakeString.h"
#include "util/MemStream.h"

Invitations TheInvitations;

namespace {
const char* const kOpComplete = "invitations_op_complete";
const char* const kDeleteComplete = "delete_op_complete";
const char* const kFriendsListChanged = "friends_list_changed";
constexpr uint32_t kInviteLifetime = 900;

bool Done(const std::unique_ptr<netkit::CallContext>& ctx) {
  return ctx && ctx->GetState() != netkit::CallContext::kCallInProgress;
}
bool Succeeded(const std::unique_ptr<netkit::CallContext>& ctx) {
  return ctx && ctx->GetState() == netkit::CallContext::kCallSuccess;
}
bool Busy(const std::unique_ptr<netkit::CallContext>& ctx) {
  return ctx && ctx->GetState() == netkit::CallContext::kCallInProgress;
}
// A fresh context for a request; the request is made only when it went to the kit.
netkit::CallContext* Fresh(std::unique_ptr<netkit::CallContext>& ctx) {
  ctx = std::make_unique<netkit::CallContext>();
  return ctx.get();
}
}  // namespace

Invitations::Invitations() {}
Invitations::~Invitations() { Terminate(); }

void Invitations::Init() {
  SetName("invitations", ObjectDir::sMainDir);
  ThePlatformMgr.AddSink(this);
  TheServer->AddSink(this);
}

void Invitations::Terminate() {
  mSent.clear();
  if (mHandlerRegistered) {
    if (netkit::MessagingClient* m = TheServer->GetMessagingClient()) m->SetInstantHandler(nullptr, nullptr);
    mHandlerRegistered = false;
  }
  for (auto* c : {&mSendCtx, &mSendCtx2, &mMessageCtx, &mFriendCtx, &mDeleteCtx, &mAllFriendsCtx, &mPendingCtx,
                  &mDeleteAllCtx}) {
    c->reset();
  }
  for (Friend* f : mAllFriends) delete f;
  mAllFriends.clear();
  mRemovingAll = false;
  mFriendOut = nullptr;
  mFriendCaller = nullptr;
  mMessageOut = nullptr;
  mMessageCaller = nullptr;
  mHeaders.clear();
  mMessages.clear();
  mFriendData.clear();
}

void Invitations::Complete(Symbol type, int value, Cvn::Object* caller) {
  Message msg(type, value);
  Export(msg, true);
  if (caller) caller->Handle(msg, false);
}

void Invitations::AppendFriends(std::vector<Friend*>& out, int type) {
  int n = 0;
  for (const netkit::FriendData& d : mFriendData) {
    if (n >= kMaxFriends) break;
    bool online = d.status != "Offline";
    if (type == kFriendsOnline && !online) continue;
    Friend* f = new Friend;
    f->mName = MakeString("%s", d.name.c_str());
    f->mFriendCode = netkit::PrincipalIDToFriendKey(d.principalId);
    f->mOnline = online;
    out.push_back(f);
    n++;
  }
}

void Invitations::Poll() {
  if (!TheServer->IsConnected()) {
    mMessageCtx.reset();
    mHandlerRegistered = false;
    return;
  }
  if (!mHandlerRegistered) RegisterHandler();
  // Messages: the headers, then the messages they name.
  if (Done(mMessageCtx)) {
    if (mHeadersPhase) {
      mHeadersPhase = false;
      netkit::MessagingClient* m = TheServer->GetMessagingClient();
      if (!mHeaders.empty() && Succeeded(mMessageCtx) && m) {
        std::vector<uint32_t> ids;
        for (const netkit::UserMessage& h : mHeaders) ids.push_back(h.id);
        mMessageCtx->Reset();
        if (!m->RetrieveMessages(mMessageCtx.get(), ids, &mMessages)) {
          Complete(kOpComplete, 0, mMessageCaller);
          mMessageCtx.reset();
        }
      } else {
        Complete(kOpComplete, 0, mMessageCaller);
        mMessageCtx.reset();
      }
    } else if (mMessageCaller) {
      if (!Succeeded(mMessageCtx)) {
        Complete(kOpComplete, 0, mMessageCaller);
      } else {
        if (mMessageOut) {
          for (netkit::TextMessage& m : mMessages) mMessageOut->push_back(&m);
        }
        Complete(kOpComplete, 1, mMessageCaller);
      }
      mMessageCaller = nullptr;
      mMessageOut = nullptr;
      mMessageCtx.reset();
    } else {
      mMessageCtx.reset();
    }
  }
  if (Done(mDeleteCtx)) {
    Complete(kDeleteComplete, Succeeded(mDeleteCtx) ? 1 : 0, nullptr);
    mDeleteCtx.reset();
  }
  if (Done(mSendCtx)) mSendCtx.reset();
  if (Done(mFriendCtx)) {
    if (mFriendOut || mFriendCaller) {
      if (Succeeded(mFriendCtx) && mFriendOut) AppendFriends(*mFriendOut, mFriendType);
      Cvn::Object* caller = mFriendCaller;
      mFriendOut = nullptr;
      mFriendCaller = nullptr;
      mFriendCtx.reset();
      Complete(kOpComplete, 1, caller);
    } else {
      Complete(kOpComplete, Succeeded(mFriendCtx) ? 1 : 0, nullptr);
      mFriendCtx.reset();
    }
  }
  if (Done(mAllFriendsCtx)) {
    if (!Succeeded(mAllFriendsCtx)) {
      Complete(kDeleteComplete, 0, nullptr);
      mAllFriendsCtx.reset();
      mRemovingAll = false;
    } else {
      AppendFriends(mAllFriends, kFriendsAll);
      mAllFriendsCtx.reset();
      mFriendData.clear();
      netkit::FriendsClient* f = TheServer->GetFriendsClient();
      if (!f || !f->GetDetailedList(Fresh(mPendingCtx), netkit::FriendsClient::kPending, &mFriendData)) {
        mPendingCtx.reset();
        EndRemoval(false);
      }
    }
  }
  if (Done(mPendingCtx)) {
    if (!Succeeded(mPendingCtx)) {
      Complete(kDeleteComplete, 0, nullptr);
      mPendingCtx.reset();
      mRemovingAll = false;
    } else {
      std::vector<Friend*> pending;
      AppendFriends(pending, kFriendsAll);
      for (Friend* p : pending) {
        if (mAllFriends.size() < size_t(2 * kMaxFriends)) {
          mAllFriends.push_back(p);
        } else {
          delete p;
        }
      }
      mPendingCtx.reset();
      RemoveAllFriend(mAllFriends);
    }
  }
  if (Done(mDeleteAllCtx)) {
    if (!Succeeded(mDeleteAllCtx)) mRemovalsOk = false;
    mDeleteAllCtx.reset();
    NextRemoval();
  }
}

void Invitations::RegisterHandler() {
  if (netkit::MessagingClient* m = TheServer->GetMessagingClient()) {
    m->SetInstantHandler(&Invitations::OnInstantMessage, this);
    mHandlerRegistered = true;
  }
}

bool Invitations::EnumerateFriends(int, std::vector<Friend*>& out, Cvn::Object* caller, FriendType type) {
  netkit::FriendsClient* f = TheServer->GetFriendsClient();
  if (!TheServer->IsConnected() || !f || Busy(mFriendCtx)) return false;
  mFriendData.clear();
  auto which = type == kFriendsPending ? netkit::FriendsClient::kPending : netkit::FriendsClient::kFriends;
  if (!f->GetDetailedList(Fresh(mFriendCtx), which, &mFriendData)) {
    // Refused by the kit: the caller hears of it now rather than never.
    mFriendCtx.reset();
    Complete(kOpComplete, 0, caller);
    return true;
  }
  mFriendOut = &out;
  mFriendType = type;
  mFriendCaller = caller;
  return true;
}

void Invitations::ForgetCaller(Cvn::Object* caller) {
  if (mFriendCaller == caller && Busy(mFriendCtx)) {
    mFriendCtx.reset();
    mFriendOut = nullptr;
    mFriendCaller = nullptr;
  }
  if (mMessageCaller == caller) {
    mMessageCaller = nullptr;
    mMessageOut = nullptr;
  }
}

void Invitations::EnumerateAllFriends() {
  netkit::FriendsClient* f = TheServer->GetFriendsClient();
  if (!TheServer->IsConnected() || !f || Busy(mAllFriendsCtx) || mRemovingAll) return;
  mFriendData.clear();
  for (Friend* fr : mAllFriends) delete fr;
  mAllFriends.clear();
  mRemovingAll = true;
  if (!f->GetDetailedList(Fresh(mAllFriendsCtx), netkit::FriendsClient::kFriends, &mFriendData)) {
    mAllFriendsCtx.reset();
    EndRemoval(false);
  }
}

void Invitations::RemoveAllFriend(std::vector<Friend*>&) {
  // The removals run one after the other from Poll, each result counted.
  mRemovingAll = true;
  mNextRemoval = 0;
  mRemovalsOk = true;
  NextRemoval();
}

void Invitations::NextRemoval() {
  netkit::FriendsClient* f = TheServer->GetFriendsClient();
  while (mNextRemoval < mAllFriends.size()) {
    Friend* fr = mAllFriends[mNextRemoval++];
    TheDebug.Print(MakeString("removing friend %012llu\n", static_cast<unsigned long long>(fr->mFriendCode)));
    if (!TheServer->IsConnected() || !f) {
      mRemovalsOk = false;
      continue;
    }
    if (f->ClearRelationship(Fresh(mDeleteAllCtx), netkit::FriendKeyToPrincipalID(fr->mFriendCode))) return;
    mDeleteAllCtx.reset();
    mRemovalsOk = false;
  }
  if (mRemovingAll) EndRemoval(mAllFriends.empty() || mRemovalsOk);
}

void Invitations::EndRemoval(bool success) {
  Complete(kDeleteComplete, success ? 1 : 0, nullptr);
  for (Friend* fr : mAllFriends) delete fr;
  mAllFriends.clear();
  mRemovingAll = false;
}

void Invitations::EnumerateMessages(int, std::vector<netkit::TextMessage*>& out, Cvn::Object* caller) {
  netkit::MessagingClient* m = TheServer->GetMessagingClient();
  if (!TheServer->IsConnected() || !m || Busy(mMessageCtx)) return;
  mMessageCaller = caller;
  mMessageOut = &out;
  mHeaders.clear();
  mMessages.clear();
  if (!m->GetMessageHeaders(Fresh(mMessageCtx), netkit::ResultRange{0, 100}, &mHeaders)) {
    mMessageCtx.reset();
    Complete(kOpComplete, 0, caller);
    mMessageCaller = nullptr;
    mMessageOut = nullptr;
    return;
  }
  mHeadersPhase = true;
}

void Invitations::DeleteMessage(unsigned id) {
  netkit::MessagingClient* m = TheServer->GetMessagingClient();
  if (!TheServer->IsConnected() || !m || Busy(mDeleteCtx)) return;
  if (!m->DeleteMessages(Fresh(mDeleteCtx), {id})) mDeleteCtx.reset();
}

void Invitations::SendMsg(Friend* to, const char*, const char*, MemStream& data) {
  netkit::MessagingClient* m = TheServer->GetMessagingClient();
  if (!to || !TheServer->IsConnected() || !m || Busy(mSendCtx)) return;
  // The gathering id: the first big-endian word of the caller's stream.
  uint32_t gathering = 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.Buffer());
  if (bytes && data.BufferSize() >= 4) {
    gathering = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  }
  netkit::TextMessage msg;
  msg.recipient = netkit::FriendKeyToPrincipalID(to->mFriendCode);
  msg.recipientType = 1;
  String nick = ThePlatformMgr.GetUsername();
  msg.sender = nick.c_str();
  msg.subject = nick.c_str();
  msg.body = MakeString("%s;%u", mGameMode.Str(), gathering);
  msg.receptionTime = netkit::TextMessage::kNever;
  if (!m->DeliverMessage(Fresh(mSendCtx), msg, netkit::MessagingClient::kStored, kInviteLifetime)) mSendCtx.reset();
  if (!m->DeliverMessage(Fresh(mSendCtx2), msg, netkit::MessagingClient::kInstant, 0)) mSendCtx2.reset();
  if (mSendCtx || mSendCtx2) NoteInvitationSent(gathering);
}

void Invitations::NoteInvitationSent(uint32_t gathering) {
  const int64_t now = OSTicksToMilliseconds(OSGetTime());
  // Those past their lifetime go; a session is never asked to hold more than a friends list.
  std::erase_if(mSent, [now](const SentInvitation& i) { return now - i.mSentMs > int64_t(kInviteLifetime) * 1000; });
  if (mSent.size() >= size_t(kMaxFriends)) mSent.erase(mSent.begin());
  mSent.push_back({gathering, now});
}

bool Invitations::TakeInvitation(uint32_t gathering) {
  const int64_t now = OSTicksToMilliseconds(OSGetTime());
  for (auto it = mSent.begin(); it != mSent.end(); ++it) {
    if (it->mGathering == gathering && now - it->mSentMs <= int64_t(kInviteLifetime) * 1000) {
      mSent.erase(it);
      return true;
    }
  }
  return false;
}

void Invitations::AddFriend(const char* code) {
  netkit::FriendsClient* f = TheServer->GetFriendsClient();
  if (!f || Busy(mFriendCtx)) return;
  mFriendOut = nullptr;
  mFriendCaller = nullptr;
  if (!f->AddFriend(Fresh(mFriendCtx), netkit::FriendKeyToPrincipalID(ParseCode(code)), "")) mFriendCtx.reset();
}

void Invitations::RemoveFriend(const char* code) {
  netkit::FriendsClient* f = TheServer->GetFriendsClient();
  if (!f || Busy(mFriendCtx)) return;
  mFriendOut = nullptr;
  mFriendCaller = nullptr;
  if (!f->ClearRelationship(Fresh(mFriendCtx), netkit::FriendKeyToPrincipalID(ParseCode(code)))) mFriendCtx.reset();
}

uint64_t Invitations::ParseCode(const char* code) {
  if (!code) return 0;
  while (*code == '0') code++;
  uint64_t v = 0;
  for (; *code >= '0' && *code <= '9'; code++) {
    if (v > (UINT64_MAX - 9) / 10) return 0;  // no friend key is that long
    v = v * 10 + uint64_t(*code - '0');
  }
  return v;
}

const char* Invitations::GetFriendCode() const {
  if (!TheServer->IsConnected() || !TheServer->GetFriendsClient()) return "";
  return MakeString("%012llu", static_cast<unsigned long long>(netkit::PrincipalIDToFriendKey(TheServer->GetPlayerID(0))));
}

bool Invitations::IsYourKey(const char* code) const {
  if (!TheServer->IsConnected() || !TheServer->GetFriendsClient()) return false;
  return ParseCode(code) == netkit::PrincipalIDToFriendKey(TheServer->GetPlayerID(0));
}

bool Invitations::CheckFriendCode(const char* code) const { return netkit::FriendKeyIsValid(ParseCode(code)); }

const char* Invitations::MakeDashed(const char* code) {
  // Dashes go after the 4th and the 8th character of those there are.
  std::string in = code ? code : "", out;
  for (size_t i = 0; i < in.size(); i++) {
    if (i == 4 || i == 8) out += '-';
    out += in[i];
  }
  return MakeString("%s", out.c_str());
}

const char* Invitations::MakeUndashed(const char* code) {
  std::string s = code ? code : "";
  for (int n = 0; n < 2; n++) {
    size_t at = s.find('-');
    if (at == std::string::npos) break;
    s.erase(at, 1);
  }
  return MakeString("%s", s.c_str());
}

bool Invitations::InviteReceived() {
  std::lock_guard<std::mutex> lock(mInviteLock);
  bool was = mInviteReceived;
  mInviteReceived = false;
  return was;
}

String Invitations::LastInviteSender() const {
  std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(mInviteLock));
  return mInviteSender;
}

void Invitations::OnInstantMessage(void* self, const netkit::TextMessage& msg) {
  Invitations* inv = static_cast<Invitations*>(self);
  std::lock_guard<std::mutex> lock(inv->mInviteLock);
  inv->mInviteSender = msg.sender.c_str();
  inv->mInviteReceived = true;
}

void Invitations::SendFriendListChanged() { Export(Message(kFriendsListChanged, 1), true); }

BEGIN_HANDLERS(Invitations)
  HANDLE_ACTION(add_friend, AddFriend(_msg->Str(2)))
  HANDLE_ACTION(remove_friend, RemoveFriend(_msg->Str(2)))
  HANDLE_EXPR(get_friend_code, GetFriendCode())
  HANDLE_EXPR(make_dashed, MakeDashed(_msg->Str(2)))
  HANDLE_EXPR(make_undashed, MakeUndashed(_msg->Str(2)))
  HANDLE_EXPR(is_your_key, IsYourKey(_msg->Str(2)) ? 1 : 0)
  HANDLE_EXPR(check_friend_code, CheckFriendCode(_msg->Str(2)) ? 1 : 0)
  HANDLE_ACTION(allow_add_friend, mAllowAddFriend = _msg->Int(2) != 0)
  HANDLE_ACTION(send_friendlist_changed, SendFriendListChanged())
  HANDLE_ACTION(clear_all_friends, EnumerateAllFriends())
  HANDLE_EXPR(virtual_keyboard_message, (TheNet.Poll(), 1))
  HANDLE_EXPR(server_status_changed, (_msg->Int(2) ? RegisterHandler() : void(), 1))
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(Invitations)
  SYNC_SUPERCLASS(MsgSource)
END_PROPSYNCS
