// CameraManager: a world's camera direction. It files the world's shots by category, each
// category in a seeded shuffle served least recently used first; it answers requests for a shot
// of a category that passes property filters; it keeps the shot playing and the one that takes
// over at the next pre-poll, and turns the time since the current shot started (on the shot's
// own timeline) into the frame it shows. It also owns the debug free camera.
#pragma once

#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "script/DataArray.h"
#include "script/ObjPtr.h"
#include "util/Symbol.h"
#include "world/CamShot.h"

class FreeCamera;
class Rand;
class WorldDir;

class CameraManager {
 public:
  // One condition on a shot: a property (a name, a path array, or "flags_exact" / "flags_any" with
  // a mask) and its value, or an array of accepted values.
  struct PropertyFilter {
    DataNode prop;
    DataNode value;
    int mask = -1;
  };

  explicit CameraManager(WorldDir* owner);
  // The current shot ends and the depth of field goes off.
  virtual ~CameraManager();
  CameraManager(const CameraManager&) = delete;
  CameraManager& operator=(const CameraManager&) = delete;

  virtual DataNode Handle(DataArray* msg, bool warn);

  // Files every shot of the world for this platform under its category, each category shuffled
  // from the seed.
  void SyncObjects();
  // The current shot ends; the free camera goes. A pending shot stays pending.
  void Enter();
  // Starts the pending shot, then gives the current one its pre-frame.
  void PrePoll();
  // Gives the current shot its frame, then flies the free camera.
  void Poll();

  // The least recently used enabled shot of the category that passes every filter and agrees to
  // follow the current one; it moves to the back of its category. Null when none does.
  CamShot* FindCameraShot(Symbol category, const std::vector<PropertyFilter>& filters);
  // FindCameraShot, and the shot found becomes the next one unless it already plays or waits.
  CamShot* PickCameraShot(Symbol category, const std::vector<PropertyFilter>& filters);
  // The next shot, unconditionally; null cancels a change.
  void ForceCameraShot(CamShot* shot);
  // The world's shot after this one, wrapping; the first for null or a shot not found.
  CamShot* ShotAfter(CamShot* shot);
  // Made on the first request with that pad; later requests keep its pad.
  FreeCamera* GetFreeCam(int pad);
  void DeleteFreeCam();
  FreeCamera* FreeCam() const { return mFreeCam.get(); }
  // The current shot's frame: the time on its timeline since it started, in its frames.
  float CalcFrame() const;

  CamShot* CurrentShot() const { return mCurrentShot; }
  CamShot* NextShot() const { return mNextShot; }
  // The category's shots in serving order (empty for a category never filed); deleted shots have
  // left it.
  std::vector<CamShot*> CategoryShots(Symbol category) const;
  int NumCategories() const { return int(mCategories.size()); }

  // The shuffle's seed from the next filing on.
  static void SetRandomSeed(int seed) { sSeed = seed; }
  static bool ShotMatches(CamShot* shot, const std::vector<PropertyFilter>& filters);

 private:
  struct Category {
    Category(Symbol n, Cvn::Object* owner) : name(n), shots(owner) {}
    Symbol name;
    ObjPtrList<CamShot> shots;
  };

  void StartShot(CamShot* shot);
  Category* FindCategory(Symbol name);
  Symbol MakeCategoryAndFilters(DataArray* msg, std::vector<PropertyFilter>& filters);
  void Shuffle(Category& c);
  DataNode OnFindShot(DataArray* msg, bool pick);
  DataNode OnIterateShot(DataArray* msg);

  WorldDir* mOwner;
  // In the order first filed; found by the symbol's text.
  std::list<Category> mCategories;
  std::unordered_map<const char*, Category*> mCategoryIndex;
  ObjPtr<CamShot> mNextShot;
  ObjPtr<CamShot> mCurrentShot;
  float mStartTime;
  std::unique_ptr<FreeCamera> mFreeCam;
  std::vector<CamShot*> mWork;

  static Rand sRand;
  static int sSeed;
};
