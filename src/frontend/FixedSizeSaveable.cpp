// FixedSizeSaveable: padding, symbol fields and the stream operators of the save records.
#include "frontend/FixedSizeSaveable.h"

#include "frontend/MemcardMgr.h"
#include "util/BinStream.h"
#include "util/Symbol.h"

namespace {
// Keeps save fields at a fixed length by writing zeros after short data and, on loading, reading
// past the same number of bytes, so that the next field starts where it is expected.
constexpr int kPadBlock = 1024;
const char kZeros[kPadBlock] = {};
}  // namespace

void FixedSizeSaveable::PadStream(BinStream& s, int n) {
  for (; n > kPadBlock; n -= kPadBlock) s.Write(kZeros, kPadBlock);
  for (; n > 0; n--) s.Write(kZeros, 1);
}

void FixedSizeSaveable::DepadStream(BinStream& s, int n) {
  char scratch[kPadBlock];
  for (; n > kPadBlock; n -= kPadBlock) s.Read(scratch, kPadBlock);
  for (; n > 0; n--) s.Read(scratch, 1);
}

void FixedSizeSaveable::SaveSymbol(BinStream& s, const Symbol& sym) {
  // The positions before and after measure what the stream operator wrote: a 10-character text
  // takes 14 bytes, leaving 36 to pad.
  int start = s.Tell();
  s << sym;
  PadStream(s, start + kSymbolFieldSize - s.Tell());
}

void FixedSizeSaveable::LoadSymbol(BinStream& s, Symbol& sym) {
  int start = s.Tell();
  s >> sym;
  DepadStream(s, start + kSymbolFieldSize - s.Tell());
}

BinStream& operator<<(BinStream& s, const FixedSizeSaveable& record) {
  record.Save(s);
  return s;
}

BinStream& operator>>(BinStream& s, FixedSizeSaveable& record) {
  record.Load(s, TheMemcardMgr.GetSaveVersion());
  return s;
}
