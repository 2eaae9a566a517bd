// CharMeshHide: flags an outfit piece sets, and the drawables that disappear under them. The
// script function "char_mesh_hide" gathers the flags of every mesh hide in a character and its
// subdirectories and shows each listed drawable only while none of its mask bits is set.
#pragma once

#include "render/Draw.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "script/Object.h"

class ObjectDir;

class CharMeshHide : public virtual Cvn::Object {
  OBJ_CLASS(CharMeshHide)

  class Hide {
   public:
    explicit Hide(Cvn::Object* owner) : mDraw(owner), mFlags(0) {}
    Hide(const Hide& h) = default;
    Hide& operator=(const Hide& h) = default;

    ObjPtr<RndDrawable> mDraw;
    int mFlags;
  };

  CharMeshHide();

  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Load(BinStream& s) override;

  // The factory and the script function "char_mesh_hide".
  static void Init();
  // Applies the combined flags of every mesh hide under dir (null: nothing).
  static void HideAll(ObjectDir* dir);
  // Each listed drawable shows unless the combination has one of its mask's bits.
  void HideDraws(int flags);

  ObjVector<Hide>& Hides() { return mHides; }
  int Flags() const { return mFlags; }
  void SetFlags(int flags) { mFlags = flags; }

 private:
  ObjVector<Hide> mHides;
  int mFlags;
};

// An entry's keys: "draw" and "flags".
bool PropSync(CharMeshHide::Hide& h, DataNode& val, DataArray* path, int i, PropOp op);
