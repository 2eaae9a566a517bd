// GX records: colours, texture, palette and light objects as plain records (their set-up calls
// fill them and send nothing to the graphics processor), the FIFO object, the render mode, and
// the matrix types of the library (3 x 4 matrices in the column-vector convention).
#pragma once

#include <cstdint>

typedef float Mtx[3][4];
typedef float (*MtxPtr)[4];
typedef float Mtx44[4][4];
typedef float (*Mtx44Ptr)[4];
typedef float Mtx33[3][3];
typedef float ROMtx[4][3];

struct Vec {
  float x, y, z;
};
typedef Vec* VecPtr;

struct GXColor {
  uint8_t r, g, b, a;
};

// Signed 10-bit colour registers of the colour stages.
struct GXColorS10 {
  int16_t r, g, b, a;
};

struct GXTexObj {
  const void* data = nullptr;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t format = 0;
  uint8_t wrapS = 0;
  uint8_t wrapT = 0;
  uint8_t mipmap = 0;
  uint8_t minFilter = 1;
  uint8_t magFilter = 1;
  uint8_t biasClamp = 0;
  uint8_t edgeLod = 0;
  uint8_t maxAniso = 0;
  float minLod = 0;
  float maxLod = 0;
  float lodBias = 0;
  uint32_t tlut = 0;   // the palette slot of a colour-index format
  uint8_t ci = 0;      // made by GXInitTexObjCI
  uint8_t pad[3] = {};
  void* userData = nullptr;
};

struct GXTlutObj {
  const void* data = nullptr;
  uint32_t format = 0;
  uint16_t entries = 0;
  uint16_t pad = 0;
};

struct GXLightObj {
  GXColor color = {0, 0, 0, 0};
  float pos[3] = {0, 0, 0};
  float dir[3] = {0, 0, 0};
  float a[3] = {1, 0, 0};  // angle attenuation
  float k[3] = {1, 0, 0};  // distance attenuation
};

// The command FIFO: on the host its memory is only its identity; commands go to the recorded
// command list (sdk/gx/GXCommand.h).
struct GXFifoObj {
  void* base = nullptr;
  uint32_t size = 0;
};

struct GXRenderModeObj {
  uint32_t viTVmode;
  uint16_t fbWidth;
  uint16_t efbHeight;
  uint16_t xfbHeight;
  uint16_t viXOrigin;
  uint16_t viYOrigin;
  uint16_t viWidth;
  uint16_t viHeight;
  uint32_t xFBmode;
  uint8_t field_rendering;
  uint8_t aa;
  uint8_t sample_pattern[12][2];
  uint8_t vfilter[7];
};
static_assert(sizeof(GXRenderModeObj) == 60, "the render mode is the console's 60-byte record");
