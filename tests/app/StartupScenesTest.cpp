#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "script/Dir.h"
#include "script/DirLoader.h"

namespace {
// The scene files the start-up loads itself: the first two and the in-game bank only while the
// step after them runs, the common bank and the preloads for the whole run.
const char* const kScenes[] = {"sfx/audio_mixer.vesk",
                               "sfx/ingame_bank.vesk",
                               "sfx/common_bank.vesk",
                               "char/shared/hands_tex.vesk",
                               "char/dorvil/dorvil_head_tex.vesk",
                               "char/dunmo/dunmo_head_tex.vesk",
                               "char/fenwy/fenwy_head_tex.vesk",
                               "char/oskel/oskel_head_tex.vesk",
                               "world/shared/camera.vesk",
                               "ui/loading/loading_spinner_common.vesk",
                               "char/shared/outfit/headphone_share.vesk",
                               "ui/seldiff/seldiffpart_common.vesk"};
// At the exit, after the main loop's frames: which scene files are loaded, and what they hold.
void RecordScenes() {
  std::ofstream out(gAppRunResult);
  for (const char* path : kScenes) {
    DirLoader* l = DirLoader::Find(FilePath(path));
    ObjectDir* d = l && l->IsLoaded() ? l->Dir() : nullptr;
    out << path << " " << (d ? d->Name() : "-") << " " << (d ? d->HashTable().NumEntries() - 1 : 0) << "\n";
  }
}
}  // namespace

TEST(StartupScenes, TheStartUpsSceneFilesLoadAndStayForTheWholeRun) {
  std::vector<std::string> lines = RunAppRecording({"-host_frames", "3", "-host_headless"}, RecordScenes);
  const std::vector<std::string> expected = {
      "sfx/audio_mixer.vesk - 0",
      "sfx/ingame_bank.vesk - 0",
      "sfx/common_bank.vesk common_bank 4",
      "char/shared/hands_tex.vesk hands_tex 2",
      "char/dorvil/dorvil_head_tex.vesk dorvil_head_tex 2",
      "char/dunmo/dunmo_head_tex.vesk dunmo_head_tex 2",
      "char/fenwy/fenwy_head_tex.vesk fenwy_head_tex 2",
      "char/oskel/oskel_head_tex.vesk oskel_head_tex 2",
      "world/shared/camera.vesk camera 2",
      "ui/loading/loading_spinner_common.vesk loading_spinner_common 2",
      "char/shared/outfit/headphone_share.vesk headphone_share 2",
      "ui/seldiff/seldiffpart_common.vesk seldiffpart_common 4"};
  EXPECT_EQ(lines, expected);
}
