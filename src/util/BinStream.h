// BinStream: the binary stream under every saved and loaded format: byte order, strings and
// optional scrambling; concrete streams supply the raw transport.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/Platform.h"

class Rand2;
class String;
class Symbol;

class BinStream {
 public:
  enum SeekType { kSeekBegin = 0, kSeekCur = 1, kSeekEnd = 2 };

  // The flag names the order values are stored in: false big-endian (the console's), true
  // little-endian. Values are swapped exactly when that differs from the host's order.
  explicit BinStream(bool littleEndian)
      : mLittleEndian(littleEndian), mSwap(littleEndian != (std::endian::native == std::endian::little)) {}
  virtual ~BinStream();
  BinStream(const BinStream&) = delete;
  BinStream& operator=(const BinStream&) = delete;

  virtual void Flush() = 0;
  virtual int Tell() = 0;
  virtual bool Eof() = 0;
  virtual bool Fail() = 0;
  virtual const char* Name() const;
  virtual bool Cached() const;
  virtual Platform GetPlatform() const;

  // A failed stream moves nothing and leaves the destination as it was.
  void Read(void* data, int bytes) {
    if (!mCrypt && bytes > 0 && bytes <= mWindowEnd - mWindowPos) {
      std::memcpy(data, mWindowPos, size_t(bytes));
      mWindowPos += bytes;
      return;
    }
    ReadSlow(data, bytes);
  }
  void Write(const void* data, int bytes);
  void Seek(int offset, SeekType type);

  // Sizes 2, 4 and 8 follow the storage order; other sizes pass unchanged.
  void ReadEndian(void* value, int size);
  void WriteEndian(const void* value, int size);

  bool LittleEndian() const { return mLittleEndian; }
  bool AddsSwap() const { return mSwap; }

  BinStream& operator<<(int8_t v) { Write(&v, 1); return *this; }
  BinStream& operator<<(uint8_t v) { Write(&v, 1); return *this; }
  BinStream& operator<<(char v) { Write(&v, 1); return *this; }
  BinStream& operator<<(bool v) { uint8_t b = v ? 1 : 0; Write(&b, 1); return *this; }
  BinStream& operator<<(int16_t v) { WriteEndian(&v, 2); return *this; }
  BinStream& operator<<(uint16_t v) { WriteEndian(&v, 2); return *this; }
  BinStream& operator<<(int32_t v) { WriteEndian(&v, 4); return *this; }
  BinStream& operator<<(uint32_t v) { WriteEndian(&v, 4); return *this; }
  BinStream& operator<<(int64_t v) { WriteEndian(&v, 8); return *this; }
  BinStream& operator<<(uint64_t v) { WriteEndian(&v, 8); return *this; }
  BinStream& operator<<(float v) { WriteEndian(&v, 4); return *this; }
  BinStream& operator<<(double v) { WriteEndian(&v, 8); return *this; }
  // A 32-bit length in the storage order, then the bytes, no terminator.
  BinStream& operator<<(const char* text);
  BinStream& operator<<(const String& text);
  BinStream& operator<<(const Symbol& sym);

  BinStream& operator>>(int8_t& v) { Read(&v, 1); return *this; }
  BinStream& operator>>(uint8_t& v) { Read(&v, 1); return *this; }
  BinStream& operator>>(char& v) { Read(&v, 1); return *this; }
  BinStream& operator>>(bool& v);
  BinStream& operator>>(int16_t& v) { ReadFixed<2>(&v); return *this; }
  BinStream& operator>>(uint16_t& v) { ReadFixed<2>(&v); return *this; }
  BinStream& operator>>(int32_t& v) { ReadFixed<4>(&v); return *this; }
  BinStream& operator>>(uint32_t& v) { ReadFixed<4>(&v); return *this; }
  BinStream& operator>>(int64_t& v) { ReadFixed<8>(&v); return *this; }
  BinStream& operator>>(uint64_t& v) { ReadFixed<8>(&v); return *this; }
  BinStream& operator>>(float& v) { ReadFixed<4>(&v); return *this; }
  BinStream& operator>>(double& v) { ReadFixed<8>(&v); return *this; }
  // The stored length is taken as unsigned and the bytes are read as they arrive, so a damaged
  // length costs no more memory than the stream holds: the stream fails at its end.
  BinStream& operator>>(String& text);
  // Cut to 511 bytes.
  BinStream& operator>>(Symbol& sym);
  // Stores at most bufferSize - 1 bytes and a terminator; the rest of the text is read and dropped.
  void ReadString(char* buffer, int bufferSize);

  // -1 draws a random seed. The seed is written in the clear, then everything is scrambled.
  void EnableWriteEncryption(int seed = -1);
  void EnableReadEncryption();
  void DisableEncryption();

 protected:
  // A stream over memory shows the bytes it can read next, so reads take no call: [pos, end).
  // It keeps the window empty whenever a read must reach ReadImpl (failed, checksumming).
  const char* mWindowPos = nullptr;
  const char* mWindowEnd = nullptr;

  virtual void ReadImpl(void* data, int bytes) = 0;
  virtual void WriteImpl(const void* data, int bytes) = 0;
  virtual void SeekImpl(int offset, SeekType type) = 0;
  // For streams that learn their storage order from what they read (a container's platform).
  void SetLittleEndian(bool littleEndian) {
    mLittleEndian = littleEndian;
    mSwap = littleEndian != (std::endian::native == std::endian::little);
  }
  // The target of a seek within [0, length], or false when it falls outside.
  static bool SeekTarget(int pos, int length, int offset, SeekType type, int& target);

 private:
  void ReadSlow(void* data, int bytes);
  template <int N>
  void ReadFixed(void* value) {
    if (!mCrypt && mWindowEnd - mWindowPos >= N) {
      unsigned char tmp[N];
      std::memcpy(tmp, mWindowPos, N);
      mWindowPos += N;
      if (mSwap) {
        for (int i = 0; i < N / 2; i++) {
          unsigned char t = tmp[i];
          tmp[i] = tmp[N - 1 - i];
          tmp[N - 1 - i] = t;
        }
      }
      std::memcpy(value, tmp, N);
      return;
    }
    ReadEndian(value, N);
  }
  // Reads and drops `bytes` (unsigned), stopping when the stream fails.
  void Skip(uint32_t bytes);

  bool mLittleEndian;
  bool mSwap;
  Rand2* mCrypt = nullptr;
};

// Reads `bytes` from the stream into one heap block of prefix + bytes, the data after the first
// `prefix` bytes, which are left to the caller. The block grows as the bytes arrive, so a damaged
// length costs no more memory than the stream holds. Null, with nothing kept, for a negative
// size or when the stream fails first. `temporary` takes the block with the temporary strategy.
char* ReadGrownBlock(BinStream& s, int prefix, int bytes, bool temporary = false);
