// What the mesh tests share: meshes made in code (a grid, a cube, random triangles) and the
// streams of one platform's cached scene files.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <cstring>

#include "math/Rand.h"
#include "render/Mesh.h"
#include "script/Dir.h"
#include "support/CachedMemStream.h"
#include "util/MemStream.h"

// A cached scene stream built for a given platform.
class PlatformMemStream : public CachedMemStream {
 public:
  explicit PlatformMemStream(Platform p) : mPlatform(p) {}
  Platform GetPlatform() const override { return mPlatform; }

 private:
  Platform mPlatform;
};

// nx × ny squares in the x-y plane, one unit each, two faces a square, vertices row by row;
// every vertex's uv is its grid position over 100.
inline void MakeGrid(RndMesh* m, int nx, int ny) {
  RndMesh::VertVector& v = m->Verts();
  v.resize(0, true);
  v.resize((nx + 1) * (ny + 1), true);
  for (int y = 0; y <= ny; y++) {
    for (int x = 0; x <= nx; x++) {
      RndMesh::Vert& vert = v[y * (nx + 1) + x];
      vert.pos.Set(float(x), float(y), 0);
      vert.norm.Set(0, 0, 1);
      vert.uv.Set(x / 100.0f, y / 100.0f);
    }
  }
  std::vector<RndMesh::Face>& f = m->Faces();
  f.clear();
  for (int y = 0; y < ny; y++) {
    for (int x = 0; x < nx; x++) {
      uint16_t a = uint16_t(y * (nx + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + nx + 1), d = uint16_t(c + 1);
      RndMesh::Face f1, f2;
      f1.Set(a, b, d);
      f2.Set(a, d, c);
      f.push_back(f1);
      f.push_back(f2);
    }
  }
}

// Triangles among verts random points in a box of side size, with corners drawn from nearby
// indices (so that the faces share vertices as a mesh's do, but in no tidy order).
inline void MakeRandomMesh(RndMesh* m, int verts, int faces, int seed, float size = 10.0f) {
  Rand r(seed);
  RndMesh::VertVector& v = m->Verts();
  v.resize(0, true);
  v.resize(verts, true);
  for (RndMesh::Vert& vert : v) vert.pos = Vector3{r.Float(0, size), r.Float(0, size), r.Float(0, size)};  // in order
  std::vector<RndMesh::Face>& f = m->Faces();
  f.clear();
  for (int i = 0; i < faces; i++) {
    int a = r.Int(0, verts);
    auto near = [&] { return uint16_t(std::min(verts - 1, std::max(0, a + r.Int(-8, 9)))); };
    RndMesh::Face face;
    face.Set(uint16_t(a), near(), near());
    f.push_back(face);
  }
}

// Saves from into s and loads the bytes into a new T of that name in dir, every byte read.
template <class T>
T* SavedAndLoaded(T* from, ObjectDir* dir, const char* name, MemStream& s) {
  from->Save(s);
  T* back = new T;
  back->SetName(name, dir);
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(s.Tell(), s.BufferSize()) << "every byte is read, and no more";
  return back;
}

// Whether obj saves exactly the bytes of s.
inline bool SavesAs(Cvn::Object* obj, const MemStream& s) {
  MemStream again;
  obj->Save(again);
  return again.BufferSize() == s.BufferSize() &&
         std::memcmp(again.Buffer(), s.Buffer(), size_t(s.BufferSize())) == 0;
}
