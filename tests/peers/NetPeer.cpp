// net_peer: the other console of the online tests and benchmark, in a process of its own. It
// joins the session at the URL it is given, answers the gameplay messages that ask for an answer
// (and runs the script arrays other consoles may run, net_echo sending its argument back), and
// leaves when asked, or after the seconds it is given.
//   net_peer URL SECONDS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "online/DataArrayMsg.h"
#include "online/Net.h"
#include "script/DataFunc.h"
#include "sdk/netkit/NetKit.h"
#include "online/NetConsole.h"
#include "support/ScopedConfig.h"
#include "support/TestEnv.h"

namespace {

// (net_echo ARRAY): ARRAY goes back to the console that sent it, as a script array to run there.
DataNode NetEcho(DataArray* array) {
  if (array->Size() > 1 && array->Type(1) == kDataArray) {
    DataArrayMsg answer(array->Array(1));
    TheNetMessenger.DeliverMsg(TheNetMessenger.GetLastSender(), answer, kReliablePacket);
  }
  return DataNode(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "net_peer URL SECONDS\n");
    return 2;
  }
  TestEnvInit();
  ScopedConfig config(kNetTestConfig);
  GameplayNetMsgsInit();
  DataRegisterFunc("net_echo", NetEcho);
  NetTestDelegator delegator;
  TheNet.Init();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
  netkit::CallContext joined;
  TheNetMessenger.GetKit()->JoinSession(&joined, {argv[1]});
  int status = 1;
  while (std::chrono::steady_clock::now() < end && !delegator.mBye) {
    TheNet.Poll();
    if (joined.GetState() == netkit::CallContext::kCallFailure) break;
    if (joined.GetState() == netkit::CallContext::kCallSuccess) status = 0;
    std::this_thread::yield();
  }
  TheNet.Terminate();
  return delegator.mBye ? 0 : status == 0 ? 3 : 1;
}
