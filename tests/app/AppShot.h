// The PNG frames a program run wrote (-host_shot, -host_shot_at, or a hook's scan-out), read back
// as pixels.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "sdk/gx/GXHost.h"
#include "sdk/tpl/TPL.h"

// Empty (width 0) when the file is missing or no picture.
inline GXHostImage ReadAppShot(const std::string& path) {
  GXHostImage img;
  std::ifstream in(path, std::ios::binary);
  std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TPLPalette* image = TPLBind(png.data(), uint32_t(png.size()));
  if (!image) return img;
  const TPLTexture* t = TPLGet(image, 0);
  img.width = t->width;
  img.height = t->height;
  img.rgba.assign(t->rgba, t->rgba + size_t(t->width) * t->height * 4);
  TPLRelease(image);
  return img;
}
