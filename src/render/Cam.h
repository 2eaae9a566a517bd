// RndCam: the camera: a transformable whose world transform places the eye, with a perspective
// or orthographic frustum, a depth range, the rectangle of the screen it draws into and an
// optional texture it renders into. Camera space looks along +y with +z up; screen coordinates
// run from (0, 0) at the top left to (1, 1) at the bottom right. One camera is current at a time.
#pragma once

#include "math/Geo.h"
#include "math/Mtx.h"
#include "render/Trans.h"

class RndCam : public RndTransformable {
  OBJ_CLASS_NAMED("Cam")
  static Cvn::Object* NewObject() { return new RndCam; }

  RndCam();
  // A current camera that goes leaves none current.
  ~RndCam() override;

  // Revision 12: the object and transform parts, near, far, field of view, the screen
  // rectangle, the z range, the target texture. Older revisions load; values are taken as stored.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Rebuilds the view, the world frustum and the world projections.
  void UpdatedWorldXfm() override;

  // Makes this the current camera, its world transform brought up to date.
  virtual void Select();
  // The depth-buffer value of a camera-space depth; the back-end maps it, the base gives 0.
  virtual unsigned ProjectZ(float depth) { return 0; }

  // Far is held to at most 1000 × near: a new far is lowered, else near is raised.
  void SetFrustum(float nearPlane, float farPlane, float yFov);
  // The projection, its inverse and the local frustum, from the settings and the aspect.
  void UpdateLocal();
  // The texture the camera renders into (any object with "width" and "height"); null for the
  // screen. The aspect follows it.
  void SetTargetTex(Cvn::Object* tex);
  Cvn::Object* TargetTex() const { return mTargetTex; }

  // Normalised screen coordinates of a world point; returns its projected depth (the forward
  // distance for a perspective camera, 0 for an orthographic one).
  float WorldToScreen(const Vector3& world, Vector2& screen) const;
  // The inverse, for a given projected depth.
  void ScreenToWorld(const Vector2& screen, float depth, Vector3& world) const;

  float NearPlane() const { return mNearPlane; }
  float FarPlane() const { return mFarPlane; }
  // The full vertical field of view in radians; 0 is orthographic.
  float YFov() const { return mYFov; }
  const Vector2& ZRange() const { return mZRange; }
  void SetZRange(const Vector2& range) { mZRange = range; }
  const Cvn::Rect& ScreenRect() const { return mScreenRect; }
  void SetScreenRect(const Cvn::Rect& rect);
  const Frustum& LocalFrustum() const { return mLocalFrustum; }
  const Frustum& WorldFrustum() const { return mWorldFrustum; }
  const Transform& ViewXfm() const { return mViewXfm; }
  const Transform& LocalProjectXfm() const { return mLocalProjectXfm; }
  const Transform& WorldProjectXfm() const { return mWorldProjectXfm; }

  static RndCam* sCurrent;

 private:
  DataNode OnSetFrustum(DataArray* msg);

  Transform mViewXfm;
  Transform mLocalProjectXfm;
  Transform mInvLocalProjectXfm;
  Transform mWorldProjectXfm;
  Transform mInvWorldProjectXfm;
  Frustum mLocalFrustum;
  Frustum mWorldFrustum;
  float mNearPlane;
  float mFarPlane;
  float mYFov;
  Vector2 mZRange;
  Cvn::Rect mScreenRect;
  ObjPtr<Cvn::Object> mTargetTex;
};
