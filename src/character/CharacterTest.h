// CharacterTest: the settings of a harness for trying a character out (a driver, two of its
// clips, waypoints, a transform and a few options), kept in the character's record so that they
// travel with it. The game only keeps, saves and loads them.
#pragma once

#include "platform/Timer.h"
#include "render/Mesh.h"
#include "render/RndOverlay.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "util/String.h"
#include "util/Symbol.h"

class Character;
class CharClip;
class CharClipGroup;
class CharDriver;
class ObjectDir;
class RndTransformable;
class Waypoint;

// Every reference is held on the character's behalf and resolved in its directory.
class CharacterTest : public RndOverlay::Callback {
 public:
  // A harness wait between outfit changes, in seconds.
  static constexpr float kOutfitCycleWait = 3.0f;

  explicit CharacterTest(Character* me);
  ~CharacterTest() override;

  // Nothing of its own.
  DataNode Handle(DataArray* msg, bool warn);
  // Revision 10. The clips are stored by name and found among the driver's clips.
  void Save(BinStream& s);
  void Load(BinStream& s);
  // The clip names loaded found among the driver's clips, once. A character's file loads the
  // driver's clip set after the character's own record, so the character resolves them when its
  // objects are synced; names without clips to find them in are dropped then.
  void ResolveClips();
  // The driver's clips; null without a driver.
  ObjectDir* Clips() const;

  Character* Me() const { return mMe; }
  CharDriver* Driver() const { return mDriver; }
  CharClip* Clip1() const { return mClip1; }
  CharClip* Clip2() const { return mClip2; }
  CharClipGroup* Group() const { return mGroup; }
  Waypoint* GetWaypoint() const { return mWaypoint; }
  RndTransformable* GetTransform() const { return mTransform; }
  const ObjPtrList<Waypoint>& Waypoints() const { return mWaypoints; }
  RndOverlay* Overlay() const { return mOverlay; }

  // The options, whose meaning the harness gives them.
  Symbol mSymbolA;
  int mIntA;
  bool mFlagA;
  bool mFlagB, mFlagC, mFlagD;
  Symbol mSymbolB;
  bool mFlagE, mFlagF;
  int mIntB;
  int mIntC;
  Symbol mSymbolC;
  float mWait;

 private:
  Character* mMe;
  ObjVector<RndBone> mBones;  // unused and never saved
  ObjPtr<CharDriver> mDriver;
  ObjPtr<CharClip> mClip1;
  ObjPtr<CharClip> mClip2;
  ObjPtr<CharClipGroup> mGroup;  // never saved
  ObjPtr<Waypoint> mWaypoint;
  ObjPtr<RndTransformable> mTransform;
  ObjPtrList<Waypoint> mWaypoints;
  // Names loaded and not yet looked up.
  bool mClipsPending;
  String mPendingClip1, mPendingClip2;
  Timer mTimer;
  RndOverlay* mOverlay;
};
