// RndFlare: a lens flare, as far as the renderer's point tests and the material queries need it
// until flares are built: whether its point was found visible, whether this frame's test was
// resolved, and the material it is drawn with.
#pragma once

#include "script/ObjPtr.h"

class RndMat;

class RndFlare : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Flare")

  RndFlare();
  // Its queued tests go with it: the back-end reads them after the world is drawn.
  ~RndFlare() override;

  bool Visible() const { return mVisible; }
  void SetVisible(bool visible) { mVisible = visible; }
  bool TestDone() const { return mTestDone; }
  void SetTestDone(bool done) { mTestDone = done; }
  RndMat* GetMat() const { return mMat; }
  void SetMat(RndMat* mat);

 private:
  bool mVisible = false;
  bool mTestDone = false;
  ObjPtr<RndMat> mMat;
};
