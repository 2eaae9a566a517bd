// The palettizer: median-cut palettes of at most 256 colours and nearest-colour lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/Palettizer.h"
#include "math/Rand.h"

namespace {

// The palette colour is a float mean: equal to the cluster's colour within rounding.
testing::AssertionResult NearColor(const Cvn::Color& a, const Cvn::Color& b) {
  // Alpha is compared exactly because the tests expect the fixed value 255 there, not a mean.
  if (std::fabs(a.r - b.r) < 1e-5f && std::fabs(a.g - b.g) < 1e-5f &&
      std::fabs(a.b - b.b) < 1e-5f && a.a == b.a)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << a.r << " " << a.g << " " << a.b << " " << a.a;
}

TEST(Palettizer, OneColour) {
  std::vector<Cvn::Color> colours = {Cvn::Color(0.2f, 0.4f, 0.6f, 0.5f)};
  Palettizer p;
  p.MakePalette(colours.data(), colours.data() + colours.size());
  ASSERT_EQ(p.NumColors(), 1);
  // The input alpha of 0.5 does not reach the palette: the entry has 255.
  EXPECT_EQ(p.PaletteColor(0), Cvn::Color(0.2f, 0.4f, 0.6f, 255));

  // A thousand equal colours leave nothing to split, so they must share one entry.
  std::vector<Cvn::Color> same(1000, Cvn::Color(0.1f, 0.1f, 0.9f));
  p.MakePalette(same.data(), same.data() + same.size());
  EXPECT_EQ(p.NumColors(), 1);
}

TEST(Palettizer, TwoClustersAlongGreen) {
  std::vector<Cvn::Color> colours;
  for (int i = 0; i < 40; i++) colours.push_back(Cvn::Color(0.5f, 0.1f, 0.3f));
  for (int i = 0; i < 60; i++) colours.push_back(Cvn::Color(0.5f, 0.9f, 0.3f));
  // Puts one colour of each cluster among the other's, so the input does not arrive already sorted
  // along green.
  std::swap(colours[3], colours[70]);
  Palettizer p;
  p.MakePalette(colours.data(), colours.data() + colours.size());
  ASSERT_EQ(p.NumColors(), 2);
  Cvn::Color nearLow(0.45f, 0.2f, 0.35f, 1), nearHigh(0.6f, 0.7f, 0.2f, 1);
  // Quantize returns the index and overwrites its argument with the palette colour, which is what
  // the checks below read. The green of nearHigh, 0.7, is 0.2 from the high cluster and 0.6 from
  // the low one.
  int low = p.Quantize(nearLow), high = p.Quantize(nearHigh);
  EXPECT_NE(low, high);
  EXPECT_TRUE(NearColor(nearLow, Cvn::Color(0.5f, 0.1f, 0.3f, 255)));
  EXPECT_TRUE(NearColor(nearHigh, Cvn::Color(0.5f, 0.9f, 0.3f, 255)));
}

TEST(Palettizer, NeverMoreThan256) {
  Rand r(4);
  std::vector<Cvn::Color> colours(5000);
  for (Cvn::Color& c : colours) {
    // One draw a statement: a call's arguments run in the compiler's order.
    c.r = r.Float();
    c.g = r.Float();
    c.b = r.Float();
    c.a = 1;
  }
  // MakePalette gets pointers into colours itself, so the lookups use a copy it cannot change.
  std::vector<Cvn::Color> original = colours;
  Palettizer p;
  p.MakePalette(colours.data(), colours.data() + colours.size());
  EXPECT_EQ(p.NumColors(), 256);
  // Every colour maps to an entry near it.
  for (size_t i = 0; i < original.size(); i += 97) {
    // A fresh copy again, since Quantize replaces c.
    Cvn::Color c = original[i];
    int index = p.Quantize(c);
    ASSERT_GE(index, 0);
    EXPECT_EQ(c, p.PaletteColor(index));
    EXPECT_NEAR(c.r, original[i].r, 0.2f);
    EXPECT_NEAR(c.g, original[i].g, 0.2f);
  }
}

TEST(Palettizer, EmptyInputAndNoPalette) {
  Palettizer p;
  Cvn::Color c(0.3f, 0.3f, 0.3f, 1);
  // Without a palette there is no index to give: −1, and the colour stays as it was.
  EXPECT_EQ(p.Quantize(c), -1);
  EXPECT_EQ(c, Cvn::Color(0.3f, 0.3f, 0.3f, 1));
  // An empty range still makes one black entry, so the same lookup now finds index 0.
  p.MakePalette(nullptr, nullptr);
  ASSERT_EQ(p.NumColors(), 1);
  EXPECT_EQ(p.PaletteColor(0), Cvn::Color(0, 0, 0, 255));
  EXPECT_EQ(p.Quantize(c), 0);
}

}  // namespace
