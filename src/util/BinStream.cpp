// BinStream: transfers with byte order and scrambling, strings, and the scrambling switches.
#include "util/BinStream.h"

#include <algorithm>
#include <cstring>

#include "math/Rand.h"
#include "util/MemMgr.h"
#include "util/String.h"
#include "util/Symbol.h"
#include "util/Rand2.h"

namespace {
// Swaps the outermost pair and works inwards, so bytes 1 2 3 4 become 4 3 2 1.
inline void Reverse(unsigned char* p, int size) {
  for (int i = 0, j = size - 1; i < j; i++, j--) {
    unsigned char t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}
}  // namespace

BinStream::~BinStream() { delete mCrypt; }

const char* BinStream::Name() const { return "<unnamed>"; }
bool BinStream::Cached() const { return false; }
Platform BinStream::GetPlatform() const { return kPlatformNone; }

// Read comes here when the window is too short or scrambling is on. The generator steps once per
// byte requested, so the reader may split the data into different sizes than the writer did, but
// must ask for the same bytes in the same order.
void BinStream::ReadSlow(void* data, int bytes) {
  if (Fail() || bytes <= 0) return;
  ReadImpl(data, bytes);
  if (mCrypt) {
    // The generator stepped in a local: through the pointer every byte stored would have to be
    // taken as a possible change to it.
    Rand2 r = *mCrypt;
    unsigned char* p = static_cast<unsigned char*>(data);
    for (int i = 0; i < bytes; i++) p[i] ^= static_cast<unsigned char>(r.Int());
    *mCrypt = r;
  }
}

void BinStream::Write(const void* data, int bytes) {
  if (Fail() || bytes <= 0) return;
  if (!mCrypt) {
    WriteImpl(data, bytes);
    return;
  }
  // The caller's bytes stay as they are: scramble through a scratch buffer.
  const unsigned char* p = static_cast<const unsigned char*>(data);
  unsigned char scratch[512];
  while (bytes > 0) {
    int n = bytes < 512 ? bytes : 512;
    // The generator is stored back after each piece, so the pieces form one unbroken sequence:
    // 1300 bytes go out as 512, 512 and 276.
    Rand2 r = *mCrypt;
    for (int i = 0; i < n; i++) scratch[i] = p[i] ^ static_cast<unsigned char>(r.Int());
    *mCrypt = r;
    WriteImpl(scratch, n);
    p += n;
    bytes -= n;
  }
}

void BinStream::Seek(int offset, SeekType type) { SeekImpl(offset, type); }

bool BinStream::SeekTarget(int pos, int length, int offset, SeekType type, int& target) {
  // The sum is made in 64 bits so that a large offset cannot wrap into range. With length 100, an
  // offset of -4 from the end gives 96, and 1 is refused; the length itself is a valid target. A
  // refusal leaves target unchanged.
  int64_t base = type == kSeekBegin ? 0 : type == kSeekCur ? pos : length;
  int64_t t = base + offset;
  if (t < 0 || t > length) return false;
  target = int(t);
  return true;
}

void BinStream::ReadEndian(void* value, int size) {
  if (size != 2 && size != 4 && size != 8) {
    Read(value, size);
    return;
  }
  if (Fail()) return;
  unsigned char tmp[8];
  Read(tmp, size);
  if (Fail()) return;  // a short read leaves the destination as it was
  // Read has already unscrambled the bytes, so the swap comes last, mirroring WriteEndian, which
  // swaps before Write scrambles.
  if (AddsSwap()) Reverse(tmp, size);
  std::memcpy(value, tmp, size_t(size));
}

void BinStream::WriteEndian(const void* value, int size) {
  if (!AddsSwap() || (size != 2 && size != 4 && size != 8)) {
    Write(value, size);
    return;
  }
  unsigned char tmp[8];
  std::memcpy(tmp, value, size_t(size));
  Reverse(tmp, size);
  Write(tmp, size);
}

BinStream& BinStream::operator>>(bool& v) {
  uint8_t b = 0;
  Read(&b, 1);
  if (!Fail()) v = b != 0;
  return *this;
}

BinStream& BinStream::operator<<(const char* text) {
  // A null pointer is stored as an empty string: Write returns on a count of 0 without touching
  // it.
  int32_t n = text ? int32_t(std::strlen(text)) : 0;
  *this << n;
  Write(text, n);
  return *this;
}

BinStream& BinStream::operator<<(const String& text) {
  int32_t n = text.length();
  *this << n;
  Write(text.c_str(), n);
  return *this;
}

BinStream& BinStream::operator<<(const Symbol& sym) { return *this << sym.Str(); }

BinStream& BinStream::operator>>(String& text) {
  uint32_t n = 0;
  if (Fail()) return *this;
  *this >> n;
  if (Fail()) return *this;
  // Grow as the bytes arrive, so a damaged length cannot ask for more than the stream holds.
  constexpr uint32_t kStep = 1 << 16;
  // The old text is kept until the length has been read. A length of 150000 then arrives in steps
  // of 65536, 65536 and 18928.
  text.resize(0);
  uint32_t got = 0;
  while (got < n && !Fail()) {
    uint32_t want = n - got < kStep ? n - got : kStep;
    text.resize(got + want);
    Read(&text[int(got)], int(want));
    got += want;
  }
  // A text cut short is dropped whole, not returned in part.
  if (Fail()) text.resize(0);
  return *this;
}

BinStream& BinStream::operator>>(Symbol& sym) {
  char buf[512];
  if (Fail()) return *this;
  ReadString(buf, sizeof(buf));
  if (!Fail()) sym = Symbol(buf);
  return *this;
}

// Reading the bytes, unlike seeking past them, keeps the scrambling generator in step.
void BinStream::Skip(uint32_t bytes) {
  char scratch[512];
  while (bytes > 0 && !Fail()) {
    int n = bytes < sizeof(scratch) ? int(bytes) : int(sizeof(scratch));
    Read(scratch, n);
    bytes -= uint32_t(n);
  }
}

void BinStream::ReadString(char* buffer, int bufferSize) {
  if (!buffer || bufferSize <= 0) return;
  uint32_t n = 0;
  if (Fail()) return;
  *this >> n;
  if (Fail()) return;
  // With a buffer of 8 and a stored length of 20, 7 bytes are kept and 13 skipped, which leaves
  // the stream at the next value. If the length itself cannot be read, the buffer is untouched.
  uint32_t keep = n < uint32_t(bufferSize - 1) ? n : uint32_t(bufferSize - 1);
  Read(buffer, int(keep));
  buffer[keep] = 0;
  Skip(n - keep);
}

void BinStream::EnableWriteEncryption(int seed) {
  // The value -1 is taken as a request, so it cannot be chosen as a seed.
  if (seed == -1) seed = RandomInt();
  *this << int32_t(seed);
  delete mCrypt;
  mCrypt = new Rand2(seed);
}

// Must be called at the stream position where the writer enabled scrambling, since it takes the
// seed from there.
void BinStream::EnableReadEncryption() {
  int32_t seed = 0;
  *this >> seed;
  delete mCrypt;
  mCrypt = new Rand2(seed);
}

// Reader and writer have to stop at the same byte; what follows is plain.
void BinStream::DisableEncryption() {
  delete mCrypt;
  mCrypt = nullptr;
}

char* ReadGrownBlock(BinStream& s, int prefix, int bytes, bool temporary) {
  // The sum is checked in 64 bits before total is formed as an int.
  if (prefix < 0 || bytes < 0 || int64_t(prefix) + bytes > INT32_MAX) return nullptr;
  auto alloc = [temporary](int n) { return static_cast<char*>(temporary ? MemAllocTemp(n) : MemAlloc(n)); };
  constexpr int kStep = 1 << 16;
  int total = prefix + bytes;
  int cap = prefix + std::min(bytes, kStep);
  char* block = alloc(cap);
  int got = prefix;
  while (got < total && !s.Fail()) {
    if (got == cap) {
      // The block doubles only after it has been filled, up to the full size. A prefix of 16 and
      // 200000 bytes give capacities of 65552, 131104 and 200016. The copy carries the prefix
      // bytes along.
      int grown = int(std::min<int64_t>(int64_t(cap) * 2, total));
      char* bigger = alloc(grown);
      std::memcpy(bigger, block, size_t(got));
      MemFree(block);
      block = bigger;
      cap = grown;
    }
    s.Read(block + got, cap - got);
    if (!s.Fail()) got = cap;
  }
  // This also catches a stream that had failed before the call. On success the caller owns the
  // block; for 0 bytes it holds just the prefix.
  if (s.Fail()) {
    MemFree(block);
    return nullptr;
  }
  return block;
}
