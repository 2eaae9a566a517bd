// mkbitmap: converts images to the console's texture layouts and shows converted ones again.
//
//   mkbitmap convert SOURCE OUT [--format auto|rgba8|i8|ci8|dxt1|dxt1a] [--mips]
//   mkbitmap png CONVERTED OUT.png
//   mkbitmap bmp CONVERTED OUT.bmp
//
// SOURCE is a PNG or BMP image; OUT the converted file a texture loads (the data build names it
// "dir/gen/name.ext_wii" after its source "dir/name.ext"). The format "auto" is what textures
// convert to: DXT1, with its alpha in a second DXT1 image when the image is translucent. "png"
// and "bmp" write a converted file's top level as the console shows it. Any notice fails.
#include <cstdio>
#include <cstring>
#include <string>

#include "../common/DescriptionTool.h"
#include "mkbitmap/BitmapTool.h"

namespace {
int Usage() {
  std::fprintf(stderr,
               "usage: mkbitmap convert SOURCE OUT [--format auto|rgba8|i8|ci8|dxt1|dxt1a] [--mips]\n"
               "       mkbitmap png CONVERTED OUT.png\n"
               "       mkbitmap bmp CONVERTED OUT.bmp\n");
  return 2;
}

int Done(bool ok, const std::string& error) {
  if (!ok) std::fprintf(stderr, "mkbitmap: %s\n", error.c_str());
  return ok && gToolNotices == 0 ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  ToolStart("mkbitmap");
  std::string cmd = argv[1], in = argv[2], out = argv[3], error;
  if (cmd == "convert") {
    BitmapFormat format = BitmapFormat::kAuto;
    bool mips = false;
    for (int i = 4; i < argc; i++) {
      if (std::strcmp(argv[i], "--mips") == 0) {
        mips = true;
      } else if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc && ParseBitmapFormat(argv[i + 1], format)) {
        i++;
      } else {
        return Usage();
      }
    }
    RndBitmap source, converted;
    bool ok = ReadSourceImage(in, source, error);
    if (ok && !ConvertBitmap(source, format, mips, converted, error)) {
      error = in + ": " + error;
      ok = false;
    }
    return Done(ok && WriteConverted(converted, out, error), error);
  }
  if ((cmd == "png" || cmd == "bmp") && argc == 4) {
    RndBitmap converted;
    bool ok = ReadConverted(in, converted, error) &&
              (cmd == "png" ? WritePng(converted, out, error) : WriteBmp(converted, out, error));
    return Done(ok, error);
  }
  return Usage();
}
