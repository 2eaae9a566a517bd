// IIR4PoleFilter: the coefficients taken in.
#include "audio/vocal/IIR4PoleFilter.h"

IIR4PoleFilter::IIR4PoleFilter(const float* b, const float* a)
    : mB0(b[0]), mB1(b[1]), mB2(b[2]), mB3(b[3]), mB4(b[4]),
      mNegA1(-a[1]), mNegA2(-a[2]), mNegA3(-a[3]), mNegA4(-a[4]) {}
