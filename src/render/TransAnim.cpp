// RndTransAnim: evaluating the keys, recording them, the keys owner, the messages, the stored
// record at every revision and copying.
#include "render/TransAnim.h"

#include <algorithm>
#include <cmath>

#include "math/Rot.h"
#include "math/Spline.h"
#include "math/Trig.h"
#include "platform/Debug.h"
#include "render/KeyUtl.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Turns rotation, translation and scale keys into a local transform and poses a target with it.
// SetFrame takes the target's local transform, has MakeTransform blend the keys over it and sets
// it back; SetKey goes the other way and splits the target's local transform into one key per
// list. Evaluation and key editing go through Played(), so the keys and flags in use may belong to
// another animation, while Save and Print show this object's own members. Load brings the layouts
// of older revisions into the same members.
const uint32_t kTransAnimRev = 7;

// Keys in the stored form of revisions below 3: a count, then per key the value's floats, pad
// discarded floats and the frame. The list is replaced when this is the only form stored
// (revision 2) or the count is not 0.
template <class T>
void LoadOldKeys(BinStream& s, int rev, Keys<T, T>& keys, int pad) {
  uint32_t n = 0;
  s >> n;
  // Revisions 0 and 1 have already read the same list in the current form, so an empty old list
  // must not wipe it.
  if (rev != 2 && n == 0) return;
  keys.clear();
  // Keys are added as they arrive: a damaged count allocates no more than the stream holds.
  for (uint32_t i = 0; i < n && !s.Fail(); i++) {
    Key<T> k;
    float unused;
    s >> k.value;
    for (int j = 0; j < pad; j++) s >> unused;
    s >> k.frame;
    // A key cut short by the end of the stream is dropped instead of being added half read.
    if (!s.Fail()) keys.push_back(k);
  }
}

// The rows divided by their lengths; a zero row is left as it is.
void RemoveScale(const Vector3& s, Cvn::Matrix3& m) {
  for (int i = 0; i < 3; i++) {
    if (s[i] != 0) m[i] *= 1 / s[i];
  }
}
}  // namespace

RndTransAnim::RndTransAnim()
    : mTransSpline(false),
      mScaleSpline(false),
      mRotSlerp(false),
      mRotSpline(false),
      mRepeatTrans(false),
      mFollowPath(false),
      mToldNoPeriod(false) {}

// ---- Evaluation -------------------------------------------------------------------------------

void RndTransAnim::MakeTransform(float frame, Transform& xfm, bool whole, float blend) {
  // Keys and flags come from k, perhaps another animation; only the notice flag and the name in
  // the notice are this object's.
  const RndTransAnim* k = Played();
  // The scale blended from is the one the matrix has before the rotation replaces it.
  Vector3 scaleFrom;
  // Without rotation keys the matrix keeps its orientation, and with it the scale it had.
  const bool keepsScale = !k->mScaleKeys.empty() && k->mRotKeys.empty() && !whole;
  // Every later use of scaleFrom requires scale keys and either blend != 1 or keepsScale, the same
  // condition as here. A new use outside it would read a scale that was not measured.
  if (!k->mScaleKeys.empty() && (blend != 1 || keepsScale)) MakeScale(xfm.m, scaleFrom);

  Vector3 tangent(0, 1, 0);
  if (!k->mTransKeys.empty()) {
    Vector3 offset;
    if (k->mRepeatTrans) {
      const Key<Vector3>& first = k->mTransKeys.front();
      const Key<Vector3>& last = k->mTransKeys.back();
      float period = last.frame - first.frame;
      if (period > 0) {
        // With keys from frame 10 to 30, frame 75 gives n = 3, frame 15 and an offset of three
        // times the travel. Rounding down also serves frames before the first key: frame 5 gives n
        // = -1 and frame 25, one travel back.
        float n = std::floor((frame - first.frame) / period);
        // The parameter itself is wrapped, so the rotation and scale keys below are read at the
        // wrapped frame too.
        frame -= n * period;
        offset = (last.value - first.value) * n;
      } else if (!mToldNoPeriod) {
        // One key, or all at one frame: nothing to repeat.
        mToldNoPeriod = true;
        TheDebug.Notify(kNoticeAnim, "%s: its translation repeats over no frames; it plays once", Cvn::PathName(this));
      }
    }
    Vector3 v;
    InterpVector(k->mTransKeys, k->mTransSpline, frame, v, k->mFollowPath ? &tangent : nullptr);
    v += offset;
    if (blend == 1) {
      xfm.v = v;
    } else if (blend != 0) {
      // From x = 10 towards a keyed 30, a blend of 0.25 gives 15.
      xfm.v += (v - xfm.v) * blend;
    }
  } else if (whole) {
    xfm.v.Zero();
  }

  if (!k->mRotKeys.empty()) {
    Cvn::Quat q;
    // The spline flag wins over mRotSlerp, which only chooses between the two ways of
    // interpolating a pair of neighbouring keys.
    if (k->mRotSpline) {
      QuatSpline(k->mRotKeys, frame, q);
    } else {
      const Key<Cvn::Quat>* prev;
      const Key<Cvn::Quat>* next;
      float r;
      k->mRotKeys.Lookup(frame, prev, next, r);
      if (k->mRotSlerp) {
        Interp(prev->value, next->value, r, q);
      } else {
        FastInterp(prev->value, next->value, r, q);
      }
    }
    if (blend != 1) {
      Cvn::Matrix3 m = xfm.m;
      // The scale is divided out of a copy so that the quaternion is made from the rotation alone;
      // xfm.m is still untouched here.
      if (!k->mScaleKeys.empty()) RemoveScale(scaleFrom, m);
      Cvn::Quat current;
      current.Set(m);
      if (k->mRotSlerp || k->mRotSpline) {
        Interp(current, q, blend, q);
      } else {
        FastInterp(current, q, blend, q);
      }
    }
    MakeRotMatrix(q, xfm.m);
  } else if (whole) {
    xfm.m.Identity();
  }

  if (k->mFollowPath && !k->mTransKeys.empty()) {
    // On a path the direction of travel sets the orientation, and rotation keys contribute only
    // their z row as the up vector.
    Vector3 up = k->mRotKeys.empty() ? Vector3(0, 0, 1) : xfm.m.z;
    MakeRotMatrix(tangent, up, xfm.m);
  }

  if (!k->mScaleKeys.empty()) {
    Vector3 s;
    InterpVector(k->mScaleKeys, k->mScaleSpline, frame, s, nullptr);
    if (blend == 0) {
      // Even at blend 0 the scale has to be applied again, because the rotation step may have
      // rebuilt the matrix without it.
      s = scaleFrom;
    } else if (blend != 1) {
      s = scaleFrom + (s - scaleFrom) * blend;
    }
    // The keyed scale replaces the one kept, so that posing a frame twice poses it once.
    if (keepsScale && !k->mFollowPath) RemoveScale(scaleFrom, xfm.m);
    // With a kept scale of 2 and a keyed scale of 3, the division above brings the rows to length
    // 1 and this line to 3. Without it they would reach 6, and 18 at the next call.
    Scale(s, xfm.m, xfm.m);
  }
}

void RndTransAnim::SetFrame(float frame, float blend) {
  // The base class gets the frame even when there is no target to pose.
  RndAnimatable::SetFrame(frame, blend);
  if (!mTarget) return;
  Transform t = mTarget->LocalXfm();
  // With whole false, a channel without keys keeps what the target has. The blend starts from the
  // target's present pose, so repeating a call with a blend between 0 and 1 moves it closer to the
  // keys each time.
  MakeTransform(frame, t, false, blend);
  mTarget->SetLocalXfm(t);
}

float RndTransAnim::StartFrame() {
  RndTransAnim* k = Played();
  // Rotation keys on frames 10 to 40 with the other two lists empty give a start of 0, not 10.
  return std::min({k->mRotKeys.FirstFrame(), k->mTransKeys.FirstFrame(), k->mScaleKeys.FirstFrame()});
}

float RndTransAnim::EndFrame() {
  RndTransAnim* k = Played();
  return std::max({k->mRotKeys.LastFrame(), k->mTransKeys.LastFrame(), k->mScaleKeys.LastFrame()});
}

void RndTransAnim::SetKey(float frame) {
  if (!mTarget) return;
  const Transform& local = mTarget->LocalXfm();
  // The accessors lead to the played lists, so recording on an animation that shares keys changes
  // them for every animation playing them.
  TransKeys().Add(local.v, frame, true);
  // The rotation of the matrix made orthonormal about its y row.
  Cvn::Matrix3 m;
  Normalize(local.m.y, m.y);
  // The y row keeps its direction and the z row only fixes the plane, so shear is dropped: y (0,
  // 2, 0) and z (0, 1, 1) give x (1, 0, 0) and z (0, 0, 1).
  Normalize(Cross(m.y, local.m.z), m.x);
  m.z = Cross(m.x, m.y);
  Cvn::Quat q;
  q.Set(m);
  RotKeys().Add(q, frame, true);
  Vector3 s;
  // Measured on the target's matrix, since the rows of m have been brought to unit length.
  MakeScale(local.m, s);
  ScaleKeys().Add(s, frame, true);
}

void RndTransAnim::Print() {
  RndTransAnim* k = KeysOwner();
  TheDebug << "   trans: " << (mTarget ? mTarget->Name() : "<null>") << "\n";
  TheDebug << "   framesOwner: " << (k ? k->Name() : "<null>") << "\n";
  TheDebug << "   rotKeys: " << mRotKeys << "\n";
  TheDebug << "   transKeys: " << mTransKeys << "\n";
  TheDebug << "   scaleKeys: " << mScaleKeys << "\n";
  TheDebug << "   transSpline: " << mTransSpline << "\n";
  TheDebug << "   scaleSpline: " << mScaleSpline << "\n";
  TheDebug << "   rotSlerp: " << mRotSlerp << "\n";
  TheDebug << "   rotSpline: " << mRotSpline << "\n";
  TheDebug << "   repeatTrans: " << mRepeatTrans << "\n";
  TheDebug << "   followPath: " << mFollowPath << "\n";
}

// ---- Messages and properties ------------------------------------------------------------------

DataNode RndTransAnim::OnSplice(DataArray* msg) {
  SpliceKeys(msg->Obj<RndTransAnim>(2), this, msg->Float(3), msg->Float(4));
  return DataNode(0);
}

DataNode RndTransAnim::OnLinearize(DataArray* msg) {
  float first = 0, last = 0;
  // The last two arguments are optional; without them first and last both stay 0.
  if (msg->Size() > 7) {
    first = msg->Float(6);
    last = msg->Float(7);
  }
  LinearizeKeys(this, msg->Float(2), msg->Float(3) * kDegToRad, msg->Float(4), first, last);
  return DataNode(0);
}

DataNode RndTransAnim::OnAddRotKey(DataArray* msg) {
  Cvn::Quat q;
  // The three angles arrive in degrees and node 5 holds the frame.
  q.Set(Vector3(msg->Float(2), msg->Float(3), msg->Float(4)) * kDegToRad);
  RotKeys().Add(q, msg->Float(5), false);
  return DataNode(0);
}

BEGIN_HANDLERS(RndTransAnim)
  HANDLE_EXPR(trans, static_cast<Cvn::Object*>(mTarget.Ptr()))
  HANDLE(splice, OnSplice)
  HANDLE(linearize, OnLinearize)
  HANDLE_ACTION(set_trans, SetTrans(_msg->Obj<RndTransformable>(2)))
  HANDLE_ACTION(remove_rot_keys, RotKeys().Remove(_msg->Float(2), _msg->Float(3)))
  HANDLE_ACTION(remove_trans_keys, TransKeys().Remove(_msg->Float(2), _msg->Float(3)))
  HANDLE_EXPR(num_trans_keys, int(TransKeys().size()))
  HANDLE_EXPR(num_rot_keys, int(RotKeys().size()))
  HANDLE_EXPR(num_scale_keys, int(ScaleKeys().size()))
  HANDLE_ACTION(add_trans_key,
                TransKeys().Add(Vector3(_msg->Float(2), _msg->Float(3), _msg->Float(4)), _msg->Float(5), false))
  HANDLE(add_rot_key, OnAddRotKey)
  HANDLE_ACTION(add_scale_key,
                ScaleKeys().Add(Vector3(_msg->Float(2), _msg->Float(3), _msg->Float(4)), _msg->Float(5), false))
  HANDLE_ACTION(set_trans_spline, SetTransSpline(_msg->Int(2) != 0))
  HANDLE_ACTION(set_scale_spline, SetScaleSpline(_msg->Int(2) != 0))
  HANDLE_ACTION(set_rot_slerp, SetRotSlerp(_msg->Int(2) != 0))
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndTransAnim)
  SYNC_PROP_SET(keys_owner, static_cast<Cvn::Object*>(mKeysOwner.Ptr()), SetKeysOwner(PropSyncObj<RndTransAnim>(_val)))
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- Copy and the stored record ---------------------------------------------------------------

void RndTransAnim::CopyKeys(const RndTransAnim& played) {
  // Writes this object's own members, not those reached through Played(). The target and the keys
  // owner are not touched here.
  mRotKeys = played.mRotKeys;
  mTransKeys = played.mTransKeys;
  mScaleKeys = played.mScaleKeys;
  mTransSpline = played.mTransSpline;
  mRepeatTrans = played.mRepeatTrans;
  mScaleSpline = played.mScaleSpline;
  mFollowPath = played.mFollowPath;
  mRotSlerp = played.mRotSlerp;
  mRotSpline = played.mRotSpline;
}

void RndTransAnim::Save(BinStream& s) {
  s << kTransAnimRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  // The order must match what Load reads at revision 7. The lists written are this object's own,
  // even when it plays another's.
  s << mTarget << mRotKeys << mTransKeys << mKeysOwner << mTransSpline << mRepeatTrans << mScaleKeys << mScaleSpline
    << mFollowPath << mRotSlerp << mRotSpline;
}

void RndTransAnim::Load(BinStream& s) {
  uint32_t r = 0;
  s >> r;
  // Compared while still unsigned: a huge value converted to int first could turn negative and
  // pass for an old revision.
  if (r > kTransAnimRev) {
    TheDebug.Notify(kNoticeAnim, "%s: revision %d is newer than %d; it is read as %d", Cvn::PathName(this), int(r),
                    int(kTransAnimRev), int(kTransAnimRev));
    r = kTransAnimRev;
  }
  const int rev = int(r);
  if (rev > 4) Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  // Older records hold a drawable part here, which must be read past to keep the stream in step.
  if (rev < 6) RndDrawable::DumpLoad(s);
  s >> mTarget;
  if (rev != 2) s >> mRotKeys >> mTransKeys;
  SetKeysOwner(ReadObjRef<RndTransAnim>(s, this));
  if (rev < 3) {
    // The old form stores translation before rotation, the reverse of the current order, with 9
    // and 11 floats to discard per key.
    LoadOldKeys(s, rev, mTransKeys, 9);
    LoadOldKeys(s, rev, mRotKeys, 11);
    uint32_t unused = 0;
    s >> unused;
  }
  if (rev > 3) {
    s >> mTransSpline;
  } else {
    uint32_t spline = 0;
    s >> spline;
    mTransSpline = spline != 0;
  }
  s >> mRepeatTrans;
  if (rev > 3) {
    // Scale keys by revision: 0 has none, 1 has the current form followed by the old one, 2 only
    // the old one, 3 and later only the current one. The spline flag is 32 bits wide before
    // revision 4.
    s >> mScaleKeys >> mScaleSpline;
  } else if (rev > 0) {
    if (rev != 2) s >> mScaleKeys;
    if (rev < 3) LoadOldKeys(s, rev, mScaleKeys, 9);
    uint32_t spline = 0;
    s >> spline;
    mScaleSpline = spline != 0;
  }
  if (rev > 1) {
    s >> mFollowPath;
  } else {
    RndTransAnim* k = Played();
    // Revisions 0 and 1 store no such flag, so it is derived: three translation keys without
    // rotation keys follow the path, a single key does not. The keys owner must be set by now,
    // because Played() depends on it.
    mFollowPath = k->mRotKeys.empty() && k->mTransKeys.size() > 1;
  }
  if (rev > 3) s >> mRotSlerp;
  if (rev > 6) s >> mRotSpline;
}
