// FreeCamera: flying the world camera from a pad's sticks and buttons.
#include "world/FreeCamera.h"

#include <cmath>

#include "math/Rot.h"
#include "platform/Joypad.h"
#include "render/Cam.h"
#include "render/DOFProc.h"
#include "render/Trans.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "world/WorldDir.h"

namespace {
// Into -pi to pi.
float FreeCameraWrap(float angle) {
  // fmod keeps the sign of its first argument, so a negative remainder is shifted up instead of
  // down. An angle of 4 leaves 0.858 and gives -2.283; -4 leaves -0.858 and gives 2.283.
  float r = std::fmod(angle + 3.14159265f, 6.2831854820251465f);
  return r >= 0 ? r - 3.14159265f : r + 3.14159265f;
}

bool FreeCameraHeld(const JoypadData* pad, int button) { return (pad->mButtons >> button) & 1; }

RndCam* FreeCameraWorldCam() { return TheWorld ? TheWorld->Cam() : nullptr; }
}  // namespace

// The field of view and focal plane set here last only where UpdateFromCamera finds no world
// camera or no depth-of-field processor to read them from.
FreeCamera::FreeCamera(float rotationSpeed, float movementSpeed, int pad)
    : mParent(this),
      mFov(1.2217305f),
      mFrozen(false),
      mPadNum(pad),
      mRotSpeed(rotationSpeed),
      mMoveSpeed(movementSpeed),
      mFocalPlane(1.0f),
      mParentDof{true, true, true} {
  mXfm.Reset();
  UpdateFromCamera();
}

void FreeCamera::UpdateFromCamera() {
  // mXfm is relative to the parent when there is one, so the parent must go before a world
  // transform is stored in it.
  mParent = nullptr;
  if (TheDOFProc) mFocalPlane = TheDOFProc->FocalPlane();
  RndCam* cam = FreeCameraWorldCam();
  if (!cam) return;
  mFov = cam->YFov();
  mXfm = cam->WorldXfm();
  MakeEuler(mXfm.m, mAngles);
}

void FreeCamera::SetParentDof(bool x, bool y, bool z) {
  mParentDof[0] = x;
  mParentDof[1] = y;
  mParentDof[2] = z;
}

void FreeCamera::WorldTransform(Transform& out) {
  RndTransformable* parent = mParent;
  if (!parent) {
    out = mXfm;
    return;
  }
  const Transform& p = parent->WorldXfm();
  if (mParentDof[0] && mParentDof[1] && mParentDof[2]) {
    Multiply(mXfm, p, out);
    return;
  }
  // The axes that do not follow the parent keep this camera's own angle.
  Vector3 euler;
  MakeEuler(p.m, euler);
  if (!mParentDof[0]) euler.x = mAngles.x;
  if (!mParentDof[1]) euler.y = mAngles.y;
  if (!mParentDof[2]) euler.z = mAngles.z;
  Transform frame;
  MakeRotMatrix(euler, frame.m, false);
  // The position follows the parent whichever axes are switched off; only the rotation is chosen
  // axis by axis.
  frame.v = p.v;
  Multiply(mXfm, frame, out);
}

void FreeCamera::Poll() {
  if (mPadNum < 0 || mPadNum >= kNumJoypads) return;
  const JoypadData* pad = JoypadGetPadData(mPadNum);
  if (!pad || !pad->mConnected) return;
  // Milliseconds, to match the speeds. Zero while frozen, which stops the sticks, the roll and the
  // focus, though the camera is still written below.
  float dt = mFrozen ? 0 : TheTaskMgr.DeltaUISeconds() * 1000.0f;
  float lx = pad->mSticks[0][0], ly = pad->mSticks[0][1];
  float rx = pad->mSticks[1][0], ry = pad->mSticks[1][1];

  float k = mRotSpeed * dt;
  // Squaring with the sign kept softens small movements: half stick turns at a quarter of full
  // speed.
  float yaw = k * lx * std::fabs(lx), pitch = k * ly * std::fabs(ly);
  if (yaw != 0) mAngles.z = FreeCameraWrap(mAngles.z - yaw);
  if (pitch != 0) mAngles.x = FreeCameraWrap(mAngles.x + pitch);
  // The rotation is rebuilt from the angles on each poll, so set_rot need only store angles. It
  // comes before the movement, which runs along the new axes.
  MakeRotMatrix(mAngles, mXfm.m, true);

  float s = mMoveSpeed * dt;
  if (FreeCameraHeld(pad, kPadL2)) s *= 0.1f;
  // A cube keeps its sign unaided; half stick gives an eighth of full speed, halved again
  // sideways.
  mXfm.v = mXfm.v + mXfm.m.x * (0.5f * s * rx * rx * rx);
  const Vector3& along = FreeCameraHeld(pad, kPadL1) ? mXfm.m.z : mXfm.m.y;
  mXfm.v = mXfm.v + along * (-s * ry * ry * ry);

  if (FreeCameraHeld(pad, kPadDUp)) {
    // A fixed step for each poll, not scaled by dt.
    mFov += 0.001f;
  } else if (FreeCameraHeld(pad, kPadDDown)) {
    mFov -= 0.001f;
  }
  if (FreeCameraHeld(pad, kPadFaceBottom)) {
    if (FreeCameraHeld(pad, kPadDLeft)) {
      mAngles.y += 0.001f * dt;
    } else if (FreeCameraHeld(pad, kPadDRight)) {
      mAngles.y -= 0.001f * dt;
    }
  } else if (FreeCameraHeld(pad, kPadDLeft)) {
    // Scaling by a power of two halves or doubles the distance for each second held, whatever the
    // frame rate, and keeps its sign.
    mFocalPlane /= std::pow(2.0f, 0.001f * dt);
  } else if (FreeCameraHeld(pad, kPadDRight)) {
    mFocalPlane *= std::pow(2.0f, 0.001f * dt);
  }

  RndCam* cam = FreeCameraWorldCam();
  if (!cam) return;
  Transform world;
  WorldTransform(world);
  cam->SetFrustum(cam->NearPlane(), cam->FarPlane(), mFov);
  // The camera stores a transform local to its own parent, so that parent's world transform is
  // taken out first.
  if (RndTransformable* up = cam->TransParent()) {
    Transform inv;
    Invert(up->WorldXfm(), inv);
    Multiply(world, inv, world);
  }
  cam->SetLocalXfm(world);
  if (TheDOFProc && TheDOFProc->Enabled()) {
    TheDOFProc->Set(cam, mFocalPlane, TheDOFProc->BlurDepth(), TheDOFProc->MaxBlur(), TheDOFProc->MinBlur());
  }
}

// Message arguments start at index 2. set_rot takes degrees, so 90 is stored as about 1.5708;
// set_parent with an object that is not transformable clears the parent.
BEGIN_HANDLERS(FreeCamera)
  HANDLE_ACTION(set_parent, mParent = dynamic_cast<RndTransformable*>(_msg->GetObj(2)))
  HANDLE_ACTION(set_pos, mXfm.v.Set(_msg->Float(2), _msg->Float(3), _msg->Float(4)))
  HANDLE_ACTION(set_rot, mAngles.Set(_msg->Float(2) * 0.01745329f, _msg->Float(3) * 0.01745329f,
                                     _msg->Float(4) * 0.01745329f))
  HANDLE_ACTION(set_parent_dof, SetParentDof(_msg->Int(2) != 0, _msg->Int(3) != 0, _msg->Int(4) != 0))
  HANDLE_ACTION(set_frozen, mFrozen = _msg->Int(2) != 0)
END_HANDLERS

BEGIN_PROPSYNCS(FreeCamera)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
