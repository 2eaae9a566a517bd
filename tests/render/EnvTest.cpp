// Environments and lights: their owners of ambient, fog and colour, the light counts, the packed
// colour and intensity, every revision of their scene parts, copying, messages and properties.
#include <gtest/gtest.h>

#include <string>

#include "RenderTestUtil.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render/Tex.h"
#include "script/DataRead.h"
#include "script/PropSync.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// A missing property comes back as an unhandled node instead of a null dereference, so the
// comparison fails with a readable message.
DataNode Prop(Cvn::Object* o, const char* name) {
  const DataNode* v = o->Property(Symbol(name), true);
  return v ? *v : DataNode(kDataUnhandled, 0);
}

// Writing leaves the position at the end of the stream, so this has to run before anything is
// loaded from it.
void Rewind(MemStream& s) { s.Seek(0, BinStream::kSeekBegin); }

// Holds a small configuration for the whole test, with an empty types list for each class named in
// it. The destructor resets the static current environment so that it does not leak into the next
// test.
class EnvTest : public SceneTest {
 protected:
  EnvTest() : mConfig("(objects (Object (types)) (Environ (types)) (Light (types)) (Trans (types)))") {}
  ~EnvTest() override { RndEnviron::sCurrent = nullptr; }
  ScopedConfig mConfig;
};
}  // namespace

// ---- Environments ------------------------------------------------------------------------------

TEST_F(EnvTest, ANewEnvironmentIsItsOwnOwnerWithTheDefaults) {
  RndEnviron* e = Make<RndEnviron>("e");
  EXPECT_EQ(e->AmbientFogOwner(), e);
  EXPECT_EQ(Prop(e, "fog_start"), DataNode(0.0f));
  EXPECT_EQ(Prop(e, "fog_end"), DataNode(1.0f));
  EXPECT_EQ(Prop(e, "fade_end"), DataNode(1000.0f));
  EXPECT_EQ(Prop(e, "fade_max"), DataNode(1.0f));
  EXPECT_EQ(Prop(e, "fog_color"), DataNode(0xFFFFFF));
  EXPECT_EQ(Prop(e, "ambient_alpha"), DataNode(1.0f));
  EXPECT_EQ(Prop(e, "animate_from_preset"), DataNode(1));
  EXPECT_EQ(Prop(e, "ambient_fog_owner"), DataNode(static_cast<Cvn::Object*>(e)));
  // With false as the second argument, an unknown name simply yields null.
  EXPECT_EQ(e->Property(Symbol("no_such_setting"), false), nullptr);
}

TEST_F(EnvTest, AmbientAndFogAreTheOwnersWhileTheEnvironmentSavesItsOwn) {
  RndEnviron* e = Make<RndEnviron>("e");
  RndEnviron* x = Make<RndEnviron>("x");
  e->SetProperty(Symbol("ambient_fog_owner"), DataNode(static_cast<Cvn::Object*>(x)));
  ASSERT_EQ(e->AmbientFogOwner(), x);
  // These writes go through e but land in x, its owner. The low byte of a packed colour is red, so
  // 0x0000FF reads back as (1, 0, 0).
  e->SetProperty(Symbol("fog_color"), DataNode(0x0000FF));
  e->SetProperty(Symbol("fog_start"), DataNode(5.0f));
  e->SetProperty(Symbol("ambient_alpha"), DataNode(0.5f));
  EXPECT_EQ(x->FogColor(), Cvn::Color(1, 0, 0, 1));
  EXPECT_EQ(x->FogStart(), 5.0f);
  EXPECT_EQ(x->AmbientColor().a, 0.5f);
  EXPECT_EQ(e->FogStart(), 5.0f) << "read through the owner";

  MemStream s;
  e->Save(s);
  Rewind(s);
  RndEnviron* back = Make<RndEnviron>("back");
  back->Load(s);
  EXPECT_EQ(back->AmbientFogOwner(), x);
  // Dropping the owner uncovers the values stored in the environment itself. They are still the
  // defaults, because the writes above changed x and not e.
  back->SetAmbientFogOwner(nullptr);
  EXPECT_EQ(back->FogColor(), Cvn::Color(1, 1, 1, 1)) << "e's own, unchanged fog";
  EXPECT_EQ(back->FogStart(), 0.0f);

  // An owner that is not an environment, or none, makes it its own.
  e->SetProperty(Symbol("ambient_fog_owner"), DataNode(static_cast<Cvn::Object*>(Make<RndLight>("lit"))));
  EXPECT_EQ(e->AmbientFogOwner(), e);
}

TEST_F(EnvTest, TheOwnerReplacedOrDeletedIsFollowedOrDropped) {
  RndEnviron* e = Make<RndEnviron>("e");
  RndEnviron* x = Make<RndEnviron>("x");
  RndEnviron* y = Make<RndEnviron>("y");
  RndEnviron* z = Make<RndEnviron>("z");
  y->SetAmbientFogOwner(z);
  e->SetAmbientFogOwner(x);
  // y takes its fog from z, so replacing x by y makes e point straight at z; owners are not
  // chained through y.
  e->Replace(x, y);
  EXPECT_EQ(e->AmbientFogOwner(), z) << "the replacement's own owner";
  e->Replace(z, Make<RndLight>("lit"));
  EXPECT_EQ(e->AmbientFogOwner(), e);
  e->SetAmbientFogOwner(x);
  // Deleting the owner must not leave e with a dangling pointer. It falls back to itself, and the
  // fog end is read from its own default of 1.
  delete x;
  EXPECT_EQ(e->AmbientFogOwner(), e);
  EXPECT_EQ(e->FogEnd(), 1.0f);
}

TEST_F(EnvTest, LightsAreListedOnceAndCountedByType) {
  RndEnviron* e = Make<RndEnviron>("e");
  RndLight* dir = Make<RndLight>("dir");
  RndLight* point = Make<RndLight>("point");
  point->SetLightType(RndLight::kPoint);
  RndLight* spot = Make<RndLight>("spot");
  spot->SetLightType(RndLight::kFloorSpot);
  EXPECT_TRUE(e->DirLights()) << "an empty list";
  e->AddLight(dir);
  // Adding the same light a second time is ignored, so the count stays at 1.
  e->AddLight(dir);
  EXPECT_EQ(e->NumLights(), 1);
  EXPECT_TRUE(e->DirLights());
  e->AddLight(spot);
  e->AddLight(point);
  EXPECT_FALSE(e->DirLights());
  // The floor spot was added before the point light, yet it is passed over here. It is the one
  // light counted as projected below.
  EXPECT_EQ(e->FirstPointLight(), point);
  EXPECT_EQ(Send(e, {S("num_proj_lights")}), DataNode(1));
  EXPECT_EQ(Send(e, {S("dir_lights")}), DataNode(0));
  EXPECT_EQ(Send(e, {S("num_lights")}), DataNode(3));

  // A loaded list may name a light twice: removing it takes every entry.
  MemStream s;
  s << int32_t(3) << "point" << "dir" << "point";
  Rewind(s);
  ObjPtrList<RndLight> loaded(e);
  loaded.Load(s, true);
  e->SetProperty(Symbol("lights"), DataNode(0));  // not a list operation: nothing changes
  EXPECT_EQ(e->NumLights(), 3);
  Send(e, {S("remove_light"), DataNode(static_cast<Cvn::Object*>(point))});
  EXPECT_EQ(e->NumLights(), 2);
  // The directional light and the floor spot remain, and DirLights is true again. It was therefore
  // the point light that made it false, not the spot.
  EXPECT_TRUE(e->DirLights());
  delete spot;
  EXPECT_EQ(e->NumLights(), 1) << "a deleted light leaves";
  Send(e, {S("remove_all_lights")});
  EXPECT_EQ(e->NumLights(), 0);
}

TEST_F(EnvTest, SelectKeepsThePositionPointerAndDeletionClearsIt) {
  RndEnviron* e = Make<RndEnviron>("e");
  Vector3 pos(1, 2, 3);
  // The address is kept rather than a copy of the vector, so pos has to stay alive for as long as
  // it is the selected position.
  e->Select(&pos);
  EXPECT_EQ(RndEnviron::sCurrent, e);
  EXPECT_EQ(RndEnviron::sCurrentPos, &pos);
  // The script message passes no position, which clears the pointer left by the earlier call.
  Send(e, {S("select")});
  EXPECT_EQ(RndEnviron::sCurrentPos, nullptr);
  e->Select(&pos);
  // Deleting the current environment resets both statics; leaving either would keep a stale
  // pointer for the next user.
  delete e;
  EXPECT_EQ(RndEnviron::sCurrent, nullptr);
  EXPECT_EQ(RndEnviron::sCurrentPos, nullptr);
}

TEST_F(EnvTest, TheColourAdjustmentAppliesOnlyWhileItIsOn) {
  RndEnviron* e = Make<RndEnviron>("e");
  e->SetProperty(Symbol("brightness"), DataNode(20.0f));
  Transform id;
  id.Reset();
  EXPECT_EQ(e->ColorXfm(), id) << "off, whatever the adjustments";
  e->SetProperty(Symbol("use_color_adjust"), DataNode(1));
  // A brightness of 20 becomes an offset of 0.1 on the colour. Before the switch was turned on,
  // the same setting had no visible effect.
  EXPECT_FLOAT_EQ(e->ColorXfm().v.x, 0.1f) << "the matrix was rebuilt by the write";
  // Red is 127 and green is 0 in this value, so the red scale becomes 127 / 255 and the green
  // scale 0.
  e->SetProperty(Symbol("out_hi"), DataNode(0x00007F));
  EXPECT_NEAR(e->ColorXfm().m.x.x, 127 / 255.0f, 1e-6f);
  EXPECT_EQ(e->ColorXfm().m.y.y, 0);
}

namespace {
// What each revision stores, with values the test finds the fields by.
std::string EnvBytes(uint32_t rev) {
  MemStream s;
  s << rev;
  if (rev > 1) ObjectPart(s);
  if (rev < 3) DrawPart(s);
  s << int32_t(1) << "lit";
  s << Cvn::Color(0.1f, 0.2f, 0.3f, 0.4f) << 2.0f << 20.0f;
  // Revision 0 has an extra integer between the fog range and the fog colour. The loader has to
  // read past it, or the colour would start four bytes early.
  if (rev < 1) s << uint32_t(77);
  s << Cvn::Color(0.5f, 0.6f, 0.7f, 0.8f);
  if (rev < 1) {
    // Revision 0 stores the fog switch as a 32-bit integer where later ones use a bool. Reading
    // the wrong width would misplace the end of the stream.
    s << uint32_t(1);
  } else {
    s << true;
  }
  if (rev > 3) s << false;
  if (rev > 4) s << true << 10.0f << 500.0f;
  if (rev > 5) s << 0.75f;
  // The fields are not in revision order: what revision 9 added comes before the owner name of
  // revision 7 and the colour adjustment of revision 8.
  if (rev > 8) s << "ref" << 1.0f << 2.0f << 3.0f << 4.0f;
  if (rev > 6) s << "owner";
  if (rev > 7) {
    RndColorXfm x;
    x.mHue = 45;
    s << true;
    x.Save(s);
  }
  // The length is passed explicitly because the bytes contain zeros, which would end a plain C
  // string early.
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
}  // namespace

TEST_F(EnvTest, EnvironmentsOfEveryRevisionLoad) {
  // The light, the reference and the owner must exist before loading, since the stream holds just
  // their names and the loader looks them up.
  Make<RndLight>("lit");
  Make<RndTransformable>("ref");
  RndEnviron* owner = Make<RndEnviron>("owner");
  for (uint32_t rev = 0; rev <= 9; rev++) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    std::string bytes = EnvBytes(rev);
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    Rewind(s);
    RndEnviron* e = Make<RndEnviron>("e");
    e->Load(s);
    EXPECT_EQ(s.Tell(), s.BufferSize()) << "every field of the revision is read, and no more";
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(e->NumLights(), 1);
    // From revision 7 on, the ambient and fog getters would answer with the owner's defaults.
    // Clearing the owner first lets the checks below see what was read from the stream.
    e->SetAmbientFogOwner(nullptr);
    EXPECT_EQ(e->AmbientColor(), Cvn::Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(e->FogStart(), 2.0f);
    EXPECT_EQ(e->FogEnd(), 20.0f);
    EXPECT_EQ(e->FogColor(), Cvn::Color(0.5f, 0.6f, 0.7f, 0.8f));
    EXPECT_TRUE(e->FogEnable());
    // The stream stores false, but from revision 4 on. Older files leave the default of true, and
    // the checks below follow the same pattern: the stored value if the revision has it, otherwise
    // the default.
    EXPECT_EQ(e->AnimateFromPreset(), rev <= 3);
    EXPECT_EQ(e->FadeOut(), rev > 4);
    EXPECT_EQ(e->FadeEnd(), rev > 4 ? 500.0f : 1000.0f);
    EXPECT_EQ(e->FadeMax(), rev > 5 ? 0.75f : 1.0f);
    EXPECT_EQ(e->FadeRef() != nullptr, rev > 8);
    EXPECT_EQ(e->UseColorAdjust(), rev > 7);
    EXPECT_EQ(e->GetColorXfm().mHue, rev > 7 ? 45.0f : 0.0f);
    delete e;
  }
  // The owner named by revision 7 and later, and its absence.
  std::string bytes = EnvBytes(9);
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  Rewind(s);
  RndEnviron* e = Make<RndEnviron>("e");
  e->Load(s);
  EXPECT_EQ(e->AmbientFogOwner(), owner);
  delete owner;
  // The same bytes are loaded again into the same environment, this time with nothing called
  // "owner" to find.
  Rewind(s);
  NoticeCatcher notices;
  e->Load(s);
  EXPECT_EQ(e->AmbientFogOwner(), e) << "a name that finds nothing makes it its own owner";
  EXPECT_TRUE(notices.Saw("owner"));
}

TEST_F(EnvTest, CopyingSharesOrTakesTheOwnersValues) {
  RndEnviron* x = Make<RndEnviron>("x");
  x->SetFogColor(Cvn::Color(0, 1, 0, 1));
  x->SetFogRange(3, 30);
  RndEnviron* src = Make<RndEnviron>("src");
  src->SetAmbientFogOwner(x);
  src->AddLight(Make<RndLight>("lit"));
  src->SetProperty(Symbol("fade_start"), DataNode(7.0f));
  src->SetProperty(Symbol("hue"), DataNode(90.0f));

  RndEnviron* full = Make<RndEnviron>("full");
  // A full copy flattens the sharing: the new environment is its own owner but holds x's fog,
  // green and ending at 30, not the defaults src kept for itself.
  full->Copy(src, Cvn::Object::kCopyFull);
  EXPECT_EQ(full->AmbientFogOwner(), full);
  EXPECT_EQ(full->FogColor(), Cvn::Color(0, 1, 0, 1));
  EXPECT_EQ(full->FogEnd(), 30.0f);
  EXPECT_EQ(full->NumLights(), 1);
  EXPECT_EQ(full->FadeStart(), 7.0f);
  EXPECT_EQ(full->GetColorXfm().mHue, 90.0f);

  RndEnviron* shared = Make<RndEnviron>("shared");
  // The shared copy points at x, the source's owner, and not at src.
  shared->Copy(src, Cvn::Object::kCopyShared);
  EXPECT_EQ(shared->AmbientFogOwner(), x);

  RndEnviron* content = Make<RndEnviron>("content");
  // The content-only copy leaves out the lights and the fade range, so both stay as they were in a
  // new environment.
  content->Copy(src, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(content->NumLights(), 0);
  EXPECT_EQ(content->FadeStart(), 0.0f);
}

TEST_F(EnvTest, AllowableLightsAreTheDirectorysOthersAndTheOneBeingEdited) {
  RndEnviron* e = Make<RndEnviron>("e");
  RndLight* a = Make<RndLight>("a");
  RndLight* b = Make<RndLight>("b");
  e->AddLight(a);
  *DataVariable(Symbol("vesk_prop_path")) = DataNode(0);
  // The message also reads the script variable vesk_prop_path, so each call here sets it first.
  // With 0 there is no path, and a is left out because e already lists it.
  DataNode got = Send(e, {S("allowable_lights")});
  ASSERT_EQ(got.Type(), kDataArray);
  ASSERT_EQ(got.LiteralArray()->Size(), 1);
  EXPECT_EQ(got.LiteralArray()->GetObj(0), static_cast<Cvn::Object*>(b));
  *DataVariable(Symbol("vesk_prop_path")) = DataNode(DataArrayPtr(S("lights"), DataNode(0)));
  got = Send(e, {S("allowable_lights")});
  // The path now names entry 0 of the lights, which is a. That light becomes allowable again and
  // is appended after b, so an editor can keep the present choice.
  ASSERT_EQ(got.LiteralArray()->Size(), 2);
  EXPECT_EQ(got.LiteralArray()->GetObj(1), static_cast<Cvn::Object*>(a));
  *DataVariable(Symbol("vesk_prop_path")) = DataNode(DataArrayPtr(S("lights"), DataNode(4)));
  EXPECT_EQ(Send(e, {S("allowable_lights")}).LiteralArray()->Size(), 1) << "an index past the list adds none";
  *DataVariable(Symbol("vesk_prop_path")) = DataNode(0);
}

// ---- Lights ------------------------------------------------------------------------------------

TEST_F(EnvTest, ANewLightIsAWhiteDirectionalOne) {
  RndLight* l = Make<RndLight>("l");
  EXPECT_EQ(l->GetType(), RndLight::kDirectional);
  EXPECT_STREQ(RndLight::TypeToStr(l->GetType()), "Directional");
  EXPECT_STREQ(RndLight::TypeToStr(RndLight::kShadowRef), "ShadowRef");
  // A value outside the enum gives an empty string rather than a null pointer.
  EXPECT_STREQ(RndLight::TypeToStr(RndLight::Type(9)), "");
  EXPECT_EQ(Prop(l, "range"), DataNode(1000.0f));
  EXPECT_EQ(Prop(l, "botradius"), DataNode(30.0f));
  EXPECT_EQ(Prop(l, "intensity"), DataNode(1.0f));
  EXPECT_EQ(Prop(l, "color"), DataNode(0xFFFFFF));
  EXPECT_EQ(l->ColorOwner(), l);
  EXPECT_TRUE(l->Showing());
  Send(l, {S("set_showing"), DataNode(0)});
  EXPECT_FALSE(l->Showing());
}

TEST_F(EnvTest, ColourAndIntensityAreKeptTogetherInTheColour) {
  RndLight* l = Make<RndLight>("l");
  l->SetColor(Cvn::Color(2, 1, 0.5f, 0.25f));
  EXPECT_EQ(l->Intensity(), 2.0f);
  // The intensity is the largest of red, green and blue, here 2. Dividing by it gives 1, 0.5 and
  // 0.25, which truncate to bytes 255, 127 and 63, or 0x3F7FFF with red lowest.
  EXPECT_EQ(l->PackedColor(), 0x3F7FFF);
  l->SetProperty(Symbol("intensity"), DataNode(3.0f));
  EXPECT_NEAR(l->GetColor().r, 3.0f, 1e-5f);
  // Setting the intensity rebuilds the colour from those bytes, so a little precision is lost: 127
  // / 255 * 3 is about 1.494 rather than 1.5, and 63 / 255 * 3 about 0.741 rather than 0.75.
  EXPECT_NEAR(l->GetColor().g, 1.494f, 1e-3f);
  EXPECT_NEAR(l->GetColor().b, 0.741f, 1e-3f);
  EXPECT_EQ(l->GetColor().a, 0.25f) << "alpha is never packed";
  // A new colour keeps the intensity.
  l->SetProperty(Symbol("color"), DataNode(0x0000FF));
  // Pure red packs as 1, 0, 0 and is scaled by the intensity of 3 that was already there, so red
  // comes out as 3 and not 1.
  EXPECT_NEAR(l->GetColor().r, 3.0f, 1e-5f);
  EXPECT_EQ(l->GetColor().g, 0.0f);
  EXPECT_EQ(Prop(l, "intensity"), DataNode(3.0f));
}

TEST_F(EnvTest, LightsSharingAnOwnerShareItsColour) {
  RndLight* owner = Make<RndLight>("owner");
  RndLight* a = Make<RndLight>("a");
  RndLight* b = Make<RndLight>("b");
  a->SetProperty(Symbol("color_owner"), DataNode(static_cast<Cvn::Object*>(owner)));
  b->SetColorOwner(owner);
  // The write goes to the shared owner, so b sees it too, while the colour stored in a itself
  // stays white.
  a->SetColor(Cvn::Color(0, 0, 1, 1));
  EXPECT_EQ(b->GetColor(), Cvn::Color(0, 0, 1, 1));
  EXPECT_EQ(owner->GetColor(), Cvn::Color(0, 0, 1, 1));
  // Each still saves its own, unused colour.
  MemStream s;
  a->Save(s);
  Rewind(s);
  RndLight* back = Make<RndLight>("back");
  back->Load(s);
  EXPECT_EQ(back->ColorOwner(), owner);
  // Without the owner, the light shows the colour that was saved for a itself, not the blue that
  // was set through it.
  back->SetColorOwner(nullptr);
  EXPECT_EQ(back->GetColor(), Cvn::Color(1, 1, 1, 1));
  // The owner replaced by a non-light, or deleted: its own owner again.
  b->Replace(owner, Make<RndEnviron>("env"));
  EXPECT_EQ(b->ColorOwner(), b);
  // a still points at the owner when it is deleted, so it must let go and become its own owner.
  delete owner;
  EXPECT_EQ(a->ColorOwner(), a);
  a->SetProperty(Symbol("color_owner"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  EXPECT_EQ(a->ColorOwner(), a);
}

TEST_F(EnvTest, TheSoftnessTermsFollowTheConeSoftness) {
  RndLight* l = Make<RndLight>("l");
  struct Case {
    float softness, start, end;
  } cases[] = {{0.0005f, 0, 0}, {0.001f, 0, 0}, {2, -0.5f, 0.5f}, {0.5f, -2, 2}};
  for (const Case& c : cases) {
    l->SetProperty(Symbol("softness"), DataNode(c.softness));
    EXPECT_EQ(l->SoftStart(), c.start) << c.softness;
    EXPECT_EQ(l->SoftEnd(), c.end) << c.softness;
  }
  RndLight* copy = Make<RndLight>("copy");
  copy->Copy(l, Cvn::Object::kCopyFull);
  // The last case left a softness of 0.5, hence 2; the copy must carry the terms along with the
  // softness.
  EXPECT_EQ(copy->SoftEnd(), 2.0f);
}

namespace {
// Lays out one revision of a light by hand. The 9.0f values fill places that only older revisions
// have, so a loader that misreads the layout puts a 9 where a checked value belongs. The type is a
// parameter so that a bad one can be written.
std::string LightBytes(uint32_t rev, int32_t type = 0) {
  MemStream s;
  s << rev;
  if (rev > 3) ObjectPart(s);
  TransPart(s, Vector3(1, 2, 3));
  s << Cvn::Color(0.5f, 0.25f, 1, 1);
  if (rev < 2) {
    for (int i = 0; i < 8; i++) s << 9.0f;
  }
  if (rev < 3) s << 9.0f << 9.0f;
  s << 250.0f;
  if (rev < 3) s << 9.0f << 9.0f << 9.0f;
  // Revision 0 has no type and stays directional; from revision 1 on, the default 0 written here
  // loads as a point light.
  if (rev > 0) s << type;
  if (rev > 11) s << 40.0f;
  if (rev >= 6) s << false << true;
  // The first two are the top and bottom radius. The third is the softness, so 4 should appear as
  // a soft end of 0.25.
  if (rev > 6) s << 1.0f << 2.0f << 4.0f << 5.0f;
  if (rev > 7) s << "tex";
  // Revision 9 holds a counted list of names and revision 8 a single one. Later revisions have
  // neither, so the owner name follows the texture directly.
  if (rev == 9) s << int32_t(2) << "a" << "b";
  if (rev == 8) s << "a";
  if (rev > 10) s << "owner";
  if (rev > 12) {
    Transform t;
    t.Reset();
    t.v.Set(0, 0, 7);
    s << t;
  }
  if (rev > 13) s << true;
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
}  // namespace

TEST_F(EnvTest, LightsOfEveryRevisionLoad) {
  RndLight* owner = Make<RndLight>("owner");
  Make<RndTex>("tex");
  for (uint32_t rev = 0; rev <= 14; rev++) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    std::string bytes = LightBytes(rev);
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    Rewind(s);
    RndLight* l = Make<RndLight>("l");
    l->Load(s);
    EXPECT_EQ(s.Tell(), s.BufferSize()) << "every field of the revision is read, and no more";
    EXPECT_FALSE(s.Fail());
    ExpectVec(l->LocalXfm().v, 1, 2, 3);
    EXPECT_EQ(l->Range(), 250.0f);
    EXPECT_EQ(l->GetType(), rev > 0 ? RndLight::kPoint : RndLight::kDirectional);
    EXPECT_EQ(l->FalloffStart(), rev > 11 ? 40.0f : 0.0f);
    // The stream stores false from revision 6 on; before that the default of true remains.
    EXPECT_EQ(l->AnimateColorFromPreset(), rev < 6);
    EXPECT_EQ(l->TopRadius(), rev > 6 ? 1.0f : 0.0f);
    EXPECT_EQ(l->BotRadius(), rev > 6 ? 2.0f : 30.0f);
    EXPECT_EQ(l->SoftEnd(), rev > 6 ? 0.25f : 0.0f);
    EXPECT_EQ(l->Texture() != nullptr, rev > 7);
    EXPECT_EQ(l->ColorOwner(), rev > 10 ? owner : l) << "older files keep the light its own owner";
    EXPECT_EQ(l->TextureXfm().v.z, rev > 12 ? 7.0f : 0.0f);
    EXPECT_EQ(l->OnlyProjection(), rev > 13);
    // From revision 11 on, the colour would be read from the owner, which is still white. Clearing
    // it shows the light's own stored colour.
    l->SetColorOwner(nullptr);
    EXPECT_EQ(l->GetColor(), Cvn::Color(0.5f, 0.25f, 1, 1));
    delete l;
  }
}

TEST_F(EnvTest, ADamagedLightLoadsWithNotices) {
  Make<RndLight>("owner");
  NoticeCatcher notices;
  // Type 77 is not a known one, so the light falls back to directional and a notice reports the
  // number. Loading carries on after it, which is why the missing texture is reported as well.
  std::string bytes = LightBytes(14, 77);
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  Rewind(s);
  RndLight* l = Make<RndLight>("l");
  l->Load(s);
  EXPECT_EQ(l->GetType(), RndLight::kDirectional);
  EXPECT_TRUE(notices.Saw("no light type 77"));
  EXPECT_TRUE(notices.Saw("tex")) << "the texture it names is not there";
  // Cut short: the fields read so far stand, nothing more is read.
  MemStream cut;
  cut.Write(bytes.data(), 40);
  Rewind(cut);
  RndLight* c = Make<RndLight>("c");
  c->Load(cut);
  EXPECT_TRUE(cut.Fail());
  // The stream failed before an owner was taken from it, so the light keeps the state it was made
  // with and owns its own colour.
  EXPECT_EQ(c->ColorOwner(), c);
}

TEST_F(EnvTest, CopyingALightSharesOrTakesItsColour) {
  RndLight* owner = Make<RndLight>("owner");
  owner->SetColor(Cvn::Color(0, 1, 0, 1));
  RndLight* src = Make<RndLight>("src");
  src->SetColor(Cvn::Color(1, 0, 0, 1));  // its own, before sharing
  src->SetColorOwner(owner);
  src->SetRange(12);
  src->SetProperty(Symbol("only_projection"), DataNode(1));
  // A full copy stands alone with the source's own red, unlike an environment, which takes its
  // owner's values. The other two point at the shared owner. The content-only copy also leaves the
  // range at its default of 1000.
  struct Case {
    Cvn::Object::CopyType type;
    RndLight* owner;  // null: the copy itself
    float range;
  } cases[] = {{Cvn::Object::kCopyFull, nullptr, 12},
               {Cvn::Object::kCopyShared, owner, 12},
               {Cvn::Object::kCopyContentOnly, owner, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    RndLight* copy = Make<RndLight>("copy");
    copy->Copy(src, c.type);
    EXPECT_EQ(copy->ColorOwner(), c.owner ? c.owner : copy);
    EXPECT_EQ(copy->Range(), c.range);
    // None of the three copy types carries the projection setting over, although it is on in the
    // source.
    EXPECT_FALSE(copy->OnlyProjection());
    if (!c.owner) EXPECT_EQ(copy->GetColor(), Cvn::Color(1, 0, 0, 1)) << "the source's own colour";
    delete copy;
  }
  // A source that is its own owner, copied content-only, leaves the copy its own owner.
  src->SetColorOwner(nullptr);
  RndLight* copy = Make<RndLight>("copy");
  copy->Copy(src, Cvn::Object::kCopyContentOnly);
  // Pointing at src here would tie the copy to a light that was not sharing its colour, so the
  // copy keeps itself as owner.
  EXPECT_EQ(copy->ColorOwner(), copy);
}
