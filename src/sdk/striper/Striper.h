// Striper: the triangle-strip builder meshes hand their patches to, over the host's
// meshoptimizer. Faces go in as three 16-bit indices each; strips come out as their lengths and
// their indices one after another, each strip keeping the winding of the faces it covers.
#pragma once

#include <cstdint>
#include <vector>

// What to strip. Only 16-bit output is offered, and neither the SGI ordering nor strips joined
// into one: Init refuses those.
struct STRIPERCREATE {
  int numFaces = 0;
  const uint16_t* faces = nullptr;  // three indices a face
  bool wordOutput = true;
  bool oneSided = true;       // every strip triangle keeps its face's winding
  bool sgiAlgorithm = false;
  bool connectStrips = false;
};

// The strips, owned by the builder that computed them: valid until its next Compute or its end.
struct STRIPERRESULT {
  int numStrips = 0;
  uint32_t* stripLengths = nullptr;  // indices of each strip
  uint16_t* strips = nullptr;        // every strip's indices, strip after strip
};

class Striper {
 public:
  // False for a request it does not offer, or faces without their array.
  bool Init(const STRIPERCREATE& create);
  // False before a successful Init.
  bool Compute(STRIPERRESULT& result);

 private:
  std::vector<uint16_t> mFaces;
  bool mReady = false;
  std::vector<uint32_t> mLengths;
  std::vector<uint16_t> mStrips;
};
