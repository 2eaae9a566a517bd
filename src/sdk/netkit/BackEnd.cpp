// BackEnd: the link to the back end, its calls and the service clients over it.
#include "sdk/netkit/BackEnd.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>

#include "sdk/HostStore.h"
#include "sdk/netkit/Services.h"

namespace netkit {

namespace {
// Not owned: the destructor clears it when the default link goes away.
std::atomic<BackEnd*> gDefault{nullptr};
// Once this many notices wait, further ones are dropped until TakeNotices empties the list.
constexpr size_t kMaxLinkNotices = 64;
constexpr uint64_t kLogoutWaitUs = 500000;

// The 7-bit check of a principal id (CRC-7, polynomial x^7 + x^3 + 1) over its four bytes.
uint8_t Crc7(uint32_t pid) {
  // Bits go in from the highest down. For pid 1 the register stays 0 until the last bit, which
  // sets top and leaves 0x09.
  uint8_t crc = 0;
  for (int i = 3; i >= 0; i--) {
    uint8_t byte = uint8_t(pid >> (i * 8));
    for (int bit = 7; bit >= 0; bit--) {
      bool top = ((crc >> 6) ^ (byte >> bit)) & 1;
      crc = uint8_t((crc << 1) & 0x7F);
      if (top) crc ^= 0x09;
    }
  }
  return crc;
}
}  // namespace

// ---- Framing ------------------------------------------------------------------------------------

void WriteRequestHeader(KitWriter& w, uint16_t protocol, uint16_t method, uint32_t callId) {
  w.U16(protocol);
  w.U16(method);
  w.U32(callId);
}

void WriteResponseHeader(KitWriter& w, uint16_t protocol, uint16_t method, uint32_t callId, uint32_t result) {
  w.U16(protocol);
  // The response bit shares the method field, so ReadRmcHeader can tell a reply from a request and
  // knows whether a result follows.
  w.U16(uint16_t(method | kResponseBit));
  w.U32(callId);
  w.U32(result);
}

bool ReadRmcHeader(KitReader& r, RmcHeader& h) {
  uint16_t method;
  if (!r.U16(h.protocol) || !r.U16(method) || !r.U32(h.callId)) return false;
  h.response = (method & kResponseBit) != 0;
  h.method = uint16_t(method & ~kResponseBit);
  h.result = 0;
  // Requests and pushes carry no result and keep 0; a reply cut off before its result is refused.
  return !h.response || r.U32(h.result);
}

// The check takes the low 7 bits and the id the bits above. For pid 1 the key is 1 × 128 + 9 =
// 137.
uint64_t PrincipalIDToFriendKey(uint32_t pid) { return uint64_t(pid) * 128 + Crc7(pid); }
uint32_t FriendKeyToPrincipalID(uint64_t key) { return uint32_t(key / 128); }
bool FriendKeyIsValid(uint64_t key) {
  // The range test comes before the cast, which would otherwise drop high bits and let an
  // oversized key pass. 137 is valid: 137 / 128 = 1 and 137 % 128 = 9, the check of 1.
  return key != 0 && key / 128 <= 0xFFFFFFFFull && Crc7(uint32_t(key / 128)) == key % 128;
}

// ---- The link -----------------------------------------------------------------------------------

BackEnd::BackEnd() { Scheduler::AddPump(this); }

// Leaves the scheduler first, then completes the waiting contexts, and closes the link last, since
// Close completes nothing by itself.
BackEnd::~BackEnd() {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  Scheduler::RemovePump(this);
  FailAll(kResultNotConnected);
  Close();
  if (gDefault.load() == this) gDefault = nullptr;
}

BackEnd* BackEnd::GetDefault() { return gDefault.load(); }
void BackEnd::SetDefault(BackEnd* backEnd) { gDefault = backEnd; }

void BackEnd::SetSandboxAccessKey(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  mAccessKey = key;
}

void BackEnd::SetLoginTimeout(uint32_t ms) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  // At least 1 ms, because Login hands this to the transport, where 0 would select its own
  // default.
  mLoginTimeoutMs = std::max<uint32_t>(ms, 1);
}

void BackEnd::SetStationURL(const std::string& url) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  // Sent among the login's arguments, so a change reaches the back end at the next Login.
  mStationURL = url;
}

void BackEnd::Notice(const std::string& text) {
  if (mNotices.size() < kMaxLinkNotices) mNotices.push_back(text);
}

std::vector<std::string> BackEnd::TakeNotices() {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  std::vector<std::string> out;
  out.swap(mNotices);
  return out;
}

size_t BackEnd::PendingCalls() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  // Includes the link's own login or logout call and calls whose context was forgotten.
  return mPending.size();
}

// Starts the login and returns; PumpPass sends it once the link is up and OnPacket completes ctx.
// On false, ctx has not been started. out must stay valid until ctx completes or is forgotten.
bool BackEnd::Login(CallContext* ctx, const std::string& name, const std::string& address, uint16_t port,
                    const std::string& accessKey, const std::string& password, uint64_t consoleId,
                    Credentials* out) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  if (mPhase != kClosed || (ctx && ctx->GetState() == CallContext::kCallInProgress)) return false;
  InitTransport();
  // Takes a numeric IPv4 address or "localhost"; no name is looked up.
  std::string host = address == "localhost" ? "127.0.0.1" : address;
  in_addr a;
  if (port == 0 || inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
  // A null address makes a client host, with one peer, one channel and no bandwidth limits.
  mHost = enet_host_create(nullptr, 1, 1, 0, 0);
  if (!mHost) return false;
  mHost->maximumPacketSize = kMaxPacketBytes;
  mHost->maximumWaitingData = 32 * kMaxPacketBytes;
  ENetAddress to;
  // inet_pton already gives network byte order, which ENet expects for the host; the port is in
  // host order.
  to.host = a.s_addr;
  to.port = port;
  mPeer = enet_host_connect(mHost, &to, 1, 0);
  if (!mPeer) {
    Close();
    return false;
  }
  // With equal bounds, a peer that stops acknowledging is dropped after this time.
  enet_peer_timeout(mPeer, 0, mLoginTimeoutMs, mLoginTimeoutMs);
  KitWriter w;
  w.String(name);
  w.String(accessKey.empty() ? mAccessKey : accessKey);
  w.String(password);
  w.U64(consoleId);
  w.String(mStationURL);
  // Kept until the connection is up, since nothing can be sent to the back end yet.
  mLoginArgs = std::move(w.Out());
  mLoginCtx = ctx;
  mLoginOut = out;
  // Cleared now, so a login that fails leaves empty credentials.
  if (out) *out = Credentials();
  mPrincipalId = 0;
  mPhase = kConnecting;
  // Covers connecting and logging in together: 5000 ms become 5,000,000 µs.
  mLoginDeadlineUs = KitClockUs() + uint64_t(mLoginTimeoutMs) * 1000;
  if (ctx) ctx->Start(this);
  return true;
}

bool BackEnd::Logout(CallContext* ctx) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  if (ctx && ctx->GetState() == CallContext::kCallInProgress) return false;
  // With no session to end, the link is dropped at once. A login still under way fails, and the
  // logout succeeds.
  if (mPhase != kLoggedIn) {
    FailAll(kResultNotConnected);
    Close();
    if (ctx) ctx->Complete(CallContext::kCallSuccess, kResultSuccess);
    return true;
  }
  if (ctx) ctx->Start(this);
  mLogoutCtx = ctx;
  // From here Call refuses new calls, while those already sent may still be answered.
  mPhase = kLoggingOut;
  // The login's deadline is reused: if no answer comes within half a second, PumpPass closes the
  // link and the logout still succeeds.
  mLoginDeadlineUs = KitClockUs() + kLogoutWaitUs;
  uint32_t id = mNextCallId++;
  // The entry carries no context; OnPacket recognises the logout by protocol and method and
  // completes mLogoutCtx.
  mPending[id] = Pending{nullptr, kProtocolLogin, 2, nullptr};
  Send(kProtocolLogin, 2, id, {});
  return true;
}

bool BackEnd::UpdateAccountName(CallContext* ctx, const std::string& password, const std::string& oldName,
                                const std::string& newName) {
  KitWriter w;
  w.String(password);
  w.String(oldName);
  w.String(newName);
  return Call(ctx, kProtocolLogin, 3, w.Data(), nullptr);
}

bool BackEnd::IsConnected() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  return mPhase == kLoggedIn;
}

uint32_t BackEnd::GetPrincipalID() const {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  // Zero when not logged in, so ServiceClient::Bind cannot match an earlier login's credentials.
  return mPhase == kLoggedIn ? mPrincipalId : 0;
}

void BackEnd::Terminate(CallContext* ctx) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  // Ends every waiting call without asking the back end; a logout under way counts as done.
  FailAll(kResultNotConnected);
  Close();
  if (ctx) ctx->Complete(CallContext::kCallSuccess, kResultSuccess);
}

bool BackEnd::Call(CallContext* ctx, uint16_t protocol, uint16_t method, const std::vector<uint8_t>& args,
                   ReplyReader reader) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  // A refused call leaves ctx as it was, so the caller must check the return value and not wait
  // for a completion.
  if (mPhase != kLoggedIn || !ctx || ctx->GetState() == CallContext::kCallInProgress) return false;
  if (args.size() + kRequestHeaderBytes > kMaxPacketBytes) return false;
  return Issue(ctx, protocol, method, args, std::move(reader)) != 0;
}

uint32_t BackEnd::Issue(CallContext* ctx, uint16_t protocol, uint16_t method, const std::vector<uint8_t>& args,
                        ReplyReader reader) {
  uint32_t id = mNextCallId++;
  if (mNextCallId == 0) mNextCallId = 1;  // 0 is a push
  // Sending only queues the packet and replies are read in PumpPass, so the entry can be added
  // afterwards. A failed send uses up an id and leaves nothing pending.
  if (!Send(protocol, method, id, args)) return 0;
  mPending[id] = Pending{ctx, protocol, method, std::move(reader)};
  if (ctx) ctx->Start(this);
  return id;
}

bool BackEnd::Send(uint16_t protocol, uint16_t method, uint32_t callId, const std::vector<uint8_t>& args) {
  if (!mPeer) return false;
  KitWriter w;
  WriteRequestHeader(w, protocol, method, callId);
  w.Raw(args.data(), args.size());
  // ENet copies the bytes, so w may go out of scope. Reliable packets on the one channel arrive in
  // the order they were sent.
  ENetPacket* packet = enet_packet_create(w.Out().data(), w.Out().size(), ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return false;
  if (enet_peer_send(mPeer, 0, packet) != 0) {
    // ENet takes over the packet only when the send succeeds; otherwise it is still ours to free.
    enet_packet_destroy(packet);
    return false;
  }
  return true;
}

void BackEnd::SetNotificationHandler(uint16_t protocol, NotificationHandler handler) {
  std::lock_guard<std::recursive_mutex> lock(Scheduler::Lock());
  if (handler) {
    // One handler per protocol: a new one replaces the last.
    mHandlers[protocol] = std::move(handler);
  } else {
    mHandlers.erase(protocol);
  }
}

// Cuts ctx loose before it goes away or is reused. The reader goes too, since it may write into
// the caller's output.
void BackEnd::Forget(CallContext* ctx) {
  for (auto& [id, p] : mPending) {
    if (p.ctx == ctx) {
      // The call stays known so that its reply is recognised, but goes nowhere.
      p.ctx = nullptr;
      p.reader = nullptr;
    }
  }
  if (mLoginCtx == ctx) {
    // The login itself carries on, but its reply no longer has a context or credentials to write
    // to.
    mLoginCtx = nullptr;
    mLoginOut = nullptr;
  }
  if (mLogoutCtx == ctx) mLogoutCtx = nullptr;
  ctx->mKit = nullptr;
}

void BackEnd::FailAll(uint32_t outcome) {
  std::map<uint32_t, Pending> pending;
  // Swapped out first, so that a completion which issues a call does not change the map being
  // walked.
  pending.swap(mPending);
  for (auto& [id, p] : pending) {
    if (p.ctx) p.ctx->Complete(CallContext::kCallFailure, outcome);
  }
  if (mLoginCtx) mLoginCtx->Complete(CallContext::kCallFailure, outcome);
  mLoginCtx = nullptr;
  mLoginOut = nullptr;
  // The link is gone, which is what the logout wanted, so it succeeds whatever the outcome.
  if (mLogoutCtx) mLogoutCtx->Complete(CallContext::kCallSuccess, kResultSuccess);
  mLogoutCtx = nullptr;
}

// Contexts still waiting would hang after this, so callers run FailAll or complete them as well.
// It may be called with no link open.
void BackEnd::Close() {
  if (mHost) {
    // The peer belongs to the host and must be dropped before the host is destroyed. It is null
    // here when the link has already ended.
    if (mPeer) enet_peer_reset(mPeer);
    enet_host_destroy(mHost);
  }
  mHost = nullptr;
  mPeer = nullptr;
  mPhase = kClosed;
  mPrincipalId = 0;
}

bool BackEnd::PumpDue() const {
  // The deadline counts only while logging in or out; a logged-in link has none.
  return (mPhase == kConnecting || mPhase == kLoggingIn || mPhase == kLoggingOut) &&
         KitClockUs() >= mLoginDeadlineUs;
}

int BackEnd::PumpSocket() const { return mHost ? int(mHost->socket) : -1; }

// Takes no lock itself: the caller has to hold the scheduler's, which guards this state elsewhere.
void BackEnd::PumpPass(uint64_t deadlineUs) {
  if (!mHost) return;
  ENetEvent event;
  // Does not wait for traffic. mHost is tested again each time because handling an event may have
  // closed the link.
  while (mHost && enet_host_service(mHost, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (mPhase == kConnecting) {
          // The link is up: the login itself, under the time-out the link keeps from now on.
          enet_peer_timeout(mPeer, 0, mLoginTimeoutMs, mLoginTimeoutMs);
          uint32_t id = mNextCallId++;
          // Carries no context; OnPacket finds the login by protocol and method and completes
          // mLoginCtx.
          mPending[id] = Pending{nullptr, kProtocolLogin, 1, nullptr};
          mPhase = kLoggingIn;
          if (!Send(kProtocolLogin, 1, id, mLoginArgs)) {
            FailAll(kResultNotConnected);
            Close();
          }
        }
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        OnPacket(event.packet->data, event.packet->dataLength);
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT: {
        // Read before FailAll and Close, which resets the phase.
        bool loggingIn = mPhase == kConnecting || mPhase == kLoggingIn;
        if (mPhase == kLoggedIn) Notice("the link to the back end is lost");
        FailAll(loggingIn ? kResultTimeout : kResultNotConnected);
        // The peer is already disconnected, so Close must not reset it.
        mPeer = nullptr;
        Close();
        break;
      }
      default:
        break;
    }
    // Tested after an event, so each pass handles at least one waiting event even when called
    // late.
    if (KitClockUs() >= deadlineUs) break;
  }
  if (PumpDue()) {
    if (mPhase == kLoggingOut) {
      FailAll(kResultNotConnected);
    } else {
      Notice("the back end did not answer the login in time");
      FailAll(kResultTimeout);
    }
    Close();
  }
}

void BackEnd::OnPacket(const uint8_t* data, size_t length) {
  KitReader r(data, length);
  RmcHeader h;
  if (!ReadRmcHeader(r, h)) {
    mDamaged++;
    return;
  }
  if (!h.response) {
    // A push from the back end, for a logged-in console only.
    auto it = mHandlers.find(h.protocol);
    // Id 0 marks a push; requests with another id, or for a protocol without a handler, are
    // ignored.
    if (h.callId == 0 && mPhase == kLoggedIn && it != mHandlers.end()) it->second(h.method, r);
    return;
  }
  auto it = mPending.find(h.callId);
  // Checked before the entry is removed, so a stray reply does not use up a call that still waits
  // for its own.
  if (it == mPending.end() || it->second.protocol != h.protocol) {
    mDamaged++;
    return;
  }
  // Taken out before the reader or a completion runs, since either may issue new calls and change
  // the map.
  Pending p = std::move(it->second);
  mPending.erase(it);
  uint32_t result = h.result;
  if (h.method != p.method) {
    result = kResultUnknownMethod;
  } else if (!Failed(result)) {
    if (p.protocol == kProtocolLogin && p.method == 1) {
      Credentials c;
      // An id of 0 stands for nobody logged in, so the login fails on it even though the back end
      // reported success.
      if (!r.U32(c.principalId) || !r.String(c.name, kMaxServiceString) || c.principalId == 0) {
        result = kResultInvalidArgument;
        mDamaged++;
      } else {
        mPrincipalId = c.principalId;
        if (mLoginOut) *mLoginOut = c;
      }
    } else if (p.reader) {
      // The reader's verdict replaces the result, so a reply that cannot be read fails the call.
      result = p.reader(h.method, r);
    }
  }
  if (p.protocol == kProtocolLogin && p.method == 1) {
    // Held back from FailAll, so that the caller gets the login's own result and not
    // kResultNotConnected.
    CallContext* ctx = mLoginCtx;
    mLoginCtx = nullptr;
    mLoginOut = nullptr;
    if (Failed(result)) {
      FailAll(kResultNotConnected);
      Close();
      if (ctx) ctx->Complete(CallContext::kCallFailure, result);
      return;
    }
    // Set before completing, so that the completion can already make calls.
    mPhase = kLoggedIn;
    if (ctx) ctx->Complete(CallContext::kCallSuccess, result);
    return;
  }
  if (p.protocol == kProtocolLogin && p.method == 2) {
    CallContext* ctx = mLogoutCtx;
    mLogoutCtx = nullptr;
    // Any answer ends the session, even a failure. Calls still open fail, as their replies can no
    // longer arrive.
    FailAll(kResultNotConnected);
    // Tells the other side at once, without waiting for queued packets, and leaves the peer reset;
    // it is cleared so that Close does not touch it again.
    if (mPeer) enet_peer_disconnect_now(mPeer, 0);
    mPeer = nullptr;
    Close();
    if (ctx) ctx->Complete(CallContext::kCallSuccess, kResultSuccess);
    return;
  }
  if (p.ctx) p.ctx->Complete(Failed(result) ? CallContext::kCallFailure : CallContext::kCallSuccess, result);
}

// ---- Service clients ----------------------------------------------------------------------------

bool ServiceClient::Bind(const Credentials& credentials) {
  // Accepts only the credentials of the current login, so those from an earlier session with
  // another id do not bind.
  mBound = credentials.principalId != 0 && credentials.principalId == mBackEnd->GetPrincipalID();
  return mBound;
}

bool ServiceClient::RegisterExtraProtocol(uint16_t id) {
  // Ids below 100 are refused. Registering one twice succeeds and stores it once.
  if (!mBound || id < 100) return false;
  if (std::find(mExtra.begin(), mExtra.end(), id) == mExtra.end()) mExtra.push_back(id);
  return true;
}

namespace {
// Reads a counted list into a local one, so out changes only when every item was read. A null out
// still has the reply checked.
template <class T, class ReadOne>
uint32_t ReadList(KitReader& r, std::vector<T>* out, ReadOne one) {
  uint32_t n;
  if (!r.Count(n, kMaxServiceList)) return kResultInvalidArgument;
  std::vector<T> items;
  for (uint32_t i = 0; i < n; i++) {
    T item;
    if (!one(r, item)) return kResultInvalidArgument;
    items.push_back(std::move(item));
  }
  if (out) *out = std::move(items);
  return kResultSuccess;
}

void WriteIds(KitWriter& w, const std::vector<uint32_t>& ids) {
  w.U32(uint32_t(ids.size()));
  for (uint32_t id : ids) w.U32(id);
}
}  // namespace

// Must write the fields in the order ReadTextMessage takes them.
void WriteTextMessage(KitWriter& w, const TextMessage& m) {
  w.U32(m.id);
  w.U32(m.recipient);
  w.U8(m.recipientType);
  w.U32(m.senderId);
  w.String(m.sender);
  w.String(m.subject);
  w.String(m.body);
  w.U64(m.receptionTime);
}

bool ReadTextMessage(KitReader& r, TextMessage& m) {
  // Stops at the first field that fails, so m may be partly filled on false.
  return r.U32(m.id) && r.U32(m.recipient) && r.U8(m.recipientType) && r.U32(m.senderId) &&
         r.String(m.sender, kMaxServiceString) && r.String(m.subject, kMaxServiceString) &&
         r.String(m.body, kMaxServiceString) && r.U64(m.receptionTime);
}

bool FriendsClient::AddFriend(CallContext* ctx, uint32_t pid, const std::string& message) {
  if (!Ready()) return false;
  KitWriter w;
  w.U32(pid);
  w.String(message);
  return mBackEnd->Call(ctx, kProtocolFriends, 1, w.Data(), nullptr);
}

bool FriendsClient::ClearRelationship(CallContext* ctx, uint32_t pid) {
  if (!Ready()) return false;
  KitWriter w;
  w.U32(pid);
  return mBackEnd->Call(ctx, kProtocolFriends, 2, w.Data(), nullptr);
}

bool FriendsClient::GetDetailedList(CallContext* ctx, Relationship which, std::vector<FriendData>* out) {
  if (!Ready()) return false;
  KitWriter w;
  w.U8(which);
  // out is kept by pointer until the reply arrives, so the list must outlive the call or ctx must
  // be forgotten first.
  return mBackEnd->Call(ctx, kProtocolFriends, 3, w.Data(), [out](uint16_t, KitReader& r) {
    return ReadList(r, out, [](KitReader& r, FriendData& f) {
      return r.String(f.name, kMaxServiceString) && r.U32(f.principalId) && r.String(f.status, kMaxServiceString);
    });
  });
}

bool MessagingClient::DeliverMessage(CallContext* ctx, const TextMessage& msg, uint32_t flags, uint32_t lifetime) {
  if (!Ready()) return false;
  KitWriter w;
  WriteTextMessage(w, msg);
  w.U32(flags);
  w.U32(lifetime);
  // With no reader, the result in the reply's header alone decides the outcome.
  return mBackEnd->Call(ctx, kProtocolMessaging, 1, w.Data(), nullptr);
}

bool MessagingClient::GetMessageHeaders(CallContext* ctx, ResultRange range, std::vector<UserMessage>* out) {
  if (!Ready()) return false;
  KitWriter w;
  w.U32(range.offset);
  w.U32(range.size);
  return mBackEnd->Call(ctx, kProtocolMessaging, 2, w.Data(), [out](uint16_t, KitReader& r) {
    return ReadList(r, out, [](KitReader& r, UserMessage& m) {
      return r.U32(m.id) && r.U32(m.senderId) && r.String(m.sender, kMaxServiceString) &&
             r.String(m.subject, kMaxServiceString);
    });
  });
}

bool MessagingClient::RetrieveMessages(CallContext* ctx, const std::vector<uint32_t>& ids,
                                       std::vector<TextMessage>* out) {
  if (!Ready()) return false;
  KitWriter w;
  WriteIds(w, ids);
  return mBackEnd->Call(ctx, kProtocolMessaging, 3, w.Data(),
                        [out](uint16_t, KitReader& r) { return ReadList(r, out, ReadTextMessage); });
}

bool MessagingClient::DeleteMessages(CallContext* ctx, const std::vector<uint32_t>& ids) {
  if (!Ready()) return false;
  KitWriter w;
  WriteIds(w, ids);
  return mBackEnd->Call(ctx, kProtocolMessaging, 4, w.Data(), nullptr);
}

void MessagingClient::SetInstantHandler(InstantHandler handler, void* user) {
  if (!handler) {
    mBackEnd->SetNotificationHandler(kProtocolMessaging, nullptr);
    return;
  }
  mBackEnd->SetNotificationHandler(kProtocolMessaging, [handler, user](uint16_t method, KitReader& r) {
    TextMessage m;
    // Other methods and messages that cannot be read are dropped silently. user is passed back as
    // it is and must stay valid until the handler is removed.
    if (method == kMethodInstantMessage && ReadTextMessage(r, m)) handler(user, m);
  });
}

bool SecureConnectionClient::RequestURLs(CallContext* ctx, uint32_t pid, std::vector<std::string>* out) {
  if (!Ready()) return false;
  KitWriter w;
  w.U32(pid);
  return mBackEnd->Call(ctx, kProtocolSecureConnection, 1, w.Data(), [out](uint16_t, KitReader& r) {
    return ReadList(r, out, [](KitReader& r, std::string& url) { return r.String(url, 256); });
  });
}

bool Protocol::SendCall(CallContext* ctx, uint16_t method, const KitWriter& args, BackEnd::ReplyReader reader) {
  // False without a back end, as with any call that was not sent.
  return mBackEnd && mBackEnd->Call(ctx, mId, method, args.Data(), std::move(reader));
}

// ---- The console's id ---------------------------------------------------------------------------

uint64_t LoadConsoleID(const std::string& folder) {
  std::string path = folder + "/console_id";
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // One byte is kept for the final zero, so at most 31 characters are read.
    char text[32] = {};
    size_t n = std::fread(text, 1, sizeof(text) - 1, f);
    std::fclose(f);
    text[n] = 0;
    unsigned long long id = std::strtoull(text, nullptr, 16);
    // A missing file, or text that is not a hex number, gives 0 and leads to a new id.
    if (id != 0) return id;
  }
  std::random_device rd;
  uint64_t id = 0;
  while (id == 0) id = (uint64_t(rd()) << 32) | rd();
  char text[32];
  int n = std::snprintf(text, sizeof(text), "%016llx\n", static_cast<unsigned long long>(id));
  // An id that cannot be stored would differ at the next start, so 0 is returned in its place. The
  // loop above rules out 0 as a real id.
  if (!HostStoreMakeFolders(folder) || !HostStoreWriteFile(path, text, size_t(n))) return 0;
  return id;
}

}  // namespace netkit
