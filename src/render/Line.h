// RndLine: a polyline through coloured points drawn as a flat ribbon that faces the camera. Every
// draw carries the points into the current camera's space, clips them at the near plane, works
// out the ribbon's edges in the view plane with mitred joins (folding over where the line turns
// back sharply) and writes them into an internal mesh that it then draws. Caps may extend both
// ends; pair mode draws every two points as a segment of its own. Scene files name the class
// "Line".
//
// The mesh holds a pair of vertices per unit, the -offset side first: strips [start cap]
// [point 0] ... [point n-1] [end cap]; pairs [start cap] [first] [second] [end cap] each (caps
// only with has caps; an odd last point is not drawn).
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "math/Color.h"
#include "math/Vec.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class RndMat;
class RndMesh;

class RndLine : public RndDrawable, public RndTransformable {
  OBJ_CLASS_NAMED("Line")
  static Cvn::Object* NewObject() { return new RndLine; }
  static constexpr uint32_t kRev = 4;

  struct Point {
    Vector3 pos;  // local
    Cvn::Color color{1, 1, 1, 1};
    // What the last build worked out.
    Vector3 v;  // camera space (y is the depth)
    Vector2 p;  // projected: x / y, z / y
    Vector2 d;  // unit, towards the next point in the view plane
    Vector2 o;  // from the centre line to the edge
  };
  // Where a point's vertices start: kind 0 its two; 1 a cap's two, then its two; 2 its two,
  // then a cap's two.
  struct VertsMap {
    int kind;
    int first;
  };

  RndLine();
  ~RndLine() override;

  // The most points whose vertices the mesh's 16-bit faces can name in every layout (pairs with
  // caps take four vertices a point).
  static constexpr int kMaxPoints = 0x10000 / 4;

  // Resizes the points (new ones at the origin, white) and lays the mesh out for them; more than
  // kMaxPoints are cut to them with a notice.
  void SetNumPoints(int n);
  int NumPoints() const { return int(mPoints.size()); }
  const Point& GetPoint(int i) const { return mPoints[size_t(i)]; }
  // The ribbon follows at its next build. An index outside the points is refused with a notice.
  void SetPointPos(int i, const Vector3& pos);
  // Writes the colour into the point's vertices (its cap's too); with sync the mesh is told.
  void SetPointColor(int i, const Cvn::Color& color, bool sync);
  // Every point from the smaller index to the larger, then one sync.
  void SetPointsColor(int a, int b, const Cvn::Color& color);
  void SetHasCaps(bool caps);
  bool HasCaps() const { return mHasCaps; }
  void SetLinePairs(bool pairs);
  bool LinePairs() const { return mLinePairs; }
  void SetFoldAngle(float radians);
  float FoldAngle() const { return mFoldAngle; }
  float Width() const { return mWidth; }
  void SetWidth(float width) { mWidth = width; }
  // Of the line and of its mesh.
  void SetMat(RndMat* mat);
  RndMat* GetMat() const { return mMat; }
  // Off builds the ribbon once as seen from one unit along the line's own -y, which it keeps.
  void SetUpdate(bool update);
  bool Update() const { return mUpdate; }
  // The fold cosine, the mesh's material and its layout again.
  void UpdateInternal();
  void MapVerts(int i, VertsMap& map) const;
  // Builds the ribbon for a camera at that world transform and near-plane distance.
  void UpdateLine(const Transform& camera, float nearPlane);
  virtual RndMesh* Mesh() const { return mMesh; }

  // ---- The drawable ----------------------------------------------------------------------------
  void DrawShowing() override;
  void UpdateSphere() override;
  bool MakeWorldSphere(Sphere& s, bool required) override;
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override;
  int CollidePlane(const Plane& plane) override;
  void Mats(std::list<RndMat*>& mats, bool children) override;
  void Highlight() override { RndDrawable::Highlight(); }

  // ---- Object ----------------------------------------------------------------------------------
  // Revision 4; Load reads every revision from 0.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Print() override;

 private:
  // The run of points [first, last], projected, offset and mitred; the flip state at its end.
  bool UpdateRun(int first, int last);
  void UpdateLinePair(int a, int b);
  // The vertices of a point with its cap, within the mesh.
  void ColorVerts(int i);
  bool CheckIndex(int i, const char* what);

  DataNode OnSetPointPos(DataArray* msg);
  DataNode OnSetPointColor(DataArray* msg);
  DataNode OnSetPointsColor(DataArray* msg);
  DataNode OnSetMat(DataArray* msg);

  float mWidth;
  std::vector<Point> mPoints;
  RndMesh* mMesh;
  bool mHasCaps;
  bool mLinePairs;
  float mFoldAngle;
  float mFoldCos;
  ObjPtr<RndMat> mMat;
  bool mUpdate;
};
