// Golden: small pictures compared with the committed ones in tests/data/golden, channel by channel
// within a tolerance, with a bound on the pixels that may differ beyond it (the software
// rasteriser's edges). ZORA_UPDATE_GOLDEN=1 in the environment writes the pictures instead; a
// picture that does not match is written beside the test's temporary files for a look.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sdk/gx/GXHost.h"
#include "sdk/png/Png.h"
#include "support/TestEnv.h"

// A rectangle of an image (clipped to it).
inline GXHostImage Crop(const GXHostImage& img, int x, int y, int w, int h) {
  GXHostImage out;
  w = std::max(0, std::min(w, img.width - x));
  h = std::max(0, std::min(h, img.height - y));
  out.width = w, out.height = h;
  out.rgba.resize(size_t(w) * size_t(h) * 4);
  for (int row = 0; row < h; row++) {
    std::memcpy(&out.rgba[size_t(row) * size_t(w) * 4], &img.rgba[(size_t(y + row) * size_t(img.width) + size_t(x)) * 4],
                size_t(w) * 4);
  }
  return out;
}

// The image at half its size each way, each pixel the rounded mean of four.
inline GXHostImage HalfSize(const GXHostImage& full) {
  GXHostImage half;
  half.width = full.width / 2;
  half.height = full.height / 2;
  half.rgba.resize(size_t(half.width) * size_t(half.height) * 4);
  auto at = [&](int x, int y) { return &full.rgba[(size_t(y) * size_t(full.width) + size_t(x)) * 4]; };
  for (int y = 0; y < half.height; y++) {
    for (int x = 0; x < half.width; x++) {
      for (int c = 0; c < 4; c++) {
        int sum = at(2 * x, 2 * y)[c] + at(2 * x + 1, 2 * y)[c] + at(2 * x, 2 * y + 1)[c] + at(2 * x + 1, 2 * y + 1)[c];
        half.rgba[(size_t(y) * size_t(half.width) + size_t(x)) * 4 + size_t(c)] = uint8_t((sum + 2) / 4);
      }
    }
  }
  return half;
}

// Images of one size in rows of `columns`, a white bar of `gap` pixels between them.
inline GXHostImage Tiled(const std::vector<GXHostImage>& images, int columns, int gap = 4) {
  GXHostImage all;
  if (images.empty() || columns < 1) return all;
  const int w = images[0].width, h = images[0].height, rows = (int(images.size()) + columns - 1) / columns;
  all.width = columns * w + (columns - 1) * gap;
  all.height = rows * h + (rows - 1) * gap;
  all.rgba.assign(size_t(all.width) * size_t(all.height) * 4, 255);
  for (size_t i = 0; i < images.size(); i++) {
    const int ox = int(i) % columns * (w + gap), oy = int(i) / columns * (h + gap);
    for (int y = 0; y < h && y < images[i].height; y++) {
      std::memcpy(&all.rgba[(size_t(oy + y) * size_t(all.width) + size_t(ox)) * 4],
                  &images[i].rgba[size_t(y) * size_t(images[i].width) * 4], size_t(std::min(w, images[i].width)) * 4);
    }
  }
  return all;
}

// Alpha is left out unless asked for: the frame buffer keeps none in its usual format. The few
// pixels allowed beyond the tolerance (the rasteriser's edges) may still differ by at most
// `worst`, so that a wrong stage or blend over a small part of the picture fails.
inline testing::AssertionResult MatchesGolden(const char* name, const GXHostImage& img, int tolerance = 2,
                                              double maxDiffering = 0.01, bool alpha = false, int worst = 255) {
  std::string path = std::string(TestDataDir()) + "/golden/" + name + ".png";
  const char* update = std::getenv("ZORA_UPDATE_GOLDEN");
  if (update && std::strcmp(update, "1") == 0) {
    std::vector<uint8_t> png;
    if (!PngEncode(img.width, img.height, img.rgba.data(), png)) return testing::AssertionFailure() << "cannot encode " << name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return testing::AssertionSuccess();
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int w = 0, h = 0;
  std::vector<uint8_t> want;
  std::string error;
  auto keep = [&](const char* why) {
    std::string actual = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                         "/golden_" + name + ".png";
    std::vector<uint8_t> png;
    if (PngEncode(img.width, img.height, img.rgba.data(), png)) {
      std::ofstream(actual, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    return testing::AssertionFailure() << name << ": " << why << " (the picture drawn is " << actual << ")";
  };
  if (file.empty() || !PngDecode(file.data(), file.size(), w, h, want, error)) return keep("no golden picture");
  if (w != img.width || h != img.height) return keep("the size differs");
  int differing = 0, most = 0;
  for (size_t i = 0; i < want.size(); i += 4) {
    int d = 0;
    for (size_t c = 0; c < (alpha ? 4u : 3u); c++) d = std::max(d, std::abs(int(want[i + c]) - int(img.rgba[i + c])));
    most = std::max(most, d);
    if (d > tolerance) differing++;
  }
  if (differing > int(maxDiffering * double(w) * double(h)) || most > worst) {
    char why[160];
    std::snprintf(why, sizeof(why), "%d of %d pixels differ by more than %d, the most by %d (at most %d may, by %d)",
                  differing, w * h, tolerance, most, int(maxDiffering * double(w) * double(h)), worst);
    return keep(why);
  }
  return testing::AssertionSuccess();
}
