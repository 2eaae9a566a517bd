// WorldCrowd, least form: an audience as the world and its camera shots drive it: shown or hidden
// with the way its impostors turn, the placements a shot draws as 3-D characters, its two
// fullness values, its modify stamp and the multi-mesh of each character definition. The
// impostors, billboards and characters come with the crowd itself.
#pragma once

#include <utility>
#include <vector>

#include "render/Draw.h"
#include "render/Poll.h"

class RndMultiMesh;

class WorldCrowd : public RndDrawable, public RndPollable {
  OBJ_CLASS(WorldCrowd)

 public:
  // (character definition, instance within its multi-mesh with every placement present).
  typedef std::vector<std::pair<int, int>> CharList;

  WorldCrowd() {}
  ~WorldCrowd() override {}
  void Highlight() override { RndDrawable::Highlight(); }

  int RotateMode() const { return mRotateMode; }
  void SetRotateMode(int mode) { mRotateMode = mode; }
  int ModifyStamp() const { return mModifyStamp; }
  void SetModifyStamp(int stamp) { mModifyStamp = stamp; }
  float Fullness() const { return mFullness; }
  float Fullness3D() const { return mFullness3D; }
  void SetFullness(float fullness, float fullness3D) {
    mFullness = fullness;
    mFullness3D = fullness3D;
  }
  // The set of placements drawn as 3-D characters; by is the shot that asks.
  void Set3DCharList(const CharList& chars, Cvn::Object* by) { m3DChars = chars; }
  const CharList& Chars3D() const { return m3DChars; }

  // The definitions' multi-meshes, in definition order.
  std::vector<RndMultiMesh*>& CharMeshes() { return mCharMeshes; }
  // The definition whose multi-mesh mm is; -1 when none.
  int FindCharDef(const RndMultiMesh* mm) const {
    for (size_t i = 0; i < mCharMeshes.size(); i++) {
      if (mCharMeshes[i] == mm) return int(i);
    }
    return -1;
  }

 private:
  int mRotateMode = 0;
  int mModifyStamp = 0;
  float mFullness = 1.0f;
  float mFullness3D = 1.0f;
  CharList m3DChars;
  std::vector<RndMultiMesh*> mCharMeshes;
};
