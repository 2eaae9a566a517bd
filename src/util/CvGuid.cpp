// CvGuid: comparison, the text form and the stored form.
#include "util/CvGuid.h"

#include <random>

#include "math/Rand.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

constinit const UserGuid gNullUserGuid;

void CvGuid::Clear() { mData[0] = mData[1] = mData[2] = mData[3] = 0; }

void CvGuid::Generate() {
  // Unique across consoles: the game's generator is seeded with the second the program started,
  // so two consoles started in the same second would make the same users. Its values are still
  // drawn, so that what the game draws after a user is made stays as it was.
  thread_local std::mt19937 sDraws{std::random_device{}()};
  for (uint32_t& w : mData) w = uint32_t(RandomInt()) ^ uint32_t(sDraws());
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
