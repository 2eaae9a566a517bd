// Outfit loading: the paths of outfits' files, merging a loaded file into the character by the
// merge rules, a change deleting the previous file's objects, the empty outfit, failures,
// requeueing while a file loads, and a character scene whose loader loads its outfits itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OutfitTestUtil.h"
#include "support/NoticeCatcher.h"

namespace {

class OutfitMergeTest : public OutfitTest {
 protected:
  std::string Note(Cvn::Object* o) { return o ? OutfitSend(o, "(note)").Evaluate().LiteralStr() : "<gone>"; }
  template <class T>
  T* In(const char* name) {
    return mChar->Find<T>(name, false);
  }
  std::vector<std::string> Objects(const char* cat) {
    std::vector<std::string> out;
    for (Cvn::Object* o : mLoader->FindCategory(Symbol(cat), false)->mObjects) out.push_back(o->Name());
    return out;
  }
  void Select(const char* cat, const char* outfit) { mLoader->Select(Symbol(cat), Symbol(outfit), 1); }
};

TEST_F(OutfitMergeTest, OutfitFilesAreFoundByCategoryPathAndHandler) {
  const struct {
    const char* type;
    const char* dir;
    const char* cat;
    const char* outfit;
    bool ok;
    const char* want;
  } cases[] = {
      {"wear", "char/x", "body", "jacket", true, "char/x/body/jacket.vesk"},
      {"wear", "char/x", "instrument", "bass", true, "char/band/bass.vesk"},
      {"wear", "char/x", "body", "none", true, ""},
      {"named", "char/x", "body", "plain", true, "char/x/body/extra/b.vesk"},
      {"named", "char/x", "body", "empty", true, ""},
      {"named", "char/x", "body", "other", false, ""},  // the handler answers no file name
      {"escape", "char/x", "body", "out", false, ""},    // the handler's file leaves the data root
      {"wear", "../../elsewhere", "body", "jacket", false, ""},  // so does the loader's directory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.outfit);
    NoticeCatcher notices;
    OutfitLoader* l = MakeLoader(mChar, c.type, c.dir, "paths.outfit");
    FilePath out;
    EXPECT_EQ(l->CreatePath(out, *l->FindCategory(Symbol(c.cat), false), Symbol(c.outfit)), c.ok);
    EXPECT_EQ(std::string(out.c_str()), c.want);
    EXPECT_EQ(notices.Count() > 0, !c.ok);
    delete l;
  }
}

TEST_F(OutfitMergeTest, ALoadedFileMergesByTheMergeRules) {
  RndTransformable* arm = MakeNamed<RndTransformable>("bone_arm", mChar);
  RndTransformable* hand = MakeNamed<RndTransformable>("bone_hand", mChar);
  hand->SetTransParent(arm, false);
  MakeNamed<RndTransformable>("spine", mChar);
  RndTransformable* spine2 = MakeNamed<RndTransformable>("bone_spine2", mChar);
  RndGroup* grp = MakeNamed<RndGroup>("main.grp", mChar);
  MakeNamed<RndMat>("skin.mat", mChar)->SetNote("mine");
  RndTex* tex = MakeNamed<RndTex>("face.tex", mChar);
  tex->SetNote("mine");
  OutfitSend(tex, "(set_file_path \"char/face.bmp\")");
  MakeNamed<RndTex>("plain.tex", mChar)->SetNote("mine");
  MakeNamed<RndMesh>("body.mesh", mChar)->SetNote("mine");
  RndDir* sub = new RndDir;
  sub->SetName("sub", sub);
  MakeNamed<RndMesh>("shared.mesh", sub)->SetNote("mine");
  mChar->SubDirs().push_back(ObjDirPtr<ObjectDir>(sub));

  WriteOutfit("char/x/body/jacket.vesk", [&](RndDir* d) {
    RndTransformable* a = MakeNamed<RndTransformable>("bone_arm", d);
    RndTransformable* h = MakeNamed<RndTransformable>("bone_hand", d);
    h->SetTransParent(a, false);
    h->SetLocalPos(Vector3(5, 0, 0));
    RndTransformable* s = MakeNamed<RndTransformable>("spine", d);
    RndTransformable* s2 = MakeNamed<RndTransformable>("bone_spine2", d);
    s2->SetTransParent(s, false);
    s2->SetLocalPos(Vector3(7, 0, 0));
    RndMesh* jacket = MakeNamed<RndMesh>("jacket.mesh", d);
    MakeNamed<RndGroup>("main.grp", d)->AddObject(jacket);
    for (const char* name : {"skin.mat", "face.tex", "plain.tex", "body.mesh", "shared.mesh"}) {
      Cvn::Object* o = Cvn::Object::NewObject(Symbol(std::strstr(name, ".mat")   ? "Mat"
                                                     : std::strstr(name, ".tex") ? "Tex"
                                                                                 : "Mesh"));
      o->SetName(name, d);
      o->SetNote("theirs");
    }
  });
  WriteMeshOutfit("char/band/bass.vesk", "bass.mesh");
  WriteOutfit("char/x/prop/lamp.vesk", [&](RndDir* d) { MakeNamed<RndMesh>("lamp.mesh", d); });

  mLoader->StartLoad(false);
  EXPECT_TRUE(mLoader->Queue().empty());
  EXPECT_EQ(OutfitLog("outfit_log"),
            (std::vector<std::string>{"char/x/body/jacket.vesk", "char/band/bass.vesk", "char/x/prop/lamp.vesk"}));
  EXPECT_EQ(OutfitLog("outfit_loaded"), (std::vector<std::string>{"body", "instrument", "prop"}));

  // New objects join the character and are the category's.
  ASSERT_NE(In<RndMesh>("jacket.mesh"), nullptr);
  EXPECT_EQ(Objects("body"), std::vector<std::string>{"jacket.mesh"});
  EXPECT_EQ(Objects("instrument"), std::vector<std::string>{"bass.mesh"});
  // A bone under a bone takes the loaded content; one under another parent stays.
  EXPECT_EQ(hand->LocalXfm().v.x, 5.0f);
  EXPECT_EQ(hand->TransParent(), arm);
  EXPECT_EQ(spine2->LocalXfm().v.x, 0.0f);
  // Groups take the content (pointing at the character's objects now).
  ASSERT_EQ(grp->Objects().size(), 1);
  EXPECT_EQ(grp->Objects().front(), In<RndMesh>("jacket.mesh"));
  const struct {
    const char* name;
    const char* note;
  } kept[] = {
      {"skin.mat", "mine"},      // materials stay
      {"face.tex", "mine"},      // a texture with its own file stays
      {"plain.tex", "theirs"},   // one without is copied whole
      {"body.mesh", "theirs"},   // an object of the character's own directory is copied whole
  };
  for (const auto& k : kept) EXPECT_EQ(Note(mChar->FindObject(k.name, false)), k.note) << k.name;
  EXPECT_EQ(Note(sub->FindObject("shared.mesh", false)), "mine");  // found in another directory
  // A proxy category without a same-named directory: the file's directory joins as it is.
  ObjectDir* lamp = In<ObjectDir>("lamp.vesk");
  ASSERT_NE(lamp, nullptr);
  EXPECT_NE(lamp->FindObject("lamp.mesh", false), nullptr);
  EXPECT_EQ(Objects("prop"), std::vector<std::string>{"lamp.vesk"});
  EXPECT_EQ(OutfitSend(mLoader, "(current_name body)"), DataNode(Symbol("jacket")));

  // A change deletes the previous file's objects; "none" clears.
  WriteMeshOutfit("char/x/body/coat.vesk", "coat.mesh");
  Select("body", "coat");
  mLoader->StartLoad(false);
  EXPECT_EQ(In<RndMesh>("jacket.mesh"), nullptr);
  EXPECT_NE(In<RndMesh>("coat.mesh"), nullptr);
  EXPECT_EQ(grp->Objects().size(), 0);
  Select("body", "none");
  Select("prop", "none");
  mLoader->StartLoad(false);
  EXPECT_EQ(In<RndMesh>("coat.mesh"), nullptr);
  EXPECT_EQ(In<ObjectDir>("lamp.vesk"), nullptr);
  EXPECT_EQ(Objects("body"), std::vector<std::string>{});
  EXPECT_EQ(OutfitSend(mLoader, "(current_name body)"), DataNode(Symbol("none")));
  EXPECT_NE(In<RndMesh>("bass.mesh"), nullptr);  // unchanged categories are not loaded again
}

TEST_F(OutfitMergeTest, SortLoadOrdersTheQueueByPath) {
  mLoader->SortLoad();
  std::vector<std::string> order;
  for (const OutfitLoader::LoaderDesc& e : mLoader->Queue()) order.push_back(e.mPath.c_str());
  EXPECT_EQ(order, (std::vector<std::string>{"char/band/bass.vesk", "char/x/body/jacket.vesk", "char/x/prop/lamp.vesk"}));
  mLoader->Clear();
}

TEST_F(OutfitMergeTest, FailuresAndDisableAllKeepOrDropWhatTheySay) {
  WriteMeshOutfit("char/x/body/jacket.vesk", "jacket.mesh");
  WriteMeshOutfit("char/x/body/coat.vesk", "coat.mesh");
  mLoader->StartLoad(false);
  ASSERT_NE(In<RndMesh>("jacket.mesh"), nullptr);
  {
    // A file that does not load: the category keeps what it had.
    NoticeCatcher notices;
    std::filesystem::remove(mDisc.File("char/x/body/coat.vesk"));
    Select("body", "coat");
    mLoader->StartLoad(false);
    EXPECT_NE(In<RndMesh>("jacket.mesh"), nullptr);
    EXPECT_EQ(OutfitSend(mLoader, "(current_name body)"), DataNode(Symbol("jacket")));
    EXPECT_GT(notices.Count(), 0);
  }
  WriteMeshOutfit("char/x/body/coat.vesk", "coat.mesh");
  // With everything disabled the previous objects go and nothing is merged.
  mLoader->SetProperty(Symbol("disable_all"), DataNode(1));
  Select("body", "jacket");
  Select("body", "coat");
  mLoader->StartLoad(false);
  OutfitLoader::sDisableAll = false;
  EXPECT_EQ(In<RndMesh>("jacket.mesh"), nullptr);
  EXPECT_EQ(In<RndMesh>("coat.mesh"), nullptr);
  EXPECT_EQ(OutfitSend(mLoader, "(current_name body)"), DataNode(Symbol("jacket")));
}

TEST_F(OutfitMergeTest, ARequeueWhileItsFileLoadsCancelsThatLoad) {
  WriteMeshOutfit("char/x/body/jacket.vesk", "jacket.mesh");
  WriteMeshOutfit("char/x/body/coat.vesk", "coat.mesh");
  // Requeued before the load manager reached it.
  mLoader->StartLoad(true);
  ASSERT_NE(mLoader->CurrentLoader(), nullptr);
  Select("body", "coat");
  mLoader->StartLoad(true);
  EXPECT_EQ(mLoader->Queue().size(), 3u);
  while (mLoader->IsLoading() && !TheLoadMgr.Loading().empty()) TheLoadMgr.Poll();
  EXPECT_EQ(In<RndMesh>("jacket.mesh"), nullptr);
  EXPECT_NE(In<RndMesh>("coat.mesh"), nullptr);

  // Requeued by the type's handler while the loaded file is being handed over.
  OutfitLoader* r = MakeLoader(mChar, "requeue", "char/x", "requeue.outfit");
  *DataVariable(Symbol("requeue_left")) = DataNode(1);
  r->StartLoad(false);
  EXPECT_EQ(DataVariable(Symbol("requeue_left"))->Int(), 0);
  EXPECT_TRUE(r->Queue().empty());
  EXPECT_EQ(OutfitSend(r, "(current_name body)"), DataNode(Symbol("coat")));
  delete r;

  // A character deleted with a load queued takes the load with it (the fixture checks).
  Select("body", "jacket");
  mLoader->StartLoad(true);
}

TEST_F(OutfitMergeTest, ACharacterSceneLoadsItsOutfits) {
  WriteMeshOutfit("char/x/body/jacket.vesk", "jacket.mesh");
  WriteMeshOutfit("char/band/bass.vesk", "bass.mesh");
  WriteOutfit("char/x/prop/lamp.vesk", [&](RndDir*) {});
  MakeNamed<RndTransformable>("bone_pelvis", mChar);
  std::filesystem::create_directories(mDisc.File("char/x/gen"));
  ASSERT_TRUE(DirLoader::SaveObjects("char/x/char.vesk", mChar));
  // The scene's loader reads its selections, then loads every category's file itself.
  ObjDirPtr<ObjectDir> scene;
  scene.LoadFile(FilePath("char/x/char.vesk"), false, false, kLoadFront);
  ASSERT_NE(scene.Ptr(), nullptr);
  OutfitLoader* l = scene->Find<OutfitLoader>("OutfitLoader.outfit", false);
  ASSERT_NE(l, nullptr);
  while (l->IsLoading() && !TheLoadMgr.Loading().empty()) TheLoadMgr.Poll();
  EXPECT_NE(scene->FindObject("jacket.mesh", false), nullptr);
  EXPECT_NE(scene->FindObject("bass.mesh", false), nullptr);
  EXPECT_EQ(OutfitSend(l, "(current_name instrument)"), DataNode(Symbol("bass")));
  scene = nullptr;
}

}  // namespace
