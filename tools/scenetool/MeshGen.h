// MeshGen: the shapes scenetool writes into meshes, as plain vertex and face arrays. Space is
// the engine's: x right, y forward (along a track), z up. Every shape is centred on its origin
// unless said otherwise; UVs run 0 to 1 across a shape's surface.
#pragma once

#include <string>
#include <vector>

#include "render/Mesh.h"

class DataArray;
class ObjectDir;

struct GenMesh {
  std::vector<RndMesh::Vert> verts;
  std::vector<RndMesh::Face> faces;
  // For skinned shapes, the transforms the bone indices of the vertices name, in order.
  std::vector<std::string> bones;

  // The corner bounds of the vertices (both zero when there are none).
  void Bounds(Vector3& lo, Vector3& hi) const;
};

// A box of w × d × h (x, y, z), flat faces.
void GenBox(float w, float d, float h, GenMesh& out);
// The box with its edges and corners rounded to radius r, each face a grid of n × n quads.
void GenRoundedBox(float w, float d, float h, float r, int n, GenMesh& out);
// Along z from -h/2 to h/2, radius r0 at the bottom and r1 at the top (zero makes a cone's
// point); caps where the radius is not zero.
void GenCylinder(float r0, float r1, float h, int sides, GenMesh& out);
void GenSphere(float r, int rings, int sides, GenMesh& out);
// A profile of (radius, z) points turned about z; smooth normals along the profile.
void GenLathe(const std::vector<Vector2>& profile, int sides, GenMesh& out);
// A 2-D outline in x, y (counter-clockwise, no self-crossing) pushed along z from 0 to depth,
// with both caps.
void GenExtrude(const std::vector<Vector2>& outline, float depth, GenMesh& out);
// A flat grid of w × l in x, y facing up, its near edge on y = 0 (a track's now line), v
// running 0 to vRepeat along y (a negative vRepeat runs it back from -vRepeat to 0, so that a
// picture's top row lies at the far edge: upright once the plane is stood up facing -y).
void GenPlane(float w, float l, int cols, int rows, float vRepeat, GenMesh& out);
// A lane gem: a faceted disc of radius r and height h about z, its flat crown on top.
void GenGem(float r, float h, int sides, GenMesh& out);
// A tube of radius r through the points of a chain of bones, rings rings per segment; each
// vertex weighted on the segment's bone, shared half and half at the joints.
void GenSkinned(const std::vector<Vector3>& joints, const std::vector<std::string>& bones, float r, int sides,
                int rings, GenMesh& out);

// The shape a description names, (box W D H), (rounded_box W D H R N), (cylinder R0 R1 H SIDES),
// (sphere R RINGS SIDES), (lathe SIDES (R Z) ...), (extrude DEPTH (X Y) ...),
// (plane W L COLS ROWS [V_REPEAT]), (gem R H SIDES), (skinned (BONE ...) R SIDES RINGS), with an
// optional (offset X Y Z) moving the vertices (a widget's gem standing on the track, whose
// instances replace the mesh's own place) and (color R G B [A]) after the shape. Bones are looked up in dir for their world
// positions. False, with a notice, for a shape it does not know or bad values.
bool GenFromDescription(DataArray* spec, ObjectDir* dir, GenMesh& out, const char* where);

// Writes the shape into the mesh (its vertices, faces and bones) and syncs it.
void GenApply(const GenMesh& gen, ObjectDir* dir, RndMesh* mesh);
