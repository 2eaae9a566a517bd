// Interp: the interpolators' curves.
#include "math/Interp.h"

#include <cmath>

#include "script/DataArray.h"

namespace {

// Evaluates curves from factors worked out in advance. Constructors and the script-array Resets
// all end in a Reset taking floats, which stores the end points and derives the factors that Eval
// uses. Writing an end point directly therefore leaves those factors stale; call Reset instead.
// The inverted power curve shares its parent's Reset and replaces only Eval.
constexpr float kMinSpan = 0.000001f;

// Element 5 when the array has one, else the kind's default.
float Shape(const DataArray* a, float fallback) { return a->Size() >= 6 ? a->Float(5) : fallback; }

}  // namespace

LinearInterpolator::LinearInterpolator(float y0, float y1, float x0, float x1)
    : Interpolator(y0, y1, x0, x1) {
  Reset(y0, y1, x0, x1);
}

LinearInterpolator::LinearInterpolator(const DataArray* a) : Interpolator(0, 0, 0, 0) {
  Reset(a);
}

void LinearInterpolator::Reset(const DataArray* a) {
  Reset(a->Float(1), a->Float(2), a->Float(3), a->Float(4));
}

void LinearInterpolator::Reset(float y0, float y1, float x0, float x1) {
  mY0 = y0, mY1 = y1, mX0 = x0, mX1 = x1;
  mSlope = std::fabs(x1 - x0) < kMinSpan ? 0 : (y1 - y0) / (x1 - x0);
  // Outputs 10 to 20 over inputs 2 to 4 give slope 5 and intercept 0, so 3 maps to 15.
  mIntercept = y0 - x0 * mSlope;
}

ExpInterpolator::ExpInterpolator(float y0, float y1, float x0, float x1, float power)
    : Interpolator(y0, y1, x0, x1) {
  Reset(y0, y1, x0, x1, power);
}

ExpInterpolator::ExpInterpolator(const DataArray* a) : Interpolator(0, 0, 0, 0) { Reset(a); }

void ExpInterpolator::Reset(const DataArray* a) {
  Reset(a->Float(1), a->Float(2), a->Float(3), a->Float(4), Shape(a, 2));
}

void ExpInterpolator::Reset(float y0, float y1, float x0, float x1, float power) {
  mY0 = y0, mY1 = y1, mX0 = x0, mX1 = x1;
  mPower = power;
  mRange = y1 - y0;
  // For a vanishing span u becomes plain x − x0, which avoids the division; unlike the linear
  // kind, the output still varies with x.
  mInvSpan = std::fabs(x1 - x0) < kMinSpan ? 1.0f : 1 / (x1 - x0);
}

float ExpInterpolator::Eval(float x) {
  float u = (x - mX0) * mInvSpan;
  // A negative base with a fractional power would give NaN, hence the floor. Nothing caps u above
  // 1: with the default arguments, input 2 gives 4.
  return mY0 + mRange * std::pow(u < 0 ? 0.0f : u, mPower);
}

InvExpInterpolator::InvExpInterpolator(float y0, float y1, float x0, float x1, float power)
    : ExpInterpolator(y0, y1, x0, x1, power) {}

InvExpInterpolator::InvExpInterpolator(const DataArray* a) : ExpInterpolator(a) {}

float InvExpInterpolator::Eval(float x) {
  float u = 1 - (x - mX0) * mInvSpan;
  // The defaults map 0.5 to 1 − 0.25 = 0.75. Inputs before x0 are not held at y0: −1 gives −3.
  return mY0 + mRange * (1 - std::pow(u < 0 ? 0.0f : u, mPower));
}

ATanInterpolator::ATanInterpolator(float y0, float y1, float x0, float x1, float severity)
    : Interpolator(y0, y1, x0, x1) {
  Reset(y0, y1, x0, x1, severity);
}

ATanInterpolator::ATanInterpolator(const DataArray* a) : Interpolator(0, 0, 0, 0) { Reset(a); }

void ATanInterpolator::Reset(const DataArray* a) {
  Reset(a->Float(1), a->Float(2), a->Float(3), a->Float(4), Shape(a, 10));
}

void ATanInterpolator::Reset(float y0, float y1, float x0, float x1, float severity) {
  mY0 = y0, mY1 = y1, mX0 = x0, mX1 = x1;
  // A vanishing severity would divide by atan(0) − atan(−0); near 0 the curve is the line.
  if (std::fabs(severity) < kMinSpan) severity = kMinSpan;
  mSeverity = severity;
  mInner.Reset(-severity, severity, x0, x1);
  mScale = (y1 - y0) / (std::atan(severity) - std::atan(-severity));
  // The middle of the input range makes the inner value 0, whose arctangent is 0, so the offset is
  // the midpoint of the outputs.
  mOffset = y0 + 0.5f * (y1 - y0);
}

float ATanInterpolator::Eval(float x) { return std::atan(mInner.Eval(x)) * mScale + mOffset; }
