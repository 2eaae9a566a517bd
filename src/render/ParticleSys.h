// RndParticleSys: the particle emitter and simulator. A system emits particles at a random rate,
// in timed bursts and on request; each is born with a random life, place, direction, speed, size
// and colour from the system's ranges, moves under a constant force, bounces off a plane, and
// changes colour and size along smooth curves until it dies. Records come from the one shared
// pool of 3072, or from a private pool when the system's particles are frozen and saved with the
// scene. The clock is the system's own (30 frames a second of the task manager's time) or the
// frame of an animation driving it; the particles can follow the motion of the system or of
// another transform fully, partly or not at all.
#pragma once

#include <list>
#include <vector>

#include "math/Color.h"
#include "math/Geo.h"
#include "math/Mtx.h"
#include "math/Vec.h"
#include "render/Anim.h"
#include "render/Draw.h"
#include "render/Poll.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"
#include "util/MemMgr.h"

class RndMat;
class RndMesh;

// The plain record. pos and invLife are adjacent: a preserved particle is stored as them, its
// colour and its size.
struct RndParticle {
  Cvn::Color col;
  Cvn::Color colVel;  // per frame: start to end (plain), mid to end (fancy)
  Vector3 pos;        // particle space
  float invLife;      // 1 / life, 0 for no life
  Vector3 vel;        // particle space, units a frame
  float invMidColLen;
  float deathFrame;
  float birthFrame;
  float size;
  float sizeVel;
  float angle;  // radians
  float swingArm;
  RndParticle* prev;
  RndParticle* next;  // in the live list or a free list
};

struct RndFancyParticle : RndParticle {
  float growFrame;
  float growVel;
  float shrinkFrame;
  float shrinkVel;
  Cvn::Color midColVel;  // start to mid, per frame
  float midColFrame;
  float invGrowLen;
  float invMidSizeLen;
  float invShrinkLen;
  Vector3 bubbleDir;  // wobble amplitude and direction
  float invEndColLen;
  float bubbleFreq;  // radians a frame
  float bubblePhase;
  float spinVel;  // radians a frame
  float swingArmVel;
};

// The records every ordinary system draws from, all fancy so that either kind fits. Main thread
// only: there is no lock.
class ParticleCommonPool {
 public:
  static constexpr int kNumParticles = 3072;

  ParticleCommonPool();
  ~ParticleCommonPool();
  ParticleCommonPool(const ParticleCommonPool&) = delete;
  ParticleCommonPool& operator=(const ParticleCommonPool&) = delete;

  // The records in one block of the "fast" heap, linked in array order.
  void InitPool();
  // Null when none is left.
  RndParticle* AllocateParticle();
  // Answers the record's next as it was; null is ignored.
  RndParticle* FreeParticle(RndParticle* p);
  // Walks the free list.
  int NumFree() const;
  bool Owns(const RndParticle* p) const;

 private:
  RndFancyParticle* mParticles;
  RndParticle* mFreeHead;
};

extern ParticleCommonPool* gParticlePool;

// Makes the shared pool once; the renderer's pre-init calls it.
void InitParticleSystem();

class RndParticleSys : public RndAnimatable, public RndPollable, public RndTransformable, public RndDrawable {
  OBJ_CLASS_NAMED("ParticleSys")
  static Cvn::Object* NewObject() { return NewOnHeap<RndParticleSys>(); }
  // Systems live on the heap of their records (the current heap in a program without it).
  static int SystemHeap();
  template <class T>
  static Cvn::Object* NewOnHeap() {
    const int heap = SystemHeap();
    if (heap >= 0) MemPushHeap(heap);
    T* p = new T;
    if (heap >= 0) MemPopHeap();
    return p;
  }
  static constexpr uint32_t kRev = 37;
  // The most live particles of a system on the shared pool.
  static constexpr int kMaxSharedParticles = 250;
  // The most emission sub-steps an update makes, whatever the file asks: each costs a pass.
  static constexpr int kMaxSubSamples = 256;

  enum Type : int { kPlain = 0, kFancy = 1 };

  // A running burst: its emission rises smoothly to the peak and falls back over its duration.
  struct Burst {
    float peakRate;
    float halfDuration;
    float invHalfDuration;
    float remaining;
    // Refused (false) when the duration is not positive.
    bool Set(float peak, float duration);
    // The particles of the step, or -1 once the burst is over.
    float Emit(float step);
  };

  RndParticleSys();
  // A private pool goes as a whole; shared records go back to the shared pool.
  ~RndParticleSys() override;

  // ---- Saved form, copying, messages ---------------------------------------------------------
  // Revision 37 (the revision in the word's low 16 bits). Every older revision loads, the old
  // bounce planes becoming transforms of their own.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void Highlight() override { RndDrawable::Highlight(); }

  // ---- The clock -------------------------------------------------------------------------------
  // Frame-driven systems update here.
  void SetFrame(float frame, float blend) override;
  // The longer life.
  float EndFrame() override;
  // The own clock restarts; an empty system refills first when it pre-spawns.
  void Enter() override;
  void Poll() override;
  // Catches up the time owed since the last draw; the console's drawing calls it first.
  void DrawShowing() override;
  void UpdateSphere() override;
  bool MakeWorldSphere(Sphere& s, bool total) override;
  void Mats(std::list<RndMat*>& mats, bool children) override;

  float CalcFrame();
  void UpdateParticles();
  void MoveParticles(float frame, float dt);
  void CreateParticles(float frame, float dt, const Transform& xfm);
  // The particles the bursts owe over the step (a fraction of one allowed).
  float CheckBursts(float dt);
  // Simulates the system's life up to now, so that it starts full.
  void RunFastForward();

  // ---- Pools and particles --------------------------------------------------------------------
  void SetPreserveParticles(bool on) { mPreserve = on; }
  // Preserved systems go to SetPersistentPool; others free their particles and take the shared
  // pool with at most 250 live.
  void SetPool(int max, Type type);
  // A private pool of exactly max records, at most as many as the shared pool holds.
  void SetPersistentPool(int max, Type type);
  // Linked at the head of the live list; null when the pool is empty.
  RndParticle* AllocParticle();
  // Answers the successor, so that a walk may free as it goes: p = FreeParticle(p).
  RndParticle* FreeParticle(RndParticle* p);
  // At the current frame; a null xfm means MakeLocToRel, a null record nothing.
  void InitParticle(RndParticle* p, const Transform* xfm);
  void InitParticle(float frame, RndParticle* p, const Transform* xfm);
  // With now, at once (no more than the maximum lets live); otherwise queued for the next
  // update.
  void ExplicitParticles(int count, bool now);
  void FreeAllParticles();

  // ---- Motion and space -------------------------------------------------------------------------
  // A null parent means the system itself.
  void SetRelativeMotion(float amount, RndTransformable* parent);
  void UpdateRelativeXfm();
  // The system's own space into particle space.
  void MakeLocToRel(Transform& out);
  void SetSubSamples(int n);
  void SetFrameDrive(bool on);
  void SetPauseOffscreen(bool on);
  // Ignored when it would break 0 ≤ grow ≤ shrink ≤ 1.
  void SetGrowRatio(float r);
  void SetShrinkRatio(float r);
  void SetMat(RndMat* mat);
  // The system sits on the mesh, taking it as its parent.
  void SetMesh(RndMesh* mesh);

  // ---- What the animation, the generator and the drawing read ------------------------------------
  RndParticle* ActiveParticles() const { return mActiveParticles; }
  int NumActiveParticles() const { return mNumActive; }
  int MaxParticles() const { return mMaxParticles; }
  Type GetType() const { return mType; }
  bool IsFancy() const { return mType == kFancy; }
  // Particle space to world.
  const Transform& RelativeXfm() const { return mRelativeXfm; }
  RndTransformable* RelativeParent() const { return mRelativeParent; }
  float RelativeMotion() const { return mRelativeMotion; }
  RndMat* GetMat() const { return mMat; }
  RndMesh* MeshEmitter() const { return mMesh; }
  RndTransformable* BouncePlane() const { return mBounce; }
  void SetBounce(RndTransformable* t) { mBounce = t; }

  const Cvn::Color& StartColorLow() const { return mStartColorLow; }
  const Cvn::Color& StartColorHigh() const { return mStartColorHigh; }
  const Cvn::Color& EndColorLow() const { return mEndColorLow; }
  const Cvn::Color& EndColorHigh() const { return mEndColorHigh; }
  const Vector2& EmitRate() const { return mEmitRate; }
  const Vector2& Speed() const { return mSpeed; }
  const Vector2& Life() const { return mLife; }
  const Vector2& StartSize() const { return mStartSize; }
  void SetStartColor(const Cvn::Color& low, const Cvn::Color& high) { mStartColorLow = low, mStartColorHigh = high; }
  void SetEndColor(const Cvn::Color& low, const Cvn::Color& high) { mEndColorLow = low, mEndColorHigh = high; }
  void SetEmitRate(float low, float high) { mEmitRate.Set(low, high); }
  void SetSpeed(float low, float high) { mSpeed.Set(low, high); }
  void SetLife(float low, float high) { mLife.Set(low, high); }
  void SetStartSize(float low, float high) { mStartSize.Set(low, high); }

  // Drawing settings.
  bool VelocityAlign() const { return mVelocityAlign; }
  bool StretchWithVelocity() const { return mStretchWithVelocity; }
  bool ConstantArea() const { return mConstantArea; }
  bool Perspective() const { return mPerspective; }
  float StretchScale() const { return mStretchScale; }
  float ScreenAspect() const { return mScreenAspect; }

  // Run-time state, for tests and tools.
  float EmitCount() const { return mEmitCount; }
  float LastUpdateFrame() const { return mLastFrame; }
  float PauseOffset() const { return mPauseOffset; }
  int PollsSinceDraw() const { return mFramesSinceDraw; }
  float OwnClock() const { return mOwnFrame; }
  int ExplicitQueued() const { return mExplicitParts; }
  const std::vector<Burst>& Bursts() const { return mBursts; }
  bool PreSpawnPending() const { return mPreSpawnPending; }
  bool UsesPrivatePool() const { return mPrivatePool; }

  // Every parameter, public as the designers' settings are: the script vocabulary and the
  // saved form reach them by the names of the table.
  Vector2 mLife;
  float mScreenAspect;
  Vector3 mBoxExtent1, mBoxExtent2;
  Vector2 mSpeed;
  Vector2 mPitch, mYaw;  // radians
  Vector2 mEmitRate;
  int mMaxBurst;
  Vector2 mTimeBetween, mPeakRate, mDuration;
  Vector2 mStartSize, mDeltaSize;
  Cvn::Color mStartColorLow, mStartColorHigh;
  Cvn::Color mEndColorLow, mEndColorHigh;
  Cvn::Color mMidColorLow, mMidColorHigh;
  float mMidColorRatio;
  float mGrowRatio, mShrinkRatio;
  ObjPtr<RndTransformable> mBounce;
  Vector3 mForceDir;
  float mDrag;
  bool mBubble;
  Vector2 mBubblePeriod, mBubbleSize;
  bool mSpin;
  Vector2 mRPM;
  float mRPMDrag;
  bool mRandomDirection;
  Vector2 mStartOffset, mEndOffset;
  bool mVelocityAlign, mStretchWithVelocity, mConstantArea, mPerspective;
  float mStretchScale;
  ObjPtr<RndMat> mMat;
  ObjPtr<RndMesh> mMesh;
  bool mFrameDrive;
  bool mPauseOffscreen;
  bool mPreSpawn;
  bool mPreserve;
  bool mAccountForTripleBuffer;

 private:
  // Returns every live record to the pool it came from.
  void ReleaseLive();
  void FreePersistentPool();
  RndParticle* TakeRecord();
  void ReturnRecord(RndParticle* p);
  // CalcFrame, two display frames ahead when asked.
  float UpdateFrame();
  // The particles born this step, emitted from the path the emitter took.
  void CreateSubSampled(float frame, float dt, Transform xfm);
  void CullDead(float frame);
  // What the old bounce planes become: a transform of their own, z along the normal.
  void MakeBounceTrans(const Vector3& n, float d);

  // Saved form and vocabulary.
  void LoadParticles(BinStream& s, int count);
  DataNode OnSetColor(DataArray* msg, bool start);
  DataNode OnSetColorInt(DataArray* msg, bool start);
  DataNode OnAddEmitRate(DataArray* msg);
  DataNode OnLaunchParts(DataArray* msg);
  DataNode OnSetRotate(DataArray* msg);
  DataNode OnSetSwingArm(DataArray* msg);
  DataNode OnSetAlignment(DataArray* msg);
  DataNode OnSetPos(DataArray* msg);

  Type mType;
  int mMaxParticles;
  RndParticle* mActiveParticles;
  int mNumActive;
  float mEmitCount;  // the fraction of a particle owed
  float mLastFrame;  // of the last update
  int mFramesSinceDraw;
  float mPauseOffset;
  float mOwnFrame;
  int mExplicitParts;
  std::vector<Burst> mBursts;
  float mBurstTimer;
  bool mPreSpawnPending;
  // The private pool: one block of records and its free list. The live records come from the
  // pool the last pool setter chose, whatever preserve says now: both setters empty the live
  // list first, so a record always goes back where it came from.
  bool mPrivatePool;
  void* mPersistentPool;
  RndParticle* mFreePersistent;
  // Particle space to world, and the relative parent's world at the last update.
  Transform mRelativeXfm;
  Transform mLastParentXfm;
  ObjOwnerPtr<RndTransformable> mRelativeParent;
  float mRelativeMotion;
  int mSubSamples;
  Transform mSubSampleXfm;  // the emitter's place at the previous update
};

// An angle range as a property in degrees, by its fields x and y.
bool AngleVectorSync(Vector2& v, DataNode& val, DataArray* path, int i, PropOp op);
