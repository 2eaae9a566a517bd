// RndMorph: the weight curves, blending the poses into the target, the saved form, messages and
// properties.
#include "render/Morph.h"

#include <algorithm>

#include "platform/Debug.h"
#include "render/Mesh.h"
#include "script/DataFunc.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/TextStream.h"

// Blends the vertices of several pose meshes into one target mesh. SetFrame reads a pose's weight
// from its key curve through InterpWeight, scales it by the intensity and leaves pose 0 the
// remainder, so the order of the pose list matters. Changing the poses, target or intensity by
// message or property just stores the values; the target's vertices follow at the next SetFrame.
// Save and Load must agree on the order of the fields, and the revision number decides which of
// them Load expects.
RndMorph::RndMorph() : mPoses(this), mTarget(this), mNormals(false), mSpline(false), mIntensity(1.0f) {}

// With a key of 0 at frame 0 and a key of 1 at frame 10, frame 2.5 has t = 0.25: linear gives
// 0.25, spline 3 * 0.0625 - 2 * 0.015625 = 0.15625.
float RndMorph::InterpWeight(const Keys<float, float>& keys, float frame) const {
  const Key<float>* a;
  const Key<float>* b;
  float t;
  keys.Lookup(frame, a, b, t);
  if (!a) return 0;
  if (a == b) return a->value;
  if (!mSpline) return a->value + t * (b->value - a->value);
  if (a->value == 0 && b->value == 0) return 0;
  return a->value + (b->value - a->value) * (3 * t * t - 2 * t * t * t);
}

// Looks at the last key of each curve alone, so it relies on the keys being in frame order. Keys
// that all lie at negative frames still give 0.
float RndMorph::EndFrame() {
  float end = 0;
  for (const Pose& p : mPoses) {
    if (!p.weightKeys.empty()) end = std::max(end, p.weightKeys.back().frame);
  }
  return end;
}

void RndMorph::SetFrame(float frame, float blend) {
  // Comes before the early return, so the base gets the frame even when there is nothing to blend.
  RndAnimatable::SetFrame(frame, blend);
  if (!mTarget || mPoses.empty()) return;
  RndMesh::VertVector& target = mTarget->Verts();
  float remaining = 1;
  // Whether the target already holds a term of the sum. While it does not, the next pose to
  // contribute assigns instead of adding, which saves a pass to clear the vertices.
  bool written = false;
  // A partial blend keeps part of what the target holds: with blend 0.25, three quarters of the
  // old shape stay and the poses add one quarter.
  if (blend != 1) {
    const float keep = 1 - blend;
    for (RndMesh::Vert& v : target) {
      v.pos *= keep;
      if (mNormals) v.norm *= keep;
    }
    written = true;
  }
  // Pose 0 comes last, taking what the others left.
  for (int i = int(mPoses.size()) - 1; i >= 0; i--) {
    const Pose& pose = mPoses[size_t(i)];
    // Skipped before its weight is subtracted, so the share of a pose without a mesh goes to pose
    // 0.
    if (!pose.mesh) continue;
    float w;
    if (i == 0) {
      w = remaining;
    } else {
      w = InterpWeight(pose.weightKeys, frame) * mIntensity;
      // With weights 0.3 and 0.5 at intensity 1, pose 0 gets 0.2; at intensity 2 it gets 1 - 0.6 -
      // 1.0 = -0.6.
      remaining -= w;
    }
    if (w == 0) continue;
    // Blend is applied after the subtraction above. Were a weight of 0.4 halved first, pose 0
    // would be left 0.8 instead of 0.6.
    w *= blend;
    const RndMesh::VertVector& src = pose.mesh->Verts();
    // Keeps both indices in range when the vertex counts differ.
    const int n = std::min(target.size(), src.size());
    if (!written) {
      for (int k = 0; k < n; k++) {
        target[k].pos = src[k].pos * w;
        if (mNormals) target[k].norm = src[k].norm * w;
      }
      written = true;
    } else {
      for (int k = 0; k < n; k++) {
        target[k].pos += src[k].pos * w;
        if (mNormals) target[k].norm += src[k].norm * w;
      }
    }
  }
  // A weighted sum of unit normals is in general not of unit length.
  if (mNormals) {
    for (RndMesh::Vert& v : target) Normalize(v.norm, v.norm);
  }
  mTarget->Sync(RndMesh::kSyncVertPos);
}

// A pose index out of range is ignored without a notice; script messages get theirs from PoseArg.
void RndMorph::SetPoseWeight(int pose, float frame, float weight) {
  if (pose >= 0 && pose < int(mPoses.size())) mPoses[size_t(pose)].weightKeys.Add(weight, frame, true);
}

// ---- Copying and printing ---------------------------------------------------------------------

void RndMorph::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndAnimatable::Copy(from, type);
  // The base parts are copied by now, so a source that is no morph still gives those.
  const RndMorph* m = dynamic_cast<const RndMorph*>(from);
  if (!m) return;
  mPoses = m->mPoses;
  mTarget = m->mTarget.Ptr();
  mNormals = m->mNormals;
  mSpline = m->mSpline;
  mIntensity = m->mIntensity;
}

void RndMorph::Print() {
  TheDebug << "   poses: (size:" << int(mPoses.size()) << ")";
  for (size_t i = 0; i < mPoses.size(); i++) {
    const Pose& p = mPoses[i];
    TheDebug << "\n" << int(i) << "\t" << "mesh:" << (p.mesh ? p.mesh->Name() : "<null>") << " weightKeys:";
    TheDebug << p.weightKeys;
  }
  TheDebug << "\n";
  TheDebug << "   target: " << (mTarget ? mTarget->Name() : "<null>") << "\n";
  TheDebug << "   normals: " << mNormals << "\n";
  TheDebug << "   spline: " << mSpline << "\n";
  TheDebug << "   intensity: " << mIntensity << "\n";
}

// ---- Saved form -------------------------------------------------------------------------------

namespace {
// The oldest weight lists: a count, then per key the weight, two dropped values and the frame.
void ReadOldWeightKeys(BinStream& s, Keys<float, float>& keys) {
  keys.clear();
  uint32_t count = 0;
  s >> count;
  for (uint32_t i = 0; i < count && !s.Fail(); i++) {
    Key<float> k;
    float unused = 0;
    s >> k.value >> unused >> unused >> k.frame;
    // A key cut short by the end of the stream is dropped. Keys are appended as they come,
    // unsorted.
    if (!s.Fail()) keys.push_back(k);
  }
}
}  // namespace

void RndMorph::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  s << uint32_t(mPoses.size());
  for (const Pose& p : mPoses) s << p.mesh << p.weightKeys;
  s << mTarget << mNormals << mSpline << mIntensity;
}

// Fields that a revision lacks keep their present values: revision 2 has the flags but no
// intensity, which stays 1 on a new morph.
void RndMorph::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > 3) Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  mPoses.clear();
  uint32_t count = 0;
  s >> count;
  for (uint32_t i = 0; i < count && !s.Fail(); i++) {
    Pose p = mPoses.MakeElem();
    p.mesh = ReadObjRef<RndMesh>(s, this);
    if (rev < 2) {
      ReadOldWeightKeys(s, p.weightKeys);
    } else {
      s >> p.weightKeys;
    }
    if (!s.Fail()) mPoses.push_back(std::move(p));
  }
  s >> mTarget;
  if (rev > 0) s >> mNormals >> mSpline;
  if (rev > 2) s >> mIntensity;
}

// ---- Messages and properties ------------------------------------------------------------------

int RndMorph::PoseArg(DataArray* msg, int i) {
  int n = msg->Int(i);
  return DataArgIndex(msg, n, int(mPoses.size()), "a morph of %d poses") ? n : -1;
}

DataNode RndMorph::OnSetPoseWeight(DataArray* msg) {
  int p = PoseArg(msg, 2);
  if (p >= 0) SetPoseWeight(p, msg->Float(3), msg->Float(4));
  return DataNode(0);
}

DataNode RndMorph::OnSetPoseMesh(DataArray* msg) {
  int p = PoseArg(msg, 2);
  if (p >= 0) mPoses[size_t(p)].mesh = msg->Obj<RndMesh>(3);
  return DataNode(0);
}

DataNode RndMorph::OnPoseMesh(DataArray* msg) {
  int p = PoseArg(msg, 2);
  return DataNode(p >= 0 ? static_cast<Cvn::Object*>(mPoses[size_t(p)].mesh.Ptr()) : nullptr);
}

namespace {
// A pose count from a script; a negative or absurd one is refused.
bool PoseCount(int n) {
  // 65536 poses are accepted and 65537 refused. Refusing negatives matters as much, since the
  // callers cast the count to size_t, where -1 would become enormous.
  constexpr int kMaxPoses = 1 << 16;
  if (n >= 0 && n <= kMaxPoses) return true;
  TheDebug.Notify(kNoticeRnd, "a morph of %d poses is refused (at most %d)", n, kMaxPoses);
  return false;
}
}  // namespace

BEGIN_HANDLERS(RndMorph)
  HANDLE_ACTION(set_target, mTarget = _msg->Obj<RndMesh>(2))
  HANDLE(set_pose_weight, OnSetPoseWeight)
  HANDLE(set_pose_mesh, OnSetPoseMesh)
  HANDLE_ACTION(set_intensity, mIntensity = _msg->Float(2))
  HANDLE_ACTION(set_num_poses, if (PoseCount(_msg->Int(2))) mPoses.resize(size_t(_msg->Int(2))))
  HANDLE(pose_mesh, OnPoseMesh)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndMorph)
  SYNC_PROP(target, mTarget)
  SYNC_PROP_SET(num_poses, int(mPoses.size()), if (PoseCount(_val.Int())) mPoses.resize(size_t(_val.Int())))
  SYNC_PROP(intensity, mIntensity)
  SYNC_PROP_SET(normals, mNormals ? 1 : 0, mNormals = _val.Int() != 0)
  SYNC_PROP_SET(spline, mSpline ? 1 : 0, mSpline = _val.Int() != 0)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
