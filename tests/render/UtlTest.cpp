#include "render/Utl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Timer.h"
#include "render/Bitmap.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"
#include "util/MemMgr.h"

TEST(UtlTest, SourcePathsNameTheirConvertedFiles) {
  struct Case {
    const char* path;
    const char* converted;  // null: none
  } cases[] = {
      {"textures/wall.bmp", "textures/gen/wall.bmp_wii"},
      {"wall.PNG", "./gen/wall.PNG_wii"},
      {"world/gradient64x64_keep.bmp", "world/gen/gradient64x64_keep.bmp_wii"},
      {"movies/intro.ipu", "movies/intro.xbv"},
      {"movies/intro.XBV", "movies/intro.xbv"},
      {"sounds/hit.wav", nullptr},
      {"art/pic.jpg", nullptr},
      {"../outside/wall.png", nullptr},
  };
  for (const Case& c : cases) {
    NoticeCatcher notices;
    CacheResourceResult result;
    const char* got = CacheResource(c.path, result);
    EXPECT_STREQ(got, c.converted) << c.path;
    EXPECT_EQ(result, c.converted ? kCacheResourceConverted : kCacheResourceNone) << c.path;
  }
  // A long path is cut to 255 characters.
  std::string longPath = std::string(240, 'a') + "/picture.png";
  CacheResourceResult result;
  EXPECT_EQ(std::strlen(CacheResource(longPath.c_str(), result)), 255u);
  // An empty path formats nothing; an object's path counts as a loading stall.
  Timer::sSlowFrame = false;
  EXPECT_EQ(CacheResource("", static_cast<Cvn::Object*>(nullptr)), nullptr);
  EXPECT_TRUE(Timer::sSlowFrame);
}

TEST(UtlTest, MovieExtensionsByPlatform) {
  EXPECT_STREQ(MovieExtension("XBV", kPlatformPS2), "ipu");
  EXPECT_STREQ(MovieExtension("ipu", kPlatformWii), "xbv");
  EXPECT_STREQ(MovieExtension("ipu", kPlatformXBox), "xbv");
  EXPECT_STREQ(MovieExtension("Ipu", kPlatformNone), "Ipu");
  EXPECT_EQ(MovieExtension("bik", kPlatformWii), nullptr);
}

TEST(UtlTest, TheResourceLoaderReadsTheConvertedFile) {
  TempDisc disc;
  disc.Write("tex/gen/a.png_wii", "converted");
  disc.Write("tex/a.jpg", "source");
  for (const char* path : {"tex/a.png", "tex/a.jpg"}) {
    Loader* l = ResourceFactory(FilePath(path), kLoadFront);
    TheLoadMgr.PollUntilLoaded(l);
    int size = 0;
    char* buffer = static_cast<FileLoader*>(l)->GetBuffer(&size);
    if (std::string(path) == "tex/a.png") {
      ASSERT_NE(buffer, nullptr);
      EXPECT_EQ(std::string(buffer, size_t(size)), "converted");
    } else {
      EXPECT_EQ(buffer, nullptr);  // no converted file exists for it
    }
    MemFree(buffer);
    delete l;
  }
}

TEST(UtlTest, EndianSwapReversesEachPixelWord) {
  RndBitmap b;
  b.Create(2, 2, 0, 32, 0, nullptr, nullptr, nullptr);
  for (int i = 0; i < 16; i++) b.Pixels()[i] = uint8_t(i);
  EndianSwapBitmap(b);
  const uint8_t expect[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
  EXPECT_EQ(std::memcmp(b.Pixels(), expect, 16), 0);
}
