// Utl: the draw and poll orders and the debug shapes.
#include "render/Utl.h"

#include <cmath>
#include <cstring>
#include <list>

#include "render/Draw.h"
#include "render/Mat.h"
#include "render/Poll.h"
#include "render/Rnd.h"
#include "render/Trans.h"
#include "math/Rot.h"

RndMat* GetMat(RndDrawable* d) {
  std::list<RndMat*> mats;
  d->Mats(mats, false);
  return mats.empty() ? nullptr : mats.front();
}

bool SortDraws(RndDrawable* a, RndDrawable* b) {
  if (a->GetOrder() != b->GetOrder()) return a->GetOrder() < b->GetOrder();
  RndMat* ma = GetMat(a);
  RndMat* mb = GetMat(b);
  if (ma != mb) {
    if (!ma || !mb) return !ma;
    if (ma->Serial() != mb->Serial()) return ma->Serial() < mb->Serial();
  }
  return std::strcmp(a->Name(), b->Name()) < 0;
}

bool SortPolls(const RndPollable* a, const RndPollable* b) {
  static const Symbol kCharTransCopy("CharTransCopy");
  int ka = a->ClassName() == kCharTransCopy ? 0 : 1;
  int kb = b->ClassName() == kCharTransCopy ? 0 : 1;
  if (ka != kb) return ka < kb;
  return std::strcmp(a->Name(), b->Name()) < 0;
}

void UtilDrawSphere(const Vector3& center, float radius, const Cvn::Color& color, int segments) {}

void UtilDrawAxes(const Transform& t, float length, const Cvn::Color& tint) {
  if (!TheRnd) return;
  const Cvn::Color axes[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (int k = 0; k < 3; k++) {
    const Cvn::Color& a = axes[k];
    Cvn::Color c(tint.r + 0.8f * (a.r - tint.r), tint.g + 0.8f * (a.g - tint.g), tint.b + 0.8f * (a.b - tint.b),
                 tint.a + 0.8f * (a.a - tint.a));
    TheRnd->DrawLine(t.v, t.v + t.m[k] * length, c, false);
  }
}

void SetLocalScale(RndTransformable* t, const Vector3& scale) {
  Cvn::Matrix3& m = t->DirtyLocalXfm().m;
  MakeRotMatrix(m.y, m.z, m);
  Scale(scale, m, m);
}

float ConvertFov(float fov, float aspect) { return 2 * std::atan(aspect * std::tan(fov / 2)); }
