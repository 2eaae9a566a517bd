// Camera shots: finding the keyframes about a frame, the duration and the end, what the shot tells
// its type and when, the camera it places frame by frame (field of view, aim, depth of field,
// easing), capturing the camera into a keyframe, hiding and showing, the flags property, and the
// stored form of revision 42 and of the old revisions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "WorldTestUtil.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "script/DataContext.h"
#include "support/Messages.h"
#include "util/MemStream.h"
#include "render/MultiMesh.h"
#include "world/Crowd.h"

namespace {

// Radians in one degree; keyframes and the camera hold their field of view in radians, while the
// tests write degrees.
constexpr float kDeg = 0.01745329f;

class ShotTest : public WorldTest {
 protected:
  // mCam is taken from mWorld, so mWorld has to stay declared first: members are initialized in
  // declaration order.
  ShotTest() : mWorld(MakeWorld()), mCam(mWorld->Cam()) {}

  // The shot of the keyframe table: K0 holds 10 frames and blends 20, K1 holds none and blends 5.
  CamShot* TableShot() {
    return MakeShot("table.shot", mWorld, Symbol("wide"), {{Vector3(0, -10, 2), 10, 20}, {Vector3(10, -10, 2), 0, 5}});
  }

  // Turns a keyframe pointer from GetKey into its index, with -1 for null. The pointer must point
  // into the shot's present keyframe vector; adding keyframes may move the storage and leave it
  // stale.
  int Index(CamShot* shot, CamShotFrame* f) { return f ? int(f - shot->Keyframes().data()) : -1; }

  WorldDir* mWorld;
  RndCam* mCam;
};

TEST_F(ShotTest, TheKeyframesAboutAFrame) {
  CamShot* shot = TableShot();
  // K0 takes 10 + 20 frames, so K1 starts at 30, and its own 0 + 5 bring the duration to 35.
  ASSERT_EQ(shot->Keyframes()[1].mStartFrame, 30);
  EXPECT_EQ(shot->Duration(), 35);
  // A from of -1 stands for a null pointer: the shot then rests on the keyframe in to, and t is 1.
  struct Case {
    bool looping;
    float frame;
    int from, to;
    float t;
  };
  // Frame 20 is 10 frames into K0's blend of 20, so t is 0.5. Without looping K1 has nothing to
  // blend to and holds from 30 on. With looping it blends back to K0, (33 - 30) / 5 = 0.6, and
  // later frames wrap by 35: 55 becomes 20 and 68 becomes 33.
  const Case cases[] = {
      {false, -3, -1, 0, 1}, {false, 0, -1, 0, 1},  {false, 5, -1, 0, 1},   {false, 10, -1, 0, 1},
      {false, 20, 0, 1, 0.5f}, {false, 30, -1, 1, 1}, {false, 33, -1, 1, 1}, {false, 90, -1, 1, 1},
      {true, 33, 1, 0, 0.6f},  {true, 40, -1, 0, 1},  {true, 55, 0, 1, 0.5f}, {true, 68, 1, 0, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << (c.looping ? " looping" : ""));
    shot->SetProperty(Symbol("looping"), DataNode(c.looping ? 1 : 0));
    CamShotFrame *from, *to;
    float t;
    shot->GetKey(c.frame, from, to, t);
    EXPECT_EQ(Index(shot, from), c.from);
    EXPECT_EQ(Index(shot, to), c.to);
    EXPECT_NEAR(t, c.t, 1e-5f);
  }
}

TEST_F(ShotTest, AFrameOnAnInnerStartIsThatKeyframeAndALoopOfNoLengthHolds) {
  // The starts are 0, 10 and 20. With no blends between them, frame 10 belongs wholly to the
  // second keyframe, so from must be null rather than the first one.
  CamShot* shot = MakeShot("three.shot", mWorld, Symbol(), {{Vector3(), 10, 0}, {Vector3(), 10, 0}, {Vector3(), 0, 0}});
  CamShotFrame *from, *to;
  float t;
  shot->GetKey(10, from, to, t);
  EXPECT_EQ(from, nullptr);
  EXPECT_EQ(Index(shot, to), 1);

  // Looping to the last keyframe, which starts where the shot ends: nothing to wrap over.
  shot->SetProperty(Symbol("looping"), DataNode(1));
  shot->SetProperty(Symbol("loop_keyframe"), DataNode(2));
  for (float frame : {20.0f, 25.0f, 1000.0f}) {
    shot->GetKey(frame, from, to, t);
    EXPECT_EQ(from, nullptr);
    EXPECT_EQ(Index(shot, to), 2);
    EXPECT_EQ(t, 1);
  }
  shot->StartAnim();
  shot->SetFrame(1000, 1);
  // Wrapping a frame over a loop of length 0 would give NaN, which would then spread into the
  // camera's position; this checks that none gets there.
  EXPECT_FALSE(std::isnan(mCam->WorldXfm().v.x));
  shot->EndAnim();
}

TEST_F(ShotTest, DurationSecondsAndTheEnd) {
  CamShot* shot = TableShot();
  EXPECT_NEAR(shot->GetDurationSeconds(), 35.0f / 30, 1e-6f);
  EXPECT_NEAR(Send(shot, {S("duration_seconds")}).Float(), 35.0f / 30, 1e-6f);
  shot->SetRate(RndAnimatable::k480_fpb);
  // At this rate the length in seconds is reported as 0, although the duration in frames is still
  // 35.
  EXPECT_EQ(shot->GetDurationSeconds(), 0);
  // The last frame itself counts as over: 35 is reached at 35, not after it.
  EXPECT_TRUE(shot->CheckShotOver(35));
  EXPECT_FALSE(shot->CheckShotOver(34));
  // A looping shot has no end, so even a frame at the full duration doesn't make it over.
  shot->SetProperty(Symbol("looping"), DataNode(1));
  EXPECT_FALSE(shot->CheckShotOver(35));
  shot->SetProperty(Symbol("looping"), DataNode(0));
  shot->SetShotOver();
  EXPECT_FALSE(shot->CheckShotOver(35)) << "over once";
  EXPECT_EQ(shot->Property(Symbol("duration"), true)->Float(), 35);
}

TEST_F(ShotTest, TheShotTellsItsTypeWhenItStartsIsFirstShownEndsAndStops) {
  CamShot* shot = TableShot();
  // The type is what receives the shot's messages, and mLog collects them in the order they
  // arrive.
  shot->SetType(Symbol("told"));
  shot->StartAnim();
  EXPECT_EQ(CamShot::sCurrent, shot);
  EXPECT_EQ(mLog, std::vector<std::string>{"start_shot"}) << "shot_started waits for the first frame shown";
  // The first SetFrame brings shot_started. Both 35 and 36 are at or past the end, but shot_over
  // must be logged once.
  for (float frame : {0.0f, 10.0f, 34.0f, 35.0f, 36.0f}) shot->SetFrame(frame, 1);
  EXPECT_EQ(mLog, (std::vector<std::string>{"start_shot", "shot_started", "shot_over"}));
  shot->EndAnim();
  EXPECT_EQ(mLog.back(), "stop_shot");
  EXPECT_EQ(CamShot::sCurrent, nullptr);

  // Disabled, it leaves the camera where it is and says nothing.
  mLog.clear();
  mCam->SetLocalXfm(WorldAt(7, 7, 7));
  // Disabling stops the camera work and the messages tied to frames, shot_started and shot_over;
  // start_shot and stop_shot are still sent, as the log below shows.
  shot->SetEnabled(false);
  shot->StartAnim();
  for (float frame : {0.0f, 35.0f}) shot->SetFrame(frame, 1);
  shot->EndAnim();
  EXPECT_EQ(mLog, (std::vector<std::string>{"start_shot", "stop_shot"}));
  ExpectNear(mCam->WorldXfm().v, Vector3(7, 7, 7));
}

TEST_F(ShotTest, TheCameraFollowsTheKeyframesWithFieldOfViewAimAndDepthOfField) {
  RndTransformable* singer = Make<RndTransformable>("singer", mWorld);
  singer->SetLocalXfm(WorldAt(0, 0, 2));
  RndTransformable* mic = Make<RndTransformable>("mic", mWorld);
  mic->SetLocalXfm(WorldAt(0, 5, 2));
  CamShot* shot = TableShot();
  shot->SetProperty(Symbol("use_depth_of_field"), DataNode(1));
  shot->SetProperty(Symbol("near_plane"), DataNode(2.0f));
  shot->SetProperty(Symbol("far_plane"), DataNode(500.0f));
  // One value for each keyframe, with the fields of view in degrees; the blend has to mix them
  // along with the position.
  float fovs[] = {60, 90}, depths[] = {0.2f, 0.6f};
  for (int i = 0; i < 2; i++) {
    CamShotFrame& k = shot->Keyframes()[i];
    k.mFieldOfView = fovs[i] * kDeg;
    k.mBlurDepth = depths[i];
    k.mFocusBlurMultiplier = 0.5f;
    k.mTargets.push_back(ShotTarget(shot));
    // The entity is set on the element inside the vector, after the push, so that the stored
    // target is the one that refers to the singer.
    k.mTargets.back().SetEntity(singer);
    k.mFocalTarget.SetEntity(mic);
  }
  shot->StartAnim();
  struct Case {
    float frame;
    float x;  // along the move from (0, -10, 2) to (10, -10, 2)
    float fov;
    float depth;
  };
  // Frames 0 and 5 lie in K0's hold and must look alike. Frame 20 is the middle of the blend: x 5,
  // field of view (60 + 90) / 2 = 75, depth (0.2 + 0.6) / 2 = 0.4. Frame 30 is K1 alone.
  for (const Case& c : {Case{0, 0, 60, 0.2f}, Case{5, 0, 60, 0.2f}, Case{20, 5, 75, 0.4f}, Case{30, 10, 90, 0.6f}}) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame);
    // Cleared for each case, so the count below proves that one SetFrame sets the depth of field
    // exactly once.
    mDOF.mCalls.clear();
    shot->SetFrame(c.frame, 1);
    const Transform& xfm = mCam->WorldXfm();
    Vector3 pos(c.x, -10, 2);
    ExpectNear(xfm.v, pos);
    Vector3 toSinger;
    Normalize(Vector3(0, 0, 2) - pos, toSinger);
    ExpectNear(xfm.m.y, toSinger);  // aimed at the singer through the whole blend
    // Camera and singer are both at height 2, so the view is level and the up axis must point
    // straight up.
    EXPECT_NEAR(xfm.m.z.z, 1, 1e-4f) << "kept upright";
    EXPECT_NEAR(mCam->YFov(), c.fov * kDeg, 1e-4f);
    EXPECT_EQ(mCam->NearPlane(), 2);
    EXPECT_EQ(mCam->FarPlane(), 500);
    ASSERT_EQ(mDOF.mCalls.size(), 1u);
    EXPECT_TRUE(mDOF.mCalls[0].on);
    // At frame 0 the mic is 15 away from the camera, so the expected focal distance is 22.5. It is
    // measured to the mic and not to the singer, who is the one aimed at.
    EXPECT_NEAR(mDOF.mCalls[0].focal, Distance(pos, Vector3(0, 5, 2)) * 1.5f, 1e-3f) << "focused on the mic";
    EXPECT_NEAR(mDOF.mCalls[0].depth, c.depth, 1e-5f);
    EXPECT_NEAR(mDOF.mCalls[0].maxBlur, 0.5f, 1e-6f);
  }
  // Without depth of field, or with nothing to focus on, it is switched off.
  shot->SetProperty(Symbol("use_depth_of_field"), DataNode(0));
  shot->SetFrame(5, 1);
  ASSERT_FALSE(mDOF.mCalls.empty());
  EXPECT_FALSE(mDOF.mCalls.back().on);
  shot->EndAnim();
}

TEST_F(ShotTest, AnEasedBlendKeepsItsEndsAndMiddleAndBlendWeighsAgainstTheCamera) {
  CamShot* shot = TableShot();
  shot->StartAnim();
  // Shows one frame at the given weight and returns where the camera ended up along x, the axis K0
  // and K1 differ on.
  auto xAt = [&](float frame, float blend = 1) {
    shot->SetFrame(frame, blend);
    return mCam->WorldXfm().v.x;
  };
  // Frame 15 is 5 frames into a blend of 20, so a linear move has covered a quarter of the 10
  // units.
  EXPECT_NEAR(xAt(15), 2.5f, 1e-4f) << "linear without ease";
  // Easing may bend the blend but not shift it: t of 0, 0.5 and 1 keep their places. At frame 15
  // it must lag the linear 2.5, and at frame 25 it must lead the linear 7.5.
  shot->Keyframes()[0].mBlendEase = 4;
  EXPECT_NEAR(xAt(10), 0, 1e-4f);
  EXPECT_NEAR(xAt(20), 5, 1e-4f);
  EXPECT_NEAR(xAt(30), 10, 1e-4f);
  EXPECT_LT(xAt(15), 2.0f) << "slow out of the first keyframe";
  EXPECT_GT(xAt(25), 8.0f) << "slow into the second";
  // Half weight: half way from where the camera stands.
  mCam->SetLocalXfm(WorldAt(0, -10, 2));
  // The shot alone would put x at 10 and the camera starts from 0, so half weight gives 5. A blend
  // below 1 depends on where the camera stands, which is why it is placed first.
  EXPECT_NEAR(xAt(30, 0.5f), 5, 1e-4f);
  shot->EndAnim();
}

TEST_F(ShotTest, AShotOnAPathFollowsItInStepOrWhereItIsToldAndAClampKeepsItAboveItsTarget) {
  RndTransAnim* dolly = Make<RndTransAnim>("dolly.tnm", mWorld);
  dolly->TransKeys().Add(Vector3(0, 0, 0), 0, false);
  dolly->TransKeys().Add(Vector3(10, 0, 0), 100, false);
  CamShot* shot = MakeShot("track.shot", mWorld, Symbol(), {{Vector3(0, -10, 2), 40, 0}});
  shot->SetProperty(Symbol("path"), DataNode(dolly));
  shot->StartAnim();
  // Frame 10 of 40 reads the path at frame 25 of 100, where x is 2.5; the keyframe's own offset of
  // (0, -10, 2) is added to it.
  shot->SetFrame(10, 1);
  ExpectNear(mCam->WorldXfm().v, Vector3(2.5f, -10, 2));  // a quarter of the shot, a quarter of the path
  shot->SetProperty(Symbol("path_frame"), DataNode(0.5f));
  EXPECT_EQ(shot->PathFrame(), 0.5f);
  shot->SetFrame(10, 1);
  ExpectNear(mCam->WorldXfm().v, Vector3(2.5f, -10, 2));  // path_frame holds for one frame at most
  // Showing a frame puts the value back to -1, so a caller that wants to steer the path must set
  // it again before the next frame.
  EXPECT_EQ(shot->PathFrame(), -1);
  shot->EndAnim();

  // Under a parent and on a single target, the camera keeps clamp_height above the target.
  RndTransformable* stage = Make<RndTransformable>("stage", mWorld);
  RndTransformable* singer = Make<RndTransformable>("singer", mWorld);
  singer->SetLocalXfm(WorldAt(0, 0, 3));
  CamShot* low = MakeShot("low.shot", mWorld, Symbol(), {{Vector3(0, -6, 1), 40, 0}});
  low->Keyframes()[0].mParent.SetEntity(stage);
  low->Keyframes()[0].mTargets.push_back(ShotTarget(low));
  low->Keyframes()[0].mTargets.back().SetEntity(singer);
  low->SetProperty(Symbol("clamp_height"), DataNode(0.5f));
  low->StartAnim();
  // The keyframe places the camera at height 1, below the singer at 3; the clamp lifts it to 3 +
  // 0.5 = 3.5.
  low->SetFrame(0, 1);
  EXPECT_NEAR(mCam->WorldXfm().v.z, 3.5f, 1e-4f);
  low->EndAnim();
}

TEST_F(ShotTest, TheTargetPointCatchesUpThroughTheFilterAndStandsStillWhilePaused) {
  RndTransformable* singer = Make<RndTransformable>("singer", mWorld);
  singer->SetLocalXfm(WorldAt(0, 0, 2));
  CamShot* shot = MakeShot("follow.shot", mWorld, Symbol(), {{Vector3(0, -10, 2), 100, 0}});
  CamShotFrame& key = shot->Keyframes()[0];
  key.mTargets.push_back(ShotTarget(shot));
  key.mTargets.back().SetEntity(singer);
  struct Case {
    float filter;
    bool paused;
    bool exact;  // whether the camera aims right at the singer after she moved
  };
  // With a filter of 0.9 the aim lags behind the move, with 0 it arrives at once, and while paused
  // it doesn't move at all, so it isn't exact there either.
  for (const Case& c : {Case{0.9f, false, false}, Case{0, false, true}, Case{0.9f, true, false}}) {
    SCOPED_TRACE(testing::Message() << "filter " << c.filter << (c.paused ? ", paused" : ""));
    // The singer was moved by the case before, so she goes back to where the first frame must find
    // her.
    singer->SetLocalXfm(WorldAt(0, 0, 2));
    shot->SetProperty(Symbol("filter"), DataNode(c.filter));
    mSeconds += 1;
    TheTaskMgr.SetSecondsAndBeat(mSeconds, 0, false);
    shot->StartAnim();
    shot->SetFrame(0, 1);
    ExpectNear(key.TargetPoint(), Vector3(0, 0, 2));  // the first frame snaps to the singer
    singer->SetLocalXfm(WorldAt(3, 0, 2));
    // A pause is a clock that doesn't advance. Leaving mSeconds alone makes the time step 0, and
    // the filter must then make no progress.
    if (!c.paused) mSeconds += 1.0f / 30;
    TheTaskMgr.SetSecondsAndBeat(mSeconds, 0, false);
    shot->SetFrame(1, 1);
    Vector3 toSinger;
    Normalize(Vector3(3, 0, 2) - mCam->WorldXfm().v, toSinger);
    // The dot product of two unit vectors is 1 when they point the same way, so this asks whether
    // the camera looks straight at her new place.
    EXPECT_EQ(Dot(toSinger, mCam->WorldXfm().m.y) > 0.99999f, c.exact);
    if (c.paused) ExpectNear(key.TargetPoint(), Vector3(0, 0, 2));
    if (!c.exact && !c.paused) { EXPECT_GT(key.TargetPoint().x, 0.1f) << "on its way"; }
    shot->EndAnim();
  }
}

TEST_F(ShotTest, SetPosStoresWhereTheCameraStandsAndPlayingItPutsTheCameraBack) {
  RndTransformable* drummer = Make<RndTransformable>("drummer", mWorld);
  drummer->SetLocalXfm(WorldAt(3, 8, 1));
  RndTransformable* riser = Make<RndTransformable>("riser", mWorld);
  riser->SetLocalXfm(WorldAt(-2, 4, 0.5f));
  CamShot* shot = MakeShot("close.shot", mWorld, Symbol("close"), {{Vector3(), 0, 0}});
  CamShotFrame& key = shot->Keyframes()[0];
  key.mTargets.push_back(ShotTarget(shot));
  key.mTargets.back().SetEntity(drummer);
  key.mParent.SetEntity(riser);
  // With no filter the aim follows the target without lag, so the played placement can be compared
  // with the captured one within 1e-3.
  shot->SetProperty(Symbol("filter"), DataNode(0.0f));

  // The camera somewhere near, turned so that the drummer is off centre.
  Transform where;
  Vector3 euler(-0.15f, 0, 0.35f);
  MakeRotMatrix(euler, where.m, false);
  where.v.Set(-4, -6, 3);
  mCam->SetLocalXfm(where);
  mCam->SetFrustum(1, 1000, 50 * kDeg);
  ASSERT_EQ(Send(shot, {S("set_pos"), DataNode(0)}).Int(), 1);
  EXPECT_EQ(Send(shot, {S("has_targets"), DataNode(0)}).Int(), 1);
  // The camera isn't pointed at the drummer, so set_pos has to record how far off centre he
  // appears; without that offset, playing the shot would turn the camera onto him.
  EXPECT_NE(key.mScreenOffset, Vector2(0, 0));
  EXPECT_NEAR(key.mFieldOfView, 50 * kDeg, 1e-6f);

  // Moves the camera and changes its field of view, so that the match below can come from nothing
  // but the stored keyframe.
  mCam->SetLocalXfm(WorldAt(0, 0, 0));
  mCam->SetFrustum(1, 1000, 1);
  shot->StartAnim();
  shot->SetFrame(0, 1);
  ExpectNear(mCam->WorldXfm(), where, 1e-3f);
  EXPECT_NEAR(mCam->YFov(), 50 * kDeg, 1e-6f);

  // The parent carries the camera with it.
  riser->SetLocalXfm(WorldAt(-2, 4, 1.5f));
  // Parent and target rise by the same 1 unit, which leaves the view between them unchanged; the
  // camera is then expected exactly 1 higher.
  drummer->SetLocalXfm(WorldAt(3, 8, 2));
  // Ending and starting again makes the next frame a first frame of the shot, played from the new
  // places of the riser and the drummer.
  shot->EndAnim();
  shot->StartAnim();
  shot->SetFrame(0, 1);
  ExpectNear(mCam->WorldXfm().v, where.v + Vector3(0, 0, 1), 1e-3f);
  shot->EndAnim();

  // Without a camera nothing is stored.
  CamShot* loose = Make<CamShot>("loose.shot", mWorld);
  mWorld->SetCam(nullptr);
  loose->Keyframes().push_back(CamShotFrame(loose));
  EXPECT_EQ(Send(loose, {S("set_pos"), DataNode(0)}).Int(), 0);
  // An index past the last keyframe is refused with 0 too, instead of reading beyond the vector.
  EXPECT_EQ(Send(loose, {S("set_pos"), DataNode(3)}).Int(), 0) << "no such keyframe";
}

TEST_F(ShotTest, RetargetingAKeyframeKeepsTheCameraWhereItWas) {
  RndTransformable* a = Make<RndTransformable>("a", mWorld);
  a->SetLocalXfm(WorldAt(0, 10, 0));
  RndTransformable* b = Make<RndTransformable>("b", mWorld);
  b->SetLocalXfm(WorldAt(6, 10, 2));
  CamShot* shot = MakeShot("retarget.shot", mWorld, Symbol(), {{Vector3(1, -5, 1), 0, 0}});
  shot->SetProperty(Symbol("filter"), DataNode(0.0f));
  shot->StartAnim();
  shot->SetFrame(0, 1);
  // Taken as a copy, because the camera itself is placed again by the SetFrame after the edits.
  Transform before = mCam->WorldXfm();
  DataArrayPtr path(S("keyframes"), DataNode(0), S("targets"), DataNode(0));
  // The target goes in empty and gets its entity through the longer path below, so the edit passes
  // through a state in which the keyframe has a target that names nothing.
  shot->InsertProperty(path.Ptr(), DataNode(static_cast<Cvn::Object*>(nullptr)));
  DataArrayPtr entity(S("keyframes"), DataNode(0), S("targets"), DataNode(0), S("entity"));
  shot->SetProperty(entity.Ptr(), DataNode(b));
  EXPECT_TRUE(shot->Keyframes()[0].HasTargets());
  shot->SetFrame(0, 1);
  // The placement was stored without a target and now has one. Editing through properties has to
  // work the keyframe out anew from the standing camera, or the next frame would make it jump.
  ExpectNear(mCam->WorldXfm().v, before.v, 1e-3f);
  // A size query is a read.
  EXPECT_EQ(shot->PropertySize(DataArrayPtr(S("keyframes"), DataNode(0), S("targets")).Ptr()), 1);
  shot->EndAnim();
}

TEST_F(ShotTest, HidingIsUndoneExactly) {
  CamShot* shot = TableShot();
  WorldCrowd* front = Make<WorldCrowd>("front", mWorld);     // showing
  WorldCrowd* back = Make<WorldCrowd>("back", mWorld);       // hidden already
  WorldCrowd* balcony = Make<WorldCrowd>("balcony", mWorld);  // hidden, shown by the shot
  back->SetShowing(false);
  balcony->SetShowing(false);
  shot->InsertProperty(DataArrayPtr(S("hide_list"), DataNode(0)).Ptr(), DataNode(front));
  shot->InsertProperty(DataArrayPtr(S("hide_list"), DataNode(1)).Ptr(), DataNode(back));
  shot->InsertProperty(DataArrayPtr(S("show_list"), DataNode(0)).Ptr(), DataNode(balcony));
  // The shot must remember which drawables it really changed: front is hidden and balcony shown by
  // it, while back was hidden already and must not be shown at the end.
  shot->StartAnim();
  EXPECT_FALSE(front->Showing());
  EXPECT_FALSE(back->Showing());
  EXPECT_TRUE(balcony->Showing());
  // Editing a list undoes this start's hiding; the edit counts from the next start.
  shot->RemoveProperty(DataArrayPtr(S("hide_list"), DataNode(0)).Ptr());
  EXPECT_TRUE(front->Showing());
  EXPECT_FALSE(balcony->Showing());
  shot->EndAnim();
  shot->StartAnim();
  // With front off the hide list the new start leaves it showing, while balcony, still on the show
  // list, is shown again.
  EXPECT_TRUE(front->Showing());
  EXPECT_TRUE(balcony->Showing());
  // A deleted drawable leaves the lists.
  delete balcony;
  // balcony was shown by this start and is gone by now, so undoing the changes must not reach for
  // the deleted object.
  shot->EndAnim();
  EXPECT_TRUE(front->Showing());
  EXPECT_FALSE(back->Showing()) << "what was hidden before the shot stays hidden";
  EXPECT_EQ(shot->ShowList().size(), 0);
}

TEST_F(ShotTest, FlagsAsAWordAndAsBits) {
  CamShot* shot = TableShot();
  // The macro is an array whose one node holds 8. The symbol BIT_FOO in a property path then
  // stands for the value of the macro FOO, so bit 8 can be addressed by name.
  DataArrayPtr body;
  body->Resize(1);
  body->Node(0) = DataNode(8);
  DataSetMacro(Symbol("FOO"), body.Ptr());
  // 8 | 1 is 9, so reading bit 8 gives 1 and reading bit 4 gives 0; the answer is a yes or no, not
  // the masked value.
  shot->SetProperty(Symbol("flags"), DataNode(8 | 1));
  EXPECT_EQ(shot->Property(DataArrayPtr(S("flags"), DataNode(8)).Ptr(), true)->Int(), 1);
  EXPECT_EQ(shot->Property(DataArrayPtr(S("flags"), DataNode(4)).Ptr(), true)->Int(), 0);
  EXPECT_EQ(shot->Property(DataArrayPtr(S("flags"), S("BIT_FOO")).Ptr(), true)->Int(), 1);
  shot->SetProperty(DataArrayPtr(S("flags"), S("BIT_FOO")).Ptr(), DataNode(0));
  EXPECT_EQ(shot->Flags(), 1);
  // A path may name several bits at once: 6 is 4 | 2, and together with the remaining 1 the word
  // becomes 7.
  shot->SetProperty(DataArrayPtr(S("flags"), DataNode(6)).Ptr(), DataNode(1));
  EXPECT_EQ(shot->Flags(), 7);
  // Macros outlive the test, so FOO is removed again to keep it from reaching others.
  DataSetMacro(Symbol("FOO"), nullptr);
}

TEST_F(ShotTest, FieldOfViewIsWrittenInDegreesAndKeptInRadians) {
  CamShot* shot = TableShot();
  DataArrayPtr path(S("keyframes"), DataNode(1), S("field_of_view"));
  shot->SetProperty(path.Ptr(), DataNode(70.0f));
  // 70 degrees times 0.01745329 is about 1.22173 radians; reading the property converts it back to
  // degrees.
  EXPECT_NEAR(shot->Keyframes()[1].mFieldOfView, 1.2217305f, 1e-6f);
  EXPECT_NEAR(shot->Property(path.Ptr(), true)->Float(), 70, 1e-4f);
  shot->SetProperty(DataArrayPtr(S("keyframes"), DataNode(0), S("duration")).Ptr(), DataNode(40.0f));
  // K0 now holds 40 frames and blends 20, K1 still takes 5, and 40 + 20 + 5 = 65. K1's start
  // depends on the same sum.
  EXPECT_EQ(shot->Duration(), 65) << "an edited keyframe recomputes the duration";
  shot->SetProperty(Symbol("category"), DataNode("solo"));
  EXPECT_EQ(shot->Category(), Symbol("solo"));
}

TEST_F(ShotTest, TheShakeStaysWithinItsAmplitudeAndStandsStillWhilePaused) {
  CamShot* shot = TableShot();
  for (CamShotFrame& k : shot->Keyframes()) {
    k.mShakeNoiseAmp = 0.5f;
    k.mShakeNoiseFreq = 1;
    // These limits are in degrees, so the check in the loop converts them to radians.
    k.mShakeMaxAngle.Set(2, 3);
  }
  shot->StartAnim();
  // Sets the clock to the value the loop begins with, so the first pass has a time step of 0 and
  // not a jump from an unknown time.
  TheTaskMgr.SetSecondsAndBeat(1.0f / 30, 0, false);
  float most = 0;
  for (int f = 0; f < 200; f++) {
    TheTaskMgr.SetSecondsAndBeat(float(f + 1) / 30, 0, false);
    // Frame 5 stays inside K0's hold, so whatever moves between passes is the shake and not the
    // blend.
    shot->SetFrame(5, 1);
    most = std::max(most, Length(shot->ShakeOffset()));
    // The allowed 2 degrees come with half as much again as margin, since the shake is only
    // roughly bounded by its limit.
    EXPECT_LE(std::fabs(shot->ShakeAngles().x), 2 * kDeg * 1.5f);
  }
  EXPECT_GT(most, 0.01f) << "it shakes";
  EXPECT_LT(most, 1.0f);
  // Paused: the clock stands, and so does the shake.
  Vector3 held = shot->ShakeOffset();
  // The first call still moves the clock, from 200 / 30 to 7; the second repeats the time, which
  // makes the step 0 and so stands for a pause.
  TheTaskMgr.SetSecondsAndBeat(7, 0, false);
  TheTaskMgr.SetSecondsAndBeat(7, 0, false);
  shot->SetFrame(5, 1);
  shot->SetFrame(5, 1);
  // The tolerance is 0: during a pause the offset must be the same value, not just a close one.
  ExpectNear(shot->ShakeOffset(), held, 0);
  shot->EndAnim();
}

TEST_F(ShotTest, TheSelectedProxiesBecomeTheCrowdsThreeDMembers) {
  WorldCrowd* crowd = MakeCrowd("pit", mWorld, {8, 8});
  // A 3-D member is a pair of indices, first the character in Chars() and then the placement among
  // its instances, so back with placement 2 is {1, 2}.
  RndMultiMesh& front = *crowd->Chars().front().mMMesh;
  RndMultiMesh& back = *crowd->Chars().back().mMMesh;
  crowd->SetFullness(0.5f, 0.7f);
  CamShot* shot = TableShot();
  shot->Crowds().push_back(CamShotCrowd(shot));
  shot->SetProperty(DataArrayPtr(S("crowds"), DataNode(0), S("crowd")).Ptr(), DataNode(crowd));
  // A proxy something refers to, standing for an instance, is selected; a loose one is not.
  RndMultiMeshProxy held, loose;
  // This reference is what tells the two proxies apart: both are in the pool, and held differs
  // from loose only in being referred to.
  ObjPtr<RndMultiMeshProxy> holder(nullptr, &held);
  RndMultiMesh::sProxyPool = {{&held, 0}, {&loose, 0}};
  // Puts held on the wanted instance and loose on the front's first one. If loose counted as
  // selected, a {0, 0} would turn up in the lists where it isn't expected.
  auto select = [&](RndMultiMesh* mm, int i) {
    held.SetMultiMesh(mm, std::next(mm->mInstances.begin(), i));
    loose.SetMultiMesh(&front, front.mInstances.begin());
  };
  // Adding needs the proxy placed again each time, since a selected proxy loses its multimesh once
  // it has been taken over.
  select(&back, 2);
  EXPECT_EQ(Send(shot, {S("set_3d_crowd"), DataNode(0)}).Int(), 0);
  using Chars = std::vector<std::pair<int, int>>;
  EXPECT_EQ(shot->Crowds()[0].mChars3D, (Chars{{1, 2}}));
  EXPECT_EQ(crowd->Chars3D(), (Chars{{1, 2}}));
  EXPECT_EQ(held.MultiMesh(), nullptr) << "a selected proxy is let go";
  EXPECT_EQ(crowd->Fullness(), 0.5f) << "the crowd's fullness comes back";
  select(&front, 0);
  Send(shot, {S("add_3d_crowd"), DataNode(0)});
  // The same placement as before is selected once more, to show that adding doesn't store it
  // twice.
  select(&back, 2);
  Send(shot, {S("add_3d_crowd"), DataNode(0)});
  EXPECT_EQ(shot->Crowds()[0].mChars3D, (Chars{{1, 2}, {0, 0}})) << "each placement once";
  // The shot keeps its pairs in the order they were added, while the crowd returns them sorted by
  // character and placement.
  EXPECT_EQ(crowd->Chars3D(), (Chars{{0, 0}, {1, 2}}));
  // With loose detached as well, set_3d_crowd finds nothing selected; it must then leave the list
  // alone rather than replace it with an empty one.
  loose.SetMultiMesh(nullptr, front.mInstances.end());
  Send(shot, {S("set_3d_crowd"), DataNode(0)});
  EXPECT_EQ(crowd->Chars3D(), (Chars{{0, 0}, {1, 2}})) << "nothing selected changes nothing";
  Send(shot, {S("clear_3d_crowd"), DataNode(0)});
  EXPECT_TRUE(crowd->Chars3D().empty());
  EXPECT_EQ(Send(shot, {S("clear_3d_crowd"), DataNode(4)}).Int(), 0) << "no such entry";
  // Setting the crowd again drops the list, whose indices were the old crowd's.
  shot->Crowds()[0].mChars3D = {{0, 1}};
  shot->SetProperty(DataArrayPtr(S("crowds"), DataNode(0), S("crowd")).Ptr(), DataNode(crowd));
  EXPECT_TRUE(shot->Crowds()[0].mChars3D.empty());
  // The pool is static and holds pointers to the local proxies, so it is emptied before they go
  // out of scope.
  RndMultiMesh::sProxyPool.clear();
  // Takes held off its multimesh while the crowd still exists, so the proxy doesn't end its life
  // attached to it.
  held.SetMultiMesh(nullptr, back.mInstances.end());
}

// ---- The stored form ------------------------------------------------------------------------

std::string Saved(Cvn::Object* o) {
  MemStream s;
  o->Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

void LoadFrom(Cvn::Object* o, const std::string& bytes, const char* tail = "end") {
  // A known string follows the record. If loading reads a field too few or too many, the stream is
  // left at the wrong place and the string no longer matches.
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  s << tail;
  s.Seek(0, BinStream::kSeekBegin);
  o->Load(s);
  char rest[16];
  s.ReadString(rest, sizeof(rest));
  EXPECT_STREQ(rest, tail) << "every field of the record is read, and no more";
}

TEST_F(ShotTest, ARevision42ShotLoadsAsItWasSaved) {
  RndTransformable* singer = Make<RndTransformable>("singer", mWorld);
  WorldCrowd* crowd = Make<WorldCrowd>("crowd", mWorld);
  // The stamp is saved with the 3-D list and compared on loading, so it is set here and must still
  // be 5 for the first load to keep the list.
  crowd->SetModifyStamp(5);
  CamShot* shot = TableShot();
  shot->SetType(Symbol("told"));
  shot->SetProperty(Symbol("looping"), DataNode(1));
  shot->SetProperty(Symbol("loop_keyframe"), DataNode(1));
  shot->SetProperty(Symbol("fade_time"), DataNode(12.0f));
  shot->SetProperty(Symbol("platform_only"), DataNode(5));
  shot->SetProperty(Symbol("flags"), DataNode(0x30));
  shot->SetProperty(Symbol("clamp_height"), DataNode(3.0f));
  shot->InsertProperty(DataArrayPtr(S("hide_list"), DataNode(0)).Ptr(), DataNode(crowd));
  CamShotFrame& k = shot->Keyframes()[1];
  k.mTargets.push_back(ShotTarget(shot));
  k.mTargets.back().SetEntity(singer);
  k.mFocalTarget.SetEntity(singer);
  k.mZoomFov = 0.1f;
  k.mShakeMaxAngle.Set(1, 2);
  k.mParentFirstFrame = true;
  shot->Crowds().push_back(CamShotCrowd(shot));
  shot->Crowds()[0].SetCrowd(crowd);
  shot->Crowds()[0].mCrowdRotate = 2;
  shot->Crowds()[0].mChars3D = {{0, 3}, {1, 4}};
  std::string bytes = Saved(shot);

  CamShot* back = Make<CamShot>("back.shot", mWorld);
  LoadFrom(back, bytes);
  // Saving the loaded shot again and comparing bytes covers every stored field at once; the checks
  // after it show that the values also work, such as names resolved to objects.
  EXPECT_EQ(Saved(back), bytes);
  EXPECT_EQ(back->Type(), Symbol("told"));
  EXPECT_EQ(back->Duration(), 35);
  EXPECT_TRUE(back->Looping());
  EXPECT_EQ(back->Keyframes()[1].mTargets[0].Resolve(), singer);
  EXPECT_TRUE(back->Keyframes()[1].mParentFirstFrame);
  ASSERT_EQ(back->Crowds().size(), 1u);
  EXPECT_EQ(back->Crowds()[0].mChars3D.size(), 2u);
  EXPECT_TRUE(back->TargetsValid());

  // The crowd changed since: the 3-D list named its old placements.
  crowd->SetModifyStamp(6);
  LoadFrom(back, bytes);
  EXPECT_TRUE(back->Crowds()[0].mChars3D.empty());
  // A target that is not there any more: the shot plays when forced but is never picked.
  delete singer;
  // The record names its target, and with the singer deleted that name finds nothing in the world.
  LoadFrom(back, bytes);
  EXPECT_FALSE(back->TargetsValid());
  EXPECT_FALSE(back->ShotOk(nullptr));
}

// The object and animatable parts every revision from 1 begins with.
void ShotHead(BinStream& s, int32_t rev) {
  s << rev;
  // A plain Object supplies the object part in its present stored form, so the writers below need
  // not spell it out.
  Cvn::Object().Save(s);
  s << uint32_t(4) << 0.0f << int32_t(0);
}

void TargetRecord(BinStream& s, const char* name) { s << int32_t(42) << name << ""; }

// A revision-12 shot of two keys: a move of length D from the start placement to the end one.
std::string Revision12(float length) {
  MemStream s;
  ShotHead(s, 12);
  Transform start = WorldAt(0, -10, 2), end = WorldAt(4, -10, 2);
  // The start values come first and the end values second: fields of view 0.9 and 1.1, two
  // placements, two screen offsets. The length comes last and decides whether there is a move at
  // all.
  s << 0.9f << 1.1f << start << end << Vector2(0.1f, 0.2f) << Vector2(0, 0) << 0.0f << length;
  s << 1.0f << 900.0f << true << 0.25f << 0.0f << 0.0f;  // near, far, depth of field, blur a b c
  s << 0.5f << -1.0f;                                    // filter, clamp height
  s << int32_t(1);
  TargetRecord(s, "singer");
  TargetRecord(s, "");
  s << true;                                             // use parent rotation
  s << "" << 2.0f << "close" << 0.0f;                    // path, fade time, category, a discarded float
  s << int32_t(0) << int32_t(-1);                        // 3-D characters, the stamp
  s << int32_t(0);                                       // hide list
  s << "";                                               // crowd
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

TEST_F(ShotTest, ARevision12ShotOfTwoKeysLoadsAsKeyframes) {
  Make<RndTransformable>("singer", mWorld);
  // A length of 0 leaves nothing to blend, so a single keyframe with the end placement is made.
  // With 30 the start becomes a keyframe of its own that holds 0 frames and blends 30.
  for (float length : {0.0f, 30.0f}) {
    SCOPED_TRACE(testing::Message() << "move of " << length);
    CamShot* shot = Make<CamShot>("old.shot", mWorld);
    LoadFrom(shot, Revision12(length));
    ASSERT_EQ(shot->Keyframes().size(), length > 0 ? 2u : 1u);
    const CamShotFrame& last = shot->Keyframes().back();
    EXPECT_EQ(last.mWorldOffset.v.x, 4);
    EXPECT_NEAR(last.mFieldOfView, 1.1f, 1e-6f);
    // The old record stored the blur the other way round: 1 - 0.25 = 0.75.
    EXPECT_NEAR(last.mBlurDepth, 0.75f, 1e-6f);
    EXPECT_EQ(last.mMaxBlur, 1);
    EXPECT_TRUE(last.mUseParentRotation);
    EXPECT_TRUE(last.HasTargets());
    if (length > 0) {
      const CamShotFrame& first = shot->Keyframes()[0];
      EXPECT_EQ(first.mBlend, 30);
      EXPECT_EQ(first.mDuration, 0);
      EXPECT_EQ(first.mScreenOffset, Vector2(0.1f, 0.2f));
    }
    EXPECT_EQ(shot->Duration(), length);
    EXPECT_EQ(shot->Filter(), 0.5f);
    EXPECT_EQ(shot->Category(), Symbol("close"));
    EXPECT_EQ(shot->FadeTime(), 2);
    EXPECT_FALSE(shot->Looping());
    // Deleted so that the next pass can use the same name again in the same world.
    delete shot;
  }
}

// A revision-34 shot of one keyframe, as that revision stored it, for the platform it names.
std::string Revision34(int32_t platform) {
  MemStream s;
  ShotHead(s, 34);
  s << int32_t(1);
  s << 10.0f << 0.0f << 0.0f << 1.0f;  // duration, blend, ease, field of view
  // Twelve floats make up a transform, a 3 by 3 matrix and a position. All zeros is no usable
  // matrix, so the loader has to turn it into the identity, as the test below checks.
  for (int i = 0; i < 12; i++) s << 0.0f;  // a world offset of zeros
  s << Vector2(0, 0) << 0.5f << 0.8f << 0.1f << 0.0f;  // screen offset, depth, max, min, multiplier
  s << int32_t(0);
  TargetRecord(s, "");  // focal
  TargetRecord(s, "");  // parent
  s << false << 0.0f << 0.0f << 0.0f << 0.0f << 0.0f;  // parent rotation, shake, zoom
  s << false << int32_t(0) << 0.0f;                    // looping, loop keyframe, a discarded float
  s << 1.0f << 1000.0f << false << 0.9f << -1.0f;
  s << "" << 0.0f << "wide" << 0.0f << platform;
  s << int32_t(0) << int32_t(-1) << int32_t(0) << int32_t(0) << "" << int32_t(1);
  s << "" << int32_t(0) << int32_t(0);  // glow spot, draw overrides, postproc overrides
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

TEST_F(ShotTest, ARevision34ShotTakesThePlatformCodesOfItsTime) {
  // The stored codes are converted, not copied: 1 becomes 2, 2 becomes 4, and both 0 and 3 become
  // 0.
  for (auto [stored, now] : {std::pair{1, 2}, {2, 4}, {3, 0}, {0, 0}}) {
    CamShot* shot = Make<CamShot>("old.shot", mWorld);
    LoadFrom(shot, Revision34(stored));
    EXPECT_EQ(shot->PlatformOnly(), now) << "stored " << stored;
    ASSERT_EQ(shot->Keyframes().size(), 1u);
    ExpectNear(shot->Keyframes()[0].mWorldOffset, WorldAt(0, 0, 0), 0);  // zeros load as the identity
    EXPECT_NEAR(shot->Keyframes()[0].mMaxBlur, 0.8f, 1e-6f);
    delete shot;
  }
}

TEST_F(ShotTest, ARevision22KeyframeTurnsItsBlurDepthAndSkipsTwoFloats) {
  MemStream s;
  s << 1.0f << 2.0f << 0.0f << 1.0f;
  // Writes an identity transform: the indices 0, 4 and 8 are the diagonal of the matrix, and the
  // last three floats are a position of 0.
  for (int i = 0; i < 12; i++) s << (i % 4 == 0 ? 1.0f : 0.0f);
  // The two 99s are values no field here should take, so a loader that fails to skip them shows up
  // in the checks or in the trailing string.
  s << Vector2(0, 0) << 0.25f << 99.0f << 0.5f << 99.0f;  // depth, skipped, multiplier, skipped
  s << int32_t(0);
  TargetRecord(s, "");
  s << true << 0.1f << 0.2f << 3.0f << 4.0f << 0.05f << "end";
  s.Seek(0, BinStream::kSeekBegin);
  CamShot* shot = TableShot();
  CamShotFrame f(shot);
  // The keyframe is loaded by itself, with the revision passed in, because its record carries no
  // revision of its own here.
  EXPECT_TRUE(f.Load(s, 22));
  char rest[8];
  s.ReadString(rest, sizeof(rest));
  EXPECT_STREQ(rest, "end");
  EXPECT_NEAR(f.mBlurDepth, 0.75f, 1e-6f);
  // This revision has no maximum or minimum blur in its record, so the keyframe must end up with 1
  // and 0.
  EXPECT_EQ(f.mMaxBlur, 1);
  EXPECT_EQ(f.mMinBlur, 0);
  EXPECT_EQ(f.mFocusBlurMultiplier, 0.5f);
  EXPECT_EQ(f.mShakeNoiseAmp, 0.1f);
  EXPECT_EQ(f.mShakeMaxAngle, Vector2(3, 4));
  EXPECT_EQ(f.mZoomFov, 0.05f);
}

TEST_F(ShotTest, ACopyIsOfItsOwnWithTheSameMove) {
  CamShot* shot = TableShot();
  shot->SetProperty(Symbol("flags"), DataNode(3));
  shot->SetEnabled(false);
  CamShot* copy = Make<CamShot>("copy.shot", mWorld);
  copy->Copy(shot, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->Duration(), 35);
  EXPECT_EQ(copy->Flags(), 3);
  EXPECT_EQ(copy->Category(), Symbol("wide"));
  EXPECT_TRUE(copy->Enabled()) << "enabled is not copied";
  // The copied keyframes and their target lists must belong to the copy; if they still pointed at
  // the source, they would dangle once it was deleted.
  EXPECT_EQ(copy->Keyframes()[0].Shot(), copy);
  EXPECT_EQ(copy->Keyframes()[0].mTargets.Owner(), copy);
}

}  // namespace
