// CvGuid: comparison, the text form and the stored form.
#include "util/CvGuid.h"

#include <array>

#include "math/Rand.h"
#include "util/BinStream.h"
#include "util/MakeString.h"
#include "util/ProgramRandom.h"

constinit const UserGuid gNullUserGuid;

void CvGuid::Clear() { mData[0] = mData[1] = mData[2] = mData[3] = 0; }

namespace {
// Drawn once a program: the global generator is seeded from the time of day in seconds, so two
// consoles started in the same second would otherwise make the same users' guids and refuse each
// other's players as members already.
uint32_t ConsoleSalt(int word) {
  static const std::array<uint32_t, 4> sSalt = [] {
    std::array<uint32_t, 4> salt;
    for (uint32_t& w : salt) w = ProgramRandomWord();
    return salt;
  }();
  return sSalt[size_t(word)];
}
}  // namespace

void CvGuid::Generate() {
  // The generator's values as ever (what follows draws the same), made this console's own.
  for (int i = 0; i < 4; i++) mData[i] = uint32_t(RandomInt()) ^ ConsoleSalt(i);
}

bool CvGuid::IsNull() const { return !(mData[0] | mData[1] | mData[2] | mData[3]); }

const char* CvGuid::ToString() const {
  return MakeString("%08x%08x%08x%08x", mData[0], mData[1], mData[2], mData[3]);
}

bool CvGuid::operator==(const CvGuid& g) const {
  return mData[0] == g.mData[0] && mData[1] == g.mData[1] && mData[2] == g.mData[2] &&
         mData[3] == g.mData[3];
}

bool CvGuid::operator<(const CvGuid& g) const {
  for (int i = 0; i < 4; i++) {
    if (int32_t(mData[i]) != int32_t(g.mData[i])) return int32_t(mData[i]) < int32_t(g.mData[i]);
  }
  return false;
}

BinStream& operator<<(BinStream& s, const CvGuid& g) {
  s << int32_t(1);
  for (int i = 0; i < 4; i++) s << g.Data(i);
  return s;
}

BinStream& operator>>(BinStream& s, CvGuid& g) {
  int32_t version = 0;
  s >> version;
  for (uint32_t& w : g.mData) s >> w;
  return s;
}
