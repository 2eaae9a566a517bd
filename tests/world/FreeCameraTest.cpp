// The free camera: it starts where the world camera is, and each frame flies it from a pad's
// sticks and buttons (turning, moving, zooming, rolling, the focal plane), following a parent
// along the axes it is told, frozen or not.
#include <gtest/gtest.h>

#include <cmath>

#include "WorldTestUtil.h"
#include "platform/Joypad.h"
#include "support/Messages.h"
#include "world/FreeCamera.h"

namespace {

// The same number is given to the free camera and used to reach the pad's data, so what a test
// writes is what the camera reads.
constexpr int kPad = 1;

class FreeCamTest : public WorldTest {
 protected:
  FreeCamTest() : mWorld(MakeWorld()), mCam(mWorld->Cam()) {
    mWorld->SyncObjects();
    Transform start;
    MakeRotMatrix(Vector3(0.2f, 0, 0.5f), start.m, false);
    start.v.Set(1, -8, 2);
    // The world camera is posed before GetFreeCam, because the free camera takes its starting
    // position, angles and field of view when it is made.
    mCam->SetLocalXfm(start);
    mCam->SetFrustum(1, 800, 0.9f);
    mFree = mWorld->GetCameraManager().GetFreeCam(kPad);
    // The pad's data is not part of the fixture, so it is reset first and then marked connected;
    // unconnected, it would leave the camera alone.
    Pad() = JoypadData();
    Pad().mConnected = true;
  }
  // Leaves no held button or stick for whichever test uses this pad next.
  ~FreeCamTest() override { Pad() = JoypadData(); }

  static JoypadData& Pad() { return *JoypadGetPadData(kPad); }
  // A frame of ms milliseconds of UI time, the free camera flown.
  void Fly(float ms) {
    // The task manager takes an absolute time in seconds, so the milliseconds are added up over
    // calls. Fly(0) lets no time pass but still carries a new placement to the world camera.
    mUI += ms / 1000;
    TheTaskMgr.SetUISeconds(mUI, false);
    mWorld->GetCameraManager().Poll();
  }

  WorldDir* mWorld;
  RndCam* mCam;
  FreeCamera* mFree;
  float mUI = 0;
};

TEST_F(FreeCamTest, ItStartsWhereTheWorldCameraIs) {
  ExpectNear(mFree->Xfm(), mCam->WorldXfm());
  EXPECT_NEAR(mFree->FieldOfView(), 0.9f, 1e-6f);
  // The order is pitch, roll, yaw, so the start's 0.2 is the pitch and its 0.5 the yaw.
  ExpectNear(mFree->Angles(), Vector3(0.2f, 0, 0.5f));
  // A pad without data leaves the camera alone.
  Pad().mConnected = false;
  Pad().mSticks[0][0] = 1;
  // Moved away from the free camera's own position, so that a poll which wrongly flew it would put
  // it back and be noticed.
  mCam->SetLocalXfm(WorldAt(9, 9, 9));
  Fly(10);
  ExpectNear(mCam->WorldXfm().v, Vector3(9, 9, 9));
}

TEST_F(FreeCamTest, SticksTurnWithASquaredResponseAndTheYawWraps) {
  struct Case {
    float lx, ly;
    Vector3 turn;  // pitch, roll, yaw after 10 ms at 0.001 a millisecond
  };
  // A full stick gives 10 * 0.001 = 0.01. Half a stick is squared to 0.25 and gives 0.0025, with
  // the sign of the stick kept, so -0.5 pitches by -0.0025. Pushing right lowers the yaw.
  for (const Case& c : {Case{1, 0, {0, 0, -0.01f}}, Case{0.5f, 0, {0, 0, -0.0025f}}, Case{-1, 0, {0, 0, 0.01f}},
                        Case{0, 1, {0.01f, 0, 0}}, Case{0, -0.5f, {-0.0025f, 0, 0}}}) {
    SCOPED_TRACE(testing::Message() << "sticks " << c.lx << " " << c.ly);
    // The angles add up from frame to frame, so each case starts again from zero.
    Send(mFree, {S("set_rot"), DataNode(0.0f), DataNode(0.0f), DataNode(0.0f)});
    Pad().mSticks[0][0] = c.lx;
    Pad().mSticks[0][1] = c.ly;
    Fly(10);
    ExpectNear(mFree->Angles(), c.turn, 1e-6f);
  }
  // The message takes degrees: 179.9 is about 3.1398 radians. The full stick adds 0.01, which
  // passes pi and comes out at about -3.1333.
  Send(mFree, {S("set_rot"), DataNode(0.0f), DataNode(0.0f), DataNode(179.9f)});
  Pad().mSticks[0][0] = -1;
  Pad().mSticks[0][1] = 0;
  Fly(10);
  EXPECT_LT(mFree->Angles().z, -3.1f) << "past pi it goes on from minus pi";
  EXPECT_GT(mFree->Angles().z, -3.14159265f);
}

TEST_F(FreeCamTest, TheRightStickMovesAlongTheCamerasOwnAxes) {
  // A quarter turn makes the camera's axes differ from the world's, so moving along the wrong ones
  // would fail.
  Send(mFree, {S("set_rot"), DataNode(0.0f), DataNode(0.0f), DataNode(90.0f)});
  Send(mFree, {S("set_pos"), DataNode(0.0f), DataNode(0.0f), DataNode(0.0f)});
  // Brings the transform up to date with the new angles before its axes are read.
  Fly(0);
  const Cvn::Matrix3 axes = mFree->Xfm().m;
  struct Case {
    float rx, ry;
    uint32_t buttons;
    Vector3 moved;  // in the camera's axes, after 10 ms at 0.2 a millisecond
  };
  // 10 ms at 0.2 is 2 units forward or back, and half of that sideways. L1 turns the forward
  // motion into up and down, and L2 cuts the speed to a tenth.
  for (const Case& c : {Case{1, 0, 0, {1, 0, 0}}, Case{0, 1, 0, {0, -2, 0}}, Case{0, -1, 1u << kPadL1, {0, 0, 2}},
                        Case{1, 0, 1u << kPadL2, {0.1f, 0, 0}}}) {
    SCOPED_TRACE(testing::Message() << "sticks " << c.rx << " " << c.ry << " buttons " << c.buttons);
    Send(mFree, {S("set_pos"), DataNode(0.0f), DataNode(0.0f), DataNode(0.0f)});
    Pad().mSticks[1][0] = c.rx;
    Pad().mSticks[1][1] = c.ry;
    Pad().mButtons = c.buttons;
    Fly(10);
    Vector3 want = axes.x * c.moved.x + axes.y * c.moved.y + axes.z * c.moved.z;
    ExpectNear(mFree->Xfm().v, want);
    ExpectNear(mCam->WorldXfm().v, want);
  }
}

TEST_F(FreeCamTest, ButtonsZoomRollAndMoveTheFocalPlane) {
  mDOF.Set(mCam, 10, 0.3f, 0.6f, 0.1f);
  // Made apart from the camera manager, to show that the constructor itself reads the focal plane.
  FreeCamera* fresh = new FreeCamera(0.001f, 0.2f, kPad);
  EXPECT_EQ(fresh->FocalPlane(), 10) << "taken from the depth of field";
  delete fresh;
  // The fixture's free camera was made before the depth of field was set. It is dropped and made
  // again to start from 10, and mFree must be fetched anew because the old object is gone.
  mWorld->GetCameraManager().DeleteFreeCam();
  mFree = mWorld->GetCameraManager().GetFreeCam(kPad);
  float fov = mFree->FieldOfView();
  Pad().mButtons = 1u << kPadDUp;
  Fly(10);
  // 10 ms widen the view by 0.001 radians, a rate of 0.0001 a millisecond.
  EXPECT_NEAR(mFree->FieldOfView(), fov + 0.001f, 1e-6f);
  EXPECT_NEAR(mCam->YFov(), fov + 0.001f, 1e-6f);
  Pad().mButtons = 1u << kPadDDown;
  Send(mFree, {S("set_frozen"), DataNode(1)});
  Fly(10);
  EXPECT_NEAR(mFree->FieldOfView(), fov, 1e-6f) << "zoom works frozen too";
  // Released again, as the roll that follows is not meant to be tested frozen.
  Send(mFree, {S("set_frozen"), DataNode(0)});

  float roll = mFree->Angles().y;
  // With the bottom face button held, the left direction rolls at the turning speed: 10 * 0.001 =
  // 0.01. Without it, the same direction moves the focal plane.
  Pad().mButtons = (1u << kPadFaceBottom) | (1u << kPadDLeft);
  Fly(10);
  EXPECT_NEAR(mFree->Angles().y, roll + 0.01f, 1e-6f);
  Pad().mButtons = 1u << kPadDLeft;
  Fly(1000);
  EXPECT_NEAR(mFree->FocalPlane(), 5, 1e-4f) << "halved over a second";
  EXPECT_NEAR(mDOF.mFocal, 5, 1e-4f);
  EXPECT_NEAR(mDOF.mDepth, 0.3f, 1e-6f) << "its other settings kept";
  Pad().mButtons = 1u << kPadDRight;
  // The plane doubles each second, so two seconds take it from 5 to 20.
  Fly(2000);
  EXPECT_NEAR(mFree->FocalPlane(), 20, 1e-3f);
}

TEST_F(FreeCamTest, FrozenTheSticksDoNothingButPlacingStillDoes) {
  Send(mFree, {S("set_frozen"), DataNode(1)});
  Pad().mSticks[0][0] = 1;
  Pad().mSticks[1][1] = 1;
  Vector3 angles = mFree->Angles();
  // Sent while both sticks are pushed, so the position checked below comes from the message alone.
  Send(mFree, {S("set_pos"), DataNode(3.0f), DataNode(4.0f), DataNode(5.0f)});
  Fly(10);
  ExpectNear(mFree->Angles(), angles);
  ExpectNear(mCam->WorldXfm().v, Vector3(3, 4, 5));
  EXPECT_TRUE(mFree->Frozen());
}

TEST_F(FreeCamTest, AParentCarriesTheCameraAlongTheAxesItFollows) {
  RndTransformable* dolly = Make<RndTransformable>("dolly", mWorld);
  Transform d;
  MakeRotMatrix(Vector3(0, 0, 0.7f), d.m, false);
  d.v.Set(0, 0, 5);
  dolly->SetLocalXfm(d);
  Send(mFree, {S("set_rot"), DataNode(0.0f), DataNode(0.0f), DataNode(0.0f)});
  Send(mFree, {S("set_pos"), DataNode(1.0f), DataNode(0.0f), DataNode(0.0f)});
  Send(mFree, {S("set_parent"), DataNode(dolly)});
  EXPECT_EQ(mFree->Parent(), dolly);
  Fly(0);
  Transform want;
  // The camera's own transform is taken as local to the parent, so the parent's turn also swings
  // the offset of 1 along x.
  Multiply(mFree->Xfm(), d, want);
  ExpectNear(mCam->WorldXfm(), want);

  // With no axis following, the frame has the camera's own rotation and the parent's position.
  Send(mFree, {S("set_parent_dof"), DataNode(0), DataNode(0), DataNode(0)});
  Fly(0);
  // The offset stays (1, 0, 0) although the dolly is turned by 0.7, and the dolly's position adds
  // the 5 in height.
  ExpectNear(mCam->WorldXfm(), WorldAt(1, 0, 5));

  // A camera under a transform ends up at the same place in the world.
  RndTransformable* rig = Make<RndTransformable>("rig", mWorld);
  rig->SetLocalXfm(WorldAt(10, 0, 0));
  // The rig stands at x 10, so the camera's local position has to become (-9, 0, 5) to keep the
  // same place in the world.
  mCam->SetTransParent(rig, false);
  Fly(0);
  ExpectNear(mCam->WorldXfm(), WorldAt(1, 0, 5));
  mCam->SetTransParent(nullptr, false);

  Send(mFree, {S("set_parent"), DataNode(mWorld->Cam()->TargetTex())});
  EXPECT_EQ(mFree->Parent(), nullptr) << "something that is no transformable clears it";
  Send(mFree, {S("set_parent"), DataNode(dolly)});
  delete dolly;
  EXPECT_EQ(mFree->Parent(), nullptr) << "a deleted parent is let go";
  Fly(0);
  // Without the dolly the 5 in height is gone and the camera's own position is left.
  ExpectNear(mCam->WorldXfm().v, Vector3(1, 0, 0));
  EXPECT_EQ(Send(mFree, {S("get"), S("name")}, false).Type(), kDataUnhandled) << "only its own messages";
}

}  // namespace
