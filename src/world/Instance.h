// WorldInstance: a render directory placed in a world that shows one copy of another scene
// file, its instance file. The file is loaded once and shared by every instance of it; each
// instance holds its own copies of the file's objects, except the costly ones that never differ
// (textures, cube textures, samples, movies), which the copies keep pointing at. A group named
// "shared.grp" in the file is not copied: one SharedGroup polls its animation once a frame for
// all instances, and each instance draws it at its own transform.
#pragma once

#include <vector>

#include "render/Dir.h"
#include "render/Group.h"
#include "render/Poll.h"
#include "script/ObjDirPtr.h"
#include "script/ObjPtr.h"

class SharedGroup : public RndPollable {
 public:
  explicit SharedGroup(RndGroup* group);
  // Leaves the list of shared groups.
  ~SharedGroup() override;

  // Each collected pollable, in order.
  void Poll() override;
  // The group replaced or deleted: this shared group deletes itself.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  // Every pollable of group, sub-groups depth first.
  void AddPolls(RndGroup* group);

  RndGroup* Group() const { return mGroup; }
  const std::vector<RndPollable*>& Polls() const { return mPolls; }

  static std::vector<SharedGroup*> sGroups;

 private:
  ObjOwnerPtr<RndGroup> mGroup;
  std::vector<RndPollable*> mPolls;
};

class WorldInstance : public RndDir {
  OBJ_CLASS(WorldInstance)

 public:
  static constexpr int kRev = 1;

  WorldInstance();
  ~WorldInstance() override;

  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override { RndDir::Copy(from, type); }
  // The copies are never written, and are made again after.
  void PreSave(BinStream& s) override;
  void PostSave(BinStream& s) override;
  // The override flag is ignored. A file that is still loading (one that would include itself)
  // is refused with a notice rather than waited on from inside its own load.
  void SetProxyFile(const FilePath& file, bool override) override;
  FilePath& ProxyFile() override;

  bool MakeWorldSphere(Sphere& s, bool total) override;
  void DrawShowing() override;
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override;

  // Rebuilds the copies from the instance file.
  void SyncDir();
  RndDir* InstanceDir() const { return mDir.Ptr(); }
  SharedGroup* GetSharedGroup() const { return mSharedGroup; }

  // A shared group going away: no instance keeps a pointer to it.
  static void ForgetSharedGroup(SharedGroup* g);

 private:
  // False, with a notice when it is loading already, for a file that cannot be loaded now.
  bool Loadable(const FilePath& file);
  // Loads the file as the instance file; false when refused.
  bool LoadInstanceFile(const FilePath& file);
  void MoveSharedGroup();

  ObjDirPtr<RndDir> mDir;
  SharedGroup* mSharedGroup;
  FilePath mFile;

  static std::vector<WorldInstance*> sInstances;
};
