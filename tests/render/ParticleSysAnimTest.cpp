// Particle-system animations: keyed colours that keep their spread, ranges, blending, recording,
// the keys owner, every saved revision, copies and the printed form.
#include <gtest/gtest.h>

#include "ParticleTestUtil.h"
#include "platform/Debug.h"
#include "render/ParticleSysAnim.h"
#include "support/Messages.h"
#include "support/StringStream.h"
#include "util/MemStream.h"

namespace {
using Anim = RndParticleSysAnim;

// Every test starts from the same numbers: start colour bounds of 0.2 and 0.4 in red, green and
// blue, alpha 1 in both. The spread is therefore 0.2 a colour channel and 0 in alpha, and the
// expected colours below are worked out from it. The animation gets its system through the script
// message, so that handler is exercised as well.
class ParticleAnimTest : public ParticleTest {
 protected:
  ParticleAnimTest() {
    mSys = System("sys");
    mSys->SetStartColor(Cvn::Color(0.2f, 0.2f, 0.2f, 1), Cvn::Color(0.4f, 0.4f, 0.4f, 1));
    mAnim = Make<Anim>("anim");
    Send(mAnim, {S("set_particle_sys"), DataNode(static_cast<Cvn::Object*>(mSys))});
  }

  // The tolerance takes up the rounding of float sums such as 1 + (0.4 - 0.2), which need not come
  // out as exactly 1.2.
  void ExpectColor(const Cvn::Color& c, float r, float g, float b, float a) {
    EXPECT_NEAR(c.r, r, 1e-5);
    EXPECT_NEAR(c.g, g, 1e-5);
    EXPECT_NEAR(c.b, b, 1e-5);
    EXPECT_NEAR(c.a, a, 1e-5);
  }

  RndParticleSys* mSys;
  Anim* mAnim;
};
}  // namespace

TEST_F(ParticleAnimTest, AStartColourKeyKeepsTheSpreadBetweenTheBounds) {
  EXPECT_EQ(mAnim->AnimTarget(), mSys);
  mAnim->StartColorKeys().Add(Cvn::Color(1, 0, 0, 1), 0, true);
  // The key gives the low bound outright, and the high bound follows at its old distance: 1 + 0.2,
  // 0 + 0.2, 0 + 0.2, and alpha 1 + 0.
  mAnim->SetFrame(0, 1);
  ExpectColor(mSys->StartColorLow(), 1, 0, 0, 1);
  // Above 1 too: the spread stays.
  ExpectColor(mSys->StartColorHigh(), 1.2f, 0.2f, 0.2f, 1);
  EXPECT_EQ(mAnim->GetFrame(), 0);
}

TEST_F(ParticleAnimTest, ABlendMovesBothBoundsPartWay) {
  mAnim->StartColorKeys().Add(Cvn::Color(1, 0, 0, 1), 0, true);
  // Half way from 0.2 to the key's 1 is 0.6 and from 0.2 to 0 is 0.1. The high bound lands 0.2
  // above each, so a blend keeps the spread too.
  mAnim->SetFrame(0, 0.5f);
  ExpectColor(mSys->StartColorLow(), 0.6f, 0.1f, 0.1f, 1);
  ExpectColor(mSys->StartColorHigh(), 0.8f, 0.3f, 0.3f, 1);
  mAnim->LifeKeys().Add(Vector2(200, 300), 0, true);
  // The life starts at (100, 100), so half way to (200, 300) is (150, 200). The colour key plays
  // again here and moves the colours further, which is why only the life is checked.
  mAnim->SetFrame(0, 0.5f);
  EXPECT_EQ(mSys->Life(), Vector2(150, 200));
}

TEST_F(ParticleAnimTest, OnlyTheKeyedParametersChange) {
  mAnim->LifeKeys().Add(Vector2(10, 20), 0, true);
  mAnim->LifeKeys().Add(Vector2(30, 40), 10, true);
  // Frame 5 lies midway between the keys at 0 and 10, giving (20, 30). The lists without keys must
  // leave their parameters at the values the system already had, not reset them.
  mAnim->SetFrame(5, 1);
  EXPECT_EQ(mSys->Life(), Vector2(20, 30));
  EXPECT_EQ(mSys->EmitRate(), Vector2(1, 1));
  EXPECT_EQ(mSys->Speed(), Vector2(1, 1));
  EXPECT_EQ(mSys->StartSize(), Vector2(1, 1));
  ExpectColor(mSys->StartColorLow(), 0.2f, 0.2f, 0.2f, 1);
  ExpectColor(mSys->EndColorLow(), 1, 1, 1, 1);
  // Every list keyed: each reaches its setter.
  mAnim->EndColorKeys().Add(Cvn::Color(0, 0, 1, 0), 0, true);
  mAnim->EmitRateKeys().Add(Vector2(2, 3), 0, true);
  mAnim->SpeedKeys().Add(Vector2(4, 5), 0, true);
  mAnim->StartSizeKeys().Add(Vector2(6, 7), 0, true);
  mAnim->SetFrame(0, 1);
  ExpectColor(mSys->EndColorLow(), 0, 0, 1, 0);
  EXPECT_EQ(mSys->EmitRate(), Vector2(2, 3));
  EXPECT_EQ(mSys->Speed(), Vector2(4, 5));
  EXPECT_EQ(mSys->StartSize(), Vector2(6, 7));
}

TEST_F(ParticleAnimTest, TheEndFrameIsTheLastKeyOfAnyList) {
  EXPECT_EQ(mAnim->EndFrame(), 0);
  mAnim->StartColorKeys().Add(Cvn::Color(), 10, true);
  mAnim->SpeedKeys().Add(Vector2(), 25, true);
  // The end is the largest last frame over the lists, 25 against 10, whichever list holds it.
  EXPECT_EQ(mAnim->EndFrame(), 25);
}

TEST_F(ParticleAnimTest, SetKeyRecordsTheSystemsParameters) {
  mSys->SetEmitRate(3, 4);
  // One key is added to each list at the frame given. A colour key holds a single colour, the low
  // bound; the spread stays in the system.
  mAnim->SetKey(12);
  ASSERT_EQ(mAnim->EmitRateKeys().size(), 1u);
  EXPECT_EQ(mAnim->EmitRateKeys()[0].value, Vector2(3, 4));
  EXPECT_EQ(mAnim->EmitRateKeys()[0].frame, 12);
  ExpectColor(mAnim->StartColorKeys()[0].value, 0.2f, 0.2f, 0.2f, 1);
  EXPECT_EQ(mAnim->LifeKeys().size(), 1u);
  // The same frame again takes the key over.
  mSys->SetEmitRate(5, 6);
  mAnim->SetKey(12);
  ASSERT_EQ(mAnim->EmitRateKeys().size(), 1u);
  EXPECT_EQ(mAnim->EmitRateKeys()[0].value, Vector2(5, 6));
  // Without a system: nothing beyond the frame.
  Anim* none = Make<Anim>("none");
  // Recording needs a system to read from, so no key appears, but SetFrame must still store the
  // frame.
  none->SetKey(1);
  none->SetFrame(3, 1);
  EXPECT_TRUE(none->LifeKeys().empty());
  EXPECT_EQ(none->GetFrame(), 3);
}

TEST_F(ParticleAnimTest, ABorrowingAnimationPlaysItsOwnersKeysOnItsOwnSystem) {
  Anim* owner = Make<Anim>("owner");
  owner->SpeedKeys().Add(Vector2(9, 9), 0, true);
  mAnim->SetKeysOwner(owner);
  mAnim->SetFrame(0, 1);
  EXPECT_EQ(mSys->Speed(), Vector2(9, 9));
  // The owner has no system of its own, so the speed above can only have been set through the
  // borrower.
  EXPECT_EQ(owner->ParticleSys(), nullptr);
  // The owner deleted: the animation plays its own keys again.
  delete owner;
  EXPECT_EQ(mAnim->KeysOwner(), mAnim);
  // Replaced by another class: its own again; by another animation: that one's keys owner.
  Anim* a = Make<Anim>("a");
  Anim* b = Make<Anim>("b");
  a->SetKeysOwner(b);
  mAnim->SetKeysOwner(a);
  // The second animation owns its keys, so following it to its keys owner ends at that animation
  // itself.
  mAnim->Replace(a, b);
  EXPECT_EQ(mAnim->KeysOwner(), b);
  // A particle system is no animation and cannot lend keys, so the borrower falls back to itself.
  mAnim->Replace(b, mSys);
  EXPECT_EQ(mAnim->KeysOwner(), mAnim);
}

namespace {
// An animation's stored form at a revision, every list holding one key.
std::string WriteAnim(int rev, const char* owner) {
  MemStream s;
  s << uint32_t(rev);
  // Only revision 3 starts with the object's own part; reading one from an older file would shift
  // every field after it.
  if (rev >= 3) Cvn::Object().Save(s);
  Anim roles;
  // The qualified call writes the animatable part alone, taken from a default animation.
  roles.RndAnimatable::Save(s);
  // Each list is a count, then a value and a frame for each key.
  s << "sys" << uint32_t(1) << Cvn::Color(1, 0, 0, 1) << 0.0f << uint32_t(1) << Cvn::Color(0, 1, 0, 1) << 0.0f;
  if (rev >= 2) {
    // The owner's name stands between the emit rate list and the speed, life and start size lists,
    // which revisions 0 and 1 lack.
    s << uint32_t(1) << Vector2(6, 7) << 0.0f << owner;
    s << uint32_t(1) << Vector2(1, 2) << 5.0f << uint32_t(1) << Vector2(3, 4) << 6.0f << uint32_t(1)
      << Vector2(5, 6) << 7.0f;
  } else {
    // Old emit rate keys hold one float, not a range. Revision 1 adds a single factor after the
    // owner's name: 6 and 2 load as (6, 12), while revision 0 gives (6, 6).
    s << uint32_t(1) << 6.0f << 0.0f << owner;
    if (rev == 1) s << 2.0f;
  }
  // The length is passed because the bytes contain zeros, at which a plain C string would end.
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
}  // namespace

TEST_F(ParticleAnimTest, EveryRevisionLoads) {
  for (int rev = 0; rev <= 3; rev++) {
    SCOPED_TRACE(rev);
    Anim* a = Make<Anim>("loaded");
    MemStream s;
    std::string bytes = WriteAnim(rev, "anim");
    s.Write(bytes.data(), int(bytes.size()));
    // A closing word: if the load reads a byte too many or too few, the value read after it
    // differs.
    s << uint32_t(0xC0FFEE11);
    s.Seek(0, BinStream::kSeekBegin);
    a->Load(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_EQ(end, 0xC0FFEE11u);
    EXPECT_EQ(a->ParticleSys(), mSys);
    EXPECT_EQ(a->KeysOwner(), mAnim);
    // The keys owner's lists play: the animation's own are what it read.
    a->SetKeysOwner(nullptr);
    ASSERT_EQ(a->EmitRateKeys().size(), 1u);
    EXPECT_EQ(a->EmitRateKeys()[0].value, rev >= 2 ? Vector2(6, 7) : rev == 1 ? Vector2(6, 12) : Vector2(6, 6));
    EXPECT_EQ(a->SpeedKeys().size(), rev >= 2 ? 1u : 0u);
    // The start size key at frame 7 is the last one; older files hold keys at frame 0 only.
    EXPECT_EQ(a->EndFrame(), rev >= 2 ? 7 : 0);
    delete a;
  }
  // A keys owner that is not there leaves the animation its own.
  Anim* lone = Make<Anim>("lone");
  MemStream s;
  std::string bytes = WriteAnim(3, "missing");
  s.Write(bytes.data(), int(bytes.size()));
  s.Seek(0, BinStream::kSeekBegin);
  lone->Load(s);
  EXPECT_EQ(lone->KeysOwner(), lone);
  // The current revision saves what it read, the animation naming itself as its keys owner.
  MemStream out;
  lone->Save(out);
  std::string again(out.Buffer(), size_t(out.BufferSize()));
  // Compared byte for byte: the two fixtures differ only in the owner's name, so every other field
  // must survive the round trip.
  EXPECT_EQ(again, WriteAnim(3, "lone"));
}

TEST_F(ParticleAnimTest, CopiesShareOrCopyTheKeys) {
  mAnim->LifeKeys().Add(Vector2(1, 2), 3, true);
  Anim* shared = Make<Anim>("shared");
  shared->Copy(mAnim, Cvn::Object::kCopyShared);
  EXPECT_EQ(shared->KeysOwner(), mAnim);
  EXPECT_EQ(shared->ParticleSys(), mSys);
  Anim* full = Make<Anim>("full");
  // The source holds no keys itself, so the one key copied must have come from its keys owner.
  full->Copy(shared, Cvn::Object::kCopyFull);
  EXPECT_EQ(full->KeysOwner(), full);
  EXPECT_EQ(full->LifeKeys().size(), 1u);
  // A content copy of a borrower borrows too; of an owner, copies.
  Anim* content = Make<Anim>("content");
  content->Copy(shared, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(content->KeysOwner(), mAnim);
  content->Copy(mAnim, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(content->KeysOwner(), content);
  EXPECT_EQ(content->LifeKeys().size(), 1u);
}

TEST_F(ParticleAnimTest, PrintListsStartSizeBeforeLife) {
  mAnim->LifeKeys().Add(Vector2(1, 2), 3, true);
  StringTextStream out;
  TheDebug.SetReflect(&out);
  mAnim->Print();
  // The stream is a local, so the debug output must let go of it before the test returns.
  TheDebug.SetReflect(nullptr);
  const std::string& t = out.mText;
  EXPECT_EQ(t.find("   particleSys: sys\n   framesOwner: anim\n   startColorKeys: (size:0)\n"), 0u);
  // A missing startSizeKeys would give npos and fail here; a missing lifeKeys is caught by the
  // next check.
  EXPECT_LT(t.find("startSizeKeys"), t.find("lifeKeys"));
  EXPECT_NE(t.find("lifeKeys: (size:1)\n0\t(frame:3"), std::string::npos);
}
