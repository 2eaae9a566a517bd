// Fuzz target: a game message as another console sends it (its code, then its fields), read by
// the class of its code as the messenger reads it. Whatever loads whole must write the same bytes
// again; a script array is checked for running but never run.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <memory>

#include "gameplay/GameplayNetMsgs.h"
#include "online/DataArrayMsg.h"
#include "script/DataArray.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  GameplayNetMsgsInit();
  SessionMsgsInit();
  if (size == 0 || size > (1 << 20)) return 0;
  std::unique_ptr<NetMessage> msg(TheNetMessageFactory.CreateNetMessage(data[0]));
  if (!msg) return 0;
  BufStream body(const_cast<uint8_t*>(data + 1), int(size - 1), false);
  msg->Load(body);
  if (body.Fail() || msg->Refused() || !body.Eof()) return 0;
  if (auto* array = dynamic_cast<DataArrayMsg*>(msg.get())) {
    const char* head = array->HeadRefusal();
    if (DataArray* a = array->Array()) {
      // What its command alone refuses, the whole array refuses too.
      FuzzCheck(!head || DataArrayMsg::Refusal(a));
      a->Release();
    }
  }
  MemStream again(false);
  msg->Save(again);
  // Flags read as any non-zero byte and write as 1, and the song lists' deflate may pack the
  // same body otherwise: those are read once more and must then stay as they are.
  std::unique_ptr<NetMessage> second(TheNetMessageFactory.CreateNetMessage(data[0]));
  again.Seek(0, BinStream::kSeekBegin);
  second->Load(again);
  FuzzCheck(!again.Fail() && !second->Refused() && again.Eof());
  MemStream third(false);
  second->Save(third);
  FuzzCheck(third.BufferSize() == again.BufferSize() &&
            std::equal(third.Buffer(), third.Buffer() + third.BufferSize(), again.Buffer()));
  return 0;
}
