// Png: libpng's reading and writing through memory. libpng reports errors by a long jump back
// to the function that set the jump point; nothing between there and the library's own frames
// has a destructor to skip, and the caller's buffers are left as they stand.
#include "sdk/png/Png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {
// Decodes PNG bytes held in memory into RGBA rows and encodes such rows back, driving libpng
// through callbacks. When decoding, one Reader is both the byte source and the keeper of the error
// text, so it must outlive the read struct. A library error jumps to the latest setjmp, from where
// control reaches the code that destroys the library's structs and reports failure.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos;
  char message[128];
};

// Must not return, since libpng cannot continue after an error. The text is copied first because
// the jump abandons the frames that may hold it; the encoder passes no Reader, so its text is
// dropped.
void OnError(png_structp png, png_const_charp msg) {
  if (auto* r = static_cast<Reader*>(png_get_error_ptr(png))) {
    std::snprintf(r->message, sizeof(r->message), "%s", msg ? msg : "damaged");
  }
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // pos never exceeds size, so the subtraction cannot wrap as pos + n could. With size 100 and pos
  // 90, a request for 16 bytes fails against the 10 left.
  if (n > r->size - r->pos) png_error(png, "the file ends early");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

void WriteBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

void NoFlush(png_structp) {}

// The rows of an image of the given size, or false for the library's error.
bool ReadRows(png_structp png, png_infop info, int height, size_t stride, std::vector<uint8_t>& rgba,
              std::vector<png_bytep>& rows) {
  // Moves the jump point into this frame, so an error here returns false normally and the caller's
  // rows vector is still destroyed.
  if (setjmp(png_jmpbuf(png))) return false;
  for (int y = 0; y < height; y++) rows[size_t(y)] = rgba.data() + size_t(y) * stride;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}
}  // namespace

bool PngDecode(const void* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgba,
               std::string& error) {
  Reader reader{static_cast<const uint8_t*>(data), data ? size : 0, 0, {}};
  if (reader.size < 8 || png_sig_cmp(reader.data, 0, 8) != 0) {
    error = "not a PNG file";
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory";
    return false;
  }
  png_set_read_fn(png, &reader, ReadBytes);
  png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
  uint32_t w = 0, h = 0;
  bool ok = false;
  // ok is assigned only after the last library call in this block, so after a jump it is still
  // false and w and h go unread.
  if (!setjmp(png_jmpbuf(png))) {
    png_read_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    int depth = png_get_bit_depth(png, info);
    int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds an opaque alpha byte only where the image has no alpha channel by now, which is why the
    // transparency conversion is requested earlier.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Confirms that the conversions yield four bytes a pixel, 12 for a row 3 wide, before the
    // buffer is sized on that basis.
    ok = png_get_rowbytes(png, info) == size_t(w) * 4;
    if (!ok) std::snprintf(reader.message, sizeof(reader.message), "an unexpected pixel form");
  }
  if (ok) {
    std::vector<png_bytep> rows(h);
    rgba.assign(size_t(w) * size_t(h) * 4, 0);
    ok = ReadRows(png, info, int(h), size_t(w) * 4, rgba, rows);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    rgba.clear();
    error = reader.message[0] ? reader.message : "damaged";
    return false;
  }
  width = int(w);
  height = int(h);
  return true;
}

bool PngEncode(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& out) {
  if (!rgba || width <= 0 || height <= 0 || width > kPngMaxSide || height > kPngMaxSide) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  size_t start = out.size();
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; y++) rows[size_t(y)] = const_cast<png_bytep>(rgba + size_t(y) * size_t(width) * 4);
  bool ok = false;
  if (!setjmp(png_jmpbuf(png))) {
    png_set_write_fn(png, &out, WriteBytes, NoFlush);
    png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // Drops a partly written image but keeps the bytes the caller already had in out.
  if (!ok) out.resize(start);
  return ok;
}
