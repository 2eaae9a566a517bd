// World directories: which world is current, the frame's poll (its order, the work mask, the
// deltas gathered over skipped frames), drawing with the current shot's overrides and glow,
// budgeted and split drawing of a world that is not current, the overrides and their undoing,
// crowds and blur, copying, and the stored form written by the engine and of older revisions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "WorldTestUtil.h"
#include "platform/AutoTimer.h"
#include "platform/Paths.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "script/DirLoader.h"
#include "sdk/os/OS.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"
#include "world/Crowd.h"
#include "world/LightHue.h"
#include "world/LightPreset.h"
#include "world/Spotlight.h"
#include "world/SpotlightDrawer.h"

namespace {

// Writes what is asked of it to the service log: "poll <name>" with the UI seconds it saw, and
// "draw <name>" (with "after" once the world pass has ended). Each draw may move the manual
// clock on.
class Probe : public RndDrawable, public RndPollable {
  OBJ_CLASS(Probe)

 public:
  void Highlight() override {}
  void Poll() override {
    ServiceLog("poll", Name());
    // The delta as seen during the poll, which for a world that skipped frames is not the frame's
    // own delta.
    mDeltas.push_back(TheTaskMgr.DeltaUISeconds());
  }
  void DrawShowing() override {
    ServiceLog("draw", MakeName());
    mDraws++;
    // Pretends the draw took this long. It has meaning with the manual clock on; at the default of
    // 0 the clock is left alone.
    if (mDrawMs > 0) OSAdvanceClock(OSMillisecondsToTicks(mDrawMs));
  }
  // The result points into mText, so it holds until the next call on the same probe. TheRnd is
  // tested first because there may be no renderer.
  const char* MakeName() {
    mText = std::string(Name()) + (TheRnd && TheRnd->WorldEnded() ? " after" : "");
    return mText.c_str();
  }
  std::vector<float> mDeltas;
  // Keeps counting across frames, while the service log is cleared between them.
  int mDraws = 0;
  int mDrawMs = 0;
  std::string mText;
};
// Lets a probe act as a subscriber: it logs the camera selection under its own name and leaves
// other messages to its base classes.
BEGIN_HANDLERS(Probe)
  HANDLE_ACTION(select_camera, ServiceLog("heard select_camera", Name()))
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(Probe)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// A shot that writes its pre-frame and frame to the service log.
class LoggedShot : public CamShot {
 public:
  // The pre-frame is logged without calling the base, while SetFrame logs and then does the real
  // work.
  void SetPreFrame(float frame, float blend) override { ServiceLog("pre_frame"); }
  void SetFrame(float frame, float blend) override {
    ServiceLog("frame");
    CamShot::SetFrame(frame, blend);
  }
};

class WorldDirTest : public WorldTest {
 protected:
  // The configuration switches on the timer named "world", which the budget test looks up.
  // Registering the factory lets a saved world that holds probes be loaded again.
  WorldDirTest() : WorldTest("(timer (world (enable 1)))") { REGISTER_OBJ_FACTORY(Probe); }

  // Picks the log lines that begin with the prefix and keeps their order.
  std::vector<std::string> Logged(const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& l : mLog) {
      // Searching backwards from position 0 can match at the start alone, so this is a test for a
      // prefix.
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }
};

TEST_F(WorldDirTest, TheWorldSynchronisedLastIsCurrentUntilItGoes) {
  EXPECT_EQ(TheWorld, nullptr);
  WorldDir* a = MakeWorld("a");
  WorldDir* b = MakeWorld("b");
  EXPECT_EQ(TheWorld, nullptr) << "a new world is not current";
  // Synchronising is what makes a world current, so the order of these calls and not the order of
  // creation decides.
  a->SyncObjects();
  EXPECT_EQ(TheWorld, a);
  b->SyncObjects();
  EXPECT_EQ(TheWorld, b);
  // The script variable must follow TheWorld, both here and when it becomes null at the end.
  EXPECT_EQ(DataVariable(Symbol("world"))->GetObj(), b);
  // The test deletes this world itself, so it is taken out of mOwned first; left there, it would
  // be deleted a second time.
  mOwned.erase(std::find(mOwned.begin(), mOwned.end(), a));
  delete a;
  EXPECT_EQ(TheWorld, b) << "a world that is not current leaves the current one";
  mOwned.erase(std::find(mOwned.begin(), mOwned.end(), b));
  delete b;
  EXPECT_EQ(TheWorld, nullptr);
  EXPECT_EQ(DataVariable(Symbol("world"))->GetObj(), nullptr);
}

TEST_F(WorldDirTest, TheCurrentWorldPollsInItsOrder) {
  WorldDir* w = MakeWorld();
  w->SetType(Symbol("venue"));
  // A subscriber hears the camera selection after the world's type (the venue director picks there).
  w->AddSink(Make<Probe>("band", w));
  LoggedShot* shot = new LoggedShot;
  shot->SetName("wide.shot", w);
  // The forced shot has one key so that it has a frame to set.
  shot->Keyframes().push_back(CamShotFrame(shot));
  w->SyncObjects();
  // With a shot forced, a single poll goes through both the pre-frame and the frame.
  w->GetCameraManager().ForceCameraShot(shot);
  w->Enter();
  // Entering may log lines too; clearing afterwards leaves those of the one frame.
  mLog.clear();
  Frame(w);
  // The selection comes first, so the pre-frame already belongs to the chosen shot. The frame
  // comes last, after the lights and the world's own objects have polled.
  EXPECT_EQ(WorldLog(), (std::vector<std::string>{"select_camera", "heard select_camera band", "pre_frame",
                                                  "LightPresetManager::Poll", "poll band", "frame"}));
  // Another world polls as a plain directory.
  WorldDir* other = MakeWorld("other");
  Make<Probe>("extra", other);
  // Synchronising the other world takes the current place from w, which is then polled without
  // camera, lights or shot. "extra" does not appear because the other world is not polled here.
  other->SyncObjects();
  mLog.clear();
  Frame(w);
  EXPECT_EQ(WorldLog(), (std::vector<std::string>{"poll band"}));
}

TEST_F(WorldDirTest, SkippedFramesHandTheirDeltasToTheNextPoll) {
  WorldDir* w = MakeWorld();
  Probe* band = Make<Probe>("band", w);
  w->SyncObjects();
  // Spreads the work over a cycle of three frames, so that the world polls in one of them.
  mRnd.GetProcCounter().SetTriFrameRendering(true);
  w->Enter();
  std::vector<int> masks;
  std::vector<float> after;
  // The first frame has the full mask 7 and polls with 0.1. After that each run of 1, 4, 2 polls
  // on the 2 and receives 0.1 + 0.1 + 0.1 = 0.3, so the seven frames add up to 0.7.
  for (int f = 0; f < 7; f++) {
    Frame(w, 0.1f);
    masks.push_back(mRnd.Last().procCmds);
    // Read after the world's poll: the gathered delta must be in force during that poll and be put
    // back afterwards.
    after.push_back(TheTaskMgr.DeltaUISeconds());
  }
  EXPECT_EQ(masks, (std::vector<int>{7, 1, 4, 2, 1, 4, 2}));
  ASSERT_EQ(band->mDeltas.size(), 3u) << "polled on the masks with 2";
  EXPECT_NEAR(band->mDeltas[0], 0.1f, 1e-5f);
  EXPECT_NEAR(band->mDeltas[1], 0.3f, 1e-5f);
  EXPECT_NEAR(band->mDeltas[2], 0.3f, 1e-5f);
  for (float d : after) EXPECT_NEAR(d, 0.1f, 1e-5f) << "the frame's own delta for what polls after the world";
  // Entered during a frame that has no 2, the world still polls in it.
  band->mDeltas.clear();
  mRnd.BeginDrawing();
  // Seven frames end on a 2, so this one starts the next cycle with 1, a mask on which the world
  // would normally skip its poll.
  ASSERT_EQ(mRnd.ProcCmds(), 1);
  // Entering lifts the skip for the poll that follows, so the world's objects do not wait for the
  // next 2.
  w->Enter();
  w->Poll();
  mRnd.EndDrawing();
  EXPECT_EQ(band->mDeltas.size(), 1u);
}

TEST_F(WorldDirTest, DrawingTheCurrentWorldThroughItsShot) {
  WorldDir* w = MakeWorld();
  Make<Probe>("stage", w);
  Probe* singer = Make<Probe>("singer", w);
  Probe* title = Make<Probe>("title", w);
  // Hidden, so the ordinary draw passes over it; the shot's postproc_overrides draws it all the
  // same.
  title->SetShowing(false);
  Spotlight* glow = Make<Spotlight>("glow.spot", w);
  Spotlight* owner = Make<Spotlight>("key.spot", w);
  owner->SetColor(Cvn::Color(1, 0.5f, 0, 1));
  // The glow takes its colour and its strength from this owner, so the values checked below are
  // those of key.spot.
  glow->SetColorOwner(owner);
  CamShot* shot = MakeShot("close.shot", w, Symbol("close"), {{Vector3(0, -5, 1), 10, 0}});
  w->SyncObjects();
  mRnd.GetProcCounter().SetEvenOddDisabled(true);

  // Draws one frame and returns its rectangles. They are copied before EndDrawing, while Current()
  // still stands for the frame being drawn.
  auto drawFrame = [&] {
    mLog.clear();
    mRnd.BeginDrawing();
    w->DrawShowing();
    std::vector<NullRnd::Rect> rects = mRnd.Current().rects;
    mRnd.EndDrawing();
    return rects;
  };
  drawFrame();
  EXPECT_EQ(Logged("draw"), (std::vector<std::string>{"draw singer", "draw stage"}));
  EXPECT_EQ(RndCam::sCurrent, w->Cam());

  // The overrides are added to a shot that is already running and take effect at the next draw.
  shot->StartAnim();
  shot->InsertProperty(DataArrayPtr(S("draw_overrides"), DataNode(0)).Ptr(), DataNode(singer));
  shot->InsertProperty(DataArrayPtr(S("postproc_overrides"), DataNode(0)).Ptr(), DataNode(title));
  shot->SetProperty(Symbol("glow_spot"), DataNode(glow));
  std::vector<NullRnd::Rect> rects = drawFrame();
  EXPECT_EQ(Logged("draw"), (std::vector<std::string>{"draw singer", "draw title after"}))
      << "only the overrides, then over the processed picture";
  // The glow is a single rectangle across the full width, in the owner's colour (1, 0.5).
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].rect.w, float(mRnd.Width()));
  EXPECT_EQ(rects[0].color.r, 1);
  EXPECT_EQ(rects[0].color.g, 0.5f);
  EXPECT_EQ(rects[0].color.a, 0.25f);
  EXPECT_EQ(rects[0].mat, w->GlowMat());
  // With depth off the glow covers the picture whatever the scene left in the depth buffer.
  EXPECT_EQ(w->GlowMat()->GetZMode(), RndMat::kZModeDisable);

  owner->SetIntensity(0);
  EXPECT_TRUE(drawFrame().empty()) << "no glow from a dark owner";
  // The owner is lit again so that the hidden spot is the one reason left for the glow to be
  // missing.
  owner->SetIntensity(1);
  glow->SetShowing(false);
  EXPECT_TRUE(drawFrame().empty()) << "nor from a hidden spot";
  shot->EndAnim();
}

TEST_F(WorldDirTest, AWorldThatIsNotCurrentDrawsSpreadOverTheCycleWithinItsBudget) {
  AutoTimer::Init();
  Timer* timer = AutoTimer::GetTimer(Symbol("world"));
  ASSERT_NE(timer, nullptr);
  // The time measured last serves as the budget, so it must be set before the draws: 6 ms.
  timer->SetLastMs(6);
  // Time now moves by what the probes add, 2 ms a draw, which makes the counts independent of the
  // machine.
  OSSetManualClock(true);
  WorldDir* back = MakeWorld("back");
  std::vector<Probe*> probes;
  for (const char* n : {"a", "b", "c", "d", "e"}) {
    probes.push_back(Make<Probe>(n, back));
    probes.back()->mDrawMs = 2;
  }
  // The order matters: front is synchronised after back and becomes current, which leaves back as
  // the world that draws in slices.
  back->SyncObjects();
  WorldDir* front = MakeWorld("front");
  front->SyncObjects();
  mRnd.GetProcCounter().SetTriFrameRendering(true);
  mRnd.SetProcAndLock(false);
  std::vector<int> drawn;
  for (int f = 0; f < 7; f++) {
    mLog.clear();
    mRnd.BeginDrawing();
    back->DrawShowing();
    mRnd.EndDrawing();
    drawn.push_back(int(Logged("draw").size()));
  }
  // All at once on the full pass; then three within 6 ms, the rest on the next slice, none on the
  // slice of 2.
  EXPECT_EQ(drawn, (std::vector<int>{5, 3, 2, 0, 3, 2, 0}));
  // Five draws in each of three rounds: no probe is left out of a round and none is drawn twice in
  // it.
  for (Probe* p : probes) EXPECT_EQ(p->mDraws, 3);
  // The clock mode and the timers are global, so both are put back for the tests that follow.
  OSSetManualClock(false);
  AutoTimer::sTimers.clear();
}

TEST_F(WorldDirTest, HiddenDrawablesAndDisabledShotsFollowTheirLists) {
  WorldDir* w = MakeWorld();
  Probe* truss = Make<Probe>("truss", w);
  Probe* screen = Make<Probe>("screen", w);
  CamShot* shot = MakeShot("wide.shot", w, Symbol("wide"), {{Vector3(), 10, 0}});
  // An insertion takes effect at once: the drawable is hidden without a poll or a sync.
  w->InsertProperty(DataArrayPtr(S("hide_overrides"), DataNode(0)).Ptr(), DataNode(truss));
  w->InsertProperty(DataArrayPtr(S("hide_overrides"), DataNode(1)).Ptr(), DataNode(screen));
  EXPECT_FALSE(truss->Showing());
  EXPECT_FALSE(screen->Showing());
  // Index 0 is the truss. It shows again, while the screen moves up in the list and stays hidden.
  w->RemoveProperty(DataArrayPtr(S("hide_overrides"), DataNode(0)).Ptr());
  EXPECT_TRUE(truss->Showing());
  EXPECT_FALSE(screen->Showing());
  EXPECT_EQ(w->HideOverrides().size(), 1);
  // Deleting the object shortens the list by itself, so no entry is left pointing at it.
  delete screen;
  EXPECT_EQ(w->HideOverrides().size(), 0) << "a deleted drawable leaves the list";

  w->InsertProperty(DataArrayPtr(S("camshot_overrides"), DataNode(0)).Ptr(), DataNode(shot));
  EXPECT_FALSE(shot->Enabled());
  // Replacing an entry undoes the effect on the old one first. With null as the new value that is
  // all that happens, and the shot is enabled again.
  w->SetProperty(DataArrayPtr(S("camshot_overrides"), DataNode(0)).Ptr(), DataNode(static_cast<Cvn::Object*>(nullptr)));
  EXPECT_TRUE(shot->Enabled());
}

TEST_F(WorldDirTest, MaterialOverridesApplyOnceBothAreSetAndRemovingOneKeepsItsEffect) {
  WorldDir* w = MakeWorld();
  RndMesh* floor = Make<RndMesh>("floor.mesh", w);
  RndMesh* riser = Make<RndMesh>("riser.mesh", w);
  RndMat* wood = Make<RndMat>("wood.mat", w);
  RndMat* chrome = Make<RndMat>("chrome.mat", w);
  // The riser is deliberately left without a material, so that a null can be checked as something
  // to restore.
  floor->SetMat(wood);
  // Adds an empty record; its mesh and material are then filled in one at a time.
  w->InsertProperty(DataArrayPtr(S("mat_overrides"), DataNode(0)).Ptr(), DataNode(0));
  // Builds the path to a field of record 0. The array comes back by value and lives until the end
  // of the full expression, long enough for the Ptr() passed to SetProperty.
  auto field = [&](const char* f) { return DataArrayPtr(S("mat_overrides"), DataNode(0), S(f)); };
  w->SetProperty(field("mesh").Ptr(), DataNode(floor));
  EXPECT_EQ(floor->Mat(), wood) << "no material yet: no effect";
  w->SetProperty(field("mat").Ptr(), DataNode(chrome));
  EXPECT_EQ(floor->Mat(), chrome);
  // Changing the mesh gives the old one its wood back before the new one gets the chrome. The
  // riser's own material, none, is remembered at this moment.
  w->SetProperty(field("mesh").Ptr(), DataNode(riser));
  EXPECT_EQ(floor->Mat(), wood) << "moved off the floor";
  EXPECT_EQ(riser->Mat(), chrome);
  w->SetProperty(field("mat").Ptr(), DataNode(static_cast<Cvn::Object*>(nullptr)));
  EXPECT_EQ(riser->Mat(), nullptr) << "back to no material at all";
  // The override is put in force again, so that the removal has an effect to leave behind.
  w->SetProperty(field("mat").Ptr(), DataNode(chrome));
  // Unlike hide_overrides, removing a record here does not undo it. To get the old material back,
  // clear the field before removing the record.
  w->RemoveProperty(DataArrayPtr(S("mat_overrides"), DataNode(0)).Ptr());
  EXPECT_EQ(riser->Mat(), chrome) << "removing the record leaves its effect";
}

TEST_F(WorldDirTest, BitmapOverridesRepointUsersOutsideAndAreUndoneWhenTheWorldGoes) {
  // A directory outside the world, needed because users of a texture are treated differently
  // inside and outside the replacement's directory.
  ObjectDir* shared = new ObjectDir;
  shared->SetName("shared", shared);
  RndTex* poster = Make<RndTex>("poster.tex", shared);
  RndMat* outside = Make<RndMat>("outside.mat", shared);
  outside->SetDiffuseTex(poster);
  WorldDir* w = MakeWorld();
  RndTex* local = Make<RndTex>("local.tex", w);
  RndMat* inside = Make<RndMat>("inside.mat", w);
  // This material is in the same directory as local.tex, which exempts it from the change.
  inside->SetDiffuseTex(poster);
  w->InsertProperty(DataArrayPtr(S("bitmap_overrides"), DataNode(0)).Ptr(), DataNode(0));
  // With the original alone there is nothing to point users at, so the outside material keeps its
  // poster.
  w->SetProperty(DataArrayPtr(S("bitmap_overrides"), DataNode(0), S("original")).Ptr(), DataNode(poster));
  EXPECT_EQ(outside->GetDiffuseTex(), poster);
  w->SetProperty(DataArrayPtr(S("bitmap_overrides"), DataNode(0), S("replacement")).Ptr(), DataNode(local));
  EXPECT_EQ(outside->GetDiffuseTex(), local);
  EXPECT_EQ(inside->GetDiffuseTex(), poster) << "users in the replacement's own directory keep the original";
  // The record refers to the poster too. If it were re-pointed like other users, the world would
  // no longer know what to put back.
  EXPECT_EQ(w->BitmapOverrides()[0].original.Ptr(), poster) << "the record itself is never re-pointed";
  mOwned.erase(std::find(mOwned.begin(), mOwned.end(), w));
  delete w;
  EXPECT_EQ(outside->GetDiffuseTex(), poster) << "the world's going puts the original back";
  // Goes after the world, which needed the poster and its users to restore them. It is not in
  // mOwned, so it is deleted by hand.
  delete shared;
}

TEST_F(WorldDirTest, PresetOverridesGiveThePresetItsHue) {
  WorldDir* w = MakeWorld();
  LightPreset* verse = Make<LightPreset>("verse.pst", w);
  LightHue* warm = Make<LightHue>("warm.hue", w);
  w->InsertProperty(DataArrayPtr(S("preset_overrides"), DataNode(0)).Ptr(), DataNode(0));
  // The hue is set while the record has no preset yet; it reaches the preset as soon as that is
  // named.
  w->SetProperty(DataArrayPtr(S("preset_overrides"), DataNode(0), S("hue")).Ptr(), DataNode(warm));
  w->SetProperty(DataArrayPtr(S("preset_overrides"), DataNode(0), S("preset")).Ptr(), DataNode(verse));
  EXPECT_EQ(verse->Hue(), warm);
  // Clearing the hue in the record takes it away from the preset as well.
  w->SetProperty(DataArrayPtr(S("preset_overrides"), DataNode(0), S("hue")).Ptr(), DataNode(static_cast<Cvn::Object*>(nullptr)));
  EXPECT_EQ(verse->Hue(), nullptr);
  delete warm;
  EXPECT_EQ(w->PresetOverrides()[0].hue.Ptr(), nullptr);
}

TEST_F(WorldDirTest, AStartingShotShowsItsCrowdsAndStartsTheBlur) {
  WorldDir* w = MakeWorld();
  WorldCrowd* pit = Make<WorldCrowd>("pit", w);
  WorldCrowd* balcony = Make<WorldCrowd>("balcony", w);
  CamShot* shot = MakeShot("wide.shot", w, Symbol("wide"), {{Vector3(), 10, 0}});
  // The fade time gives the blur both its amount and its length.
  shot->SetProperty(Symbol("fade_time"), DataNode(2.0f));
  // This rate makes the shot run in beats, which decides the units of the blur.
  shot->SetRate(RndAnimatable::k480_fpb);
  w->SyncObjects();
  // Synchronising the world collects its crowds, so a crowd must be made before the sync to be
  // counted.
  EXPECT_EQ(w->Crowds().size(), 2);
  shot->Crowds().push_back(CamShotCrowd(shot));
  shot->Crowds()[0].SetCrowd(balcony);
  shot->Crowds()[0].mCrowdRotate = 3;
  // Seconds and beats are set to different values so that the units show: beat 8 plus a fade of 2
  // ends at 10, while in seconds it would end at 6.
  TheTaskMgr.SetSecondsAndBeat(4, 8, false);
  w->SetProperty(Symbol("blur_alpha"), DataNode(0.7f));
  shot->StartAnim();
  // The shot names the balcony alone, so the pit is hidden when it starts.
  EXPECT_FALSE(pit->Showing());
  EXPECT_TRUE(balcony->Showing());
  EXPECT_EQ(balcony->RotateMode(), 3);
  EXPECT_EQ(w->BlurUnits(), kTaskBeats);
  EXPECT_EQ(w->BlurEnd(), 10);
  EXPECT_EQ(w->BlurAmount(), 2);
  EXPECT_EQ(w->BlurStartAlpha(), 0.7f);
  shot->EndAnim();
  // An empty list hides the crowds, the one shown a moment ago included.
  w->SetCrowds({});
  EXPECT_FALSE(balcony->Showing());
  // The same blur asked for by message: the second argument is the amount, and a third argument of
  // 2 selects UI seconds.
  EXPECT_EQ(Send(w, {S("start_blur"), DataNode(1.5f), DataNode(0.5f), DataNode(2)}).Int(), 0);
  EXPECT_EQ(w->BlurUnits(), kTaskUISeconds);
  EXPECT_EQ(w->BlurAmount(), 0.5f);
}

TEST_F(WorldDirTest, ACopyTakesTheOverridesAndUndoesItsOwn) {
  WorldDir* w = MakeWorld();
  Probe* a = Make<Probe>("a", w);
  Probe* b = Make<Probe>("b", w);
  // The world's own override hides a. The copy has to undo it before the list is replaced, or
  // nothing would be left that knows to show a again.
  w->InsertProperty(DataArrayPtr(S("hide_overrides"), DataNode(0)).Ptr(), DataNode(a));
  w->SetProperty(Symbol("blur_grow"), DataNode(0.25f));
  w->SetProperty(Symbol("echo_msgs"), DataNode(1));
  WorldDir* from = MakeWorld("from", false);
  from->InsertProperty(DataArrayPtr(S("hide_overrides"), DataNode(0)).Ptr(), DataNode(b));
  // The source lists b, which belongs to this world. After the copy the list holds b in place of
  // a.
  w->Copy(from, Cvn::Object::kCopyFull);
  EXPECT_TRUE(a->Showing());
  EXPECT_FALSE(b->Showing());
  // The source's value replaces the 0.25 set above.
  EXPECT_EQ(w->Property(Symbol("blur_grow"), true)->Float(), 0);
  EXPECT_EQ(w->Property(Symbol("echo_msgs"), true)->Int(), 1) << "not copied";
}

TEST_F(WorldDirTest, MessagesGoToTheWorldThenItsManagersThenItsType) {
  WorldDir* w = MakeWorld();
  w->SetType(Symbol("venue"));
  // Neither the world type's log nor an unhandled result is involved here: the question gets a
  // real answer of 0.
  EXPECT_EQ(Send(w, {S("has_free_cam")}).Int(), 0);
  Send(w, {S("select_camera")});
  EXPECT_EQ(Logged("select_camera").size(), 1u);
  NoticeCatcher notices;
  EXPECT_EQ(Send(w, {S("endgame_swing_guitar_2")}, true).Type(), kDataUnhandled);
  EXPECT_EQ(notices.Count(), 0) << "nobody answering is said by the result";
}

// ---- The stored form ------------------------------------------------------------------------

class WorldFileTest : public WorldDirTest {
 protected:
  // The cache mode is static and shared by all loads, so its old value is kept here and put back
  // by the destructor.
  WorldFileTest() : mOldCache(DirLoader::CacheMode()) {}
  ~WorldFileTest() override {
    DirLoader::SetCacheMode(mOldCache);
    // Checked after each test of this fixture: a load must not leave a loader behind in the
    // manager.
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  }
  // Writes a world to the temporary disc in the chosen form and loads it back as a separate
  // object. Returns null if what comes back is not a WorldDir.
  WorldDir* SaveAndLoad(WorldDir* w, const char* file, bool platform) {
    DirLoader::SetCacheMode(platform);
    // The folders are made before saving; parents that are missing are made too, and existing ones
    // do no harm.
    std::filesystem::create_directories(mDisc.File(FileGetPath(file)) + "/gen");
    EXPECT_TRUE(DirLoader::SaveObjects(file, w));
    ObjectDir* back = DirLoader::LoadObjects(FilePath(file), nullptr, nullptr);
    WorldDir* loaded = dynamic_cast<WorldDir*>(back);
    EXPECT_NE(loaded, nullptr);
    if (!loaded) {
      // A directory of the wrong class is deleted here, since the caller gets null and could not
      // do it; a proper world is handed to mOwned.
      delete back;
    } else {
      mOwned.push_back(loaded);
    }
    return loaded;
  }
  TempDisc mDisc;
  bool mOldCache;
};

// Both forms are run through the same checks, since each is written and read with a different
// cache mode.
TEST_F(WorldFileTest, AWorldSavedByTheEngineLoadsCurrentWithItsShotsCameraAndOverrides) {
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    WorldDir* w = MakeWorld("venue");
    w->Cam()->SetLocalXfm(WorldAt(1, -12, 3));
    w->Cam()->SetFrustum(1, 500, 0.8f);
    Make<RndTransformable>("singer", w);
    RndMesh* floor = Make<RndMesh>("floor.mesh", w);
    RndMat* wood = Make<RndMat>("wood.mat", w);
    RndMat* chrome = Make<RndMat>("chrome.mat", w);
    floor->SetMat(wood);
    // Two keys with durations of 30 and 30 and a blend of 10 after the first: 30 + 10 + 30 + 0 is
    // the 70 expected after loading.
    CamShot* wide = MakeShot("wide.shot", w, Symbol("wide"), {{Vector3(0, -20, 4), 30, 10}, {Vector3(5, -20, 4), 30, 0}});
    MakeShot("close1.shot", w, Symbol("close"), {{Vector3(0, -4, 2), 60, 0}});
    MakeShot("close2.shot", w, Symbol("close"), {{Vector3(1, -4, 2), 60, 0}});
    Probe* truss = Make<Probe>("truss", w);
    w->SetProperty(Symbol("hud_filename"), DataNode("venues/hud.vesk"));
    w->SetProperty(Symbol("blur_alpha"), DataNode(0.5f));
    w->InsertProperty(DataArrayPtr(S("hide_overrides"), DataNode(0)).Ptr(), DataNode(truss));
    w->InsertProperty(DataArrayPtr(S("camshot_overrides"), DataNode(0)).Ptr(), DataNode(wide));
    w->InsertProperty(DataArrayPtr(S("mat_overrides"), DataNode(0)).Ptr(), DataNode(0));
    w->SetProperty(DataArrayPtr(S("mat_overrides"), DataNode(0), S("mesh")).Ptr(), DataNode(floor));
    w->SetProperty(DataArrayPtr(S("mat_overrides"), DataNode(0), S("mat")).Ptr(), DataNode(chrome));
    WorldDir* back = SaveAndLoad(w, "venues/stage.vesk", platform);
    ASSERT_NE(back, nullptr);
    // Loading synchronises the new world, so it takes over from the one that was saved.
    EXPECT_EQ(TheWorld, back);
    ExpectNear(back->Cam()->LocalXfm().v, Vector3(1, -12, 3));
    EXPECT_EQ(back->GetCameraManager().CategoryShots(Symbol("close")).size(), 2u);
    EXPECT_FALSE(back->Find<Probe>("truss", false)->Showing());
    EXPECT_FALSE(back->Find<CamShot>("wide.shot", false)->Enabled());
    // Both objects are looked up in the loaded world, so the override must refer to its own copies
    // and not to those of the saved world.
    EXPECT_EQ(back->Find<RndMesh>("floor.mesh", false)->Mat(), back->Find<RndMat>("chrome.mat", false));
    EXPECT_EQ(back->Find<CamShot>("wide.shot", false)->Duration(), 70);
    EXPECT_EQ(back->HudFile(), w->HudFile());
    EXPECT_EQ(back->Property(Symbol("blur_alpha"), true)->Float(), 0.5f);
    // The scene keeps what was authored beneath the overrides.
    back->SetProperty(DataArrayPtr(S("mat_overrides"), DataNode(0), S("mat")).Ptr(), DataNode(static_cast<Cvn::Object*>(nullptr)));
    EXPECT_EQ(back->Find<RndMesh>("floor.mesh", false)->Mat(), back->Find<RndMat>("wood.mat", false));
    // Saving lifts the overrides for the time of writing, so the saved world is checked for having
    // them in force again.
    EXPECT_EQ(floor->Mat(), chrome) << "the overrides hold again once saved";
    EXPECT_FALSE(truss->Showing());
    // Both worlds go at the end of each pass, so the second form starts without a current world
    // from the first.
    for (Cvn::Object* o : {static_cast<Cvn::Object*>(back), static_cast<Cvn::Object*>(w)}) {
      mOwned.erase(std::find(mOwned.begin(), mOwned.end(), o));
      delete o;
    }
  }
}

// The head of a world record, the panel directory's part as the engine writes it, and the tail
// of that revision.
std::string OldWorld(int32_t rev) {
  MemStream s;
  s << rev;
  // Each condition below adds the fields of certain revisions, in the order in which they are
  // read. Revision 5, for example, has the two floats, an int, the panel part, a camera name and
  // the closing word.
  if (rev >= 1 && rev <= 4) s << "old.cam";
  // The first float comes back as blur_grow, which the test checks from revision 2 on.
  if (rev >= 2) s << 0.25f << 0.75f;
  if (rev >= 10) s << "ui/hud.vesk";
  if (rev >= 3 && rev <= 7) s << int32_t(0);
  // Below revision 4 the part is an RndDir without a camera; from 4 on it is a PanelDir that
  // brings one named "cam".
  if (rev < 4) {
    RndDir part;
    part.SetName("old", &part);
    part.Save(s);
  } else {
    PanelDir part;
    part.SetName("old", &part);
    part.SetCam(new RndCam);
    part.Cam()->SetName("cam", &part);
    part.Save(s);
  }
  if (rev == 5) s << "cam2";
  if (rev >= 11) s << WorldAt(2, -9, 4);
  if (rev >= 12) s << int32_t(1) << "truss";
  // Two pairs of a texture name and a path. The second path is empty, to cover a replacement by
  // nothing.
  if (rev == 12) s << int32_t(2) << "poster.tex" << "venues/gen/flyer.bmp" << "poster.tex" << "";
  // A closing word behind the record: it reads back correctly if the load consumed exactly the
  // fields of its revision.
  s << "after";
  // The length is passed along because the record holds zero bytes, at which a plain C string
  // would end.
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

TEST_F(WorldFileTest, WorldsOfOlderRevisionsLoad) {
  // Each revision picked brings something new to read: 2 the blur values, 5 the camera's name, 11
  // the camera's transform, 12 the hidden drawables and the bitmaps.
  for (int32_t rev : {0, 2, 5, 11, 12}) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    NoticeCatcher notices;
    WorldDir* w = MakeWorld("old");
    // These three are made before the load, because the record refers to them by name.
    RndCam* cam2 = Make<RndCam>("cam2", w);
    Probe* truss = Make<Probe>("truss", w);
    RndTex* poster = Make<RndTex>("poster.tex", w);
    std::string bytes = OldWorld(rev);
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    w->Load(s);
    char tail[16];
    s.ReadString(tail, sizeof(tail));
    EXPECT_STREQ(tail, "after") << "every field of the revision is read, and no more";
    // A count kept for all objects: left above 0, it would carry over into the next load.
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
    EXPECT_EQ(w->Property(Symbol("blur_grow"), true)->Float(), rev >= 2 ? 0.25f : 0.0f);
    // Revision 5 names its camera after the panel part, and that name wins. In the other revisions
    // tried it is the world's "cam".
    EXPECT_EQ(w->Cam(), rev == 5 ? cam2 : w->Find<RndCam>("cam", false));
    if (rev >= 11) ExpectNear(w->Cam()->LocalXfm().v, Vector3(2, -9, 4));
    // Revision 12 lists the truss among the hidden drawables, and the load applies that at once.
    EXPECT_EQ(truss->Showing(), rev < 12);
    if (rev == 12) {
      ASSERT_EQ(w->BitmapOverrides().size(), 2u);
      // No such texture was made above. The load creates it under the last part of the path
      // "venues/gen/flyer.bmp".
      RndTex* flyer = w->Find<RndTex>("flyer.bmp", false);
      ASSERT_NE(flyer, nullptr) << "a texture named by the path is made";
      EXPECT_EQ(w->BitmapOverrides()[0].original.Ptr(), poster);
      EXPECT_EQ(w->BitmapOverrides()[0].replacement.Ptr(), flyer);
      EXPECT_EQ(std::string(FileGetName(flyer->File().c_str())), "flyer.bmp");
      EXPECT_EQ(w->BitmapOverrides()[1].replacement.Ptr(), nullptr) << "an empty path replaces with nothing";
    }
    // Each revision gets a fresh world, so objects and overrides of one do not help the next to
    // pass.
    mOwned.erase(std::find(mOwned.begin(), mOwned.end(), w));
    delete w;
  }
}

}  // namespace
