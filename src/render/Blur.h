// RndBlur: a motion trail for a mesh or a text: the target is drawn as it is, then again at a
// number of its past world transforms with its material's alpha fading, so that a fast-moving
// object leaves ghost copies behind. The blur lists its target as its draw child, so a render
// directory reaches the target only through it; the target keeps its own transform and material,
// which the blur borrows while it draws the trail and gives back exactly as they were.
//
// Texts are not built yet: the text target is kept by name only (loaded, saved and copied), and
// the trail ghosts the mesh.
#pragma once

#include <cstdint>
#include <list>

#include "math/Mtx.h"
#include "render/Draw.h"
#include "script/ObjPtr.h"
#include "util/String.h"

class RndMesh;

class RndBlur : public RndDrawable {
  OBJ_CLASS_NAMED("Blur")
  static Cvn::Object* NewObject() { return new RndBlur; }
  static constexpr uint32_t kRev = 3;

  RndBlur();

  // Revision 3: the object and drawable parts, the mesh, length, rate, falloff, the text. Older
  // revisions load; a length below 0 or a rate below 1 is held as the setters hold them.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The object and drawable parts; from a blur its targets, length, rate and falloff.
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Print() override;

  // The target, then its trail (see Blur.cpp).
  void DrawShowing() override;
  // The text, then the mesh.
  void ListDrawChildren(std::list<RndDrawable*>& children) override;
  void Highlight() override { RndDrawable::Highlight(); }

  // Each setter empties the trail.
  void SetMesh(RndMesh* mesh);
  // None clears both targets, a mesh becomes the target; anything else changes nothing.
  void SetTarget(Cvn::Object* target);
  // The mesh; none without one.
  Cvn::Object* Target() const;
  // At least 0: the transforms kept and ghosts drawn.
  void SetLength(int n);
  // At least 1: a transform is kept every rate draws of the blur.
  void SetRate(int n);
  // The newest ghost's alpha as a fraction of the material's.
  void SetFalloff(float f) { mFalloff = f; }

  RndMesh* Mesh() const { return mMesh; }
  const char* TextName() const { return mTextName.c_str(); }
  int Length() const { return mLength; }
  int Rate() const { return mRate; }
  float Falloff() const { return mFalloff; }
  // The kept world transforms, newest first.
  const std::list<Transform>& Trail() const { return mTrail; }

 private:
  void ClearTrail();

  ObjPtr<RndMesh> mMesh;
  String mTextName;
  int mLength;
  int mRate;
  float mFalloff;
  std::list<Transform> mTrail;
  int mCountdown;
};
