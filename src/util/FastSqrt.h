// The system's own square root: a reciprocal-square-root estimate refined by one Newton step.
#pragma once

// Single-precision accuracy, not correctly rounded; 0 gives 0. Negative arguments are outside
// its domain.
float FastSqrt(float x);
