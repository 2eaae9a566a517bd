// Materials: the defaults, the dirty flags every property write marks, the specular-map and
// alpha-mask rules, the chain of next passes and its editor list, copying, LookupOrCreateMat; the
// shader options and the shader type names.
#include "render/Mat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "render/CubeTex.h"
#include "render/Flare.h"
#include "render/Fur.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/ParticleSys.h"
#include "render/ScreenMask.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"

namespace {
using MatTest = SceneTest;

// The value a property reads as.
DataNode MatRead(Cvn::Object* o, const char* prop) {
  const DataNode* v = o->Property(Symbol(prop), true);
  // A null result becomes a kDataUnhandled node, so a caller always gets a value it can compare
  // and print instead of a null pointer to follow.
  return v ? *v : DataNode(kDataUnhandled, 0);
}
}  // namespace

TEST_F(MatTest, ANewMaterialHasTheDefaults) {
  RndMat* m = Make<RndMat>("m.mat");
  struct Case {
    const char* prop;
    DataNode value;
  };
  // The null entries are cast to Cvn::Object* so that each becomes an object node rather than some
  // other kind of zero. The rim colour packs the same byte three times: 89 + 22784 + 5832704 =
  // 5855577.
  const Case cases[] = {
      {"intensify", 0},          {"blend", 1},
      {"color", 0xFFFFFF},       {"alpha", 1.0f},
      {"use_environ", 1},        {"z_mode", 1},
      {"stencil_mode", 0},       {"tex_gen", 0},
      {"tex_wrap", 1},           {"diffuse_tex", static_cast<Cvn::Object*>(nullptr)},
      {"prelit", 0},             {"alpha_cut", 0},
      {"alpha_threshold", 0},    {"alpha_write", 0},
      {"next_pass", static_cast<Cvn::Object*>(nullptr)},
      {"cull", 1},               {"per_pixel_lit", 0},
      {"emissive_multiplier", 1.0f},
      {"specular_rgb", 0},       {"specular_power", 10.0f},
      {"specular2_rgb", 0},      {"specular2_power", 10.0f},
      {"de_normal", 0.0f},       {"anisotropy", 0.0f},
      {"screen_aligned", 0},     {"shader_variation", 0},
      {"rim_rgb", 89 + 89 * 256 + 89 * 65536},  // 0.35 × 255, truncated
      {"rim_power", 4.0f},       {"rim_always_show", 0},
      {"norm_detail_tiling", 1.0f}, {"norm_detail_strength", 0.0f},
      {"point_lights", 0},       {"proj_lights", 0},
      {"fog", 0},                {"fade_out", 0},
      {"color_adjust", 0},       {"ps3_force_trilinear", 0},
      {"alpha_mask", static_cast<Cvn::Object*>(nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(MatRead(m, c.prop), c.value) << c.prop;
  // The transform, the extra values, the shader options and the flags are read through their
  // accessors, as the table covers only properties.
  Transform identity;
  identity.Reset();
  EXPECT_EQ(m->TexXfm(), identity);
  EXPECT_EQ(m->ExtraInt(), 0);
  EXPECT_EQ(m->ExtraColor(), Cvn::Color(1, 1, 1, 1));
  EXPECT_EQ(m->ShaderOptions(), MatShaderOptions());
  // A new material starts with every flag set, so nothing about it counts as applied yet.
  EXPECT_EQ(m->Dirty(), RndMat::kDirtyAll);
  EXPECT_EQ(Send(m, {S("version")}), DataNode(55));
}

// Each case goes through the same steps on one material: clear the flags, read, write, read back.
// Because the cases share the material and run in order, later ones see the earlier values; by the
// time specular_map is written, for instance, the specular colour is already green.
TEST_F(MatTest, EveryPropertyWriteMarksItsDirtyFlagAndReadsMarkNothing) {
  RndMat* m = Make<RndMat>("m.mat");
  Cvn::Object* tex = Make<RndTex>("t.tex");
  Cvn::Object* cube = Make<RndCubeTex>("c.cube");
  Cvn::Object* other = Make<RndMat>("other.mat");
  Cvn::Object* fur = Make<RndFur>("f.fur");
  Cvn::Object* mask = Make<RndScreenMask>("mask");
  const int kColor = RndMat::kDirtyColor, kOther = RndMat::kDirtyOther;
  struct Case {
    const char* prop;
    DataNode value;
    int flags;
  };
  // A flags value of 0 means that the write must leave the flags alone, as for next_pass, fog and
  // fur. The specular colours and powers count as colour, while the rim colour and power count as
  // other, so the flag can't be told from the kind of value.
  const Case cases[] = {
      {"intensify", 1, kOther},
      {"blend", 3, kOther},
      {"color", 0x0000FF, kColor},
      {"alpha", 0.5f, kColor},
      {"use_environ", 0, kOther},
      {"z_mode", 2, kOther},
      {"stencil_mode", 1, kOther},
      {"tex_gen", 3, kOther},
      {"tex_wrap", 3, kOther},
      {"diffuse_tex", tex, kOther},
      {"prelit", 1, kOther},
      {"alpha_cut", 1, kOther},
      {"alpha_threshold", 128, kOther},
      {"alpha_write", 1, kOther},
      {"next_pass", other, 0},
      {"cull", 0, kOther},
      {"per_pixel_lit", 1, kOther},
      {"emissive_multiplier", 2.0f, kOther},
      {"specular_rgb", 0x00FF00, kColor},
      {"specular_power", 20.0f, kColor},
      {"specular2_rgb", 0xFF0000, kColor},
      {"specular2_power", 30.0f, kColor},
      {"normal_map", tex, kOther},
      {"emissive_map", tex, kOther},
      {"specular_map", tex, kOther},
      {"environ_map", cube, kOther},
      {"de_normal", 0.5f, kOther},
      {"anisotropy", 0.25f, kOther},
      {"norm_detail_tiling", 4.0f, kOther},
      {"norm_detail_strength", 0.5f, kOther},
      {"norm_detail_map", tex, kOther},
      {"rim_rgb", 0x102030, kOther},
      {"rim_power", 8.0f, kOther},
      {"rim_map", tex, kOther},
      {"rim_always_show", 1, kOther},
      {"screen_aligned", 1, kOther},
      {"shader_variation", 2, kOther},
      {"point_lights", 1, 0},
      {"proj_lights", 1, 0},
      {"fog", 1, 0},
      {"fade_out", 1, 0},
      {"color_adjust", 1, 0},
      {"fur", fur, 0},
      {"alpha_mask", mask, kOther},
      {"ps3_force_trilinear", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prop);
    m->SetDirty(0);
    // Without this check a case whose value equals the current one would pass the read-back below
    // even if the write did nothing.
    EXPECT_NE(MatRead(m, c.prop), c.value) << "the write changes the value";
    EXPECT_EQ(m->Dirty(), 0);
    m->SetProperty(Symbol(c.prop), c.value);
    EXPECT_EQ(m->Dirty(), c.flags);
    // Cleared a second time, because the write has usually set a flag and the next two lines must
    // show that reading sets none.
    m->SetDirty(0);
    EXPECT_EQ(MatRead(m, c.prop), c.value);
    EXPECT_EQ(m->Dirty(), 0);
  }
  // A field of the texture transform is a write of it too.
  m->SetDirty(0);
  // The property path has two steps, the transform and then its field x, which lands in the
  // translation v.
  m->SetProperty(DataArrayPtr(S("tex_xfm"), S("x")).Ptr(), DataNode(2.0f));
  EXPECT_EQ(m->TexXfm().v.x, 2.0f);
  EXPECT_EQ(m->Dirty(), kOther);

  // Only the material's own properties: nothing falls through to the object's typed values.
  DataNode v;
  DataArrayPtr unknown;
  // The one-element path is built by hand because SyncProperty is called directly here, with 0 as
  // the position in the path. A false result means that the name was not handled.
  unknown->Resize(1);
  unknown->Node(0) = S("no_such_property");
  EXPECT_FALSE(m->SyncProperty(v, unknown.Ptr(), 0, kPropSet));
}

TEST_F(MatTest, ModesOutsideTheirTablesSetByAScriptAreMendedAsLoadingMendsThem) {
  struct Case {
    const char* prop;
    int value, mended;
    const char* notice;
  };
  // An out-of-range mode is replaced by a fixed valid one and reported; the notice holds the
  // rejected number. The last case is in range, so it keeps its value, and its null notice means
  // that none may be given.
  const Case cases[] = {
      {"blend", 9, RndMat::kBlend, "blend 9 is none of 0 to 7"},
      {"z_mode", -2, RndMat::kZModeNormal, "z mode -2"},
      {"tex_gen", 6, RndMat::kTexGenNone, "texture generation 6"},
      {"tex_wrap", 40, RndMat::kTexWrapRepeat, "texture wrap 40"},
      {"blend", 2, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prop);
    RndMat* m = Make<RndMat>("m.mat");
    m->SetDirty(0);
    // Each case has a catcher of its own, made after the material, so the in-range case can demand
    // a count of exactly zero.
    NoticeCatcher notices;
    m->SetProperty(Symbol(c.prop), DataNode(c.value));
    EXPECT_EQ(MatRead(m, c.prop).Int(), c.mended);
    // The flag is the same whether the value was mended or kept.
    EXPECT_EQ(m->Dirty(), RndMat::kDirtyOther);
    if (c.notice) EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    else EXPECT_EQ(notices.Count(), 0);
    // Deleted so that the next case can use the name m.mat again.
    delete m;
  }
}

// A packed colour holds red in its low byte and blue in its third, so 0x0000FF reads as (1, 0, 0)
// and 0xFF0000 as (0, 0, 1). The fourth component has no place in the packed value: it is the
// alpha of the main colour and the power of the specular and rim colours, and a packed write must
// leave it as it was.
TEST_F(MatTest, PackedColoursKeepTheirAlphaAndPower) {
  RndMat* m = Make<RndMat>("m.mat");
  m->SetProperty(Symbol("alpha"), DataNode(0.5f));
  m->SetProperty(Symbol("color"), DataNode(0x0000FF));
  EXPECT_EQ(m->GetColor(), Cvn::Color(1, 0, 0, 0.5f));
  m->SetProperty(Symbol("specular_rgb"), DataNode(0xFF0000));
  // The 10 is the default specular power, just as the 4 below is the default rim power; neither
  // was written in this test.
  EXPECT_EQ(m->Specular(), Cvn::Color(0, 0, 1, 10));
  m->SetProperty(Symbol("rim_rgb"), DataNode(0x00FF00));
  EXPECT_EQ(m->Rim(), Cvn::Color(0, 1, 0, 4));

  // The setters other classes use mark as the properties do.
  m->SetDirty(0);
  // The alpha of 0.1 passed in is ignored, and the 0.5 written through the property above stays.
  m->SetColor(Cvn::Color(0, 1, 0, 0.1f));
  EXPECT_EQ(m->GetColor(), Cvn::Color(0, 1, 0, 0.5f));
  EXPECT_EQ(m->Dirty(), RndMat::kDirtyColor);
  m->SetDirty(0);
  m->SetDiffuseTex(Make<RndTex>("t.tex"));
  EXPECT_EQ(m->Dirty(), RndMat::kDirtyOther);
}

// The colour turns white only when three things hold together: it is black, no map was set before,
// and the new map is not null. Each of the other cases breaks one of them and must keep its
// colour.
TEST_F(MatTest, AFirstSpecularMapTurnsABlackSpecularColourWhite) {
  RndTex* a = Make<RndTex>("a.tex");
  RndTex* b = Make<RndTex>("b.tex");
  struct Case {
    const char* name;
    int before;  // packed red, green, blue
    bool mapBefore;
    RndTex* tex;
    int after;
  };
  const Case cases[] = {
      {"black, no map before", 0, false, a, 0xFFFFFF},
      {"a map already set", 0, true, b, 0},
      {"not black", 0x000080, false, a, 0x000080},
      {"a null map", 0, false, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RndMat m;
    // The earlier map has to go in before the colour is written. Setting it on a black material
    // turns the colour white, and the write of 0 then makes it black again; in the other order the
    // second case would start from white.
    if (c.mapBefore) m.SetSpecularMap(a);
    m.SetProperty(Symbol("specular_rgb"), DataNode(c.before));
    m.SetProperty(Symbol("specular_power"), DataNode(7.0f));
    m.SetDirty(0);
    m.SetSpecularMap(c.tex);
    EXPECT_EQ(m.SpecularMap(), c.tex);
    EXPECT_EQ(MatRead(&m, "specular_rgb"), DataNode(c.after));
    EXPECT_EQ(m.Specular().a, 7) << "the power is kept";
    // Even when the colour is changed to white along the way, the setter marks only the other
    // flag, not the colour flag.
    EXPECT_EQ(m.Dirty(), RndMat::kDirtyOther);
  }
  // Through the property, and a non-texture counts as null.
  RndMat m;
  m.SetProperty(Symbol("specular_map"), DataNode(static_cast<Cvn::Object*>(a)));
  EXPECT_EQ(m.Specular(), Cvn::Color(1, 1, 1, 10));
  NoticeCatcher notices;
  m.SetProperty(Symbol("specular_map"), DataNode(static_cast<Cvn::Object*>(Make<RndMat>("x.mat"))));
  EXPECT_EQ(m.SpecularMap(), nullptr);
}

TEST_F(MatTest, OnlyAScreenMaskIsKeptAsTheAlphaMask) {
  RndMat* m = Make<RndMat>("m.mat");
  RndScreenMask* mask = Make<RndScreenMask>("mask");
  m->SetDirty(0);
  m->SetProperty(Symbol("alpha_mask"), DataNode(static_cast<Cvn::Object*>(mask)));
  EXPECT_EQ(m->AlphaMask(), mask);
  EXPECT_EQ(m->Dirty(), RndMat::kDirtyOther);
  // An object of the wrong class doesn't leave the old mask in place: the write clears it.
  m->SetProperty(Symbol("alpha_mask"), DataNode(static_cast<Cvn::Object*>(Make<RndTex>("t.tex"))));
  EXPECT_EQ(m->AlphaMask(), nullptr) << "dropped without a word";
}

// The alpha goes back to 1 along with the colour, and both use_environ and prelit end up off. The
// blend of 2 is set beforehand to show that other settings survive.
TEST_F(MatTest, MakeWhiteChangesLightingAndColourOnly) {
  RndMat* m = Make<RndMat>("m.mat");
  m->SetProperty(Symbol("color"), DataNode(0x123456));
  m->SetProperty(Symbol("alpha"), DataNode(0.25f));
  m->SetProperty(Symbol("prelit"), DataNode(1));
  m->SetProperty(Symbol("blend"), DataNode(2));
  m->SetDirty(0);
  m->MakeWhite();
  EXPECT_EQ(m->GetColor(), Cvn::Color(1, 1, 1, 1));
  EXPECT_FALSE(m->UseEnviron());
  EXPECT_FALSE(m->Prelit());
  EXPECT_EQ(m->GetBlend(), 2);
  EXPECT_EQ(m->Dirty(), RndMat::kDirtyAll) << "applied again by the back-end";
}

// With the chain a, b, c, the list for a holds null, its current next pass b, and the unrelated d.
// The material itself is missing, and so is c, which is already reached through b.
TEST_F(MatTest, TheNextPassListLeavesOutTheChainAndALoopIsRefused) {
  RndMat* a = Make<RndMat>("a.mat");
  RndMat* b = Make<RndMat>("b.mat");
  RndMat* c = Make<RndMat>("c.mat");
  RndMat* d = Make<RndMat>("d.mat");
  a->SetProperty(Symbol("next_pass"), DataNode(static_cast<Cvn::Object*>(b)));
  b->SetProperty(Symbol("next_pass"), DataNode(static_cast<Cvn::Object*>(c)));
  std::vector<Cvn::Object*> list = ObjectsOf(Send(a, {S("allowed_next_pass")}));
  // An assertion rather than an expectation, since the lines below index into the list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], nullptr);
  EXPECT_EQ(list[1], b);
  EXPECT_EQ(list[2], d);
  // Without a next pass: null, then every material but itself.
  list = ObjectsOf(Send(d, {S("allowed_next_pass")}));
  // Null plus a, b and c; only the place of the null entry is checked here.
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], nullptr);
  EXPECT_EQ(std::count(list.begin(), list.end(), d), 0);

  // Closing the chain would make its drawing endless.
  NoticeCatcher notices;
  // Accepting this would give a, b, c and then a again. The write is refused with a notice, and c
  // stays without a next pass.
  c->SetProperty(Symbol("next_pass"), DataNode(static_cast<Cvn::Object*>(a)));
  EXPECT_EQ(c->NextPass(), nullptr);
  EXPECT_TRUE(notices.Saw("leads back to it"));
  EXPECT_FALSE(a->SetNextPass(a));
  // A refused pass leaves null behind, not the earlier value: a pointed to b until the call above.
  EXPECT_EQ(a->NextPass(), nullptr);
  // An unnamed material has no directory to list from.
  RndMat lone;
  EXPECT_EQ(ObjectsOf(Send(&lone, {S("allowed_next_pass")})), std::vector<Cvn::Object*>{nullptr});
}

TEST_F(MatTest, TheNormalMapListIsTheDirectorysNormalMaps) {
  RndMat* m = Make<RndMat>("m.mat");
  RndTex* norm = Make<RndTex>("wall_norm.tex");
  Send(norm, {S("set_file_path"), "textures/wall_norm.png"});
  Send(Make<RndTex>("wall.tex"), {S("set_file_path"), "textures/wall.png"});
  std::vector<Cvn::Object*> list = ObjectsOf(Send(m, {S("allowed_normal_map")}));
  // Of the two textures only the one with _norm in its name and file path is listed, after the
  // null entry that stands for no map.
  EXPECT_EQ(list, (std::vector<Cvn::Object*>{nullptr, norm}));
}

TEST_F(MatTest, CopiesTakeEverythingButTheRevisionOrOnlyTheDiffuseTexture) {
  RndTex* t1 = Make<RndTex>("t1.tex");
  RndTex* t2 = Make<RndTex>("t2.tex");
  RndMat* src = Make<RndMat>("src.mat");
  RndMat* next = Make<RndMat>("next.mat");
  src->SetProperty(Symbol("blend"), DataNode(4));
  src->SetProperty(Symbol("color"), DataNode(0x0000FF));
  src->SetProperty(Symbol("tex_gen"), DataNode(2));
  src->SetProperty(Symbol("normal_map"), DataNode(static_cast<Cvn::Object*>(t2)));
  src->SetProperty(Symbol("next_pass"), DataNode(static_cast<Cvn::Object*>(next)));
  src->SetProperty(Symbol("fog"), DataNode(1));
  src->SetProperty(Symbol("rim_power"), DataNode(9.0f));
  src->SetProperty(Symbol("alpha_mask"), DataNode(static_cast<Cvn::Object*>(Make<RndScreenMask>("mask"))));
  // The fur type differs from the standard type a new material starts with, so the comparison
  // below shows that the options were really copied.
  MatShaderOptions opts;
  opts.SetShaderType(kFurShader);
  src->SetShaderOptions(opts);
  src->SetDiffuseTex(t1);

  RndMat* dst = Make<RndMat>("dst.mat");
  dst->SetDirty(0);
  // The flags were cleared just before, so the full set found at the end comes from the copy
  // itself.
  dst->Copy(src, Cvn::Object::kCopyShared);
  EXPECT_EQ(dst->GetBlend(), 4);
  EXPECT_EQ(dst->GetColor(), Cvn::Color(1, 0, 0, 1));
  EXPECT_EQ(dst->GetTexGen(), 2);
  EXPECT_EQ(dst->NormalMap(), t2);
  EXPECT_EQ(dst->GetDiffuseTex(), t1);
  EXPECT_EQ(dst->NextPass(), next);
  EXPECT_TRUE(dst->Fog());
  EXPECT_EQ(dst->Rim().a, 9);
  EXPECT_EQ(dst->AlphaMask(), src->AlphaMask());
  EXPECT_EQ(dst->ShaderOptions(), opts);
  EXPECT_EQ(dst->Dirty(), RndMat::kDirtyAll);

  // Content only: the diffuse texture when exactly one of the two has one.
  struct Case {
    const char* name;
    RndTex* from;
    RndTex* to;
    RndTex* after;
  };
  // When exactly one side has a texture the target ends with what the source has, which may be
  // null. When both or neither have one, the target is unchanged.
  const Case cases[] = {
      {"the source has one", t1, nullptr, t1},
      {"both have one: each keeps its own", t1, t2, t2},
      {"only this one has one: it takes the source's none", nullptr, t2, nullptr},
      {"neither", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RndMat from, to;
    from.SetDiffuseTex(c.from);
    from.SetProperty(Symbol("blend"), DataNode(5));
    to.SetDiffuseTex(c.to);
    to.SetDirty(0);
    to.Copy(&from, Cvn::Object::kCopyContentOnly);
    EXPECT_EQ(to.GetDiffuseTex(), c.after);
    // The source's blend of 5 is not taken, and the target keeps the default 1. All flags are set
    // nevertheless.
    EXPECT_EQ(to.GetBlend(), 1);
    EXPECT_EQ(to.Dirty(), RndMat::kDirtyAll);
  }
  // From another class nothing is taken, and the flags still end as 3.
  dst->SetDirty(0);
  dst->Copy(t1, Cvn::Object::kCopyShared);
  // Still the 4 taken from src by the first copy.
  EXPECT_EQ(dst->GetBlend(), 4);
  EXPECT_EQ(dst->Dirty(), RndMat::kDirtyAll);
}

// For chars/hat.tex the folder and extension are dropped, leaving hat. The directory is searched
// for hat.mat, then for hat, and only then is a material created. Deleting each match in turn
// exposes the next step.
TEST_F(MatTest, LookupOrCreateFindsTheMatFileThenTheBaseThenMakesOne) {
  RndMat* hatMat = Make<RndMat>("hat.mat");
  RndMat* hat = Make<RndMat>("hat");
  EXPECT_EQ(LookupOrCreateMat("chars/hat.tex", mDir), hatMat);
  delete hatMat;
  EXPECT_EQ(LookupOrCreateMat("chars/hat.tex", mDir), hat);
  delete hat;
  RndTex* notMat = Make<RndTex>("hat.mat");  // a name of another class does not count
  Make<RndTex>("hat");
  RndMat* made = LookupOrCreateMat("chars/hat.tex", mDir);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->Name(), "hat.mat");
  EXPECT_EQ(made->Dir(), mDir);
  // The name was held by a texture when the material was created, so this shows that the directory
  // now finds the material under it.
  EXPECT_EQ(mDir->FindObject("hat.mat", false), static_cast<Cvn::Object*>(made));
  // Deleted through the pointer kept from its creation, because looking up hat.mat no longer leads
  // to it.
  delete notMat;  // the name went to the material
  // The class the factory makes: the back-end's, once it has registered.
  static int sMade = 0;
  Cvn::Object::RegisterFactory("Mat", [] {
    sMade++;
    return static_cast<Cvn::Object*>(new RndMat);
  });
  RndMat* other = LookupOrCreateMat("other", mDir);
  // Unregistered right after the call, before the checks, so that later tests don't make their
  // materials through this counting lambda.
  Cvn::Object::RegisterFactory("Mat", nullptr);
  EXPECT_EQ(sMade, 1);
  EXPECT_STREQ(other->Name(), "other.mat");
}

TEST(ShaderOptionsTest, TheNamesAndTheDefaultOptions) {
  InitShaderOptions();
  const char* const names[] = {"bloom",         "blur",           "depthvolume", "downsample", "downsample_4x",
                               "downsample_depth", "drawrect",    "error",       "fur",        "line_noz",
                               "line",          "movie",          "multimesh",   "multimesh_bb", "particles",
                               "postproc_error", "postprocess",   "pulse",       "shadowmap",  "standard",
                               "",              "unwrapuv"};
  for (int i = 0; i < kNumShaderTypes; i++) EXPECT_STREQ(ShaderTypeName(i).Str(), names[i]) << i;
  // One below the range, one just past the last index 21, and 31, the largest number that five
  // type bits can hold.
  for (int i : {-1, 22, 31}) EXPECT_STREQ(ShaderTypeName(i).Str(), "") << i;

  MatShaderOptions o;
  // Type 19 with no other bit set; index 19 in the table above is the standard shader.
  EXPECT_EQ(o.mOptions, 19u);
  EXPECT_EQ(o.mExtra, 0);
  EXPECT_EQ(o.ShaderType(), kStandardShader);
  o.SetSkinned(true);
  // 13 | 0x20 is 45, and keeping the low five bits gives 13 again. The skinned bit 0x40 set before
  // must survive, for a total of 0x4D.
  o.SetShaderType(kMultimeshBBShader | 0x20);  // only five bits are the type
  EXPECT_EQ(o.mOptions, 0x40u | 13u);
  EXPECT_TRUE(o.Skinned());
}

// The answer depends on both arguments: an object leads to its special shader type only if it
// draws the material asked about. A multi-mesh draws through its mesh, so its material is the one
// set on that mesh.
TEST_F(MatTest, TheDefaultShaderOptionsFollowWhatDrawsTheMaterial) {
  RndMat* mat = Make<RndMat>("m.mat");
  RndMat* other = Make<RndMat>("other.mat");
  RndFlare* flare = Make<RndFlare>("flare");
  flare->SetMat(mat);
  RndMesh* mesh = Make<RndMesh>("mesh");
  mesh->SetMat(mat);
  RndMultiMesh* multi = Make<RndMultiMesh>("multi");
  multi->SetMesh(mesh);
  RndParticleSys* particles = Make<RndParticleSys>("particles");
  particles->SetMat(other);
  struct Case {
    const char* name;
    const Cvn::Object* o;
    RndMat* mat;
    int type;
  };
  // Each special type is paired with a case where the same object is asked about another material
  // and falls back to the standard type. A plain mesh gets the standard type even for its own
  // material.
  const Case cases[] = {
      {"a flare's own material", flare, mat, kDrawRectShader},
      {"a flare and another material", flare, other, kStandardShader},
      {"an object that draws no material", mDir, mat, kStandardShader},
      {"no object", nullptr, mat, kStandardShader},
      {"a multi-mesh over a mesh drawing the material", multi, mat, kMultimeshShader},
      {"a particle system's own material", particles, other, kParticlesShader},
      {"a particle system and another material", particles, mat, kStandardShader},
      {"a mesh's own material", mesh, mat, kStandardShader},
      {"a multi-mesh and another material", multi, other, kStandardShader},
  };
  // Twice over more classes than are remembered, so each is found again after others.
  for (int round = 0; round < 2; round++) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      MatShaderOptions opts = GetDefaultMatShaderOpts(c.o, c.mat);
      EXPECT_EQ(opts.ShaderType(), c.type);
      // Apart from the type, no option bit may be set, the skinned bit included.
      EXPECT_EQ(opts.mOptions & ~MatShaderOptions::kShaderTypeMask, 0u);
      EXPECT_EQ(opts.mExtra, 0);
    }
  }
}
