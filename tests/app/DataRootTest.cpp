#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "platform/Archive.h"
#include "platform/Debug.h"
#include "platform/FileCache.h"
#include "platform/PlatformMgr.h"
#include "sdk/tpl/TPL.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "support/TempDir.h"
#include "support/TestEnv.h"

namespace {
const char* const kCached[] = {"world/dreamscape/greenscreendir/greenscreendir.vesk", "sfx/mic_fx.vesk",
                               "world/world.vesk", "ui/movie_pause.vesk"};

// At the exit, before the system lets go of anything: what the persistent cache serves (the
// scene files' platform forms), and the scene each holds.
void RecordCache() {
  std::ofstream out(gAppRunResult);
  out << "arks " << (TheArchive ? TheArchive->NumArkfiles() : 0) << "\n";
  for (const char* path : kCached) {
    FileCacheFile* f = FileCache::GetFileAll(DirLoader::CachedPath(path, false));
    delete f;
    out << path << "|" << (f ? "cached" : "not cached") << "|";
    if (ObjectDir* d = DirLoader::LoadObjects(FilePath(path), nullptr, nullptr)) {
      out << d->Name() << (d->FindObject("patched.lbl", false) ? " patched" : "");
      delete d;
    }
    out << "\n";
  }
}
}  // namespace

TEST(DataRoot, TheBootReadsItsDataThroughTheArchiveAndFillsThePersistentCache) {
  // A disc with nothing but the archives: every file the boot reads must come through them.
  const char* root = TestBuiltDataRoot();
  TempDir disc;
  std::filesystem::create_directories(disc.File("gen"));
  for (const char* f :
       {"gen/main_wii.hdr", "gen/main_wii_0.ark", "gen/patch_wii.hdr", "gen/patch_wii_0.ark"}) {
    std::filesystem::copy_file(std::string(root) + "/" + f, disc.File(f));
  }
  std::vector<std::string> lines =
      RunAppRecording({"-host_frames", "1", "-host_headless", "-host_data", disc.Path().c_str()}, RecordCache);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "arks 2");  // the main archive and the patch's, whose movie_pause wins
  const char* const names[] = {"greenscreendir", "mic_fx", "world", "movie_pause patched"};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(lines[size_t(i + 1)], std::string(kCached[i]) + "|cached|" + names[i]);
  }
}

namespace {
// The boot splash's pictures as the platform keeps them for the run.
void RecordPictures() {
  std::ofstream out(gAppRunResult);
  DiscErrorMgrWii* disc = ThePlatformMgr.GetDiscErrorMgr();
  out << "eject " << TPLGetNumTextures(disc->EjectPicture()) << "\n";
  out << "retry " << TPLGetNumTextures(disc->RetryPicture()) << "\n";
  out << "ban icon " << TPLGetNumTextures(ThePlatformMgr.GetHomeMenu()->BanIconPalette()) << "\n";
  out << "disc errors handled " << disc->IsActive() << "\n";
}
}  // namespace

TEST(DataRoot, TheBootSplashTakesItsPicturesFromTheDataRoot) {
  std::vector<std::string> lines = RunAppRecording({"-host_frames", "1", "-host_headless"}, RecordPictures);
  EXPECT_EQ(lines, (std::vector<std::string>{"eject 1", "retry 1", "ban icon 1", "disc errors handled 1"}));
}
