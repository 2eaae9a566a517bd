#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "character/CharBone.h"
#include "character/CharBoneDir.h"
#include "script/Dir.h"

namespace {
// At the exit, before the character start-up lets go of them: the shared skeletons the data
// root gave, with their bones, and whether the song-driven driver is made by name.
void CharResourcesRecord() {
  std::ofstream out(gAppRunResult);
  ObjectDir* res = CharBoneDir::ResourceDir();
  out << (res ? res->Name() : "-") << "\n";
  CharBoneDir* skel = CharBoneDir::FindResource("main_skel");
  int bones = 0;
  for (ObjDirItr<CharBone> b(skel, true); skel && b; ++b) bones++;
  out << (skel ? skel->Name() : "-") << " " << bones << " move " << (skel ? skel->MoveContext() : -1) << "\n";
  out << (Cvn::Object::RegisteredFactory(Symbol("CharDriverMidi")) ? "CharDriverMidi" : "-") << "\n";
}
}  // namespace

TEST(CharResources, TheGameBootsWithTheSharedSkeletonOfTheDataRoot) {
  std::vector<std::string> lines = RunAppRecording({"-host_frames", "1", "-host_headless", "-fast"}, CharResourcesRecord);
  EXPECT_EQ(lines, (std::vector<std::string>{"char_resources", "main_skel 23 move 1", "CharDriverMidi"}));
}
