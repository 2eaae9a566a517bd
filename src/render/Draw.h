// RndDrawable: the role of scene objects that can be drawn (a showing flag, a bounding sphere in
// local space, a draw order), and RndHighlightable, the debug highlight it shares with the
// transformable role. The least that the objects on top of them need until the renderer's own
// roles arrive: nothing is drawn or culled yet.
#pragma once

#include "math/Geo.h"
#include "script/Object.h"

class RndHighlightable : public virtual Cvn::Object {
 public:
  virtual void Highlight() = 0;
};

class RndDrawable : public virtual RndHighlightable {
  OBJ_CLASS_NAMED("Draw")

  RndDrawable();

  // Revision 3: showing, the sphere, the draw order. No object part: the concrete class writes it.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Highlight() override {}

  virtual void UpdateSphere() { mSphere = Sphere(); }
  // False: no world sphere.
  virtual bool MakeWorldSphere(Sphere& sphere, bool total) { return false; }
  virtual void DrawShowing() {}
  // The drawable the segment hits, with the distance along it and the plane hit; none here.
  virtual RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) { return nullptr; }
  // 1 entirely in front of the plane, -1 behind, 0 across it; -1 when hidden or without a world
  // sphere.
  virtual int CollidePlane(const Plane& plane);

  bool Showing() const { return mShowing; }
  void SetShowing(bool showing) { mShowing = showing; }
  const Sphere& GetSphere() const { return mSphere; }
  void SetSphere(const Sphere& sphere) { mSphere = sphere; }
  float DrawOrder() const { return mOrder; }

 private:
  DataNode OnCopySphere(DataArray* msg);

  bool mShowing;
  Sphere mSphere;
  float mOrder;
};
