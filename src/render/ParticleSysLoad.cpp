// RndParticleSys: the saved form at every revision with its conversions, copying, the script
// messages and the properties.
#include <algorithm>
#include <cstring>

#include "math/Trig.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/ParticleSys.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"

// ---- Saved form -------------------------------------------------------------------------------

void RndParticleSys::Save(BinStream& s) {
  // The revision goes first because Load picks each later read by it. From here on the order of
  // the writes is the file format: a new field needs a higher kRev and a matching check in Load at
  // the same place.
  s << kRev;
  // The object part appears twice in the format. Load reads one at revisions 23 to 27 and two from
  // 28 on, so dropping either call would shift each field after it.
  Cvn::Object::Save(s);
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  RndTransformable::Save(s);
  RndDrawable::Save(s);
  // The integer fields are cast to int32_t to fix their size in the file, and Load reads them back
  // through int32_t locals. mPreserve comes last because it decides whether particle records
  // follow.
  s << mLife << mScreenAspect << mBoxExtent1 << mBoxExtent2 << mSpeed << mPitch << mYaw << mEmitRate
    << int32_t(mMaxBurst) << mTimeBetween << mPeakRate << mDuration << mStartSize << mDeltaSize << mStartColorLow
    << mStartColorHigh << mEndColorLow << mEndColorHigh << mBounce << mForceDir << mMat << int32_t(mType)
    << mGrowRatio << mShrinkRatio << mMidColorRatio << mMidColorLow << mMidColorHigh << int32_t(mMaxParticles)
    << mBubblePeriod << mBubbleSize << mBubble << mSpin << mRPM << mRPMDrag << mRandomDirection << mDrag
    << mStartOffset << mEndOffset << mVelocityAlign << mStretchWithVelocity << mConstantArea << mStretchScale
    << mPerspective << mRelativeMotion << mRelativeParent << mMesh << int32_t(mSubSamples) << mFrameDrive
    << mPauseOffscreen << mPreSpawn << mPreserve;
  // Only a preserving system stores its live particles. mNumActive has to equal the length of the
  // active list, since LoadParticles takes as many records as the count says.
  if (mPreserve) {
    s << int32_t(mNumActive);
    for (const RndParticle* p = mActiveParticles; p; p = p->next) {
      s << p->pos << p->invLife << p->col << p->size;
    }
  }
  // Saving changes the object as well: the pending pre-spawn is set again from mPreSpawn, as it is
  // after a load or a full copy.
  mPreSpawnPending = mPreSpawn;
}

// Turns an old bounce plane, the points x with Dot(n, x) + d = 0, into a transform with the normal
// as its z axis, and makes that transform mBounce. Load calls it for revisions 2 to 25 when the
// plane was switched on. With n = (0, 0, 1) and d = -5 the transform sits at (0, 0, 5) and its x
// and y axes are the world's.
void RndParticleSys::MakeBounceTrans(const Vector3& n, float d) {
  ObjectDir* dir = Dir();
  // The new transform is named into the directory, so without one it is not made. The load itself
  // goes on, with mBounce as it was.
  if (!dir) {
    TheDebug.Notify(kNoticeAnim, "%s: an old bounce plane needs the system's directory; it is dropped",
                    Cvn::PathName(this));
    return;
  }
  // Edit mode covers just the creation, and it is switched off before the null check so that a
  // failed creation does not leave it on.
  TheLoadMgr.SetEditMode(true);
  RndTransformable* t = dynamic_cast<RndTransformable*>(Cvn::Object::NewObject("Trans"));
  TheLoadMgr.SetEditMode(false);
  if (!t) return;
  t->SetName(MakeString("%s_bounce.trans", FileGetBase(Name())), dir);
  Transform w;
  // The x axis is built first, at right angles to the normal and to the world's y axis. The y axis
  // then comes from z and x, so the two lines can't be swapped.
  w.m.z = n;
  Normalize(Cross(Vector3(0, 1, 0), n), w.m.x);
  Normalize(Cross(n, w.m.x), w.m.y);
  // The point of the plane nearest the origin; a plane without a normal has none.
  float nn = Dot(n, n);
  // Dividing by the squared length lets the normal have any length: n = (0, 0, 2) with d = -10
  // gives nn = 4 and a factor of 2.5, so the point is again (0, 0, 5). A zero normal gives the
  // origin instead of a division by zero.
  w.v = nn != 0 ? n * (-d / nn) : Vector3();
  t->SetWorldXfm(w);
  mBounce = t;
}

// Reads the records that Save wrote for the active list into particles taken from the pool. The
// pool must therefore be set up before the call, as Load does. A count of zero or less reads
// nothing.
void RndParticleSys::LoadParticles(BinStream& s, int count) {
  for (int i = 0; i < count; i++) {
    Vector3 pos;
    float invLife = 0, size = 0;
    Cvn::Color col;
    // The whole record is read and the stream checked before a particle is taken, so data that
    // ends early does not leave a half-filled particle in the active list.
    s >> pos >> invLife >> col >> size;
    if (s.Fail()) return;
    // Past the pool the particle is read and dropped.
    RndParticle* p = AllocParticle();
    // The loop goes on instead of stopping: if the pool yields 100 particles for a count of 120,
    // the last 20 records are still consumed and the stream stays in step for whatever is read
    // next.
    if (!p) continue;
    // The record has no velocity, middle colour, angle or swing arm. They are zeroed here so that
    // a particle does not start with values left from an earlier use.
    p->vel.Zero();
    p->invMidColLen = 0;
    p->angle = 0;
    p->swingArm = 0;
    p->pos = pos;
    p->invLife = invLife;
    p->col = col;
    p->size = size;
  }
}

// Reads every revision in one pass, with each field guarded by the revisions that stored it. A
// field the file lacks mostly keeps the value the object already has, while data no longer used is
// read and dropped to keep the stream in step. Type, pool size, relative motion and sub-samples
// are gathered in locals and applied through their setters once their partners are known.
void RndParticleSys::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  // Only the low 16 bits are the revision: a word of 0x00010025 is read as revision 37.
  const uint32_t rev = word & 0xFFFF;
  if (rev >= 23) Cvn::Object::Load(s);
  if (rev >= 28) Cvn::Object::Load(s);
  // Revision 0 has no base-class parts, so its fields follow the revision word directly.
  if (rev >= 1) {
    RndAnimatable::Load(s);
    RndTransformable::Load(s);
    RndDrawable::Load(s);
  }
  s >> mLife;
  if (rev >= 36) s >> mScreenAspect;
  s >> mBoxExtent1 >> mBoxExtent2 >> mSpeed >> mPitch >> mYaw >> mEmitRate;
  if (rev >= 33) {
    int32_t bursts = 0;
    s >> bursts >> mTimeBetween >> mPeakRate >> mDuration;
    mMaxBurst = bursts;
  }
  s >> mStartSize;
  if (rev >= 16) s >> mDeltaSize;
  s >> mStartColorLow >> mStartColorHigh >> mEndColorLow >> mEndColorHigh;
  // The bounce has had three forms: an object reference from revision 26, one plane with an on/off
  // flag from 2 to 25, and before that a counted list of planes, which is read and dropped.
  if (rev >= 26) {
    s >> mBounce;
  } else if (rev >= 2) {
    bool plane = false;
    s >> plane;
    Vector3 n;
    float d = 0;
    // From revision 12 the plane is a normal and a distance. Earlier ones give a point and a
    // normal, and d follows because the point must satisfy Dot(n, point) + d = 0: the point (0, 0,
    // 5) with the normal (0, 0, 1) gives d = -5.
    if (rev >= 12) {
      s >> n >> d;
    } else {
      Vector3 point;
      s >> point >> n;
      d = -Dot(n, point);
    }
    // The plane's numbers are read even when the flag is off, since they are in the file either
    // way. The check for failure keeps a cut-off plane from creating an object.
    if (plane && !s.Fail()) MakeBounceTrans(n, d);
  } else {
    uint32_t planes = 0;
    s >> planes;
    // The count comes from the stream, so the loop also ends as soon as a read fails and does not
    // run on to a count the data can't fill.
    for (uint32_t i = 0; i < planes && !s.Fail(); i++) {
      float discard[4];
      s >> discard[0] >> discard[1] >> discard[2] >> discard[3];
    }
  }
  s >> mForceDir >> mMat;
  // Revision 24 alone has a material name after the reference. It counts only when the reference
  // gave no material and the name is not empty.
  if (rev == 24) {
    char name[128];
    s.ReadString(name, sizeof(name));
    if (!mMat && name[0] && !s.Fail()) mMat = LookupOrCreateMat(name, Dir());
  }
  // The type waits in a local until the pool is built further down. Files before revision 18 do
  // not have it and keep the object's present type.
  int32_t type = mType;
  if (rev >= 18) {
    s >> type >> mGrowRatio >> mShrinkRatio >> mMidColorRatio >> mMidColorLow >> mMidColorHigh;
  }
  int32_t ignored = 0;
  // Up to revision 12 an unused integer stands before the pool size, and from 3 to 12 another
  // stands after it.
  if (rev <= 12) s >> ignored;
  int32_t max = 0;
  s >> max;
  if (rev >= 3 && rev <= 12) s >> ignored;
  if (rev >= 4) s >> mBubblePeriod >> mBubbleSize >> mBubble;
  if (rev >= 30) s >> mSpin >> mRPM >> mRPMDrag;
  if (rev >= 37) s >> mRandomDirection;
  if (rev >= 30) s >> mDrag;
  if (rev >= 32) {
    s >> mStartOffset >> mEndOffset >> mVelocityAlign >> mStretchWithVelocity >> mConstantArea >> mStretchScale;
  }
  if (rev >= 34) s >> mPerspective;
  // Revisions 5 to 14 kept the depth setting as a flag of the system. It is handed to the material
  // as z_mode, which affects everything that uses that material. Without a material the flag is
  // still read, then dropped.
  if (rev >= 5 && rev <= 14) {
    bool zbuffer = false;
    s >> zbuffer;
    if (mMat) mMat->SetProperty(Symbol("z_mode"), DataNode(zbuffer ? RndMat::kZModeTransparent : RndMat::kZModeDisable));
  }
  // This string and the two values below, a flag at revision 8 and an integer at 13, are read only
  // to get past them.
  if (rev >= 6 && rev <= 16) {
    char junk[128];
    s.ReadString(junk, sizeof(junk));
  }
  if (rev == 8) {
    bool junk = false;
    s >> junk;
  }
  if (rev == 13) s >> ignored;
  // Revisions 13 to 19 stored relative motion as a flag, which becomes 1 or 0; from 20 on it is a
  // float. Files before 13 keep the present value.
  float relative = mRelativeMotion;
  if (rev >= 20) {
    s >> relative;
  } else if (rev >= 13) {
    bool on = false;
    s >> on;
    relative = on ? 1.0f : 0.0f;
  }
  RndTransformable* parent = mRelativeParent;
  // The parent goes through a local because SetRelativeMotion takes motion and parent together.
  // Before revision 27 the present parent is simply passed back.
  if (rev >= 27) parent = ReadObjRef<RndTransformable>(s, this);
  SetRelativeMotion(relative, parent);
  if (rev >= 19) s >> mMesh;
  int32_t subSamples = mSubSamples;
  // The sub-sample count is in the file at revision 21, missing from 22 to 30 and there again from
  // 31, which is why the test has two parts.
  if (rev == 21 || rev >= 31) s >> subSamples;
  SetSubSamples(subSamples);
  // Unlike most fields, frame drive, off-screen pause and pre-spawn are first set to a default, so
  // loading an older file over a used object does not keep that object's earlier flags.
  mFrameDrive = true;
  if (rev >= 28) s >> mFrameDrive;
  mPauseOffscreen = false;
  if (rev >= 35) s >> mPauseOffscreen;
  mPreSpawn = false;
  if (rev >= 29) s >> mPreSpawn;
  mPreSpawnPending = mPreSpawn;
  if (rev >= 11) s >> mPreserve;
  // The pool is built this late because it needs both the size and the type. For a preserving
  // system the order is fixed: read the count, build the pool, then let LoadParticles fill it.
  if (rev >= 11 && mPreserve) {
    int32_t count = 0;
    s >> count;
    SetPersistentPool(max, Type(type));
    LoadParticles(s, count);
  } else {
    SetPool(max, Type(type));
  }
  mAccountForTripleBuffer = true;
  mPauseOffset = 0;
  // The frame is taken after RndAnimatable has loaded its part, so the system starts from its
  // present frame and not from one before the load.
  mLastFrame = GetFrame();
}

// ---- Copying ----------------------------------------------------------------------------------

void RndParticleSys::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  Cvn::Object::Copy(from, type);
  RndAnimatable::Copy(from, type);
  RndTransformable::Copy(from, type);
  RndDrawable::Copy(from, type);
  // A source of another class still has its base parts copied above. Copying an object onto itself
  // stops here, before SetPool could touch the very particles being read.
  const RndParticleSys* p = dynamic_cast<const RndParticleSys*>(from);
  if (!p || p == this) return;
  // This block stands before the content-only return, so live particles are carried over by that
  // kind of copy too. The pool takes the source's size and type, and copying stops early if no
  // further particle can be had.
  mPreserve = p->mPreserve;
  if (mPreserve) {
    SetPool(p->mMaxParticles, p->mType);
    for (const RndParticle* src = p->mActiveParticles; src; src = src->next) {
      RndParticle* dst = AllocParticle();
      if (!dst) break;
      // The plain fields from the colour to the swing arm; the links stay the new record's.
      std::memcpy(static_cast<void*>(dst), src, offsetof(RndParticle, prev));
    }
  }
  mLastFrame = GetFrame();
  // A content-only copy ends here, with the base parts, the preserve flag, any live particles and
  // the last frame done. The settings below stay as they were.
  if (type == kCopyContentOnly) return;
  mLife = p->mLife;
  mScreenAspect = p->mScreenAspect;
  mBoxExtent1 = p->mBoxExtent1;
  mBoxExtent2 = p->mBoxExtent2;
  mSpeed = p->mSpeed;
  mPitch = p->mPitch;
  mYaw = p->mYaw;
  mEmitRate = p->mEmitRate;
  mMaxBurst = p->mMaxBurst;
  mTimeBetween = p->mTimeBetween;
  mPeakRate = p->mPeakRate;
  mDuration = p->mDuration;
  mStartSize = p->mStartSize;
  mDeltaSize = p->mDeltaSize;
  mStartColorLow = p->mStartColorLow;
  mStartColorHigh = p->mStartColorHigh;
  mEndColorLow = p->mEndColorLow;
  mEndColorHigh = p->mEndColorHigh;
  mBounce = p->mBounce.Ptr();
  mForceDir = p->mForceDir;
  mMat = p->mMat.Ptr();
  mGrowRatio = p->mGrowRatio;
  mShrinkRatio = p->mShrinkRatio;
  mMidColorRatio = p->mMidColorRatio;
  mMidColorLow = p->mMidColorLow;
  mMidColorHigh = p->mMidColorHigh;
  mBubblePeriod = p->mBubblePeriod;
  mBubbleSize = p->mBubbleSize;
  mBubble = p->mBubble;
  mSpin = p->mSpin;
  mRPM = p->mRPM;
  mRPMDrag = p->mRPMDrag;
  mRandomDirection = p->mRandomDirection;
  mDrag = p->mDrag;
  mStartOffset = p->mStartOffset;
  mEndOffset = p->mEndOffset;
  mVelocityAlign = p->mVelocityAlign;
  mStretchWithVelocity = p->mStretchWithVelocity;
  mConstantArea = p->mConstantArea;
  mStretchScale = p->mStretchScale;
  mPerspective = p->mPerspective;
  mMesh = p->mMesh.Ptr();
  mFrameDrive = p->mFrameDrive;
  mPauseOffscreen = p->mPauseOffscreen;
  mPreSpawn = p->mPreSpawn;
  mPreSpawnPending = mPreSpawn;
  mPauseOffset = 0;
  mOwnFrame = 0;
  // A preserving system built and filled its pool above, so SetPool must not run again over the
  // copied particles.
  if (!mPreserve) SetPool(p->mMaxParticles, p->mType);
  // A source that is its own relative parent gives a copy that is its own parent too; otherwise
  // the copy would stay tied to the source.
  RndTransformable* parent = p->mRelativeParent.Ptr() == p ? this : p->mRelativeParent.Ptr();
  SetRelativeMotion(p->mRelativeMotion, parent);
  SetSubSamples(p->mSubSamples);
}

// ---- Messages ---------------------------------------------------------------------------------

namespace {
// Four floats of an array argument; false, with the notice of the mismatch, when it is none.
bool ColorArg(DataArray* msg, int i, Cvn::Color& out) {
  DataArray* a = msg->Array(i);
  if (!a) return false;
  out.Set(a->Float(0), a->Float(1), a->Float(2), a->Float(3));
  return true;
}

// A packed colour (red in the low byte) and a separate alpha.
Cvn::Color PackedColor(int packed, float alpha) {
  Cvn::Color c = UnpackColor(packed);
  c.a = alpha;
  return c;
}
}  // namespace

// The message's own arguments start at index 2. Both arrays are read before a setter is called, so
// a bad second array leaves both colours unchanged.
DataNode RndParticleSys::OnSetColor(DataArray* msg, bool start) {
  Cvn::Color low, high;
  if (!ColorArg(msg, 2, low) || !ColorArg(msg, 3, high)) return DataNode(0);
  if (start) {
    SetStartColor(low, high);
  } else {
    SetEndColor(low, high);
  }
  return DataNode(0);
}

// The two packed colours come first and their alphas after them: arguments 2 and 4 make the low
// colour, 3 and 5 the high one. A packed 0x0000FF with an alpha of 0.5 is red at alpha 0.5.
DataNode RndParticleSys::OnSetColorInt(DataArray* msg, bool start) {
  Cvn::Color low = PackedColor(msg->Int(2), msg->Float(4));
  Cvn::Color high = PackedColor(msg->Int(3), msg->Float(5));
  if (start) {
    SetStartColor(low, high);
  } else {
    SetEndColor(low, high);
  }
  return DataNode(0);
}

// Adds one amount to both ends of the rate range, each held at zero or above, and returns 1 once
// both are zero. From (2, 5), adding -3 gives (0, 2) and returns 0; adding -3 again gives (0, 0)
// and returns 1, so a script fading the rate out can tell when it is done.
DataNode RndParticleSys::OnAddEmitRate(DataArray* msg) {
  float delta = msg->Float(2);
  mEmitRate.x = std::max(mEmitRate.x + delta, 0.0f);
  mEmitRate.y = std::max(mEmitRate.y + delta, 0.0f);
  return DataNode(mEmitRate.x == 0 && mEmitRate.y == 0 ? 1 : 0);
}

// The second argument is optional and counts as false when left out; the size is checked before
// index 3 is read.
DataNode RndParticleSys::OnLaunchParts(DataArray* msg) {
  bool now = msg->Size() > 3 && msg->Int(3) != 0;
  ExplicitParticles(msg->Int(2), now);
  return DataNode(0);
}

// The drag takes the third argument too, as the spin's own setting has always done.
DataNode RndParticleSys::OnSetRotate(DataArray* msg) {
  mSpin = msg->Int(2) != 0;
  mRPM.Set(msg->Float(3), msg->Float(4));
  mRPMDrag = msg->Float(4);
  return DataNode(0);
}

// Takes four floats: the range of the start offset, then the range of the end offset.
DataNode RndParticleSys::OnSetSwingArm(DataArray* msg) {
  mStartOffset.Set(msg->Float(2), msg->Float(3));
  mEndOffset.Set(msg->Float(4), msg->Float(5));
  return DataNode(0);
}

DataNode RndParticleSys::OnSetAlignment(DataArray* msg) {
  mVelocityAlign = msg->Int(2) != 0;
  mStretchWithVelocity = msg->Int(3) != 0;
  mConstantArea = msg->Int(4) != 0;
  mStretchScale = msg->Float(5);
  return DataNode(0);
}

DataNode RndParticleSys::OnSetPos(DataArray* msg) {
  mBoxExtent1.Set(msg->Float(2), msg->Float(3), msg->Float(4));
  mBoxExtent2.Set(msg->Float(5), msg->Float(6), msg->Float(7));
  return DataNode(0);
}

// In set_burst_interval the outer parentheses make the two assignments one macro argument; without
// them the preprocessor would split at the comma. set_relative_parent passes the present motion
// back, because the setter takes both values.
BEGIN_HANDLERS(RndParticleSys)
  HANDLE_EXPR(hi_emit_rate, std::max(mEmitRate.x, mEmitRate.y))
  HANDLE_EXPR(set_start_color, OnSetColor(_msg, true))
  HANDLE_EXPR(set_end_color, OnSetColor(_msg, false))
  HANDLE_EXPR(set_start_color_int, OnSetColorInt(_msg, true))
  HANDLE_EXPR(set_end_color_int, OnSetColorInt(_msg, false))
  HANDLE_ACTION(set_emit_rate, SetEmitRate(_msg->Float(2), _msg->Float(3)))
  HANDLE(add_emit_rate, OnAddEmitRate)
  HANDLE_ACTION(set_burst_interval, (mMaxBurst = _msg->Int(2), mTimeBetween.Set(_msg->Float(3), _msg->Float(4))))
  HANDLE_ACTION(set_burst_peak, mPeakRate.Set(_msg->Float(2), _msg->Float(3)))
  HANDLE_ACTION(set_burst_length, mDuration.Set(_msg->Float(2), _msg->Float(3)))
  HANDLE_ACTION(launch_part, ExplicitParticles(1, false))
  HANDLE(launch_parts, OnLaunchParts)
  HANDLE_ACTION(set_life, SetLife(_msg->Float(2), _msg->Float(3)))
  HANDLE_ACTION(set_speed, SetSpeed(_msg->Float(2), _msg->Float(3)))
  HANDLE(set_rotate, OnSetRotate)
  HANDLE(set_swing_arm, OnSetSwingArm)
  HANDLE_ACTION(set_drag, mDrag = _msg->Float(2))
  HANDLE(set_alignment, OnSetAlignment)
  HANDLE_ACTION(set_start_size, SetStartSize(_msg->Float(2), _msg->Float(3)))
  HANDLE_ACTION(set_mat, SetMat(_msg->Obj<RndMat>(2)))
  HANDLE(set_pos, OnSetPos)
  HANDLE_ACTION(set_mesh, SetMesh(_msg->Obj<RndMesh>(2)))
  HANDLE_EXPR(active_particles, mNumActive > 0 ? 1 : 0)
  HANDLE_EXPR(max_particles, mMaxParticles)
  HANDLE_ACTION(set_relative_parent, SetRelativeMotion(mRelativeMotion, _msg->Obj<RndTransformable>(2)))
  HANDLE_ACTION(clear_all_particles, FreeAllParticles())
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// ---- Properties -------------------------------------------------------------------------------

bool AngleVectorSync(Vector2& v, DataNode& val, DataArray* path, int i, PropOp op) {
  // A path that ends at the vector itself is accepted, but val is neither read nor written. Only
  // the x and y below it carry a value.
  if (i == path->Size()) return true;
  if (i + 1 != path->Size() || !ScalarOp(op)) return false;
  static const Symbol kX("x"), kY("y");
  Symbol key = Cvn::PathKey(path, i);
  float* f = key == kX ? &v.x : key == kY ? &v.y : nullptr;
  if (!f) return false;
  // The members hold radians and scripts see degrees: writing 90 stores about 1.5708, and reading
  // that gives 90 again. Save and Load move the radians unconverted.
  if (op == kPropGet) {
    val = DataNode(*f * 57.2957763671875f);
  } else {
    *f = val.Float() * 0.01745329238474369f;
  }
  return true;
}

namespace {
// An alpha of a colour as a property of its own.
bool AlphaSync(Cvn::Color& c, DataNode& val, DataArray* path, int i, PropOp op) {
  return PropSync(c.a, val, path, i, op);
}

// A flag: reads 0 or 1, any non-zero value writes true.
bool FlagSync(bool& b, DataNode& val, DataArray* path, int i, PropOp op) {
  // A flag has no parts, so the path must end here, and operations that ScalarOp refuses are
  // turned down.
  if (i != path->Size() || !ScalarOp(op)) return false;
  if (op == kPropGet) {
    val = DataNode(b ? 1 : 0);
  } else {
    b = val.Int() != 0;
  }
  return true;
}
}  // namespace

// The matched name is the path element at _i, so the rest of the path starts at _i + 1. The return
// leaves the whole property function, which ends the search at the first match.
#define SYNC_FLAG(name, member)                               \
  {                                                           \
    OBJ_NAME_MATCHES(name) {                                  \
      return FlagSync(member, _val, _prop, _i + 1, _op);      \
    }                                                         \
  }
// Only a set writes through the setter; every other operation reads.
#define SYNC_PROP_SETTER(name, getExpr, setStmt)              \
  {                                                           \
    OBJ_NAME_MATCHES(name) {                                  \
      if (_i + 1 != _prop->Size()) return false;              \
      if (_op == kPropSet) {                                  \
        setStmt;                                              \
      } else {                                                \
        _val = DataNode(getExpr);                             \
      }                                                       \
      return true;                                            \
    }                                                         \
  }

// Plain members are synced in place. Those with a setter go through it, so that the pool, relative
// motion and similar state are updated along with the number. max_parts passes the present type to
// SetPool, as that call takes size and type together.
BEGIN_PROPSYNCS(RndParticleSys)
  SYNC_PROP(mat, mMat)
  SYNC_PROP_SETTER(max_parts, mMaxParticles, SetPool(_val.Int(), mType))
  SYNC_PROP(emit_rate, mEmitRate)
  SYNC_PROP(screen_aspect, mScreenAspect)
  SYNC_PROP(life, mLife)
  SYNC_PROP(speed, mSpeed)
  SYNC_PROP(start_size, mStartSize)
  SYNC_PROP(delta_size, mDeltaSize)
  SYNC_PROP(force_dir, mForceDir)
  SYNC_PROP(bounce, mBounce)
  SYNC_PROP(start_color_low, mStartColorLow)
  SYNC_PROP(start_color_high, mStartColorHigh)
  { OBJ_NAME_MATCHES(start_alpha_low) return AlphaSync(mStartColorLow, _val, _prop, _i + 1, _op); }
  { OBJ_NAME_MATCHES(start_alpha_high) return AlphaSync(mStartColorHigh, _val, _prop, _i + 1, _op); }
  // A colour and its alpha are two properties over one member: end_alpha_low changes only the
  // alpha of mEndColorLow, while end_color_low reaches the colour itself.
  SYNC_PROP(end_color_low, mEndColorLow)
  SYNC_PROP(end_color_high, mEndColorHigh)
  { OBJ_NAME_MATCHES(end_alpha_low) return AlphaSync(mEndColorLow, _val, _prop, _i + 1, _op); }
  { OBJ_NAME_MATCHES(end_alpha_high) return AlphaSync(mEndColorHigh, _val, _prop, _i + 1, _op); }
  // The preserve flag is stored directly. fancy, on the other hand, is the particle type as an
  // integer, and setting it runs SetPool with the present pool size, the counterpart of max_parts.
  SYNC_FLAG(preserve, mPreserve)
  SYNC_PROP_SETTER(fancy, int(mType), SetPool(mMaxParticles, Type(_val.Int())))
  SYNC_PROP_SETTER(grow_ratio, mGrowRatio, SetGrowRatio(_val.Float()))
  SYNC_PROP_SETTER(shrink_ratio, mShrinkRatio, SetShrinkRatio(_val.Float()))
  SYNC_PROP(drag, mDrag)
  SYNC_PROP(mid_color_ratio, mMidColorRatio)
  SYNC_PROP(mid_color_low, mMidColorLow)
  SYNC_PROP(mid_color_high, mMidColorHigh)
  { OBJ_NAME_MATCHES(mid_alpha_low) return AlphaSync(mMidColorLow, _val, _prop, _i + 1, _op); }
  { OBJ_NAME_MATCHES(mid_alpha_high) return AlphaSync(mMidColorHigh, _val, _prop, _i + 1, _op); }
  SYNC_FLAG(bubble, mBubble)
  SYNC_PROP(bubble_period, mBubblePeriod)
  SYNC_PROP(bubble_size, mBubbleSize)
  SYNC_PROP(max_burst, mMaxBurst)
  SYNC_PROP(time_between, mTimeBetween)
  SYNC_PROP(peak_rate, mPeakRate)
  SYNC_PROP(duration, mDuration)
  SYNC_FLAG(spin, mSpin)
  SYNC_PROP(rpm, mRPM)
  SYNC_PROP(rpm_drag, mRPMDrag)
  SYNC_PROP(start_offset, mStartOffset)
  SYNC_PROP(end_offset, mEndOffset)
  SYNC_FLAG(random_direction, mRandomDirection)
  SYNC_FLAG(velocity_align, mVelocityAlign)
  SYNC_FLAG(stretch_with_velocity, mStretchWithVelocity)
  SYNC_PROP(stretch_scale, mStretchScale)
  SYNC_FLAG(constant_area, mConstantArea)
  SYNC_FLAG(perspective, mPerspective)
  SYNC_PROP_SETTER(mesh_emitter, static_cast<Cvn::Object*>(mMesh.Ptr()), SetMesh(PropSyncObj<RndMesh>(_val)))
  SYNC_PROP(box_extent_1, mBoxExtent1)
  SYNC_PROP(box_extent_2, mBoxExtent2)
  { OBJ_NAME_MATCHES(pitch) return AngleVectorSync(mPitch, _val, _prop, _i + 1, _op); }
  { OBJ_NAME_MATCHES(yaw) return AngleVectorSync(mYaw, _val, _prop, _i + 1, _op); }
  // Parent and motion share one setter, so each of these two properties passes the other's present
  // value back unchanged.
  SYNC_PROP_SETTER(relative_parent, static_cast<Cvn::Object*>(mRelativeParent.Ptr()),
                   SetRelativeMotion(mRelativeMotion, PropSyncObj<RndTransformable>(_val)))
  SYNC_PROP_SETTER(relative_motion, mRelativeMotion, SetRelativeMotion(_val.Float(), mRelativeParent))
  SYNC_PROP_SETTER(subsamples, mSubSamples, SetSubSamples(_val.Int()))
  SYNC_PROP_SETTER(frame_drive, mFrameDrive ? 1 : 0, SetFrameDrive(_val.Int() != 0))
  SYNC_FLAG(pre_spawn, mPreSpawn)
  SYNC_PROP_SETTER(pause_offscreen, mPauseOffscreen ? 1 : 0, SetPauseOffscreen(_val.Int() != 0))
  SYNC_FLAG(account_for_triplebuffer, mAccountForTripleBuffer)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndDrawable)
END_PROPSYNCS
