// Transform animations: the evaluation table (channels with and without keys, repeating
// translation, following the path, blends, splines), recording keys, shared keys owners and
// their refusals, the messages, splicing and linearising, keys re-expressed under a new parent,
// and the stored record at every revision.
#include <gtest/gtest.h>

#include <cmath>

#include "AnimTestUtil.h"
#include "math/Rot.h"
#include "render/KeyUtl.h"
#include "render/TransAnim.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"

namespace {
// Gives each test an empty animation and a transformable that are not yet connected. Most tests
// evaluate the animation on a transform of their own through Eval; those that need the target
// posed call SetTrans first.
class TransAnimTest : public AnimSceneTest {
 protected:
  TransAnimTest() {
    mAnim = Make<RndTransAnim>("a.tnm");
    mTarget = Make<RndTransformable>("target");
  }

  static Cvn::Quat AboutZ(float degrees) {
    // A quaternion holds the sine and cosine of half the angle, so 90 degrees gives about (0, 0,
    // 0.707, 0.707), which turns the x axis onto +y.
    float h = degrees * kDegToRad / 2;
    return Cvn::Quat(0, 0, std::sin(h), std::cos(h));
  }
  // The animation's transform at frame, from start.
  Transform Eval(float frame, const Transform& start, bool whole = false, float blend = 1) {
    // MakeTransform changes the transform it is given, and whatever channels it leaves alone keep
    // the values of start. Working on a copy lets a test reuse start for the next case.
    Transform t = start;
    mAnim->MakeTransform(frame, t, whole, blend);
    return t;
  }

  RndTransAnim* mAnim;
  RndTransformable* mTarget;
};

Transform Scaled(float s) {
  Transform t = ::At(0, 0, 0);
  t.m.Set(s, 0, 0, 0, s, 0, 0, 0, s);
  return t;
}
}  // namespace

// The whole flag decides what happens to a channel without keys. Off, it keeps what the transform
// had; on, it is reset to no translation, no turn and scale 1.
TEST_F(TransAnimTest, ChannelsWithoutKeysAreLeftOrResetWhole) {
  Transform start = Turned(1, 2, 3);
  // The uneven scale makes the "unchanged" check strict: an evaluation that normalised the axes
  // would fail it.
  start.m.x *= 2;
  EXPECT_EQ(Eval(5, start), start) << "no keys, not whole: unchanged";
  Transform whole = Eval(5, start, true);
  ExpectVec(whole.v, 0, 0, 0);
  EXPECT_EQ(whole.m, Scaled(1).m) << "identity: no scale keys put a scale back";

  mAnim->ScaleKeys().Add(Vector3(1, 2, 3), 0, false);
  // With whole set the missing rotation becomes the identity first, so the scale key shows up
  // directly as the lengths of the three axes.
  Transform scaled = Eval(5, start, true);
  ExpectVec(scaled.m.x, 1, 0, 0);
  ExpectVec(scaled.m.y, 0, 2, 0);
  ExpectVec(scaled.m.z, 0, 0, 3);
}

// Feeds each result back in as the next start, as happens with a target that is posed every frame.
// A scale multiplied onto the current axes would pile up from frame to frame.
TEST_F(TransAnimTest, ScaleKeysAloneReplaceTheScaleAndKeepTheTurn) {
  // A meter's fill: only scale keys, posed frame after frame on one transform.
  mAnim->ScaleKeys().Add(Vector3(0.001f, 1, 1), 0, false);
  // The first key scales x by 0.001. The axis gets very short but keeps its direction, so the
  // following poses can bring it back to full length.
  mAnim->ScaleKeys().Add(Vector3(1, 1, 1), 1, false);
  Transform t = Turned(0, 0, 0);
  // The y axis starts three times too long. The keys say 1, so the final check also shows that
  // this length is replaced and not kept.
  t.m.y *= 3;
  for (float frame : {0.0f, 0.0f, 0.5f, 0.5f, 1.0f}) t = Eval(frame, t);
  ExpectVec(t.m.x, 0, 1, 0);
  ExpectVec(t.m.y, -1, 0, 0);
  t = Eval(0.5f, t);
  // Halfway between 0.001 and 1 is 0.5005.
  EXPECT_NEAR(Length(t.m.x), 0.5005f, 1e-4f) << "the frame's scale, not the product of every pose";
}

TEST_F(TransAnimTest, TranslationTable) {
  Keys<Vector3, Vector3>& k = mAnim->TransKeys();
  k.Add(Vector3(0, 0, 0), 0, false);
  k.Add(Vector3(10, 0, 0), 10, false);
  k.Add(Vector3(10, 10, 0), 20, false);
  struct Case {
    float frame;
    bool spline;
    Vector3 want;
  } cases[] = {
      {-5, false, {0, 0, 0}},        // before the first key: its value
      {0, false, {0, 0, 0}},         // exact keys
      {10, false, {10, 0, 0}},
      {5, false, {5, 0, 0}},         // linear between keys
      {15, false, {10, 5, 0}},
      {30, false, {10, 10, 0}},      // after the last: its value, no extrapolation
      // Hermite with the key-interval tangents 1.5(p1 − p0) − 0.25(p2 − p0) and (p2 − p0) / 2.
      {5, true, {5.9375f, -0.9375f, 0}},
      {10, true, {10, 0, 0}},
      {30, true, {10, 10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << (c.spline ? " spline" : " linear"));
    mAnim->SetTransSpline(c.spline);
    // Starting from (7, 7, 7) exposes an axis the evaluation did not write.
    Transform t = Eval(c.frame, ::At(7, 7, 7));
    ExpectVec(t.v, c.want.x, c.want.y, c.want.z);
    EXPECT_EQ(t.m, ::At(0, 0, 0).m) << "no rotation keys: the matrix is left";
  }
}

// A frame outside the keys is brought back into their span, and the displacement of one span is
// added for each one passed. Frame 25 is two spans of 10 and 5 more, so x = 2 + 0.5; frame -5 is
// one span back, so x = -1 + 0.5.
TEST_F(TransAnimTest, RepeatingTranslationAccumulatesItsDisplacement) {
  mAnim->TransKeys().Add(Vector3(0, 0, 0), 0, false);
  mAnim->TransKeys().Add(Vector3(1, 0, 0), 10, false);
  mAnim->ScaleKeys().Add(Vector3(1, 1, 1), 0, false);
  mAnim->ScaleKeys().Add(Vector3(3, 3, 3), 10, false);
  // Frame 10 counts as the start of the next span: x is 1 + 0 and the scale is that of frame 0, 1
  // and not 3.
  mAnim->SetRepeatTrans(true);
  struct Case {
    float frame, x, scale;
  } cases[] = {{25, 2.5f, 2}, {-5, -0.5f, 2}, {10, 1, 1}, {0, 0, 1}, {3, 0.3f, 1.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame);
    Transform t = Eval(c.frame, ::At(0, 0, 0));
    ExpectVec(t.v, c.x, 0, 0);
    // The repeated frame serves the other channels too.
    EXPECT_NEAR(t.m.x.x, c.scale, 1e-4f);
  }
}

// A single key spans no frames, and dividing by that length would give no usable frame. The
// translation then plays as if it did not repeat, however far the frame is from the key.
TEST_F(TransAnimTest, RepeatingOverNoFramesPlaysOnceWithANotice) {
  mAnim->TransKeys().Add(Vector3(4, 0, 0), 10, false);
  mAnim->SetRepeatTrans(true);
  NoticeCatcher notices;
  for (float frame : {-100.0f, 10.0f, 1e9f}) {
    Transform t = Eval(frame, ::At(0, 0, 0));
    ExpectVec(t.v, 4, 0, 0);
  }
  // The notice appears once over three evaluations, so an animation that plays every frame does
  // not flood the log.
  EXPECT_EQ(notices.CountOf("repeats over no frames"), 1) << "told once, not every frame";
  // A second key at the same frame leaves the span at 0, though the list now has two entries.
  // Which of the two values wins is left open; the result only has to be finite.
  mAnim->TransKeys().Add(Vector3(9, 0, 0), 10, false);
  Transform t = Eval(15, ::At(0, 0, 0));
  EXPECT_TRUE(std::isfinite(t.v.x)) << "two keys at one frame are no period either";
}

// Blend says how far the result moves from the transform passed in towards the keys. At a half the
// position goes from (2, 4) to (6, 2) on its way to (10, 0), the turn reaches 45 of 90 degrees,
// and the scale 2 of 3.
TEST_F(TransAnimTest, BlendsAtZeroHalfAndOne) {
  mAnim->TransKeys().Add(Vector3(10, 0, 0), 0, false);
  mAnim->RotKeys().Add(AboutZ(90), 0, false);
  mAnim->ScaleKeys().Add(Vector3(3, 3, 3), 0, false);
  // Scale 1 facing +y.
  Transform start = ::At(2, 4, 0);
  struct Case {
    float blend;
    Vector3 pos;
    float degrees, scale;
  } cases[] = {{0, {2, 4, 0}, 0, 1}, {0.5f, {6, 2, 0}, 45, 2}, {1, {10, 0, 0}, 90, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "blend " << c.blend);
    Transform t = Eval(0, start, false, c.blend);
    ExpectVec(t.v, c.pos.x, c.pos.y, c.pos.z);
    float a = c.degrees * kDegToRad;
    // The x axis is the turned unit vector times the scale, so one check covers both channels. The
    // z axis is not affected by the turn and shows the scale alone.
    ExpectVec(t.m.x, c.scale * std::cos(a), c.scale * std::sin(a), 0);
    ExpectVec(t.m.z, 0, 0, c.scale);
  }
  // Blend 0 without scale keys: the orientation stays, the scale is lost to the rotation.
  mAnim->ScaleKeys().clear();
  // The start has scale 2 and comes back with axes of length 1. The rotation channel rebuilds the
  // matrix even at blend 0, and without scale keys the length is not restored.
  Transform t = Eval(0, Scaled(2), false, 0);
  ExpectVec(t.m.x, 1, 0, 0);
}

// Outside the keys the first or last rotation holds, and between them the turn is shared out
// evenly. The spline rows check exact key frames, where the curve has to pass through the keys.
TEST_F(TransAnimTest, RotationTable) {
  Keys<Cvn::Quat, Cvn::Quat>& k = mAnim->RotKeys();
  k.Add(AboutZ(0), 0, false);
  k.Add(AboutZ(90), 10, false);
  k.Add(AboutZ(180), 20, false);
  struct Case {
    float frame;
    bool spline;
    float degrees;
  } cases[] = {{-10, false, 0}, {5, false, 45}, {10, false, 90}, {15, false, 135},
               {40, false, 180}, {0, true, 0},   {10, true, 90},  {20, true, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << (c.spline ? " spline" : ""));
    mAnim->SetRotSpline(c.spline);
    Transform t = Eval(c.frame, ::At(1, 1, 1));
    // There are no translation keys, so the position passed in must come back untouched.
    ExpectVec(t.v, 1, 1, 1);
    float a = c.degrees * kDegToRad;
    ExpectVec(t.m.x, std::cos(a), std::sin(a), 0, 1e-3f);
  }
  // A single key under the spline is the whole track.
  k.erase(k.begin() + 1, k.end());
  mAnim->SetRotSpline(true);
  // One key has no neighbours to make a curve from, so its rotation, here 0 degrees, is used at
  // frame 99 as well.
  ExpectVec(Eval(99, ::At(0, 0, 0)).m.x, 1, 0, 0);
}

// Following the path turns the y axis to the direction of travel, keeps z as the up direction, and
// takes x as the cross product of y and z.
TEST_F(TransAnimTest, FollowingThePathFacesTheDirectionOfTravel) {
  mAnim->SetFollowPath(true);
  mAnim->TransKeys().Add(Vector3(0, 0, 0), 0, false);
  // A single key gives no direction of travel. The result is the identity orientation, not the
  // quarter turn passed in.
  Transform one = Eval(0, Turned(0, 0, 0));
  ExpectVec(one.m.y, 0, 1, 0);
  ExpectVec(one.m.x, 1, 0, 0);
  ExpectVec(one.m.z, 0, 0, 1);

  mAnim->TransKeys().Add(Vector3(10, 0, 0), 10, false);
  // The path runs along +x, so y becomes (1, 0, 0). With z up at (0, 0, 1), the cross product of y
  // and z gives x = (0, -1, 0).
  Transform along = Eval(5, ::At(0, 0, 0));
  ExpectVec(along.v, 5, 0, 0);
  ExpectVec(along.m.y, 1, 0, 0);
  ExpectVec(along.m.x, 0, -1, 0);
  ExpectVec(along.m.z, 0, 0, 1);

  // With rotation keys the up direction is their z axis: rolled a quarter turn about x, z
  // points down -y.
  Cvn::Quat roll;
  roll.Set(Vector3(1, 0, 0), kHalfPi);
  mAnim->RotKeys().Add(roll, 0, false);
  // The rotation keys set only the up direction here, while forward still comes from the path.
  // With y = (1, 0, 0) and z = (0, -1, 0) the cross product gives x = (0, 0, -1).
  Transform rolled = Eval(5, ::At(0, 0, 0));
  ExpectVec(rolled.m.y, 1, 0, 0);
  ExpectVec(rolled.m.x, 0, 0, -1);
  ExpectVec(rolled.m.z, 0, -1, 0);
}

TEST_F(TransAnimTest, SetFramePosesTheTargetAndDirtiesItsChildren) {
  RndTransformable* child = Make<RndTransformable>("child");
  child->SetTransParent(mTarget, false);
  // Asking for the world transform first brings the child up to date. Otherwise it might be dirty
  // from the start, and the later check would prove nothing about SetFrame.
  child->WorldXfm();
  mAnim->TransKeys().Add(Vector3(0, 0, 0), 0, false);
  mAnim->TransKeys().Add(Vector3(0, 0, 10), 10, false);
  mAnim->SetFrame(5, 1);
  EXPECT_EQ(mAnim->GetFrame(), 5) << "without a target only the frame is stored";
  mAnim->SetTrans(mTarget);
  EXPECT_EQ(mAnim->AnimTarget(), mTarget);
  // The frame is already 5 from the call without a target. It has to be applied again, so SetFrame
  // may not skip a frame equal to the stored one.
  mAnim->SetFrame(5, 1);
  ExpectVec(mTarget->LocalXfm().v, 0, 0, 5);
  EXPECT_TRUE(child->Dirty());
  ExpectVec(child->WorldXfm().v, 0, 0, 5);
  // The blend starts from where the target is now: half of the way from 5 to the key's 10 is 7.5.
  mAnim->SetFrame(10, 0.5f);
  ExpectVec(mTarget->LocalXfm().v, 0, 0, 7.5f);
}

// The start is the smallest first frame of the three lists and the end the largest last one, with
// an empty list counting as 0. Here that is the smallest of 10, 12 and 0.
TEST_F(TransAnimTest, RangeCountsAnEmptyListAsFrameZero) {
  mAnim->TransKeys().Add(Vector3(), 10, false);
  mAnim->RotKeys().Add(AboutZ(0), 12, false);
  EXPECT_EQ(mAnim->StartFrame(), 0) << "no scale keys";
  EXPECT_EQ(mAnim->EndFrame(), 12);
  mAnim->TransKeys().Add(Vector3(), -4, false);
  // Frames below 0 count as they are: the smallest of -4, 12 and 0 is -4.
  EXPECT_EQ(mAnim->StartFrame(), -4);
}

// SetKey takes the target's current local transform apart into position, rotation and scale, and
// adds one key to each list. It needs a target, and a second call at the same frame overwrites
// where the add calls would insert another key.
TEST_F(TransAnimTest, SetKeyRecordsEveryListOverwritingAKeyAtTheFrame) {
  mAnim->SetKey(0);
  EXPECT_TRUE(mAnim->TransKeys().empty()) << "no target, no keys";
  mAnim->SetTrans(mTarget);
  Transform t = Turned(1, 2, 3);
  // Stretching y to 2 should end up in the scale key as (1, 2, 1) and leave the rotation key free
  // of it.
  t.m.y *= 2;
  mTarget->SetLocalXfm(t);
  mAnim->SetKey(5);
  ASSERT_EQ(mAnim->TransKeys().size(), 1u);
  ASSERT_EQ(mAnim->RotKeys().size(), 1u);
  ASSERT_EQ(mAnim->ScaleKeys().size(), 1u);
  ExpectVec(mAnim->TransKeys()[0].value, 1, 2, 3);
  ExpectVec(mAnim->ScaleKeys()[0].value, 1, 2, 1);
  Cvn::Matrix3 m;
  // Turning the key back into a matrix compares the rotation itself. A quaternion and its negative
  // stand for the same turn, so comparing components could fail for no reason.
  MakeRotMatrix(mAnim->RotKeys()[0].value, m);
  ExpectVec(m.x, 0, 1, 0);

  mTarget->SetLocalXfm(::At(4, 5, 6));
  mAnim->SetKey(5);
  EXPECT_EQ(mAnim->TransKeys().size(), 1u);
  ExpectVec(mAnim->TransKeys()[0].value, 4, 5, 6);
  // Frame 9 has no key yet, so each of the three lists grows by one.
  mAnim->SetKey(9);
  EXPECT_EQ(mAnim->TransKeys().size(), 2u);
  EXPECT_EQ(mAnim->RotKeys().size(), 2u);
  EXPECT_EQ(mAnim->ScaleKeys().size(), 2u);
}

// An animation with a keys owner reads and edits the owner's lists and settings but keeps its own
// target, frame and, out of use, its own keys.
TEST_F(TransAnimTest, SharersPlayTheOwnersKeysAndEditThem) {
  RndTransAnim* owner = Make<RndTransAnim>("owner.tnm");
  owner->TransKeys().Add(Vector3(0, 0, 0), 2, false);
  owner->TransKeys().Add(Vector3(8, 0, 0), 6, false);
  // This key of its own must not show while the keys are shared, and it must still be there once
  // the sharing ends.
  mAnim->TransKeys().Add(Vector3(99, 0, 0), 0, false);
  mAnim->SetKeysOwner(owner);
  mAnim->SetTrans(mTarget);
  mAnim->SetFrame(4, 1);
  // Frame 4 is halfway between the owner's keys at 2 and 6, so x is half of 8.
  ExpectVec(mTarget->LocalXfm().v, 4, 0, 0);
  EXPECT_EQ(mAnim->GetFrame(), 4);
  EXPECT_EQ(owner->GetFrame(), 0) << "the frame stays the sharer's own";
  // The owner has no rotation or scale keys, and empty lists count as frame 0, so the start is 0
  // although the first translation key is at 2.
  EXPECT_EQ(mAnim->StartFrame(), 0);
  EXPECT_EQ(mAnim->EndFrame(), 6);
  Send(mAnim, {S("add_trans_key"), 1.0f, 1.0f, 1.0f, 10.0f});
  // The message went to the sharer, but the owner's list is the one that grew.
  EXPECT_EQ(owner->TransKeys().size(), 3u);
  Send(mAnim, {S("set_trans_spline"), 1});
  EXPECT_TRUE(owner->TransSpline());
  EXPECT_EQ(Send(mAnim, {S("num_trans_keys")}).Int(), 3);

  // A chain that would lead back is refused.
  NoticeCatcher notices;
  RndTransAnim* third = Make<RndTransAnim>("third.tnm");
  third->SetKeysOwner(mAnim);
  // The third animation plays the keys of mAnim, which plays the owner's. Accepting this would
  // close the loop, and looking for the keys would never end.
  owner->SetKeysOwner(third);
  EXPECT_EQ(owner->KeysOwner(), owner);
  EXPECT_TRUE(notices.Saw("plays its keys already"));
  EXPECT_EQ(third->TransKeys().size(), 3u) << "the chain plays its end's keys";

  // The property goes through the same check.
  owner->SetProperty(Symbol("keys_owner"), DataNode(static_cast<Cvn::Object*>(mAnim)));
  EXPECT_EQ(owner->KeysOwner(), owner);
  // A null owner means the animation owns its keys again; KeysOwner gives the animation itself and
  // not null.
  mAnim->SetProperty(Symbol("keys_owner"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  EXPECT_EQ(mAnim->KeysOwner(), mAnim);
  EXPECT_EQ(mAnim->TransKeys().size(), 1u) << "its own keys again";
}

TEST_F(TransAnimTest, AReplacedOwnerHandsOnItsOwnOwnerAndADeletedOneLeavesTheAnimation) {
  RndTransAnim* owner = Make<RndTransAnim>("owner.tnm");
  RndTransAnim* next = Make<RndTransAnim>("next.tnm");
  RndTransAnim* nextOwner = Make<RndTransAnim>("nextowner.tnm");
  next->SetKeysOwner(nextOwner);
  mAnim->SetKeysOwner(owner);
  // The new owner borrows its keys too, so the reference goes straight to the end of that chain.
  // mAnim then no longer depends on next.
  mAnim->Replace(owner, next);
  EXPECT_EQ(mAnim->KeysOwner(), nextOwner) << "chains collapse";
  // Both mAnim and next were playing the keys of the deleted animation. Each falls back to owning
  // its own, so no reference to the deleted object stays behind.
  delete nextOwner;
  EXPECT_EQ(mAnim->KeysOwner(), mAnim);
  EXPECT_EQ(next->KeysOwner(), next);
}

TEST_F(TransAnimTest, MessagesEditTheKeys) {
  EXPECT_EQ(Send(mAnim, {S("trans")}).GetObj(), nullptr);
  Send(mAnim, {S("set_trans"), DataNode(static_cast<Cvn::Object*>(mTarget))});
  EXPECT_EQ(Send(mAnim, {S("trans")}).GetObj(), mTarget);
  // An animation is an object but not a transformable, so the message clears the target that was
  // set and does not keep the old one.
  Send(mAnim, {S("set_trans"), DataNode(static_cast<Cvn::Object*>(mAnim))});
  EXPECT_EQ(mAnim->Trans(), nullptr) << "no transformable";
  // The arguments are x, y, z and then the frame. Frame 5 comes twice on purpose, to show that
  // both keys are kept.
  for (float f : {0.0f, 5.0f, 5.0f, 10.0f}) Send(mAnim, {S("add_trans_key"), f, 0.0f, 0.0f, f});
  EXPECT_EQ(mAnim->TransKeys()[1].frame, 5);
  EXPECT_EQ(mAnim->TransKeys().size(), 4u) << "adds never overwrite";
  // The rotation arrives as angles in degrees about x, y and z, followed by the frame, and is
  // stored as a quaternion.
  Send(mAnim, {S("add_rot_key"), 0.0f, 0.0f, 90.0f, 3.0f});
  Cvn::Matrix3 m;
  MakeRotMatrix(mAnim->RotKeys()[0].value, m);
  ExpectVec(m.x, 0, 1, 0, 1e-3f);
  Send(mAnim, {S("add_scale_key"), 2.0f, 2.0f, 2.0f, 1.0f});
  EXPECT_EQ(Send(mAnim, {S("num_rot_keys")}).Int(), 1);
  EXPECT_EQ(Send(mAnim, {S("num_scale_keys")}).Int(), 1);
  // From the lookup index of 5 up to, not including, that of 10.
  Send(mAnim, {S("remove_trans_keys"), 5.0f, 10.0f});
  // Both keys at frame 5 go and the one at 10 stays, so the keys at 0 and 10 are left.
  ASSERT_EQ(mAnim->TransKeys().size(), 2u);
  EXPECT_EQ(mAnim->TransKeys()[1].frame, 10);
  Send(mAnim, {S("remove_trans_keys"), 9.0f, 2.0f});
  EXPECT_EQ(mAnim->TransKeys().size(), 2u) << "an end before the start removes nothing";
  Send(mAnim, {S("remove_rot_keys"), 0.0f, 100.0f});
  EXPECT_TRUE(mAnim->RotKeys().empty());
  Send(mAnim, {S("set_scale_spline"), 1});
  Send(mAnim, {S("set_rot_slerp"), 1});
  EXPECT_TRUE(mAnim->ScaleSpline());
  EXPECT_TRUE(mAnim->RotSlerp());
  EXPECT_EQ(Send(mAnim, {S("end_frame")}).Float(), 10) << "the animatable's messages answer too";
}

// Splicing first gives the clip a key at each end of the 10 frames, copying its nearest key, and
// then moves it to start at 100. Its frames 2 and 8 become 100, 102, 108 and 110. In the receiving
// list the keys from 100 up to, but not including, 110 make way for them.
TEST_F(TransAnimTest, SplicingAClipPadsItAndReplacesTheRange) {
  RndTransAnim* clip = Make<RndTransAnim>("clip.tnm");
  clip->TransKeys().Add(Vector3(2, 0, 0), 2, false);
  clip->TransKeys().Add(Vector3(8, 0, 0), 8, false);
  for (float f : {90.0f, 100.0f, 105.0f, 110.0f, 120.0f}) mAnim->TransKeys().Add(Vector3(f, 1, 1), f, false);
  Send(mAnim, {S("splice"), DataNode(static_cast<Cvn::Object*>(clip)), 100.0f, 10.0f});
  std::vector<float> frames;
  for (const Key<Vector3>& k : mAnim->TransKeys()) frames.push_back(k.frame);
  // The two keys at 110 are the clip's padded end and the key that was there before, in that
  // order. The old keys at 100 and 105 are gone.
  EXPECT_EQ(frames, (std::vector<float>{90, 100, 102, 108, 110, 110, 120}));
  EXPECT_EQ(mAnim->TransKeys()[1].value, Vector3(2, 0, 0)) << "a copy of the clip's first key";
  EXPECT_EQ(mAnim->TransKeys()[4].value, Vector3(8, 0, 0));
  EXPECT_EQ(clip->TransKeys().front().frame, 100) << "the clip keeps its padded, moved keys";
  // The clip had no rotation keys, so its padding adds one neutral key at each end of the range.
  // The receiver gets them too, although it had no rotation keys itself.
  ASSERT_EQ(mAnim->RotKeys().size(), 2u) << "an empty list is padded with the neutral value";
  EXPECT_EQ(mAnim->RotKeys()[0].value, Cvn::Quat(0, 0, 0, 1));
  EXPECT_EQ(mAnim->ScaleKeys()[1].value, Vector3(1, 1, 1));

  NoticeCatcher notices;
  RndTransAnim* late = Make<RndTransAnim>("late.tnm");
  late->TransKeys().Add(Vector3(), 12, false);
  // The clip's key at 12 lies beyond the 10 frames asked for. The splice is refused before any
  // padding, which is why the clip still has one key.
  SpliceKeys(late, mAnim, 0, 10);
  EXPECT_TRUE(notices.Saw("has keyframes outside (0, 10"));
  EXPECT_EQ(late->TransKeys().size(), 1u);
}

// A key goes when the keys around it reproduce its value within the list's tolerance. The three
// numbers of the message are the tolerances for translation, rotation and scale.
TEST_F(TransAnimTest, LinearizingDropsKeysTheRestReproduces) {
  for (int i = 0; i <= 4; i++) mAnim->TransKeys().Add(Vector3(float(i), 0, 0), float(i) * 10, false);
  // Moves one key off the straight line, so that not all the inner keys can be left out.
  mAnim->TransKeys()[3].value.y = 0.5f;
  for (int i = 0; i <= 2; i++) mAnim->RotKeys().Add(AboutZ(float(i) * 10), float(i) * 10, false);
  // A tolerance of 0 leaves a list alone; the rotation tolerance is in degrees.
  Send(mAnim, {S("linearize"), 0.0f, 1.0f, 0.0f});
  EXPECT_EQ(mAnim->TransKeys().size(), 5u);
  // The three rotations are evenly spaced, so the middle one follows from the outer two and goes.
  EXPECT_EQ(mAnim->RotKeys().size(), 2u);
  Send(mAnim, {S("linearize"), 0.1f, 0.0f, 0.0f});
  std::vector<float> frames;
  for (const Key<Vector3>& k : mAnim->TransKeys()) frames.push_back(k.frame);
  // The key at 10 lies on the line from 0 to 20 and goes. Without the key at 20, the line from 0
  // to 30 would give y = 0.33 there, more than the tolerance of 0.1.
  EXPECT_EQ(frames, (std::vector<float>{0, 20, 30, 40})) << "the bent key and its neighbours stay";

  // A range: only keys inside it go.
  RndTransAnim* b = Make<RndTransAnim>("b.tnm");
  for (int i = 0; i <= 6; i++) b->TransKeys().Add(Vector3(float(i), 0, 0), float(i), false);
  Send(b, {S("linearize"), 0.1f, 0.0f, 0.0f, 0, 2.0f, 4.0f});
  frames.clear();
  for (const Key<Vector3>& k : b->TransKeys()) frames.push_back(k.frame);
  // All the keys lie on one line, but only the one at 3 goes: those at the ends of the range, 2
  // and 4, stay as well.
  EXPECT_EQ(frames, (std::vector<float>{0, 1, 2, 4, 5, 6}));
}

// With recalc set, a new parent must not move the target in the world. The keys are local to the
// parent, so they are rewritten with it, or the next SetFrame would put the target somewhere else.
TEST_F(TransAnimTest, ReparentingWithRecalcReexpressesTheKeys) {
  RndTransformable* parent = Make<RndTransformable>("parent");
  // The parent is moved, turned and scaled at once, so each kind of key has to change. The
  // position key (1, 2, 3) becomes (1, 4.5, 1.5): it is taken relative to x = 10, turned back a
  // quarter and halved.
  Transform p = Turned(10, 0, 0);
  p.m.x *= 2;
  p.m.y *= 2;
  p.m.z *= 2;
  parent->SetLocalXfm(p);
  mAnim->SetTrans(mTarget);
  mAnim->TransKeys().Add(Vector3(1, 2, 3), 0, false);
  mAnim->RotKeys().Add(AboutZ(90), 0, false);
  mAnim->ScaleKeys().Add(Vector3(2, 2, 2), 0, false);
  mAnim->SetFrame(0, 1);
  Transform before = mTarget->WorldXfm();
  mTarget->SetTransParent(parent, true);
  // Poses the target again from the keys. The comparison with the earlier world transform
  // therefore tests the rewritten keys and not only the target's adjusted local transform.
  mAnim->SetFrame(0, 1);
  Transform after = mTarget->WorldXfm();
  ExpectVec(after.v, before.v.x, before.v.y, before.v.z);
  for (int i = 0; i < 3; i++) ExpectVec(after.m[i], before.m[i].x, before.m[i].y, before.m[i].z);
  // The world scale of 2 is now supplied by the parent, so the key itself drops to 1.
  ExpectVec(mAnim->ScaleKeys()[0].value, 1, 1, 1);

  // A second animation of the target sharing the keys: they move once.
  RndTransAnim* sharer = Make<RndTransAnim>("sharer.tnm");
  sharer->SetKeysOwner(mAnim);
  sharer->SetTrans(mTarget);
  // Two animations now drive the target from the same list. Leaving the parent doubles the scale
  // key from 1 to 2; rewriting it once for each animation would give 4.
  mTarget->SetTransParent(nullptr, true);
  ExpectVec(mAnim->ScaleKeys()[0].value, 2, 2, 2);
}

// A shared copy plays the source's keys and a full copy takes its own. A content-only copy shares
// only if the source borrows its keys already, since then they are not the source's content.
TEST_F(TransAnimTest, CopiesShareOrTakeTheKeys) {
  RndTransAnim* owner = Make<RndTransAnim>("owner.tnm");
  owner->TransKeys().Add(Vector3(1, 0, 0), 3, false);
  owner->SetFollowPath(true);
  mAnim->SetTrans(mTarget);
  mAnim->SetKeysOwner(owner);
  mAnim->SetFrame(3, 1);
  struct Case {
    Cvn::Object::CopyType type;
    bool fromBorrower;
    bool shares;
  } cases[] = {{Cvn::Object::kCopyShared, false, true},       {Cvn::Object::kCopyShared, true, true},
               {Cvn::Object::kCopyContentOnly, true, true},   {Cvn::Object::kCopyContentOnly, false, false},
               {Cvn::Object::kCopyFull, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << (c.fromBorrower ? " from a sharer" : ""));
    RndTransAnim* from = c.fromBorrower ? mAnim : owner;
    RndTransAnim copy;
    copy.Copy(from, c.type);
    EXPECT_EQ(copy.Trans(), from->Trans());
    EXPECT_EQ(copy.GetFrame(), from->GetFrame());
    // Sharing is with the owner of the source's keys, not with the source, so copying a borrower
    // does not lengthen the chain.
    EXPECT_EQ(copy.KeysOwner(), c.shares ? from->KeysOwner() : &copy);
    // Each copy sees the one key, whether through the owner or in a list of its own.
    EXPECT_EQ(copy.TransKeys().size(), 1u);
    EXPECT_TRUE(copy.FollowPath());
  }
}

TEST_F(TransAnimTest, PrintsTheTargetOwnerListsAndFlags) {
  mAnim->SetRepeatTrans(true);
  // An animation that borrows no keys prints its own name as the owner, while a missing target
  // prints as null.
  EXPECT_EQ(Printed(mAnim),
            "   trans: <null>\n   framesOwner: a.tnm\n   rotKeys: (size:0)\n   transKeys: (size:0)\n"
            "   scaleKeys: (size:0)\n   transSpline: false\n   scaleSpline: false\n   rotSlerp: false\n"
            "   rotSpline: false\n   repeatTrans: true\n   followPath: false\n");
}

// ---- The stored record --------------------------------------------------------------------

namespace {
void WriteVecKeys(MemStream& s, std::initializer_list<std::pair<float, Vector3>> keys) {
  s << uint32_t(keys.size());
  // In the stream a key is its value followed by its frame, and the list starts with its count.
  for (const auto& [frame, v] : keys) s << v << frame;
}
// The old key form: the value's floats, padding, the frame.
void WriteOldKeys(MemStream& s, std::initializer_list<std::pair<float, Vector3>> keys, int pad) {
  s << uint32_t(keys.size());
  for (const auto& [frame, v] : keys) {
    s << v;
    // The filler of 99 matches no value or frame used in the tests, so a loader that skipped the
    // wrong number of floats would show up. With a pad of 9 a key takes 3 + 9 + 1 = 13 floats.
    for (int i = 0; i < pad; i++) s << 99.0f;
    s << frame;
  }
}
}  // namespace

// Saves an animation with keys, flags, a target and a rate set, loads it into a new one and saves
// again. Comparing the two streams byte for byte also covers fields that are not checked one by
// one.
TEST_F(TransAnimTest, Revision7RoundTripsByteForByte) {
  mAnim->SetTrans(mTarget);
  mAnim->TransKeys().Add(Vector3(1, 2, 3), 4, false);
  mAnim->RotKeys().Add(AboutZ(30), 5, false);
  mAnim->ScaleKeys().Add(Vector3(2, 2, 2), 6, false);
  mAnim->SetTransSpline(true);
  mAnim->SetRotSpline(true);
  mAnim->SetFollowPath(true);
  mAnim->SetRate(RndAnimatable::k30_fps_ui);
  MemStream s;
  mAnim->Save(s);
  uint32_t rev = 0;
  Rewound(s) >> rev;
  EXPECT_EQ(rev, 7u);

  RndTransAnim* sharer = Make<RndTransAnim>("sharer.tnm");
  // While "a.tnm" exists, the stored owner name leads another animation that loads the record to
  // mAnim, so it becomes a sharer.
  sharer->Load(Rewound(s));
  EXPECT_EQ(sharer->KeysOwner(), mAnim) << "the keys owner is stored by name";

  // The name has to be free before the new animation takes it. The owner name in the record then
  // leads back to the animation being loaded, and it owns its keys.
  delete mAnim;
  RndTransAnim* back = Make<RndTransAnim>("a.tnm");
  back->Load(Rewound(s));
  // The load must end exactly at the end of the record; a field left unread would shift whatever
  // follows it in a larger file.
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(back->Trans(), mTarget);
  EXPECT_EQ(back->KeysOwner(), back);
  EXPECT_EQ(back->GetRate(), RndAnimatable::k30_fps_ui);
  EXPECT_TRUE(back->RotSpline());
  EXPECT_FALSE(back->RotSlerp());
  MemStream again;
  back->Save(again);
  EXPECT_EQ(std::string(again.Buffer(), size_t(again.BufferSize())), std::string(s.Buffer(), size_t(s.BufferSize())));
}

// Writes a record by hand for each revision from 0 to 6 and loads it. The fields must be written
// in the order in which the loader reads them, and each condition on rev marks where a field came,
// went or changed its type.
TEST_F(TransAnimTest, OldRevisionsByteTables) {
  for (uint32_t rev = 0; rev <= 6; rev++) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    MemStream s;
    s << rev;
    // The object's own part comes first, and only from revision 5 on.
    if (rev > 4) Cvn::Object().Save(s);
    s << uint32_t(4) << 0.0f << int32_t(0);  // the animatable part
    if (rev < 6) s << uint32_t(3) << true << Sphere() << 0.0f;  // an old drawable part
    s << "target";
    // Revision 2 alone has no plain key lists; its keys come in the old padded form further down.
    const bool listForm = rev != 2;
    if (listForm) {
      s << uint32_t(0);  // rotation keys
      WriteVecKeys(s, {{0, {1, 0, 0}}, {10, {2, 0, 0}}});
    }
    s << "";  // no keys owner
    if (rev < 3) {
      if (rev == 2) {
        // These values and frames differ from those of the plain list, so the checks below can
        // tell which of the two forms was read.
        WriteOldKeys(s, {{0, {5, 0, 0}}, {20, {6, 0, 0}}}, 9);
      } else {
        s << uint32_t(0);  // none: the list form stands
      }
      // Both words belong to revisions 0 to 2 only and have to be consumed to keep the reading in
      // step.
      s << uint32_t(0) << uint32_t(7);
    }
    if (rev > 3) {
      // The translation spline flag is a single byte from revision 4 on and a 32-bit number before
      // that.
      s << true;
    } else {
      s << uint32_t(1);
    }
    s << false;  // repeatTrans
    if (rev > 3) {
      WriteVecKeys(s, {{3, {2, 2, 2}}});
      s << true;
    } else if (rev > 0) {
      // Scale keys come as a plain list in revision 1 and from 3 on, and as the padded form in
      // revision 2. Revision 1 also has a padded list, empty here, and revision 0 stores no scale
      // channel.
      if (rev != 2) WriteVecKeys(s, {{3, {2, 2, 2}}});
      if (rev == 2) WriteOldKeys(s, {{4, {3, 3, 3}}}, 9);
      if (rev == 1) s << uint32_t(0);  // none: the list form stands
      s << uint32_t(1);
    }
    // The follow-path flag is stored from revision 2 on. Writing false here sets those revisions
    // apart from 0 and 1, where the check below expects true.
    if (rev > 1) s << false;
    if (rev > 3) s << true;
    if (rev > 6) s << false;

    RndTransAnim* t = Make<RndTransAnim>("t.tnm");
    t->Load(Rewound(s));
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(s.Tell(), s.BufferSize()) << "every field of the revision is read, and no more";
    EXPECT_EQ(t->Trans(), mTarget);
    EXPECT_EQ(t->KeysOwner(), t);
    ASSERT_EQ(t->TransKeys().size(), 2u);
    EXPECT_EQ(t->TransKeys()[1].value.x, rev == 2 ? 6 : 2);
    EXPECT_EQ(t->TransKeys()[1].frame, rev == 2 ? 20 : 10);
    EXPECT_TRUE(t->TransSpline());
    // Revision 0 has no scale keys to read, so the list stays empty and its spline flag is off.
    EXPECT_EQ(t->ScaleKeys().size(), rev == 0 ? 0u : 1u);
    if (rev > 0) { EXPECT_EQ(t->ScaleKeys()[0].frame, rev == 2 ? 4 : 3); }
    EXPECT_EQ(t->ScaleSpline(), rev > 0);
    EXPECT_EQ(t->FollowPath(), rev < 2) << "derived from the keys before revision 2";
    EXPECT_EQ(t->RotSlerp(), rev > 3);
    delete t;
  }
}
