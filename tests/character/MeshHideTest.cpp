// Mesh hiding: the flags of every mesh hide in a character and its subdirectories decide which
// listed drawables show; the stored form and its names.
#include <gtest/gtest.h>

#include <string>

#include "OutfitTestUtil.h"
#include "util/MemStream.h"

namespace {

class MeshHideTest : public OutfitTest {
 protected:
  CharMeshHide* MakeHide(const char* name, ObjectDir* in, int flags) {
    CharMeshHide* h = MakeNamed<CharMeshHide>(name, in);
    h->SetFlags(flags);
    return h;
  }
  void AddEntry(CharMeshHide* h, RndDrawable* d, int mask) {
    CharMeshHide::Hide e(h);
    e.mDraw = d;
    e.mFlags = mask;
    h->Hides().push_back(e);
  }
  // "char_mesh_hide" as a script calls it.
  DataNode RunHide(Cvn::Object* arg) {
    *DataVariable(Symbol("hide_arg")) = DataNode(arg);
    DataArray* a = DataReadString("{char_mesh_hide $hide_arg}");
    DataNode r = a->Node(0).Evaluate();
    a->Release();
    return r;
  }
};

TEST_F(MeshHideTest, DrawablesShowUnlessACombinedFlagMasksThem) {
  RndDir* sub = new RndDir;
  sub->SetName("sub", sub);
  mChar->SubDirs().push_back(ObjDirPtr<ObjectDir>(sub));
  CharMeshHide* a = MakeHide("a.hide", mChar, 1);
  CharMeshHide* b = MakeHide("b.hide", sub, 4);
  const struct {
    const char* mesh;
    int mask;
    bool startShowing;
    bool want;
  } cases[] = {
      {"two.mesh", 2, false, true},   // an unmasked drawable is shown, even one hidden before
      {"five.mesh", 5, true, false},  // one bit of the combination is enough
      {"four.mesh", 4, true, false},  // the bit comes from a subdirectory's mesh hide
      {"zero.mesh", 0, false, true},  // an empty mask always shows
  };
  for (const auto& c : cases) {
    RndMesh* m = MakeNamed<RndMesh>(c.mesh, mChar);
    m->SetShowing(c.startShowing);
    AddEntry(a, m, c.mask);
  }
  AddEntry(a, nullptr, 1);  // an entry without a drawable is skipped
  // Listed by both: the mesh hide visited last (the subdirectory's) decides.
  RndMesh* both = MakeNamed<RndMesh>("both.mesh", mChar);
  AddEntry(a, both, 0);
  AddEntry(b, both, 1);
  RndMesh* unlisted = MakeNamed<RndMesh>("unlisted.mesh", mChar);
  unlisted->SetShowing(false);

  EXPECT_EQ(RunHide(mChar), DataNode(0));
  for (const auto& c : cases) EXPECT_EQ(mChar->Find<RndMesh>(c.mesh, false)->Showing(), c.want) << c.mesh;
  EXPECT_FALSE(both->Showing());
  EXPECT_FALSE(unlisted->Showing());

  // Not a directory, or nothing: nothing changes.
  for (const auto& c : cases) mChar->Find<RndMesh>(c.mesh, false)->SetShowing(c.startShowing);
  EXPECT_EQ(RunHide(both), DataNode(0));
  EXPECT_EQ(RunHide(nullptr), DataNode(0));
  for (const auto& c : cases) EXPECT_EQ(mChar->Find<RndMesh>(c.mesh, false)->Showing(), c.startShowing) << c.mesh;
}

TEST_F(MeshHideTest, ADirectoryWithoutMeshHidesChangesNothing) {
  RndMesh* m = MakeNamed<RndMesh>("m.mesh", mChar);
  m->SetShowing(false);
  CharMeshHide::HideAll(mChar);
  CharMeshHide::HideAll(nullptr);
  EXPECT_FALSE(m->Showing());
}

TEST_F(MeshHideTest, TheStoredFormNamesItsDrawables) {
  CharMeshHide* h = MakeHide("h.hide", mChar, 6);
  AddEntry(h, MakeNamed<RndMesh>("kept.mesh", mChar), 2);
  AddEntry(h, MakeNamed<RndMesh>("gone.mesh", mChar), 8);
  AddEntry(h, nullptr, 1);
  MemStream s;
  h->Save(s);
  std::string bytes(s.Buffer(), size_t(s.BufferSize()));
  EXPECT_EQ(bytes.substr(0, 4), std::string("\0\0\0\1", 4));
  const std::string tail("\0\0\0\6\0\0\0\3"
                         "\0\0\0\x09kept.mesh\0\0\0\2"
                         "\0\0\0\x09gone.mesh\0\0\0\x08"
                         "\0\0\0\0\0\0\0\1",
                         8 + 17 + 17 + 8);
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

  // gone.mesh is not in the directory when the record is read: its entry has no drawable.
  delete mChar->FindObject("gone.mesh", false);
  CharMeshHide* back = MakeHide("back.hide", mChar, 0);
  MemStream in;
  in.Write(bytes.data(), int(bytes.size()));
  in << uint32_t(0xC0FFEE11);
  in.Seek(0, BinStream::kSeekBegin);
  back->Load(in);
  uint32_t end = 0;
  in >> end;
  EXPECT_EQ(end, 0xC0FFEE11u);
  EXPECT_EQ(back->Flags(), 6);
  ASSERT_EQ(back->Hides().size(), 3u);
  EXPECT_EQ(back->Hides()[0].mDraw.Ptr(), mChar->Find<RndDrawable>("kept.mesh", false));
  EXPECT_EQ(back->Hides()[1].mDraw.Ptr(), nullptr);
  EXPECT_EQ(back->Hides()[1].mFlags, 8);

  // Properties and copying.
  DataArray* p = DataReadString("(hides 0 flags)");
  EXPECT_EQ(*back->Property(p->Array(0), false), DataNode(2));
  p->Release();
  CharMeshHide* copy = MakeHide("copy.hide", mChar, 0);
  copy->Copy(back, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->Flags(), 6);
  EXPECT_EQ(copy->Hides().size(), 3u);
}

}  // namespace
