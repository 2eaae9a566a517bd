// Fuzz target: a packet of the session kit as another station sends it. What reads must write
// back to exactly its bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <vector>

#include "sdk/netkit/KitPacket.h"
#include "support/FuzzEnv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  netkit::KitPacket packet;
  const char* why = nullptr;
  if (!netkit::ReadKitPacket(data, size, packet, why)) {
    FuzzCheck(why != nullptr);
    return 0;
  }
  FuzzCheck(packet.stations.size() <= size_t(netkit::kMaxStations));
  std::vector<uint8_t> again = netkit::WriteKitPacket(packet);
  FuzzCheck(again.size() == size && std::equal(again.begin(), again.end(), data));
  return 0;
}
