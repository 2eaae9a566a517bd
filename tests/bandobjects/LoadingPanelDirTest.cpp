// The loading screen's scene: entering poses each of the six characters that has a driver and a
// pose with the scene's clip set, leaving gives every driver its own clip set back; the poses are
// imported from a clip file's four frames; and a scene held inside another directory is read back
// in step with what follows it.
#include "CompositeTestUtil.h"

#include <filesystem>
#include <map>
#include <string>

#include "bandobjects/LoadingPanelDir.h"
#include "character/CharClipDriver.h"
#include "script/DataArray.h"
#include "script/DirLoader.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {

class LoadingPanelDirTest : public CompositeTest {
 protected:
  LoadingPanelDirTest() {
    mPanel = MakeRoot<LoadingPanelDir>("loading");
    mPoses = Make<CharClipSet>("poses.clips", mPanel);
    mPanel->SetProperty(Symbol("clip_set"), DataNode(static_cast<Cvn::Object*>(mPoses)));
  }
  // A character of the scene with a main driver over clips of its own.
  CompositeCharacter* Member(const char* name) {
    auto* c = Make<CompositeCharacter>(name, mPanel);
    mOwnClips[name] = MakeClips(c, "main.drv", "idle", {{"stand", 0}});
    return c;
  }
  CharClipSamples* Pose(const char* name, ObjectDir* in) {
    CharClipBuilder b(2);
    b.Set(Symbol("a.pos"), 0, Vector3(0, 0, 0));
    b.Set(Symbol("a.pos"), 1, Vector3(0, 2, 0));
    auto* clip = Make<CharClipSamples>(name, in);
    clip->SetStart(0);
    clip->SetEnd(8);
    b.Build(*clip, CharBones::kCompressionOff);
    return clip;
  }

  LoadingPanelDir* mPanel;
  CharClipSet* mPoses;
  std::map<std::string, CharClipSet*> mOwnClips;
};

TEST_F(LoadingPanelDirTest, EnteringPosesTheBandWithTheScenesClipsAndLeavingGivesTheirOwnBack) {
  mPanel->SetProperty(Symbol("h2h_char_type"), DataNode("drum"));
  const char* const members[] = {"vocals", "guitar", "bass", "drum", "drum0", "drum1"};
  const char* const poses[] = {"vocal_pose", "guitar_pose", "bass_pose", "drum_pose", "h2h_pose_0", "h2h_pose_1"};
  for (int i = 0; i < 6; i++) {
    Member(members[i]);
    // The bass player has no pose: it keeps its own clips and plays nothing new.
    if (i != 2) Pose(poses[i], mPanel);
  }
  // Not a head-to-head character with the type drum.
  Member("guitar0");
  mPanel->Enter();
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(members[i]);
    CharDriver* d = mPanel->PosedCharacter(i)->Driver();
    if (i == 2) {
      EXPECT_EQ(d->GetClips(), mOwnClips[members[i]]);
      EXPECT_EQ(mPanel->SavedClips(i), nullptr);
      continue;
    }
    EXPECT_EQ(d->GetClips(), mPoses);
    EXPECT_EQ(Newest(d), poses[i]);
    EXPECT_EQ(d->First()->PlayFlags(), 1);
    EXPECT_EQ(mPanel->SavedClips(i), mOwnClips[members[i]]);
  }
  EXPECT_EQ(mPanel->Find<CompositeCharacter>("guitar0", false)->Driver()->GetClips(), mOwnClips["guitar0"]);
  mPanel->Exit();
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(mPanel->PosedCharacter(i)->Driver()->GetClips(), mOwnClips[members[i]]) << members[i];
    EXPECT_EQ(mPanel->SavedClips(i), nullptr) << members[i];
  }
  // Given back, the characters' own clip sets are theirs still.
  EXPECT_EQ(mOwnClips["vocals"]->Dir(), mPanel->Find<CompositeCharacter>("vocals", false));
}

// In the load manager's edit mode (the script's "edit_mode", which a tool sets) entering shows
// every character of the scene; out of it, a hidden character stays hidden.
TEST_F(LoadingPanelDirTest, InTheLoadManagersEditModeEnteringShowsEveryCharacter) {
  CompositeCharacter* c = Member("vocals");
  for (int on : {0, 1}) {
    c->SetShowing(false);
    *DataVariable(Symbol("edit_mode")) = DataNode(on);
    mPanel->Enter();
    EXPECT_EQ(c->Showing(), on != 0) << "edit mode " << on;
    mPanel->Exit();
  }
  TheLoadMgr.SetEditMode(false);
  EXPECT_FALSE(TheLoadMgr.EditMode());
}

TEST_F(LoadingPanelDirTest, TheFourInstrumentPosesAreImportedFromAClipFilesFrames) {
  TempDisc disc;
  // The scene file's text form, which an inline clip set may be written as.
  const bool cache = DirLoader::CacheMode();
  DirLoader::SetCacheMode(false);
  auto* file = new CharClipSet;
  file->SetName("poses.vesk", file);
  for (const char* frame : {"frame_0", "frame_1", "frame_3"}) Pose(frame, file);
  std::filesystem::create_directories(disc.File("char"));
  const bool saved = DirLoader::SaveObjects("char/poses.vesk", file);
  delete file;
  ASSERT_TRUE(saved);
  for (const char* m : {"vocals", "guitar", "bass", "drum"}) Member(m);
  Pose("guitar_pose", mPanel);  // replaced by the import
  mPanel->Enter();
  mPanel->Exit();
  mPanel->SetProperty(Symbol("clip_file_path"), DataNode("char/poses.vesk"));
  EXPECT_EQ(mPanel->Property(Symbol("clip_file_path"), true)->Str(), std::string("char/poses.vesk"));
  mPoses = nullptr;  // the import deletes the clip set it had
  mPanel->Handle(Message("import_clip"), true);
  ASSERT_NE(mPanel->ClipSet(), nullptr);
  const char* const names[] = {"vocal_pose", "guitar_pose", "bass_pose", "drum_pose"};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(names[i]);
    CharClip* pose = mPanel->Pose(i);
    // frame_2 is missing: the bass has no pose.
    if (i == 2) {
      EXPECT_EQ(pose, nullptr);
      continue;
    }
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(mPanel->Find<CharClip>(names[i], false), pose);
    EXPECT_EQ(Newest(mPanel->PosedCharacter(i)->Driver()), names[i]);
  }
  mPanel->RestoreClips();
  EXPECT_EQ(mPanel->PosedCharacter(0)->Driver()->GetClips(), mOwnClips["vocals"]);
  DirLoader::SetCacheMode(cache);
}

TEST_F(LoadingPanelDirTest, AScenePlacedInAnotherDirectoryIsReadBackInStep) {
  mPanel->SetProperty(Symbol("h2h_char_type"), DataNode("bass"));
  mPanel->SetProperty(Symbol("clip_file_path"), DataNode("char/missing.vesk"));
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "nested" : "top");
    MemStream s(false);
    mPanel->Save(s);
    s << int32_t(0x5eed) << String("after");
    s.Seek(0, BinStream::kSeekBegin);
    auto* loaded = new LoadingPanelDir;
    auto* holder = MakeRoot<ObjectDir>(nested ? "holder_nested" : "holder_top");
    loaded->SetName("loaded", nested ? holder : loaded);
    NoticeCatcher notices;  // the clip file does not exist
    loaded->Load(s);
    int32_t mark = 0;
    String after;
    s >> mark >> after;
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(mark, 0x5eed);
    EXPECT_STREQ(after.c_str(), "after");
    EXPECT_STREQ(loaded->H2HCharType().c_str(), "bass");
    EXPECT_EQ(loaded->Property(Symbol("clip_file_path"), true)->Str(), std::string("char/missing.vesk"));
    delete loaded;
  }
}

}  // namespace
