// Invitations: requests, their completion in Poll, friend codes and the invitation handler.
#include "online/Invitations.h"

#include <cstdio>
#include <cstring>

#include "gameplay/GameMode.h"
#include "online/MatchmakingSettings.h"
#include "online/Net.h"
#include "online/RVSession.h"
#include "online/Server.h"
#include "online/SessionData.h"
#include "online/SessionSearcher.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "sdk/os/OS.h"
#include "sdk/netkit/Services.h"
#include "util/MakeString.h"
#include "util/MemStream.h"

// Runs the friends, message and invitation requests of the console. A request takes a fresh
// context and returns; Poll later finds the context done and Complete tells the sinks and the
// caller. An invitation sent is noted in mSent until TakeInvitation uses it up or it expires. One
// received lands in mArrived on the network thread; Poll then checks its text and its sender's
// friendship before it enters mReceived and mOffered. OnInviteAccepted matches an acceptance
// against mReceived, and OnInviteLookedUp compares the session found with the one accepted. Only
// the fields under mInviteLock are shared between threads.
Invitations TheInvitations;

namespace {
const char* const kOpComplete = "invitations_op_complete";
const char* const kDeleteComplete = "delete_op_complete";
const char* const kFriendsListChanged = "friends_list_changed";
// In seconds: the notes of sent invitations multiply it by 1000 to compare with milliseconds, so
// one lasts 15 minutes.
constexpr uint32_t kInviteLifetime = 900;
// What another console may put in an invitation: a name as the back end allows it, a short text
// token, and never more invitations waiting than a friends list holds.
constexpr size_t kMaxSenderName = 20, kMaxToken = 32, kMaxWaiting = 8;

// True for a call that ended either way; false when there is no context, which means no request
// was made.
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
  // A context already there is destroyed, so a request that must not be cut short is guarded with
  // Busy first. When the kit refuses the call, the requester resets the pointer again, and Poll
  // then sees nothing to finish.
  ctx = std::make_unique<netkit::CallContext>();
  return ctx.get();
}
}  // namespace

Invitations::Invitations() {}
Invitations::~Invitations() { Terminate(); }

namespace {
// The session searcher's word on an accepted invitation, apart from the platform's message of
// the same name.
class LookupRelay : public Cvn::Object {
 public:
  explicit LookupRelay(Invitations* to) : mTo(to) {}
  DataNode Handle(DataArray* msg, bool) override {
    // Node 4 is the message's third argument, the failure code, where 0 is success. A message
    // without an integer there counts as failure 1.
    mTo->OnInviteLookedUp(msg->Size() > 4 && msg->Type(4) == kDataInt ? msg->Int(4) : 1);
    return DataNode(1);
  }

 private:
  Invitations* mTo;
};
}  // namespace

void Invitations::Init() {
  SetName("invitations", ObjectDir::sMainDir);
  ThePlatformMgr.AddSink(this);
  TheServer->AddSink(this);
}

void Invitations::Terminate() {
  mSent.clear();
  // The relay is taken off only while the searcher is still the current one; a pointer to one
  // since replaced must not be followed.
  if (mLookupSearcher && mLookupSearcher == TheNet.GetSearcher()) mLookupSearcher->RemoveSink(mLookupRelay.get());
  mLookupSearcher = nullptr;
  DropArrivals();
  mReceived.clear();
  mAccepted = {0, 0};
  if (mHandlerRegistered) {
    if (netkit::MessagingClient* m = TheServer->GetMessagingClient()) m->SetInstantHandler(nullptr, nullptr);
    mHandlerRegistered = false;
  }
  // The contexts go before the lists below are cleared, as those are the buffers their calls were
  // given to fill.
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

// The sinks hear first, then the caller itself. The caller is null for requests that have none,
// such as deletions.
void Invitations::Complete(Symbol type, int value, Cvn::Object* caller) {
  Message msg(type, value);
  Export(msg, true);
  if (caller) caller->Handle(msg, false);
}

// Appends new Friend objects, which the list's owner must delete. A status other than "Offline"
// counts as online, an empty one included. The limit counts the friends added by this call, not
// those already in the list, and friends skipped as offline do not use it up.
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
    // The next connected poll registers the handler again. The requests further down are not
    // looked at until the connection is back.
    mHandlerRegistered = false;
    DropArrivals();
    return;
  }
  if (!mHandlerRegistered) RegisterHandler();
  CheckArrivals();
  // Messages: the headers, then the messages they name.
  if (Done(mMessageCtx)) {
    // Two calls share this context. The first fills mHeaders; its ids then go out in a second call
    // on the same context, which fills mMessages, and the flag tells which answer has come. With
    // no headers there is nothing to retrieve, and the caller is told 0 as for a failure.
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
          // The pointers lead into mMessages, which this service owns: they hold until the next
          // EnumerateMessages or Terminate clears it, and the receiver must not delete them.
          for (netkit::TextMessage& m : mMessages) mMessageOut->push_back(&m);
        }
        Complete(kOpComplete, 1, mMessageCaller);
      }
      mMessageCaller = nullptr;
      mMessageOut = nullptr;
      mMessageCtx.reset();
    } else {
      // No caller is left, as after ForgetCaller: the answer is dropped without a report.
      mMessageCtx.reset();
    }
  }
  if (Done(mDeleteCtx)) {
    Complete(kDeleteComplete, Succeeded(mDeleteCtx) ? 1 : 0, nullptr);
    mDeleteCtx.reset();
  }
  if (Done(mSendCtx)) mSendCtx.reset();
  if (Done(mFriendCtx)) {
    // AddFriend and RemoveFriend use the same context but clear both pointers, so a set pointer
    // marks a roster fetch.
    if (mFriendOut || mFriendCaller) {
      if (Succeeded(mFriendCtx) && mFriendOut) AppendFriends(*mFriendOut, mFriendType);
      // The fields are cleared and the context freed before the caller is told, because its
      // handler may start another fetch at once; clearing them afterwards would wipe that new
      // request.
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
  // Removing all friends is a chain over several polls: the friends list, then the pending list,
  // then one removal after another. mRemovingAll stays set throughout, so a second run cannot
  // start in between.
  if (Done(mAllFriendsCtx)) {
    if (!Succeeded(mAllFriendsCtx)) {
      Complete(kDeleteComplete, 0, nullptr);
      mAllFriendsCtx.reset();
      mRemovingAll = false;
    } else {
      AppendFriends(mAllFriends, kFriendsAll);
      mAllFriendsCtx.reset();
      // The pending list is fetched into the same buffer; the friends in it were copied into
      // mAllFriends just above.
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
        // Each of the two lists adds at most kMaxFriends, so both fit. The objects belong to this
        // code from here on: kept in mAllFriends or deleted.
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
    // One failed removal does not stop the others; it only turns the final report into a failure.
    if (!Succeeded(mDeleteAllCtx)) mRemovalsOk = false;
    mDeleteAllCtx.reset();
    NextRemoval();
  }
}

// Without a messaging client the flag stays false, and Poll tries again next time.
void Invitations::RegisterHandler() {
  if (netkit::MessagingClient* m = TheServer->GetMessagingClient()) {
    m->SetInstantHandler(&Invitations::OnInstantMessage, this);
    mHandlerRegistered = true;
  }
}

// The list is kept by address and appended to when the answer comes, so it must outlive the
// request or its owner must call ForgetCaller. A running AddFriend or RemoveFriend also makes this
// return false, as they share the context. The online kind fetches the whole friends list;
// AppendFriends leaves out those offline.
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

// A roster fetch in progress is dropped with its context, since the caller's list was to receive
// it. A message request may run on: the kit fills this service's own buffers, and Poll discards
// the answer once the caller is cleared.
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
  // Set before the request, so that EndRemoval finds the run open if the kit refuses it, reports 0
  // and closes it.
  mRemovingAll = true;
  if (!f->GetDetailedList(Fresh(mAllFriendsCtx), netkit::FriendsClient::kFriends, &mFriendData)) {
    mAllFriendsCtx.reset();
    EndRemoval(false);
  }
}

// The argument is not read: the removals work on mAllFriends, the list Poll passes.
void Invitations::RemoveAllFriend(std::vector<Friend*>&) {
  // The removals run one after the other from Poll, each result counted.
  mRemovingAll = true;
  mNextRemoval = 0;
  mRemovalsOk = true;
  NextRemoval();
}

// Starts one removal and returns; Poll comes back here when it ends. The index moves on before the
// call, so no friend is tried twice. With three friends and the second refused by the kit, the
// loop goes straight to the third, and the run ends with 0. Without a connection the loop passes
// over all that remain, counting them as failed.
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
  // Reached when the list is used up; an empty list counts as success.
  if (mRemovingAll) EndRemoval(mAllFriends.empty() || mRemovalsOk);
}

// The report goes out while mRemovingAll is still set, so a listener that asks for another removal
// from its handler is turned away, and the list is not refilled just before it is deleted here.
void Invitations::EndRemoval(bool success) {
  Complete(kDeleteComplete, success ? 1 : 0, nullptr);
  for (Friend* fr : mAllFriends) delete fr;
  mAllFriends.clear();
  mRemovingAll = false;
}

// Returns without a message when offline or while another message request runs. Otherwise the list
// is kept by address until Poll has filled it and told the caller.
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

// The two texts are not used: the message carries the user's name as subject and the mode and
// gathering id as body. True means that at least one of the two deliveries went to the kit, not
// that it arrived.
bool Invitations::SendMsg(Friend* to, const char*, const char*, MemStream& data) {
  netkit::MessagingClient* m = TheServer->GetMessagingClient();
  if (!to || !TheServer->IsConnected() || !m || Busy(mSendCtx)) return false;
  // The gathering id: the first big-endian word of the caller's stream.
  uint32_t gathering = 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.Buffer());
  if (bytes && data.BufferSize() >= 4) {
    // Bytes 00 01 E2 40 give 123456. A stream shorter than four bytes leaves the id 0, which
    // CheckInvitation on the receiving console refuses.
    gathering = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  }
  netkit::TextMessage msg;
  msg.recipient = netkit::FriendKeyToPrincipalID(to->mFriendCode);
  msg.recipientType = 1;
  String nick = ThePlatformMgr.GetUsername();
  msg.sender = nick.c_str();
  // Must equal the sender: CheckInvitation refuses a message whose subject and sender differ.
  msg.subject = nick.c_str();
  // The mode offered: the one the game mode manager last told, else the one in force.
  Symbol mode = mGameMode.Null() && TheGameMode ? TheGameMode->Mode() : mGameMode;
  // Such as "some_mode;123456"; CheckInvitation takes it apart at the first semicolon.
  msg.body = MakeString("%s;%u", mode.Str(), gathering);
  msg.receptionTime = netkit::TextMessage::kNever;
  // Sent twice: a stored copy with a lifetime, and an instant one for a console that is listening
  // now. A refusal of one does not hold back the other.
  if (!m->DeliverMessage(Fresh(mSendCtx), msg, netkit::MessagingClient::kStored, kInviteLifetime)) mSendCtx.reset();
  if (!m->DeliverMessage(Fresh(mSendCtx2), msg, netkit::MessagingClient::kInstant, 0)) mSendCtx2.reset();
  if (!mSendCtx && !mSendCtx2) return false;
  NoteInvitationSent(gathering);
  return true;
}

void Invitations::NoteInvitationSent(uint32_t gathering) {
  const int64_t now = OSTicksToMilliseconds(OSGetTime());
  // Those past their lifetime go; a session is never asked to hold more than a friends list.
  std::erase_if(mSent, [now](const SentInvitation& i) { return now - i.mSentMs > int64_t(kInviteLifetime) * 1000; });
  // Notes are added in order of time, so the first is the oldest.
  if (mSent.size() >= size_t(kMaxFriends)) mSent.erase(mSent.begin());
  mSent.push_back({gathering, now});
}

// Uses up one note for each true answer: a gathering two friends were invited to answers true
// twice. A note 900000 ms old still counts; at 900001 ms it does not.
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
  // Tells Poll that the answer is not a roster, so the sinks alone hear whether it succeeded.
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

// Reads up to the first character that is not a digit, so "1234-5678-9012" gives 1234: dashes must
// be removed with MakeUndashed first. Null or no digits give 0.
uint64_t Invitations::ParseCode(const char* code) {
  if (!code) return 0;
  while (*code == '0') code++;
  uint64_t v = 0;
  for (; *code >= '0' && *code <= '9'; code++) {
    // The bound is 1844674407370955160; ten times that plus 9 is 18446744073709551609, which still
    // fits in 64 bits.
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
  // Compared as numbers, so missing leading zeros do not matter.
  return ParseCode(code) == netkit::PrincipalIDToFriendKey(TheServer->GetPlayerID(0));
}

bool Invitations::CheckFriendCode(const char* code) const { return netkit::FriendKeyIsValid(ParseCode(code)); }

const char* Invitations::MakeDashed(const char* code) {
  // Dashes go after the 4th and the 8th character of those there are.
  std::string in = code ? code : "", out;
  for (size_t i = 0; i < in.size(); i++) {
    // A dash is written only when another character follows: "1234" stays as it is, "12345"
    // becomes "1234-5".
    if (i == 4 || i == 8) out += '-';
    out += in[i];
  }
  return MakeString("%s", out.c_str());
}

const char* Invitations::MakeUndashed(const char* code) {
  std::string s = code ? code : "";
  // Takes out the first two dashes, as many as MakeDashed puts in; a third would stay.
  for (int n = 0; n < 2; n++) {
    size_t at = s.find('-');
    if (at == std::string::npos) break;
    s.erase(at, 1);
  }
  return MakeString("%s", s.c_str());
}

// Reading the report clears it, so each one is seen once; the lock keeps a change from falling
// between the two steps.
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

bool Invitations::TakeReceivedInvitation(netkit::TextMessage& out) {
  // The report goes with the invitation; several checked at once come out one at a time.
  InviteReceived();
  // mOffered is filled and emptied on the main thread, so it needs no lock; the oldest invitation
  // comes out first.
  if (mOffered.empty()) return false;
  out = mOffered.front();
  mOffered.erase(mOffered.begin());
  return true;
}

// Judges the text alone, without the friends list, and changes nothing else, so it can be run
// again on a message already passed. The reason is set only on refusal, when the gathering stays
// 0.
bool Invitations::CheckInvitation(const netkit::TextMessage& msg, uint32_t& gathering, const char*& why) {
  gathering = 0;
  if (msg.senderId == 0 || msg.sender.empty() || msg.sender.size() > kMaxSenderName) {
    why = "its sender's name is missing or too long";
    return false;
  }
  // The subject is the sender's name as his console wrote it; the back end's must be the same.
  if (msg.subject != msg.sender) {
    why = "its sender does not match";
    return false;
  }
  size_t semi = msg.body.find(';');
  // The mode's name must have 1 to 32 characters.
  if (semi == std::string::npos || semi == 0 || semi > kMaxToken) {
    why = "its text is not an invitation";
    return false;
  }
  for (size_t i = 0; i < semi; i++) {
    const char c = msg.body[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
      why = "its text is not an invitation";
      return false;
    }
  }
  const std::string id = msg.body.substr(semi + 1);
  uint64_t v = 0;
  // Stopping once v passes 32 bits keeps the product far below the 64-bit limit. "4294967296" ends
  // with v one too large and is refused below; "12a" stops at 12 and is refused for its letter.
  for (char c : id) {
    if (c < '0' || c > '9' || v > UINT32_MAX) break;
    v = v * 10 + uint64_t(c - '0');
  }
  // As the sender writes it ("%u"): digits alone, no leading zero.
  if (id.empty() || id.size() > 10 || id[0] == '0' || id.find_first_not_of("0123456789") != std::string::npos ||
      v > UINT32_MAX) {
    why = "its session id is not one";
    return false;
  }
  gathering = uint32_t(v);
  return true;
}

void Invitations::DropArrivals() {
  // What came over a connection that is gone is not checked on the next one: its session and
  // its sender's standing may have changed meanwhile.
  mCheckCtx.reset();
  mCheckFriends.clear();
  mChecking.clear();
  mOffered.clear();
  // Only what the network thread shares needs the lock. Invitations already in mReceived stay, so
  // they can still be accepted after a reconnection.
  std::lock_guard<std::mutex> lock(mInviteLock);
  mArrived.clear();
  mInviteReceived = false;
}

void Invitations::CheckArrivals() {
  std::vector<netkit::TextMessage> arrived;
  {
    std::lock_guard<std::mutex> lock(mInviteLock);
    // The swap keeps the lock short: the network thread can add messages while the checks run on
    // the local list.
    arrived.swap(mArrived);
  }
  for (netkit::TextMessage& m : arrived) {
    uint32_t gathering = 0;
    const char* why = "";
    if (!CheckInvitation(m, gathering, why)) {
      TheDebug.Notify(kNoticeNet, "an invitation from another console is refused: %s", why);
      continue;
    }
    // Past eight waiting, further ones are dropped without a notice.
    if (mChecking.size() < kMaxWaiting) mChecking.push_back(std::move(m));
  }
  // The sender must be on the friends list as the service holds it now.
  if (!mChecking.empty() && !mCheckCtx) {
    netkit::FriendsClient* f = TheServer->GetFriendsClient();
    mCheckFriends.clear();
    if (!f || !f->GetDetailedList(Fresh(mCheckCtx), netkit::FriendsClient::kFriends, &mCheckFriends)) {
      mCheckCtx.reset();
      for (const netkit::TextMessage& m : mChecking) {
        TheDebug.Notify(kNoticeNet, "the invitation from %s is refused: the friends list cannot be fetched",
                        m.sender.c_str());
      }
      mChecking.clear();
    }
  }
  if (Done(mCheckCtx)) EndFriendCheck();
}

void Invitations::EndFriendCheck() {
  // Read before the context is destroyed; a failed fetch refuses every waiting invitation.
  const bool fetched = Succeeded(mCheckCtx);
  mCheckCtx.reset();
  for (netkit::TextMessage& m : mChecking) {
    bool friendly = false;
    for (const netkit::FriendData& d : mCheckFriends) friendly = friendly || d.principalId == m.senderId;
    if (!fetched || !friendly) {
      TheDebug.Notify(kNoticeNet, "the invitation from %s is refused: %s", m.sender.c_str(),
                      fetched ? "the sender is not a friend" : "the friends list cannot be fetched");
      continue;
    }
    uint32_t gathering = 0;
    const char* why = "";
    // Passed already on arrival; repeated here to get the gathering id out of the text.
    CheckInvitation(m, gathering, why);
    // Both lists hold eight, the oldest giving way. mReceived is what an acceptance is matched
    // against, mOffered what TakeReceivedInvitation hands out, so taking one from there does not
    // stop it from being accepted.
    if (mReceived.size() >= kMaxWaiting) mReceived.erase(mReceived.begin());
    mReceived.push_back({gathering, m.senderId});
    if (mOffered.size() >= kMaxWaiting) mOffered.erase(mOffered.begin());
    mOffered.push_back(m);
    std::lock_guard<std::mutex> lock(mInviteLock);
    mInviteSender = m.sender.c_str();
    mInviteReceived = true;
  }
  mChecking.clear();
  mCheckFriends.clear();
}

bool Invitations::OnInviteAccepted(uint32_t gathering) {
  // The platform tells this service before the searcher, which is made after it: the searcher's
  // answer, even one given at once, finds the relay listening.
  SessionSearcher* searcher = TheNet.GetSearcher();
  // The relay is added once for each searcher: a second sink would report the same answer twice.
  if (searcher && searcher != mLookupSearcher) {
    if (!mLookupRelay) mLookupRelay = std::make_unique<LookupRelay>(this);
    searcher->AddSink(mLookupRelay.get(), Symbol("invite_accepted"));
    mLookupSearcher = searcher;
  }
  mAccepted = {0, 0};
  for (const ReceivedInvitation& r : mReceived) {
    // The loop runs to the end, so of several invitations to one session the newest counts.
    if (r.mGathering == gathering) mAccepted = r;
  }
  // Id 0 stands for no match; CheckInvitation lets no such id into mReceived.
  if (!mAccepted.mGathering) {
    TheDebug.Notify(kNoticeNet, "session %u was accepted without an invitation to it", gathering);
    return false;
  }
  return true;
}

void Invitations::OnInviteLookedUp(int failure) {
  static Message& sResult = *new Message("invite_accepted", 0, 0, 0);
  // Taken and cleared at once: a further answer without a new acceptance finds id 0 and fails.
  const ReceivedInvitation accepted = mAccepted;
  mAccepted = {0, 0};
  if (failure == 0) {
    SessionSearcher* searcher = TheNet.GetSearcher();
    NetSearchResult* result = searcher ? searcher->GetLastInviteResult() : nullptr;
    auto* data = result ? dynamic_cast<RVSessionData*>(result->GetSessionData()) : nullptr;
    // The id must be the accepted one, or the player would be led to another session; the failure
    // becomes 2. After any failure the invitation stays in mReceived and can be accepted again.
    if (!accepted.mGathering || !data || data->mGatheringID != accepted.mGathering) {
      TheDebug.Notify(kNoticeNet, "the session found for an invitation is not the one it named");
      failure = 2;
    } else {
      // The invitation's session lives on: it no longer waits to be accepted.
      std::erase_if(mReceived, [&](const ReceivedInvitation& r) { return r.mGathering == accepted.mGathering; });
    }
  }
  // The third argument, node 4 for those who read the message; the message object is reused for
  // each report.
  sResult.Arg(2) = DataNode(failure);
  Export(sResult, true);
}

// Static because the kit calls it with the pointer given at registration. It touches nothing but
// mArrived, and past eight messages drops new ones until CheckArrivals empties the list.
void Invitations::OnInstantMessage(void* self, const netkit::TextMessage& msg) {
  // The network thread: the message waits for the main thread's checks.
  Invitations* inv = static_cast<Invitations*>(self);
  std::lock_guard<std::mutex> lock(inv->mInviteLock);
  if (inv->mArrived.size() < kMaxWaiting) inv->mArrived.push_back(msg);
}

void Invitations::SendFriendListChanged() { Export(Message(kFriendsListChanged, 1), true); }

// Arguments start at node 2. An acceptance carries its gathering in node 3; if that is missing or
// no integer, 0 is passed and OnInviteAccepted refuses it. A server that comes up gets the message
// handler at once instead of at the next poll.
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
  HANDLE_EXPR(invite_accepted, OnInviteAccepted(_msg->Size() > 3 && _msg->Type(3) == kDataInt ? uint32_t(_msg->Int(3)) : 0) ? 1 : 0)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(Invitations)
  SYNC_SUPERCLASS(MsgSource)
END_PROPSYNCS
