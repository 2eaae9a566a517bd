// RndMeshAnim: the mesh animation: keys holding every vertex's position, texture coordinates or
// colour at once, blended into one mesh's vertex array. Only meshes whose geometry is marked
// mutable are changed. Scene files name it "MeshAnim".
#pragma once

#include <vector>

#include "math/Color.h"
#include "math/Key.h"
#include "math/Vec.h"
#include "render/KeyedAnim.h"
#include "render/Mesh.h"

class RndMeshAnim : public RndKeyedAnim<RndMeshAnim, RndMesh> {
  OBJ_CLASS_NAMED("MeshAnim")
  static Cvn::Object* NewObject() { return new RndMeshAnim; }

  using PointKeys = Keys<std::vector<Vector3>, std::vector<Vector3>>;
  using TexKeys = Keys<std::vector<Vector2>, std::vector<Vector2>>;
  using ColorKeys = Keys<std::vector<Cvn::Color>, std::vector<Cvn::Color>>;

  // Revision 1: the object and animatable parts, the mesh, the position, texture coordinate
  // and colour keys, and the keys owner. Revision 0 has no object part.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Print() override;

  // Blends the keyed arrays at the frame into the geometry owner's vertices and syncs the mesh
  // with what changed.
  void SetFrame(float frame, float blend) override;
  float EndFrame() override;
  // Keys are not recorded from a mesh.
  void SetKey(float frame) override {}

  RndMesh* Mesh() const { return mTarget; }
  void SetMesh(RndMesh* mesh) { mTarget = mesh; }

  // The keys played: the keys owner's.
  PointKeys& VertPointsKeys() { return Played()->mVertPointsKeys; }
  TexKeys& VertTexsKeys() { return Played()->mVertTexsKeys; }
  ColorKeys& VertColorsKeys() { return Played()->mVertColorsKeys; }

 private:
  friend RndKeyedAnim;
  void CopyKeys(const RndMeshAnim& played);

  PointKeys mVertPointsKeys;
  TexKeys mVertTexsKeys;
  ColorKeys mVertColorsKeys;
};
