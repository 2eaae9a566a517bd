// NowBar: the five smashers at the bottom of a gem track, the targets gems reach when they must be
// played. The bar decides which reaction each lane gets (a hit, a drum or cymbal hit, a star-phrase
// hit or combo, a coda hit, a burn while a sustain is held, a miss) and when; each smasher's scene
// directory plays it from its script handlers.
#pragma once

#include <vector>

#include "util/Symbol.h"

class ObjectDir;
class RndDir;
class TrackConfig;

class GemSmasher {
 public:
  GemSmasher(int lane, RndDir* dir) : mLane(lane), mDir(dir) {}
  virtual ~GemSmasher() {}
  virtual bool Null() const { return mDir == nullptr; }
  virtual void SetShowing(bool showing);
  virtual void SetGlowing(bool glowing);
  // The directory's "glow" property.
  virtual bool Glowing() const;
  virtual RndDir* GetDir() const { return mDir; }

  int Slot() const { return mLane; }
  // The one-word message to the directory's type handlers.
  void Send(Symbol msg);

 private:
  int mLane;
  RndDir* mDir;
};

GemSmasher* NewGemSmasher(int lane, RndDir* dir);

class NowBar {
 public:
  // Hit flags: a gem of a star phrase, the last gem of one.
  enum { kHitStar = 2, kHitStarLast = 4 };

  // The smashers "gem_smasher0" to "gem_smasher4" of dir (the track's smasher plate).
  NowBar(ObjectDir* dir, const TrackConfig& config);
  ~NowBar();
  NowBar(const NowBar&) = delete;
  NowBar& operator=(const NowBar&) = delete;

  void Hit(float songMs, int gem, bool, bool inCoda, int flags);
  void Miss(float songMs, int lane);
  // lane -1: every smasher.
  void PopSmasher(int lane);
  void SetSmasherGlowing(int lane, bool glowing);
  void StopBurning();
  void Reset();
  void SetBonus(bool) {}
  void Poll(float, bool) {}
  GemSmasher* FindSmasher(int lane) const;

  int BurningGem() const { return mBurningGem; }
  bool Burning() const { return mBurning; }

 private:
  static Symbol DrumHit(int track, int tick, int lane);

  std::vector<GemSmasher*> mSmashers;
  int mBurningGem = -1;
  bool mBurning = false;
  const TrackConfig& mConfig;
};
