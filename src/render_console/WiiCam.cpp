// WiiCam: projection, viewport, scissor and the eye-space view transform.
#include "render_console/WiiCam.h"

#include <algorithm>

#include "math/Geo.h"
#include "render/Env.h"
#include "render/Tex.h"
#include "render_console/WiiEnv.h"
#include "render_console/WiiRnd.h"
#include "sdk/gx/GX.h"
#include "util/ExactCast.h"

const Transform WiiCam::sWiiXfm = {Cvn::Matrix3(Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0)), Vector3(0, 0, 0)};

void WiiCam::Select() {
  RndCam::Select();
  // Targets at most 32 wide are drawn in the strip right of the 608-wide screen.
  float w, h, offset = 0;
  if (RndTex* tex = dynamic_cast<RndTex*>(TargetTex())) {
    w = float(tex->Width());
    h = float(tex->Height());
    if (tex->Width() <= 32) offset = 608;
  } else {
    w = float(TheWiiRnd.InWorld() ? 608 : TheWiiRnd.Width());
    h = float(TheWiiRnd.Height());
  }
  Multiply(ViewXfm(), sWiiXfm, mWiiXfm);

  const Transform& p = LocalProjectXfm();
  const Cvn::Rect& rect = ScreenRect();
  float n = NearPlane(), f = FarPlane();
  Mtx44 m = {};
  bool ortho = YFov() == 0;
  if (ortho) {
    m[3][3] = 1;
    m[2][2] = 1 / (f - n);
    m[2][3] = -n / (f - n);
  } else {
    m[3][2] = -1;
    m[2][2] = 1 - f / (f - n);
    m[2][3] = -(f / (f - n)) * n;
  }
  m[0][0] = p.m.x.x * rect.w;
  m[1][1] = -(p.m.z.y * rect.h);
  m[0][3] = p.v.x;
  m[1][3] = -p.v.y;
  GXSetProjection(m, ortho ? GX_ORTHOGRAPHIC : GX_PERSPECTIVE);

  float vx = rect.x * w + offset, vy = rect.y * h, vw = rect.w * w, vh = rect.h * h;
  GXSetViewport(vx, vy, vw, vh, ZRange().x, ZRange().y);
  // A rectangle reaching past the target's edges (the outer tracks of a row) is cut at them: the
  // scissor holds only pixels that exist.
  const float sx0 = std::clamp(vx, offset, offset + w), sy0 = std::clamp(vy, 0.0f, h);
  const float sx1 = std::min(vx + vw, offset + w), sy1 = std::min(vy + vh, h);
  GXSetScissor(unsigned(sx0), unsigned(sy0), unsigned(std::max(sx1 - sx0, 0.0f)), unsigned(std::max(sy1 - sy0, 0.0f)));
  // The hardware lights are in eye space: they follow the new camera.
  if (WiiEnviron* env = ExactCast<WiiEnviron>(RndEnviron::sCurrent)) env->UpdateLights();
}

unsigned WiiCam::ProjectZ(float z) {
  float n = NearPlane(), f = FarPlane();
  float d = (z * f / (f - n) - f / (f - n) * n) / z;
  const Vector2& range = ZRange();
  return unsigned(16777215.0f * (d * (range.y - range.x) + range.x));
}
