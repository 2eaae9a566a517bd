// Decibel: conversions between decibels and amplitude ratios, with −96 dB as silence.
#pragma once

// 0 at or below −96 dB, else 10^(db / 20).
float DbToRatio(float db);
// −96 for a ratio at or below 0, else 20 × log10(ratio).
float RatioToDb(float ratio);
