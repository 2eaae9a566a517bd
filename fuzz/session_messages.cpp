// Fuzz target: the readers of the session's messages, the sync store's and the synchronised
// start's, which read what another console sent. The first byte picks the message, the rest is
// its body; whatever it holds, a read stays within the
// body, keeps its blobs within their bounds or refuses the message.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "gameplay/SyncGameStartPanel.h"
#include "gameplay/SyncStore.h"
#include "online/SessionMsgs.h"
#include "util/MemStream.h"

namespace {

NetMessage* Make(uint8_t which) {
  switch (which % 16) {
    case 0: return new JoinRequestMsg;
    case 1: return new JoinResponseMsg;
    case 2: return new NewUserMsg;
    case 3: return new AddUserRequestMsg;
    case 4: return new AddUserResponseMsg;
    case 5: return new UserLeftMsg;
    case 6: return new UpdateUserDataMsg;
    case 7: return new BeginArbitrationMsg;
    case 8: return new FinishedArbitrationMsg;
    case 9: return new StartGameOnTimeMsg;
    case 10: return new EndGameMsg;
    case 11: return new VoiceDataMsg;
    case 12: return new SyncObjMsg;
    case 13: return new SyncUserMsg;
    case 14: return new SyncAllMsg;
    default: return new StartGameReadyMsg;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::unique_ptr<NetMessage> m(Make(data[0]));
  MemStream s(false);
  if (size > 1) s.Write(data + 1, int(size - 1));
  s.Seek(0, BinStream::kSeekBegin);
  m->Load(s);
  if (!m->Refused() && !s.Fail()) {
    // What was read writes again.
    MemStream again(false);
    m->Save(again);
  }
  return 0;
}
