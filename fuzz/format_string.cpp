// Fuzz target: formats taken from data, fed values of every kind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "script/DataArray.h"
#include "support/FuzzEnv.h"
#include "util/MakeString.h"

// The input's first byte picks the values' order; the rest is the format.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0) return 0;
  // The copy supplies the terminating NUL that the raw input lacks; a zero byte inside the input
  // ends the format early, and a one-byte input gives an empty format.
  std::string fmt(reinterpret_cast<const char*>(data) + 1, size - 1);
  int x = 0;
  DataArrayPtr list(nullptr);
  list->Resize(1);
  // Case 0 passes these in order and case 1 in reverse, so the same first conversion meets the
  // integer 7 in one and the kDataUnhandled node in the other.
  DataNode nodes[] = {DataNode(7),
                      DataNode(-1.5f),
                      DataNode(Symbol("sym")),
                      DataNode("str"),
                      DataNode(list.Ptr(), kDataArray),
                      DataNode(static_cast<Cvn::Object*>(nullptr)),
                      DataNode(DataVariable("fuzz_var")),
                      DataNode(kDataUnhandled, 0)};
  const char* out;
  // The remainder maps every byte to a case: 6 % 4 is 2, which passes plain C++ values instead of
  // nodes.
  switch (data[0] % 4) {
    case 0:
      out = MakeString(fmt.c_str(), nodes[0], nodes[1], nodes[2], nodes[3], nodes[4], nodes[5],
                       nodes[6], nodes[7]);
      break;
    case 1:
      out = MakeString(fmt.c_str(), nodes[7], nodes[6], nodes[5], nodes[4], nodes[3], nodes[2],
                       nodes[1], nodes[0]);
      break;
    case 2:
      // 3000000000 exceeds a signed 32-bit integer, and -1 shifted left by 40 is -1099511627776,
      // which needs 64 bits.
      out = MakeString(fmt.c_str(), -5, 3000000000u, int64_t(-1) << 40, 2.5, "text",
                       static_cast<void*>(&x), Symbol("s"), 'c');
      break;
    default:
      out = MakeString(fmt.c_str(), "text", 1e300, -0.0f, 0u, static_cast<void*>(nullptr),
                       uint64_t(-1), 1.0f / 0.0f, 0);
      break;
  }
  // The longest result allowed is kBufSize - 1 characters, which leaves room for the terminator.
  if (std::strlen(out) >= size_t(FormatString::kBufSize)) __builtin_trap();
  return 0;
}
