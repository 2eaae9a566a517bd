// The arrangement of a multi-mesh's instances: sorting by distance, shuffling, random
// orientations, grids, moves and scales.
#include <iterator>

#include "math/Quat.h"
#include "math/Rand.h"
#include "math/Rot.h"
#include "render/MultiMesh.h"
#include "render/Utl.h"

namespace {
// The point the sort measures from, while one runs.
Vector3 gXfmSortRay;

bool XfmSort(const RndMultiMesh::Instance& a, const RndMultiMesh::Instance& b) {
  return DistanceSquared(a.xfm.v, gXfmSortRay) < DistanceSquared(b.xfm.v, gXfmSortRay);
}
}  // namespace

void SortXfms(RndMultiMesh* mm, const Vector3& p) {
  gXfmSortRay = p;
  mm->mInstances.sort(XfmSort);
  mm->InvalidateProxies();
}

// The instances not yet moved stay in front, in their order; each pick goes to the back.
void RandomXfms(RndMultiMesh* mm) {
  RndMultiMesh::InstanceList& list = mm->mInstances;
  for (int remaining = list.size(); remaining > 0; remaining--) {
    list.splice(list.end(), std::next(list.begin(), LookRand().Int(0, remaining)));
  }
  mm->InvalidateProxies();
}

void ScrambleXfms(RndMultiMesh* mm) {
  for (RndMultiMesh::Instance& i : mm->mInstances) {
    float r1 = LookRand().Float(-1, 1);
    float r2 = LookRand().Float(-1, 1);
    float r3 = LookRand().Float(-1, 1);
    Vector3 axis;
    Normalize(Vector3(r3, r2, r1), axis);
    Cvn::Quat q;
    q.Set(axis, LookRand().Float(0, 6.283f));
    MakeRotMatrix(q, i.xfm.m);
  }
}

void DistributeXfms(RndMultiMesh* mm, int count, float spacing) {
  if (count < 1) return;
  int n = 0;
  for (RndMultiMesh::Instance& i : mm->mInstances) {
    i.xfm.v += Vector3(float(n % count) * spacing, float(n / count) * spacing, 0);
    n++;
  }
}

void MoveXfms(RndMultiMesh* mm, const Vector3& d) {
  for (RndMultiMesh::Instance& i : mm->mInstances) i.xfm.v += d;
}

void ScaleXfms(RndMultiMesh* mm, const Vector3& s) {
  for (RndMultiMesh::Instance& i : mm->mInstances) Scale(s, i.xfm.m, i.xfm.m);
}
