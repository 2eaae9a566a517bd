// RndGenerator: births, ageing and death along the path; drawing each instance as a mesh, a
// multi-mesh entry or a particle; bounds; the saved form, copying and the script vocabulary.
#include "render/Generator.h"

#include <algorithm>
#include <cmath>

#include "math/Rand.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "render/Mesh.h"
#include "render/ParticleSys.h"
#include "render/TransAnim.h"
#include "render/UtlMesh.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/TextStream.h"

// Keeps a list of instances that are born at intervals, age along an animated path and are drawn
// in one of three ways. SetFrame runs the clock: it removes instances whose age lies outside the
// path's length, then calls Generate for the births that have fallen due. DrawShowing turns each
// age into a place on the path. mNextFrameGen carries the time of the next birth from one SetFrame
// to the next, and mCurParticle walks the particle list in step with the instances. Load and Copy
// empty the instances before they replace the links.
RndGenerator::RndGenerator()
    : mPath(this),
      mPathStartFrame(0),
      mPathEndFrame(0),
      mMesh(this),
      mMultiMesh(this),
      mParticleSys(this),
      mNextFrameGen(kNotStarted),
      mRateGenLow(100),
      mRateGenHigh(100),
      mScaleGenLow(1),
      mScaleGenHigh(1),
      mPathVarMax(0, 0, 0),
      mCurParticle(nullptr) {}

// The particle system and the multi-mesh are linked, not owned, so what this generator put into
// them is cleared before it goes.
RndGenerator::~RndGenerator() { ResetInstances(); }

void RndGenerator::SetMesh(RndMesh* m) { mMesh = m; }
void RndGenerator::SetMultiMesh(RndMultiMesh* m) { mMultiMesh = m; }
void RndGenerator::SetParticleSys(RndParticleSys* p) { mParticleSys = p; }
RndMesh* RndGenerator::Mesh() const { return mMesh; }
RndParticleSys* RndGenerator::ParticleSys() const { return mParticleSys; }
RndTransAnim* RndGenerator::Path() const { return mPath; }

// With a path that runs from 0 to 60, a start of -1 and an end of 20 give the stretch 0 to 20.
// Without a path there is nothing to ask, and -1 is stored as it stands. An end below the start is
// allowed: DrawShowing then runs the path backwards.
void RndGenerator::SetPath(RndTransAnim* path, float start, float end) {
  mPath = path;
  mPathStartFrame = start == -1 && path ? path->StartFrame() : start;
  mPathEndFrame = end == -1 && path ? path->EndFrame() : end;
}

// Works on the systems linked at the time of the call, so it has to run before those links change.
// The birth clock mNextFrameGen is not touched.
void RndGenerator::ResetInstances() {
  mInstances.clear();
  mCurParticle = nullptr;
  if (mParticleSys) mParticleSys->Exit();
  if (mMultiMesh) mMultiMesh->mInstances.clear();
}

void RndGenerator::Generate(float frame) {
  Vector3 angles;
  for (int i = 0; i < 3; i++) {
    // The components are reached by index from x, which relies on x, y and z lying next to each
    // other as floats. The limits are radians: pi / 2 draws an angle between -90 and 90 degrees,
    // and a limit of zero or less leaves that axis unturned.
    const float most = (&mPathVarMax.x)[i];
    (&angles.x)[i] = most > 0 ? LookRand().Float(-most, most) : 0;
  }
  Transform rot;
  MakeRotMatrix(angles, rot.m, true);
  rot.v.Zero();
  Instance inst;
  inst.birthFrame = frame;
  // The turn has no translation, so the instance starts from the generator's own place. The
  // product is stored, so moving the generator later does not move instances already born.
  Multiply(rot, WorldXfm(), inst.base);
  // A range that is empty or reversed draws no random number and takes the low value.
  const float s = mScaleGenLow < mScaleGenHigh ? LookRand().Float(mScaleGenLow, mScaleGenHigh) : mScaleGenLow;
  inst.scale.Set(s, s, s);
  mInstances.push_back(inst);
  if (mParticleSys) {
    mCurParticle = mParticleSys->AllocParticle();
    mParticleSys->InitParticle(mCurParticle, nullptr);
  }
}

void RndGenerator::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  // The first frame can be any number, so it becomes the time of the first birth; nothing is born
  // until the next call.
  if (mNextFrameGen == kNotStarted) {
    mNextFrameGen = frame;
    return;
  }
  const float length = std::fabs(mPathEndFrame - mPathStartFrame);
  mCurParticle = mParticleSys ? mParticleSys->ActiveParticles() : nullptr;
  // Instances and the system's live particles pair up in order.
  for (auto it = mInstances.begin(); it != mInstances.end();) {
    const float age = frame - it->birthFrame;
    if (age > length || age < 0) {
      // A negative age means the clock ran backwards past this birth. The birth is taken back and
      // its frame becomes the next one due, so playing forward again makes a new instance there.
      if (age < 0) mNextFrameGen = it->birthFrame;
      it = mInstances.erase(it);
      // FreeParticle hands back the particle to go on with, so the walk stays level with the
      // iterator that erase returned.
      if (mCurParticle) mCurParticle = mParticleSys->FreeParticle(mCurParticle);
    } else {
      ++it;
      if (mCurParticle) mCurParticle = mCurParticle->next;
    }
  }
  // A negative low rate switches timed births off. Ageing above still runs, and Generate can still
  // be called directly.
  if (mRateGenLow < 0) return;
  // Births missed since the last update come with their own frames, at most a path length back.
  mNextFrameGen = std::min(std::max(mNextFrameGen, frame - length), frame + mRateGenHigh);
  // With both rates at 100, a length of 300 and a birth due at 0, an update to frame 250 makes
  // births at 0, 100 and 200 and leaves 300 as the next.
  for (int births = 0; frame >= mNextFrameGen; births++) {
    if (births == kMaxBirthsPerUpdate) {
      TheDebug.Notify(kNoticeAnim, "%s: more than %d births in one update; the rest are skipped", Cvn::PathName(this),
                      kMaxBirthsPerUpdate);
      mNextFrameGen = frame + mRateGenHigh;
      break;
    }
    Generate(mNextFrameGen);
    const float interval = LookRand().Float(mRateGenLow, mRateGenHigh);
    if (!(interval > 0)) {
      // The next birth would never move on: one a update.
      TheDebug.Notify(kNoticeAnim, "%s: an interval of %g frames between births; one is born an update",
                      Cvn::PathName(this), interval);
      mNextFrameGen = frame + std::max(interval, 0.0f);
      // Adding zero leaves the next birth at the current frame, so it is moved to the closest
      // float above it; the next update with a later frame then gives one more birth.
      if (mNextFrameGen <= frame) mNextFrameGen = std::nextafter(frame, INFINITY);
      break;
    }
    mNextFrameGen += interval;
  }
}

// The path's whole range, not the stretch chosen with SetPath.
float RndGenerator::StartFrame() { return mPath ? mPath->StartFrame() : 0; }
float RndGenerator::EndFrame() { return mPath ? mPath->EndFrame() : 0; }

void RndGenerator::ListAnimChildren(std::list<RndAnimatable*>& children) const {
  if (mPath) children.push_back(mPath);
}

void RndGenerator::ListDrawChildren(std::list<RndDrawable*>& children) {
  if (mMesh) children.push_back(mMesh);
  if (mMultiMesh) children.push_back(mMultiMesh);
  if (mParticleSys) children.push_back(mParticleSys);
}

void RndGenerator::DrawShowing() {
  if (!mPath || (!mMesh && !mMultiMesh && !mParticleSys)) return;
  RndMesh* mesh = mMesh;
  // One target is drawn, in a fixed order of preference: the mesh, then the multi-mesh, then the
  // particle system. The pointers of the passed-over targets stay null for the loop below.
  RndMultiMesh* multi = mesh ? nullptr : mMultiMesh.Ptr();
  RndParticleSys* parts = mesh || multi ? nullptr : mParticleSys.Ptr();
  if (multi) {
    RndMultiMesh::InstanceList& entries = multi->mInstances;
    // The entries are overwritten in order below, so their number has to match the instances
    // before the iterator is taken.
    if (entries.size() != int(mInstances.size())) entries.resize(int(mInstances.size()));
    mCurMultiMesh = entries.begin();
  }
  if (parts) mCurParticle = parts->ActiveParticles();
  const float direction = mPathEndFrame > mPathStartFrame ? 1 : -1;
  for (const Instance& inst : mInstances) {
    const float age = GetFrame() - inst.birthFrame;
    Transform t;
    // Age counts up from birth whichever way the path is run. For a stretch from 30 down to 0, an
    // age of 10 samples frame 20.
    mPath->MakeTransform(mPathStartFrame + age * direction, t, true, 1);
    // Scales the rotation part alone, so a larger instance still follows the same track.
    Scale(inst.scale, t.m, t.m);
    Multiply(t, inst.base, t);
    if (mesh) {
      mesh->SetWorldXfm(t);
      mesh->Draw();
    } else if (multi) {
      *mCurMultiMesh++ = RndMultiMesh::Instance(t);
    } else if (mCurParticle) {
      // A particle takes the position and nothing else; the instance's turn and scale do not reach
      // it. When the particles run out before the instances, the remaining instances draw nothing.
      mCurParticle->pos = t.v;
      mCurParticle = mCurParticle->next;
    }
  }
  if (multi) {
    multi->Draw();
  } else if (parts) {
    parts->Draw();
  }
}

bool RndGenerator::MakeWorldSphere(Sphere& s, bool total) {
  // The stored sphere is in local space and a radius of zero means it is not set; s is then left
  // alone.
  if (!total) {
    const Sphere& own = GetSphere();
    if (own.radius == 0) return false;
    Vector3 c;
    Multiply(own.center, WorldXfm(), c);
    s = Sphere(c, own.radius);
    return true;
  }
  s = Sphere();
  if (mPath) CalcSphere(mPath, s);
  if (s.radius != 0) {
    RndMesh* mesh = mMesh ? mMesh.Ptr() : mMultiMesh ? mMultiMesh->Mesh() : nullptr;
    if (mesh) {
      const Sphere& m = mesh->GetSphere();
      // The farthest a mesh can reach from its origin, at the largest scale. A centre 3 away with
      // a radius of 2 and a high scale of 1.5 adds 7.5.
      s.radius += mScaleGenHigh * (Length(m.center) + m.radius);
    } else if (mParticleSys) {
      const Vector2& size = mParticleSys->StartSize();
      s.radius += mScaleGenHigh * std::max(size.x, size.y);
    }
  }
  return true;
}

// The centre goes back into local space because MakeWorldSphere multiplies the stored one by the
// world transform again.
void RndGenerator::UpdateSphere() {
  Sphere s;
  MakeWorldSphere(s, true);
  Transform inv;
  FastInvert(WorldXfm(), inv);
  Multiply(s.center, inv, s.center);
  SetSphere(s);
}

void RndGenerator::Print() {
  auto name = [](const Cvn::Object* o) { return o ? o->Name() : "<null>"; };
  TheDebug << "   path: " << name(mPath.Ptr()) << "\n";
  TheDebug << "   mesh: " << name(mMesh.Ptr()) << "\n";
  TheDebug << "   rateGenLow: " << mRateGenLow << "\n";
  TheDebug << "   rateGenHigh: " << mRateGenHigh << "\n";
  TheDebug << "   scaleGenLow: " << mScaleGenLow << "\n";
  TheDebug << "   scaleGenHigh:" << mScaleGenHigh << "\n";
  TheDebug << "   pathVarMax: (" << mPathVarMax.x << ", " << mPathVarMax.y << ", " << mPathVarMax.z << ")\n";
  TheDebug << "   multiMesh: " << name(mMultiMesh.Ptr()) << "\n";
  TheDebug << "   particleSys: " << name(mParticleSys.Ptr()) << "\n";
}

// ---- Saved form and copying -------------------------------------------------------------------

void RndGenerator::Save(BinStream& s) {
  // Load reads in this same order, with the path's end frame ahead of its start frame.
  s << kRev;
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  RndDrawable::Save(s);
  RndAnimatable::Save(s);
  s << mMesh << mPath << mRateGenLow << mRateGenHigh << mScaleGenLow << mScaleGenHigh << mPathVarMax
    << mPathEndFrame << mPathStartFrame << mMultiMesh << mParticleSys;
}

namespace {
// Reads a string from the stream only to move past it, for fields that are no longer kept.
void DropName(BinStream& s) {
  char name[128];
  s.ReadString(name, sizeof(name));
}
void DropBytes(BinStream& s, int n) {
  uint8_t b;
  for (int i = 0; i < n; i++) s >> b;
}
}  // namespace

void RndGenerator::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > 9) Cvn::Object::Load(s);
  if (rev > 1) {
    RndTransformable::Load(s);
    RndDrawable::Load(s);
    RndAnimatable::Load(s);
  }
  // Has to come before the links are read, while the old particle system and multi-mesh can still
  // be reached and emptied.
  ResetInstances();
  s >> mMesh >> mPath;
  if (rev < 7) DropBytes(s, 1);
  // Revision 0 holds a single rate and a single scale. Each is copied to the low end further down,
  // which makes the ranges empty and the births regular.
  if (rev == 0) s >> mRateGenHigh >> mScaleGenHigh;
  if (rev < 8) {
    // An old camera setting.
    DropBytes(s, 5);
    DropName(s);
  }
  if (rev == 0) {
    mRateGenLow = mRateGenHigh;
    mScaleGenLow = mScaleGenHigh;
    mPathVarMax.Zero();
  } else {
    s >> mRateGenLow >> mRateGenHigh >> mScaleGenLow >> mScaleGenHigh >> mPathVarMax;
    // Turns degrees into radians: a saved 90 becomes about 1.57.
    if (rev < 9) mPathVarMax *= kPi / 180;
  }
  if (rev == 3) {
    DropName(s);
    DropBytes(s, 4);
  }
  if (rev >= 4 && rev <= 10) DropName(s);
  if (rev >= 5 && rev <= 10) DropBytes(s, 1);
  // These revisions hold no stretch, so the path is run from 0 to its own end. The path has
  // already been read above, which this depends on.
  if (rev <= 5) {
    if (mPath) mPathEndFrame = mPath->EndFrame();
    mPathStartFrame = 0;
  } else {
    s >> mPathEndFrame >> mPathStartFrame;
  }
  if (rev > 6) s >> mMultiMesh >> mParticleSys;
}

void RndGenerator::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  RndDrawable::Copy(from, type);
  RndAnimatable::Copy(from, type);
  ResetInstances();
  const RndGenerator* g = dynamic_cast<const RndGenerator*>(from);
  // A content-only copy, or a source of another class, stops after the base classes; the instances
  // are gone in either case.
  if (type == kCopyContentOnly || !g) return;
  // The links are copied, not the objects, so both generators point to the same mesh, path and
  // systems.
  mMesh = g->mMesh.Ptr();
  mPath = g->mPath.Ptr();
  mRateGenLow = g->mRateGenLow;
  mRateGenHigh = g->mRateGenHigh;
  mScaleGenLow = g->mScaleGenLow;
  mScaleGenHigh = g->mScaleGenHigh;
  mPathVarMax = g->mPathVarMax;
  mPathEndFrame = g->mPathEndFrame;
  mPathStartFrame = g->mPathStartFrame;
  mMultiMesh = g->mMultiMesh.Ptr();
  mParticleSys = g->mParticleSys.Ptr();
}

// The generate message adds an instance at the current frame and leaves the timed births as they
// were.
BEGIN_HANDLERS(RndGenerator)
  HANDLE_ACTION(set_path, SetPath(_msg->Obj<RndTransAnim>(2), -1, -1))
  HANDLE_ACTION(set_ratevar, SetRateVar(_msg->Float(2), _msg->Float(3)))
  HANDLE_ACTION(set_scalevar, SetScaleVar(_msg->Float(2), _msg->Float(3)))
  HANDLE_ACTION(set_pathvar, SetPathVarMax(Vector3(_msg->Float(2), _msg->Float(3), _msg->Float(4))))
  HANDLE_ACTION(generate, Generate(GetFrame()))
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndGenerator)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndAnimatable)
END_PROPSYNCS
