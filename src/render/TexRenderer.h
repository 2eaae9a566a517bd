// RndTexRenderer: draws one drawable (or a whole render directory) through a camera into a
// render-target texture, which materials then show. It renders only after a change (its drawn
// object, camera, settings, or a frame of the animation it forwards to), unless forced to render
// every time; by default it renders in the renderer's pre-clear pass, before the frame is cleared.
// The imposter mode places the current camera so that a directory of the given height fills the
// texture's height. The console renderer's class takes this one's name ("TexRenderer").
#pragma once

#include <list>

#include "render/Anim.h"
#include "render/Draw.h"
#include "script/ObjPtr.h"

class RndCam;
class RndTex;

class RndTexRenderer : public RndAnimatable, public RndDrawable {
  OBJ_CLASS_NAMED("TexRenderer")
  static Cvn::Object* NewObject() { return new RndTexRenderer; }
  static constexpr int kRev = 9;

  RndTexRenderer();
  // Leaves the renderer's pre-clear list.
  ~RndTexRenderer() override;

  // Revision 9: the object, animatable and drawable parts, the drawn object, camera and output
  // texture, then force, imposter height, draw responsible, draw pre-clear, draw world only,
  // prime draw and force mips. Every older revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Highlight() override { RndDrawable::Highlight(); }

  // Renders now, when due; not drawn (nobody reads the texture), only tells its script as it would.
  void DrawToTexture(bool draw = true);
  // Renders unless it renders in the pre-clear pass.
  void DrawShowing() override;
  void DrawPreClear() override { DrawToTexture(); }
  // In the renderer's pre-clear list exactly while draw pre-clear is set.
  void UpdatePreClearState() override;
  void ListDrawChildren(std::list<RndDrawable*>& children) override;
  void ListAnimChildren(std::list<RndAnimatable*>& children) const override;
  float StartFrame() override;
  float EndFrame() override;
  void SetFrame(float frame, float blend) override;

  // Around each draw pass.
  virtual void DrawBefore() {}
  virtual void DrawAfter() {}

  // With force mips the output texture is made again with mip levels.
  void InitTexture();
  RndAnimatable* GetAnim() const;

  RndTex* OutputTexture() const { return mOutputTexture.Ptr(); }
  RndDrawable* Drawn() const { return mDraw.Ptr(); }
  // Refused, with a notice, when drawing d would lead back to this renderer (d is the renderer,
  // holds it, draws or animates it, or is the directory it lies in).
  void SetDrawn(RndDrawable* d);
  RndCam* Cam() const { return mCam.Ptr(); }
  bool DrawPreClearOn() const { return mDrawPreClear; }
  void SetDrawPreClearOn(bool on) { mDrawPreClear = on; }
  bool IsDirty() const { return mDirty; }
  // Renders again at the next draw.
  void SetDirty() { mDirty = true; }
  bool Force() const { return mForce; }

 private:
  bool Refuses(RndDrawable* d);

  bool mDirty;
  bool mForce;
  bool mDrawPreClear;
  bool mDrawWorldOnly;
  bool mDrawResponsible;
  float mImposterHeight;
  ObjPtr<RndTex> mOutputTexture;
  ObjPtr<RndDrawable> mDraw;
  ObjPtr<RndCam> mCam;
  bool mPrimeDraw;
  bool mFirstRender;
  bool mForceMips;
};
