// NetMessenger: framing, the configuration, and dispatch with its refusals.
#include "online/NetMessenger.h"

#include <cstdlib>
#include <cstring>

#include "online/MessageBroker.h"
#include "online/SkyhallProtocols.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "sdk/netkit/NetKit.h"
#include "util/MemStream.h"
#include "util/Option.h"

// Frames outgoing messages and unpacks incoming ones. DeliverMsg writes the code byte and the
// message's own bytes and gives them to the broker; Poll lets the broker drain its queue, whose
// messages come back through DispatchMsg to be built, loaded, checked and run. Init must come
// first, because it makes the kit that sending needs; before Init and after Terminate a send does
// nothing.
NetMessenger TheNetMessenger;

NetMessenger::NetMessenger() {}
NetMessenger::~NetMessenger() {}

namespace {
// An entry is the key followed by its value, hence two elements at least, with the integer at
// index 1. A null configuration counts as a missing entry.
int ConfigInt(DataArray* messenger, const char* key) {
  DataArray* entry = messenger ? messenger->FindArray(key, false) : nullptr;
  if (!entry || entry->Size() < 2 || entry->Type(1) != kDataInt) {
    TheDebug.Notify(kNoticeNet, "the configuration's net messenger %s is missing or not an integer; 0 is taken", key);
    return 0;
  }
  return entry->LiteralInt(1);
}
}  // namespace

uint32_t NetMessenger::GetBuildSignature() const {
  // Consoles whose tables of codes differ would misread each other's messages: the table's
  // names go into the signature their stations present.
  uint32_t h = 2166136261u ^ mSignature;
  for (const char* name : NetMessageFactory::kCodeNames) {
    for (const char* c = name; *c; c++) h = (h ^ uint8_t(*c)) * 16777619u;
    // Marks the end of each name, so that the same letters divided differently, such as "ab","c"
    // and "a","bc", do not feed the hash the same bytes.
    h = (h ^ 0xFFu) * 16777619u;
  }
  return h;
}

void NetMessenger::Init() {
  DataArray* messenger = RequiredSystemConfig("net", "messenger");
  mUdpPort = uint16_t(ConfigInt(messenger, "udp_port"));
  // Copies on one host given ports of their own (-host_net_port N).
  if (const char* port = OptionStr("host_net_port", nullptr)) {
    char* end = nullptr;
    const long n = std::strtol(port, &end, 10);
    // The whole text must be a number from 1 to 65535: an empty string, "80x" and 70000 are all
    // turned down.
    if (*port && !*end && n > 0 && n < 65536) {
      mUdpPort = uint16_t(n);
    } else {
      TheDebug.Notify(kNoticeNet, "host_net_port \"%s\" is not a port; the system picks one", port);
    }
  }
  // Read before the kit is made, because GetBuildSignature mixes it into the signature in the
  // kit's settings.
  mSignature = uint32_t(ConfigInt(messenger, "signature"));
  g_ddlTornwell.Register();
  TheGameDeclarations.Register();
  netkit::InitDOClasses();
  // A repeated Init keeps the existing kit, with the port and signature it was made with.
  if (!mKit) {
    netkit::KitSettings settings;
    settings.port = mUdpPort;
    settings.signature = GetBuildSignature();
    mKit = std::make_unique<netkit::Kit>(settings);
    netkit::Kit::SetDefault(mKit.get());
  }
  mKit->SetWellKnownFactory(CreateMessageBroker);
  MessageBroker::Init();
}

void NetMessenger::Terminate() {
  if (!mKit) return;
  if (mKit->InSession()) mKit->TerminateSession(nullptr);
  mKit.reset();
}

void NetMessenger::DeliverMsg(const unsigned& station, const NetMessage& msg, PacketType type) {
  unsigned char code = msg.ByteCode();
  const char* placed = TheNetMessageFactory.EntryName(code);
  // An unregistered class gets code 0, which may be another class's place. Comparing the name at
  // that place with the message's own catches this before the receiver builds the wrong class.
  if (!placed || std::strcmp(placed, msg.Name()) != 0) {
    TheDebug.Notify(kNoticeNet, "a %s is not sent: its class holds no place in the table of message codes", msg.Name());
    return;
  }
  if (!mKit || !mKit->HasStation(station)) return;
  MemStream s(false);
  s << uint8_t(code);
  msg.Save(s);
  // Every type other than kUnreliablePacket is sent as reliable.
  MessageBroker::Send(*mKit, station, s.Buffer(), s.BufferSize(), type != kUnreliablePacket, msg.VoiceData());
}

void NetMessenger::DispatchMsg(const unsigned& sender, unsigned char code, MemStream& body) {
  mLastSender = sender;
  NetMessage* msg = TheNetMessageFactory.CreateNetMessage(code);
  if (!msg) {
    TheDebug.Notify(kNoticeNet, "a message of code %d from station %u is dropped: no message class of this build has it",
                    int(code), sender);
    return;
  }
  msg->Load(body);
  // Asked after Load, when the fields are filled in. The first reason found is the one reported,
  // and the body must be used up exactly: both missing and left-over bytes refuse the message.
  const char* why = msg->Refused();
  if (!why && body.Fail()) why = "it is cut short";
  if (!why && !body.Eof()) why = "it runs on past its fields";
  if (why) {
    TheDebug.Notify(kNoticeNet, "a %s from station %u is refused: %s", msg->Name(), sender, why);
  } else {
    // Set after Load, from the station the broker named, so nothing read from the body can replace
    // it before Dispatch looks at it.
    msg->SetSender(int(sender));
    msg->Dispatch();
  }
  delete msg;
}

void NetMessenger::Poll() {
  MessageBroker::DispatchReceivedMessages();
  if (mKit) {
    for (const std::string& notice : mKit->TakeNotices()) TheDebug.Notify(kNoticeNet, "%s", notice.c_str());
  }
}

void NetMessenger::FlushMessages() { MessageBroker::FlushMessages(); }

void NetMessenger::FlushClientMessages(unsigned station) { MessageBroker::FlushClient(int(station)); }
