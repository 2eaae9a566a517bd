// CharBoneDir: a skeleton's bone descriptions, shared by every character in the resource
// directory "char_resources": the channel lists by context (with the facing channels for its
// move context), merging a character's transforms into bones, the editing filter and the
// names of the context flags.
#pragma once

#include <list>

#include "character/CharBone.h"
#include "character/CharBones.h"
#include "script/Dir.h"
#include "script/ObjPtr.h"
#include "util/String.h"

class CharBoneDir : public ObjectDir {
  OBJ_CLASS(CharBoneDir)
 public:
  static constexpr int kRev = 3;

  // Stored, copied and edited for the tools that author clips; nothing reads it in play.
  struct Recenter {
    explicit Recenter(Cvn::Object* owner) : targets(owner), average(owner) {}
    ObjPtrList<CharBone> targets;
    ObjPtrList<CharBone> average;
    bool slide = false;
  };

  CharBoneDir();
  ~CharBoneDir() override;

  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  // The factory, the resource directory and the bone directories the configuration's
  // "objects" "CharBoneDir" "resources" names, each loaded under the file root and moved into it
  // (one that does not load is passed over).
  static void Init();
  static void Terminate();
  static ObjectDir* ResourceDir();
  // The bone directory of that name among the resources, or null.
  static CharBoneDir* FindResource(const char* name);

  // The context's channels, sorted, into the buffer (facing deltas included).
  void StuffBones(CharBones& bones, int context);
  // For a context sharing a bit with the move context the facing channels first (the deltas
  // when asked), then every bone's channels for the context, in the directory's order.
  void ListBones(std::list<CharBones::Bone>& bones, int context, bool facingDeltas);
  // The animatable transforms of a character's scene file taken into bones of this directory.
  void MergeCharacter(const FilePath& file);
  // The context flag names that the sampled clips' types give this directory, sorted; worked
  // out once.
  DataNode GetContextFlags();
  void SyncFilter();

  int MoveContext() const { return mMoveContext; }
  void SetMoveContext(int c) { mMoveContext = c; }
  Recenter& GetRecenter() { return mRecenter; }
  const ObjPtrList<CharBone>& FilterBones() const { return mFilterBones; }
  const std::list<String>& FilterNames() const { return mFilterNames; }

 private:
  DataNode OnPruneBones(DataArray* msg);
  bool SyncRecenter(DataNode& val, DataArray* path, int i, PropOp op);

  Recenter mRecenter;
  int mMoveContext;
  bool mBakeOutFacing;
  DataNode mContextFlags;
  int mFilterContext;
  ObjPtrList<CharBone> mFilterBones;
  std::list<String> mFilterNames;
};
