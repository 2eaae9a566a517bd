// Composite characters in a show: parts found by name, the poll's upright stance, hi-hat bone
// and forced polls, the snap to its own place, the instrument offered, and textures converted to
// the platform's compressed form.
#include <gtest/gtest.h>

#include "CompositeTestUtil.h"
#include "character/CharServoBone.h"
#include "character/OutfitLoader.h"
#include "character/Waypoint.h"
#include "math/Rot.h"
#include "render/Bitmap.h"

namespace {

// Puts a single character through calls a running show would make, mostly on mChar from the shared
// fixture, which this class extends with nothing. A test first makes objects under the names the
// character looks up, then sends a script message or calls a method, and reads the result back
// from those objects. Order matters in the poll test: the servo has to be joined to the main
// driver before Enter and Poll, because the hi-hat position is written into the servo's channel.
class CompositeLifeTest : public CompositeTest {};

TEST_F(CompositeLifeTest, PartsAreFoundByNameAndForgottenWhenTheyGo) {
  CharDriver* face = Make<CharDriver>("expression.drv");
  CharDriver* add = Make<CharDriver>("main_add.drv");
  OutfitLoader* loader = Make<OutfitLoader>("OutfitLoader.outfit");
  // A decoy of the same class, so the lookups below must go by name and not take whichever
  // CharDriver comes first.
  Make<CharDriver>("other.drv");
  EXPECT_EQ(mChar->FaceDriver(), face);
  EXPECT_EQ(mChar->AddDriver(), add);
  EXPECT_EQ(mChar->GetOutfitLoader(), loader);
  EXPECT_FALSE(mChar->HasAddDriver()) << "an add driver without clips";
  // The deleted parts must read as null afterwards instead of leaving dangling pointers, while the
  // surviving add driver is still found.
  delete face;
  delete loader;
  EXPECT_EQ(mChar->FaceDriver(), nullptr);
  EXPECT_EQ(mChar->GetOutfitLoader(), nullptr);
  EXPECT_EQ(mChar->AddDriver(), add);
  ASSERT_NE(mChar->TeleportWaypoint(), nullptr);
  EXPECT_FLOAT_EQ(mChar->TeleportWaypoint()->Radius(), 6);
  // 0.2617994 radians is 15 degrees (pi / 12).
  EXPECT_NEAR(mChar->TeleportWaypoint()->AngRadius(), 0.2617994f, 1e-6f);
  Send(mChar, {S("set_abs_regulate"), 0});
  EXPECT_EQ(mChar->TeleportWaypoint()->Property(Symbol("strict_radius_delta"), true)->Float(), 0);
  Send(mChar, {S("set_abs_regulate"), 1});
  EXPECT_EQ(mChar->TeleportWaypoint()->Property(Symbol("strict_radius_delta"), true)->Float(), 14);
}

TEST_F(CompositeLifeTest, SyncWaypointSnapsUprightToItsOwnPlace) {
  Transform tilted;
  tilted.Reset();
  tilted.v.Set(3, 4, 5);
  // The 0.3 about x tips the z axis, leaving m.z.z near cos 0.3 = 0.955, far outside the 1e-5
  // tolerance below unless the snap rights it.
  MakeRotMatrix(Vector3(0.3f, 0, 0.5f), tilted.m, false);
  mChar->SetLocalXfm(tilted);
  Send(mChar, {S("sync_waypoint")});
  const Transform& w = mChar->TeleportWaypoint()->LocalXfm();
  EXPECT_FLOAT_EQ(w.v.x, 3);
  EXPECT_FLOAT_EQ(w.v.z, 5);
  EXPECT_NEAR(w.m.z.z, 1, 1e-5f) << "upright";
  EXPECT_NEAR(mChar->WorldXfm().m.z.z, 1, 1e-5f);
  EXPECT_TRUE(mChar->Teleported());
}

TEST_F(CompositeLifeTest, APollStandsTheCharacterUpAndADrummerHoldsItsHiHat) {
  CharDriver* main = Make<CharDriver>("main.drv");
  CharServoBone* servo = Make<CharServoBone>("bone.servo");
  // The servo gets this one channel, so the pointer FindPtr returns later is the place where the
  // poll writes the hi-hat position.
  servo->AddBones(std::vector<CharBones::Bone>{CharBones::Bone(Symbol("bone_hihat_pos.pos"))});
  main->SetBones(servo);
  ASSERT_EQ(mChar->BoneServo(), servo);
  mChar->SetType(Symbol("drum"));
  mChar->Enter();
  Transform tilted;
  tilted.Reset();
  MakeRotMatrix(Vector3(0.4f, 0, 0), tilted.m, false);
  mChar->SetLocalXfm(tilted);
  mChar->Poll();
  EXPECT_NEAR(mChar->LocalXfm().m.z.z, 1, 1e-5f);
  const Vector3* hihat = static_cast<const Vector3*>(servo->FindPtr(Symbol("bone_hihat_pos.pos")));
  ASSERT_NE(hihat, nullptr);
  EXPECT_FLOAT_EQ(hihat->x, -17.972454f);
  EXPECT_FLOAT_EQ(hihat->z, 36.100765f);
  // Hidden, it is still animated with force_poll, and stays hidden.
  mChar->SetShowing(false);
  mChar->SetProperty(Symbol("force_poll"), DataNode(1));
  mChar->Poll();
  EXPECT_FALSE(mChar->Showing());
  // A drummer without the channel polls on.
  CompositeCharacter* bare = MakeRoot<CompositeCharacter>("bare_drum");
  bare->SetType(Symbol("drum"));
  bare->Poll();
}

TEST_F(CompositeLifeTest, TheValidInstrumentIsTheFirstOutfitThatIsNotNone) {
  EXPECT_EQ(Send(mChar, {S("valid_instrument"), S("drum")}).Sym(), Symbol()) << "no loader";
  OutfitLoader* loader = Make<OutfitLoader>("OutfitLoader.outfit");
  loader->SetType(Symbol("look"));
  EXPECT_EQ(Send(mChar, {S("valid_instrument"), S("drum")}).Sym(), Symbol("kit_jazz"));
  // Taken by reference so the loader's own entries are renamed; a copy would leave the legs
  // category with an outfit still to offer.
  for (OutfitLoader::Outfit& o : loader->FindCategory(Symbol("legs"), false)->mOutfits) o.mName = Symbol("none");
  EXPECT_EQ(Send(mChar, {S("valid_instrument"), S("legs")}).Sym(), Symbol());
  EXPECT_EQ(Send(mChar, {S("valid_instrument"), S("hats")}).Sym(), Symbol());
  EXPECT_EQ(Send(mChar, {S("hit")}).Int(), 0);
}

TEST_F(CompositeLifeTest, DeepTexturesBecomeOpaqueCompressedImages) {
  auto image = [this](const char* name, int w, int h, int bpp) {
    RndBitmap b;
    b.Create(w, h, 0, bpp, 0, nullptr, nullptr, nullptr);
    for (int y = 0; y < h; y++) {
      // Red alternates between 4 by 4 cells: x = 4, y = 0 gives 200, and x = 4, y = 4 gives 10.
      // Alpha is 90, so the 255 expected later can't come from the source.
      for (int x = 0; x < w; x++) b.SetPixelColor(x, y, (x / 4 + y / 4) % 2 ? 200 : 10, 60, 120, 90);
    }
    RndTex* t = Make<RndTex>(name);
    t->SetBitmap(b, "", true);
    return t;
  };
  RndTex* deep = image("deep.tex", 32, 16, 32);
  RndTex* narrow = image("narrow.tex", 8, 32, 32);
  RndTex* indexed = image("indexed.tex", 32, 32, 8);
  mChar->CompressTextures();
  EXPECT_EQ(deep->Bitmap().Bpp(), 4);
  EXPECT_EQ(deep->Bitmap().Order(), 0x48);
  // Steps of 3 land on different offsets within the 4 pixel cells (0, 3, 6, 9 fall on 0, 3, 2, 1),
  // so cell edges are sampled too.
  for (int y = 0; y < 16; y += 3) {
    for (int x = 0; x < 32; x += 3) {
      uint8_t r, g, b, a;
      deep->Bitmap().PixelColor(x, y, r, g, b, a);
      EXPECT_EQ(a, 255);
      EXPECT_NEAR(r, (x / 4 + y / 4) % 2 ? 200 : 10, 8) << x << ", " << y;
      EXPECT_NEAR(b, 120, 8);
    }
  }
  EXPECT_EQ(narrow->Bitmap().Bpp(), 32) << "under 16 pixels wide";
  EXPECT_EQ(indexed->Bitmap().Bpp(), 8);
}

}  // namespace
