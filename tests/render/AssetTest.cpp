// The asset checks over a scene and the texture lists editor properties choose from.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "support/Messages.h"
#include "util/MakeString.h"
#include "util/String.h"

namespace {
// The checks append their findings to a vector the test passes in, so each run gets a fresh one
// and compares its texts.
class AssetTest : public SceneTest {
 protected:
  // A texture of the type and size, made from the file when one is named.
  RndTex* Tex(const char* name, int type, const char* file = "", int size = 8, int bpp = 32) {
    RndTex* t = Make<RndTex>(name);
    t->SetBitmap(size, size, bpp, type, false, nullptr);
    // Without a name the texture keeps no path, and the checks then have only its type to go by.
    if (*file) Send(t, {S("set_file_path"), file});
    return t;
  }
  // Copies to std::string, which the expected lists use and the test framework can print.
  static std::vector<std::string> Texts(const std::vector<String>& reports) {
    std::vector<std::string> texts;
    for (const String& r : reports) texts.push_back(r.c_str());
    return texts;
  }
};
}  // namespace

TEST_F(AssetTest, MaterialsWhoseNormalMapIsNoNormalMapAreReported) {
  struct Case {
    const char* name;
    int type;
    const char* file;
    bool reported;
  };
  // A regular texture is judged by its file name, so wall_norm passes and wall does not; both
  // kinds of render target pass without a file.
  const Case cases[] = {
      {"a file named as a normal map", RndTex::kRegular, "textures/wall_norm.bmp", false},
      {"a render target", RndTex::kRendered, "", false},
      {"a render target without depth", RndTex::kRenderedNoZ, "", false},
      {"a plain file", RndTex::kRegular, "textures/wall.bmp", true},
  };
  // It stays in the directory for all cases, so a report about a missing normal map would upset
  // the counts.
  Make<RndMat>("plain.mat");  // without a normal map
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RndTex* t = Tex("normal.tex", c.type, c.file);
    RndMat* m = Make<RndMat>("m.mat");
    m->SetNormalMap(t);
    std::vector<String> reports;
    TestMaterialTextures(mDir, &reports);
    // An ASSERT, as the next line reads the first report and must not do so on an empty list.
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    if (c.reported) EXPECT_EQ(Texts(reports)[0], "scene/m.mat: its normal map scene/normal.tex is no normal map");
    // Both go, the material before the texture it uses, so the next case can take the same names
    // and finds no leftovers.
    delete m;
    delete t;
  }
}

// A mesh in groups a, b and c (c holding b too, which is drawn in one group only).
TEST_F(AssetTest, DrawablesInMoreThanOneGroupAreReported) {
  RndMesh* mesh = Make<RndMesh>("mesh");
  RndGroup* a = Make<RndGroup>("a.grp");
  RndGroup* b = Make<RndGroup>("b.grp");
  RndGroup* c = Make<RndGroup>("c.grp");
  a->AddObject(mesh);
  b->AddObject(mesh);
  std::list<RndGroup*> groups;
  ListDrawGroups(mesh, mDir, groups);
  EXPECT_EQ(groups.size(), 2u);
  // The list is added to, not cleared: group a is in no group, so the two entries of the first
  // call remain.
  ListDrawGroups(a, mDir, groups);
  EXPECT_EQ(groups.size(), 2u) << "a group in none";

  struct Case {
    const char* name;
    std::vector<const char*> excluded;  // none: the message has no names
    // Whether c holds the mesh as well as b; a and b hold it in each case.
    bool inC;
    std::vector<std::string> reports;
  };
  // The groups come in the directory's walk order: c, b, a.
  const Case cases[] = {
      {"two groups", {}, false, {"scene/mesh is in 2 groups: scene/b.grp scene/a.grp"}},
      {"one group of two excluded", {"a.grp"}, false, {}},
      {"only whole names exclude", {"a.gr", "b.grp2", "c.grp"}, false,
       {"scene/mesh is in 2 groups: scene/b.grp scene/a.grp"}},
      {"three groups, one excluded", {"b.grp"}, true, {"scene/mesh is in 2 groups: scene/c.grp scene/a.grp"}},
      {"three groups", {}, true, {"scene/mesh is in 3 groups: scene/c.grp scene/b.grp scene/a.grp"}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    // Group c is rebuilt for each case. It holds b every time, but b is then in one group and must
    // not be reported.
    c->ClearObjects();
    c->AddObject(b);
    if (cs.inC) c->AddObject(mesh);
    DataArrayPtr names(nullptr);
    // Excluded groups are left out before counting: with three groups, dropping b leaves two and a
    // report, while dropping a from two leaves one and none. In the whole-names case c.grp does
    // match, but c does not hold the mesh there.
    for (const char* n : cs.excluded) names->Insert(names->Size(), DataNode(n));
    DataArrayPtr msg(DataNode(), S("test_draw_groups"), DataNode(mDir));
    // The names go in as one array at node 3, behind the directory; with none to exclude the
    // message ends at the directory.
    if (!cs.excluded.empty()) msg->Insert(3, DataNode(names.Ptr(), kDataArray));
    std::vector<String> reports;
    // The answer is 0 whether or not there are reports; the findings come through the vector.
    EXPECT_EQ(OnTestDrawGroups(msg.Ptr(), &reports), DataNode(0));
    EXPECT_EQ(Texts(reports), cs.reports);
  }
  // The mesh is left in a alone, and b is still in c, so nothing is in two groups.
  b->RemoveObject(mesh);
  c->RemoveObject(mesh);
  std::vector<String> reports;
  DataArrayPtr msg(DataNode(), S("test_draw_groups"), DataNode(mDir));
  OnTestDrawGroups(msg.Ptr(), &reports);
  EXPECT_TRUE(reports.empty()) << "one group";
}

TEST_F(AssetTest, TexturesTooLargeOrTooDeepForTheirTypeAreReported) {
  // The sizes are chosen to sit on the limits used below: 64 x 64 x 32 and 8 x 8 x 8 each equal a
  // limit exactly, and equal is still allowed.
  Tex("big.tex", RndTex::kRegular, "", 64, 32);
  Tex("small.tex", RndTex::kRegular, "", 8, 8);
  Tex("target.tex", RndTex::kRendered, "", 128, 32);
  struct Case {
    const char* name;
    // Width, height and depth together limit the total bits, while bpp limits the bits of one
    // pixel; the two are checked apart and can both report.
    int type, width, height, depth, bpp;
    std::vector<std::string> reports;
  };
  // The big texture has 64 * 64 * 32 = 131072 bits against 32 * 32 * 32 = 32768 in the second
  // case. In the fourth the small one has 512 bits, just the limit, so only its depth of 8 over 4
  // is reported. The target, though larger, shows up only when its own type is asked for.
  const Case cases[] = {
      {"within the limits", RndTex::kRegular, 64, 64, 32, 32, {}},
      {"too many bits for the area",
       RndTex::kRegular,
       32,
       32,
       32,
       32,
       {"scene/big.tex: 64 x 64 at 32 bits is more than 32 x 32 x 32"}},
      {"too deep", RndTex::kRegular, 64, 64, 32, 16, {"scene/big.tex: 32 bits a pixel is more than 16"}},
      {"both, and the other texture too deep",
       RndTex::kRegular,
       8,
       8,
       8,
       4,
       {"scene/big.tex: 64 x 64 at 32 bits is more than 8 x 8 x 8", "scene/big.tex: 32 bits a pixel is more than 4",
        "scene/small.tex: 8 bits a pixel is more than 4"}},
      {"only the type asked for", RndTex::kRendered, 64, 64, 32, 32,
       {"scene/target.tex: 128 x 128 at 32 bits is more than 64 x 64 x 32"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<String> reports;
    TestTextureSize(mDir, c.type, c.width, c.height, c.depth, c.bpp, &reports);
    std::vector<std::string> texts = Texts(reports), expect = c.reports;
    // Both lists are sorted, so the test does not depend on the order in which the directory is
    // walked.
    std::sort(texts.begin(), texts.end());
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(texts, expect);
  }
}

TEST_F(AssetTest, TexturePathsOutsideTheProjectAreReported) {
  struct Case {
    const char* file;
    int reports;
  };
  // A path that climbs out of the project is reported, except the one into the system's run
  // folder; a drive path is reported, and a texture without a path is passed over.
  const Case cases[] = {
      {"textures/wall.png", 0},
      {"../other/wall.png", 1},
      {"../../system/run/wall.png", 0},
      {"c:/art/wall.png", 1},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RndTex* t = Tex("t.tex", RndTex::kRegular, c.file);
    std::vector<String> reports;
    TestTexturePaths(mDir, &reports);
    EXPECT_EQ(int(reports.size()), c.reports);
    if (c.reports) EXPECT_EQ(Texts(reports)[0], std::string("scene/t.tex: ") + c.file + " is outside project path");
    delete t;
  }
}

TEST_F(AssetTest, TheTextureListsOfADirectory) {
  // Nothing to list: the normal maps still offer none.
  EXPECT_EQ(ObjectsOf(GetNormalMapTextures(mDir)), std::vector<Cvn::Object*>{nullptr});
  EXPECT_TRUE(ObjectsOf(GetRenderTextures(mDir)).empty());
  EXPECT_EQ(ObjectsOf(GetNormalMapTextures(nullptr)), std::vector<Cvn::Object*>{nullptr});
  EXPECT_TRUE(ObjectsOf(GetRenderTexturesNoZ(nullptr)).empty());
  std::vector<String> reports;
  TestTexturePaths(nullptr, &reports);
  TestMaterialTextures(nullptr, &reports);
  // Limits of 0 would be exceeded by a real texture, so the silence comes from the null directory.
  TestTextureSize(nullptr, 1, 0, 0, 0, 0, &reports);
  EXPECT_TRUE(reports.empty());

  // This one qualifies by its file name, the next two by being render targets without a file.
  RndTex* norm = Tex("wall_norm.tex", RndTex::kRegular, "textures/wall_norm.png");
  RndTex* target = Tex("target.tex", RndTex::kRendered);
  RndTex* noZ = Tex("noz.tex", RndTex::kRenderedNoZ);
  // Being a render target does not help once a plain file is named, so it is missing from the
  // normal maps but counts among the render textures.
  Tex("named_target.tex", RndTex::kRendered, "textures/target.png");
  // The _norm must be in the file's name; in the folder's name it does not count.
  Tex("in_norm_folder.tex", RndTex::kRegular, "textures_norm/wall.png");
  Tex("wall.tex", RndTex::kRegular, "textures/wall.png");
  std::vector<Cvn::Object*> normals = ObjectsOf(GetNormalMapTextures(mDir));
  ASSERT_EQ(normals.size(), 4u);
  EXPECT_EQ(normals[0], nullptr);
  // With the leading null, one hit for each of these three accounts for all four entries, so the
  // other textures are absent.
  for (Cvn::Object* t : {static_cast<Cvn::Object*>(norm), static_cast<Cvn::Object*>(target),
                         static_cast<Cvn::Object*>(noZ)}) {
    EXPECT_EQ(std::count(normals.begin(), normals.end(), t), 1) << t->Name();
  }
  std::vector<Cvn::Object*> rendered = ObjectsOf(GetRenderTextures(mDir));
  EXPECT_EQ(rendered.size(), 2u) << "the type exactly: not the one without depth";
  EXPECT_EQ(std::count(rendered.begin(), rendered.end(), target), 1);
  EXPECT_EQ(ObjectsOf(GetRenderTexturesNoZ(mDir)), std::vector<Cvn::Object*>{noZ});
  // A type with no textures gives a truly empty list, without the null entry that the normal maps
  // begin with.
  EXPECT_EQ(ObjectsOf(GetTexturesOfType(mDir, RndTex::kMovie)), std::vector<Cvn::Object*>{});
}

TEST_F(AssetTest, TheNormalMapListHoldsAtMost255) {
  for (int i = 0; i < 300; i++) {
    // All 300 qualify by file name, so the limit alone shortens the list.
    Tex(MakeString("n%d.tex", i), RndTex::kRegular, MakeString("textures/n%d_norm.png", i));
  }
  // 255 textures and the leading null make 256; the other 45 are dropped.
  EXPECT_EQ(ObjectsOf(GetNormalMapTextures(mDir)).size(), 256u);
}
