// Fuzz target: the network UI synchroniser's and the lock-step manager's messages as another
// console might send them. The plan byte picks the message (bits 1-4: the ten classes in their
// registration order); a body that reads whole saves to as many bytes as it read, which read back
// save the same again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "online/LockStepMgr.h"
#include "online/ScreenSync.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

namespace {
typedef NetMessage* Maker();
Maker* const kMakers[] = {
    ComponentFocusNetMsg::NewNetMessage, ComponentSelectNetMsg::NewNetMessage, ComponentScrollNetMsg::NewNetMessage,
    NetGotoScreenMsg::NewNetMessage,     NetPushScreenMsg::NewNetMessage,      NetPopScreenMsg::NewNetMessage,
    NetSyncScreenMsg::NewNetMessage,     BasicStartLockMsg::NewNetMessage,     LockResponseMsg::NewNetMessage,
    EndLockMsg::NewNetMessage,
};

std::string Saved(const NetMessage& m) {
  MemStream s;
  m.Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1) return 0;
  FuzzStream s(data, size);
  uint8_t plan = s.Plan();
  std::unique_ptr<NetMessage> msg(kMakers[(plan >> 1) % std::size(kMakers)]());
  int start = s.Tell();
  msg->Load(s);
  if (s.Fail()) return 0;
  // Bools read any non-zero byte as true and save 1: compare what was read, saved twice.
  std::string once = Saved(*msg);
  std::unique_ptr<NetMessage> again(kMakers[(plan >> 1) % std::size(kMakers)]());
  MemStream back;
  back.Write(once.data(), int(once.size()));
  back.Seek(0, BinStream::kSeekBegin);
  again->Load(back);
  FuzzCheck(!back.Fail() && back.Eof());
  FuzzCheck(Saved(*again) == once);
  // Every byte read is one the message keeps.
  FuzzCheck(s.Tell() - start == int(once.size()));
  return 0;
}
