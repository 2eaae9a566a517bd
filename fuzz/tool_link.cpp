// Fuzz target for the tool link's messages: the input is what a tool sends over the network
// stream, after which it hangs up. The commands are read as the link reads them (data only)
// until the stream ends or its bytes make no array; they are printed, never run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/AppChild.h"
#include "platform/NetStream.h"
#include "script/DataArray.h"
#include "support/FuzzEnv.h"
#include "support/Loopback.h"
#include "util/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  // What the socket buffers hold, so that the tool's side can send it all before the game reads.
  if (size > (64u << 10)) return 0;
  static LoopbackListener sTool;
  NetStream game;
  NetAddress address;
  address.mIP = 0x7F000001;
  address.mPort = sTool.Port();
  game.ClientConnect(address);
  {
    LoopbackPeer tool(sTool.Accept());
    if (!tool.Valid() || game.Fail()) return 0;
    tool.Send(std::string(reinterpret_cast<const char*>(data), size));
  }
  while (DataArray* cmd = AppChild::ReadCommand(game)) {
    String printed;
    cmd->Print(printed, kDataArray, false);
    cmd->Release();
  }
  return 0;
}
