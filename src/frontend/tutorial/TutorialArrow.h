// Tutorial arrows: small animated 3-D arrows that point at something on screen, either an object
// of a scene (TransformTutorialArrow) or one gem slot on the player's track (GemTutorialArrow). An
// arrow stands beside its target at a fixed screen distance, on one of four sides, grows in by
// playing the tutorial scene's "arrow.anim", bobs while shown, and plays it backwards when removed.
// Arrows keep the tutorial clock, so they freeze while the panel is paused. The one "arrow.mesh" of
// the panel's scene is drawn once per arrow, in each arrow's place.
#pragma once

#include "math/Mtx.h"
#include "render/Draw.h"

class RndAnimatable;
class RndCam;
class RndMesh;
class RndTransformable;

// The side the arrow points from: 0 below pointing up, 1 left pointing right, 2 above pointing
// down, 3 right pointing left.
enum ArrowDirection : int { kArrowUp = 0, kArrowRight = 1, kArrowDown = 2, kArrowLeft = 3 };

class TutorialArrow {
 public:
  enum State { kGrowing = 0, kShown = 1, kShrinking = 2, kDone = 3 };
  // Animation frames a second.
  static constexpr float kFps = 15.0f;

  TutorialArrow(ArrowDirection direction, float distance);
  virtual ~TutorialArrow() {}
  TutorialArrow(const TutorialArrow&) = delete;
  TutorialArrow& operator=(const TutorialArrow&) = delete;

  // The target's world transform (only its position is used).
  virtual Transform GetTransform() = 0;
  // The camera the target is seen through; null while it has not been seen.
  virtual RndCam* GetCamera() = 0;

  void FindArt();
  void HandleAspect();
  // Starts shrinking out.
  void Exit();
  bool IsDone() const { return mState == kDone; }
  void HandleState();
  void Draw();
  // The arrow's place on screen beside the target's, in normalised screen units.
  static Vector2 ScreenOffset(ArrowDirection direction);
  static Vector3 PointingAxis(ArrowDirection direction);

  ArrowDirection Direction() const { return mDirection; }
  float AspectFactor() const { return mAspect; }
  int GetState() const { return mState; }
  float BobOffset() const { return mBobOffset; }

 private:
  ArrowDirection mDirection;
  float mDistance;
  float mAspect = 1.0f;
  RndMesh* mMesh = nullptr;
  RndAnimatable* mAnim = nullptr;
  float mStateStart = 0.0f;
  float mBobOffset = 0.0f;
  float mBobPhase = 0.0f;
  int mState = kGrowing;
};

class TransformTutorialArrow : public TutorialArrow {
 public:
  TransformTutorialArrow(RndTransformable* target, ArrowDirection direction, float distance)
      : TutorialArrow(direction, distance), mTarget(target) {}
  void SetCamera(RndCam* cam) { mCam = cam; }
  Transform GetTransform() override;
  // The target's own camera when it draws through one, else the one its pass drew with.
  RndCam* GetCamera() override;
  RndTransformable* Target() const { return mTarget; }

 private:
  RndTransformable* mTarget;
  RndCam* mCam = nullptr;
};

class GemTutorialArrow : public TutorialArrow {
 public:
  GemTutorialArrow(int gem, int slot, ArrowDirection direction, float distance)
      : TutorialArrow(direction, distance), mGem(gem), mSlot(slot) {}
  int GetGemId() const { return mGem; }
  int GetSlot() const { return mSlot; }
  Transform GetTransform() override;
  RndCam* GetCamera() override;

 private:
  int mGem;
  int mSlot;
};

// Drawn in the pass of the arrow's target: hands that pass's camera to the arrow.
class RndDrawCallback : public RndDrawable {
  OBJ_CLASS(RndDrawCallback)
  void DrawShowing() override;
};
