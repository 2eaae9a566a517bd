// FixedSizeSaveable: padding, symbol fields, the strict readers and the stream operators of the
// save records.
#include "util/FixedSizeSaveable.h"

#include <cstring>

#include "util/BinStream.h"
#include "util/Symbol.h"

namespace {
constexpr int kPadBlock = 1024;
const char kZeros[kPadBlock] = {};
}  // namespace

int FixedSizeSaveable::sLoadVersion = FixedSizeSaveable::kCurrentVersion;

void FixedSizeSaveable::PadStream(BinStream& s, int n) {
  // The last block, 1 to 1,024 bytes, is left to the line below: n = 2,500 goes out as 1,024,
  // 1,024 and 452.
  for (; n > kPadBlock; n -= kPadBlock) s.Write(kZeros, kPadBlock);
  if (n > 0) s.Write(kZeros, n);
}

void FixedSizeSaveable::DepadStream(BinStream& s, int n) {
  char scratch[kPadBlock];
  // Unlike the padding, this stops once the stream fails, so a broken-off file is not read on
  // block by block.
  for (; n > kPadBlock && !s.Fail(); n -= kPadBlock) s.Read(scratch, kPadBlock);
  if (n > 0 && !s.Fail()) s.Read(scratch, n);
}

void FixedSizeSaveable::SaveSymbol(BinStream& s, const Symbol& sym) {
  int start = s.Tell();
  s << sym;
  // Counted from Tell, not from the text: a 5-character symbol takes 4 + 5 bytes, leaving 41
  // zeros.
  PadStream(s, start + kSymbolFieldSize - s.Tell());
}

void FixedSizeSaveable::LoadSymbol(BinStream& s, Symbol& sym) {
  int start = s.Tell();
  s >> sym;
  DepadStream(s, start + kSymbolFieldSize - s.Tell());
}

FixedSizeSaveable::LoadResult FixedSizeSaveable::ReadSymbolField(BinStream& s, Symbol& sym) {
  uint32_t n = 0;
  s >> n;
  if (s.Fail()) return kLoadTruncated;
  // Tested unsigned and before the read, so a length with its top bit set is refused and text
  // cannot overrun its buffer.
  if (n > uint32_t(kMaxSymbolFieldText)) return kLoadSymbolTooLong;
  char text[kMaxSymbolFieldText + 1];
  s.Read(text, int(n));
  text[n] = 0;
  DepadStream(s, kMaxSymbolFieldText - int(n));
  if (s.Fail()) return kLoadTruncated;
  // Assigned only after the padding is read too, so a damaged field leaves sym as it was.
  sym = Symbol(text);
  return kLoadOK;
}

FixedSizeSaveable::LoadResult FixedSizeSaveable::ReadListCount(BinStream& s, int capacity, int& n) {
  int32_t count = 0;
  s >> count;
  // Zeroed before the checks, so a caller looping to n after a refusal handles no items.
  n = 0;
  if (s.Fail()) return kLoadTruncated;
  if (count < 0 || count > capacity) return kLoadPastCapacity;
  n = count;
  return kLoadOK;
}

FixedSizeSaveable::LoadResult FixedSizeSaveable::StreamResult(BinStream& s) {
  return s.Fail() ? kLoadTruncated : kLoadOK;
}

bool FixedSizeSaveable::FitsSymbolField(const Symbol& sym) {
  // 46 characters still fit, as the field stores no terminator.
  return std::strlen(sym.Str()) <= size_t(kMaxSymbolFieldText);
}

const char* FixedSizeSaveable::LoadResultText(LoadResult result) {
  switch (result) {
    case kLoadOK:
      return "read";
    case kLoadTruncated:
      return "breaks off";
    case kLoadPastCapacity:
      return "lists more than it can hold";
    case kLoadSymbolTooLong:
      return "holds a name too long for its field";
    case kLoadUnknownVersion:
      return "is of a save version no layout is known for";
    case kLoadUnreadable:
      return "holds records whose definitions are missing";
  }
  // Reached only by a value outside the enumerators, since every case returns.
  return "is damaged";
}

BinStream& operator<<(BinStream& s, const FixedSizeSaveable& record) {
  record.Save(s);
  return s;
}

BinStream& operator>>(BinStream& s, FixedSizeSaveable& record) {
  record.Load(s, FixedSizeSaveable::LoadVersion());
  return s;
}
