// IIR4PoleFilter: a fourth-order recursive filter in transposed direct form, one sample at a time.
#pragma once

class IIR4PoleFilter {
 public:
  // b holds the five feed-forward coefficients, a the five feedback ones (a[0] is 1 and unused).
  IIR4PoleFilter(const float* b, const float* a);

  float FilterSlow(float x) {
    float y = mB0 * x + mZ0;
    mZ0 = mZ1 + mB1 * x + mNegA1 * y;
    mZ1 = mZ2 + mB2 * x + mNegA2 * y;
    mZ2 = mZ3 + mB3 * x + mNegA3 * y;
    mZ3 = mB4 * x + mNegA4 * y;
    return y;
  }
  // Bracket a block of samples; nothing to do on this machine.
  void Begin() {}
  void End() {}

 private:
  float mB0, mB1, mB2, mB3, mB4;
  // Kept negated so that every step is a multiply-add.
  float mNegA1, mNegA2, mNegA3, mNegA4;
  float mZ0 = 0, mZ1 = 0, mZ2 = 0, mZ3 = 0;
};
