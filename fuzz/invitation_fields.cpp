// Fuzz target: an invitation's fields as another console and the back end deliver them (the
// sender's name, the subject and the body, split at the input's first two zero bytes). An
// invitation taken names a gathering that its body spells out in decimal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "online/Invitations.h"
#include "sdk/netkit/Services.h"
#include "support/FuzzEnv.h"
#include "util/MakeString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size > 4096) return 0;
  const std::string in(reinterpret_cast<const char*>(data), size);
  const size_t a = in.find('\0'), b = a == std::string::npos ? a : in.find('\0', a + 1);
  netkit::TextMessage m;
  m.senderId = 7;
  m.sender = in.substr(0, a);
  m.subject = a == std::string::npos ? m.sender : in.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  m.body = b == std::string::npos ? "" : in.substr(b + 1);
  uint32_t gathering = 0;
  const char* why = "";
  if (Invitations::CheckInvitation(m, gathering, why)) {
    FuzzCheck(gathering != 0 && m.sender == m.subject);
    const std::string tail = MakeString(";%u", gathering);
    FuzzCheck(m.body.size() > tail.size() && m.body.compare(m.body.size() - tail.size(), tail.size(), tail) == 0);
  } else {
    FuzzCheck(gathering == 0 && why && why[0]);
  }
  return 0;
}
