// WorldReflection: draws its list of objects a second time as seen in a mirror, such as a shiny
// stage floor. The mirror plane is its local XY plane; its camera is the current camera's mirror
// image, stretched along the normal by the vertical stretch.
#pragma once

#include "render/Draw.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class RndCam;

class WorldReflection : public RndDrawable, public RndTransformable {
  OBJ_CLASS(WorldReflection)

 public:
  static constexpr uint32_t kRev = 1;

  WorldReflection();
  ~WorldReflection() override;

  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Nothing without a current camera.
  void DrawShowing() override;
  void Highlight() override {}

  RndCam* Cam() const { return mCam; }
  ObjPtrList<RndDrawable>& Draws() { return mDraws; }

 private:
  ObjPtrList<RndDrawable> mDraws;
  float mVerticalStretch;
  RndCam* mCam;
};
