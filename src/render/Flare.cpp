// RndFlare: the rectangle, the fade over point-test results, its saved form, copy, messages and
// properties; the state its point tests share.
#include "render/Flare.h"

#include <algorithm>
#include <cmath>

#include "render/Cam.h"
#include "render/DefaultShaderOpts.h"
#include "render/Env.h"
#include "render/Mat.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/TextStream.h"

// Draws a flare from a fade step that moves by one per draw, and shares the test results behind it
// with the renderer. CalcRect sizes the rectangle and leaves its sides in the shared state,
// DrawShowing takes the answer to an earlier point test before queuing the next, and Resolve
// writes that answer from the graphics thread. A result is thus used by a later draw than the one
// that asked for it. Load, Copy and leaving the screen clear the done flags, so the next result
// sets the fade outright.
void FlareTestState::Resolve(bool depthVisible) {
  if (mPointTest) {
    mVisible = depthVisible;
    // Set after mVisible: DrawShowing reads the done flag first, so a draw that sees it set also
    // sees this answer.
    mTestDone = true;
  }
  if (mAreaFade) {
    mTestDone = true;
    // Sides of 12.5 and 10.3 pixels give 128, not 128.75.
    mVisibleArea = std::trunc(mAreaWidth * mAreaHeight);
  }
}

// Equal range ends switch the depth fade off, and a single step makes the flare appear or vanish
// within one draw.
RndFlare::RndFlare()
    : mTest(std::make_shared<FlareTestState>()),
      mSizes(0.1f, 0.1f),
      mMat(this),
      mRange(0, 0),
      mSteps(1),
      mStep(0),
      mRect(0, 0, 0, 0),
      mLastTestDone(false) {}

RndFlare::~RndFlare() {
  if (TheRnd) TheRnd->RemovePointTest(this);
}

// Changes the flag alone and leaves a queued test in place, which is what Load and Copy use.
void RndFlare::SetPointTestFlag(bool on) { mTest->mPointTest = on; }

void RndFlare::SetPointTest(bool on) {
  if (!on && PointTest() && TheRnd) TheRnd->RemovePointTest(this);
  SetPointTestFlag(on);
}

void RndFlare::SetMat(RndMat* mat) { mMat = mat; }

void RndFlare::SetSteps(int steps) {
  steps = std::max(steps, 1);
  if (mStep == mSteps) {
    mStep = steps;
  } else {
    // The property stores any count: none or a negative one has no ratio to scale by.
    mStep = mSteps > 0 ? mStep * (steps / mSteps) : 0;
  }
  mSteps = steps;
}

void RndFlare::Mats(std::list<RndMat*>& mats, bool children) {
  if (!mMat) return;
  mMat->SetShaderOptions(GetDefaultMatShaderOpts(this, mMat));
  mats.push_back(mMat);
}

// ---- The rectangle and the fade -----------------------------------------------------------------

const Cvn::Rect& RndFlare::CalcRect(const Vector2& screen, float& area) {
  float size = mSizes.x;
  RndCam* cam = RndCam::sCurrent;
  if (mSizes.x != mSizes.y && cam) {
    // Full second size when the flare's y axis points straight back at the camera.
    float t = std::max(-Dot(cam->WorldXfm().m.y, WorldXfm().m.y), 0.0f);
    // With sizes 0.1 and 0.3 and t at 0.5, the size is 0.2 of the screen's width.
    size = mSizes.x + t * (mSizes.y - mSizes.x);
  }
  const float sw = float(TheRnd->Width()), sh = float(TheRnd->Height());
  // Square on a display of the configured aspect.
  const float w = size * sw;
  // On a 1280 by 720 screen with a YRatio of 0.5625, size 0.1 gives w 128 and h 128 * 720 / 720 =
  // 128.
  const float h = w * sh / (sw * TheRnd->YRatio());
  mRect = Cvn::Rect(screen.x * sw - w / 2, screen.y * sh - h / 2, w, h);
  // Each side is clipped to the screen. Past an edge a factor turns negative, so the area has
  // meaning only once RectOffscreen has said no, as DrawShowing checks before using it.
  area = (std::min(mRect.x + w, sw) - std::max(mRect.x, 0.0f)) * (std::min(mRect.y + h, sh) - std::max(mRect.y, 0.0f));
  mTest->mAreaWidth = w;
  mTest->mAreaHeight = h;
  return mRect;
}

bool RndFlare::RectOffscreen(const Cvn::Rect& r) const {
  // Written as the test for on screen, so that a rectangle of no numbers (a damaged position) is off.
  return !(r.x + r.w >= 0 && r.y + r.h >= 0 && r.x <= float(TheRnd->Width()) && r.y <= float(TheRnd->Height()));
}

void RndFlare::DrawShowing() {
  RndCam* cam = RndCam::sCurrent;
  if (!cam || !TheRnd) return;
  const Vector3 pos = WorldXfm().v;
  Vector2 screen;
  const float depth = cam->WorldToScreen(pos, screen);
  float area = 0;
  CalcRect(screen, area);
  // Written as a negation so that a depth that is no number also counts as out of view, along with
  // points at or behind the camera.
  if (RectOffscreen(mRect) || !(depth > 0)) {
    mStep = 0;
    mTest->SetVisibleArea(0);
    mTest->SetTestDone(false);
    mLastTestDone = false;
    return;
  }

  bool fresh = false;
  if (PointTest()) {
    const bool done = mTest->TestDone();
    // True when this draw finds an answer and the previous one did not.
    fresh = !mLastTestDone && done;
    mLastTestDone = done;
    mTest->SetTestDone(false);
    TheRnd->TestPoint(pos, this);
  } else {
    // With no test to wait for, the clipped area is used directly and the flare counts as visible,
    // though it still fades in step by step.
    mTest->SetVisibleArea(area);
    mTest->SetVisible(true);
  }

  // A count below 1 (the property keeps any) fades at once rather than dividing by it.
  const int steps = std::max(mSteps, 1);
  const bool visible = mTest->Visible();
  if (fresh) {
    // The first result after coming on screen applies at once.
    mStep = visible ? steps : 0;
  } else {
    // With 4 steps a visible flare goes 0.25, 0.5, 0.75, 1. The clamp also pulls the step back in
    // when the property has lowered the count.
    mStep = std::clamp(mStep + (visible ? 1 : -1), 0, steps);
  }
  float alpha = float(mStep) / float(steps);
  if (AreaFade()) {
    const float whole = mRect.w * mRect.h;
    // Without a point test, a rectangle half on screen has its alpha halved.
    alpha = whole > 0 ? alpha * mTest->VisibleArea() / whole : 0.0f;
  }
  // Returns after the test was queued, so a hidden flare goes on being tested and can fade back
  // in.
  if (!(alpha > 0)) return;

  if (RndMat* mat = mMat) {
    // Full at range.x and gone at range.y: a range of 10 to 50 at depth 20 gives (20 - 50) / (10 -
    // 50) = 0.75. The clamp below handles depths outside it.
    const float fade = mRange.x == mRange.y ? 1.0f : (depth - mRange.y) / (mRange.x - mRange.y);
    const float c = std::clamp(alpha * fade, 0.0f, 1.0f);
    Cvn::Color color(c, c, c);
    if (mat->UseEnviron() && RndEnviron::sCurrent) {
      const Cvn::Color& ambient = RndEnviron::sCurrent->AmbientColor();
      color.Set(c * ambient.r, c * ambient.g, c * ambient.b);
    }
    // The fade travels in the material's own colour, as DrawRect is given plain white. The colour
    // stays there afterwards, so flares sharing a material each set it before drawing.
    mat->SetColor(color);
    if (mat->GetTexGen() == RndMat::kTexGenXfm) {
      // The texture turns as the flare crosses the screen.
      const float a = screen.x - 0.5f;
      Transform xfm = mat->TexXfm();
      // Turns by screen.x - 0.5 radians, so not at all at mid-screen; only the matrix is replaced
      // and the translation stays.
      xfm.m.Set(std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1);
      mat->SetTexXfm(xfm);
    }
  }
  TheRnd->DrawRect(mRect, Cvn::Color(1, 1, 1, 1), mMat, nullptr, nullptr);
}

// ---- Saved form, copy, print --------------------------------------------------------------------

void RndFlare::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  RndDrawable::Save(s);
  s << mMat << mSizes << mRange << int32_t(mSteps) << PointTest();
}

void RndFlare::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // Parts are tested by the revision that added them, in stream order. Below revision 3 a single
  // size serves for both.
  if (rev >= 4) Cvn::Object::Load(s);
  RndTransformable::Load(s);
  RndDrawable::Load(s);
  if (rev >= 1) s >> mMat;
  if (rev >= 3) {
    s >> mSizes;
  } else {
    float size = mSizes.x;
    s >> size;
    mSizes.Set(size, size);
  }
  if (rev >= 2) {
    int32_t steps = mSteps;
    s >> mRange >> steps;
    mSteps = steps;
  }
  if (rev >= 5) {
    bool on = PointTest();
    s >> on;
    SetPointTestFlag(on);
  }
  mTest->SetTestDone(false);
  mLastTestDone = false;
}

void RndFlare::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  RndDrawable::Copy(from, type);
  const RndFlare* f = dynamic_cast<const RndFlare*>(from);
  if (!f || f == this) return;
  mSizes = f->mSizes;
  mMat = f->mMat.Ptr();
  // Values are copied into this flare's own test state. Sharing the pointer instead would let one
  // flare's test answer for the other.
  SetVisible(f->Visible());
  mRange = f->mRange;
  mSteps = f->mSteps;
  SetPointTestFlag(f->PointTest());
  mTest->SetTestDone(false);
  mLastTestDone = false;
}

void RndFlare::Print() {
  TheDebug << "   mat: " << (mMat ? mMat->Name() : "<null>") << "\n";
  TheDebug << "   sizes: " << mSizes << "\n";
  TheDebug << "   range: " << mRange << "\n";
  TheDebug << "   steps: " << mSteps << "\n";
  TheDebug << "   point test: " << PointTest() << "\n";
}

// ---- Messages and properties ------------------------------------------------------------------

DataNode RndFlare::OnSetSteps(DataArray* msg) {
  // Clamps and rescales through SetSteps, whereas the steps property stores its value as given.
  SetSteps(msg->Int(2));
  return DataNode(0);
}

DataNode RndFlare::OnSetPointTest(DataArray* msg) {
  SetPointTest(msg->Int(2) != 0);
  return DataNode(0);
}

BEGIN_HANDLERS(RndFlare)
  HANDLE(set_steps, OnSetSteps)
  HANDLE(set_point_test, OnSetPointTest)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndFlare)
  SYNC_PROP(mat, mMat)
  SYNC_PROP(sizes, mSizes)
  SYNC_PROP(steps, mSteps)
  SYNC_PROP(range, mRange)
  SYNC_PROP_SET(point_test, PointTest() ? 1 : 0, {
    SetPointTestFlag(_val.LiteralInt() != 0);
    if (TheRnd) TheRnd->RemovePointTest(this);
  })
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
