// NetMessage: the registry of message classes by code and the dispatch of a received message.
#include "online/NetMessage.h"

#include <memory>

#include "platform/Debug.h"
#include "util/BinStream.h"
#include "util/TextStream.h"

// Keeps the message classes in registration order, where a class's index is its code, and turns a
// received code and body into an object that is loaded, checked and dispatched.
NetMessageFactory TheNetMessageFactory;
NetMessenger TheNetMessenger;

void NetMessage::Print(TextStream& s) const { s << Name(); }

void NetMessageFactory::RegisterNetMessage(const String& name, Creator* creator) { mEntries.push_back({name, creator}); }

unsigned char NetMessageFactory::GetNetMessageByteCode(const String& name) const {
  for (size_t i = 0; i < mEntries.size(); i++) {
    if (mEntries[i].name == name) return static_cast<unsigned char>(i);
  }
  // 0 is also the code of the first class registered, so the result alone does not tell an unknown
  // name from that class.
  return 0;
}

NetMessage* NetMessageFactory::CreateNetMessage(unsigned char code) const {
  if (code >= mEntries.size() || !mEntries[code].creator) return nullptr;
  return mEntries[code].creator();
}

void NetMessenger::DispatchMsg(unsigned int sender, unsigned char code, BinStream& body) {
  std::unique_ptr<NetMessage> msg(TheNetMessageFactory.CreateNetMessage(code));
  if (!msg) {
    TheDebug.Notify(kNoticeNet, "station %d sent message code %d, which no class has; it is dropped", int(sender),
                    int(code));
    return;
  }
  msg->Load(body);
  if (body.Fail()) {
    TheDebug.Notify(kNoticeNet, "station %d sent a %s that does not read whole; it is dropped", int(sender), msg->Name());
    return;
  }
  // Restored afterwards so that dispatches can nest: if a message of station 3 dispatches one of
  // station 5, the sender reads 3 again when the inner one ends, and -1 after the outer.
  int outer = mLastSender;
  mLastSender = int(sender);
  msg->Dispatch();
  mLastSender = outer;
}
