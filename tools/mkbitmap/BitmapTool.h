// BitmapTool: images to the console's texture layouts (the layouts are described with
// RndBitmap) and back: sources read from PNG or BMP, converted with the engine's own bitmap
// code (our DXT1 encoder among it), written as converted files in the engine's bitmap format,
// and shown again as PNG or BMP as the console would show them.
#pragma once

#include <cstdint>
#include <string>

#include "render/Bitmap.h"

enum class BitmapFormat {
  kAuto,       // what textures convert to: DXT1, with split alpha when translucent
  kRGBA8,      // 32 bits, tiled
  kI8,         // 8-bit intensity, tiled: the alpha of a translucent image, else the grey level
  kCI8,        // 8-bit palette indices, tiled, 256 console colours
  kDXT1,       // 4 bits; pixels whose alpha is under 128 become transparent
  kDXT1Alpha,  // DXT1 colour and a DXT1 alpha image, 8 bits
};

// "auto", "rgba8", "i8", "ci8", "dxt1", "dxt1a".
bool ParseBitmapFormat(const char* name, BitmapFormat& out);

// 8-bit RGBA rows from the top as a 32-bit linear bitmap (R, G, B, A bytes).
void BitmapFromRGBA(int width, int height, const uint8_t* rgba, RndBitmap& out);
// A PNG or BMP file (told apart by their first bytes) as such a bitmap.
bool ReadSourceImage(const std::string& path, RndBitmap& out, std::string& error);

// The bitmap in the format, with mip levels down to a side of 16 or less when asked. False for
// a size the layout cannot hold (its tiles or blocks must fit each level), or a translucent
// image of more than 256 colours for CI8.
bool ConvertBitmap(const RndBitmap& src, BitmapFormat format, bool mips, RndBitmap& out, std::string& error);

// The converted file (the engine's format, little-endian header), and back.
bool WriteConverted(const RndBitmap& bitmap, const std::string& path, std::string& error);
bool ReadConverted(const std::string& path, RndBitmap& out, std::string& error);

// The top level as the console shows it, as PNG, or as a 32-bit BMP of the engine's own kind.
bool WritePng(const RndBitmap& bitmap, const std::string& path, std::string& error);
bool WriteBmp(const RndBitmap& bitmap, const std::string& path, std::string& error);
