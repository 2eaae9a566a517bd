// A small scene played from start to end: a property animation on song seconds fades a
// material's colour and, from its event track, fires the triggers that show a mesh and start a
// spinner's animation, then hide the mesh half a second later. The scene is then saved as a
// scene file, loaded back, and played again to the same trace.
#include <gtest/gtest.h>

#include <tuple>

#include "AnimTestUtil.h"
#include "render/EventTrigger.h"
#include "render/PropAnim.h"
#include "script/DirLoader.h"
#include "util/BufStream.h"
#include "util/LoadMgr.h"

namespace {
// One step of the playback: the material's packed colour, whether the mesh shows, the
// spinner's frame.
using Trace = std::vector<std::tuple<int, bool, float>>;

class AnimSceneDemoTest : public AnimSceneTest {
 protected:
  AnimSceneDemoTest() : mOldCache(DirLoader::CacheMode()) { DirLoader::SetCacheMode(false); }
  ~AnimSceneDemoTest() override { DirLoader::SetCacheMode(mOldCache); }

  // The scene in its own directory.
  static TestSceneDir* Build() {
    auto* dir = new TestSceneDir;
    dir->SetName("demo", dir);
    auto make = [&](auto* obj, const char* name) {
      obj->SetName(name, dir);
      return obj;
    };
    TestMat* mat = make(new TestMat, "mat");
    TestDrawable* mesh = make(new TestDrawable, "mesh");
    mesh->SetShowing(false);
    TestDrawable* spinner = make(new TestDrawable, "spinner");
    spinner->mEnd = 15;

    EventTrigger* show = make(new EventTrigger, "show.trig");
    show->Shows().push_back(mesh);
    AddAnim(show, spinner);
    EventTrigger* hide = make(new EventTrigger, "hide.trig");
    AddHide(hide, mesh, 0.51f);

    RndPropAnim* direction = make(new RndPropAnim, "direction");
    ColorKeys* fade = direction->AddKeys(mat, Path("color").Ptr(), PropKeys::kColor)->AsColorKeys();
    fade->Add(Cvn::Color(1, 0, 0, 1), 0, false);
    fade->Add(Cvn::Color(0, 0, 1, 1), 60, false);
    ObjectKeys* events = direction->AddKeys(dir, Path("event").Ptr(), PropKeys::kObject)->AsObjectKeys();
    events->Add(show, 9.5f, false);
    events->Add(hide, 39.5f, false);
    return dir;
  }

  // Plays the direction for three seconds in frames of a thirtieth.
  Trace Play(TestSceneDir* dir) {
    auto* mat = dir->Find<TestMat>("mat", false);
    auto* mesh = dir->Find<TestDrawable>("mesh", false);
    auto* spinner = dir->Find<TestDrawable>("spinner", false);
    auto* direction = dir->Find<RndPropAnim>("direction", false);
    EXPECT_TRUE(mat && mesh && spinner && direction);
    Trace trace;
    if (!(mat && mesh && spinner && direction)) return trace;
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    direction->Animate(0, false, 0);
    for (int step = 0; step <= 90; step++) {
      At(step / 30.0f);
      trace.emplace_back(PackColor(mat->mColor), mesh->Showing(), spinner->GetFrame());
    }
    TheTaskMgr.ClearTasks();
    return trace;
  }

  bool mOldCache;
};
}  // namespace

TEST_F(AnimSceneDemoTest, TheDirectionFadesShowsStartsAndHides) {
  TestSceneDir* dir = Build();
  Trace trace = Play(dir);
  ASSERT_EQ(trace.size(), 91u);
  auto [red, hidden, still] = trace[0];
  EXPECT_EQ(red, 0x0000FF);
  EXPECT_FALSE(hidden);
  EXPECT_EQ(still, 0);
  EXPECT_EQ(std::get<0>(trace[30]), 0x7F007F) << "halfway from red to blue";
  EXPECT_FALSE(std::get<1>(trace[9]));
  EXPECT_TRUE(std::get<1>(trace[10])) << "the key at frame 9.5 shows the mesh";
  EXPECT_EQ(std::get<2>(trace[10]), 0) << "and starts the spinner, from the next frame on";
  EXPECT_NEAR(std::get<2>(trace[20]), 10, 1e-3f);
  EXPECT_EQ(std::get<2>(trace[40]), 15) << "it stops on its last frame";
  EXPECT_TRUE(std::get<1>(trace[55]));
  EXPECT_FALSE(std::get<1>(trace[56])) << "hidden 0.51 s after the key at 39.5";
  EXPECT_EQ(std::get<0>(trace[62]), 0xFF0000);
  EXPECT_EQ(std::get<0>(trace[90]), 0xFF0000) << "held on its last key";

  // Saved and loaded back, the scene plays the same.
  MemStream file;
  DirLoader::SaveObjects(file, dir);
  delete dir;
  BufStream in(const_cast<char*>(file.Buffer()), file.BufferSize(), false);
  ObjectDir* loaded = DirLoader::LoadObjects(FilePath("demo.scene"), nullptr, &in);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  auto* back = dynamic_cast<TestSceneDir*>(loaded);
  ASSERT_NE(back, nullptr);
  back->Find<TestDrawable>("mesh", false)->SetShowing(false);
  auto* spinner = back->Find<TestDrawable>("spinner", false);
  spinner->SetFrame(0, 1);
  spinner->mEnd = 15;  // the test drawable keeps its range out of its record
  EXPECT_EQ(Play(back), trace);
  delete back;
}
