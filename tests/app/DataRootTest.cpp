#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/Archive.h"
#include "platform/Debug.h"
#include "platform/FileCache.h"
#include "support/TempDir.h"

namespace {
const char* const kCached[] = {"world/dreamscape/greenscreendir/greenscreendir.vesk", "sfx/mic_fx.vesk",
                               "world/world.vesk", "ui/movie_pause.vesk"};
std::string gResultPath;

// At the exit, before the system lets go of anything: what the persistent cache serves.
void RecordCache() {
  std::ofstream out(gResultPath);
  out << "arks " << (TheArchive ? TheArchive->NumArkfiles() : 0) << "\n";
  for (const char* path : kCached) {
    FileCacheFile* f = FileCache::GetFileAll(path);
    std::string text;
    if (f) {
      text.resize(size_t(f->Size()));
      f->Read(text.data(), f->Size());
      delete f;
    }
    out << path << "|" << (f ? "cached" : "not cached") << "|" << text;
  }
}
}  // namespace

TEST(DataRoot, TheBootReadsItsDataThroughTheArchiveAndFillsThePersistentCache) {
  // A disc with nothing but the archives: every file the boot reads must come through them.
  const char* root = std::getenv("ZORA_DATA_ROOT");
  ASSERT_NE(root, nullptr);
  TempDir disc;
  std::filesystem::create_directories(disc.File("gen"));
  for (const char* f :
       {"gen/main_wii.hdr", "gen/main_wii_0.ark", "gen/patch_wii.hdr", "gen/patch_wii_0.ark"}) {
    std::filesystem::copy_file(std::string(root) + "/" + f, disc.File(f));
  }
  gResultPath = testing::TempDir() + "data_root_cache.txt";
  std::remove(gResultPath.c_str());
  std::vector<const char*> args = {"zora",           "-host_frames", "1",
                                   "-host_headless", "-host_data",   disc.Path().c_str()};
  EXPECT_EXIT(
      {
        TheDebug.AddExitCallback(RecordCache);
        App app(int(args.size()), const_cast<char**>(args.data()));
        app.Run();
      },
      testing::ExitedWithCode(0), "");
  std::ifstream in(gResultPath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "arks 2");  // the main archive and the patch's
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(lines[size_t(i + 1)].rfind(std::string(kCached[i]) + "|cached|stand-in for the scene file", 0),
              0u)
        << lines[size_t(i + 1)];
  }
  // The patch archive's copy replaced the main one.
  EXPECT_NE(lines[4].find("from the patch archive"), std::string::npos) << lines[4];
}
