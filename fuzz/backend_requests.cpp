// Fuzz target: the back end's request reader. A console that logged in sends the packets of the
// input (each a u16 length, then its bytes), over a database in memory; whatever they say, every
// one is answered or dropped and the back end goes on serving.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "backend/BackendService.h"
#include "backend/BackendStore.h"
#include "sdk/netkit/Services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BackendStore* store = [] {
    auto* s = new BackendStore;
    std::string why;
    s->Open(":memory:", why);
    return s;
  }();
  BackendSettings settings;
  settings.accessKey = "k";
  settings.guestPassword = "p";
  BackendService service(*store, settings);
  BackendOutbox out;
  service.OnLinkUp(1);
  netkit::KitWriter login;
  netkit::WriteRequestHeader(login, netkit::kProtocolLogin, 1, 1);
  login.String("Fuzzer");
  login.String("k");
  login.String("p");
  login.U64(1);
  login.String("");
  service.OnPacket(1, login.Data().data(), login.Data().size(), out);
  size_t at = 0;
  for (int n = 0; n < 64 && at + 2 <= size; n++) {
    size_t len = size_t(data[at]) | size_t(data[at + 1]) << 8;
    at += 2;
    if (len > size - at) len = size - at;
    service.OnPacket(1, data + at, len, out);
    at += len;
  }
  // Still serving: a good request is answered.
  out = BackendOutbox();
  netkit::KitWriter list;
  netkit::WriteRequestHeader(list, netkit::kProtocolFriends, 3, 99);
  list.U8(1);
  service.OnPacket(1, list.Data().data(), list.Data().size(), out);
  if (out.packets.empty()) __builtin_trap();
  return 0;
}
