// Interpolators: lines, power curves and the arctangent S-curve.
#include <gtest/gtest.h>

#include <cmath>

#include "math/Interp.h"
#include "script/ScriptTestUtil.h"
#include "support/NoticeCatcher.h"

namespace {

TEST(Interpolator, Curves) {
  LinearInterpolator line(10, 20, 1, 3);
  ExpInterpolator exp(0, 10, 0, 1, 2);
  InvExpInterpolator inv(0, 10, 0, 1, 2);
  ATanInterpolator atanCurve(0, 1, 0, 1, 10);
  struct Case {
    Interpolator* curve;
    float x, y, tol;
  } cases[] = {
      {&line, 1, 10, 0},       {&line, 3, 20, 0},         {&line, 2, 15, 0},
      {&line, 5, 30, 0},        // not clamped
      {&exp, 0.5f, 2.5f, 0},   {&exp, 0, 0, 0},           {&exp, 1, 10, 0},
      {&exp, 2, 40, 0},         // extrapolates where the base stays positive
      {&exp, -1, 0, 0},         // holds y0 where it would be negative
      {&inv, 0.5f, 7.5f, 0},   {&inv, 0, 0, 0},           {&inv, 1, 10, 0},
      {&inv, 3, 10, 0},         // holds y1 past x1
      {&atanCurve, 0, 0, 0}, {&atanCurve, 0.5f, 0.5f, 0}, {&atanCurve, 1, 1, 0},
      {&atanCurve, 0.25f, 0.0332f, 1e-4f},
  };
  for (const Case& k : cases) EXPECT_NEAR(k.curve->Eval(k.x), k.y, k.tol) << &k - cases;
  EXPECT_NEAR(atanCurve.Eval(0.25f), 0.5f + std::atan(-5.0f) / (2 * std::atan(10.0f)), 1e-6f);
}

TEST(Interpolator, DegenerateRanges) {
  LinearInterpolator flat(3, 7, 2, 2);
  EXPECT_EQ(flat.mSlope, 0);
  for (float x : {-100.0f, 2.0f, 9.0f}) EXPECT_EQ(flat.Eval(x), 3);
  ExpInterpolator exp(0, 10, 1, 1, 2);  // the span counts as 1
  EXPECT_EQ(exp.Eval(1.5f), 2.5f);
  // Severity 0 is the straight line from y0 to y1.
  ATanInterpolator line(0, 4, 0, 2, 0);
  EXPECT_NEAR(line.Eval(0.5f), 1, 1e-4f);
  EXPECT_NEAR(line.Eval(2), 4, 1e-4f);
  EXPECT_FALSE(std::isnan(line.Eval(1)));
  // Reset replaces the curve.
  LinearInterpolator l;
  l.Reset(0, 1, 0, 10);
  EXPECT_EQ(l.Eval(5), 0.5f);
  EXPECT_EQ(l.mY1, 1);
  EXPECT_EQ(l.mX1, 10);
}

}  // namespace

namespace {

TEST(Interpolator, FromScriptArrays) {
  struct Case {
    DataArrayPtr config;
    float x, y;
  };
  // Element 0 names the kind and is not read; element 5 is optional.
  DataArrayPtr exp2 = List({Symbol("exp"), 0, 10, 0, 1});
  DataArrayPtr exp3 = List({Symbol("exp"), 0, 10, 0, 1, 3});
  ExpInterpolator e(exp2.Ptr());
  EXPECT_EQ(e.Eval(0.5f), 2.5f);
  e.Reset(exp3.Ptr());
  EXPECT_EQ(e.Eval(0.5f), 1.25f);
  InvExpInterpolator inv(exp3.Ptr());
  EXPECT_EQ(inv.Eval(0.5f), 8.75f);
  DataArrayPtr line = List({Symbol("linear"), 10.0f, 20, 1, 3.0f});
  LinearInterpolator l(line.Ptr());
  EXPECT_EQ(l.Eval(2), 15);
  DataArrayPtr s = List({Symbol("atan"), 0, 1, 0, 1});
  ATanInterpolator a(s.Ptr());
  EXPECT_EQ(a.mSeverity, 10);
  EXPECT_NEAR(a.Eval(0.25f), 0.0332f, 1e-4f);
  // Through the base class, as owners that pick the kind by name hold them.
  Interpolator* base = &a;
  DataArrayPtr steep = List({Symbol("atan"), 0, 1, 0, 1, 2});
  base->Reset(steep.Ptr());
  EXPECT_EQ(a.mSeverity, 2);
  // A short array reads its missing elements as 0, with a notice.
  NoticeCatcher notices;
  DataArrayPtr shortArray = List({Symbol("linear"), 5});
  LinearInterpolator fromShort(shortArray.Ptr());
  EXPECT_EQ(fromShort.Eval(7), 5);
  EXPECT_GE(notices.Count(), 1);
}

}  // namespace
