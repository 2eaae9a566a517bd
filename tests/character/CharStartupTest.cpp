// The character start-up: the script functions it registers, the shared skeletons it loads from
// the configuration (a missing entry is a notice, not a failed start), and the shut-down.
#include <gtest/gtest.h>

#include <filesystem>

#include "CharTestUtil.h"
#include "ClipTestUtil.h"
#include "character/CharBoneDir.h"
#include "script/DataFunc.h"
#include "script/DataRead.h"
#include "script/DirLoader.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"

namespace {
TEST(CharStartupTest, TheScriptFunctionsAreThere) {
  ScopedConfig config(CharTestConfig().c_str());
  CharInit();
  for (const char* f : {"char_mesh_hide", "reset_hair", "char_merge_bones", "char_clear_outfit_loaders",
                        "char_restore_outfit_loaders"}) {
    EXPECT_NE(DataFindFunc(Symbol(f)), nullptr) << f;
  }
  // Given what they do not act on, they answer 0 and change nothing.
  NoticeCatcher notices;
  DataArrayPtr calls(DataReadString("{reset_hair 0} {char_mesh_hide 0} {char_restore_outfit_loaders 0 1}"));
  for (int i = 0; i < calls->Size(); i++) EXPECT_EQ(calls->Node(i).Evaluate().Int(), 0);
  calls->Release();
}

TEST(CharStartupTest, TheSharedSkeletonsLoadFromTheConfigurationAndGoAtTheEnd) {
  TempDisc disc;
  std::filesystem::create_directories(disc.File("char") + "/gen");
  {
    ScopedConfig setup(ClipTestConfig().c_str());
    REGISTER_OBJ_FACTORY(CharBoneDir);
    REGISTER_OBJ_FACTORY(CharBone);
    auto* skel = new CharBoneDir;
    skel->SetName("band_skel", skel);
    auto* bone = new CharBone;
    bone->SetName("bone_pelvis.trans", skel);
    ASSERT_TRUE(DirLoader::SaveObjects("char/band_skel.vesk", skel));
    delete skel;
  }
  std::string withSkeleton = CharTestConfig();
  const std::string empty = "(CharBoneDir (types) (resources))";
  withSkeleton.replace(withSkeleton.find(empty), empty.size(),
                       "(CharBoneDir (types) (superclasses ObjectDir) (resources \"char/band_skel.vesk\"))");
  {
    ScopedConfig config(withSkeleton.c_str());
    NoticeCatcher notices;
    CharInit();
    EXPECT_EQ(notices.Count(), 0) << notices.Last();
    CharBoneDir* skel = CharBoneDir::FindResource("band_skel");
    ASSERT_NE(skel, nullptr);
    EXPECT_NE(skel->Find<CharBone>("bone_pelvis.trans", false), nullptr);
    EXPECT_EQ(ObjectDir::sMainDir->FindObject("char_resources", false), CharBoneDir::ResourceDir());
    CharTerminate();
    EXPECT_EQ(CharBoneDir::ResourceDir(), nullptr);
  }

  // Without the entry the start-up says so and goes on: every class is there all the same.
  std::string without = CharTestConfig();
  without.erase(without.find(empty), empty.size());
  ScopedConfig config(without.c_str());
  NoticeCatcher notices;
  Cvn::Object::RegisterFactory(Symbol("CharDriverMidi"), nullptr);
  CharInit();
  EXPECT_TRUE(notices.Saw("names no shared skeletons")) << notices.Last();
  EXPECT_NE(CharBoneDir::ResourceDir(), nullptr) << "an empty resource directory";
  EXPECT_TRUE(Cvn::Object::RegisteredFactory(Symbol("CharDriverMidi")));
}
}  // namespace
