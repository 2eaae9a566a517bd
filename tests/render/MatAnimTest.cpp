// Material animations: the values written into the material at blends 0, 0.5 and 1, the dirty
// flags they mark, recording keys, shared keys owners, texture keys and their owner, the stored
// record at every revision with the old stages split into animations of their own.
#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "math/Rot.h"
#include "render/MatAnim.h"
#include "script/Msg.h"
#include "support/NoticeCatcher.h"

namespace {
// Shares one material, one animation aimed at it and two textures between the tests. The names
// matter too: the stored records refer to base.mat, and the split test expects names derived from
// base.mnm.
class MatAnimTest : public AnimSceneTest {
 protected:
  MatAnimTest() {
    REGISTER_OBJ_FACTORY(RndMatAnim);
    REGISTER_OBJ_FACTORY(RndMat);
    mMat = Make<RndMat>("base.mat");
    mAnim = Make<RndMatAnim>("base.mnm");
    mAnim->SetMat(mMat);
    mTexA = Make<RndTex>("a.tex");
    mTexB = Make<RndTex>("b.tex");
  }
  // The material's texture transform set to a rotation about z with a per-row scale.
  void SetTexXfm(float angle, const Vector3& scale, const Vector3& pos) {
    Transform t;
    MakeRotMatrix(Vector3(0, 0, angle), t.m, false);
    Scale(scale, t.m, t.m);
    t.v = pos;
    mMat->SetTexXfm(t);
  }

  RndMat* mMat;
  RndMatAnim* mAnim;
  RndTex* mTexA;
  RndTex* mTexB;
};
}  // namespace

// Blending starts from what the material holds at that moment, so each SetFrame here depends on
// the one before it and their order matters.
TEST_F(MatAnimTest, ColourKeysLeaveTheAlphaAndAlphaKeysSetIt) {
  // The alpha starts at 0.25 while the colour keys carry 1, so a colour key that wrote its alpha
  // would show in the comparisons below.
  mMat->SetColor(Cvn::Color(0, 0, 0, 0.25f));
  mMat->SetAlpha(0.25f);
  mAnim->ColorKeys().Add(Cvn::Color(1, 0, 0, 1), 0, false);
  mAnim->ColorKeys().Add(Cvn::Color(0, 0, 1, 1), 10, false);
  // Clears what the setters above may have marked, so the check after SetFrame sees the
  // animation's flags alone.
  mMat->SetDirty(0);
  mAnim->SetFrame(5, 1);
  EXPECT_EQ(mMat->GetColor(), Cvn::Color(0.5f, 0, 0.5f, 0.25f));
  EXPECT_EQ(mMat->Dirty(), RndMat::kDirtyColor) << "colour keys touch nothing else";
  // Half the way from the (0.5, 0, 0.5) left by the last call to the key's (0, 0, 1) gives (0.25,
  // 0, 0.75).
  mAnim->SetFrame(10, 0.5f);
  EXPECT_EQ(mMat->GetColor(), Cvn::Color(0.25f, 0, 0.75f, 0.25f));
  mAnim->SetFrame(0, 0);
  EXPECT_EQ(mMat->GetColor(), Cvn::Color(0.25f, 0, 0.75f, 0.25f)) << "blend 0 leaves the colour";

  mAnim->AlphaKeys().Add(1, 0, false);
  mAnim->SetFrame(0, 0.5f);
  EXPECT_EQ(mMat->Alpha(), 0.625f);
  mAnim->SetFrame(0, 1);
  EXPECT_EQ(mMat->Alpha(), 1);
}

// add_color_key takes red, green, blue and then the frame. With red at frame 0 and green at 2,
// frame 1 gives (0.5, 0.5, 0).
TEST_F(MatAnimTest, TheSceneToolsMessagesSetTheMaterialAndItsColourKeys) {
  RndMat* other = Make<RndMat>("other.mat");
  const Cvn::Color before = mMat->GetColor();
  mAnim->Handle(Message(Symbol("set_mat"), static_cast<Cvn::Object*>(other)), true);
  mAnim->Handle(Message(Symbol("add_color_key"), 1.0f, 0.0f, 0.0f, 0.0f), true);
  mAnim->Handle(Message(Symbol("add_color_key"), 0.0f, 1.0f, 0.0f, 2.0f), true);
  EXPECT_EQ(mAnim->GetMat(), other);
  mAnim->SetFrame(1, 1);
  const Cvn::Color c = other->GetColor();
  EXPECT_EQ(Cvn::Color(c.r, c.g, c.b), Cvn::Color(0.5f, 0.5f, 0)) << "halfway between the keys";
  EXPECT_EQ(mMat->GetColor(), before) << "the first material no longer animated";
}

// Each case starts from angle 0.5, scale 3 and position (1, 2, 3) and blends towards angle 1,
// scale (2, 4, 1) and position (4, 0, 0). Half way that gives 0.75, (2.5, 3.5, 2) and (2.5, 1,
// 1.5). Rotation keys rebuild the matrix even at blend 0, so without scale keys its rows end at
// length 1 there too.
TEST_F(MatAnimTest, TextureTransformTable) {
  struct Case {
    const char* what;
    float blend;
    bool scaleKeys;
    float angle;     // the matrix's rotation about z afterwards
    Vector3 scale;   // its row lengths
    Vector3 pos;
  } cases[] = {
      {"rotation alone drops the scale", 1, false, 1.0f, {1, 1, 1}, {4, 0, 0}},
      {"scale keys rebuild it", 1, true, 1.0f, {2, 4, 1}, {4, 0, 0}},
      {"blend 0 keeps the measured angles", 0, false, 0.5f, {1, 1, 1}, {1, 2, 3}},
      {"blend 0 with scale keys keeps the scale", 0, true, 0.5f, {3, 3, 3}, {1, 2, 3}},
      {"half way", 0.5f, true, 0.75f, {2.5f, 3.5f, 2}, {2.5f, 1, 1.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One animation serves every case, so scale keys of the case before would otherwise leak into
    // a case that must have none.
    mAnim->TransKeys().clear();
    mAnim->RotKeys().clear();
    mAnim->ScaleKeys().clear();
    mAnim->TransKeys().Add(Vector3(4, 0, 0), 0, false);
    mAnim->RotKeys().Add(Vector3(0, 0, 1.0f), 0, false);
    if (c.scaleKeys) mAnim->ScaleKeys().Add(Vector3(2, 4, 1), 0, false);
    SetTexXfm(0.5f, Vector3(3, 3, 3), Vector3(1, 2, 3));
    mMat->SetDirty(0);
    mAnim->SetFrame(0, c.blend);
    const Transform& t = mMat->TexXfm();
    Vector3 euler, scale;
    MakeEulerScale(t.m, euler, scale);
    EXPECT_NEAR(euler.z, c.angle, 2e-3f);
    ExpectVec(scale, c.scale.x, c.scale.y, c.scale.z, 2e-3f);
    ExpectVec(t.v, c.pos.x, c.pos.y, c.pos.z);
    EXPECT_EQ(mMat->Dirty(), RndMat::kDirtyOther);
  }
}

// Angles are blended as plain numbers, both from the material to a key and between two keys.
// Whoever wants the short way round has to choose key values that lie close together.
TEST_F(MatAnimTest, EulerAnglesBlendWithoutWrapping) {
  // From 3 radians towards -3 half way is 0, not the half turn between them.
  mAnim->RotKeys().Add(Vector3(0, 0, -3), 0, false);
  SetTexXfm(3, Vector3(1, 1, 1), Vector3());
  mAnim->SetFrame(0, 0.5f);
  ExpectVec(mMat->TexXfm().m.x, 1, 0, 0, 2e-3f);
  // The keys between 6.1 and 0.2 the same way: 3.15 at the middle.
  mAnim->RotKeys().clear();
  mAnim->RotKeys().Add(Vector3(0, 0, 6.1f), 0, false);
  mAnim->RotKeys().Add(Vector3(0, 0, 0.2f), 10, false);
  // Blend 1 leaves nothing of the material's own angle. Going on from 6.1 through the full turn to
  // 0.2 would give about 6.29 here, and a row near (1, 0, 0) instead of (-1, 0, 0).
  mAnim->SetFrame(5, 1);
  ExpectVec(mMat->TexXfm().m.x, std::cos(3.15f), std::sin(3.15f), 0, 2e-3f);
}

// Add returns the index of its key. With the unique flag a key at an occupied frame takes the
// place of the one there, so the later keys at frame 10 go into index 1 and the list stays at two.
TEST_F(MatAnimTest, TextureKeysHoldTheEarlierKeyAndAreOwnedByTheAnimation) {
  EXPECT_EQ(mAnim->GetTexKeys().Add(mTexA, 0, false), 0);
  EXPECT_EQ(mAnim->GetTexKeys().Add(mTexB, 10, false), 1);
  EXPECT_EQ(mAnim->GetTexKeys().Add(nullptr, 10, true), 1) << "unique replaces";
  EXPECT_EQ(mAnim->GetTexKeys().Add(mTexB, 10, true), 1);
  EXPECT_EQ(mAnim->GetTexKeys().size(), 2u);
  mMat->SetDirty(0);
  struct Case {
    float frame;
    RndTex* tex;
  } cases[] = {{-5, mTexA}, {0, mTexA}, {9.9f, mTexA}, {10, mTexB}, {50, mTexB}};
  // Textures are not mixed: the key at or before the frame is set outright, even though the blend
  // passed is 0. Before the first key, as at -5, the first one holds.
  for (const Case& c : cases) {
    mAnim->SetFrame(c.frame, 0);
    EXPECT_EQ(mMat->GetDiffuseTex(), c.tex) << "frame " << c.frame << ", whatever the blend";
  }
  EXPECT_EQ(mMat->Dirty(), RndMat::kDirtyOther);
  for (const Key<RndMatAnim::TexPtr>& k : mAnim->GetTexKeys()) EXPECT_EQ(k.value.Owner(), mAnim);
  RndMatAnim copy;
  copy.Copy(mAnim, Cvn::Object::kCopyFull);
  for (const Key<RndMatAnim::TexPtr>& k : copy.GetTexKeys()) EXPECT_EQ(k.value.Owner(), &copy);
  delete mTexB;
  EXPECT_EQ(mAnim->GetTexKeys()[1].value.Ptr(), nullptr) << "a deleted texture leaves its key empty";
  EXPECT_EQ(copy.GetTexKeys()[1].value.Ptr(), nullptr);
}

// SetKey reads the material's present values and puts one key into each list, so it needs a
// target; with none it adds nothing.
TEST_F(MatAnimTest, SetKeyRecordsAllSixLists) {
  mAnim->SetMat(nullptr);
  mAnim->SetKey(0);
  EXPECT_EQ(mAnim->EndFrame(), 0) << "no material, no keys";
  mAnim->SetMat(mMat);
  mMat->SetColor(Cvn::Color(0.1f, 0.2f, 0.3f));
  mMat->SetAlpha(0.4f);
  mMat->SetDiffuseTex(mTexA);
  SetTexXfm(0.5f, Vector3(2, 2, 2), Vector3(7, 8, 9));
  mAnim->SetKey(3);
  mAnim->SetKey(3);
  EXPECT_EQ(mAnim->EndFrame(), 3);
  ASSERT_EQ(mAnim->ColorKeys().size(), 1u) << "the same frame is overwritten";
  EXPECT_EQ(mAnim->ColorKeys()[0].value, Cvn::Color(0.1f, 0.2f, 0.3f, 0.4f)) << "the colour keeps the alpha";
  EXPECT_EQ(mAnim->AlphaKeys()[0].value, 0.4f);
  ExpectVec(mAnim->TransKeys()[0].value, 7, 8, 9);
  EXPECT_NEAR(mAnim->RotKeys()[0].value.z, 0.5f, 1e-4f);
  ExpectVec(mAnim->ScaleKeys()[0].value, 2, 2, 2);
  EXPECT_EQ(mAnim->GetTexKeys()[0].value.Ptr(), mTexA);
  mAnim->SetKey(8);
  for (size_t n : {mAnim->ColorKeys().size(), mAnim->AlphaKeys().size(), mAnim->TransKeys().size(),
                   mAnim->ScaleKeys().size(), mAnim->RotKeys().size(), mAnim->GetTexKeys().size()}) {
    EXPECT_EQ(n, 2u);
  }
}

TEST_F(MatAnimTest, ASharerPlaysTheOwnersKeysOnItsOwnMaterial) {
  RndMatAnim* sharer = Make<RndMatAnim>("sharer.mnm");
  RndMat* other = Make<RndMat>("other.mat");
  sharer->SetMat(other);
  sharer->Copy(mAnim, Cvn::Object::kCopyShared);
  EXPECT_EQ(sharer->GetMat(), mMat) << "the copy takes the target";
  // Set a second time because Copy overwrote the first: a target set before a shared copy is lost.
  sharer->SetMat(other);
  EXPECT_EQ(sharer->KeysOwner(), mAnim);
  mAnim->AlphaKeys().Add(0.5f, 4, false);
  sharer->SetFrame(4, 1);
  EXPECT_EQ(other->Alpha(), 0.5f);
  EXPECT_EQ(mMat->Alpha(), 1);
  EXPECT_EQ(sharer->EndFrame(), 4);
  sharer->SetKey(6);
  EXPECT_EQ(mAnim->AlphaKeys().size(), 2u) << "recording extends the owner's lists";

  MemStream s;
  sharer->Save(s);
  RndMatAnim* back = Make<RndMatAnim>("back.mnm");
  back->Load(Rewound(s));
  EXPECT_EQ(back->KeysOwner(), mAnim);
  EXPECT_EQ(back->GetMat(), other);

  // An owner may go before its sharers. The sharer then becomes its own owner, and since the
  // shared keys were never copied into it, its end frame drops from 6 to 0.
  delete mAnim;
  EXPECT_EQ(sharer->KeysOwner(), sharer);
  EXPECT_EQ(sharer->EndFrame(), 0) << "its own, empty, lists";
}

// A full copy takes the keys as its own, and a shared copy of owner refers to owner. A
// content-only copy depends on its source: from one that shares, it shares the same owner; from
// one that holds its own keys, it copies them.
TEST_F(MatAnimTest, CopyTypesShareOrCopy) {
  RndMatAnim* owner = Make<RndMatAnim>("owner.mnm");
  owner->AlphaKeys().Add(0.5f, 2, false);
  mAnim->Copy(owner, Cvn::Object::kCopyShared);
  mAnim->SetMat(mMat);
  struct Case {
    Cvn::Object::CopyType type;
    RndMatAnim* from;
    RndMatAnim* owner;  // null: the copy itself
  } cases[] = {{Cvn::Object::kCopyContentOnly, mAnim, owner}, {Cvn::Object::kCopyContentOnly, owner, nullptr},
               {Cvn::Object::kCopyFull, mAnim, nullptr},       {Cvn::Object::kCopyShared, owner, owner}};
  for (const Case& c : cases) {
    RndMatAnim copy;
    copy.Copy(c.from, c.type);
    EXPECT_EQ(copy.KeysOwner(), c.owner ? c.owner : &copy) << int(c.type);
    EXPECT_EQ(copy.AlphaKeys().size(), 1u);
  }
  RndMatAnim none;
  none.Copy(mMat, Cvn::Object::kCopyFull);
  EXPECT_EQ(none.GetMat(), nullptr);
}

TEST_F(MatAnimTest, Prints) {
  mAnim->AlphaKeys().Add(0.5f, 2, false);
  const std::string text = Printed(mAnim);
  const std::string head =
      "   mat: base.mat\n   transKeys: (size:0)\n   scaleKeys: (size:0)\n   rotKeys:(size:0)\n   texKeys: (size:0)\n"
      "   keysOwner: base.mnm\n   baseKeys: (size:0)\n   alphaKeys: (size:1)\n0\t(frame:";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.back(), '\n');
}

// ---- The stored record --------------------------------------------------------------------

namespace {
// Pairs are given as frame and value, but the stream holds a 32-bit count and then each value
// before its frame.
void Colors(MemStream& s, std::initializer_list<std::pair<float, Cvn::Color>> keys) {
  s << uint32_t(keys.size());
  for (const auto& [frame, c] : keys) s << c << frame;
}
void Vectors(MemStream& s, std::initializer_list<std::pair<float, Vector3>> keys) {
  s << uint32_t(keys.size());
  for (const auto& [frame, v] : keys) s << v << frame;
}
}  // namespace

// The record holds the material, the keys owner, then the colour, alpha, translation, scale,
// rotation and texture lists. A texture key without a texture is stored as an empty name and keeps
// its frame.
TEST_F(MatAnimTest, Revision7RoundTripsByteForByte) {
  mAnim->ColorKeys().Add(Cvn::Color(1, 0, 0, 1), 1, false);
  mAnim->AlphaKeys().Add(0.5f, 2, false);
  mAnim->TransKeys().Add(Vector3(1, 2, 3), 3, false);
  mAnim->ScaleKeys().Add(Vector3(2, 2, 2), 4, false);
  mAnim->RotKeys().Add(Vector3(0, 0, 1), 5, false);
  mAnim->GetTexKeys().Add(mTexA, 6, false);
  mAnim->GetTexKeys().Add(nullptr, 7, false);
  MemStream s;
  mAnim->Save(s);
  MemStream want;
  want << uint32_t(7);
  Cvn::Object().Save(want);
  want << uint32_t(4) << 0.0f << int32_t(0) << "base.mat" << "base.mnm";
  Colors(want, {{1, {1, 0, 0, 1}}});
  want << uint32_t(1) << 0.5f << 2.0f;
  Vectors(want, {{3, {1, 2, 3}}});
  Vectors(want, {{4, {2, 2, 2}}});
  Vectors(want, {{5, {0, 0, 1}}});
  want << uint32_t(2) << "a.tex" << 6.0f << "" << 7.0f;
  EXPECT_EQ(std::string(s.Buffer(), size_t(s.BufferSize())), std::string(want.Buffer(), size_t(want.BufferSize())));

  RndMatAnim* back = Make<RndMatAnim>("back.mnm");
  back->Load(Rewound(s));
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(back->GetMat(), mMat);
  EXPECT_EQ(back->KeysOwner(), mAnim);
  // The stored owner is mAnim, so until now the getters of back would show mAnim's lists. Clearing
  // the owner makes back its own and brings out the lists it read itself.
  back->SetKeysOwner(nullptr);
  EXPECT_EQ(back->GetTexKeys().size(), 2u);
  EXPECT_EQ(back->GetTexKeys()[0].value.Ptr(), mTexA);
  EXPECT_EQ(back->GetTexKeys()[0].value.Owner(), back);
  EXPECT_EQ(back->RotKeys()[0].frame, 5);
}

// The colour lists to be dropped carry frames 5 and 9: the key at 4 must be the one kept, and a 9
// would push the end frame past the alpha key's 6. Revision 1 ends at its rotation key, 2, and
// revision 0 at 0.
TEST_F(MatAnimTest, OldRevisionsByteTables) {
  for (uint32_t rev = 0; rev <= 6; rev++) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    MemStream s;
    s << rev;
    if (rev > 5) Cvn::Object().Save(s);
    s << uint32_t(4) << 0.0f << int32_t(0) << "base.mat";
    s << uint32_t(1);  // one stage
    if (rev > 0) {
      Vectors(s, {{1, {1, 0, 0}}});
      Vectors(s, {});
      Vectors(s, {{2, {0, 0, 1}}});
    }
    if (rev > 1) s << uint32_t(1) << "a.tex" << 3.0f;
    s << "";  // no keys owner
    if (rev > 1) {
      // A colour list kept before revision 5 stands in for an empty main one.
      if (rev < 5) Colors(s, {{4, {0, 1, 0, 1}}});
      if (rev < 3) Colors(s, {{5, {0, 0, 1, 1}}});
      Colors(s, {});
      if (rev < 4) Colors(s, {{9, {1, 1, 1, 1}}});
      s << uint32_t(1) << 0.5f << 6.0f;
    }
    RndMatAnim* a = Make<RndMatAnim>("old.mnm");
    a->Load(Rewound(s));
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(s.Tell(), s.BufferSize()) << "every field of the revision is read, and no more";
    EXPECT_EQ(a->GetMat(), mMat);
    EXPECT_EQ(a->KeysOwner(), a);
    EXPECT_EQ(a->TransKeys().size(), rev > 0 ? 1u : 0u);
    EXPECT_EQ(a->RotKeys().size(), rev > 0 ? 1u : 0u);
    EXPECT_EQ(a->GetTexKeys().size(), rev > 1 ? 1u : 0u);
    EXPECT_EQ(a->AlphaKeys().size(), rev > 1 ? 1u : 0u);
    if (rev > 1 && rev < 5) {
      ASSERT_EQ(a->ColorKeys().size(), 1u);
      EXPECT_EQ(a->ColorKeys()[0].frame, 4) << "the older list A";
    } else {
      EXPECT_TRUE(a->ColorKeys().empty());
    }
    EXPECT_EQ(a->EndFrame(), rev > 1 ? 6 : rev > 0 ? 2 : 0);
    delete a;
  }
}

TEST_F(MatAnimTest, OldStagesSplitIntoAnimationsOfTheirOwn) {
  // Builds a revision 3 record of n stages. Stage c holds its translation key at frame c, so a
  // frame tells later which stage it came from: the second stage is expected in base_1 at frame 2,
  // the third in base_2 at frame 3.
  auto stages = [](MemStream& s, uint32_t n, bool firstHasKeys) {
    s << uint32_t(3);
    s << uint32_t(4) << 0.0f << int32_t(0) << "base.mat";
    s << n;
    for (uint32_t c = 1; c <= n; c++) {
      if (c == 1 && !firstHasKeys) {
        Vectors(s, {});
      } else {
        Vectors(s, {{float(c), {float(c), 0, 0}}});
      }
      Vectors(s, {});
      Vectors(s, {});
      s << uint32_t(0);
    }
    s << "";
    Colors(s, {});  // A, the main list, and one dropped
    Colors(s, {});
    Colors(s, {});
    s << uint32_t(0);
  };
  MemStream s;
  stages(s, 3, true);
  mAnim->Load(Rewound(s));
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(mAnim->TransKeys()[0].frame, 1) << "the first stage stays";
  for (int c = 1; c <= 2; c++) {
    SCOPED_TRACE(c);
    auto* anim = mDir->Find<RndMatAnim>(("base_" + std::to_string(c) + ".mnm").c_str(), false);
    ASSERT_NE(anim, nullptr);
    ASSERT_NE(anim->GetMat(), nullptr);
    EXPECT_STREQ(anim->GetMat()->Name(), ("base_" + std::to_string(c) + ".mat").c_str());
    ASSERT_EQ(anim->TransKeys().size(), 1u);
    EXPECT_EQ(anim->TransKeys()[0].frame, c + 1);
  }

  // With no keys in the first stage the second replaces it, and nothing is made.
  RndMatAnim* b = Make<RndMatAnim>("b.mnm");
  MemStream t;
  stages(t, 2, false);
  b->Load(Rewound(t));
  EXPECT_EQ(mDir->Find<RndMatAnim>("b_1.mnm", false), nullptr);
  ASSERT_EQ(b->TransKeys().size(), 1u);
  EXPECT_EQ(b->TransKeys()[0].frame, 2);

  // A damaged count of a revision whose stages hold nothing makes a bounded number.
  MemStream u;
  // In revision 0 a stage takes no bytes, so the end of the stream cannot stop a huge count. The
  // loader needs a limit of its own, and the two lookups below pin it at c_64.
  u << uint32_t(0) << uint32_t(4) << 0.0f << int32_t(0) << "base.mat" << uint32_t(0xFFFFFFF0) << "";
  RndMatAnim* c = Make<RndMatAnim>("c.mnm");
  // Revision 0 stores no key lists, so this is the one key c has while loading. The case above
  // shows that a first stage without keys is replaced instead of split.
  c->AlphaKeys().Add(1, 5, false);
  NoticeCatcher notices;
  c->Load(Rewound(u));
  EXPECT_EQ(u.Tell(), u.BufferSize());
  EXPECT_TRUE(notices.Saw("stages"));
  EXPECT_NE(mDir->Find<RndMatAnim>("c_64.mnm", false), nullptr);
  EXPECT_EQ(mDir->Find<RndMatAnim>("c_65.mnm", false), nullptr);
}
