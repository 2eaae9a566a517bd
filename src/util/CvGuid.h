// CvGuid: a 128-bit identifier of four words; UserGuid identifies a user.
#pragma once

#include <cstdint>

class BinStream;

class CvGuid {
 public:
  constexpr CvGuid() : mData{0, 0, 0, 0} {}
  constexpr CvGuid(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : mData{a, b, c, d} {}

  void Clear();
  // Four successive values of the global random generator, each mixed with a salt drawn once a
  // program, so that guids differ between consoles whatever their generators' seeds.
  void Generate();
  bool IsNull() const;
  // 32 lower-case hex digits, the four words in order.
  const char* ToString() const;
  uint32_t Data(int i) const { return mData[i & 3]; }

  bool operator==(const CvGuid& g) const;
  bool operator!=(const CvGuid& g) const { return !(*this == g); }
  // Lexicographic on the words read as signed integers, first word first.
  bool operator<(const CvGuid& g) const;

  friend BinStream& operator>>(BinStream& s, CvGuid& g);

 protected:
  uint32_t mData[4];
};

class UserGuid : public CvGuid {
 public:
  using CvGuid::CvGuid;
  constexpr UserGuid() = default;
};

extern const UserGuid gNullUserGuid;

// Stored as int32 version 1, then the four words; reading takes the version without checking it.
BinStream& operator<<(BinStream& s, const CvGuid& g);
BinStream& operator>>(BinStream& s, CvGuid& g);
