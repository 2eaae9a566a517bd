// Striper: strips through meshopt_stripify, cut at its restart markers.
#include "sdk/striper/Striper.h"

#include <meshoptimizer.h>

#include <algorithm>

// Checks a request and copies its faces, from which Compute then builds strips into arrays the
// builder owns. A refused request leaves the builder unready, and Compute may be repeated on the
// same faces.
bool Striper::Init(const STRIPERCREATE& create) {
  mReady = false;
  mFaces.clear();
  if (!create.wordOutput || create.sgiAlgorithm || create.connectStrips) return false;
  if (create.numFaces < 0 || (create.numFaces > 0 && !create.faces)) return false;
  mFaces.assign(create.faces, create.faces + size_t(create.numFaces) * 3);
  mReady = true;
  return true;
}

bool Striper::Compute(STRIPERRESULT& result) {
  result = STRIPERRESULT();
  mLengths.clear();
  mStrips.clear();
  if (!mReady) return false;
  if (mFaces.empty()) return true;
  std::vector<unsigned> in(mFaces.begin(), mFaces.end());
  unsigned maxIndex = *std::max_element(in.begin(), in.end());
  const unsigned kRestart = ~0u;
  // The stripifier keeps each triangle's winding, which serves one-sided and two-sided alike.
  std::vector<unsigned> out(meshopt_stripifyBound(in.size()));
  // The vertex count is the highest index plus one. The 32-bit marker cannot equal a 16-bit index,
  // not even 0xFFFF.
  size_t n = meshopt_stripify(out.data(), in.data(), in.size(), size_t(maxIndex) + 1, kRestart);
  uint32_t length = 0;
  for (size_t i = 0; i < n; i++) {
    if (out[i] == kRestart) {
      if (length) mLengths.push_back(length);
      length = 0;
      continue;
    }
    mStrips.push_back(uint16_t(out[i]));
    length++;
  }
  // No marker follows the last strip: 0 1 2 3, marker, 4 5 6 gives lengths 4 and 3.
  if (length) mLengths.push_back(length);
  result.numStrips = int(mLengths.size());
  result.stripLengths = mLengths.data();
  result.strips = mStrips.data();
  return true;
}
