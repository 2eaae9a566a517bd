// Tail: the sustain tail of one lane of one gem, and GemRepTemplate, the artwork and tuning every
// tail of a track shares. A held tail wobbles with the whammy bar: the wobble is sampled at a fixed
// rate into a ring that travels down the tail, so it looks like a vibrating string. The body is two
// mirrored halves of one pooled strip mesh; the lanes of a sustained chord share the first lane's
// geometry, so one rebuild serves the chord and all its lanes wobble alike.
#pragma once

#include <vector>

#include "render/Mesh.h"
#include "util/Symbol.h"

namespace Cvn {
class Object;
}
class ObjectDir;
class RndGroup;
class RndLine;
class RndMat;
class RndParticleSys;
class TrackConfig;

// Takes the object out of every group holding it.
void UnhookGroupParents(Cvn::Object* o);
// And, for a transformable, away from its transform parent.
void UnhookAllParents(Cvn::Object* o);

class GemRepTemplate {
 public:
  static constexpr int kLanes = 5;
  static constexpr int kSegments = 90;
  static constexpr float kSegmentLength = 400.0f / 90.0f;

  // Reads the tuning of "track_graphics" "gem".
  explicit GemRepTemplate(const TrackConfig& config);
  ~GemRepTemplate();
  GemRepTemplate(const GemRepTemplate&) = delete;
  GemRepTemplate& operator=(const GemRepTemplate&) = delete;

  // The artwork from dir; a missing piece is told and stays null. Without "tail02.mesh" the rows
  // are empty and tails draw no body.
  void Init(ObjectDir* dir);
  // The material named by the tag's format in "mat_formats" for the lane's colour ("star" above 4).
  RndMat* GetMatByTag(const char* tag, int lane);
  // A strip from the pool, or a new one.
  RndMesh* GetTail();
  void ReturnTail(RndMesh* mesh);
  int PoolSize() const { return int(mPool.size()); }
  bool HasRows() const { return !mStartRow.empty(); }

  RndMat* TailMat(int lane) const { return lane >= 0 && lane < kLanes ? mTailMats[lane] : nullptr; }
  RndMat* GlowMat(int lane) const { return lane >= 0 && lane < kLanes ? mGlowMats[lane] : nullptr; }

  ObjectDir* mDir = nullptr;
  RndMat* mTailMats[kLanes] = {};
  RndMat* mGlowMats[kLanes] = {};
  RndMat* mMissMat = nullptr;
  RndMat* mStarMat = nullptr;
  RndMat* mBonusMat = nullptr;
  RndMat* mGlowStarMat = nullptr;
  RndMat* mGlowWhammyMat = nullptr;
  RndMat* mGlowBonusMat = nullptr;
  RndMat* mGlowTightMat = nullptr;
  RndParticleSys* mBonusParticles = nullptr;

  float mGlowWidth = 0;
  float mGlowTightWidth = 0;
  float mPulseRate = 0;
  float mPulseSmoothing = 0;
  float mOffsetX = 0;
  float mMinAlpha = 0, mMaxAlpha = 0, mAlphaSmoothing = 0;
  float mFadeDistance = 0;
  float mMinFreq = 0, mMaxFreq = 0;
  float mMinAmp = 0, mMaxAmp = 0;

  // The template strip's two rows, each sorted across.
  std::vector<RndMesh::Vert> mStartRow;
  std::vector<RndMesh::Vert> mEndRow;

 private:
  RndMesh* CreateTail();
  void SetupTailVerts();

  const TrackConfig& mConfig;
  std::vector<RndMesh*> mPool;
};

class Tail {
 public:
  static constexpr int kRingSize = 300;
  enum State { kNotPlayed = 0, kMissed = 1, kHeld = 2, kReleased = 3 };

  explicit Tail(GemRepTemplate& tmpl);
  virtual ~Tail();
  Tail(const Tail&) = delete;
  Tail& operator=(const Tail&) = delete;

  // leader: the first tail of the same chord, whose geometry this one shares.
  void Init(int lane, float x, float y, bool withDuration, bool hopo, Symbol type, RndGroup* parent, Tail* leader);
  void EnableDuration(RndMesh* leaderMesh);
  void SetDuration(float lower, float upper);
  void MoveSlot(float x);
  void SetType(Symbol type);
  void Hit();
  void Miss();
  void Release();
  void KillDuration();
  void Done();
  void Poll(float songMs, float whammy, float bonusBlend);

  int State() const { return mState; }
  int Lane() const { return mLane; }
  Symbol Type() const { return mType; }
  float LowerEnd() const { return mLower; }
  float UpperEnd() const { return mUpper; }
  float GlowScale() const { return mGlowScale; }
  RndGroup* Group() const { return mGroup; }
  RndLine* GlowLine() const { return mGlow; }
  RndMesh* TailMesh() const { return mMesh; }
  RndMesh* MirrorMesh() const { return mMirror; }
  float RingSample(int i) const { return mRing[i]; }
  int RingIndex() const { return mRingIndex; }

 private:
  void UpdateVerts();
  void SetBodyMat(RndMat* mat);

  RndGroup* mGroup;
  RndLine* mGlow;
  RndMesh* mMesh = nullptr;
  RndMesh* mMirror = nullptr;
  float mLower = 0;
  float mUpper = 0;
  float mRing[kRingSize] = {};
  int mRingIndex = 0;
  float mGlowScale = 1.0f;
  float mPhase = 0;
  float mSmoothedWhammy = 0;
  Symbol mType;
  int mState = kNotPlayed;
  int mLane = -1;
  GemRepTemplate& mTemplate;
};
