// BitmapTool: reading sources, choosing palettes and intensities, converting every level, and
// the files in and out.
#include "mkbitmap/BitmapTool.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "math/Palettizer.h"
#include "render/Tex.h"
#include "sdk/png/Png.h"
#include "util/BufStream.h"
#include "util/MemMgr.h"
#include "util/MemStream.h"

namespace {
// Binary mode keeps the bytes as stored; error is set only when the file does not open.
bool ReadFile(const std::string& path, std::string& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Missing parent directories are made first. The error_code form does not throw, and its result is
// not looked at: if a directory could not be made, opening the file fails and that is what gets
// reported.
bool WriteFile(const std::string& path, const void* data, size_t size, std::string& error) {
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  if (!out) error = "cannot write " + path;
  return bool(out);
}

// The tile or block every level's sides must be whole multiples of.
void TileOf(BitmapFormat f, int& w, int& h) {
  // The formats with one byte per pixel use tiles 8 wide and 4 high; the others need multiples of
  // 4 both ways. kAuto never gets here, as ConvertBitmap has replaced it by then.
  w = f == BitmapFormat::kI8 || f == BitmapFormat::kCI8 ? 8 : 4;
  h = 4;
}

// The weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and pure red gives
// (76245 + 500) / 1000 = 76.
int Luminance(const uint8_t* c) { return (c[0] * 299 + c[1] * 587 + c[2] * 114 + 500) / 1000; }

// The palette of the image's colours: each of them when there are at most 256, else a median
// cut of an opaque image's colours. Empty (with the reason) when neither serves.
bool ChoosePalette(const RndBitmap& rgba, bool translucent, std::vector<uint32_t>& palette, std::string& error) {
  std::map<uint32_t, int> seen;
  const uint8_t* p = rgba.Pixels();
  size_t n = size_t(rgba.Width()) * rgba.Height();
  // Stops as soon as a 257th colour turns up, which is all the test below needs. The key packs R,
  // G, B, A from the top byte down, and the map keeps keys sorted, so an exact palette does not
  // depend on where the colours lie in the image.
  for (size_t i = 0; i < n && seen.size() <= 256; i++) {
    seen[uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3]]++;
  }
  palette.clear();
  if (seen.size() <= 256) {
    for (auto& [c, count] : seen) palette.push_back(c);
    return true;
  }
  if (translucent) {
    error = "a translucent image of more than 256 colours has no palette of its own; use another format";
    return false;
  }
  // One entry per pixel, repeats included, with alpha fixed at 255, as only opaque images come
  // this far.
  std::vector<Cvn::Color> colors(n);
  for (size_t i = 0; i < n; i++) colors[i].Set(p[4 * i], p[4 * i + 1], p[4 * i + 2], 255);
  Palettizer cut;
  cut.MakePalette(colors.data(), colors.data() + n);
  for (int i = 0; i < cut.NumColors(); i++) {
    const Cvn::Color& c = cut.PaletteColor(i);
    // Rounds to the nearest whole level (127.6 becomes 128) and clamps, so that a channel cannot
    // spill into its neighbour when packed.
    auto ch = [](float v) { return uint32_t(std::clamp(int(v + 0.5f), 0, 255)); };
    palette.push_back(ch(c.r) << 24 | ch(c.g) << 16 | ch(c.b) << 8 | 0xFF);
  }
  return true;
}
}  // namespace

// The match is exact, case included, and a null name matches nothing. On failure out keeps its
// value.
bool ParseBitmapFormat(const char* name, BitmapFormat& out) {
  static const struct {
    const char* name;
    BitmapFormat format;
  } kNames[] = {{"auto", BitmapFormat::kAuto}, {"rgba8", BitmapFormat::kRGBA8}, {"i8", BitmapFormat::kI8},
                {"ci8", BitmapFormat::kCI8},   {"dxt1", BitmapFormat::kDXT1},   {"dxt1a", BitmapFormat::kDXT1Alpha}};
  for (const auto& n : kNames) {
    if (name && std::strcmp(name, n.name) == 0) {
      out = n.format;
      return true;
    }
  }
  return false;
}

// The rows must be packed, width * 4 bytes each with no padding, since they are copied in one
// block. The copy is skipped when Create leaves no pixels.
void BitmapFromRGBA(int width, int height, const uint8_t* rgba, RndBitmap& out) {
  out.Create(width, height, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
  if (out.Pixels()) std::memcpy(out.Pixels(), rgba, size_t(width) * size_t(height) * 4);
}

bool ReadSourceImage(const std::string& path, RndBitmap& out, std::string& error) {
  std::string data;
  if (!ReadFile(path, data, error)) return false;
  // The signature decides, not the file's extension. Only the first four bytes are compared here;
  // PngDecode judges the rest.
  if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG", 4) == 0) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!PngDecode(data.data(), data.size(), w, h, rgba, error)) {
      error = path + ": " + error;
      return false;
    }
    BitmapFromRGBA(w, h, rgba.data(), out);
    return true;
  }
  if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
    // A BMP is loaded in its own layout into a temporary, then converted, so both kinds of source
    // end as 32 bits in kOrderRGB.
    BufStream s(data.data(), int(data.size()), true);
    RndBitmap bmp;
    if (!bmp.LoadBmp(&s)) {
      error = path + ": not a BMP file this reader reads";
      return false;
    }
    out.Create(bmp, 32, kOrderRGB, nullptr);
    return true;
  }
  error = path + ": neither a PNG nor a BMP file";
  return false;
}

// Works in a fixed order: a 32-bit copy, the choice of format, the intensity or palette, the mips,
// the size check, and last the conversion. out is reset first, so a refusal before the conversion
// leaves no old image in it.
bool ConvertBitmap(const RndBitmap& src, BitmapFormat format, bool mips, RndBitmap& out, std::string& error) {
  out.Reset();
  int w = src.Width(), h = src.Height();
  if (w == 0 || h == 0) {
    error = "the image is empty";
    return false;
  }
  RndBitmap rgba;
  // A private copy, because src must not change while the intensity step and the mips alter
  // pixels. It also gives the steps below four bytes per pixel in R, G, B, A order, which
  // Luminance and ChoosePalette index directly.
  rgba.Create(w, h, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
  rgba.Blt(src, 0, 0, 0, 0, w, h);
  // Must be asked before the intensity step, which overwrites the alpha.
  bool translucent = rgba.IsTranslucent();
  if (format == BitmapFormat::kAuto) {
    int bpp, order;
    RndTex::PlatformBppOrder(nullptr, bpp, order, translucent);
    // Only the split-alpha bit of the platform's order is used; it picks between the two DXT1
    // forms.
    format = order & kOrderSplitAlpha ? BitmapFormat::kDXT1Alpha : BitmapFormat::kDXT1;
  }
  if (format == BitmapFormat::kI8) {
    // The intensity the console shows in every channel: the alpha of a translucent image.
    uint8_t* p = rgba.Pixels();
    // The intensity is put in the alpha over white because the kI8 conversion below uses
    // kOrderAlphaOnly. Doing it before GenerateMips makes the smaller levels come from intensities
    // too.
    for (int i = 0; i < w * h; i++, p += 4) {
      uint8_t v = translucent ? p[3] : uint8_t(Luminance(p));
      p[0] = p[1] = p[2] = 255;
      p[3] = v;
    }
  }
  std::vector<uint32_t> palette;
  // Chosen before the mips exist, so from the top level alone: blended colours that first appear
  // in smaller levels get no entry of their own.
  if (format == BitmapFormat::kCI8 && !ChoosePalette(rgba, translucent, palette, error)) return false;
  if (mips) rgba.GenerateMips();
  int tw, th;
  TileOf(format, tw, th);
  // Each level is checked, since halving can break a size that fits at the top: 40 x 40 is whole 8
  // x 4 tiles, but its 20 x 20 mip is not (20 % 8 = 4).
  for (const RndBitmap* level = &rgba; level; level = level->NextMip()) {
    if (level->Width() % tw || level->Height() % th) {
      error = std::to_string(level->Width()) + " x " + std::to_string(level->Height()) + (level == &rgba ? "" : " (a mip level)") +
              " is not whole " + std::to_string(tw) + " x " + std::to_string(th) + " tiles";
      return false;
    }
  }
  switch (format) {
    case BitmapFormat::kRGBA8: out.Create(rgba, 32, kOrderTiled, nullptr); break;
    case BitmapFormat::kI8: out.Create(rgba, 8, kOrderTiled | kOrderAlphaOnly, nullptr); break;
    case BitmapFormat::kDXT1: out.Create(rgba, 4, kOrderTiled | kOrderDXT1, nullptr); break;
    case BitmapFormat::kDXT1Alpha: out.Create(rgba, 8, kOrderTiled | kOrderDXT1 | kOrderSplitAlpha, nullptr); break;
    case BitmapFormat::kCI8: {
      out.Create(rgba, 8, kOrderTiled, nullptr);
      // Unpacks the bytes in the order ChoosePalette packed them, red on top. Only the entries
      // found are set, which may be fewer than 256.
      for (size_t i = 0; i < palette.size(); i++) {
        uint32_t c = palette[i];
        out.SetPaletteColor(int(i), uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
      }
      // The indices again, now that the palette is there.
      const RndBitmap* from = &rgba;
      // Walks both mip chains in step, so each level is redrawn from the source level of its own
      // size.
      for (RndBitmap* level = &out; level && from; level = level->NextMip(), from = from->NextMip()) {
        level->Blt(*from, 0, 0, 0, 0, from->Width(), from->Height());
      }
      break;
    }
    // Already replaced by a DXT1 form above; the case only completes the switch.
    case BitmapFormat::kAuto: break;
  }
  // The size Create accepted is read back from out. w is not 0 here, so a bitmap left empty fails
  // the test.
  if (out.Width() != w) {
    error = "the image is larger than a bitmap may be";
    return false;
  }
  return true;
}

// The bitmap is serialised in memory first, so the output file is opened only once all its bytes
// exist.
bool WriteConverted(const RndBitmap& bitmap, const std::string& path, std::string& error) {
  MemStream s(true);
  bitmap.Save(s);
  return WriteFile(path, s.Buffer(), size_t(s.BufferSize()), error);
}

bool ReadConverted(const std::string& path, RndBitmap& out, std::string& error) {
  std::string data;
  if (!ReadFile(path, data, error)) return false;
  // Create is given a MemAlloc block instead of the string's buffer, which is gone when this
  // function returns.
  void* file = MemAlloc(int(data.size()));
  std::memcpy(file, data.data(), data.size());
  if (!out.Create(file, int(data.size()), path.c_str())) {
    error = path + ": not a converted bitmap";
    return false;
  }
  return true;
}

// ReadRGBA fills the caller's buffer, so it is sized beforehand at four bytes per pixel of the top
// level.
bool WritePng(const RndBitmap& bitmap, const std::string& path, std::string& error) {
  std::vector<uint8_t> rgba(size_t(bitmap.Width()) * bitmap.Height() * 4), png;
  bitmap.ReadRGBA(rgba.data());
  if (!PngEncode(bitmap.Width(), bitmap.Height(), rgba.data(), png)) {
    error = "no PNG holds a " + std::to_string(bitmap.Width()) + " x " + std::to_string(bitmap.Height()) + " image";
    return false;
  }
  return WriteFile(path, png.data(), png.size(), error);
}

// Goes through plain RGBA first, so tiled, palette and DXT1 bitmaps all take the same path. The
// second Create then changes the order from kOrderRGB to 0 for SaveBmp.
bool WriteBmp(const RndBitmap& bitmap, const std::string& path, std::string& error) {
  std::vector<uint8_t> rgba(size_t(bitmap.Width()) * bitmap.Height() * 4);
  bitmap.ReadRGBA(rgba.data());
  RndBitmap shown, bmp;
  BitmapFromRGBA(bitmap.Width(), bitmap.Height(), rgba.data(), shown);
  bmp.Create(shown, 32, 0, nullptr);
  MemStream s(true);
  bmp.SaveBmp(&s);
  return WriteFile(path, s.Buffer(), size_t(s.BufferSize()), error);
}
