// PatchRenderer: a texture renderer that draws a patch into its texture, with an optional
// background material under it and an optional overlay material over it. Without a patch it shows
// the shared blank patch.
#pragma once

#include "render/Mat.h"
#include "render/TexRenderer.h"
#include "script/ObjPtr.h"
#include "util/Symbol.h"

class RndDir;
class RndEnviron;

class PatchRenderer : public RndTexRenderer {
  OBJ_CLASS(PatchRenderer)
  static constexpr int kRev = 1;

  PatchRenderer();
  ~PatchRenderer() override;

  // The blank patch, then the factory.
  static void Init();
  // Deletes the test and blank patches.
  static void Terminate();
  static RndDir* sBlankPatch;
  static RndDir* sTestPatch;

  // Revision 1: the texture renderer's part, test mode, position, back and overlay materials.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void DrawShowing() override;
  void DrawBefore() override;
  void DrawAfter() override;

  // Draws the patch (the blank patch for null) from now on; renders again.
  void SetPatch(RndDir* patch);

  RndMat* BackMat() const { return mBackMat.Ptr(); }
  RndMat* OverlayMat() const { return mOverlayMat.Ptr(); }
  void SetBackMat(RndMat* m) { mBackMat = m; }
  void SetOverlayMat(RndMat* m) { mOverlayMat = m; }
  Symbol TestMode() const { return mTestMode; }
  Symbol Position() const { return mPosition; }

 private:
  ObjPtr<RndMat> mBackMat;
  ObjPtr<RndMat> mOverlayMat;
  RndEnviron* mSavedEnv;
  Symbol mTestMode;
  Symbol mPosition;
};
