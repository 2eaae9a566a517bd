// PostProcessor: a full-screen pass around the world: BeginWorld before it is drawn, EndWorld
// after, then DoPost; the renderer runs its processors in order of priority. RndPostProc: one
// set of post-processing settings, at most one selected; here only what the frame asks of it
// (the selected one, its bloom colour, unselecting, the blocks old render directories embed) until
// post-processing is built.
#pragma once

#include "render/DOFProc.h"
#include "script/Object.h"

class PostProcessor {
 public:
  virtual ~PostProcessor() {}
  virtual void BeginWorld() {}
  virtual void EndWorld() {}
  virtual void DoPost() {}
  virtual float Priority() { return 1.0f; }
};

class RndPostProc : public virtual Cvn::Object, public PostProcessor {
  OBJ_CLASS_NAMED("PostProc")

  // Selected settings leave none selected.
  ~RndPostProc() override;
  // Called on the selected settings at the start of every frame.
  virtual void SetBloomColor() {}
  // The settings that follow the object part in a block of revision rev. Until the settings are
  // built, only the revisions render directories embed (up to 7) are read, and let go.
  void LoadRev(BinStream& s, int rev);

  static RndPostProc* Current() { return sCurrent; }
  // Unregisters the selected settings from the renderer and sends them "unselected".
  static void Reset();

  // What debug scripts scale and offset every depth of field by.
  static DOFOverrideParams sDOFOverride;

 protected:
  static RndPostProc* sCurrent;
};
