// Interp: interpolators mapping an input range onto an output range along a line, a power
// curve, an inverted power curve or an arctangent S-curve.
#pragma once

class DataArray;

// Every kind can be configured from a script array (kind y0 y1 x0 x1 [power or severity]):
// elements 1 to 4 are y0, y1, x0 and x1, element 5 the power (default 2) or severity (default
// 10) when present; element 0, which names the kind, is not read.
class Interpolator {
 public:
  Interpolator(float y0, float y1, float x0, float x1) : mY0(y0), mY1(y1), mX0(x0), mX1(x1) {}
  virtual float Eval(float x) = 0;
  virtual void Reset(const DataArray* a) = 0;
  virtual ~Interpolator() {}

  float mY0, mY1;  // the output at the two ends
  float mX0, mX1;  // the input at the two ends
};

// y = slope × x + intercept; not clamped. A zero input span gives slope 0 (always y0).
class LinearInterpolator : public Interpolator {
 public:
  LinearInterpolator(float y0 = 0, float y1 = 1, float x0 = 0, float x1 = 1);
  explicit LinearInterpolator(const DataArray* a);
  void Reset(float y0, float y1, float x0, float x1);
  void Reset(const DataArray* a) override;
  float Eval(float x) override { return mSlope * x + mIntercept; }

  float mSlope, mIntercept;
};

// y = y0 + (y1 − y0) × u^power with u = (x − x0) / (x1 − x0). Where u is negative (before x0)
// the base counts as 0.
class ExpInterpolator : public Interpolator {
 public:
  ExpInterpolator(float y0 = 0, float y1 = 1, float x0 = 0, float x1 = 1, float power = 2);
  explicit ExpInterpolator(const DataArray* a);
  void Reset(float y0, float y1, float x0, float x1, float power);
  void Reset(const DataArray* a) override;
  float Eval(float x) override;

  float mPower, mRange, mInvSpan;
};

// y = y0 + (y1 − y0) × (1 − (1 − u)^power). Where 1 − u is negative (past x1) the base counts
// as 0.
class InvExpInterpolator : public ExpInterpolator {
 public:
  InvExpInterpolator(float y0 = 0, float y1 = 1, float x0 = 0, float x1 = 1, float power = 2);
  explicit InvExpInterpolator(const DataArray* a);
  float Eval(float x) override;
};

// y = atan(inner(x)) × scale + offset, inner mapping [x0, x1] onto [−severity, severity]: an
// S-curve from y0 to y1, steeper in the middle for a larger severity (a line for severity 0).
class ATanInterpolator : public Interpolator {
 public:
  ATanInterpolator(float y0 = 0, float y1 = 1, float x0 = 0, float x1 = 1, float severity = 10);
  explicit ATanInterpolator(const DataArray* a);
  void Reset(float y0, float y1, float x0, float x1, float severity);
  void Reset(const DataArray* a) override;
  float Eval(float x) override;

  LinearInterpolator mInner;
  float mScale, mOffset, mSeverity;
};
