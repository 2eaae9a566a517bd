// BinkTestCard: the test movie's pictures and sound, made in code so that any frame can be made
// again to compare with what was decoded.
//
// The picture: eight colour bars over the top two thirds (each a whole number of 16 pixels
// wide, the last taking what is left); below them a square that crosses the
// picture once a second and back; the frame's number in binary along the bottom (twelve
// squares of 8 × 8, bit 0 on the left, light for 1); and for the first three frames of every
// second a light box in the middle, at the same moment as a 1 kHz beep of 100 ms in the sound,
// so that picture and sound can be seen and heard to keep time.
//
// Colours go to luma and chroma by the inverse of the console's own conversion (which shows
// Y − 16 + 1.6 (Cr − 128) and so on, without stretching the luma's range).
#pragma once

#include <cstdint>
#include <vector>

#include "binkaudio/BinkVideoEncoder.h"

struct BinkRgb {
  uint8_t r, g, b;
};

// The luma and chroma that the console shows as the colour (near enough: the chroma is
// rounded to whole steps).
void BinkRgbToYCrCb(BinkRgb c, uint8_t& y, uint8_t& cr, uint8_t& cb);

// Frame n (from 0) of a card of that size at fps frames a second; flags as BinkMovieVideo's
// (grey: luma only; alpha: an opaque alpha plane with a clear corner).
BinkVideoFrame BinkTestCard(uint32_t width, uint32_t height, uint32_t flags, uint32_t n, double fps);
// The frame number a picture's binary squares show (-1 when they show none).
int BinkTestCardNumber(const uint8_t* luma, uint32_t pitch, uint32_t width, uint32_t height);
// The card's sound for that many frames: silence with the beeps, mono 16-bit at the rate.
std::vector<int16_t> BinkTestCardSound(int rate, uint32_t frames, double fps);
