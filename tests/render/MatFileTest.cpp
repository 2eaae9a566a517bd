// The material's saved form at every revision it still reads, from fixtures written byte by byte as
// each revision held them; the fur settings' own part; and what damaged parts load as.
#include <gtest/gtest.h>

#include <string>

#include "RenderTestUtil.h"
#include "render/CubeTex.h"
#include "render/Fur.h"
#include "render/Mat.h"
#include "render/ScreenMask.h"
#include "render/Tex.h"
#include "render/Wind.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// Closes every fixture: a load that reads too much or too little does not end on it.
constexpr uint32_t kEnd = 0xC0FFEE11;

// What a fixture holds beyond its revision; every stored value differs from the default.
struct MatFile {
  // A default MatFile stands for a record of the current form, so a case names only what differs.
  int rev = RndMat::kRev;
  bool specularMap = true;
  int32_t pointLightsWord = 2;  // revisions 43 and 44
  uint8_t variationByte = 1;    // revision 50
  bool furOn = true;            // revisions 30 to 32
  int32_t blend = 3, zMode = 4, texGen = 1, texWrap = 3;
};

// Used both to write the fixture and to check the loaded material, so the two cannot drift apart.
Transform TexXfm() {
  Transform t = At(0.25f, 0.5f, 0);
  t.m.Set(2, 0, 0, 0, 2, 0, 0, 0, 1);
  return t;
}

// The part as the revision wrote it; discarded fields hold junk that no field has.
std::string WriteMat(const MatFile& f) {
  // Each condition gives the revisions that hold a field, and the order of the lines is the order
  // in the stream. A condition off by one revision shifts every later field, which shows as wrong
  // values or as an end mark not found.
  const int rev = f.rev;
  MemStream s;
  s << uint32_t(rev);
  Cvn::Object().Save(s);
  s << f.blend << Cvn::Color(0.5f, 0.25f, 0.125f, 0.75f) << false << true << f.zMode << true;
  if (rev > 37) s << int32_t(77);
  // The specular colour is black with a fourth component of 12, so the conversion done below
  // revision 37 can be seen: it whitens the colour and must leave the 12.
  s << true << f.texGen << f.texWrap << TexXfm() << "diffuse.tex" << "next.mat" << true << false << 2.5f
    << Cvn::Color(0, 0, 0, 12) << "normal.tex" << "emissive.tex" << (f.specularMap ? "specular.tex" : "");
  if (rev < 51) s << "junk.tex";
  s << "env.cube";
  if (rev > 25) s << true;
  if (rev >= 27 && rev <= 49) s << uint8_t(0xEE);
  if (rev > 27) s << int32_t(5);
  if (rev >= 29 && rev <= 40) s << "junk";
  if (rev > 32) {
    s << "shared.fur";
  } else if (rev >= 30) {
    s << f.furOn;
    // With its fur off, revision 32 ends the block at the flag, while 30 and 31 still hold all the
    // settings. A reader that stopped at the flag there would leave the settings unread before the
    // end mark.
    if (f.furOn || rev < 32) {
      s << int32_t(20) << 4.0f << 5.0f << 6.0f << 7.0f << 8.0f << 9.0f << Cvn::Color(0.1f, 0.2f, 0.3f, 0.4f)
        << Cvn::Color(0.5f, 0.6f, 0.7f, 0.8f);
      if (rev > 30) s << "detail.tex" << 2.0f;
      s << -1.0f << -1.0f << -1.0f << -1.0f;
    }
  }
  if (rev >= 34 && rev <= 48) {
    s << uint8_t(0xEE) << -1.0f << -1.0f << -1.0f << -1.0f;
    if (rev >= 35) s << "junk.tex";
  }
  if (rev > 35) s << 0.5f << 0.75f;
  // Revisions 39 to 41 hold older normal-detail fields in three places among the newer ones: a
  // byte before the tiling and strength, a word and four floats after them, and a name after the
  // map. They have to be skipped where they stand, not as one block.
  if (rev >= 39 && rev <= 41) s << uint8_t(0xEE);
  if (rev > 38) s << 3.0f << 0.6f;
  if (rev >= 39 && rev <= 41) s << int32_t(-1) << -1.0f << -1.0f << -1.0f << -1.0f;
  if (rev > 38) s << "ndetail.tex";
  if (rev >= 39 && rev <= 41) s << "junk.tex";
  if (rev > 44) {
    s << true;
  } else if (rev >= 43) {
    // Both revisions keep point lights as a word that counts as on only above 1, so 1 loads as off
    // and 2 as on.
    s << f.pointLightsWord;
  }
  if (rev > 42) s << true << true << true;
  if (rev == 44 || rev == 45) s << uint8_t(0xEE);
  if (rev > 46) s << true;
  if (rev > 47) s << Cvn::Color(0.1f, 0.2f, 0.3f, 5) << "rim.tex" << true;
  if (rev > 48) s << true;
  // Revision 50 alone keeps the shader variation as a byte, loaded as 0 or 1; from 51 it is a
  // whole number, here 7, followed by the second specular colour.
  if (rev == 50) s << f.variationByte;
  if (rev > 50) s << int32_t(7) << Cvn::Color(0.2f, 0.4f, 0.6f, 15);
  if (rev == 52) s << uint8_t(0xEE);
  if (rev > 52) s << int32_t(9) << Cvn::Color(0.9f, 0.8f, 0.7f, 0.6f);
  if (rev > 53) s << "mask";
  if (rev > 54) s << true;
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

class MatFileTest : public SceneTest {
 protected:
  // A material stores other objects by name, so these must exist before Load looks them up. No
  // object is made for the junk names, since their fields are thrown away.
  MatFileTest() {
    for (const char* name : {"diffuse.tex", "normal.tex", "emissive.tex", "specular.tex", "detail.tex", "ndetail.tex",
                             "rim.tex"}) {
      Make<RndTex>(name);
    }
    Make<RndCubeTex>("env.cube");
    Make<RndMat>("next.mat");
    Make<RndFur>("shared.fur");
    Make<RndScreenMask>("mask");
  }
  template <class T>
  T* Obj(const char* name) {
    return mDir->Find<T>(name, false);
  }

  // Loads the bytes into m, which must read them to their end.
  static void Load(RndMat* m, const std::string& bytes) {
    // The mark follows the part directly. A load that stops early leaves other bytes in its place,
    // and one that reads too far eats into it and runs the stream out.
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s << kEnd;
    s.Seek(0, BinStream::kSeekBegin);
    m->Load(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(end, kEnd) << "the part was not read to its end";
  }

  static std::string Saved(RndMat* m) {
    MemStream s;
    m->Save(s);
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  }

  // The fixture's values, as far as its revision holds them.
  void ExpectLoaded(RndMat* m, const MatFile& f) {
    const int rev = f.rev;
    auto since = [rev](int first) { return rev >= first; };
    EXPECT_EQ(m->LoadedRev(), rev);
    EXPECT_EQ(m->Dirty(), RndMat::kDirtyAll);
    EXPECT_EQ(m->GetBlend(), 3);
    EXPECT_EQ(m->GetColor(), Cvn::Color(0.5f, 0.25f, 0.125f, 0.75f));
    EXPECT_FALSE(m->UseEnviron());
    EXPECT_TRUE(m->Prelit());
    EXPECT_EQ(m->GetZMode(), 4);
    EXPECT_TRUE(m->AlphaCut());
    EXPECT_EQ(m->AlphaThreshold(), since(38) ? 77 : 0);
    EXPECT_TRUE(m->AlphaWrite());
    EXPECT_EQ(m->GetTexGen(), 1);
    EXPECT_EQ(m->GetTexWrap(), 3);
    EXPECT_EQ(m->TexXfm(), TexXfm());
    EXPECT_EQ(m->GetDiffuseTex(), Obj<RndTex>("diffuse.tex"));
    EXPECT_EQ(m->NextPass(), Obj<RndMat>("next.mat"));
    EXPECT_TRUE(m->Intensify());
    EXPECT_FALSE(m->Cull());
    EXPECT_EQ(m->EmissiveMultiplier(), 2.5f);
    // Below revision 37 a specular map turns a black specular colour white, (0, 0, 0, 12) into (1,
    // 1, 1, 12). Without a map, or from 37 on, black stays black.
    const bool whitened = rev < 37 && f.specularMap;
    EXPECT_EQ(m->Specular(), whitened ? Cvn::Color(1, 1, 1, 12) : Cvn::Color(0, 0, 0, 12));
    EXPECT_EQ(m->NormalMap(), Obj<RndTex>("normal.tex"));
    EXPECT_EQ(m->EmissiveMap(), Obj<RndTex>("emissive.tex"));
    EXPECT_EQ(m->SpecularMap(), f.specularMap ? Obj<RndTex>("specular.tex") : nullptr);
    EXPECT_EQ(m->EnvironMap(), Obj<RndCubeTex>("env.cube"));
    EXPECT_EQ(m->PerPixelLit(), since(26));
    EXPECT_EQ(m->StencilMode(), since(28) ? 5 : 0);
    if (since(33)) {
      EXPECT_EQ(m->GetFur(), Obj<RndFur>("shared.fur"));
    } else if (since(30) && f.furOn) {
      // Revisions 30 to 32 hold the fur settings inside the material, so loading has to make a fur
      // object for them: m.mat gives m.fur.
      RndFur* fur = m->GetFur();
      ASSERT_NE(fur, nullptr);
      EXPECT_EQ(fur, Obj<RndFur>("m.fur")) << "named after the material";
      EXPECT_EQ(fur->Layers(), 20);
      EXPECT_EQ(fur->Thickness(), 4);
      EXPECT_EQ(fur->Curvature(), 5);
      EXPECT_EQ(fur->ShellOut(), 1) << "not in the block";
      EXPECT_EQ(fur->AlphaFalloff(), 0.5f);
      EXPECT_EQ(fur->Stretch(), 6);
      EXPECT_EQ(fur->Fluidity(), 9);
      EXPECT_EQ(fur->RootsTint(), Cvn::Color(0.1f, 0.2f, 0.3f, 0.4f));
      EXPECT_EQ(fur->EndsTint(), Cvn::Color(0.5f, 0.6f, 0.7f, 0.8f));
      EXPECT_EQ(fur->FurDetail(), since(31) ? Obj<RndTex>("detail.tex") : nullptr);
      EXPECT_EQ(fur->FurTiling(), since(31) ? 2 : 1);
    } else {
      EXPECT_EQ(m->GetFur(), nullptr);
      EXPECT_EQ(Obj<RndFur>("m.fur"), nullptr) << "a block with its fur off leaves no object";
    }
    EXPECT_EQ(m->DeNormal(), since(36) ? 0.5f : 0);
    EXPECT_EQ(m->Anisotropy(), since(36) ? 0.75f : 0);
    EXPECT_EQ(m->NormDetailTiling(), since(39) ? 3 : 1);
    // The fixture writes 0.6 from 39 on, but revision 39 must load as strength 0; 40 is the first
    // whose value counts.
    EXPECT_EQ(m->NormDetailStrength(), since(39) && rev != 39 ? 0.6f : 0);
    EXPECT_EQ(m->NormDetailMap(), since(39) ? Obj<RndTex>("ndetail.tex") : nullptr);
    EXPECT_EQ(m->PointLights(), since(45) || (since(43) && f.pointLightsWord > 1));
    EXPECT_EQ(m->ProjLights(), since(43));
    EXPECT_EQ(m->Fog(), since(43));
    EXPECT_EQ(m->FadeOut(), since(43));
    EXPECT_EQ(m->ColorAdjust(), since(47));
    EXPECT_EQ(m->Rim(), since(48) ? Cvn::Color(0.1f, 0.2f, 0.3f, 5) : Cvn::Color(0.35f, 0.35f, 0.35f, 4));
    EXPECT_EQ(m->RimMap(), since(48) ? Obj<RndTex>("rim.tex") : nullptr);
    EXPECT_EQ(m->RimAlwaysShow(), since(48));
    EXPECT_EQ(m->ScreenAligned(), since(49));
    EXPECT_EQ(m->ShaderVariation(), since(51) ? 7 : rev == 50 ? f.variationByte != 0 : 0);
    EXPECT_EQ(m->Specular2(), since(51) ? Cvn::Color(0.2f, 0.4f, 0.6f, 15) : Cvn::Color(0, 0, 0, 10));
    EXPECT_EQ(m->ExtraInt(), since(53) ? 9 : 0);
    EXPECT_EQ(m->ExtraColor(), since(53) ? Cvn::Color(0.9f, 0.8f, 0.7f, 0.6f) : Cvn::Color(1, 1, 1, 1));
    EXPECT_EQ(m->AlphaMask(), since(54) ? Obj<Cvn::Object>("mask") : nullptr);
    EXPECT_EQ(m->ForceTrilinear(), since(55));
  }
};
}  // namespace

TEST_F(MatFileTest, EveryRevisionLoadsWithItsConversions) {
  struct Case {
    const char* name;
    MatFile file;
  };
  const Case cases[] = {
      {"55: the current form", {.rev = 55}},
      {"54: no trilinear flag", {.rev = 54}},
      {"52: an extra byte", {.rev = 52}},
      {"50: the byte asks for shader variation 1", {.rev = 50}},
      {"50: a zero byte leaves it 0", {.rev = 50, .variationByte = 0}},
      {"45: point lights as a byte", {.rev = 45}},
      {"44: point lights as a word", {.rev = 44}},
      {"43: point-light word 2 is on", {.rev = 43, .pointLightsWord = 2}},
      {"43: point-light word 1 is off", {.rev = 43, .pointLightsWord = 1}},
      {"41: the last with the old normal-detail fields", {.rev = 41}},
      {"40: the old normal-detail fields between the new", {.rev = 40}},
      {"39: normal-detail strength 0", {.rev = 39}},
      {"37: a black specular colour stays black", {.rev = 37}},
      {"36: a specular map whitens a black specular colour", {.rev = 36}},
      {"36: without a map it stays black", {.rev = 36, .specularMap = false}},
      {"32: fur on", {.rev = 32}},
      {"32: fur off is the flag alone", {.rev = 32, .furOn = false}},
      {"31: fur on, with its detail", {.rev = 31}},
      {"31: fur off still holds the whole block", {.rev = 31, .furOn = false}},
      {"30: fur on, without its detail", {.rev = 30}},
      {"30: fur off", {.rev = 30, .furOn = false}},
      {"27", {.rev = 27}},
      {"25: no per-pixel lighting", {.rev = 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RndMat* m = Make<RndMat>("m.mat");
    Load(m, WriteMat(c.file));
    ExpectLoaded(m, c.file);
    // Removed with each case, or the next one would still find this m.fur and fail the check that
    // fur switched off leaves no object. Deleting null does nothing.
    delete Obj<RndFur>("m.fur");
    delete m;
  }
}

TEST_F(MatFileTest, TheCurrentFormIsWrittenByteForByteWhateverRevisionWasRead) {
  RndMat* m = Make<RndMat>("m.mat");
  const std::string current = WriteMat({});
  Load(m, current);
  // The expected bytes come from WriteMat, not from another save, so this pins the layout field by
  // field; comparing two saves would miss an error made in both.
  EXPECT_EQ(Saved(m), current);
  EXPECT_EQ(Send(m, {S("version")}), DataNode(55));

  // A revision-40 material saves as 55, with every field of the current form, and reads back the same.
  RndMat* old = Make<RndMat>("old.mat");
  Load(old, WriteMat({.rev = 40}));
  // The first word of the save is read on its own to see the revision. The save is then loaded and
  // saved again, and both must match byte for byte.
  const std::string saved = Saved(old);
  MemStream s;
  s.Write(saved.data(), int(saved.size()));
  s.Seek(0, BinStream::kSeekBegin);
  uint32_t rev = 0;
  s >> rev;
  EXPECT_EQ(rev, 55u);
  RndMat* again = Make<RndMat>("again.mat");
  Load(again, saved);
  EXPECT_EQ(Saved(again), saved);
  EXPECT_EQ(again->NormDetailMap(), Obj<RndTex>("ndetail.tex"));
  EXPECT_EQ(again->AlphaThreshold(), 77);
  EXPECT_EQ(again->LoadedRev(), 55);
}

// A value outside its table is replaced and noted, and the fields after it still load, as the
// normal map shows. Each field has its own replacement: blend 9 becomes 3, z mode 7 becomes 1,
// texture generation 6 becomes 0 and wrap -1 becomes 1.
TEST_F(MatFileTest, DamagedPartsLoadWithNoticesAndSoundValues) {
  struct Case {
    const char* name;
    MatFile file;
    const char* notice;
    int blend, zMode, texGen, texWrap;
  };
  const Case cases[] = {
      {"a blend outside the table draws as alpha blending", {.blend = 9}, "blend 9 is none of 0 to 7", 3, 4, 1, 3},
      {"a z mode outside the table is the default", {.zMode = 7}, "z mode 7", 3, 1, 1, 3},
      {"a texture generation outside the table", {.texGen = 6}, "texture generation 6", 3, 4, 0, 3},
      {"a negative wrap", {.texWrap = -1}, "texture wrap -1", 3, 4, 1, 1},
      {"a newer revision is read as the current one", {.rev = 56}, "revision 56 is newer than 55", 3, 4, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoticeCatcher notices;
    RndMat* m = Make<RndMat>("m.mat");
    MatFile f = c.file;
    // For revision 56 WriteMat meets the same conditions as for 55, so that record differs from
    // the current one in its revision word alone.
    Load(m, WriteMat(f));
    EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    EXPECT_EQ(m->GetBlend(), c.blend);
    EXPECT_EQ(m->GetZMode(), c.zMode);
    EXPECT_EQ(m->GetTexGen(), c.texGen);
    EXPECT_EQ(m->GetTexWrap(), c.texWrap);
    EXPECT_EQ(m->NormalMap(), Obj<RndTex>("normal.tex")) << "the rest is read as it stands";
    delete m;
  }

  // A texture the directory does not hold is none, and said.
  {
    NoticeCatcher notices;
    // The texture stays gone for the rest of the test, so this has to come after the cases that
    // expect the normal map.
    delete Obj<RndTex>("normal.tex");
    RndMat* m = Make<RndMat>("m.mat");
    Load(m, WriteMat({}));
    EXPECT_EQ(m->NormalMap(), nullptr);
    EXPECT_TRUE(notices.Saw("no object 'normal.tex'"));
    delete m;
  }
  // A next pass that leads back to the material is dropped: its chain would draw for ever.
  {
    NoticeCatcher notices;
    RndMat* next = Obj<RndMat>("next.mat");
    RndMat* m = Make<RndMat>("m.mat");
    // The record names next.mat as the pass after m.mat. With next already leading to m, loading
    // would close the loop m, next, m, so the link being loaded is the one dropped.
    next->SetNextPass(m);
    Load(m, WriteMat({}));
    EXPECT_EQ(m->NextPass(), nullptr);
    EXPECT_TRUE(notices.Saw("leads back to it"));
  }
  // A part cut short leaves the stream failed and the material whole.
  const std::string bytes = WriteMat({});
  // The cuts fall inside the four-byte revision word, early in the fields, in the middle, and one
  // byte before the end, where only the last flag is hit. Each of them must leave the stream
  // failed.
  for (size_t cut : {size_t(3), size_t(40), bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    MemStream s;
    s.Write(bytes.data(), int(cut));
    s.Seek(0, BinStream::kSeekBegin);
    RndMat m;
    m.Load(s);
    EXPECT_TRUE(s.Fail());
  }
}

TEST_F(SceneTest, FurSavesAtRevisionThreeAndReadsItsOlderRevisions) {
  RndTex* detail = Make<RndTex>("detail.tex");
  RndWind* wind = Make<RndWind>("wind");
  {
    RndFur fresh;
    MemStream s;
    fresh.Save(s);
    MemStream expect;
    expect << int32_t(3);
    Cvn::Object().Save(expect);
    // A fresh fur's settings in stream order. The shell-out of 1 and the falloff of 0.5 are also
    // what a revision 1 load must keep, since that revision does not store them.
    expect << int32_t(12) << 3.0f << 2.0f << 1.0f << 0.5f << 1.0f << 1.0f << 1.0f << 0.25f << Cvn::Color(0, 0, 0, 1)
           << Cvn::Color(1, 1, 1, 1) << "" << 1.0f << "";
    EXPECT_EQ(std::string(s.Buffer(), size_t(s.BufferSize())),
              std::string(expect.Buffer(), size_t(expect.BufferSize())));
  }
  // Revision 4 is written in the layout of 3, which is how the loader reads a newer one. The
  // notice is expected for it and must be absent for the others.
  for (uint32_t rev : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(rev);
    NoticeCatcher notices;
    MemStream s;
    s << rev;
    Cvn::Object().Save(s);
    s << int32_t(24) << 4.0f << 5.0f;
    if (rev > 1) s << 6.0f << 0.125f;
    s << 7.0f << 8.0f << 9.0f << 10.0f << Cvn::Color(0.1f, 0.2f, 0.3f, 0.4f) << Cvn::Color(0.5f, 0.6f, 0.7f, 0.8f)
      << "detail.tex" << 3.0f;
    if (rev > 2) s << "wind";
    s << kEnd;
    s.Seek(0, BinStream::kSeekBegin);
    RndFur* fur = Make<RndFur>("f.fur");
    fur->Load(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_EQ(end, kEnd);
    EXPECT_EQ(fur->Layers(), 24);
    EXPECT_EQ(fur->Thickness(), 4);
    EXPECT_EQ(fur->Curvature(), 5);
    EXPECT_EQ(fur->ShellOut(), rev > 1 ? 6 : 1);
    EXPECT_EQ(fur->AlphaFalloff(), rev > 1 ? 0.125f : 0.5f);
    EXPECT_EQ(fur->Stretch(), 7);
    EXPECT_EQ(fur->Slide(), 8);
    EXPECT_EQ(fur->Gravity(), 9);
    EXPECT_EQ(fur->Fluidity(), 10);
    EXPECT_EQ(fur->EndsTint(), Cvn::Color(0.5f, 0.6f, 0.7f, 0.8f));
    EXPECT_EQ(fur->FurDetail(), detail);
    EXPECT_EQ(fur->FurTiling(), 3);
    EXPECT_EQ(fur->Wind(), rev > 2 ? wind : nullptr);
    EXPECT_EQ(notices.Saw("fur revision 4 is newer than 3"), rev == 4);
    delete fur;
  }
}

TEST_F(SceneTest, FurCopiesEverySettingAndDrawsNothing) {
  RndFur* from = Make<RndFur>("from.fur");
  RndTex* detail = Make<RndTex>("detail.tex");
  from->SetProperty(Symbol("layers"), DataNode(30));
  from->SetProperty(Symbol("shell_out"), DataNode(2.0f));
  // The number packs red in its lowest byte, so 0x0000FF is pure red, not blue. It brings no
  // alpha, and the tint keeps the 1 it had.
  from->SetProperty(Symbol("roots_tint"), DataNode(0x0000FF));
  from->SetProperty(Symbol("fur_detail"), DataNode(static_cast<Cvn::Object*>(detail)));
  from->SetProperty(Symbol("wind"), DataNode(static_cast<Cvn::Object*>(Make<RndWind>("wind"))));
  EXPECT_EQ(from->RootsTint(), Cvn::Color(1, 0, 0, 1)) << "the alpha is kept";
  RndFur to;
  to.Copy(from, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(to.Layers(), 30);
  EXPECT_EQ(to.ShellOut(), 2);
  EXPECT_EQ(to.RootsTint(), Cvn::Color(1, 0, 0, 1));
  EXPECT_EQ(to.FurDetail(), detail);
  EXPECT_EQ(to.Wind(), from->Wind());
  RndMat mat;
  // Prep and Shell both answer false, here for layers 0 and 11, and have to do so with null
  // arguments too.
  EXPECT_FALSE(to.Prep(nullptr, &mat));
  EXPECT_FALSE(to.Shell(0, nullptr, &mat));
  EXPECT_FALSE(to.Shell(11, nullptr, nullptr));
}

