// Composite characters' looks: colour setters keeping indices within their palettes, skin
// textures, outfit colours and socks, the body blended between five shapes, prefabs configuring
// outfits, colours and patches, the written configuration, and freeing memory.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "CompositeTestUtil.h"
#include "bandobjects/CharDesc.h"
#include "bandobjects/OutfitConfig.h"
#include "bandobjects/PatchDir.h"
#include "bandobjects/PatchRenderer.h"
#include "character/OutfitLoader.h"
#include "math/Rand.h"
#include "render/TexRenderer.h"
#include "script/DataRead.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"

namespace {

// Gives a character a look and checks the objects that receive it. In the colour tests an index
// picks an entry of a palette, which ends up in a material or in a skin proxy's typed values. In
// the prefab tests a script array becomes a CharDesc, which sets the outfit loader, the outfit
// configurations, the patch renderers and the character's own fields. The parts are found by name,
// so tests make them first and call SyncObjects before they read the character's lists of skin
// materials and renderers. The helpers here build the loader and configurations that several tests
// share.
class CompositeLookTest : public CompositeTest {
 protected:
  // A configuration of the category with two options, each recolouring a material of its own.
  OutfitConfig* MakeConfig(const char* category) {
    // The file name carries the category, which is how the colours of a category reach the right
    // configuration: "torso" gives torso.cfg.
    OutfitConfig* c = Make<OutfitConfig>(MakeString("%s.cfg", category));
    for (int i = 0; i < 2; i++) c->Colors().push_back(OutfitConfig::ColorOption(c));
    return c;
  }
  OutfitLoader* MakeLoader() {
    OutfitLoader* l = Make<OutfitLoader>("OutfitLoader.outfit");
    // The type supplies the categories that the tests select from, so it is set before the loader
    // is handed out.
    l->SetType(Symbol("look"));
    return l;
  }
  static std::string Chosen(OutfitLoader* l, const char* cat) {
    // A missing category yields "?", so a test fails on a readable mismatch instead of
    // dereferencing null.
    OutfitLoader::Category* c = l->FindCategory(Symbol(cat), false);
    return c ? std::string(c->OutfitName(c->mSelected).Str()) : std::string("?");
  }
};

TEST_F(CompositeLookTest, ColourSettersKeepIndicesWithinTheirPalettes) {
  RndMat* skin = Make<RndMat>("body_skin.mat");
  RndMat* eyes = Make<RndMat>("eyes.mat");
  RndMat* brows = Make<RndMat>("eyebrows.mat");
  // Without a skin palette nothing is stored.
  Send(mChar, {S("set_skin_color"), 2});
  EXPECT_EQ(mChar->SkinColorIndex(), 0);
  ColorPalette* pal = MakePalette("skin.pal", {{0.1f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f}, {1, 0.5f, 0}});
  mChar->SetProperty(Symbol("skin_color_palette"), DataNode(pal));
  mChar->SetProperty(Symbol("eye_color_palette"), DataNode(pal));
  // Collects the skin materials now that they exist. The eyes and eyebrows materials aren't among
  // them, hence the single entry expected next.
  mChar->SyncObjects();
  ASSERT_EQ(mChar->SkinMats().size(), 1u);
  // A distinctive alpha, so a setter that wrote the palette's whole colour over the material would
  // be noticed.
  skin->SetAlpha(0.25f);
  const struct {
    int asked, stored;
  } skins[] = {{7, 3}, {-2, 0}, {1, 1}};
  for (const auto& c : skins) {
    mChar->SetProperty(Symbol("skin_color_index"), DataNode(c.asked));
    EXPECT_EQ(mChar->SkinColorIndex(), c.stored) << c.asked;
    EXPECT_FLOAT_EQ(skin->GetColor().r, pal->GetColor(c.stored).r);
    EXPECT_FLOAT_EQ(skin->GetColor().a, 0.25f) << "alpha is kept";
  }
  // Eye indices are stored whatever the palette; out of range the material keeps its colour.
  Send(mChar, {S("set"), S("eye_color_index"), 3});
  EXPECT_FLOAT_EQ(eyes->GetColor().g, 0.5f);
  // Negative indices do become 0, which also applies the palette's first colour, 0.1, to the eyes.
  // The upper end isn't clamped: 9 is stored as it is and the 0.1 stays on the material.
  mChar->SetEyeColor(-1);
  EXPECT_EQ(mChar->EyeColorIndex(), 0);
  mChar->SetEyeColor(9);
  EXPECT_EQ(mChar->EyeColorIndex(), 9);
  EXPECT_FLOAT_EQ(eyes->GetColor().g, 0.1f) << "index 0 was applied last";
  // Eyebrows take the hair's palette.
  mChar->SetEyebrowColor(2);
  EXPECT_EQ(mChar->EyebrowColorIndex(), 2);
  EXPECT_FLOAT_EQ(brows->GetColor().r, 1) << "no hair palette yet";
  // No property points at this palette; making it under the name hair.pal in the character's
  // directory is enough for the next call to find it.
  MakePalette("hair.pal", {{0, 0, 0}, {0, 0, 0}, {0.6f, 0.7f, 0.8f}});
  mChar->SetEyebrowColor(2);
  EXPECT_FLOAT_EQ(brows->GetColor().b, 0.8f);
  // An empty palette is reported and changes nothing.
  ColorPalette* empty = MakePalette("empty.pal", {});
  mChar->SetProperty(Symbol("skin_color_palette"), DataNode(empty));
  // Created after the property is set, so it catches what SetSkinColor itself reports. The index
  // expected to survive is the 1 left by the last row of the table above.
  NoticeCatcher notices;
  mChar->SetSkinColor(1, true);
  EXPECT_EQ(mChar->SkinColorIndex(), 1);
  EXPECT_TRUE(notices.Saw("holds no colours"));
  // A property naming something that is no palette clears it.
  mChar->SetProperty(Symbol("skin_color_palette"), DataNode(skin));
  EXPECT_EQ(mChar->SkinPalette(), nullptr);
}

TEST_F(CompositeLookTest, SkinTexturesGetPackedColoursWhenThePalettesMatch) {
  ObjectDir* proxy = Make<RndDir>("skin_proxy_dir");
  proxy->SetType(Symbol(""));
  // The draw object's type is "skin_proxy": its colours are typed values here.
  RndTexRenderer* r = Make<RndTexRenderer>("body_skin.rndtex");
  // The proxy is held as an ObjectDir, so the cast crosses over to its drawable side, which is
  // what the renderer takes.
  r->SetDrawn(dynamic_cast<RndDrawable*>(proxy));
  // The update handler counts its calls in a script variable, which lets the test see that the
  // proxy was told to refresh after its colours changed.
  DataArray* def = DataReadString("(skin_proxy (update {set $skin_updates {+ $skin_updates 1}}))");
  proxy->SetTypeDef(def->Array(0));
  def->Release();
  *DataVariable(Symbol("skin_updates")) = DataNode(0);
  ColorPalette* pal = MakePalette("skin.pal", {{1, 0.5f, 0}, {0, 0, 1}});
  mChar->SetProperty(Symbol("skin_color_palette"), DataNode(pal));
  ColorPalette* odd = MakePalette("odd.pal", {{1, 1, 1}});
  mChar->SetProperty(Symbol("skin_tattoo_palette"), DataNode(odd));
  mChar->SyncObjects();
  ASSERT_EQ(mChar->SkinRenderers().size(), 1u);
  mChar->SetSkinColor(0, true);
  // Colours are packed with red in the low byte: (1, 0.5, 0) gives red 0xFF, green 0x7F (127.5 cut
  // to 127) and blue 0, so 0x007FFF. The pure green of the tattoo palette gives 0xFF00 in the same
  // way.
  EXPECT_EQ(proxy->Property(Symbol("color"), true)->Int(), 0x7FFF);
  // The skin palette has two colours and the tattoo palette one, so a skin index can't be used for
  // both and the overlay property is left unset.
  EXPECT_EQ(proxy->Property(Symbol("tattoo_overlay_color"), false), nullptr) << "the counts differ";
  ColorPalette* tattoo = MakePalette("tattoo.pal", {{0, 1, 0}, {1, 1, 1}});
  mChar->SetProperty(Symbol("skin_tattoo_palette"), DataNode(tattoo));
  mChar->SetSkinColor(0, false);
  EXPECT_EQ(proxy->Property(Symbol("tattoo_overlay_color"), false), nullptr) << "textures untouched";
  mChar->SetSkinColor(0, true);
  EXPECT_EQ(proxy->Property(Symbol("tattoo_overlay_color"), true)->Int(), 0xFF00);
  // Two of the calls above touched the textures. The check is a lower bound because other steps,
  // such as the sync, may update the proxy as well.
  EXPECT_GE(DataVariable(Symbol("skin_updates"))->Int(), 2);
}

TEST_F(CompositeLookTest, SocksShareTheLegsMaterials) {
  RndMat* legsSkin = Make<RndMat>("legs_skin.mat");
  RndMat* legsSocks = Make<RndMat>("legs_socks.mat");
  RndMat* feetSocks = Make<RndMat>("feet_socks.mat");
  RndMat* feetSocksSkin = Make<RndMat>("feet_socks_skin.mat");
  RndMat* feetSkin = Make<RndMat>("feet_skin.mat");
  RndGroup* feet = Make<RndGroup>("feet.grp");
  RndGroup* sock = Make<RndGroup>("sock.grp");
  Make<RndGroup>("toes.grp");
  RndTex* normal = Make<RndTex>("feet_normal.tex");
  RndTex* spec = Make<RndTex>("feet_spec.tex");
  legsSkin->SetColor(Cvn::Color(0.9f, 0.6f, 0.5f));
  // Skin and socks get opposite strong channels, red 0.9 against blue 0.9, so one channel is
  // enough to tell which legs material was copied to the feet.
  legsSocks->SetColor(Cvn::Color(0.1f, 0.2f, 0.9f));
  feetSkin->SetNormalMap(normal);
  feetSkin->SetSpecularMap(spec);
  // Setting a legs colour runs the fix-up even without a configuration.
  mChar->SetOutfitColor(Symbol("legs"), 0, 1);
  EXPECT_EQ(feet->Property(Symbol("draw_only"), true)->GetObj(), sock);
  EXPECT_FLOAT_EQ(feetSocks->GetColor().b, 0.9f);
  EXPECT_FLOAT_EQ(feetSocksSkin->GetColor().b, 0.9f);
  EXPECT_FLOAT_EQ(feetSkin->GetColor().r, 0.9f);
  // The feet take the colour of the legs but must keep their own normal and specular maps, which
  // belong to a different mesh layout.
  EXPECT_EQ(feetSkin->NormalMap(), normal);
  EXPECT_EQ(feetSkin->SpecularMap(), spec);
  // Without the legs socks material the feet draw only their toes.
  delete legsSocks;
  mChar->FixSocks();
  EXPECT_STREQ(feet->Property(Symbol("draw_only"), true)->GetObj()->Name(), "toes.grp");
  // This material was sock blue with red 0.1 after the first fix-up, so red 0.9 proves that it was
  // copied again, this time from legs_skin.mat.
  EXPECT_FLOAT_EQ(feetSocksSkin->GetColor().r, 0.9f) << "the bare legs' colours";
}

TEST_F(CompositeLookTest, MaterialsHandedToTheRendererAreTheSkinAndNakedOnes) {
  Make<RndMat>("arm_skin.mat");
  Make<RndMat>("chest_naked.mat");
  // Has neither "skin" nor "naked" in its name and must be left out, which gives the count of two.
  Make<RndMat>("shirt.mat");
  std::list<RndMat*> mats;
  mChar->Mats(mats, false);
  ASSERT_EQ(mats.size(), 2u);
  for (RndMat* m : mats) {
    EXPECT_EQ(m->ShaderOptions().mOptions, 0x53u) << m->Name();
    EXPECT_EQ(m->ShaderOptions().mExtra, 0);
  }
}

TEST_F(CompositeLookTest, TheBodyMovesBetweenTheFiveShapes) {
  // The deformation clip's position i holds the arm at x = 10 i, y = i.
  RndMesh* arm = Make<RndMesh>("bone_arm.mesh");
  ObjectDir* clips = Make<ObjectDir>("deform_clips");
  CharClipBuilder b(5);
  // Both coordinates encode the frame, so the arm's position shows which frames were blended and
  // in what proportion.
  for (int i = 0; i < 5; i++) b.Set(Symbol("bone_arm.pos"), i, Vector3(10.0f * float(i), float(i), 0));
  CharClipSamples* deform = Make<CharClipSamples>("deform", clips);
  deform->SetStart(0);
  deform->SetEnd(4);
  b.Build(*deform, CharBones::kCompressionOff);
  const struct {
    float weight, height;
    Vector3 at;
  } cases[] = {
      {0.5f, 0.5f, {0, 0, 0}},   {1, 1, {10, 1, 0}},        {1, 0, {20, 2, 0}},
      {0, 1, {30, 3, 0}},        {0, 0, {40, 4, 0}},        {0.75f, 0.5f, {7.5f, 0.75f, 0}},
  };
  for (const auto& c : cases) {
    mChar->SetProperty(Symbol("weight"), DataNode(c.weight));
    mChar->SetProperty(Symbol("height"), DataNode(c.height));
    Send(mChar, {S("deform")});
    EXPECT_FALSE(mChar->DeformPending());
    const Vector3 p = arm->LocalXfm().v;
    EXPECT_NEAR(p.x, c.at.x, 1e-3f) << c.weight << ", " << c.height;
    EXPECT_NEAR(p.y, c.at.y, 1e-3f) << c.weight << ", " << c.height;
  }
  // Reads the blend shares left by the last row of the table: half for the middle shape, and
  // nothing for the corner of low weight and low height.
  EXPECT_FLOAT_EQ(Send(mChar, {S("deform_frame"), 0}).Float(), 0.5f);
  EXPECT_FLOAT_EQ(Send(mChar, {S("deform_frame"), 4}).Float(), 0);
  EXPECT_EQ(mChar->FindObject("tmp_bones", false), nullptr) << "the bones were temporary";
  // Without the clips nothing moves and the change stays pending.
  delete clips;
  mChar->SetWeight(1);
  mChar->Deform();
  EXPECT_TRUE(mChar->DeformPending());
  // Still the position of the last successful blend. Weight 1 at height 0.5 would have put the arm
  // at x = 15, halfway between frames 1 and 2.
  EXPECT_NEAR(arm->LocalXfm().v.x, 7.5f, 1e-3f);
  // Clips that hold nothing yet (a proxy whose file is still to come) are waited for in silence;
  // clips that hold others but no "deform" are named.
  ObjectDir* waiting = Make<ObjectDir>("deform_clips");
  {
    NoticeCatcher notices;
    mChar->Deform();
    EXPECT_EQ(notices.Count(), 0) << notices.Last();
  }
  Make<CharClipSamples>("walk", waiting);
  {
    NoticeCatcher notices;
    mChar->Deform();
    EXPECT_TRUE(notices.Saw("no deform clip"));
  }
  // Neither failed attempt may clear the flag, or the new weight would never reach the bones once
  // the clips arrive.
  EXPECT_TRUE(mChar->DeformPending());
}

TEST_F(CompositeLookTest, APrefabArrayConfiguresOutfitsColoursAndPatches) {
  OutfitLoader* loader = MakeLoader();
  OutfitConfig* torso = MakeConfig("torso");
  OutfitConfig* legs = MakeConfig("legs");
  PatchRenderer* torsoPatch = Make<PatchRenderer>("torso.patch");
  PatchRenderer* legsPatch = Make<PatchRenderer>("legs.patch");
  ObjectDir* arm = Make<RndDir>("arm_proxy");
  PatchRenderer* armPatch = Make<PatchRenderer>("arm.patch", arm);
  ObjectDir* back = Make<RndDir>("back_proxy");
  PatchRenderer* backPatch = Make<PatchRenderer>("back.patch", back);
  // Three colours make the prefab's skin index 2 valid; with a shorter palette the setter would
  // clamp it and the later check would fail.
  MakePalette("skin.pal", {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}});
  mChar->SetProperty(Symbol("skin_color_palette"), DataNode(mChar->FindObject("skin.pal", false)));
  {
    // The prefab comes from a script whose array is gone once the message is answered.
    DataArray* text = DataReadString(
        "((gender female) (attitude 0x100) (skin_color_index 2) (eye_color_index 1)"
        " (eyebrow_color_index 1) (height 0.25) (weight 0.75)"
        " (outfit (torso vest (colors 4 2) (patch ())) (legs jeans (colors 3)))"
        " (tattoo (arm ())))");
    DataArray* prefab = text->Array(0);
    // The inner array belongs to the outer one, so it needs a reference of its own before the
    // outer array is released. Dropping that reference after the message leaves the character's
    // hold on the prefab as the one that counts.
    prefab->AddRef();
    text->Release();
    Send(mChar, {S("load_prefab_array"), DataNode(prefab, kDataArray)});
    prefab->Release();
  }
  ASSERT_NE(mChar->PrefabDesc(), nullptr);
  // Loading applies the prefab at once but leaves it pending, so that the next SyncObjects applies
  // it again to whatever parts exist by then.
  EXPECT_TRUE(mChar->PrefabPending());
  EXPECT_EQ(Chosen(loader, "torso"), "vest");
  EXPECT_EQ(Chosen(loader, "legs"), "jeans");
  EXPECT_EQ(torso->Colors()[0].mColorIndex, 4);
  EXPECT_EQ(torso->Colors()[1].mColorIndex, 2);
  EXPECT_EQ(legs->Colors()[0].mColorIndex, 3);
  EXPECT_EQ(legs->Colors()[1].mColorIndex, 0) << "a short colours array gives 0";
  CharDesc* desc = mChar->PrefabDesc();
  // The renderer must draw the proxy that the description made for this category. The torso has a
  // patch key, even if an empty one; the legs have none and fall back to the shared blank patch.
  // Tattoos follow the same rule: arm is listed, back is not.
  EXPECT_EQ(torsoPatch->Drawn(), dynamic_cast<RndDrawable*>(desc->PatchProxy(Symbol("torso"), Symbol())));
  EXPECT_NE(torsoPatch->Drawn(), nullptr);
  EXPECT_EQ(legsPatch->Drawn(), dynamic_cast<RndDrawable*>(PatchRenderer::sBlankPatch)) << "no patch data";
  EXPECT_EQ(armPatch->Drawn(), dynamic_cast<RndDrawable*>(desc->TattooPatchProxy(Symbol("arm"))));
  EXPECT_EQ(backPatch->Drawn(), dynamic_cast<RndDrawable*>(PatchRenderer::sBlankPatch));
  EXPECT_EQ(mChar->SkinColorIndex(), 2);
  EXPECT_EQ(mChar->EyeColorIndex(), 1);
  EXPECT_EQ(mChar->EyebrowColorIndex(), 1);
  EXPECT_EQ(mChar->GetAttitude(), 0x100);
  EXPECT_FLOAT_EQ(mChar->Height(), 0.25f);
  EXPECT_FLOAT_EQ(mChar->Weight(), 0.75f);
  // The next object sync configures again, from the array the character kept.
  torso->SetColorIndex(0, 9);
  mChar->SyncObjects();
  EXPECT_FALSE(mChar->PrefabPending());
  EXPECT_EQ(torso->Colors()[0].mColorIndex, 4);
  EXPECT_EQ(DataVariable(Symbol("configs"))->Int(), 0) << "an untyped character has no handler";
}

TEST_F(CompositeLookTest, PrefabsAreListedByGenderAndLoadedByName) {
  mChar->SetType(Symbol("listing"));
  // The node stays in scope while its array is read through the plain pointer below.
  DataNode listed = Send(mChar, {S("list_prefabs")});
  ASSERT_EQ(listed.Type(), kDataArray);
  DataArray* a = listed.Array();
  ASSERT_EQ(a->Size(), 3);
  EXPECT_STREQ(a->Str(0), "<None>");
  EXPECT_EQ(a->Sym(1), Symbol("rock_guy"));
  EXPECT_EQ(a->Sym(2), Symbol("pop_guy"));
  mChar->SetGender(Symbol("female"));
  // The list is "<None>" followed by the prefabs of the character's gender: two for male, one for
  // female. Without a type there is nothing to list but "<None>".
  EXPECT_EQ(Send(mChar, {S("list_prefabs")}).Array()->Size(), 2);
  mChar->SetType(Symbol());
  EXPECT_EQ(Send(mChar, {S("list_prefabs")}).Array()->Size(), 1);

  mChar->SetType(Symbol("dressed"));
  OutfitLoader* loader = MakeLoader();
  Send(mChar, {S("load_prefab")});
  EXPECT_EQ(mChar->PrefabDesc(), nullptr) << "the name <None> loads nothing";
  mChar->SetProperty(Symbol("prefab_name"), DataNode("anyone"));
  Send(mChar, {S("load_prefab")});
  ASSERT_NE(mChar->PrefabDesc(), nullptr);
  EXPECT_EQ(Chosen(loader, "torso"), "vest");
  EXPECT_EQ(mChar->PrefabDesc()->GetGender(), Symbol("female"));
  // Going back to "<None>" must drop the description loaded before, not merely skip the load.
  mChar->SetProperty(Symbol("prefab_name"), DataNode("<None>"));
  Send(mChar, {S("load_prefab")});
  EXPECT_EQ(mChar->PrefabDesc(), nullptr);
}

TEST_F(CompositeLookTest, ADescriptionReadsItsKeys) {
  DataArray* text = DataReadString(
      "((gender male) (outfit (torso tee (colors 4 2) (patch ())) (torso vest (patch ())) (legs jeans (colors 4))))");
  CharDesc* d = new CharDesc(text->Array(0));
  EXPECT_EQ(d->OutfitColor(Symbol("torso"), Symbol(), 0), 4);
  EXPECT_EQ(d->OutfitColor(Symbol("torso"), Symbol(), 1), 2);
  EXPECT_EQ(d->OutfitColor(Symbol("legs"), Symbol(), 0), 4);
  // Legs give one colour and feet have no record at all; both missing values read as 0.
  EXPECT_EQ(d->OutfitColor(Symbol("legs"), Symbol(), 1), 0);
  EXPECT_EQ(d->OutfitColor(Symbol("feet"), Symbol(), 0), 0);
  ASSERT_EQ(d->Patches().size(), 2u);
  EXPECT_EQ(d->PatchProxy(Symbol("torso"), Symbol()), d->Patches()[0]->dir) << "the first record of the name";
  EXPECT_TRUE(d->TattooPatches().empty());
  EXPECT_EQ(d->SelectedOutfit(Symbol("legs")), Symbol("jeans"));
  EXPECT_EQ(d->SelectedOutfit(Symbol("feet")), Symbol());
  EXPECT_FLOAT_EQ(d->Height(), 0.5f) << "a missing key";
  EXPECT_EQ(Send(d, {S("get_gender")}).Sym(), Symbol("male"));
  // The category is passed as a string here and as a symbol in the direct calls; both must find
  // the same record.
  EXPECT_EQ(Send(d, {S("selected_outfit"), "torso"}).Sym(), Symbol("tee"));
  EXPECT_STREQ(Send(d, {S("get_char_name")}).Str(), "");
  EXPECT_EQ(Send(d, {S("configure_char"), 7}).Int(), 0) << "not a character: a notice";
  EXPECT_EQ(Send(d, {S("bogus")}, false).Type(), kDataUnhandled);
  // Released before the text it was built from, so the arrays it reads are still there while it is
  // destroyed.
  d->Release();  // from 1 to 0: deleted (the sanitizers see it go)
  text->Release();
}

TEST_F(CompositeLookTest, WriteCharacterWritesTheConfigurationIntoTheOutputFolder) {
  TempDisc disc;
  OutfitLoader* loader = MakeLoader();
  loader->Select(Symbol("torso"), Symbol("tee"), 1);
  // The configuration names this outfit 'jazz', without the "kit_" in front. Nothing is selected
  // for the legs, which are written as 'none'.
  loader->Select(Symbol("drum"), Symbol("kit_jazz"), 1);
  // No other category gets a configuration, so the torso is the one entry with a 'colors' line.
  OutfitConfig* torso = MakeConfig("torso");
  torso->SetColorIndex(0, 5);
  torso->SetColorIndex(1, 6);
  mChar->SetGender(Symbol("female"));
  mChar->SetWeight(0.25f);
  mChar->SetHeight(0.75f);
  // No hair palette exists in this test, yet the index is stored and written: the eyebrow setter
  // keeps an index even when it has no colour to apply.
  mChar->SetEyebrowColor(2);
  EXPECT_EQ(Send(mChar, {S("write_character")}).Int(), 0);
  std::ifstream in(disc.File("character_config.dta"));
  std::stringstream text;
  text << in.rdbuf();
  // Compared as a whole, so the order of the keys, the quoting and the line breaks are all part of
  // the expected form. The attitude comes from the flags of a new character, which start as
  // banger.
  EXPECT_EQ(text.str(),
            "('gender' 'female')\n('instrument' 'guitar')\n('attitude' 'kGenreBanger')\n('weight' 0.25)\n"
            "('height' 0.75)\n('skin_color_index' 0)\n('eye_color_index' 0)\n('eyebrow_color_index' 2)\n"
            "(\n   'outfit'\n   (\n      'torso'\n      'tee'\n      ('colors' 5 6)\n   )\n   ('legs' 'none')\n"
            "   ('drum' 'jazz')\n)\n");
}

TEST_F(CompositeLookTest, ClearRamGivesTheSameOutfitColoursWithoutReseedingTheSharedGenerator) {
  OutfitConfig* first = MakeConfig("torso");
  CompositeCharacter* other = MakeRoot<CompositeCharacter>("other");
  // The same name in another character's directory, so both configurations should be given the
  // same colours.
  OutfitConfig* second = Make<OutfitConfig>("torso.cfg", other);
  for (int i = 0; i < 2; i++) second->Colors().push_back(OutfitConfig::ColorOption(second));
  Make<RndMesh>("body.mesh");
  // Held by one group, the loose exo transform goes; held by two, the other stays.
  RndTransformable* loose = Make<RndTransformable>("exo_loose");
  RndTransformable* held = Make<RndTransformable>("exo_held");
  RndGroup* g1 = Make<RndGroup>("one.grp");
  RndGroup* g2 = Make<RndGroup>("two.grp");
  g1->AddObject(loose);
  g1->AddObject(held);
  g2->AddObject(held);
  NoticeCatcher notices;
  SeedRand(5);
  const int before = RandomInt(0, 1000000);
  // The same seed twice: the first draw after it is noted, then the generator is put back to that
  // point. If clear_ram drew from it or reseeded it, the draw below would differ.
  SeedRand(5);
  Send(mChar, {S("clear_ram")});
  EXPECT_EQ(RandomInt(0, 1000000), before) << "the shared draws go on as they would";
  // By now the shared generator has moved on by one draw, so equal colours on both characters show
  // that they don't depend on its position.
  Send(other, {S("clear_ram")});
  EXPECT_EQ(first->Colors()[0].mColorIndex, second->Colors()[0].mColorIndex);
  EXPECT_EQ(first->Colors()[1].mColorIndex, second->Colors()[1].mColorIndex);
  for (const auto& o : first->Colors()) {
    EXPECT_GE(o.mColorIndex, 0);
    // Random choices must fall between 0 and 31.
    EXPECT_LT(o.mColorIndex, 32);
  }
  EXPECT_EQ(mChar->FindObject("exo_loose", false), nullptr);
  // The second group still refers to this transform, so removing it would take away something in
  // use.
  EXPECT_NE(mChar->FindObject("exo_held", false), nullptr);
  EXPECT_TRUE(notices.Saw("no deform_clips"));
}

}  // namespace
