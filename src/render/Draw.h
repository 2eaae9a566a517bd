// RndDrawable: the role of scene objects that can be drawn: a showing flag, a bounding sphere in
// local space and a draw order, the entry points that cull against the current camera before
// the object's own drawing, ray and plane tests, and the debug highlight. RndHighlightable is
// the debug highlight it shares with the transformable role.
#pragma once

#include <list>

#include "math/Geo.h"
#include "script/Object.h"

class RndCam;
class RndMat;

class RndHighlightable : public virtual Cvn::Object {
 public:
  ~RndHighlightable() override {}
  virtual void Highlight() = 0;
};

class RndDrawable : public virtual RndHighlightable {
  OBJ_CLASS_NAMED("Draw")

  // One hit of a segment test.
  struct Collision {
    RndDrawable* object;
    float distance;  // along the segment, 0 to 1
    Plane plane;
  };

  RndDrawable();

  // Revision 3: showing, the sphere, the draw order. No object part: the concrete class writes it.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  // Zeroes the sphere; classes with geometry fit it.
  virtual void UpdateSphere();
  // False: no world sphere, so the drawable is never culled.
  virtual bool MakeWorldSphere(Sphere& sphere, bool total) { return false; }
  // A camera to draw through instead of the current one; none here.
  virtual RndCam* CamOverride() { return nullptr; }
  // Appends the materials the object draws with.
  virtual void Mats(std::list<RndMat*>& mats, bool children) {}
  virtual void DrawShowing() {}
  // True when done within the budget (milliseconds).
  virtual bool DrawShowingBudget(float budget);
  // Appends the drawables this one draws as part of itself.
  virtual void ListDrawChildren(std::list<RndDrawable*>& children) {}
  // The drawable the segment hits, with the distance along it and the plane hit; none here.
  virtual RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) { return nullptr; }
  // 1 entirely in front of the plane, -1 behind, 0 across it; -1 when hidden or without a world
  // sphere.
  virtual int CollidePlane(const Plane& plane);
  // Appends the hit, if any.
  virtual void CollideList(const Segment& seg, std::list<Collision>& hits);
  // Hooks of the pass drawn before the frame is cleared.
  virtual void DrawPreClear() {}
  virtual void UpdatePreClearState() {}
  // The world sphere in yellow, unless hidden, culled or the style is 2.
  void Highlight() override;

  // DrawShowing unless hidden or culled by the current camera.
  void Draw();
  // True (done) when hidden or culled, else DrawShowingBudget.
  bool DrawBudget(float budget);
  // Hidden: false. Without a world sphere: true. Otherwise whether the segment passes through it.
  bool CollideSphere(const Segment& seg);
  RndDrawable* Collide(const Segment& seg, float& dist, Plane& plane);

  // Reads and throws away a drawable part, for classes that no longer keep one.
  static void DumpLoad(BinStream& s);

  bool Showing() const { return mShowing; }
  void SetShowing(bool showing) { mShowing = showing; }
  const Sphere& GetSphere() const { return mSphere; }
  void SetSphere(const Sphere& sphere) { mSphere = sphere; }
  float GetOrder() const { return mOrder; }
  void SetOrder(float order) { mOrder = order; }

  // 2 turns the drawables' highlight off.
  static int sHighlightStyle;
  static float sNormalDisplayLength;

 private:
  // Culled: a world sphere lying wholly outside the current camera's frustum.
  bool Culled();
  DataNode OnGetSphere(DataArray* msg);
  DataNode OnCopySphere(DataArray* msg);

  bool mShowing;
  Sphere mSphere;
  float mOrder;
};
