// RndParticleSys: the pools, the clock and its update cadence, emission and bursts, the update of
// each particle, particle space and the bounds.
#include "render/ParticleSys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "math/Rand.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "platform/Debug.h"
#include "render/DefaultShaderOpts.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "render/UtlMesh.h"
#include "script/Task.h"
#include "util/MemMgr.h"

// Null until InitParticleSystem runs; TakeRecord and ReturnRecord check for that. Systems with a
// private pool never draw on it.
ParticleCommonPool* gParticlePool = nullptr;

namespace {
// The heap the particle records and systems live in; -1 (the current heap) in a program without
// it.
int FastHeap() {
  // Looked up on the first call only, so a heap created after that call is not noticed.
  static const int sFast = MemFindHeap("fast");
  return sFast;
}

void* AllocFast(size_t bytes) {
  int heap = FastHeap();
  if (heap < 0) return MemAlloc(int(bytes), 16);
  MemPushHeap(heap);
  void* p = MemAlloc(int(bytes), 16);
  MemPopHeap();
  return p;
}

float DrawRange(const Vector2& range) { return LookRand().Float(range.x, range.y); }

// Four draws, red to alpha, each between the two colours' channels.
Cvn::Color DrawColor(const Cvn::Color& low, const Cvn::Color& high) {
  Cvn::Color c;
  c.r = LookRand().Float(low.r, high.r);
  c.g = LookRand().Float(low.g, high.g);
  c.b = LookRand().Float(low.b, high.b);
  c.a = LookRand().Float(low.a, high.a);
  return c;
}

Cvn::Color operator-(const Cvn::Color& a, const Cvn::Color& b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
Cvn::Color operator*(const Cvn::Color& a, float f) { return {a.r * f, a.g * f, a.b * f, a.a * f}; }
void AddScaled(Cvn::Color& c, const Cvn::Color& v, float k) {
  c.r += v.r * k;
  c.g += v.g * k;
  c.b += v.b * k;
  c.a += v.a * k;
}
float Clamp01(float f) { return f < 0 ? 0 : f > 1 ? 1 : f; }

float FastCos(float a) { return FastSin(a + kHalfPi); }

// 1 / x for a positive x, else 0.
float InvPositive(float x) { return x > 0 ? 1 / x : 0; }

// Emission along +y, turned up by pitch and about z by yaw.
Vector3 Direction(float pitch, float yaw) {
  // The result has unit length. Pitch 0 and yaw 0 give (0, 1, 0); yaw 90 degrees gives (-1, 0, 0);
  // pitch 90 degrees gives (0, 0, 1).
  float cp = FastCos(pitch);
  return Vector3(-cp * FastSin(yaw), cp * FastCos(yaw), FastSin(pitch));
}

// The middle of an angle range, the shorter way round.
float MidAngle(const Vector2& r) {
  // From 0 to 270 degrees: 270 + 180 wraps to 90, less 180 is -90, and the middle is -45, not 135.
  float w = std::fmod(r.y - r.x + kPi, kTwoPi);
  if (w >= 0) {
    w -= kPi;
  } else {
    // std::fmod keeps the sign of its first argument, so a difference below -180 degrees lands
    // here. From 270 to 0: -270 + 180 = -90, plus 180 is 90, and the middle is 315.
    w += kPi;
  }
  return r.x + w / 2;
}

// The inverse of a rotation and translation, the rotation inverted by its transpose.
void InvertRigid(const Transform& t, Transform& out) {
  // The transpose is the inverse only while the rows are perpendicular and of unit length;
  // UpdateRelativeXfm squares its matrix up for this reason.
  Cvn::Matrix3 m(Vector3(t.m.x.x, t.m.y.x, t.m.z.x), Vector3(t.m.x.y, t.m.y.y, t.m.z.y),
                 Vector3(t.m.x.z, t.m.y.z, t.m.z.z));
  Vector3 v;
  // With q = p * M + v, p = q * inverse(M) - v * inverse(M), so the new translation is the old one
  // turned back and negated.
  Multiply(t.v, m, v);
  out.m = m;
  out.v = -v;
}
}  // namespace

// ---- The shared pool --------------------------------------------------------------------------

ParticleCommonPool::ParticleCommonPool() : mParticles(nullptr), mFreeHead(nullptr) {}

// Only the memory is released and no record's destructor runs, so a record must own nothing that
// needs freeing.
ParticleCommonPool::~ParticleCommonPool() { MemFree(mParticles); }

// Every record is the larger RndFancyParticle, so one pool serves systems of both types. A second
// call puts all records back on the free list, including those in use, so no system may hold any
// at that time.
void ParticleCommonPool::InitPool() {
  if (!mParticles) {
    mParticles = static_cast<RndFancyParticle*>(AllocFast(sizeof(RndFancyParticle) * kNumParticles));
    for (int i = 0; i < kNumParticles; i++) new (&mParticles[i]) RndFancyParticle;
  }
  for (int i = 0; i < kNumParticles; i++) {
    mParticles[i].next = i + 1 < kNumParticles ? &mParticles[i + 1] : nullptr;
    mParticles[i].prev = nullptr;
  }
  mFreeHead = mParticles;
}

// Null when the pool is used up. The record keeps its old contents and its link into the free
// list; the caller must relink it, as AllocParticle does.
RndParticle* ParticleCommonPool::AllocateParticle() {
  RndParticle* p = mFreeHead;
  if (p) mFreeHead = p->next;
  return p;
}

// Returns the record that followed p, read before the link is reused for the free list. Taking p
// out of an active list is the caller's part, and p must not be free already: freeing the head
// again would link it to itself.
RndParticle* ParticleCommonPool::FreeParticle(RndParticle* p) {
  if (!p) return nullptr;
  RndParticle* next = p->next;
  p->next = mFreeHead;
  mFreeHead = p;
  return next;
}

int ParticleCommonPool::NumFree() const {
  int n = 0;
  for (const RndParticle* p = mFreeHead; p; p = p->next) n++;
  return n;
}

bool ParticleCommonPool::Owns(const RndParticle* p) const {
  return mParticles && p >= mParticles && p < mParticles + kNumParticles;
}

void InitParticleSystem() {
  // Running InitPool again would hand out records that live systems still hold.
  if (gParticlePool) return;
  gParticlePool = new ParticleCommonPool;
  gParticlePool->InitPool();
}

// ---- Bursts -----------------------------------------------------------------------------------

bool RndParticleSys::Burst::Set(float peak, float duration) {
  // Refused before the division below, and the burst is left as it was.
  if (duration <= 0) return false;
  peakRate = peak;
  halfDuration = duration / 2;
  invHalfDuration = 1 / halfDuration;
  remaining = duration;
  return true;
}

float RndParticleSys::Burst::Emit(float step) {
  remaining -= step;
  if (remaining < 0) return -1;
  float t = remaining;
  if (t > halfDuration) t = 2 * halfDuration - t;
  float u = t * invHalfDuration;
  return (3 * u * u - 2 * u * u * u) * peakRate * step;
}

// ---- Construction -----------------------------------------------------------------------------

int RndParticleSys::SystemHeap() { return FastHeap(); }

RndParticleSys::RndParticleSys()
    : mLife(100, 100),
      mScreenAspect(1),
      mSpeed(1, 1),
      mEmitRate(1, 1),
      mMaxBurst(0),
      mTimeBetween(15, 35),
      mPeakRate(4, 8),
      mDuration(20, 30),
      mStartSize(1, 1),
      mStartColorLow(1, 1, 1, 1),
      mStartColorHigh(1, 1, 1, 1),
      mEndColorLow(1, 1, 1, 1),
      mEndColorHigh(1, 1, 1, 1),
      mMidColorLow(1, 1, 1, 1),
      mMidColorHigh(1, 1, 1, 1),
      mMidColorRatio(0),
      mGrowRatio(0),
      mShrinkRatio(1),
      mBounce(this),
      mDrag(0),
      mBubble(false),
      mBubblePeriod(10, 10),
      mBubbleSize(1, 1),
      mSpin(false),
      mRPMDrag(0),
      mRandomDirection(true),
      mVelocityAlign(false),
      mStretchWithVelocity(false),
      mConstantArea(false),
      mPerspective(false),
      mStretchScale(1),
      mMat(this),
      mMesh(this),
      mFrameDrive(false),
      mPauseOffscreen(false),
      mPreSpawn(false),
      mPreserve(false),
      mAccountForTripleBuffer(false),
      mType(kPlain),
      mMaxParticles(0),
      mActiveParticles(nullptr),
      mNumActive(0),
      mEmitCount(0),
      mLastFrame(0),
      mFramesSinceDraw(0),
      mPauseOffset(0),
      mOwnFrame(0),
      mExplicitParts(0),
      mBurstTimer(0),
      mPreSpawnPending(false),
      mPrivatePool(false),
      mPersistentPool(nullptr),
      mFreePersistent(nullptr),
      mRelativeParent(this, this),
      mRelativeMotion(0),
      mSubSamples(0) {
  mRelativeXfm.Reset();
  mLastParentXfm.Reset();
  mSubSampleXfm.Reset();
  // SetRelativeMotion comes first, because SetSubSamples inverts the mRelativeXfm it leaves
  // behind.
  SetRelativeMotion(0, this);
  SetSubSamples(0);
}

RndParticleSys::~RndParticleSys() {
  // Live records go back before the block is freed: returning a private record writes to its link,
  // which lies inside that block.
  ReleaseLive();
  FreePersistentPool();
}

// ---- Pools ------------------------------------------------------------------------------------

RndParticle* RndParticleSys::TakeRecord() {
  // A private pool that runs out gives null; it does not fall back on the shared one.
  if (mPrivatePool) {
    RndParticle* p = mFreePersistent;
    if (p) mFreePersistent = p->next;
    return p;
  }
  return gParticlePool ? gParticlePool->AllocateParticle() : nullptr;
}

void RndParticleSys::ReturnRecord(RndParticle* p) {
  // The destination is chosen by the flag, not by where p came from, so mPrivatePool may change
  // only when no record is live. SetPool and SetPersistentPool release everything first.
  if (mPrivatePool) {
    p->next = mFreePersistent;
    mFreePersistent = p;
  } else if (gParticlePool) {
    gParticlePool->FreeParticle(p);
  }
}

void RndParticleSys::ReleaseLive() {
  RndParticle* p = mActiveParticles;
  while (p) p = FreeParticle(p);
  mActiveParticles = nullptr;
  mNumActive = 0;
}

void RndParticleSys::FreePersistentPool() {
  MemFree(mPersistentPool);
  mPersistentPool = nullptr;
  mFreePersistent = nullptr;
}

void RndParticleSys::SetPool(int max, Type type) {
  // A preserved system gets its own block. Either way, all live particles are dropped and the
  // fraction owed in mEmitCount is forgotten.
  if (mPreserve) {
    SetPersistentPool(max, type);
    return;
  }
  ReleaseLive();
  FreePersistentPool();
  mMaxParticles = std::clamp(max, 0, kMaxSharedParticles);
  mType = type;
  mPrivatePool = false;
  mEmitCount = 0;
}

void RndParticleSys::SetPersistentPool(int max, Type type) {
  // Live shared records go home before the private pool replaces the old one.
  ReleaseLive();
  FreePersistentPool();
  if (max > ParticleCommonPool::kNumParticles || max < 0) {
    TheDebug.Notify(kNoticeAnim, "%s: a preserved pool of %d particles is cut to %d", Cvn::PathName(this), max,
                    max < 0 ? 0 : ParticleCommonPool::kNumParticles);
    max = std::clamp(max, 0, int(ParticleCommonPool::kNumParticles));
  }
  mMaxParticles = max;
  mType = type;
  mPrivatePool = true;
  mEmitCount = 0;
  // The system stays marked private with an empty free list, so TakeRecord gives null and nothing
  // is launched.
  if (max == 0) return;
  // The block is laid out for this type alone. InitParticle and MoveParticles cast records by
  // mType, so the type may change only together with the pool.
  const size_t stride = type == kFancy ? sizeof(RndFancyParticle) : sizeof(RndParticle);
  char* block = static_cast<char*>(AllocFast(stride * size_t(max)));
  RndParticle* prev = nullptr;
  // Built from the back so that records are handed out in address order: with max 3, record 2
  // links to null, 1 to 2, 0 to 1, and 0 is the head.
  for (int i = max - 1; i >= 0; i--) {
    RndParticle* p = type == kFancy ? new (block + stride * size_t(i)) RndFancyParticle
                                    : new (block + stride * size_t(i)) RndParticle;
    p->prev = nullptr;
    p->next = prev;
    prev = p;
  }
  mPersistentPool = block;
  mFreePersistent = prev;
}

// Puts the record at the head of the active list without filling it in; InitParticle must follow.
// The maximum is not checked here: CreateParticles and ExplicitParticles do that.
RndParticle* RndParticleSys::AllocParticle() {
  RndParticle* p = TakeRecord();
  if (!p) return nullptr;
  p->prev = nullptr;
  p->next = mActiveParticles;
  if (mActiveParticles) mActiveParticles->prev = p;
  mActiveParticles = p;
  mNumActive++;
  return p;
}

// Returns the next live particle, so a loop can free while it walks. That link is read first,
// since ReturnRecord reuses p->next for the free list.
RndParticle* RndParticleSys::FreeParticle(RndParticle* p) {
  if (!p) return nullptr;
  RndParticle* next = p->next;
  if (p == mActiveParticles) {
    mActiveParticles = next;
  } else if (p->prev) {
    p->prev->next = next;
  }
  if (next) next->prev = p->prev;
  ReturnRecord(p);
  mNumActive--;
  return next;
}

void RndParticleSys::FreeAllParticles() {
  ReleaseLive();
  // Drops the fraction of a particle still owed. Launches queued in mExplicitParts and running
  // bursts stay.
  mEmitCount = 0;
}

void RndParticleSys::ExplicitParticles(int count, bool now) {
  if (count < 0) {
    TheDebug.Notify(kNoticeAnim, "%s: %d particles cannot be launched", Cvn::PathName(this), count);
    return;
  }
  // More than the maximum could ever be live at once would drain the shared pool.
  int room = now ? mMaxParticles - mNumActive : mMaxParticles - mExplicitParts;
  // With a maximum of 50 and 45 live, a request for 10 now launches 5. A queued request is
  // measured against what is already queued, not against what is live.
  if (count > room) {
    TheDebug.Notify(kNoticeAnim, "%s: %d particles launched where %d fit; the rest are dropped", Cvn::PathName(this),
                    count, std::max(room, 0));
    count = std::max(room, 0);
  }
  if (!now) {
    mExplicitParts += count;
    return;
  }
  float frame = CalcFrame();
  Transform xfm;
  MakeLocToRel(xfm);
  for (int i = 0; i < count; i++) {
    RndParticle* p = AllocParticle();
    // The shared pool can run dry before this system reaches its own maximum.
    if (!p) break;
    InitParticle(frame, p, &xfm);
  }
}

// ---- The clock ----------------------------------------------------------------------------------

float RndParticleSys::CalcFrame() { return mFrameDrive ? GetFrame() : mOwnFrame; }

float RndParticleSys::UpdateFrame() {
  float frame = CalcFrame();
  if (mAccountForTripleBuffer) {
    // Two display frames ahead, since the frame drawn now reaches the screen that much later.
    if (ConvertFrames(frame)) frame += 0.0666664f;
    frame *= FramesPerUnit();
  }
  return frame;
}

void RndParticleSys::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  // Under frame drive this call is what runs the update, since Poll returns at once; otherwise the
  // frame is only stored.
  if (!mFrameDrive) return;
  UpdateParticles();
  // The frame the update measured from, so that a shifted clock does not shift again each step.
  mLastFrame = UpdateFrame();
  mPauseOffset = 0;
}

float RndParticleSys::EndFrame() { return std::max(mLife.x, mLife.y); }

void RndParticleSys::SetFrameDrive(bool on) {
  mFrameDrive = on;
  if (on) {
    // The next SetFrame then measures its step from here, not from where the system's own clock
    // had stopped.
    mLastFrame = GetFrame();
  } else {
    mFramesSinceDraw = 0;
  }
  mPauseOffset = 0;
}

void RndParticleSys::SetPauseOffscreen(bool on) {
  mPauseOffscreen = on;
  mPauseOffset = 0;
}

void RndParticleSys::Enter() {
  // Particles born later on the old clock now have a birthFrame ahead of it, and the next CullDead
  // or MoveParticles frees them.
  mOwnFrame = 0;
  if (!mActiveParticles) mPreSpawnPending = mPreSpawn;
  RndPollable::Enter();
}

void RndParticleSys::CullDead(float frame) {
  for (RndParticle* p = mActiveParticles; p;) {
    // The second test catches a clock that went back: a particle born at frame 500 would otherwise
    // linger after a return to 0.
    if (frame >= p->deathFrame || frame < p->birthFrame) {
      p = FreeParticle(p);
    } else {
      p = p->next;
    }
  }
}

void RndParticleSys::Poll() {
  if (mFrameDrive) return;
  float seconds = GetRate() == k30_fps_ui ? TheTaskMgr.DeltaUISeconds() : TheTaskMgr.DeltaSeconds();
  // The system's clock counts 30 frames a second, so half a second adds 15.
  mOwnFrame += 30 * seconds;
  // Zero means the system was drawn since the last poll. DrawShowing clears the counter and each
  // poll raises it, so an undrawn system stops updating after one poll, and DrawShowing catches up
  // when it finds more than 1.
  if (mFramesSinceDraw == 0) {
    bool work = mActiveParticles || mExplicitParts > 0 || mEmitRate.x > 0 || mEmitRate.y > 0 || mMaxBurst > 0;
    if (Showing() && work) {
      UpdateRelativeXfm();
      UpdateParticles();
    } else {
      // The clock mark moves on while there is nothing to do, so the idle time is not emitted in
      // one lump later.
      mLastFrame = CalcFrame();
    }
  } else if (mActiveParticles && !mPreserve && mFramesSinceDraw % 60 == 0) {
    // Every 60th poll without a draw, expired records go back to their pool; the survivors are not
    // moved.
    CullDead(CalcFrame());
  }
  if (mSubSamples > 0 && Dirty()) MakeLocToRel(mSubSampleXfm);
  mFramesSinceDraw++;
}

void RndParticleSys::DrawShowing() {
  if (mFrameDrive) {
    UpdateRelativeXfm();
    return;
  }
  if (mFramesSinceDraw > 1) {
    UpdateRelativeXfm();
    UpdateParticles();
  } else if (mRelativeMotion == 1) {
    // At amount 1 the particles hang rigidly from the parent, which may have moved since the poll.
    UpdateRelativeXfm();
  }
  mFramesSinceDraw = 0;
}

void RndParticleSys::UpdateParticles() {
  // Preserved particles are neither moved nor emitted here; ExplicitParticles with now set still
  // launches them.
  if (mPreserve) return;
  float frame = UpdateFrame();
  if (mPreSpawnPending) {
    RunFastForward();
    if (!mFrameDrive) mLastFrame = frame;
    return;
  }
  float dt = frame - mLastFrame;
  // Stored before the test below, so after a clock runs backwards the next step is measured from
  // its new place. Under frame drive SetFrame does this after the update.
  if (!mFrameDrive) mLastFrame = frame;
  if (dt <= 0) return;
  if (mPauseOffscreen) {
    if (dt > 4) {
      // A gap of 10 frames adds 6 to the offset and moves the particles by 4. The offset is then
      // taken off the frame, so they do not age over the frames skipped.
      mPauseOffset += dt - 4;
      dt = 4;
    }
    frame -= mPauseOffset;
  }
  // Moving comes before emission: expired records are free again in time for it, and new particles
  // are not moved in the step that creates them.
  MoveParticles(frame, dt);
  if (mExplicitParts == 0 && mEmitRate.x <= 0 && mEmitRate.y <= 0 && mMaxBurst == 0) return;
  Transform xfm;
  MakeLocToRel(xfm);
  if (mSubSamples <= 1) {
    CreateParticles(frame, dt, xfm);
  } else {
    CreateSubSampled(frame, dt, xfm);
  }
}

void RndParticleSys::CreateSubSampled(float frame, float dt, Transform xfm) {
  Vector3 start;
  if (!mMesh) {
    float speed = (mSpeed.x + mSpeed.y) / 2;
    // Particles of this step all get the same birth frame, so the far end of the trail is where
    // one launched from the previous place at the mean speed would be by now: speed 2 over 3
    // frames puts it 6 units along.
    Vector3 d = Direction(MidAngle(mPitch), MidAngle(mYaw)) * (speed * dt);
    Multiply(d, mSubSampleXfm, start);
  } else {
    start = mSubSampleXfm.v;
  }
  // Kept for the next step before the loop shifts this copy of xfm.
  mSubSampleXfm = xfm;
  const int n = std::min(mSubSamples, kMaxSubSamples);
  const float step = dt / float(n);
  for (int i = 0; i < n; i++) {
    CreateParticles(frame, step, xfm);
    // Each pass closes 1/n of the gap still left: with n = 4 the groups start at 0, 0.25, 0.4375
    // and about 0.58 of the way from the present place to start.
    xfm.v += (start - xfm.v) * (1.0f / float(n));
  }
}

// Replays the recent past so that the system looks as if it had been running. With rate 1, life
// 100 and a maximum of 50, the interval is 1, the pool fills in 50 frames, and the steps run from
// frame - 50 up to frame. The pending flag is cleared first, so a rate near 0 is not tried again.
void RndParticleSys::RunFastForward() {
  mPreSpawnPending = false;
  float rate = (mEmitRate.x + mEmitRate.y) / 2;
  if (rate < 0.0001f) return;
  float interval = 1 / rate;
  float fill = interval * float(mMaxParticles);
  float life = (mLife.x + mLife.y) / 2;
  float span = life < fill ? life : fill;
  // Steps are at least one frame long; at rate 4 one step emits about 4 particles.
  float step = interval > 1 ? interval : 1;
  float frame = CalcFrame();
  Transform xfm;
  MakeLocToRel(xfm);
  // At most a pool's worth of steps (span ≤ fill); counted too, since far from 0 a float clock
  // may not move by one step.
  const float steps = span / step;
  // Written this way round so that a NaN is turned away too, before the conversion to int.
  if (!(steps >= 0)) return;
  const int most = int(std::min(steps, float(mMaxParticles) + 1)) + 1;
  float t = frame - span;
  for (int i = 0; i < most && t <= frame; i++, t += step) {
    MoveParticles(t, step);
    CreateParticles(t, step, xfm);
  }
}

// ---- Emission -------------------------------------------------------------------------------------

float RndParticleSys::CheckBursts(float dt) {
  // However long the step, bursts advance by at most one frame.
  const float step = std::min(dt, 1.0f);
  float sum = 0;
  for (size_t i = 0; i < mBursts.size();) {
    float n = mBursts[i].Emit(step);
    // An exact comparison works because Emit returns the literal -1. After an erase the next burst
    // sits at index i, so i is not raised.
    if (n == -1) {
      mBursts.erase(mBursts.begin() + long(i));
    } else {
      sum += n;
      i++;
    }
  }
  // The wait runs only while there is room for another burst. A new one first emits on the next
  // call, and the wait is redrawn even when Set refuses the duration.
  if (int(mBursts.size()) < mMaxBurst) {
    mBurstTimer -= step;
    if (mBurstTimer <= 0) {
      float duration = DrawRange(mDuration);
      float peak = DrawRange(mPeakRate);
      Burst b;
      if (b.Set(peak, duration)) mBursts.push_back(b);
      mBurstTimer = DrawRange(mTimeBetween);
    }
  }
  return sum;
}

void RndParticleSys::CreateParticles(float frame, float dt, const Transform& xfm) {
  // While the system is full, nothing accumulates: bursts stand still and queued launches stay
  // queued.
  if (dt <= 0 || mNumActive >= mMaxParticles) return;
  // The count carries fractions over: at 0.3 a frame it reaches 0.9 after three frames, then 1.2,
  // which launches one particle and leaves 0.2.
  mEmitCount += dt * DrawRange(mEmitRate);
  mEmitCount += CheckBursts(dt) + float(mExplicitParts);
  mExplicitParts = 0;
  while (mEmitCount >= 1 && mNumActive < mMaxParticles) {
    RndParticle* p = AllocParticle();
    if (!p) {
      // With the pool empty the debt is dropped, so a backlog does not burst out once records
      // return.
      mEmitCount = 0;
      return;
    }
    InitParticle(frame, p, &xfm);
    mEmitCount -= 1;
  }
}

void RndParticleSys::InitParticle(RndParticle* p, const Transform* xfm) { InitParticle(CalcFrame(), p, xfm); }

// Fills in everything in the emitter's own space and moves it to particle space at the end. A null
// xfm means it is worked out here; callers launching many pass one in to do that once.
void RndParticleSys::InitParticle(float frame, RndParticle* p, const Transform* xfm) {
  if (!p) return;
  p->birthFrame = frame;
  p->deathFrame = frame + DrawRange(mLife);
  const float life = p->deathFrame - p->birthFrame;
  p->invLife = life > 0 ? 1 / life : 0;

  Vector3 dir;
  // With a mesh that has faces, the place and direction come from its surface, and the box, pitch
  // and yaw are not used.
  if (mMesh && !mMesh->Faces().empty()) {
    RandomPointOnMesh(mMesh, p->pos, dir);
  } else {
    p->pos.x = LookRand().Float(mBoxExtent1.x, mBoxExtent2.x);
    p->pos.y = LookRand().Float(mBoxExtent1.y, mBoxExtent2.y);
    p->pos.z = LookRand().Float(mBoxExtent1.z, mBoxExtent2.z);
    float pitch = DrawRange(mPitch);
    float yaw = DrawRange(mYaw);
    dir = Direction(pitch, yaw);
  }
  p->vel = dir * DrawRange(mSpeed);
  float l = life != 0 ? 1 / life : 0;

  if (mSpin) {
    p->angle = LookRand().Float(0, kTwoPi);
    p->swingArm = DrawRange(mStartOffset);
  } else {
    p->angle = 0;
    p->swingArm = 0;
  }
  p->col = DrawColor(mStartColorLow, mStartColorHigh);
  p->size = DrawRange(mStartSize);
  float sizeChange = DrawRange(mDeltaSize);
  // Size 3 with a change of -5 is held to -3, so the particle ends at 0 and not below.
  if (sizeChange < -p->size) sizeChange = -p->size;
  Cvn::Color end = DrawColor(mEndColorLow, mEndColorHigh);

  if (mType == kFancy) {
    RndFancyParticle* f = static_cast<RndFancyParticle*>(p);
    if (mBubble) {
      f->bubbleFreq = kTwoPi / DrawRange(mBubblePeriod);
      f->bubblePhase = LookRand().Float(0, kTwoPi);
      float a = LookRand().Float(0, kTwoPi);
      float amp = DrawRange(mBubbleSize);
      f->bubbleDir.Set(FastSin(a) * amp, 0, FastCos(a) * amp);
      f->pos += f->bubbleDir * FastSin(f->bubblePhase);
      // Takes the birth frame out of the phase, so that frame * freq + phase starts at the drawn
      // value. With freq 0.5, frame 100 and phase 1 this stores -49, and at frame 102 the sum is
      // 51 - 49 = 2.
      f->bubblePhase -= frame * f->bubbleFreq;
    }
    if (mSpin) {
      // Revolutions a minute into radians a frame at 30 frames a second.
      f->spinVel = DrawRange(mRPM) * 0.0034906587f;
      if (mRandomDirection && (LookRand().Int() & 0x100000)) f->spinVel = -f->spinVel;
      // Here l is still one over the whole life; it is narrowed below for the size.
      f->swingArmVel = (DrawRange(mEndOffset) - f->swingArm) * l;
    } else {
      f->spinVel = 0;
      f->swingArmVel = 0;
    }
    const float birth = f->birthFrame, death = f->deathFrame;
    if (mGrowRatio != 0) {
      // A ratio of 0.25 and a life of 100 end the growth 25 frames after birth, and a size of 4
      // then grows by 0.16 a frame on average.
      f->growFrame = birth + mGrowRatio * (death - birth);
      f->growVel = f->growFrame != birth ? f->size / (f->growFrame - birth) : 0;
    } else {
      f->growFrame = birth;
      f->growVel = 0;
    }
    if (mShrinkRatio != 1) {
      f->shrinkFrame = birth + mShrinkRatio * (death - birth);
      // The divisor is negative, so the rate is too: a final size of 4 over the last 25 frames
      // gives -0.16.
      f->shrinkVel = f->shrinkFrame != death ? (f->size + sizeChange) / (f->shrinkFrame - death) : 0;
    } else {
      f->shrinkFrame = death;
      f->shrinkVel = 0;
    }
    f->invGrowLen = InvPositive(f->growFrame - birth);
    f->invMidSizeLen = InvPositive(f->shrinkFrame - f->growFrame);
    f->invShrinkLen = InvPositive(death - f->shrinkFrame);
    // Only now, since both rates above need the full size.
    if (mGrowRatio != 0) f->size = 0;
    // The drawn size change happens between growth and shrinking only, so its rate is spread over
    // those frames.
    if (f->shrinkFrame != f->growFrame) l = 1 / (f->shrinkFrame - f->growFrame);
    f->midColFrame = birth + mMidColorRatio * (death - birth);
    Cvn::Color mid = DrawColor(mMidColorLow, mMidColorHigh);
    f->invMidColLen = InvPositive(f->midColFrame - birth);
    f->invEndColLen = InvPositive(death - f->midColFrame);
    float toEnd = death - f->midColFrame;
    f->colVel = toEnd != 0 ? (end - mid) * (1 / toEnd) : end - mid;
    float toMid = f->midColFrame - birth;
    f->midColVel = toMid != 0 ? (mid - f->col) * (1 / toMid) : mid - f->col;
  } else {
    p->colVel = (end - p->col) * l;
  }
  p->sizeVel = sizeChange * l;

  Transform local;
  if (!xfm) {
    MakeLocToRel(local);
    xfm = &local;
  }
  Multiply(p->pos, *xfm, p->pos);
  // A velocity has no place, so only the matrix applies, without the translation. The bubble
  // direction below is treated alike.
  Multiply(p->vel, xfm->m, p->vel);
  if (mType == kFancy && mBubble) {
    RndFancyParticle* f = static_cast<RndFancyParticle*>(p);
    Multiply(f->bubbleDir, xfm->m, f->bubbleDir);
  }
}

// ---- The update of each particle ------------------------------------------------------------------

void RndParticleSys::MoveParticles(float frame, float dt) {
  if (!mActiveParticles || dt == 0) return;
  // The constant 1/30 of the drag's exponent.
  const float perSecond = dt * 0.0333333f;
  // mDrag is the share of speed lost in 30 frames: with 0.5, a step of 15 frames leaves 0.5^0.5,
  // about 0.71. Splitting a step in two leaves the same.
  const float drag = mDrag > 0 ? std::pow(1 - mDrag, perSecond) : 1;
  const float spinDrag = mSpin && mRPMDrag > 0 ? std::pow(1 - mRPMDrag, perSecond) : 1;
  Vector3 force;
  // The force is given along world axes while velocities are in particle space, so it is turned
  // back by the transpose.
  MultiplyTranspose(mForceDir * dt, mRelativeXfm.m, force);
  Vector3 normal;
  float planeD = 0;
  const bool bounce = mBounce;
  if (bounce) {
    const Transform& w = mBounce->WorldXfm();
    normal = w.m.z;
    planeD = -Dot(normal, w.v);
  }
  const bool fancy = mType == kFancy;
  for (RndParticle* p = mActiveParticles; p;) {
    if (frame >= p->deathFrame || frame < p->birthFrame) {
      p = FreeParticle(p);
      continue;
    }
    p->pos += p->vel * dt;
    if (bounce) {
      float vn = Dot(p->vel, normal);
      // Only a particle behind the plane and still heading inward is reflected; without the second
      // test one that had just bounced would be turned back in. With normal (0, 0, 1), a velocity
      // z of -3 becomes -3 + 6 = 3.
      if (Dot(normal, p->pos) + planeD < 0 && vn < 0) p->vel -= normal * (2 * vn);
    }
    p->vel += force;
    if (!fancy) {
      float t = (frame - p->birthFrame) * p->invLife;
      // 6t(1 - t) averages 1 over a life, so the total change is close to rate times life, but it
      // starts and ends gently: nothing at t = 0, 1.5 times the rate halfway.
      float k = 6 * dt * t * (1 - t);
      AddScaled(p->col, p->colVel, k);
      p->size += p->sizeVel * k;
    } else {
      RndFancyParticle* f = static_cast<RndFancyParticle*>(p);
      f->vel *= drag;
      if (mBubble) {
        // The step of a sine wave: its slope, a cosine, times dt. Position therefore swings about
        // the straight path without storing that path.
        f->pos += f->bubbleDir * (dt * f->bubbleFreq * FastCos(frame * f->bubbleFreq + f->bubblePhase));
      }
      if (mSpin) {
        f->angle += f->spinVel * dt;
        f->spinVel *= spinDrag;
        f->swingArm += f->swingArmVel * dt;
      }
      if (frame < f->midColFrame) {
        float t = (frame - f->birthFrame) * f->invMidColLen;
        AddScaled(f->col, f->midColVel, 6 * dt * t * (1 - t));
      } else {
        float t = (frame - f->midColFrame) * f->invEndColLen;
        AddScaled(f->col, f->colVel, 6 * dt * t * (1 - t));
      }
      // The colour is summed in finite steps and can run slightly past its target.
      f->col.Set(Clamp01(f->col.r), Clamp01(f->col.g), Clamp01(f->col.b), Clamp01(f->col.a));
      // Three phases, each with its own rate and its own t from 0 to 1: growth, the drawn change,
      // shrinking.
      if (frame < f->growFrame) {
        float t = (frame - f->birthFrame) * f->invGrowLen;
        f->size += f->growVel * 6 * dt * t * (1 - t);
      } else if (frame < f->shrinkFrame) {
        float t = (frame - f->growFrame) * f->invMidSizeLen;
        f->size += f->sizeVel * 6 * dt * t * (1 - t);
      } else {
        float t = (frame - f->shrinkFrame) * f->invShrinkLen;
        f->size += f->shrinkVel * 6 * dt * t * (1 - t);
      }
    }
    p = p->next;
  }
}

// ---- Particle space -------------------------------------------------------------------------------

void RndParticleSys::SetRelativeMotion(float amount, RndTransformable* parent) {
  if (!parent) parent = this;
  mRelativeParent = parent;
  mRelativeMotion = amount;
  // At 1 particle space is the parent's own. At other amounts it starts as world space, and
  // UpdateRelativeXfm adds a share of each later move of the parent, counted from the place noted
  // here.
  if (amount == 1) {
    mRelativeXfm = parent->WorldXfm();
  } else {
    mLastParentXfm = parent->WorldXfm();
    mRelativeXfm.Reset();
  }
}

void RndParticleSys::UpdateRelativeXfm() {
  RndTransformable* parent = mRelativeParent ? mRelativeParent.Ptr() : this;
  if (mRelativeMotion == 1) {
    mRelativeXfm = parent->WorldXfm();
    return;
  }
  if (mRelativeMotion == 0) return;
  const Transform& w = parent->WorldXfm();
  const float a = mRelativeMotion;
  // The part of the parent's turn since the last update, about the parent's place.
  Cvn::Matrix3 inv, delta;
  Invert(mLastParentXfm.m, inv);
  // The turn that takes the old orientation to the new: old * delta = new.
  Multiply(inv, w.m, delta);
  Cvn::Quat q, identity, part;
  q.Set(delta);
  identity.Reset();
  // With amount 0.5, a parent's turn of 90 degrees becomes one of 45.
  FastInterp(identity, q, a, part);
  Cvn::Matrix3 turn;
  MakeRotMatrix(part, turn);
  Vector3 v;
  Multiply(mRelativeXfm.v - mLastParentXfm.v, turn, v);
  mRelativeXfm.v = v + mLastParentXfm.v;
  Multiply(mRelativeXfm.m, turn, mRelativeXfm.m);
  Cvn::Matrix3& m = mRelativeXfm.m;
  // Repeated products drift away from a pure rotation, and InvertRigid depends on one. The y row
  // keeps its direction, and x and z are rebuilt square to it.
  Normalize(m.y, m.y);
  Normalize(Cross(m.y, m.z), m.x);
  m.z = Cross(m.x, m.y);
  // And the part of its move.
  Vector3 move = (w.v - mLastParentXfm.v) * a;
  mRelativeXfm.v += move;
  // Last, so that the next update sees only what the parent does from here on.
  mLastParentXfm = w;
}

void RndParticleSys::MakeLocToRel(Transform& out) {
  // The emitter's space and particle space are then the same, so there is nothing to convert.
  if (mRelativeMotion == 1 && mRelativeParent.Ptr() == this) {
    out.Reset();
    return;
  }
  Transform inv;
  InvertRigid(mRelativeXfm, inv);
  Multiply(WorldXfm(), inv, out);
}

void RndParticleSys::SetSubSamples(int n) {
  if (n > kMaxSubSamples) {
    TheDebug.Notify(kNoticeAnim, "%s: %d sub-samples are emitted as %d", Cvn::PathName(this), n, kMaxSubSamples);
  }
  // Stored uncut; CreateSubSampled applies the limit. Taking the present place below keeps the
  // first trail from reaching back to an old one.
  mSubSamples = n;
  Transform inv;
  InvertRigid(mRelativeXfm, inv);
  Multiply(WorldXfm(), inv, mSubSampleXfm);
}

void RndParticleSys::SetGrowRatio(float r) {
  // A value out of range is ignored without notice. Growth may not end after shrinking starts, so
  // going from 0 and 0.5 to 0.6 and 0.8 needs the shrink ratio set first.
  if (r >= 0 && r <= mShrinkRatio) mGrowRatio = r;
}

void RndParticleSys::SetShrinkRatio(float r) {
  if (r >= mGrowRatio && r <= 1) mShrinkRatio = r;
}

void RndParticleSys::SetMat(RndMat* mat) { mMat = mat; }

void RndParticleSys::SetMesh(RndMesh* mesh) {
  if (mesh) {
    SetTransParent(mesh, false);
    SetTransConstraint(kParentWorld, nullptr, PreserveScale());
  } else if (mMesh) {
    SetTransParent(nullptr, false);
    SetTransConstraint(kNone, nullptr, PreserveScale());
  }
  mMesh = mesh;
}

void RndParticleSys::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndTransformable::Replace(from, to);
  if (from && from == mRelativeParent.TargetObj()) {
    // Goes through SetRelativeMotion so that moves are counted from the new parent's place; the
    // jump between the two is not taken for a move. If to is null or not transformable, the system
    // becomes its own parent.
    SetRelativeMotion(mRelativeMotion, dynamic_cast<RndTransformable*>(to));
  }
}

// ---- Bounds and materials -------------------------------------------------------------------------

bool RndParticleSys::MakeWorldSphere(Sphere& s, bool total) {
  if (total) {
    // With no live particles this is a default Sphere, and the result is still true.
    s = Sphere();
    for (const RndParticle* p = mActiveParticles; p; p = p->next) {
      Sphere ps;
      Multiply(p->pos, mRelativeXfm, ps.center);
      ps.radius = p->size / 2;
      s.GrowToContain(ps);
    }
    return true;
  }
  if (GetSphere().radius == 0) return false;
  s = GetSphere();
  Multiply(s.center, WorldXfm(), s.center);
  return true;
}

void RndParticleSys::UpdateSphere() {
  Sphere s;
  MakeWorldSphere(s, true);
  const Transform& w = WorldXfm();
  Cvn::Matrix3 inv;
  FastInvert(w.m, inv);
  // Drawables keep their sphere in local space, as the other branch of MakeWorldSphere expects. It
  // covers the particles live now and does not follow them.
  Multiply(s.center - w.v, inv, s.center);
  SetSphere(s);
}

void RndParticleSys::Mats(std::list<RndMat*>& mats, bool) {
  if (!mMat) return;
  mMat->SetShaderOptions(GetDefaultMatShaderOpts(this, mMat));
  mats.push_back(mMat);
}
