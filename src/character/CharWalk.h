// CharWalk: a character's walker. The character remembers it as its walker when it is added;
// it loads, saves, binds to its character and declares what its poll reads and writes. Nothing
// in the game starts a walk, so it stays idle: its path and clip plan stay empty.
#pragma once

#include <vector>

#include "character/CharPollable.h"
#include "character/Character.h"
#include "character/Waypoint.h"
#include "script/ObjPtr.h"

class CharClip;

class CharWalk : public CharPollable {
  OBJ_CLASS(CharWalk)

  enum State { kWalkIdle = 0, kWalkWalking = 1, kWalkEnding = 2 };
  struct PathPoint {
    Vector3 pos;
    float value = 0;
  };
  struct PlannedClip {
    CharClip* clip = nullptr;
    float startBeat = 0;
    float endBeat = 0;
  };

  CharWalk();

  // Revision 1: the object part only.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // "path_radius" from the definition, then the object part.
  void SetTypeDef(DataArray* def) override;
  void SetName(const char* name, ObjectDir* dir) override;
  // An empty path and plan, idle.
  void Enter() override;
  // Nothing while idle.
  void Poll() override {}
  // Reads the character's driver; writes its bone servo.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  float PathRadius() const { return mPathRadius; }
  int GetState() const { return mState; }
  Character* GetCharacter() const { return mCharacter; }
  const std::vector<PathPoint>& Path() const { return mPath; }
  const std::vector<PlannedClip>& Plan() const { return mPlan; }

 private:
  float mPathRadius;
  std::vector<PathPoint> mPath;
  ObjPtr<Waypoint> mTarget;
  Vector3 mWalkDir;
  int mState;
  std::vector<PlannedClip> mPlan;
  ObjPtr<Character> mCharacter;
};
