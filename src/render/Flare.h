// RndFlare: a lens flare, as far as the renderer's point tests need it until flares are built:
// whether its point was found visible, and whether this frame's test was resolved.
#pragma once

#include "script/Object.h"

class RndFlare : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Flare")

  // Its queued tests go with it: the back-end reads them after the world is drawn.
  ~RndFlare() override;

  bool Visible() const { return mVisible; }
  void SetVisible(bool visible) { mVisible = visible; }
  bool TestDone() const { return mTestDone; }
  void SetTestDone(bool done) { mTestDone = done; }

 private:
  bool mVisible = false;
  bool mTestDone = false;
};
