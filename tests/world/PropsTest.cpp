// The venue's props: event animations firing in their window, the video screen's choice of
// picture each frame, and the mirror camera of a world reflection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WorldTestUtil.h"
#include "render/Movie.h"
#include "support/Messages.h"
#include "util/MakeString.h"
#include "world/EventAnim.h"
#include "world/Reflection.h"
#include "world/VideoScreen.h"

namespace {

// One log shared by the helper classes below; the tests compare it as a whole, so the order of
// entries counts as much as their content.
std::vector<std::string> gPropsLog;

// Trigger is overridden without a call to the base, so firing leaves a name in the log and does
// nothing else.
class PropsTrigger : public EventTrigger {
 public:
  void Trigger() override { gPropsLog.push_back(Name()); }
};

// Says through which camera it is drawn.
class PropsDraw : public RndDrawable {
 public:
  void DrawShowing() override {
    // The camera is read at the moment of the draw, because the reflection swaps cameras around
    // it. Without a current camera a default Transform is kept, so the field does not hold the
    // value of an earlier draw.
    mCamXfm = RndCam::sCurrent ? RndCam::sCurrent->WorldXfm() : Transform();
    gPropsLog.push_back(MakeString("draw %s", Name()));
  }
  void Highlight() override {}
  Transform mCamXfm;
};

// A character that logs the messages sent to it as well as its draws, so a test can see that the
// reflection's messages bracket the draw.
class PropsChar : public Character {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    // Element 1 holds the message's name. It is logged before the base handles the message, so
    // anything logged by that handling comes after it.
    gPropsLog.push_back(msg->Sym(1).Str());
    return Character::Handle(msg, warn);
  }
  void DrawShowing() override { gPropsLog.push_back(MakeString("draw %s", Name())); }
};

class PropsTest : public WorldTest {
 protected:
  // The log is global and outlives each test, so it is emptied before the world is made.
  PropsTest() {
    gPropsLog.clear();
    mWorld = MakeWorld();
  }
  WorldDir* mWorld;
};

// ---- Event animations -------------------------------------------------------------------------

TEST_F(PropsTest, AKeyFiresWhenItsFrameLiesBetweenTheLastFrameAndTheNew) {
  EventAnim* anim = Make<EventAnim>("cues.anim", mWorld);
  PropsTrigger* early = Make<PropsTrigger>("early.trig", mWorld);
  PropsTrigger* late = Make<PropsTrigger>("late.trig", mWorld);
  // The first element spells out std::pair so that the list's type can be deduced; the second may
  // then be a bare brace list.
  for (auto [frame, trig] : {std::pair{10.0f, early}, {20.0f, late}}) {
    // The list makes its own element, which is then filled in place through back(). The keys go in
    // by rising time, 10 before 20.
    anim->Keys().push_back(anim->Keys().MakeElem());
    anim->Keys().back().mFrame = frame;
    anim->Keys().back().mEvents.push_back(EventAnim::EventCall(anim));
    anim->Keys().back().mEvents.back().mDir = mWorld;
    anim->Keys().back().mEvents.back().mEvent = trig;
  }
  struct Case {
    float frame;
    std::vector<std::string> fired;
  };
  // The rows run in order on one animation, so each starts at the frame where the previous one
  // stopped. The step from 15 to 25 passes 20 but not 10; the repeated 25 passes nothing.
  const Case cases[] = {
      {15, {"early.trig"}},
      {25, {"late.trig"}},
      {25, {}},
      {20, {}},  // backwards fires nothing
      {22, {"late.trig"}},  // and the next step starts from the lower frame, both ends closed
      {0, {}},
      {10, {"early.trig"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    gPropsLog.clear();
    anim->SetFrame(c.frame, 1);
    EXPECT_EQ(gPropsLog, c.fired);
  }
  // The end is the time of the last key, 20, although the animation now stands at 10.
  EXPECT_EQ(anim->EndFrame(), 20);

  // A call without its directory never fires.
  anim->Keys().front().mEvents.front().mDir = nullptr;
  // Going back to 0 first fires nothing and puts both keys ahead again. The step to 30 then passes
  // 10 and 20, but the call at 10 has lost its directory.
  anim->SetFrame(0, 1);
  gPropsLog.clear();
  anim->SetFrame(30, 1);
  EXPECT_EQ(gPropsLog, (std::vector<std::string>{"late.trig"}));

  // Editing a time re-sorts the keys.
  anim->SetProperty(DataArrayPtr(S("keys"), DataNode(1), S("time")).Ptr(), DataNode(5.0f));
  EXPECT_EQ(anim->Keys().front().mEvents.front().mEvent, late);
  EXPECT_EQ(anim->EndFrame(), 10);
  // Index 2 is the end of the list. EndFrame reads the last key and not the largest time, so it
  // gives 0 although the key at 10 is still there.
  anim->InsertProperty(DataArrayPtr(S("keys"), DataNode(2)).Ptr(), DataNode(0));
  EXPECT_EQ(anim->Keys().size(), 3u);
  EXPECT_EQ(anim->EndFrame(), 0) << "a new key is at 0 and the list is not re-sorted for it";

  // With no keys there is no last one to read, and the end is 0.
  EventAnim* empty = Make<EventAnim>("none.anim", mWorld);
  EXPECT_EQ(empty->EndFrame(), 0);
}

TEST_F(PropsTest, AnEventAnimReadsBackItsKeysByName) {
  EventAnim* anim = Make<EventAnim>("cues.anim", mWorld);
  Make<PropsTrigger>("early.trig", mWorld);
  anim->Keys().push_back(anim->Keys().MakeElem());
  anim->Keys().back().mFrame = 4;
  anim->Keys().back().mEvents.push_back(EventAnim::EventCall(anim));
  anim->Keys().back().mEvents.back().mDir = mWorld;
  anim->Keys().back().mEvents.back().mEvent = mWorld->Find<EventTrigger>("early.trig", false);
  MemStream s;
  anim->Save(s);
  // The second animation lives in the same world, so the stored references can resolve to the very
  // same objects; the check below therefore compares pointers, not names.
  EventAnim* back = Make<EventAnim>("back.anim", mWorld);
  // Saving leaves the stream at its end, so it must go back to the start before the load.
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  ASSERT_EQ(back->Keys().size(), 1u);
  EXPECT_EQ(back->Keys()[0].mFrame, 4);
  EXPECT_EQ(back->Keys()[0].mEvents[0].mEvent.Ptr(), anim->Keys()[0].mEvents[0].mEvent.Ptr());
  EventAnim* copy = Make<EventAnim>("copy.anim", mWorld);
  copy->Copy(anim, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(copy->Keys().size(), 1u);
}

// ---- Video screens ----------------------------------------------------------------------------

class ScreenTest : public PropsTest {
 protected:
  // Puts the camera ten units from a target of radius 1 at the origin. The tests rely on these
  // numbers when they work out the close-up's size.
  ScreenTest() {
    mScreen = Make<VideoScreen>("big.screen", mWorld);
    mMat = Make<RndMat>("screen.mat", mWorld);
    mMovieTex = Make<RndTex>("movie.tex", mWorld);
    mOverride = Make<RndTex>("logo.tex", mWorld);
    mMovie = Make<RndMovie>("show.movie", mWorld);
    // The tests recognise the movie by this texture: the screen puts the movie's texture on the
    // material, not the movie itself.
    mMovie->SetTex(mMovieTex);
    mTarget = Make<RndDir>("singer", mWorld);
    mTarget->SetSphere(Sphere(Vector3(0, 0, 0), 1));
    mScreen->SetProperty(Symbol("screen_material"), DataNode(mMat));
    mScreen->SetProperty(Symbol("movie"), DataNode(mMovie));
    mCam = mWorld->Cam();
    mCam->SetFrustum(1, 1000, 0.8f);
    mCam->SetLocalXfm(WorldAt(0, -10, 0));
    // The close-up is measured through the current camera, so the camera must be selected before
    // any poll that has a target.
    mCam->Select();
  }
  VideoScreen* mScreen;
  RndMat* mMat;
  RndTex* mMovieTex;
  RndTex* mOverride;
  RndMovie* mMovie;
  RndDir* mTarget;
  RndCam* mCam;
};

TEST_F(ScreenTest, EachFrameShowsTheOverrideTheCloseUpTheMovieOrNothing) {
  struct Case {
    const char* what;
    bool override, target, behind, hidden, movie;
    const char* shows;
    int texGen;
  };
  // The movie stays set in each row but the last, so a close-up that is refused shows as a fall
  // back to the movie and not as an empty screen.
  const Case cases[] = {
      {"override first", true, true, false, false, true, "logo.tex", 0},
      {"close-up", false, true, false, false, true, "back buffer", 1},
      {"target behind", false, true, true, false, true, "movie.tex", 0},
      {"target hidden", false, true, false, true, true, "movie.tex", 0},
      {"no target", false, false, false, false, true, "movie.tex", 0},
      {"nothing", false, false, false, false, false, "none", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row sets every input again, null included, so nothing carries over from the row before.
    mScreen->SetProperty(Symbol("override_tex"), DataNode(c.override ? mOverride : nullptr));
    mScreen->SetProperty(Symbol("target"), DataNode(c.target ? mTarget : nullptr));
    mScreen->SetProperty(Symbol("movie"), DataNode(c.movie ? mMovie : nullptr));
    // The camera stands at y -10 and looks along +y: a target at 0 is ten units in front of it,
    // one at -20 ten units behind.
    mTarget->SetLocalXfm(WorldAt(0, c.behind ? -20.0f : 0.0f, 0));
    mTarget->SetShowing(!c.hidden);
    mScreen->Poll();
    RndTex* t = mMat->GetDiffuseTex();
    // The back buffer is told by its pointer, before any name is asked for; other textures are
    // told by name.
    std::string shows = !t ? "none" : t == mScreen->BackBufferTex() ? "back buffer" : t->Name();
    EXPECT_EQ(shows, c.shows);
    // Under an override the texture generation is not checked, so the 0 in that row plays no part.
    if (!c.override) { EXPECT_EQ(mMat->GetTexGen(), c.texGen); }
  }
}

TEST_F(ScreenTest, TheCloseUpMagnifiesAroundTheTargetWithinItsLimits) {
  mScreen->SetProperty(Symbol("target"), DataNode(mTarget));
  mScreen->Poll();
  // Radius 1 at depth 10 under a 0.8 field of view: 1 / tan(0.4) / 10, halved by the scale 2.
  float size = 1 / std::tan(0.4f) / 10 / 2;
  const Transform& x = mMat->TexXfm();
  EXPECT_NEAR(x.m.x.x, size, 1e-4f);
  EXPECT_NEAR(x.m.y.y, size, 1e-4f);
  // The target lies on the camera's axis, so the picture is scaled about its centre without any
  // shift.
  EXPECT_NEAR(x.v.x, 0, 1e-4f);
  EXPECT_NEAR(x.v.y, 0, 1e-4f);
  // Asked to be bigger than it is, it falls back to the movie.
  mScreen->SetProperty(Symbol("target_min_size"), DataNode(size * 2));
  mScreen->Poll();
  EXPECT_EQ(mMat->GetDiffuseTex(), mMovieTex);
  // Setting the target again drops its part.
  RndTransformable* head = Make<RndTransformable>("head", mTarget);
  mScreen->SetProperty(Symbol("target_part"), DataNode(head));
  // The same target is set once more and the part is still cleared. Whoever sets both must set the
  // target first and the part after it.
  mScreen->SetProperty(Symbol("target"), DataNode(mTarget));
  EXPECT_EQ(mScreen->Property(Symbol("target_part"), true)->GetObj(), nullptr);
}

TEST_F(ScreenTest, WithoutACameraAShowingTargetLeavesEverythingAsItWas) {
  mScreen->SetProperty(Symbol("target"), DataNode(mTarget));
  // A marker texture: a poll that chose any picture here would replace it with another.
  mMat->SetDiffuseTex(mOverride);
  RndCam::sCurrent = nullptr;
  mScreen->Poll();
  EXPECT_EQ(mMat->GetDiffuseTex(), mOverride);
  EXPECT_EQ(mMovie->GetFrame(), 0);
}

TEST_F(ScreenTest, TheSnowAndTheMovieFollowTheSongClock) {
  RndMovie* snow = Make<RndMovie>("snow.movie", mWorld);
  RndTex* snowTex = Make<RndTex>("snow.tex", mWorld);
  snow->SetTex(snowTex);
  mScreen->SetProperty(Symbol("snow_movie"), DataNode(snow));
  // No poll has run yet: setting the snow movie is enough to chain the snow material as the next
  // pass.
  EXPECT_EQ(mMat->NextPass(), mScreen->SnowMat());
  EXPECT_EQ(mScreen->SnowMat()->GetDiffuseTex(), snowTex);
  struct Case {
    float blend;
    int matBlend;
    float alpha;
  };
  // The rows build on each other. The last sets a blend of 1 and still expects alpha 0.25, left
  // over from the row before it.
  for (const Case& c : {Case{1, 1, 1}, Case{0, 0, 1}, Case{0.25f, 3, 0.25f}, Case{1, 1, 0.25f}}) {
    SCOPED_TRACE(c.blend);
    mScreen->SetProperty(Symbol("snow_blend"), DataNode(c.blend));
    mScreen->Poll();
    EXPECT_EQ(mScreen->SnowMat()->GetBlend(), c.matBlend);
    EXPECT_EQ(mScreen->SnowMat()->Alpha(), c.alpha) << "exactly 0 or 1 keeps the alpha";
  }
  // The screen was made at second 0, so 2 seconds at 30 frames give 60. Setting the movie again at
  // this point does not restart the count.
  TheTaskMgr.SetSecondsAndBeat(2, 4, false);
  mScreen->SetProperty(Symbol("movie"), DataNode(mMovie));
  mScreen->Poll();
  EXPECT_FLOAT_EQ(mMovie->GetFrame(), 60) << "thirty frames a second since the screen was made";
  mScreen->SetProperty(Symbol("override_tex"), DataNode(mOverride));
  mScreen->Poll();
  EXPECT_EQ(mMovie->GetFrame(), 0);
  // The override goes while the clock still reads 2, so the count starts there, and at second 3
  // the movie is at (3 - 2) * 30 = 30. Moving the clock first would change the result.
  mScreen->SetProperty(Symbol("override_tex"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  TheTaskMgr.SetSecondsAndBeat(3, 6, false);
  mScreen->Poll();
  EXPECT_FLOAT_EQ(mMovie->GetFrame(), 30) << "restarted when the override changed";
}

TEST_F(ScreenTest, AScreenReadsBackAndANewerRevisionChangesNothing) {
  mScreen->SetProperty(Symbol("target"), DataNode(mTarget));
  // 3 differs from the default of 2, so a load that missed this field would show.
  mScreen->SetProperty(Symbol("target_scale"), DataNode(3.0f));
  mScreen->SetProperty(Symbol("snow_blend"), DataNode(0.5f));
  MemStream s;
  mScreen->Save(s);
  VideoScreen* back = Make<VideoScreen>("back.screen", mWorld);
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  MemStream again;
  back->Save(again);
  // Comparing the bytes of two saves covers the stored fields together, including those not looked
  // up by name here.
  EXPECT_EQ(std::string(again.Buffer(), size_t(again.BufferSize())), std::string(s.Buffer(), size_t(s.BufferSize())));
  EXPECT_EQ(back->Property(Symbol("target_scale"), true)->Float(), 3);

  MemStream newer;
  // The text after the revision is not a valid record. The load has to stop at the number and
  // leave the defaults: scale 2 and no material.
  newer << int32_t(3) << "whatever";
  newer.Seek(0, BinStream::kSeekBegin);
  VideoScreen* fresh = Make<VideoScreen>("fresh.screen", mWorld);
  fresh->Load(newer);
  EXPECT_EQ(fresh->Property(Symbol("target_scale"), true)->Float(), 2);
  EXPECT_EQ(fresh->Property(Symbol("screen_material"), true)->GetObj(), nullptr);
}

// ---- Reflections ------------------------------------------------------------------------------

TEST_F(PropsTest, TheReflectionDrawsThroughTheMirroredCamera) {
  WorldReflection* floor = Make<WorldReflection>("floor.refl", mWorld);
  PropsDraw* stage = Make<PropsDraw>("stage", mWorld);
  PropsDraw* hidden = Make<PropsDraw>("hidden", mWorld);
  hidden->SetShowing(false);
  PropsChar* singer = Make<PropsChar>("singer", mWorld);
  // The list's type is written out because the pointers are of different classes and share
  // RndDrawable as base.
  for (RndDrawable* d : std::initializer_list<RndDrawable*>{stage, hidden, singer}) floor->Draws().push_back(d);
  RndCam* cam = mWorld->Cam();
  Transform c = WorldAt(0, -10, 5);
  // A camera tilted downwards. The two axes are of length 1 (0.64 + 0.36) and at right angles
  // (0.48 - 0.48), so the frame stays orthonormal.
  c.m.y.Set(0, 0.8f, -0.6f);
  c.m.z.Set(0, 0.6f, 0.8f);
  cam->SetLocalXfm(c);
  struct Case {
    float stretch;
    float z;
  };
  // The mirrored height is divided by the stretch: the camera at height 5 lands at -5 for 1 and at
  // -2.5 for 2.
  for (const Case& k : {Case{1, -5}, Case{2, -2.5f}}) {
    SCOPED_TRACE(k.stretch);
    gPropsLog.clear();
    floor->SetProperty(Symbol("vertical_stretch"), DataNode(k.stretch));
    cam->Select();
    floor->DrawShowing();
    // The hidden drawable is skipped, and the character gets its two messages directly around its
    // own draw.
    EXPECT_EQ(gPropsLog, (std::vector<std::string>{"draw stage", "start_reflect", "draw singer", "end_reflect"}));
    ExpectNear(stage->mCamXfm.v, Vector3(0, -10, k.z));
    // The mirror camera stands in only while the reflection draws; the camera selected before must
    // be current again afterwards.
    EXPECT_EQ(RndCam::sCurrent, cam);
  }
  // A reference and not a copy, so the checks below see what the next draw records.
  const Transform& m = stage->mCamXfm;
  // Stretch 1 is the exact mirror: every axis with its z negated.
  floor->SetProperty(Symbol("vertical_stretch"), DataNode(1.0f));
  floor->DrawShowing();
  ExpectNear(m.m.x, Vector3(1, 0, 0));
  ExpectNear(m.m.y, Vector3(0, 0.8f, 0.6f));
  ExpectNear(m.m.z, Vector3(0, 0.6f, -0.8f));

  gPropsLog.clear();
  RndCam::sCurrent = nullptr;
  floor->DrawShowing();
  EXPECT_TRUE(gPropsLog.empty()) << "nothing without a camera";
}

// The mirror works on the world position: rig (3, 0, 2) plus local (0, -10, 3) is (3, -10, 5),
// mirrored to (3, -10, -5). From the local position alone it would be (0, -10, -3).
TEST_F(PropsTest, ACameraHungFromARigIsMirroredWhereItIs) {
  WorldReflection* floor = Make<WorldReflection>("floor.refl", mWorld);
  PropsDraw* stage = Make<PropsDraw>("stage", mWorld);
  floor->Draws().push_back(stage);
  RndTransformable* rig = Make<RndTransformable>("rig", mWorld);
  rig->SetLocalXfm(WorldAt(3, 0, 2));
  RndCam* cam = mWorld->Cam();
  cam->SetTransParent(rig, false);
  cam->SetLocalXfm(WorldAt(0, -10, 3));
  cam->Select();
  floor->DrawShowing();
  ExpectNear(stage->mCamXfm.v, Vector3(3, -10, -5));
  EXPECT_EQ(RndCam::sCurrent, cam);
  cam->SetTransParent(nullptr, false);
}

}  // namespace
