// Palettizer: median-cut splitting and nearest-colour lookup.
#include "math/Palettizer.h"

#include <algorithm>

namespace {

// Builds a palette by repeatedly cutting the region of highest priority in two, then averaging the
// colours of each region. The regions are adjacent runs of the caller's array, which must stay
// alive while palettes are built from it. Lookup compares a colour with each region's average, so
// it needs the finished regions but not the array.
float PaletteChannel(const Cvn::Color& c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }

}  // namespace

void Palettizer::SubRegion::Set(Cvn::Color* begin, Cvn::Color* end) {
  mBegin = begin;
  mEnd = end;
  mBox = Box();
  for (Cvn::Color* c = begin; c != end; c++) mBox.GrowToContain(Vector3(c->r, c->g, c->b), c == begin);
  // Wide and well-filled regions are split first: a box 10 long in red only, holding 6 colours,
  // scores 0.5 × 100 × 6 = 300. Identical colours score 0.
  mPriority = 0.5f * LengthSquared(mBox.max - mBox.min) * float(end - begin);
}

Palettizer::SubRegion* Palettizer::SubRegion::Split() {
  Vector3 extent = mBox.max - mBox.min;
  int axis = 0;
  if (extent.y > extent[axis]) axis = 1;
  if (extent.z > extent[axis]) axis = 2;
  // The binary search below needs this order, and it leaves each half as one contiguous run.
  std::sort(mBegin, mEnd, [axis](const Cvn::Color& a, const Cvn::Color& b) {
    return PaletteChannel(a, axis) < PaletteChannel(b, axis);
  });
  // The cut is at the middle of the box, not at the median colour: reds 0, 10 and 200 give 100,
  // leaving two colours below and one above.
  float threshold = 0.5f * (mBox.min[axis] + mBox.max[axis]);
  // The first colour above the threshold.
  Cvn::Color *lower = mBegin, *upper = mEnd;
  for (;;) {
    Cvn::Color* mid = lower + (upper - lower) / 2;
    if (mid == lower) break;
    if (threshold < PaletteChannel(*mid, axis)) upper = mid;
    else lower = mid;
  }
  if (upper == mBegin || upper == mEnd) return nullptr;
  SubRegion* upperPart = new SubRegion;
  // The upper part is set first, while mEnd is still the old end; the next call moves mEnd down to
  // the cut.
  upperPart->Set(upper, mEnd);
  Set(mBegin, upper);
  return upperPart;
}

void Palettizer::SubRegion::ComputeColor() {
  float r = 0, g = 0, b = 0;
  for (Cvn::Color* c = mBegin; c != mEnd; c++) r += c->r, g += c->g, b += c->b;
  float n = float(mEnd - mBegin);
  if (n > 0) r /= n, g /= n, b /= n;
  mColor.Set(r, g, b, 255);
}

void Palettizer::MakePalette(Cvn::Color* begin, Cvn::Color* end) {
  mRegions.clear();
  mRegions.push_back(std::make_unique<SubRegion>());
  mRegions.back()->Set(begin, end);
  while (int(mRegions.size()) < kMaxColors) {
    // Ascending order puts the next region to split at the back.
    std::stable_sort(mRegions.begin(), mRegions.end(),
                     [](const auto& a, const auto& b) { return a->mPriority < b->mPriority; });
    SubRegion* split = mRegions.back()->Split();
    if (!split) break;
    mRegions.emplace_back(split);
  }
  for (auto& region : mRegions) region->ComputeColor();
}

int Palettizer::Quantize(Cvn::Color& color) const {
  float best = 1e30f;
  int index = -1;
  for (int i = 0; i < int(mRegions.size()); i++) {
    const Cvn::Color& p = mRegions[size_t(i)]->mColor;
    float dr = p.r - color.r, dg = p.g - color.g, db = p.b - color.b;
    float d = dr * dr + dg * dg + db * db;
    // The strict comparison gives a tie to the lower index.
    if (d < best) best = d, index = i;
  }
  if (index >= 0) color = mRegions[size_t(index)]->mColor;
  return index;
}
