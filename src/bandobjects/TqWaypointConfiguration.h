// TqWaypointConfiguration: the stage's stored arrangements, up to eleven. For every tracked object
// (the four band members first, then any other transformable of the venue) it keeps one local
// transform per arrangement, and per arrangement a stand-or-sit flag per member and one event
// trigger. Viewing an arrangement places the members on their waypoints (standing or sitting),
// moves the other objects and fires the arrangement's trigger; storing records the objects where
// they are now. The venue director picks the arrangement each camera shot wants.
//
// The venue director keeps the band in a directory of its own, apart from the venue's: it hands
// that directory over (SetBand), and the members the configuration's own directory lacks are found
// there. Member arrangements are in the space the members stand in (their parent's): their
// waypoints have no parent, and a teleport takes a waypoint's transform as the member's own.
//
// Main thread only. Nothing runs per frame.
#pragma once

#include "render/EventTrigger.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "script/Object.h"

class ObjectDir;
class Waypoint;

class TqWaypointConfiguration : public Cvn::Object {
  OBJ_CLASS(TqWaypointConfiguration)

  static constexpr int kNumConfigs = 11;
  static constexpr int kNumMembers = 4;

  // One tracked object and its transform and stand flag in every arrangement.
  class ObjTransforms {
   public:
    explicit ObjTransforms(Cvn::Object* owner);
    ObjTransforms(const ObjTransforms& o);
    ObjTransforms& operator=(const ObjTransforms& o);

    // The object, and (when not null) its current local transform in every arrangement.
    void SetTrans(RndTransformable* t);

    ObjOwnerPtr<RndTransformable> mTrans;
    Transform mXfms[kNumConfigs];
    // Members only: stand (true) or sit (false).
    bool mStand[kNumConfigs];
  };

  TqWaypointConfiguration();
  ~TqWaypointConfiguration() override;

  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Load(BinStream& s) override;

  // The index of the lowest set bit; no bit at all answers 1 (with a notice).
  static int LowestBitIndex(int bits);

  // Applies the arrangement the configuration bits select.
  void ViewConfiguration();
  // Lets the members go from their waypoints.
  void ReleaseConfiguration();
  // At least four entries, eleven trigger slots, and entries 0 to 3 the band members: the
  // directory's own, else the handed-over band's.
  void SyncObjects();
  // The band kept apart from the venue; its members take entries 0 to 3.
  void SetBand(ObjectDir* band);
  // Records every tracked object where it stands now into the selected arrangement, then views it.
  DataNode OnStoreConfiguration(DataArray* msg);

  int Configuration() const { return mConfiguration; }
  void SetConfiguration(int bits) { mConfiguration = bits; }
  ObjVector<ObjTransforms>& Objects() { return mObjects; }
  EventTrigger* ConfigTrigger(int config) const;
  void SetCurrentTrigger(EventTrigger* t) { mTrigger = t; }
  bool MemberStand(int member) const { return mMemberStand[member]; }
  Waypoint* MemberWaypoint(int member) const { return mWaypoints[member]; }

 private:
  // The selected arrangement, or -1 (with a notice) when the bits name none of the eleven.
  int SelectedIndex();
  // Removes the entries without an object, but for the member slots whose member the band holds
  // (or is to hold once it is handed over).
  void RemoveEmptyEntries();

  ObjVector<ObjTransforms> mObjects;
  ObjVector<ObjPtr<EventTrigger>> mTriggers;
  Waypoint* mWaypoints[kNumMembers];
  ObjPtr<ObjectDir> mBand;
  // The member slots kept for the band: their member came from it, or a load named one it holds.
  bool mBandSlot[kNumMembers];
  bool mMemberStand[kNumMembers];
  int mConfiguration;
  ObjPtr<EventTrigger> mTrigger;
  ObjPtr<EventTrigger> mLastTrigger;
};

// An entry's key: "trans" (set through SetTrans).
bool PropSync(TqWaypointConfiguration::ObjTransforms& o, DataNode& val, DataArray* path, int i, PropOp op);
