// Fuzz target: what another console advertises and sends about its session. The input is read as
// a custom find's answer (a count, then gatherings in their holder form) whose gatherings of the
// game's type become search results, and then as a result's and as session settings' stream forms
// in both byte orders; nothing read may reach past the input or make more than it holds.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "online/CorvaneGathering.h"
#include "online/MatchmakingSettings.h"
#include "sdk/netkit/KitPacket.h"
#include "util/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const CorvaneGathering prototype;
  netkit::KitReader r(data, size);
  uint32_t n = 0;
  if (r.Count(n, 64)) {
    for (uint32_t i = 0; i < n; i++) {
      std::string type;
      std::unique_ptr<netkit::Gathering> g(netkit::ReadGathering(r, {&prototype}, &type));
      if (!g && type.empty()) break;
      NetSearchResult result;
      ResultFromGathering(g.get(), result);
    }
  }
  for (bool little : {false, true}) {
    MemStream s(little);
    if (size) s.Write(data, int(size));
    s.Seek(0, BinStream::kSeekBegin);
    NetSearchResult result;
    result.Load(s);
    s.Seek(0, BinStream::kSeekBegin);
    SessionSettings settings;
    settings.SyncLoad(s, 1);
  }
  return 0;
}
