// UtlMesh: the renderer utilities that work on meshes: world bounds of a mesh and of an
// animation's path, smooth normals, attaching one mesh to another, baking a transform into the
// vertices, random points on the surface, a mesh rebuilt from its BSP volume, and reordering
// vertices to follow a reference mesh. Each works on the geometry owner's arrays and syncs what
// it changed.
#pragma once

#include <vector>

#include "math/Geo.h"
#include "render/Mesh.h"
#include "render/Utl.h"

class RndTransAnim;
class RndTransformable;

// The world-space bounds of the vertices; a mesh without vertices leaves box as it was.
void CalcBox(RndMesh* m, Box& box);
// The centre of the box of the translation keys (in the world of the target's parent) and its
// largest half-extent; zero without keys.
void CalcSphere(RndTransAnim* a, Sphere& s);
// Angle-weighted smooth normals, positions within 0.001 on every axis counting as one; negated
// for a mirrored mesh. Only for a mesh that owns its geometry; syncs the normals.
void MakeNormals(RndMesh* m);
// Tangents after loading: nothing on this platform.
void MakeTangentsLate(RndMesh* m);
// Appends src's geometry to dst, placed where src is in the world (dst's space); syncs dst.
// False, with a notice and nothing changed, when faces could not name the vertices it adds.
bool AttachMesh(RndMesh* dst, RndMesh* src);
// A random point of a random face in the mesh's space, and its blended normal; zero for a face
// naming vertices that are not there.
void RandomPointOnMesh(const RndMesh* m, Vector3& pos, Vector3& norm);
// Bakes the mesh's local transform into its vertices, normals, tree and sphere, leaving the
// identity.
void BurnXfm(RndMesh* m);

// A mesh of the class registered as "Mesh" (the back-end's, once it has registered), or a plain
// one when none is: what drawables that build their own geometry draw it with.
RndMesh* NewMesh();

// The boundary polygons of the geometry owner's BSP volume as the new geometry, a fan of faces
// each; normals made again.
void BuildFromBSP(RndMesh* m);
// Moves each vertex of m with a uv match in ref to ref's index for it; m is not synced.
void FixVertOrder(const RndMesh* ref, RndMesh* m);
// The first vertex whose u and v are each within 0.00001 (strictly) of uv; -1 when none.
int FindVertFromUV(const RndMesh::VertVector& verts, const Vector2& uv);
void SwapVertex(unsigned short a, unsigned short b, RndMesh::VertVector& verts);
void SwapVertex(unsigned short a, unsigned short b, std::vector<RndMesh::Face>& faces);
