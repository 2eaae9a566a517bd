// MessageBroker: the stamps, the receive queue shared with the network thread, and the class glue
// the kit calls.
#include "online/MessageBroker.h"

#include <algorithm>
#include <atomic>
#include <deque>

#include "online/NetMessenger.h"
#include "platform/CriticalSection.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/DataFunc.h"
#include "sdk/os/OS.h"
#include "util/MemStream.h"

// The kit's id of the broker class, 0 until CorvaneGameDDLDeclarations::Init has declared it.
// While it is 0, Send and CreateMessageBroker only give a notice.
uint32_t gMessageBroker = 0;
CorvaneGameDDLDeclarations TheGameDeclarations;

namespace {

// The most bytes one message may hold: the kit's packet limit.
constexpr size_t kMaxMessageBytes = 64 * 1024;

// The first byte is the message's byte code and the rest its body. ProcessMessage drops empty
// messages, so there is at least one byte.
struct Queued {
  uint32_t sender;
  std::vector<uint8_t> bytes;
};

std::atomic<MessageBroker*> gCurrent{nullptr};
// Guards gQueue, which the network thread fills and DispatchReceivedMessages empties.
CriticalSection gQueueLock;
std::deque<Queued> gQueue;
// A broker may be made on the network thread (a join ends there): what its construction resets
// is atomic.
std::atomic<bool> gRefuse{false};
// One counter serves all receivers, so a single receiver may see gaps; only the order of stamps
// matters. Zero is kept for reliable messages.
uint32_t gSendStamp = 1;
std::atomic<bool> gBandwidthLogging{false};
std::atomic<double> gBytesIn{0}, gBytesOut{0};
std::atomic<int64_t> gWindowStartMs{0};

int64_t NowMs() { return OSTicksToMilliseconds(OSGetTime()); }

class MessageBrokerClass : public netkit::DOClass {
 public:
  MessageBrokerClass() : DOClass("MessageBroker") { mProcessMessage = AddMethod("ProcessMessage"); }
  netkit::DuplicatedObject* Create() override { return new MessageBroker; }
  void Delete(netkit::DuplicatedObject* obj) override { delete obj; }
  // False means the call was not taken: another method, arguments that do not read, a message over
  // the limit, or bytes left over. The arguments are read in the order Send writes them.
  bool DispatchRMCCall(netkit::DuplicatedObject* obj, uint16_t method, netkit::KitReader& args,
                       uint32_t caller) override {
    if (method != mProcessMessage) return false;
    uint32_t sender = 0, stamp = 0;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    if (!args.U32(sender) || !args.Bytes(bytes, length, kMaxMessageBytes) || !args.U32(stamp) || args.Left()) {
      return false;
    }
    // The sender written in the call is the caller's own word; the kit's connection is not.
    static_cast<MessageBroker*>(obj)->ProcessMessage(caller, bytes, length, stamp);
    return true;
  }
  uint16_t mProcessMessage;
};

MessageBrokerClass& BrokerClass() {
  // Built on first use, so it is ready whichever caller comes first, and everyone shares one class
  // and one method id.
  static MessageBrokerClass sClass;
  return sClass;
}

DataNode SetBandwidthLogging(DataArray* msg) {
  gBandwidthLogging = msg->Size() > 1 && msg->Int(1) != 0;
  return DataNode(0);
}

}  // namespace

netkit::DOClass& MessageBroker::Class() { return BrokerClass(); }
uint16_t MessageBroker::ProcessMessageID() { return BrokerClass().mProcessMessage; }

MessageBroker::MessageBroker() {
  {
    // Messages of an earlier session are lost.
    CritSecTracker lock(&gQueueLock);
    gQueue.clear();
  }
  // Lifts the refusal that FlushMessages set for the session before.
  gRefuse = false;
  gBytesIn = 0;
  gBytesOut = 0;
  gWindowStartMs = 0;
  // Published last, so a thread that finds this broker as the current one also finds the queue
  // emptied and the counters reset.
  gCurrent = this;
}

MessageBroker::~MessageBroker() {
  MessageBroker* me = this;
  // Clears the pointer only if it still names this broker: when a newer one was made before this
  // one is destroyed, the newer stays current.
  gCurrent.compare_exchange_strong(me, nullptr);
}

MessageBroker* MessageBroker::Current() { return gCurrent.load(); }

void MessageBroker::Init() { DataRegisterFunc("set_bandwidth_logging", SetBandwidthLogging); }

void MessageBroker::Send(netkit::Kit& kit, uint32_t station, const char* buffer, int length, bool reliable,
                         bool voice) {
  // The cast turns a negative length into a huge one, so that is refused here too.
  if (size_t(length) > kMaxMessageBytes) {
    TheDebug.Notify(kNoticeNet, "a message of %d bytes is not sent: another console takes in at most %d", length,
                    int(kMaxMessageBytes));
    return;
  }
  if (gBandwidthLogging) gBytesOut = gBytesOut + length;
  // After 0xFFFFFFFF the counter wraps to 0, which would mark an unreliable message as reliable,
  // so it skips to 1.
  if (gSendStamp == 0) gSendStamp = 1;
  uint32_t stamp = reliable ? 0 : gSendStamp++;
  if (gMessageBroker == 0 || !BrokerClass().IsAKindOf(gMessageBroker)) {
    TheDebug.Notify(kNoticeNet, "a message is not sent: the message broker's class is not declared with the kit");
    return;
  }
  netkit::KitWriter args;
  args.U32(kit.GetLocalStationID());
  args.Bytes(reinterpret_cast<const uint8_t*>(buffer), size_t(length));
  args.U32(stamp);
  uint8_t flags = uint8_t((reliable ? netkit::Kit::kCallReliable : 0) | (voice ? netkit::Kit::kCallVoice : 0));
  kit.CallOneWay(station, gMessageBroker, ProcessMessageID(), args.Out().data(), args.Out().size(), flags);
}

// Unreliable messages are checked for order per sender. A stamp below the last one by less than
// kStaleWindow is late and dropped; one further below is taken as a counter that wrapped or
// started over, and becomes the new last stamp. An equal stamp passes, and stamp 0 skips the
// check.
void MessageBroker::ProcessMessage(uint32_t sender, const uint8_t* buffer, size_t length, uint32_t stamp) {
  if (length == 0) return;
  if (stamp != 0) {
    auto it = std::find_if(mClientStamps.begin(), mClientStamps.end(), [&](const auto& e) { return e.first == sender; });
    if (it == mClientStamps.end()) {
      mClientStamps.emplace_back(sender, stamp);
    } else if (it->second > stamp && it->second - stamp < kStaleWindow) {
      return;
    } else {
      it->second = stamp;
    }
  }
  CritSecTracker lock(&gQueueLock);
  // The bytes are copied because the message is handled later, after the call that brought it has
  // returned.
  gQueue.push_back(Queued{sender, std::vector<uint8_t>(buffer, buffer + length)});
}

size_t MessageBroker::QueuedMessages() {
  CritSecTracker lock(&gQueueLock);
  return gQueue.size();
}

bool MessageBroker::Flushed(uint32_t station) const {
  return std::find(mFlushedClients.begin(), mFlushedClients.end(), int(station)) != mFlushedClients.end();
}

// The queue is swapped out under the lock and handled without it, so the network thread can go on
// adding while handlers run. What arrives meanwhile waits for the next call.
void MessageBroker::DispatchReceivedMessages() {
  std::deque<Queued> batch;
  {
    CritSecTracker lock(&gQueueLock);
    batch.swap(gQueue);
  }
  if (gBandwidthLogging) {
    for (const Queued& q : batch) gBytesIn = gBytesIn + double(q.bytes.size());
  }
  for (const Queued& q : batch) {
    // Looked up again for every message, since a handler may end the session, replace the broker
    // or flush a client. A refusal or a missing broker drops the rest of the batch; a flushed
    // sender loses only its own messages.
    MessageBroker* broker = gCurrent.load();
    if (gRefuse || !broker) break;
    if (broker->Flushed(q.sender)) continue;
    MemStream body(false);
    // The body starts after the byte code, so a message of one byte gives an empty body.
    body.Write(q.bytes.data() + 1, int(q.bytes.size() - 1));
    body.Seek(0, BinStream::kSeekBegin);
    TheNetMessenger.DispatchMsg(q.sender, q.bytes[0], body);
  }
  if (gBandwidthLogging) {
    int64_t now = NowMs();
    // The byte counts cover a window of a little over a second and then start again from zero.
    if (now - gWindowStartMs > 1000) {
      gWindowStartMs = now;
      gBytesIn = 0;
      gBytesOut = 0;
    }
  }
}

// Messages of this station already queued are dropped too, because the list is read at dispatch
// and not on arrival.
void MessageBroker::FlushClient(int station) {
  if (MessageBroker* broker = gCurrent.load()) broker->mFlushedClients.push_back(station);
}

// Only raises the flag; the queue itself is emptied by the next dispatch or by the next broker's
// construction.
void MessageBroker::FlushMessages() { gRefuse = true; }

void CreateMessageBroker(netkit::Kit& kit) {
  if (gMessageBroker == 0 || !BrokerClass().IsAKindOf(gMessageBroker)) {
    TheDebug.Notify(kNoticeNet, "no message broker for the session: its class is not declared with the kit");
    return;
  }
  kit.CreateWellKnown(BrokerClass());
}

void CorvaneGameDDLDeclarations::Init() {
  // On a mismatch the class is never declared and gMessageBroker stays 0, so the game runs on
  // without sending through the broker.
  if (!netkit::LibraryVersionMatches(1, 0, 0)) {
    TheDebug.Notify(kNoticeNet, "the session kit is not the version the game was built for");
    return;
  }
  netkit::DeclareClass(BrokerClass());
  gMessageBroker = BrokerClass().GetClassID();
}
