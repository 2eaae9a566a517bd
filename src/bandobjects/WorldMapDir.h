// WorldMapDir: the world map's scene, a globe ("world_all.trans") with a marker ("marker_TOWN.mesh",
// "marker_TOWN_close.mesh" when zoomed) and a group ("TOWN.grp") for every town of the shared town
// list. Scripts fill the list (get_town_list) and call sync with the town, a destination and
// whether to zoom: the globe then eases toward the rotation that brings the town's marker to the
// front, at 3 × the frame's seconds (the first sync after entering snaps), the town's and the
// destination's highlight groups ("TOWN_anims.grp", "TOWN_DEST.grp") play, and the towns behind
// the globe ("new_world_ocean.mesh") are culled. Depth of field is on while the map is entered.
// Every name is an object of the directory or of one below it; missing objects are never errors.
//
// Stored form: revision 2 (int32), the panel directory, focus scale, the post-process's name
// (empty for none), focal distance, blur depth, min blur, max blur (floats), do culling (a byte)
// and the town (a string); revision 1 ends before do culling.
#pragma once

#include "math/Quat.h"
#include "script/ObjPtr.h"
#include "ui/PanelDir.h"

class RndDrawable;
class RndGroup;
class RndPostProc;

extern const char* const kOccludingEarthName;

class WorldMapDir : public PanelDir {
  OBJ_CLASS_NAMED("WorldMapDir")
  static Cvn::Object* NewObject() { return new WorldMapDir; }

  // The factory, and the empty town list.
  static void Init();

  WorldMapDir();
  ~WorldMapDir() override;

  void SetType(Symbol type) override;
  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  // Culls the towns behind the globe, then draws.
  void DrawShowing() override;
  // Eases the globe toward its target.
  void Poll() override;
  void Enter() override;
  void Exit() override;

  void Sync(Symbol town, Symbol destination, bool zoomed);
  void SetTown(Symbol town, bool snap, bool zoomed);
  void HighlightGroup(RndGroup* group, bool on);
  void SetDoCulling(bool on);
  void SetPostProc(RndPostProc* proc);
  static DataArray* GetTownList() { return sTownList; }

  Symbol Town() const { return mTown; }
  Symbol Destination() const { return mDestination; }
  bool Zoomed() const { return mZoomed; }
  bool FirstSync() const { return mFirstSync; }
  bool DoCulling() const { return mDoCulling; }
  const Cvn::Quat& TargetRotation() const { return mTargetRotation; }
  const ObjPtrList<RndDrawable>& TownDrawables() const { return mTownDrawables; }
  RndGroup* TownGroup() const { return mTownGroup; }
  RndGroup* DestinationGroup() const { return mDestinationGroup; }

 private:
  DataNode OnSync(DataArray* msg);

  static DataArray* sTownList;

  // A town deleted while the map is up drops out.
  ObjPtrList<RndDrawable> mTownDrawables;
  ObjPtr<RndDrawable> mOccluder;
  float mFocusScale = 1.0f;
  ObjPtr<RndPostProc> mPostProc;
  float mFocalDistance = 10.0f;
  float mBlurDepth = 2.0f;
  float mMinBlur = 0.0f;
  float mMaxBlur = 1.0f;
  bool mDoCulling = true;
  Cvn::Quat mTargetRotation{0, 0, 0, 1};
  ObjPtr<RndGroup> mDestinationGroup;
  ObjPtr<RndGroup> mTownGroup;
  Symbol mTown;
  Symbol mDestination;
  bool mFirstSync = true;
  bool mZoomed = false;
};
