/*
 * Checks the wind: a noise table shared by all winds, sampled with interpolation and wrapping, and
 * the RndWind objects that add gusts from it to a steady prevailing part. The fixture builds the
 * table before each test. The field test then recomputes each axis by hand, and the last test
 * follows the settings through properties, a stream and a copy, checking that the rates derived
 * from them keep up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RenderTestUtil.h"
#include "render/Wind.h"
#include "util/MemStream.h"

namespace {
class WindTest : public SceneTest {
 protected:
  // The table is static, so it must be built before anything is sampled.
  WindTest() { RndWind::Init(); }
};

// The table of the seed 8384394 is the same on every run and build.
TEST_F(WindTest, TheNoiseTableOfTheSeed) {
  const float* field = RndWind::Field();
  const float first[8] = {0, -0.044583026f, -0.071789399f, -0.10522659f,
                          -0.12169516f, -0.1076137f, -0.10049982f, -0.1156189f};
  for (int i = 0; i < 8; i++) EXPECT_NEAR(field[i], first[i], 1e-7f) << i;
  // The two sums cover the whole table without listing every entry.
  double sum = 0, squares = 0;
  for (int i = 0; i < RndWind::kFieldSize; i++) {
    sum += field[i];
    squares += double(field[i]) * field[i];
  }
  EXPECT_NEAR(sum, 147.532382, 1e-3);
  EXPECT_NEAR(squares, 67.599391, 1e-3);
  // Built again, the same.
  const float before = field[517];
  RndWind::Init();
  EXPECT_EQ(field[517], before);
}

TEST_F(WindTest, SamplesInterpolateAndWrap) {
  const float* t = RndWind::Field();
  const int n = RndWind::kFieldSize;
  EXPECT_EQ(GetWind(0), 0);
  EXPECT_FLOAT_EQ(GetWind(1.5f / n), (t[1] + t[2]) / 2);
  // Halfway past the last entry the sample blends with entry 0, which is 0, so half of entry 1023
  // remains.
  EXPECT_FLOAT_EQ(GetWind(1023.5f / n), t[1023] / 2);
  EXPECT_FLOAT_EQ(GetWind(-0.25f), GetWind(0.75f));
  EXPECT_FLOAT_EQ(GetWind(3.25f), GetWind(0.25f));
  // Infinity and NaN have no place in the table and read as 0.
  EXPECT_EQ(GetWind(INFINITY), 0);
  EXPECT_EQ(GetWind(NAN), 0);
}

TEST_F(WindTest, TheFieldIsPrevailingPlusGusts) {
  RndWind w;
  w.SetPrevailing(Vector3(1, 2, 3));
  w.SetRandom(Vector3(10, 20, 30));
  Vector3 out;
  // At the origin and time 0 each axis reads its offset: x reads sample 0.
  w.GetWind(Vector3(), 0, out);
  ExpectVec(out, 1, 2 + 20 * GetWind(0.3384f), 3 + 30 * GetWind(0.66844f));
  Vector3 pos(3, -7, 40);
  w.GetWind(pos, 12.5f, out);
  const float rates[3] = {1, 0.773437f, 1.38484f};
  const float prevailing[3] = {1, 2, 3}, random[3] = {10, 20, 30}, offset[3] = {0, 0.3384f, 0.66844f};
  for (int k = 0; k < 3; k++) {
    // Each axis uses only its own coordinate and rate. For x this gives 0 + 0.125 + 0.03 = 0.155.
    float arg = offset[k] + 12.5f * rates[k] / 100 + pos[k] * rates[k] / 100;
    EXPECT_NEAR(out[k], prevailing[k] + random[k] * GetWind(arg), 1e-4f) << k;
  }
  // A loop of 0 freezes its dimension.
  w.SetTimeLoop(0);
  Vector3 later;
  w.GetWind(pos, 99.0f, later);
  w.GetWind(pos, 0.0f, out);
  ExpectVec(later, out.x, out.y, out.z, 0);
  ExpectVec(w.TimeRate(), 0, 0, 0);
  w.Zero();
  w.GetWind(pos, 3.0f, out);
  ExpectVec(out, 0, 0, 0, 0);
}

TEST_F(WindTest, SavedCopiedAndSetByProperties) {
  RndWind* w = Make<RndWind>("wind");
  ExpectVec(w->Random(), 17, 17, 0);
  EXPECT_EQ(w->TimeLoop(), 100);
  w->SetProperty(Symbol("time_loop"), DataNode(50.0f));
  ExpectVec(w->TimeRate(), 1 / 50.0f, 0.773437f / 50, 1.38484f / 50);
  // A path of two symbols reaches a single component of the vector.
  DataArrayPtr px(Symbol("prevailing"), Symbol("x"));
  w->SetProperty(px.Ptr(), DataNode(4.0f));
  w->SetProperty(Symbol("space_loop"), DataNode(0.0f));
  ExpectVec(w->SpaceRate(), 0, 0, 0);
  EXPECT_EQ(w->Property(Symbol("time_loop"), true)->Float(), 50);

  MemStream s;
  w->Save(s);
  MemStream want;
  want << uint32_t(1);
  Cvn::Object().Save(want);
  // Prevailing, random, then the time and space loops. The rates are not stored, so loading has to
  // derive them again from the loops.
  want << 4.0f << 0.0f << 0.0f << 17.0f << 17.0f << 0.0f << 50.0f << 0.0f;
  EXPECT_EQ(std::string(s.Buffer(), s.BufferSize()), std::string(want.Buffer(), want.BufferSize()));
  RndWind* back = Make<RndWind>("back");
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  // Loading must consume exactly what was saved, or whatever follows in a stream would be misread.
  EXPECT_EQ(s.Tell(), s.BufferSize());
  ExpectVec(back->Prevailing(), 4, 0, 0);
  EXPECT_EQ(back->TimeLoop(), 50);
  ExpectVec(back->TimeRate(), 1 / 50.0f, 0.773437f / 50, 1.38484f / 50);
  ExpectVec(back->SpaceRate(), 0, 0, 0);

  RndWind copy;
  copy.Copy(w, Cvn::Object::kCopyFull);
  ExpectVec(copy.Prevailing(), 4, 0, 0);
  EXPECT_EQ(copy.SpaceLoop(), 0);
  ExpectVec(copy.TimeRate(), 1 / 50.0f, 0.773437f / 50, 1.38484f / 50);
}
}  // namespace
