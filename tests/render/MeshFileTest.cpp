// The mesh's saved form: revision 36 byte for byte, the older revisions from their bytes, packed
// vertex blocks, cached strips, and damaged files.
#include <gtest/gtest.h>

#include <functional>

#include "MeshTestUtil.h"
#include "RenderTestUtil.h"
#include "math/BSP.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {

// Works with two scenes that hold objects of the same names: meshes are built and saved in mDir,
// then loaded in mOther, where the names in the record find that scene's own material and bones.
class MeshFileTest : public SceneTest {
 protected:
  MeshFileTest() {
    mMat = Make<RndMat>("wall.mat");
    mBoneA = Make<RndTransformable>("bone_a");
    mBoneB = Make<RndTransformable>("bone_b");
    mBoneB->SetLocalXfm(At(0, 0, 2));
    mOther = new ObjectDir;
    mOther->SetName("other", mOther);
    (new RndMat)->SetName("wall.mat", mOther);
    (new RndTransformable)->SetName("bone_a", mOther);
    (new RndTransformable)->SetName("bone_b", mOther);
  }
  // mOther is allocated here and not by the base fixture, so it has to be deleted here.
  ~MeshFileTest() override { delete mOther; }

  // The stream loaded into a mesh of that name in another scene with the same material and
  // bones (so that the mesh owns the geometry it names as its own).
  RndMesh* LoadElsewhere(BinStream& s, const char* name = "mesh") {
    // A repeated call with one name replaces the mesh of the call before, so a pointer from an
    // earlier call must not be used afterwards. The first call finds nothing, and deleting null
    // does nothing.
    delete mOther->FindObject(name, false);
    RndMesh* m = new RndMesh;
    // The name has to be set before Load: the record names its geometry owner, and a mesh that
    // owns its geometry can find itself only if it already carries that name in mOther.
    m->SetName(name, mOther);
    s.Seek(0, BinStream::kSeekBegin);
    m->Load(s);
    return m;
  }

  // A mesh using every field: material, bones, a box volume, varied vertices, faces, patches.
  RndMesh* FullMesh(const char* name) {
    RndMesh* m = Make<RndMesh>(name);
    m->SetLocalXfm(Turned(1, 2, 3));
    m->SetSphere(Sphere(Vector3(1, 1, 0), 2));
    m->SetMat(mMat);
    // A grid of 3 by 2 cells gives 4 × 3 = 12 vertices and 3 × 2 × 2 = 12 faces; the tests below
    // count on the 12 vertices.
    MakeGrid(m, 3, 2);
    for (int i = 0; i < m->Verts().size(); i++) {
      RndMesh::Vert& v = m->Verts()[i];
      // Fractions of powers of two are held exactly in a float, and the four parts add up to 1.
      v.color.Set(0.5f, 0.25f, 0.125f, 0.125f);
      v.boneIndices[0] = 1;
      // The last index differs from vertex to vertex, so vertices written in the wrong order would
      // change the bytes.
      v.boneIndices[3] = int16_t(i);
    }
    m->SetMutable(RndMesh::kSyncVertPos | RndMesh::kSyncFaces);
    // The slots must exist before SetBone fills them by index.
    m->Bones().resize(2);
    m->SetBone(0, mBoneA, true);
    m->SetBone(1, mBoneB, true);
    m->SetVolume(RndMesh::kVolumeBox);
    // Comes after the grid is in place, because it makes the patches from the faces. It may also
    // reorder the faces, so code that refers to a face by index should run after it.
    m->Sync(RndMesh::kSyncAll);
    m->SetKeepMeshData(true);
    return m;
  }

  // The record as the format lays it out, written field by field.
  void WriteExpected(RndMesh* m, MemStream& s) {
    // Fits only meshes from FullMesh: the material name, the two bones and the closing flag are
    // written as constants. A change to FullMesh in any of these needs the same change here.
    s << uint32_t(36);
    m->Cvn::Object::Save(s);
    m->RndTransformable::Save(s);
    m->RndDrawable::Save(s);
    s << "wall.mat" << m->Name() << uint32_t(m->Mutable()) << uint32_t(m->GetVolume());
    s << static_cast<const BSPNode*>(m->GetBSPTree());
    // The byte after the count tells plain vertices (0) from a packed block (1); the revision 35
    // and 36 cases below write the 1.
    s << uint32_t(m->Verts().size()) << uint8_t(0);
    for (const RndMesh::Vert& v : m->Verts()) {
      s << v.pos.x << v.pos.y << v.pos.z << v.norm.x << v.norm.y << v.norm.z;
      s << v.color.r << v.color.g << v.color.b << v.color.a << v.uv.x << v.uv.y;
      for (int16_t b : v.boneIndices) s << uint16_t(b);
      // Four zero floats close each vertex: 12 floats, 4 two-byte indices and these 4 floats make
      // 48 + 8 + 16 = 72 bytes.
      s << 0.0f << 0.0f << 0.0f << 0.0f;
    }
    s << uint32_t(m->Faces().size());
    for (const RndMesh::Face& f : m->Faces()) s << f.idx[0] << f.idx[1] << f.idx[2];
    s << uint32_t(m->Patches().size());
    for (uint8_t p : m->Patches()) s << p;
    s << uint32_t(2);
    for (const RndBone& b : m->Bones()) s << static_cast<Cvn::Object*>(b.bone.Ptr())->Name() << b.offset;
    s << uint8_t(1);
  }

  ObjectDir* mOther;
  RndMat* mMat;
  RndTransformable* mBoneA;
  RndTransformable* mBoneB;
};

bool SameBytes(MemStream& a, MemStream& b) {
  // The sizes are compared first, so memcmp never runs past the shorter buffer.
  return a.BufferSize() == b.BufferSize() && std::memcmp(a.Buffer(), b.Buffer(), size_t(a.BufferSize())) == 0;
}

}  // namespace

TEST_F(MeshFileTest, Revision36IsWrittenFieldByFieldAndLoadsBackByteForByte) {
  RndMesh* m = FullMesh("mesh");
  MemStream saved, expected;
  m->Save(saved);
  WriteExpected(m, expected);
  EXPECT_TRUE(SameBytes(saved, expected)) << saved.BufferSize() << " bytes against " << expected.BufferSize();
  // 72 bytes a vertex.
  EXPECT_EQ(m->Verts().size(), 12);

  // Loaded under the same name in another scene, it saves the same bytes again.
  RndMesh* back = LoadElsewhere(saved);
  EXPECT_FALSE(saved.Fail());
  // Ending exactly at the end shows that the loader read each field at its full width; a skipped
  // or doubled field would leave the position elsewhere.
  EXPECT_EQ(saved.Tell(), saved.BufferSize());
  EXPECT_EQ(back->Patches(), m->Patches()) << "loading keeps the stored patches";
  EXPECT_TRUE(back->OwnsGeometry());
  EXPECT_TRUE(back->KeepMeshData());
  ASSERT_EQ(back->NumBones(), 2);
  EXPECT_STREQ(static_cast<Cvn::Object*>(back->Bones()[1].bone.Ptr())->Name(), "bone_b");
  ASSERT_NE(back->GetBSPTree(), nullptr);
  EXPECT_TRUE(SavesAs(back, saved));
}

TEST_F(MeshFileTest, AnEmptyMeshAndASharedOneWriteWhatTheyHold) {
  RndMesh* empty = Make<RndMesh>("empty");
  MemStream s;
  empty->Save(s);
  RndMesh* back = Make<RndMesh>("back");
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_TRUE(back->Verts().empty());
  EXPECT_TRUE(back->Faces().empty());

  // A mesh sharing another's geometry names its owner and writes the (empty) arrays it holds.
  RndMesh* owner = FullMesh("owner");
  RndMesh* shared = Make<RndMesh>("shared");
  shared->SetGeomOwner(owner);
  MemStream t;
  shared->Save(t);
  // Made in the same scene as the owner, unlike LoadElsewhere, because the name "owner" must lead
  // to that very mesh.
  RndMesh* loaded = Make<RndMesh>("loaded");
  t.Seek(0, BinStream::kSeekBegin);
  loaded->Load(t);
  EXPECT_EQ(t.Tell(), t.BufferSize());
  EXPECT_EQ(loaded->GeomOwner(), owner);
  // Verts() reads through the geometry owner and OwnVerts() does not, so the loaded mesh shows the
  // owner's 12 vertices while its own array stays empty.
  EXPECT_TRUE(loaded->OwnVerts().empty());
  EXPECT_EQ(loaded->Verts().size(), owner->Verts().size());
}

namespace {
// One old revision's record and what loading it must give.
struct OldRev {
  uint32_t rev;
  const char* what;
  // Writes everything after the revision number, which the loop below has already put in the
  // stream. The mesh passed in is a scratch one that only supplies the base class parts.
  std::function<void(RndMesh&, MemStream&)> write;
  std::function<void(RndMesh&)> check;
};

// Leaves out the Cvn::Object part, which the records of revisions 12, 22 and 23 do not have;
// callers writing 35 or 36 save that part first.
void Parts(RndMesh& ref, MemStream& s) {
  ref.RndTransformable::Save(s);
  ref.RndDrawable::Save(s);
}
void Xfm(MemStream& s, const Transform& t) { s << t; }
}  // namespace

TEST_F(MeshFileTest, OlderRevisionsLoadFromTheirBytes) {
  // The records name these three as parent or bones, so they must be in the scene before any
  // record is loaded.
  Make<RndTransformable>("t1");
  Make<RndTransformable>("t2");
  Make<RndTransformable>("t3");
  Transform off = At(5, 0, 0);
  const OldRev cases[] = {
      {12, "two old weights a vertex, the depth test into the material, an old sphere",
       [&](RndMesh& ref, MemStream& s) {
         Parts(ref, s);
         s << uint32_t(0) << int32_t(0);  // and an empty reference list
         s << uint32_t(1) << uint32_t(3);  // the old depth test: z mode 2
         // The first name is the material and the fourth the parent; the check expects that parent
         // to come with the world constraint.
         s << "wall.mat" << "" << "" << "t1" << "" << "";
         s << 1.0f << 2.0f << 3.0f << 4.0f;      // the sphere
         s << "old" << 0.5f;                     // dropped
         s << uint8_t(1);                        // mutable
         s << uint32_t(1);                       // one vertex
         // Position, two weights, then the normal. The weights 0.25 and 0.5 load as the colour
         // (0.25, 0.25, 0.5, 0): the first part is what is left of 1, 1 - 0.75 = 0.25, and the
         // stored two follow it.
         s << 1.0f << 2.0f << 3.0f << 0.25f << 0.5f << 0.0f << 0.0f << 1.0f;
         s << 9.0f << 9.0f << 9.0f << 9.0f << 0.5f << 0.75f;
         s << uint32_t(1) << uint16_t(0) << uint16_t(0) << uint16_t(0);
         s << uint32_t(1) << uint16_t(0) << uint16_t(1);  // an old edge
       },
       [&](RndMesh& m) {
         ASSERT_EQ(m.Verts().size(), 1);
         EXPECT_EQ(m.Verts()[0].color, Cvn::Color(0.25f, 0.25f, 0.5f, 0));
         EXPECT_EQ(m.Verts()[0].uv, Vector2(0.5f, 0.75f));
         EXPECT_EQ(m.Mutable(), RndMesh::kSyncVerts);
         EXPECT_EQ(m.GetSphere(), Sphere(Vector3(1, 2, 3), 4));
         EXPECT_EQ(m.TransParent(), mDir->FindObject("t1", false));
         EXPECT_EQ(m.TransConstraint(), RndTransformable::kParentWorld);
         EXPECT_EQ(m.Mat(), mMat);
         const DataNode* z = mMat->Property(Symbol("z_mode"), false);
         ASSERT_NE(z, nullptr);
         EXPECT_EQ(z->Int(), 2);
         // The record holds an edge but no patches, and loading does not make any for it.
         EXPECT_TRUE(m.Patches().empty());
       }},
      {22, "old patch records keep their face counts; the old bones' second form",
       [&](RndMesh& ref, MemStream& s) {
         Parts(ref, s);
         s << "" << "";
         s << uint32_t(0x1f) << uint32_t(1) << uint8_t(0);  // mutable, volume, no tree
         s << uint32_t(2);
         for (int i = 0; i < 2; i++) {
           s << float(i) << 0.0f << 0.0f << 0.25f << 0.5f << 0.0f << 0.0f << 1.0f;
           s << 1.0f << 1.0f << 1.0f << 1.0f << 0.0f << 0.0f;
         }
         s << uint32_t(3);
         // With two vertices only indices 0 and 1 are in range, so these faces pass the range
         // check.
         for (int i = 0; i < 3; i++) s << uint16_t(0) << uint16_t(1) << uint16_t(1);
         s << uint32_t(0);  // no old edges
         s << uint32_t(2);  // two old patch records
         // A face count of 2, then a counted list of one 16-bit value and a counted list of two
         // 32-bit values. Only the face count is kept, but both lists must be read to reach the
         // next record.
         s << uint32_t(2) << uint32_t(1) << uint16_t(3) << uint32_t(2) << uint32_t(4) << uint32_t(5);
         s << uint32_t(1) << uint32_t(0) << uint32_t(0);
         // Two names and two transforms give three bones, because slot 0 goes to the mesh itself
         // and the named ones move up by one.
         s << "t2" << "t3";
         Xfm(s, off);
         Xfm(s, off);
       },
       [&](RndMesh& m) {
         EXPECT_EQ(m.Patches(), (std::vector<uint8_t>{2, 1}));
         ASSERT_EQ(m.NumBones(), 3);
         EXPECT_EQ(m.Bones()[0].bone.Ptr(), static_cast<RndTransformable*>(&m)) << "the mesh itself, unparented";
         EXPECT_EQ(m.Bones()[1].bone.Ptr(), mDir->FindObject("t2", false));
         EXPECT_EQ(m.Bones()[2].bone.Ptr(), mDir->FindObject("t3", false));
         EXPECT_EQ(m.Bones()[1].offset, off);
         EXPECT_EQ(m.Verts()[1].color, Cvn::Color(0.25f, 0.25f, 0.5f, 0));
       }},
      {23, "four slots named, cut at the first missing; the weights widened",
       [&](RndMesh& ref, MemStream& s) {
         Parts(ref, s);
         s << "" << "";
         s << uint32_t(0) << uint32_t(1) << uint8_t(0);
         s << uint32_t(1);
         s << 0.0f << 0.0f << 0.0f << 0.0f << 0.0f << 1.0f;
         // Four weights follow the normal here. 0.5 and 0.25 load as (0.25, 0.5, 0.25, 0), the
         // first part again being 1 - 0.75.
         s << 0.5f << 0.25f << 0.0f << 0.0f << 0.0f << 0.0f;
         s << uint32_t(0) << uint32_t(0) << uint32_t(0);  // no faces, edges or old patches
         // All four names and all four transforms are in the file even when a name is empty. The
         // gap in the third slot ends the bone list at two, so "t3" is read and dropped.
         s << "t1" << "t2" << "" << "t3";
         for (int i = 0; i < 4; i++) Xfm(s, off);
       },
       [&](RndMesh& m) {
         ASSERT_EQ(m.NumBones(), 2);
         EXPECT_EQ(m.Bones()[0].bone.Ptr(), mDir->FindObject("t1", false));
         EXPECT_EQ(m.Bones()[1].bone.Ptr(), mDir->FindObject("t2", false));
         EXPECT_EQ(m.Verts()[0].color, Cvn::Color(0.25f, 0.5f, 0.25f, 0));
       }},
      {35, "this platform's packed vertices: a count and no bytes",
       [&](RndMesh& ref, MemStream& s) {
         ref.Cvn::Object::Save(s);
         Parts(ref, s);
         s << "" << "" << uint32_t(0) << uint32_t(1) << uint8_t(0);
         s << uint32_t(10) << uint8_t(1) << uint32_t(0) << uint32_t(0);
         // The indices are below the packed count of 10 but past the empty vertex array, so a
         // check against the array would wrongly refuse this face.
         s << uint32_t(1) << uint16_t(7) << uint16_t(8) << uint16_t(9);
         s << uint32_t(1) << uint8_t(1) << uint32_t(0);
       },
       [&](RndMesh& m) {
         EXPECT_EQ(m.NumCompressedVerts(), 10);
         EXPECT_TRUE(m.Verts().empty());
         ASSERT_EQ(m.Faces().size(), 1u);
         EXPECT_EQ(m.Faces()[0][0], 7) << "faces of packed vertices are not checked against the empty array";
       }},
      {36, "another platform's packed vertices are passed over",
       [&](RndMesh& ref, MemStream& s) {
         ref.Cvn::Object::Save(s);
         Parts(ref, s);
         s << "" << "" << uint32_t(0) << uint32_t(1) << uint8_t(0);
         // Ten vertices of 12 bytes each make the 120 bytes written next, which the loader has to
         // skip to find the face count.
         s << uint32_t(10) << uint8_t(1) << uint32_t(12) << uint32_t(3);
         for (int i = 0; i < 120; i++) s << uint8_t(0xee);
         // No faces, patches or bones, then the flag byte for keeping the mesh data, which the
         // revision 35 record above does not have.
         s << uint32_t(0) << uint32_t(0) << uint32_t(0) << uint8_t(0);
       },
       [&](RndMesh& m) {
         EXPECT_EQ(m.NumCompressedVerts(), 0);
         EXPECT_TRUE(m.Verts().empty());
       }},
  };
  for (const OldRev& c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << c.rev << ": " << c.what);
    RndMesh ref;
    MemStream s;
    s << c.rev;
    c.write(ref, s);
    RndMesh* m = Make<RndMesh>("m");
    s.Seek(0, BinStream::kSeekBegin);
    m->Load(s);
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(s.Tell(), s.BufferSize()) << "every field of the revision is read, and no more";
    c.check(*m);
    // Frees the name "m" for the next case. The material is shared by the cases and keeps what one
    // of them sets on it.
    delete m;
  }
}

TEST_F(MeshFileTest, CachedStreamsOfOnePlatformCarryStripsAndPaddedVertices) {
  RndMesh* m = FullMesh("mesh");
  // The list is static and outlives a test, so it is emptied before, to count only this mesh's
  // records, and again afterwards.
  RndMesh::sStriperResults.clear();
  PlatformMemStream ps2(kPlatformPS2);
  m->Save(ps2);
  LoadElsewhere(ps2);
  EXPECT_EQ(ps2.Tell(), ps2.BufferSize());
  ASSERT_EQ(RndMesh::sStriperResults.size(), m->Patches().size());
  // Every face of the patch comes back out of its strips, winding kept.
  const RndMesh::StripRecord& r = RndMesh::sStriperResults.front();
  int tris = 0;
  uint32_t start = 0;
  for (int k = 0; k < r.numStrips; k++) {
    // The ends are running offsets, and a strip of n indices holds n - 2 triangles. Ends of 5 and
    // 9 give 5 - 0 - 2 = 3 and 9 - 5 - 2 = 2, five in all.
    tris += int(r.Ends()[k] - start) - 2;
    start = r.Ends()[k];
  }
  // A lower bound only, since a strip may repeat an index and so hold triangles without area that
  // are not faces.
  EXPECT_GE(tris, int(m->Patches()[0]));
  // The reference r points into this list and is dead from here on.
  RndMesh::sStriperResults.clear();

  // The console's own cached form holds none, and two others pad pos and norm to four floats.
  PlatformMemStream wii(kPlatformWii), xbox(kPlatformXBox);
  m->Save(wii);
  m->Save(xbox);
  // One more float each for position and normal is 8 bytes a vertex, 96 bytes for the 12 vertices.
  EXPECT_EQ(xbox.BufferSize() - wii.BufferSize(), 8 * m->Verts().size());
  EXPECT_LT(wii.BufferSize(), ps2.BufferSize());
}

TEST_F(MeshFileTest, DamagedFilesAreReadWithoutReadingPastWhatTheyHold) {
  RndMesh* m = FullMesh("mesh");
  MemStream whole;
  m->Save(whole);
  // Faces naming vertices the file does not hold are refused.
  m->Faces()[0].Set(0, 1, 400);
  m->Faces()[3].Set(900, 1, 2);
  MemStream bad;
  m->Save(bad);
  {
    NoticeCatcher notices;
    RndMesh* back = LoadElsewhere(bad);
    EXPECT_TRUE(notices.Saw("2 faces name vertices past its 12"));
    // A refused face is reset in its place and not removed, so the faces after it keep their
    // indices.
    EXPECT_EQ(back->Faces()[0], RndMesh::Face());
    EXPECT_EQ(back->Faces()[3], RndMesh::Face());
    EXPECT_EQ(back->Faces()[1], m->Faces()[1]);
  }
  // Cut short anywhere, a record loads what it can and nothing more.
  NoticeCatcher quiet;
  // Starts with an empty stream. As 37 is one more than a multiple of 4, the cuts fall at changing
  // offsets inside four-byte fields and not only between them.
  for (int cut = 0; cut < whole.BufferSize(); cut += 37) {
    MemStream part;
    part.Write(whole.Buffer(), cut);
    RndMesh* back = LoadElsewhere(part);
    // Faces are held against the vertex array only when there is one, hence the second half of the
    // condition.
    for (const RndMesh::Face& f : back->Faces()) EXPECT_TRUE(back->FaceInRange(f) || back->Verts().empty());
  }
  // A count far past the stream costs nothing: the vertices grow as they arrive.
  MemStream huge;
  huge << uint32_t(36);
  m->Cvn::Object::Save(huge);
  Parts(*m, huge);
  // The count is 16,777,216 vertices, about 1.2 GB at 72 bytes each, so reserving memory by the
  // count alone would be costly.
  huge << "" << "" << uint32_t(0) << uint32_t(1) << uint8_t(0) << uint32_t(0x01000000) << uint8_t(0);
  // Eight bytes are less than one vertex; the half-read vertex is not kept and the array stays
  // empty.
  huge << 1.0f << 2.0f;
  huge.Seek(0, BinStream::kSeekBegin);
  RndMesh* back = Make<RndMesh>("huge");
  back->Load(huge);
  EXPECT_TRUE(huge.Fail());
  EXPECT_TRUE(back->Verts().empty());
}

TEST_F(MeshFileTest, AStoredPatchListThatDoesNotCoverTheFacesIsMadeAgain) {
  RndMesh* m = Make<RndMesh>("m");
  MakeRandomMesh(m, 300, 400, 3);
  // Set by hand with no Sync afterwards, which would replace them. Save writes the list as it
  // stands, covering 10 + 10 = 20 faces.
  m->Patches() = {10, 10};
  MemStream s;
  m->Save(s);
  NoticeCatcher notices;
  // Loaded under its own name "m", so that the mesh is its own geometry owner in the other scene.
  RndMesh* back = LoadElsewhere(s, "m");
  EXPECT_TRUE(notices.Saw("its patches cover 20 faces of 400"));
  int sum = 0;
  for (uint8_t p : back->Patches()) sum += p;
  EXPECT_EQ(sum, 400);
  // Compact patching would reorder the faces, so the patches made on loading have to follow the
  // order in the file.
  EXPECT_EQ(back->Faces(), m->Faces()) << "in face order";
}
