// SynthEmitter: a sound effect placed in the 3-D world. Each poll sets the volume and pan of its
// own instance of the sound effect from where it stands to its listener (any transformable,
// usually the camera): full volume within the inner radius, a straight ramp in decibels to the
// outer volume at the outer radius, and no instance beyond it. It draws nothing and is never hit.
#pragma once

#include "audio/Sfx.h"
#include "render/Draw.h"
#include "render/Poll.h"
#include "render/Trans.h"

// Silent (no instance) or playing. The emitter makes its instance and deletes it; when the sound
// effect deletes a finished one the pointer clears, and the next poll in range starts it anew.
class SynthEmitter : public RndTransformable, public RndDrawable, public RndPollable {
  OBJ_CLASS(SynthEmitter)

 public:
  SynthEmitter();
  ~SynthEmitter() override;

  // Revision 3: the object, transformable and drawable parts, the sound effect, the listener,
  // enabled, the radii, the volumes.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Highlight() override { RndDrawable::Highlight(); }
  void DrawShowing() override {}
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override { return nullptr; }
  int CollidePlane(const Plane& plane) override { return -1; }
  void Poll() override;

  Sfx* GetSfx() const { return mSfx; }
  SfxInst* Inst() const { return mInst; }
  RndTransformable* Listener() const { return mListener; }

 private:
  void DeleteInst();

  ObjPtr<Sfx> mSfx;
  ObjPtr<SfxInst> mInst;
  ObjPtr<RndTransformable> mListener;
  bool mEnabled;
  float mRadInner;  // world units
  float mRadOuter;
  float mVolInner;  // dB
  float mVolOuter;
};
