// CharHair: strands built from bone chains, collision shapes attached to points, cloth links, the
// fixed-step simulation with its settling procedures, and the stored form.
#include "character/CharHair.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "character/CharCollide.h"
#include "character/CharUtl.h"
#include "character/Character.h"
#include "math/Trig.h"
#include "platform/Debug.h"
#include "render/PostProc.h"
#include "render/Trans.h"
#include "render/Wind.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"

namespace {
// Simulates strands of hair as chains of points in world space and writes the result to the bones.
// Enter asks for a reset and hooks up the collision shapes; each poll then carries out a waiting
// reset and runs one step, or only re-aims the bones when no time has passed. Simulate walks every
// rooted strand from root to tip and StepPoint moves one point, handing its end and its axes to
// the next. Position, velocity, last pull and z axis live in the points between steps, so the
// order of strands and points matters. Hookup must run before a step for the shapes to count, and
// FreezePose stores the settled shape that DoReset starts from.
const uint32_t kCharHairRev = 11;
// Gravity's pull per 60 Hz step, scaled by the step.
constexpr float kHairGravity = -3.858268f;
constexpr float kHairDegToRad = 0.01745329f;
// At the 60 steps a second FreezePose uses, this is about 3.3 seconds of simulated time.
constexpr int kHairFreezeSteps = 200;

// A static object, so that RootParentXfm can return a reference whether or not the root has a
// parent.
const Transform& HairIdentity() {
  static const Transform sIdentity = [] {
    Transform t;
    t.Reset();
    return t;
  }();
  return sIdentity;
}
}  // namespace

// ---- Points and strands --------------------------------------------------------------------------

CharHair::Point::Point(Cvn::Object* owner)
    : bone(owner), length(0), collides(owner), radius(0), outerRadius(0), sideLength(-1) {}

CharHair::Strand::Strand(Cvn::Object* owner)
    : root(owner), angle(0), points(owner), hookupFlags(0), showSpheres(false), showCollide(false), showPose(false) {
  baseMat.Identity();
  rootMat.Identity();
}

// Turns the rest orientation about the root's own x axis, always starting from baseMat, so
// repeated calls do not add up. The cosine is taken as the sine a quarter turn on. At 90 degrees c
// is 0 and s is 1, and the strand's rest direction, its y axis, becomes the old z axis.
void CharHair::Strand::SetAngle(float degrees) {
  angle = degrees;
  const float a = degrees * kHairDegToRad;
  const float c = Sine(a + 1.570796f), s = Sine(a);
  const Cvn::Matrix3 r(Vector3(1, 0, 0), Vector3(0, c, s), Vector3(0, -s, c));
  Multiply(r, baseMat, rootMat);
}

void CharHair::Strand::SetRoot(RndTransformable* r) {
  root = r;
  if (!r) {
    points.clear();
    return;
  }
  // The root's local rotation is captured as the rest orientation here, before any step overwrites
  // it through the first point's bone.
  baseMat = r->LocalXfm().m;
  SetAngle(angle);
  std::vector<RndTransformable*> chain;
  // Only the first child is followed at each level, so side branches are not part of the strand.
  for (RndTransformable* t = r; t; t = t->TransChildren().empty() ? nullptr : t->TransChildren().front()) {
    chain.push_back(t);
  }
  points.resize(chain.size());
  const int n = int(chain.size());
  for (int i = 0; i < n; i++) {
    Point& p = points[i];
    p.bone = chain[i];
    // A point sits at the far end of its bone, which is where the next bone starts. The length is
    // the next bone's local y alone, so the chain is expected to run along y.
    if (i + 1 < n) {
      p.length = chain[i + 1]->LocalXfm().v.y;
      p.pos = chain[i + 1]->WorldXfm().v;
    } else {
      // The last bone has no child to measure. It borrows the length before it, or 5 for a single
      // bone, and its end is placed along its own y axis.
      p.length = i > 0 ? points[i - 1].length : 5;
      const Transform& w = chain[i]->WorldXfm();
      p.pos = w.v + w.m.y * p.length;
    }
  }
}

// ---- Set-up ------------------------------------------------------------------------------------

CharHair::CharHair()
    : mStiffness(0.04f),
      mTorsion(0.1f),
      mInertia(0.7f),
      mGravity(1),
      mWeight(0.5f),
      mFriction(0.3f),
      mMinSlack(0),
      mMaxSlack(0),
      mStrands(this),
      mReset(1),
      mSimulate(true),
      mPostProcRate(true),
      mCharacter(this),
      mWind(this),
      mNoParentNoticed(false),
      mBadRateNoticed(false) {}

void CharHair::SetWind(RndWind* w) { mWind = w; }
RndWind* CharHair::Wind() const { return mWind; }

void CharHair::SetName(const char* name, ObjectDir* dir) {
  Cvn::Object::SetName(name, dir);
  mCharacter = dynamic_cast<Character*>(dir);
  // The world directory lives above the characters; it is known here by its class name.
  static const Symbol kWorldDir("WorldDir");
  // Elsewhere GetFPS ignores the post-processing rate and returns 60.
  mPostProcRate = mCharacter || (dir && dir->ClassName() == kWorldDir);
}

void CharHair::Enter() {
  // Only a request: the next Poll carries it out, after the hook-up below has filled the collision
  // lists.
  mReset = 1;
  RndPollable::Enter();
  Hookup();
}

void CharHair::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  for (Strand& s : mStrands) {
    if (!s.root) continue;
    // The root is on both lists because a step starts from its world position and then writes its
    // rotation.
    changedBy.push_back(s.root.Ptr());
    change.push_back(s.root.Ptr());
  }
}

void CharHair::SetCloth(bool on) {
  const int n = int(mStrands.size());
  for (int i = 0; i < n; i++) {
    Strand& s = mStrands[i];
    // The last strand links to the first, closing the ring.
    Strand& next = mStrands[(i + 1) % n];
    for (int j = 0; j < int(s.points.size()); j++) {
      Point& p = s.points[j];
      // Measured between the points' current world positions, so the strands should hang as wanted
      // when this is called. StepPoint uses the distance unscaled, and -1 means no link, as for a
      // point lower than the neighbour's last one.
      p.sideLength = on && j < int(next.points.size()) ? Distance(p.pos, next.points[j].pos) : -1;
    }
  }
}

void CharHair::Hookup() {
  std::vector<CharCollide*> shapes;
  shapes.reserve(50);
  if (ObjectDir* dir = Dir()) {
    for (ObjDirItr<CharCollide> c(dir, true); c; ++c) {
      // Sized in the space the character stands in now, which may have changed since it loaded.
      c->ComputeRadius();
      shapes.push_back(c);
    }
  }
  // Larger shapes come first, so the smaller ones push later in StepPoint and have the last word.
  // Equal radii keep the directory's order.
  std::stable_sort(shapes.begin(), shapes.end(),
                   [](const CharCollide* a, const CharCollide* b) { return a->Radius() > b->Radius(); });
  for (Strand& s : mStrands) {
    if (!s.root) continue;
    for (Point& p : s.points) p.collides.clear();
    const Vector3 rootPos = s.root->WorldXfm().v;
    const float k = WorldScale(s.root);
    for (CharCollide* c : shapes) {
      // A strand whose flags are 0 shares no bit with any shape and collides with nothing.
      if (!(c->Flags() & s.hookupFlags)) continue;
      const Transform& w = c->WorldXfm();
      float dist = Distance(rootPos, w.v);
      if (c->GetShape() == CharCollide::kCollideCigar) {
        // The nearest point of the axis segment: its ends alone would miss a chain that reaches
        // only the middle of a long capsule.
        const Vector3 v = rootPos - w.v;
        const float x2 = LengthSquared(w.m.x);
        // Dividing by the squared axis length gives t in the shape's own units, the same as its
        // minimum and maximum length, even when the axis is scaled.
        const float t = CharUtlClamp(x2 > 0 ? Dot(v, w.m.x) / x2 : 0, c->MinLength(), c->MaxLength());
        dist = std::min(dist, Distance(v, w.m.x * t));
      }
      float total = 0;
      for (Point& p : s.points) {
        total += p.length * k;
        // A shape is attached only if the chain, stretched straight, could bring this point to it.
        // With two lengths of 4, point radius 0.5, shape radius 2 and distance 9, the first point
        // reaches 6.5 and is skipped, the second reaches 10.5 and gets the shape.
        if (total + std::max(p.radius, p.outerRadius) * k + c->Radius() > dist) p.collides.push_back(c);
      }
    }
  }
}

// ---- The step ----------------------------------------------------------------------------------

void CharHair::NoticeNoParent(RndTransformable* root) {
  if (mNoParentNoticed) return;
  mNoParentNoticed = true;
  TheDebug.Notify(kNoticeChar, "%s: the strand root %s has no parent; the world's frame stands in for it",
                  Cvn::PathName(this), root->Name());
}

float CharHair::WorldScale(RndTransformable* root) {
  // One axis stands for all three, so the parent's scale is taken as uniform. Zero and non-finite
  // lengths become 1 because Simulate divides by the result.
  const float k = Length(RootParentXfm(root).m.y);
  return k > 0 && std::isfinite(k) ? k : 1;
}

const Transform& CharHair::RootParentXfm(RndTransformable* root) {
  if (RndTransformable* parent = root->TransParent()) return parent->WorldXfm();
  NoticeNoParent(root);
  return HairIdentity();
}

float CharHair::GetFPS() {
  if (!mPostProcRate) return 60;
  RndPostProc* pp = RndPostProc::Current();
  if (!pp || !(pp->EmulateFps() > 0)) return 60;
  const float e = pp->EmulateFps();
  if (e == 60) return 60;
  // An emulated rate of 24 gives 36 steps a second, while 59.5 leaves 0.5, which is reported once
  // and raised to 1.
  const float fps = 60 - e;
  // An emulated rate at or above 60 would stop or reverse the simulation.
  if (fps >= 1) return fps;
  if (!mBadRateNoticed) {
    mBadRateNoticed = true;
    TheDebug.Notify(kNoticeChar, "%s: emulate_fps %g leaves %g steps a second; 1 is used", Cvn::PathName(this), e,
                    fps);
  }
  return 1;
}

void CharHair::Poll() {
  if (mCharacter) {
    // The shapes are hooked up again before any reset below, since the reset's steps already
    // collide with them.
    if (mCharacter->GetPollState() == Character::kCharSynced) Hookup();
    // The points are kept in world space, so after a jump they would be dragged across the gap; a
    // reset puts them back around the root.
    if (mCharacter->Teleported()) mReset = 1;
  }
  if (mReset > 0) DoReset(mReset);
  if (TheTaskMgr.DeltaSeconds() != 0) {
    // One step per poll, however much time has passed; the rate only sets the size of the step.
    Simulate(GetFPS());
  } else {
    SimulateZeroTime();
  }
}

void CharHair::StepPoint(Point& p, Point* prev, Strand& next, int j, Vector3& base, Cvn::Matrix3& frame,
                         const Vector3& g, float kS, float kP, float k) {
  const float length = p.length * k, radius = p.radius * k, outerRadius = p.outerRadius * k;
  const Vector3 old = p.pos;
  // Velocity is a displacement per step, so no time factor is applied. It already holds what the
  // strand before and the point below added since this point last moved.
  p.pos += p.vel;
  p.pos += g;

  // The cloth link, without a square root: it pulls by lo / (lo + L2) − 0.5 of the offset.
  if (p.sideLength >= 0 && j < int(next.points.size())) {
    Point& q = next.points[j];
    const Vector3 d = p.pos - q.pos;
    const float l2 = LengthSquared(d);
    const float lo = (p.sideLength - mMinSlack) * (p.sideLength - mMinSlack);
    float f = 0;
    bool correct = false;
    // The factor is 0 at the limit and grows with the error. With side length 2, no slack and a
    // distance of 1 it is 4 / 5 - 0.5 = 0.3, pushing the points apart; at a distance of 3 it is 4
    // / 13 - 0.5, about -0.19, pulling them together.
    if (l2 < lo) {
      f = lo / (lo + l2) - 0.5f;
      correct = true;
    } else {
      const float hi = (p.sideLength + mMaxSlack) * (p.sideLength + mMaxSlack);
      if (l2 > hi) {
        f = hi / (hi + l2) - 0.5f;
        correct = true;
      }
    }
    if (correct) {
      p.pos += d * f;
      // The neighbour gets its share as velocity. The following strand uses it later in the same
      // step, but the first strand, linked from the last, only in the next one.
      q.vel -= d * f;
    }
  }

  // The segment's length. A point on its base takes the rest direction.
  Vector3 e = p.pos - base;
  float l2 = LengthSquared(e);
  if (l2 == 0) {
    e = frame.y;
    l2 = LengthSquared(e);
    p.pos = base + e;
  }
  // With length 5 and a segment stretched to 6, c is -1/6 and the point moves back by 1.
  const float c = l2 > 0 ? length / std::sqrt(l2) - 1 : 0;
  // kP is negative, so a stretched segment pulls the point above towards this one. That point has
  // already moved, so it feels this in the next step.
  if (prev) prev->vel += e * (kP * c);
  p.pos += e * c;

  // Rest continues straight on from the segment above, or along the root's rest direction for the
  // first point.
  const Vector3 rest = base + frame.y * length;
  Vector3 z;
  Interp(p.zAxis, frame.z, mTorsion, z);

  // Shapes act after the length correction, so their push wins and a segment may end the step at
  // another length.
  for (CharCollide* shape : p.collides) {
    if (!shape) continue;
    const Transform& w = shape->WorldXfm();
    Vector3 v = p.pos - w.v;
    const float R = shape->Radius();
    int kind = shape->GetShape();
    if (kind == CharCollide::kCollideCigar || kind == CharCollide::kCollideInsideCigar) {
      const float x2 = LengthSquared(w.m.x);
      const float t = CharUtlClamp(x2 > 0 ? Dot(v, w.m.x) / x2 : 0, shape->MinLength(), shape->MaxLength());
      // Measuring from the nearest point of the axis turns the capsule into a sphere, so the two
      // sphere cases below serve all four kinds.
      v -= w.m.x * t;
      kind = kind == CharCollide::kCollideCigar ? CharCollide::kCollideSphere : CharCollide::kCollideInsideSphere;
    }
    const float v2 = LengthSquared(v);
    if (kind == CharCollide::kCollideSphere) {
      const float a = radius + R, b = outerRadius + R;
      // With an outer radius larger than the radius there is a soft band in which the shape only
      // turns the z axis towards itself. For R 2, radius 1 and outer radius 3 the band runs from 3
      // to 5: at distance 4 the blend is 0.5, and at 2 the point is pushed out by 1.
      if (b > a) {
        if (v2 >= b * b) continue;
        const float d = std::sqrt(v2);
        // On the centre the way out is back along the segment.
        Vector3 n;
        if (d > 0) {
          n = v * (-1 / d);
        } else {
          Normalize(-e, n);
        }
        if (d < a) {
          z = n;
          p.pos += n * (d - a);
        } else {
          Interp(z, n, (b - d) / (b - a), z);
        }
      } else if (v2 < a * a) {
        if (v2 > 0) {
          p.pos += v * (a / std::sqrt(v2) - 1);
        } else {
          Vector3 out;
          Normalize(e, out);
          p.pos += out * a;
        }
      }
    } else if (kind == CharCollide::kCollideInsideSphere) {
      const float a = R - radius, b = R - outerRadius;
      // The band is mirrored for a shape that holds the hair in: for R 10, radius 1 and outer
      // radius 3 it runs from 7 to 9, and past 9 the point is pulled back. The centre always
      // leaves at the next test, so 1 / d below does not divide by zero.
      if (a > b) {
        if (v2 <= b * b) continue;
        const float d = std::sqrt(v2);
        const Vector3 n = v * (1 / d);
        if (d > a) {
          z = n;
          p.pos += n * (a - d);
        } else {
          Interp(z, n, (d - b) / (a - b), z);
        }
      } else if (v2 > a * a) {
        const float d = std::sqrt(v2);
        p.pos += v * ((a - d) / d);
      }
    }
  }

  Cvn::Matrix3 m;
  Normalize(e, m.y);
  // The y axis along the segment is fixed and z gives way: x is made square to both, then z is
  // rebuilt from x and y. The rebuilt z is what torsion starts from in the next step.
  Normalize(Cross(m.y, z), m.x);
  m.z = Cross(m.x, m.y);
  p.zAxis = m.z;
  if (p.bone) {
    Transform t;
    // Only the bone receives the parent's scale; the frame passed on stays unit.
    t.m.x = m.x * k, t.m.y = m.y * k, t.m.z = m.z * k;
    t.v = base;
    p.bone->SetWorldXfm(t);
  }

  const Vector3 pull = rest - p.pos;
  // This replaces the velocity used above. Friction acts on the change in pull: if the pull
  // towards rest grew from 1 to 2, a friction of 0.3 adds 0.3 towards rest and so damps the swing.
  // Inertia keeps part of the distance really moved, corrections and collisions included.
  p.vel = pull * kS - (p.lastPull - pull) * mFriction + (p.pos - old) * mInertia;
  p.lastPull = pull;
  base = p.pos;
  frame = m;
}

void CharHair::Simulate(float fps) {
  if (!mSimulate || mStrands.empty() || !(fps > 0)) return;
  const float dt = 1 / fps, s = 60 / fps;
  Vector3 g(0, 0, 0);
  if (mWind && mStrands[0].root) {
    // The wind is sampled once, at the first strand's root, and shared by all strands. It is
    // scaled before gravity is added, so its factor does not touch gravity.
    mWind->GetWind(mStrands[0].root->WorldXfm().v, TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), g);
    g *= 0.5f * dt * s;
  }
  // The displacement grows with the square of the step: at 30 steps a second dt and s both double,
  // giving four times the value at 60.
  g.z += kHairGravity * mGravity * dt * s;
  // Stiffness is given for a 60 Hz step. At 30 steps a second s is 2, and 0.04 becomes 1 - 0.96^4,
  // about 0.15.
  const float kS = 1 - std::pow(1 - mStiffness, s * s);
  const float kP = -0.5f * mWeight;
  const int n = int(mStrands.size());
  for (int i = 0; i < n; i++) {
    Strand& strand = mStrands[i];
    if (!strand.root) continue;
    Strand& next = mStrands[(i + 1) % n];
    Vector3 base = strand.root->WorldXfm().v;
    // Under a scaled parent (a band in its own units) the strand keeps its shape and pace in
    // the parent's units: lengths, radii and pulls scale, the frame stays unit.
    const float k = WorldScale(strand.root);
    Cvn::Matrix3 frame;
    // The rest frame comes from rootMat and the parent, not from the root's own world rotation,
    // which the first point's bone write replaced in the last step.
    Multiply(strand.rootMat, RootParentXfm(strand.root).m, frame);
    frame.x *= 1 / k, frame.y *= 1 / k, frame.z *= 1 / k;
    const int count = int(strand.points.size());
    for (int j = 0; j < count; j++) {
      StepPoint(strand.points[j], j > 0 ? &strand.points[j - 1] : nullptr, next, j, base, frame, g * k, kS, kP, k);
    }
  }
}

void CharHair::SimulateZeroTime() {
  if (!mSimulate) return;
  // Bones are aimed again from the stored points and z axes while positions and velocities stay
  // untouched, so a paused strand still follows a root that is moved. The z axes must come from an
  // earlier reset or step.
  for (Strand& s : mStrands) {
    if (!s.root) continue;
    Vector3 base = s.root->WorldXfm().v;
    const float k = WorldScale(s.root);
    for (Point& p : s.points) {
      Transform t;
      Normalize(p.pos - base, t.m.y);
      Normalize(Cross(t.m.y, p.zAxis), t.m.x);
      t.m.z = Cross(t.m.x, t.m.y);
      t.m.x *= k, t.m.y *= k, t.m.z *= k;
      t.v = base;
      if (p.bone) p.bone->SetWorldXfm(t);
      base = p.pos;
    }
  }
}

void CharHair::DoReset(int count) {
  if (count > kMaxResetSteps) {
    TheDebug.Notify(kNoticeChar, "%s: a reset of %d steps is cut to %d", Cvn::PathName(this), count, kMaxResetSteps);
    count = kMaxResetSteps;
  }
  for (Strand& s : mStrands) {
    if (!s.root) continue;
    const Transform t = RootParentXfm(s.root);
    const Transform& rw = s.root->WorldXfm();
    Vector3 base = rw.v;
    Vector3 a = rw.m.x;
    for (Point& p : s.points) {
      // The pose is kept in the space of the root's parent, so it is carried along wherever the
      // parent now stands.
      Multiply(p.pose, t, p.pos);
      const Vector3 d = p.pos - base;
      base = p.pos;
      // There is no earlier z axis to trust, so one is carried down the chain: the root's x axis
      // crossed with the segment gives z, and the segment crossed with z gives the x for the next
      // point.
      Normalize(Cross(a, d), p.zAxis);
      a = Cross(d, p.zAxis);
      p.vel.Zero();
      p.lastPull.Zero();
    }
  }
  const bool simulate = mSimulate;
  const float inertia = mInertia, friction = mFriction;
  mSimulate = true;
  // With both at 0 the settling steps build up no swing, and the zeroed last pull is not taken for
  // a sudden change. The real values and the simulate switch are put back afterwards.
  mInertia = mFriction = 0;
  const float fps = GetFPS();
  for (int k = 0; k < count; k++) Simulate(fps);
  mSimulate = simulate;
  mInertia = inertia;
  mFriction = friction;
  mReset = 0;
}

void CharHair::FreezePose() {
  const bool simulate = mSimulate;
  // The steps start from the points' present positions, against freshly attached shapes and with
  // the normal inertia and friction. Only the pose is stored in the end; the points stay where
  // they settled.
  Hookup();
  mSimulate = true;
  for (int k = 0; k < kHairFreezeSteps; k++) Simulate(60);
  mSimulate = simulate;
  for (Strand& s : mStrands) {
    if (!s.root) continue;
    Transform inv;
    Invert(RootParentXfm(s.root), inv);
    for (Point& p : s.points) Multiply(p.pos, inv, p.pose);
  }
}

// ---- Stored form -------------------------------------------------------------------------------

void CharHair::Save(BinStream& s) {
  // The order here is the one Load reads for the newest revision. Velocities, z axes, collision
  // lists and a waiting reset are run-time state and are not written.
  s << kCharHairRev;
  Cvn::Object::Save(s);
  s << mStiffness << mTorsion << mInertia << mGravity << mWeight << mFriction << mMinSlack << mMaxSlack;
  s << int32_t(mStrands.size());
  for (const Strand& st : mStrands) {
    s << st.root << st.angle << int32_t(st.points.size());
    for (const Point& p : st.points) {
      s << p.pos << p.bone << p.length << p.radius << p.outerRadius << p.sideLength << p.pose;
    }
    s << st.baseMat << st.rootMat << int32_t(st.hookupFlags);
  }
  s << mSimulate << mWind;
}

void CharHair::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  // Checked before anything else is read, so the object keeps its present values when it is
  // refused.
  if (rev > int(kCharHairRev)) {
    TheDebug.Notify(kNoticeChar, "%s: revision %d is newer than %d; not loaded", Cvn::PathName(this), rev,
                    int(kCharHairRev));
    return;
  }
  Cvn::Object::Load(s);
  s >> mStiffness >> mTorsion >> mInertia >> mGravity >> mWeight >> mFriction;
  if (rev >= 8) {
    s >> mMinSlack >> mMaxSlack;
  } else {
    mMinSlack = mMaxSlack = 0;
  }
  int32_t strands = 0;
  s >> strands;
  mStrands.clear();
  // Nothing is sized from a stored count: records are read until it is used up or the stream fails.
  for (int32_t i = 0; i < strands && !s.Fail(); i++) {
    mStrands.push_back(mStrands.MakeElem());
    Strand& st = mStrands.back();
    // The root is assigned directly: SetRoot would rebuild the points from the bones, and the
    // stored ones follow below.
    st.root = ReadObjRef<RndTransformable>(s, this);
    int32_t points = 0;
    s >> st.angle >> points;
    for (int32_t j = 0; j < points && !s.Fail(); j++) {
      st.points.push_back(st.points.MakeElem());
      Point& p = st.points.back();
      s >> p.pos >> p.bone >> p.length;
      char dropped[256];
      int32_t unused = 0;
      if (rev <= 2) {
        s >> unused;
        s.ReadString(dropped, sizeof(dropped));
      } else if (rev == 3) {
        s >> unused;
      }
      s >> p.radius;
      if (rev >= 2) {
        s >> p.outerRadius;
      } else {
        p.outerRadius = 0;
      }
      // These revisions hold an extra amount that counts for both radii: radius 1 and outer radius
      // 2 with 0.5 extra become 1.5 and 2.5.
      if (rev >= 6 && rev <= 8) {
        float add = 0;
        s >> add;
        p.radius += add;
        p.outerRadius += add;
      }
      if (rev == 6) s.ReadString(dropped, sizeof(dropped));
      if (rev < 8) {
        if (rev >= 6) s >> unused >> unused;
        p.sideLength = -1;
      } else if (rev == 8) {
        bool cloth = false;
        s >> cloth >> p.sideLength;
        // Revision 8 has a separate switch for the link. Later ones express it by the sign alone,
        // so a link switched off becomes -1.
        if (!cloth) p.sideLength = -1;
      } else {
        s >> p.sideLength;
      }
      if (rev >= 10) s >> p.pose;
      p.collides.clear();
      p.vel.Zero();
      p.lastPull.Zero();
      p.zAxis.Zero();
    }
    // Both matrices are stored, so the angle must not be applied again here.
    s >> st.baseMat >> st.rootMat;
    int32_t flags = 0;
    if (rev >= 3) s >> flags;
    // Revisions before 3 hold no flags and get 0, which matches no shape in Hookup.
    st.hookupFlags = flags;
  }
  s >> mSimulate;
  if (rev >= 11) s >> mWind;
}

void CharHair::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharHair* h = dynamic_cast<const CharHair*>(from);
  if (!h) return;
  mStiffness = h->mStiffness;
  mInertia = h->mInertia;
  mGravity = h->mGravity;
  mWeight = h->mWeight;
  mFriction = h->mFriction;
  mTorsion = h->mTorsion;
  mStrands = h->mStrands;
  mSimulate = h->mSimulate;
  mMinSlack = h->mMinSlack;
  mMaxSlack = h->mMaxSlack;
  mWind = h->mWind.Ptr();
}

// ---- Messages and properties -------------------------------------------------------------------

DataNode CharHair::OnReset(DataArray* msg) {
  // The steps run in the next Poll. Without an argument it is one step, and 0 or less cancels a
  // waiting reset.
  mReset = msg->Size() > 2 ? msg->Int(2) : 1;
  return DataNode(0);
}

DataNode CharHair::OnSetCloth(DataArray* msg) {
  SetCloth(msg->Size() > 2 && msg->Int(2) != 0);
  return DataNode(0);
}

BEGIN_HANDLERS(CharHair)
  HANDLE(reset, OnReset)
  HANDLE_ACTION(hookup, Hookup())
  HANDLE(set_cloth, OnSetCloth)
  HANDLE_ACTION(freeze_pose, FreezePose())
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

bool PropSync(CharHair::Point& p, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  static const Symbol kBone("bone"), kLength("length"), kCollides("collides"), kRadius("radius"),
      kOuterRadius("outer_radius"), kSideLength("side_length");
  const Symbol key = Cvn::PathKey(path, i);
  if (key == kBone) return PropSync(p.bone, val, path, i + 1, op);
  if (key == kLength) return PropSync(p.length, val, path, i + 1, op);
  if (key == kCollides) return PropSync(p.collides, val, path, i + 1, op);
  if (key == kRadius) return PropSync(p.radius, val, path, i + 1, op);
  if (key == kOuterRadius) return PropSync(p.outerRadius, val, path, i + 1, op);
  if (key == kSideLength) return PropSync(p.sideLength, val, path, i + 1, op);
  return false;
}

bool PropSync(CharHair::Strand& s, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  static const Symbol kRoot("root"), kAngle("angle"), kPoints("points"), kHookupFlags("hookup_flags"),
      kShowSpheres("show_spheres"), kShowCollide("show_collide"), kShowPose("show_pose");
  const Symbol key = Cvn::PathKey(path, i);
  if (key == kRoot) {
    // Root and angle go through their setters, because the points and matrices derived from them
    // must follow. Only whole-value operations that end the path here are accepted.
    if (i + 1 != path->Size() || !ScalarOp(op)) return false;
    if (op == kPropGet) {
      val = DataNode(static_cast<Cvn::Object*>(s.root.Ptr()));
    } else {
      s.SetRoot(PropSyncObj<RndTransformable>(val));
    }
    return true;
  }
  if (key == kAngle) {
    if (i + 1 != path->Size() || !ScalarOp(op)) return false;
    if (op == kPropGet) {
      val = DataNode(s.angle);
    } else {
      s.SetAngle(val.Float());
    }
    return true;
  }
  if (key == kPoints) return PropSync(s.points, val, path, i + 1, op);
  // Hookup reads these flags and the points' lengths and radii, so a change to them alters which
  // shapes are attached only after the next hook-up.
  if (key == kHookupFlags) return PropSync(s.hookupFlags, val, path, i + 1, op);
  if (key == kShowSpheres) return PropSync(s.showSpheres, val, path, i + 1, op);
  if (key == kShowCollide) return PropSync(s.showCollide, val, path, i + 1, op);
  if (key == kShowPose) return PropSync(s.showPose, val, path, i + 1, op);
  return false;
}

BEGIN_PROPSYNCS(CharHair)
  SYNC_PROP(stiffness, mStiffness)
  SYNC_PROP(torsion, mTorsion)
  SYNC_PROP(inertia, mInertia)
  SYNC_PROP(gravity, mGravity)
  SYNC_PROP(weight, mWeight)
  SYNC_PROP(friction, mFriction)
  SYNC_PROP(min_slack, mMinSlack)
  SYNC_PROP(max_slack, mMaxSlack)
  SYNC_PROP(strands, mStrands)
  SYNC_PROP(simulate, mSimulate)
  SYNC_PROP(wind, mWind)
END_PROPSYNCS
