// Camera, light and environment animations: field of view, light colour, ambient colour, fog
// colour and fog range written into their targets (and into colour and ambient-and-fog owners),
// copying keys, copy types, the prints and the stored records of every revision.
#include <gtest/gtest.h>

#include <cmath>

#include "AnimTestUtil.h"
#include "render/CamAnim.h"
#include "render/EnvAnim.h"
#include "render/LightAnim.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"

namespace {
using CamLightEnvAnimTest = AnimSceneTest;

// The string is built with an explicit length because the saved stream holds zero bytes; from the
// pointer alone it would end at the first of them, and two different records could compare equal.
template <class T>
std::string Bytes(T* o) {
  MemStream s;
  o->Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
}  // namespace

// SetFrame blends from the camera's present angle towards the keyed one, so the calls below build
// on each other. With no camera set, the first one leaves the angle at 1.
TEST_F(CamLightEnvAnimTest, TheFieldOfViewKeepsTheNearAndFarPlanes) {
  RndCam* cam = Make<RndCam>("cam");
  cam->SetFrustum(2, 500, 1);
  auto* anim = Make<RndCamAnim>("cam.anim");
  anim->FovKeys().Add(0.5f, 0, false);
  anim->FovKeys().Add(1.0f, 10, false);
  anim->SetFrame(5, 1);
  EXPECT_EQ(cam->YFov(), 1) << "no camera, nothing written";
  anim->SetCam(cam);
  // The keys run from 0.5 at frame 0 to 1.0 at frame 10, which gives 0.75 at frame 5. A blend of
  // 0.5 goes half of the way there from 1: 1 + (0.75 - 1) * 0.5 = 0.875.
  anim->SetFrame(5, 0.5f);
  EXPECT_FLOAT_EQ(cam->YFov(), 0.875f);
  anim->SetFrame(5, 1);
  EXPECT_FLOAT_EQ(cam->YFov(), 0.75f);
  EXPECT_EQ(cam->NearPlane(), 2);
  EXPECT_EQ(cam->FarPlane(), 500);
  EXPECT_EQ(anim->EndFrame(), 10);
  // SetKey records the camera's present angle. Frame 10 already has a key, so that key is
  // replaced: the count stays at 2 and its value goes from 1.0 to 0.75.
  anim->SetKey(10);
  EXPECT_EQ(anim->FovKeys().size(), 2u);
  EXPECT_FLOAT_EQ(anim->FovKeys()[1].value, 0.75f);
  // Searching backwards from position 0 can match at the very start or not at all, so this asks
  // whether the print begins with the text; what follows "frame:" is left open.
  EXPECT_EQ(Printed(anim).rfind("   cam: cam\n   keysOwner: cam.anim\n   fovKeys: (size:2)\n0\t(frame:", 0), 0u);
}

TEST_F(CamLightEnvAnimTest, CameraAnimationRevisions) {
  RndCam* cam = Make<RndCam>("cam");
  auto* anim = Make<RndCamAnim>("a.anim");
  anim->SetCam(cam);
  anim->FovKeys().Add(0.7f, 3, false);
  const std::string saved = Bytes(anim);
  // The expected record is put together by hand, so a change in the order or width of a field
  // shows up here even if Save and Load still agree with each other. Target and key owner are
  // stored by name, and an animation that owns its keys stores its own name.
  MemStream want;
  want << uint32_t(2);
  Cvn::Object().Save(want);
  want << uint32_t(4) << 0.0f << int32_t(0) << "cam" << uint32_t(1) << 0.7f << 3.0f << "a.anim";
  EXPECT_EQ(saved, std::string(want.Buffer(), size_t(want.BufferSize())));

  // All three streams hold an angle of 1.5. For revisions 0 and 1 the load turns it into 2 *
  // atan(0.75 * tan(1.5 / 2)), about 1.2197; revision 2 takes it as it is.
  for (uint32_t rev = 0; rev <= 2; rev++) {
    SCOPED_TRACE(rev);
    MemStream s;
    s << rev;
    // The object part entered the camera record with revision 1; writing it for revision 0 would
    // shift all the fields behind it.
    if (rev > 0) Cvn::Object().Save(s);
    s << uint32_t(4) << 0.0f << int32_t(0) << "cam" << uint32_t(1) << 1.5f << 3.0f << "";
    auto* b = Make<RndCamAnim>("b.anim");
    b->Load(Rewound(s));
    // The loader has to use up exactly the bytes its revision wrote. One field too many or too few
    // would go unseen in the values but upset whatever follows in a longer stream.
    EXPECT_EQ(s.Tell(), s.BufferSize());
    EXPECT_EQ(b->Cam(), cam);
    EXPECT_EQ(b->KeysOwner(), b);
    // Before revision 2 the stored angle was the horizontal one of a 4:3 screen.
    EXPECT_NEAR(b->FovKeys()[0].value, rev < 2 ? 1.2197f : 1.5f, 1e-4f);
    // Deleted in each pass, so that the next revision loads into a fresh object of the same name
    // and not over leftover keys.
    delete b;
  }
}

TEST_F(CamLightEnvAnimTest, LightColoursBlendFromTheColourOwner) {
  RndLight* light = Make<RndLight>("light");
  RndLight* owner = Make<RndLight>("owner");
  auto* anim = Make<RndLightAnim>("light.anim");
  anim->SetLight(light);
  anim->ColorKeys().Add(Cvn::Color(1, 0, 0, 1), 0, false);
  anim->ColorKeys().Add(Cvn::Color(0, 0, 1, 1), 10, false);
  // Frame 5 lies halfway between red and blue, and at full blend the light takes that mix as it
  // is: (0.5, 0, 0.5, 1).
  anim->SetFrame(5, 1);
  EXPECT_EQ(light->GetColor(), Cvn::Color(0.5f, 0, 0.5f, 1));

  owner->SetColor(Cvn::Color(0, 1, 0, 0));
  light->SetColorOwner(owner);
  // Half a blend from the owner's (0, 1, 0, 0) towards the red key (1, 0, 0, 1) gives 0.5 in red,
  // green and alpha. Starting from the light's own purple would leave blue in the result.
  anim->SetFrame(0, 0.5f);
  EXPECT_EQ(owner->GetColor(), Cvn::Color(0.5f, 0.5f, 0, 0.5f)) << "from and into the owner's colour";
  EXPECT_EQ(light->GetColor(), owner->GetColor());
  // Without its owner the light shows its own colour again, still (0.5, 0, 0.5, 1) because the
  // blend went into the owner. SetKey records this colour, and the new key at frame 20 moves the
  // end frame on from 10.
  light->SetColorOwner(nullptr);
  anim->SetKey(20);
  EXPECT_EQ(anim->ColorKeys().back().value, Cvn::Color(0.5f, 0, 0.5f, 1));
  EXPECT_EQ(anim->EndFrame(), 20);
}

// The source has no keys of its own and shares the owner's, so the copy must follow that link. The
// receiver starts out sharing the same owner: were it not detached first, the scaled keys would
// land in the owner's list.
TEST_F(CamLightEnvAnimTest, CopyKeysScalesEveryComponentAndDetaches) {
  auto* src = Make<RndLightAnim>("src.anim");
  auto* owner = Make<RndLightAnim>("owner.anim");
  owner->ColorKeys().Add(Cvn::Color(1, 0.5f, 0.25f, 1), 4, false);
  src->SetKeysOwner(owner);
  auto* anim = Make<RndLightAnim>("anim.anim");
  anim->SetKeysOwner(owner);
  // A factor of 0.5 halves alpha along with the colour, so (1, 0.5, 0.25, 1) becomes (0.5, 0.25,
  // 0.125, 0.5); the frame, 4, is not scaled.
  EXPECT_EQ(Send(anim, {S("copy_keys"), DataNode(static_cast<Cvn::Object*>(src)), 0.5f}).Int(), 0);
  EXPECT_EQ(anim->KeysOwner(), anim);
  ASSERT_EQ(anim->ColorKeys().size(), 1u);
  EXPECT_EQ(anim->ColorKeys()[0].value, Cvn::Color(0.5f, 0.25f, 0.125f, 0.5f));
  EXPECT_EQ(anim->ColorKeys()[0].frame, 4);
  EXPECT_EQ(owner->ColorKeys()[0].value.r, 1) << "the source's keys are left";

  NoticeCatcher notices;
  // The directory is an object but no light animation. The factor of 2 would have raised red from
  // 0.5 to 1, so an unchanged 0.5 shows that the refusal comes before any key is touched.
  Send(anim, {S("copy_keys"), DataNode(static_cast<Cvn::Object*>(mDir)), 2.0f});
  EXPECT_TRUE(notices.Saw("no light animation"));
  EXPECT_EQ(anim->ColorKeys()[0].value.r, 0.5f);
}

TEST_F(CamLightEnvAnimTest, LightAnimationRevisions) {
  RndLight* light = Make<RndLight>("light");
  auto* anim = Make<RndLightAnim>("a.anim");
  anim->SetLight(light);
  anim->ColorKeys().Add(Cvn::Color(1, 1, 0, 1), 2, false);
  MemStream want;
  want << uint32_t(2);
  Cvn::Object().Save(want);
  want << uint32_t(4) << 0.0f << int32_t(0) << "light" << uint32_t(1) << Cvn::Color(1, 1, 0, 1) << 2.0f << "a.anim";
  EXPECT_EQ(Bytes(anim), std::string(want.Buffer(), size_t(want.BufferSize())));
  EXPECT_EQ(Printed(anim).rfind("   light: light\n   keysOwner: a.anim\n   colorKeys: (size:1)\n0\t(frame:", 0), 0u);

  for (uint32_t rev = 0; rev <= 2; rev++) {
    SCOPED_TRACE(rev);
    MemStream s;
    s << rev;
    // Light animations got their object part with revision 2, one later than camera animations.
    if (rev > 1) Cvn::Object().Save(s);
    s << uint32_t(4) << 0.0f << int32_t(0) << "light";
    // Revision 0 has one more key list on either side of the colour keys. Both must be read past
    // and dropped: the key that stays is the one at frame 3, not the one at frame 9.
    if (rev == 0) s << uint32_t(1) << Cvn::Color() << 9.0f;
    s << uint32_t(1) << Cvn::Color(0, 1, 0, 1) << 3.0f;
    if (rev == 0) s << uint32_t(0);
    s << "a.anim";
    auto* b = Make<RndLightAnim>("b.anim");
    b->Load(Rewound(s));
    EXPECT_EQ(s.Tell(), s.BufferSize());
    EXPECT_EQ(b->Light(), light);
    EXPECT_EQ(b->KeysOwner(), anim);
    // The owner is dropped before the keys are looked at, so that the key at frame 3 is known to
    // come from the stream and not from a.anim, whose key is at frame 2.
    b->SetKeysOwner(nullptr);
    ASSERT_EQ(b->ColorKeys().size(), 1u);
    EXPECT_EQ(b->ColorKeys()[0].frame, 3);
    delete b;
  }
}

TEST_F(CamLightEnvAnimTest, EnvironmentsTakeAmbientAndFogIntoTheirOwner) {
  RndEnviron* env = Make<RndEnviron>("env");
  RndEnviron* owner = Make<RndEnviron>("owner");
  auto* anim = Make<RndEnvAnim>("env.anim");
  anim->SetEnviron(env);
  env->SetAmbientColor(Cvn::Color(0, 0, 0, 0.25f));
  env->SetFogColor(Cvn::Color(0, 0, 0, 0.25f));
  env->SetFogRange(0, 100);
  anim->AmbientColorKeys().Add(Cvn::Color(1, 1, 1, 1), 0, false);
  anim->FogColorKeys().Add(Cvn::Color(1, 0, 0, 1), 0, false);
  anim->FogRangeKeys().Add(Vector2(10, 50), 30, false);
  EXPECT_EQ(anim->EndFrame(), 0) << "fog range keys do not count";
  // The fog range has a single key, at frame 30, and it holds for frame 0 as well: half a blend
  // from (0, 100) towards (10, 50) gives (5, 75). Fog alpha goes from 0.25 to 0.625 on its way to
  // 1.
  anim->SetFrame(0, 0.5f);
  EXPECT_EQ(env->AmbientColor(), Cvn::Color(0.5f, 0.5f, 0.5f, 0.25f)) << "the ambient alpha stays";
  EXPECT_EQ(env->FogColor(), Cvn::Color(0.5f, 0, 0, 0.625f)) << "the fog alpha moves";
  EXPECT_EQ(env->FogStart(), 5);
  EXPECT_EQ(env->FogEnd(), 75);
  // SetKey adds a key to all three lists from what the environment now holds. The end frame
  // becomes 40 through the two colour lists, since range keys do not count.
  anim->SetKey(40);
  EXPECT_EQ(anim->EndFrame(), 40);
  EXPECT_EQ(anim->FogRangeKeys().back().value, Vector2(5, 75));
  EXPECT_EQ(anim->AmbientColorKeys().back().value.a, 0.25f) << "recorded with its alpha";

  env->SetAmbientFogOwner(owner);
  // With an owner set, a full blend writes the keyed values into it. Frame 0 still lies before the
  // first range key, so the fog ends at 50.
  anim->SetFrame(0, 1);
  EXPECT_EQ(owner->FogColor(), Cvn::Color(1, 0, 0, 1));
  EXPECT_EQ(owner->FogEnd(), 50);
  EXPECT_EQ(owner->AmbientColor().r, 1);
  EXPECT_EQ(Printed(anim).rfind("   environ: env\n   keysOwner: env.anim\n   ambientColorKeys: (size:2)\n", 0), 0u);
  EXPECT_NE(Printed(anim).find("\n   fogColorKeys: (size:2)\n"), std::string::npos);
  EXPECT_NE(Printed(anim).find("\n   fogRangeKeys: (size:2)\n"), std::string::npos);
}

TEST_F(CamLightEnvAnimTest, CopyTypesOfTheThree) {
  auto* camOwner = Make<RndCamAnim>("cam.owner");
  camOwner->FovKeys().Add(1, 1, false);
  auto* camSharer = Make<RndCamAnim>("cam.sharer");
  camSharer->SetKeysOwner(camOwner);
  auto* envOwner = Make<RndEnvAnim>("env.owner");
  envOwner->FogColorKeys().Add(Cvn::Color(), 1, false);
  auto* envSharer = Make<RndEnvAnim>("env.sharer");
  envSharer->SetKeysOwner(envOwner);
  // The copies are checked on nameless objects on the stack, so the sharing seen below comes from
  // Copy alone and not from a lookup by name.
  RndCamAnim cam;
  cam.Copy(camSharer, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(cam.KeysOwner(), camOwner) << "type 2 from a sharer shares";
  RndEnvAnim env;
  env.Copy(envSharer, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(env.KeysOwner(), &env) << "not for environments: their type 2 copies";
  EXPECT_EQ(env.FogColorKeys().size(), 1u);
  // The copy takes envOwner, the animation that holds the keys, and not the envSharer it was
  // copied from, so sharing stays one link deep.
  env.Copy(envSharer, Cvn::Object::kCopyShared);
  EXPECT_EQ(env.KeysOwner(), envOwner);
  RndLightAnim light;
  light.Copy(&cam, Cvn::Object::kCopyShared);
  EXPECT_EQ(light.KeysOwner(), &light) << "another class: only the object and animatable parts";
}

TEST_F(CamLightEnvAnimTest, EnvironmentAnimationRevisions) {
  RndEnviron* env = Make<RndEnviron>("env");
  auto* anim = Make<RndEnvAnim>("a.anim");
  anim->SetEnviron(env);
  anim->AmbientColorKeys().Add(Cvn::Color(1, 0, 0, 1), 1, false);
  anim->FogColorKeys().Add(Cvn::Color(0, 1, 0, 1), 2, false);
  anim->FogRangeKeys().Add(Vector2(3, 4), 5, false);
  MemStream want;
  want << uint32_t(4);
  Cvn::Object().Save(want);
  // The ambient keys stand before the owner's name and the two fog lists after it. The lists
  // behind the name came with later revisions: fog colour with 2, fog range with 3.
  want << uint32_t(4) << 0.0f << int32_t(0) << "env" << uint32_t(1) << Cvn::Color(1, 0, 0, 1) << 1.0f << "a.anim";
  want << uint32_t(1) << Cvn::Color(0, 1, 0, 1) << 2.0f << uint32_t(1) << Vector2(3, 4) << 5.0f;
  EXPECT_EQ(Bytes(anim), std::string(want.Buffer(), size_t(want.BufferSize())));

  for (uint32_t rev = 0; rev <= 4; rev++) {
    SCOPED_TRACE(rev);
    MemStream s;
    s << rev;
    // For environment animations the object part starts at revision 4, so revisions 0 to 3 open
    // straight with the animatable fields.
    if (rev > 3) Cvn::Object().Save(s);
    s << uint32_t(4) << 0.0f << int32_t(0) << "env" << uint32_t(1) << Cvn::Color(1, 0, 0, 1) << 1.0f << "";
    if (rev > 1) s << uint32_t(1) << Cvn::Color(0, 1, 0, 1) << 2.0f;
    if (rev > 2) s << uint32_t(1) << Vector2(3, 4) << 5.0f;
    auto* b = Make<RndEnvAnim>("b.anim");
    b->Load(Rewound(s));
    EXPECT_EQ(s.Tell(), s.BufferSize());
    EXPECT_EQ(b->Environ(), env);
    EXPECT_EQ(b->KeysOwner(), b);
    EXPECT_EQ(b->AmbientColorKeys().size(), 1u);
    // A list the revision did not have must stay empty, and the loader must not try to read a
    // count for it.
    EXPECT_EQ(b->FogColorKeys().size(), rev > 1 ? 1u : 0u);
    EXPECT_EQ(b->FogRangeKeys().size(), rev > 2 ? 1u : 0u);
    delete b;
  }
}
