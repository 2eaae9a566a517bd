// RndFlare ("Flare"): a lens flare: a screen-aligned rectangle drawn with a material at the screen
// position of the flare's world position, sized in screen units, faded by depth, faded in and out
// over a number of frames by whether its point is hidden behind what was drawn, and dimmed by how
// much of the rectangle is on screen. Whether the point is hidden is decided by a point test the
// flare queues with the renderer while it draws, which the back-end resolves against the depth
// buffer once the world is drawn.
#pragma once

#include <atomic>
#include <list>
#include <memory>

#include "math/Geo.h"
#include "math/Vec.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class RndMat;

// What a flare's point tests read of it and write back. The flare holds it, and so does each
// test queued for it, so a test the back-end resolves after the flare has gone writes here and
// reaches nothing freed. The back-end resolves tests on the graphics thread while the main thread
// draws, so every field is atomic.
class FlareTestState {
 public:
  // Ask for a depth test and for an area test.
  bool PointTest() const { return mPointTest; }
  bool AreaFade() const { return mAreaFade; }
  // The rectangle's width and height in pixels, from the flare's last draw.
  float AreaWidth() const { return mAreaWidth; }
  float AreaHeight() const { return mAreaHeight; }

  // The back-end's answer for one test: with a depth test the point's visibility; with an area
  // test the visible area becomes the whole rectangle (its two sides' product, truncated); either
  // marks the test done.
  void Resolve(bool depthVisible);

  bool Visible() const { return mVisible; }
  void SetVisible(bool visible) { mVisible = visible; }
  bool TestDone() const { return mTestDone; }
  void SetTestDone(bool done) { mTestDone = done; }
  float VisibleArea() const { return mVisibleArea; }
  void SetVisibleArea(float area) { mVisibleArea = area; }

 private:
  friend class RndFlare;
  std::atomic<bool> mPointTest{true};
  std::atomic<bool> mAreaFade{true};
  std::atomic<float> mAreaWidth{0};
  std::atomic<float> mAreaHeight{0};
  std::atomic<bool> mVisible{false};
  std::atomic<bool> mTestDone{false};
  std::atomic<float> mVisibleArea{0};
};

class RndFlare : public RndTransformable, public RndDrawable {
  OBJ_CLASS_NAMED("Flare")
  static Cvn::Object* NewObject() { return new RndFlare; }

  static constexpr int kRev = 5;

  RndFlare();
  // Its queued tests leave the renderer's lists; a copy the back-end still holds keeps only the
  // test state.
  ~RndFlare() override;

  // Revision 5: the object, transform and drawable parts, the material, the sizes, the range, the
  // steps, the point-test flag. Every older revision loads; the test flags start cleared.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Highlight() override { RndDrawable::Highlight(); }
  void Print() override;
  // Gives the material the flare's shader options and lists it.
  void Mats(std::list<RndMat*>& mats, bool children) override;
  // Projects the position, queues its point test, steps the fade and draws the rectangle.
  void DrawShowing() override;

  // Turning testing off drops the pending test.
  void SetPointTest(bool on);
  void SetMat(RndMat* mat);
  // At least 1; a fully faded-in flare stays so, any other step is scaled by the whole ratio.
  void SetSteps(int steps);
  void SetSizes(const Vector2& sizes) { mSizes = sizes; }
  void SetRange(const Vector2& range) { mRange = range; }

  // The rectangle in pixels at the screen position (0..1), sized by the sizes and the angle to
  // the camera; area is its part on screen. The rectangle is kept.
  const Cvn::Rect& CalcRect(const Vector2& screen, float& area);
  // Wholly left of, above, right of or below the screen.
  bool RectOffscreen(const Cvn::Rect& rect) const;

  bool PointTest() const { return mTest->mPointTest; }             // "point_test"
  bool AreaFade() const { return mTest->mAreaFade; }
  RndMat* GetMat() const { return mMat; }                           // "mat"
  const Vector2& Sizes() const { return mSizes; }                   // "sizes"
  const Vector2& Range() const { return mRange; }                   // "range"
  int Steps() const { return mSteps; }                              // "steps"
  int Step() const { return mStep; }
  const Cvn::Rect& Rect() const { return mRect; }
  bool Visible() const { return mTest->Visible(); }
  void SetVisible(bool visible) { mTest->SetVisible(visible); }
  bool TestDone() const { return mTest->TestDone(); }
  void SetTestDone(bool done) { mTest->SetTestDone(done); }
  float VisibleArea() const { return mTest->VisibleArea(); }
  // What the renderer's point tests hold of the flare.
  const std::shared_ptr<FlareTestState>& TestState() const { return mTest; }

 private:
  void SetPointTestFlag(bool on);
  DataNode OnSetSteps(DataArray* msg);
  DataNode OnSetPointTest(DataArray* msg);

  std::shared_ptr<FlareTestState> mTest;
  Vector2 mSizes;
  ObjPtr<RndMat> mMat;
  Vector2 mRange;
  int mSteps;
  int mStep;
  Cvn::Rect mRect;
  bool mLastTestDone;
};
