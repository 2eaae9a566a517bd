// Colour transforms: the matrix each adjustment builds, their order, and the stored block.
#include <gtest/gtest.h>

#include <functional>

#include "render/ColorXfm.h"
#include "util/MemStream.h"

namespace {
// Multiplying by the whole transform applies its translation as well as its matrix. Without it,
// adjustments that add a constant, such as brightness, would not show.
Vector3 Apply(const RndColorXfm& x, const Vector3& c) {
  Vector3 out;
  Multiply(c, x.mColorXfm, out);
  return out;
}

void ExpectNear(const Vector3& v, const Vector3& e, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, e.x, tol);
  EXPECT_NEAR(v.y, e.y, tol);
  EXPECT_NEAR(v.z, e.z, tol);
}
}  // namespace

TEST(ColorXfmTest, EachAdjustmentMapsColoursAsItsStepSays) {
  struct Case {
    const char* what;
    std::function<void(RndColorXfm&)> set;
    Vector3 in, out;
  } cases[] = {
      {"neutral", [](RndColorXfm&) {}, {0.2f, 0.5f, 0.9f}, {0.2f, 0.5f, 0.9f}},
      {"saturation -100 leaves the average", [](RndColorXfm& x) { x.mSaturation = -100; }, {1, 0, 0},
       {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
      {"saturation keeps greys", [](RndColorXfm& x) { x.mSaturation = 60; }, {0.4f, 0.4f, 0.4f}, {0.4f, 0.4f, 0.4f}},
      {"brightness 20 adds a tenth", [](RndColorXfm& x) { x.mBrightness = 20; }, {0.2f, 0.5f, 0}, {0.3f, 0.6f, 0.1f}},
      {"lightness 50 from black", [](RndColorXfm& x) { x.mLightness = 50; }, {0, 0, 0}, {0.5f, 0.5f, 0.5f}},
      {"lightness 50 keeps white", [](RndColorXfm& x) { x.mLightness = 50; }, {1, 1, 1}, {1, 1, 1}},
      {"lightness -50 halves", [](RndColorXfm& x) { x.mLightness = -50; }, {1, 0.5f, 0}, {0.5f, 0.25f, 0}},
      {"contrast keeps mid-grey", [](RndColorXfm& x) { x.mContrast = 40; }, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
      {"hue 120: green into red, blue into green, red into blue", [](RndColorXfm& x) { x.mHue = 120; },
       {0.1f, 0.2f, 0.3f}, {0.2f, 0.3f, 0.1f}},
      {"hue -120 the other way", [](RndColorXfm& x) { x.mHue = -120; }, {0.1f, 0.2f, 0.3f}, {0.3f, 0.1f, 0.2f}},
      {"hue 240 turns on through the next quarter", [](RndColorXfm& x) { x.mHue = 240; }, {0.1f, 0.2f, 0.3f},
       {0.3f, 0.1f, 0.2f}},
      {"hue 60 halfway", [](RndColorXfm& x) { x.mHue = 60; }, {1, 0, 0}, {0.70710677f, 0, 0.70710677f}},
      {"levels stretch the input range", [](RndColorXfm& x) {
         // Each channel becomes (in - low) / (high - low): 0.4 gives 0.2 / 0.4 = 0.5, and the ends
         // 0.2 and 0.6 give 0 and 1.
         x.mLevelInLo = Cvn::Color(0.2f, 0.2f, 0.2f);
         x.mLevelInHi = Cvn::Color(0.6f, 0.6f, 0.6f);
       }, {0.4f, 0.2f, 0.6f}, {0.5f, 0, 1}},
      {"levels with in low = in high send the channel to out low", [](RndColorXfm& x) {
         // Red has an input range of zero width, which the usual division cannot handle; it goes
         // to its out low of 0.25 whatever the input. Green and blue keep the range 0 to 1 and
         // pass through.
         x.mLevelInLo = Cvn::Color(0.5f, 0, 0);
         x.mLevelInHi = Cvn::Color(0.5f, 1, 1);
         x.mLevelOutLo = Cvn::Color(0.25f, 0, 0);
       }, {0.9f, 0.3f, 0.3f}, {0.25f, 0.3f, 0.3f}},
      {"hue meets the colour first, levels last", [](RndColorXfm& x) {
         // Hue first turns green (0, 1, 0) into red (1, 0, 0), and the levels then halve red to
         // 0.5. In the opposite order green would pass the levels untouched and come out as a red
         // of 1.
         x.mHue = 120;
         x.mLevelOutHi = Cvn::Color(0.5f, 1, 1);
       }, {0, 1, 0}, {0.5f, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RndColorXfm x;
    c.set(x);
    // Setting the members does not touch the matrix; it is built by this call, which therefore has
    // to come after them.
    x.AdjustColorXfm();
    ExpectNear(Apply(x, c.in), c.out);
  }
}

TEST(ColorXfmTest, ContrastAtItsEndsAndNeutralIsTheIdentity) {
  RndColorXfm x;
  x.AdjustColorXfm();
  Transform id;
  id.Reset();
  EXPECT_EQ(x.mColorXfm, id);

  // Contrast scales about mid-grey, so the offset is 0.5 * (1 - scale). At 100 the scale is 128
  // and the offset -63.5.
  x.mContrast = 100;
  x.AdjustColorXfm();
  EXPECT_FLOAT_EQ(x.mColorXfm.m.x.x, 128);
  EXPECT_FLOAT_EQ(x.mColorXfm.m.x.y, 0);
  EXPECT_FLOAT_EQ(x.mColorXfm.v.y, -63.5f);
  // At the other end the scale is 1 / 127 and the offset 0.5 * (1 - 1 / 127) = 63 / 127, which
  // squeezes colours towards 0.5 without quite reaching it.
  x.mContrast = -100;
  x.AdjustColorXfm();
  EXPECT_NEAR(x.mColorXfm.m.z.z, 1 / 127.0f, 1e-6f);
  EXPECT_NEAR(x.mColorXfm.v.z, 63 / 127.0f, 1e-6f);
  // Reset leaves the adjustments.
  x.Reset();
  EXPECT_EQ(x.mColorXfm, id);
  EXPECT_EQ(x.mContrast, -100);
}

TEST(ColorXfmTest, TheBlockKeepsTheMatrixAsStoredAndANewerOneIsRefused) {
  RndColorXfm x;
  x.mHue = 30;
  x.mBrightness = -10;
  x.mLevelOutHi = Cvn::Color(0.9f, 0.8f, 0.7f, 0.6f);
  x.AdjustColorXfm();
  x.mColorXfm.v.x = 7;  // not what the adjustments give: the loader must not rebuild it
  MemStream s(false);
  x.Save(s);
  // The block is a revision, twelve floats of matrix, the five single adjustments and four level
  // colours with alpha: 4 + 48 + 20 + 64 = 136 bytes.
  EXPECT_EQ(s.BufferSize(), 4 + 12 * 4 + 5 * 4 + 16 * 4);
  s.Seek(0, BinStream::kSeekBegin);
  RndColorXfm y;
  EXPECT_TRUE(y.Load(s));
  EXPECT_EQ(y.mColorXfm, x.mColorXfm);
  EXPECT_EQ(y.mHue, 30);
  EXPECT_EQ(y.mBrightness, -10);
  EXPECT_EQ(y.mLevelOutHi, x.mLevelOutHi);

  MemStream newer(false);
  // A float follows the revision, so a loader that read on in spite of the unknown revision would
  // find data and move past byte 4.
  newer << uint32_t(1) << 5.0f;
  newer.Seek(0, BinStream::kSeekBegin);
  RndColorXfm z;
  EXPECT_FALSE(z.Load(newer));
  EXPECT_EQ(newer.Tell(), 4) << "nothing after the revision is read";
  EXPECT_EQ(z.mHue, 0);
}
