// The vocal track drawn on the software rasteriser as a singer sees it mid-phrase: the three
// harmony parts' tubes at their pitch in their colours over the pitch window, the glow behind
// them, the freestyle zone ahead, the lyrics under and over it in the game's font lit syllable
// by syllable, and the three pitch arrows at the now bar at the sung pitch, against a golden
// picture.
#include <gtest/gtest.h>

#include <cmath>

#include "bandobjects/NoteTube.h"
#include "render_console/RndTestUtil.h"
#include "render_console/ShippedFont.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "script/DataRead.h"
#include "track/VocalStage.h"

namespace {

class VocalTrackPixels : public RndPixelTest {
 protected:
  WiiMat* Mat(const char* name, const Cvn::Color& color, ObjectDir* in, float alpha = 1) {
    auto* mat = new WiiMat;
    mat->SetName(name, in);
    mat->SetProperty(Symbol("use_environ"), DataNode(0));
    mat->SetProperty(Symbol("cull"), DataNode(0));
    // Everything lies in one plane: each layer draws over the one before it.
    mat->SetProperty(Symbol("z_mode"), DataNode(int(RndMat::kZModeDisable)));
    mat->SetColor(color);
    mat->SetAlpha(alpha);
    if (alpha < 1) mat->SetProperty(Symbol("blend"), DataNode(int(RndMat::kBlend)));
    return mat;
  }
  // A flat quad in the track's plane (x across, z up, facing -y), from (x0, z0) to (x1, z1).
  // With point, the right edge closes to a point at (x1, middle): an arrow head.
  WiiMesh* Quad(const char* name, ObjectDir* in, float x0, float z0, float x1, float z1, RndMat* mat, float y = 0,
                bool point = false) {
    auto* m = new WiiMesh;
    m->SetName(name, in);
    m->Verts().resize(4, true);
    const float corners[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
    for (int i = 0; i < 4; i++) {
      m->Verts()[i].pos.Set(corners[i][0], y, corners[i][1]);
      m->Verts()[i].norm.Set(0, -1, 0);
      m->Verts()[i].uv.Set(0, 0);
    }
    if (point) {
      m->Verts()[1].pos.z = m->Verts()[2].pos.z = (z0 + z1) / 2;
    }
    m->Faces().resize(2);
    m->Faces()[0].Set(0, 1, 2);
    m->Faces()[1].Set(0, 2, 3);
    m->SetMat(mat);
    m->Sync(RndMesh::kSyncAll);
    return m;
  }
};

TEST_F(VocalTrackPixels, ThreeHarmonyPartsMidPhraseWithTheirPitchArrows) {
  if (IsSkipped()) return;
  auto stage = std::make_unique<VocalStage>();
  stage->LoadChart();
  // The lyrics in the data root's font, in the colours of their lines.
  stage->mMakeFont = [](ObjectDir* in) { return MakeShippedFont(in, true); };
  stage->Start(kVocalStyleScrolling, false);
  VocalTrackDir* d = stage->mDir;
  ASSERT_NE(d->Find<RndTex>("font_sans.tex", false), nullptr);
  ASSERT_EQ(d->Find<RndTex>("font_sans.tex", false)->Width(), 512) << "the data root's glyph sheet";
  // The syllables to come white, the one sung gold, those sung dim; both rows alike.
  const Cvn::Color lyricStates[4] = {{0.7f, 0.7f, 0.7f}, {1, 1, 1}, {1, 0.8f, 0.2f}, {0.45f, 0.45f, 0.5f}};
  for (int key = 0; key < 32; key++) {
    d->SetLyricColor(key, lyricStates[key & 3]);
    d->SetLyricAlpha(key, 1);
  }
  // Sung syllables large enough to read; spoken ones a size smaller.
  d->mLeadText->SetSize(1.0f);
  d->mHarmonyText->SetSize(1.0f);
  d->mLeadPhonemeText->SetSize(0.8f);
  d->mHarmonyPhonemeText->SetSize(0.8f);
  // The parts' looks: lead blue, harmony 1 orange, harmony 2 purple; the glow pale behind.
  const Cvn::Color parts[3] = {{0.2f, 0.6f, 1.0f}, {1.0f, 0.55f, 0.1f}, {0.75f, 0.35f, 0.95f}};
  for (int p = 0; p < 3; p++) {
    d->mTubeMats[VocalTrackDir::kFrontMat + p] = Mat(MakeString("front%d.wii", p), parts[p], d);
    d->mTubeMats[VocalTrackDir::kBackMat + p] =
        Mat(MakeString("back%d.wii", p), Cvn::Color(parts[p].r * 0.5f, parts[p].g * 0.5f, parts[p].b * 0.5f), d);
    d->mTubeMats[VocalTrackDir::kGlowMat + p] = Mat(MakeString("glow%d.wii", p), Cvn::Color(1, 1, 1), d, 0.25f);
    d->mTubeMats[VocalTrackDir::kPhonemeMat + p] = Mat(MakeString("phoneme%d.wii", p), Cvn::Color(0.6f, 0.6f, 0.6f), d);
  }
  d->mTubeMats[VocalTrackDir::kSpotlightMat] = Mat("spotlight.wii", Cvn::Color(1, 1, 0.6f), d, 0.4f);
  d->mLeadDeployMat = Mat("lead_deploy.wii", Cvn::Color(0.3f, 0.9f, 0.5f), d, 0.6f);
  d->mHarmonyDeployMat = Mat("harmony_deploy.wii", Cvn::Color(0.3f, 0.9f, 0.5f), d, 0.6f);
  RndGroup* backdrop = VocalMake<RndGroup>("backdrop.grp", d);
  backdrop->AddObject(Quad("track.mesh", d, d->mTrackLeft, d->mTrackBottom, d->mTrackRight, d->mTrackTop,
                           Mat("track.wii", Cvn::Color(0.08f, 0.08f, 0.12f), d), 0.2f));
  backdrop->AddObject(Quad("pitch.mesh", d, d->mTrackLeft, d->mPitchBottom, d->mTrackRight, d->mPitchTop,
                           Mat("pitch.wii", Cvn::Color(0.16f, 0.16f, 0.24f), d), 0.1f));
  backdrop->AddObject(Quad("now.mesh", d, d->mNowBar - 0.1f, d->mTrackBottom, d->mNowBar + 0.1f, d->mTrackTop,
                           Mat("now.wii", Cvn::Color(0.9f, 0.9f, 0.9f), d), 0.05f));
  for (int i = 0; i < 3; i++) {
    PitchArrow* a = d->GetPitchArrow(i);
    a->SetLocalPos(Vector3(d->mNowBar, -0.1f, 0));
    // Paler than its part's tubes, so that it shows over them.
    const Cvn::Color pale(0.5f + parts[i].r / 2, 0.5f + parts[i].g / 2, 0.5f + parts[i].b / 2);
    WiiMesh* tri = Quad(MakeString("arrow%d.mesh", i), a, -1.6f, -0.45f, 0, 0.45f,
                        Mat(MakeString("arrow%d.wii", i), pale, a), 0, true);
    tri->SetTransParent(a, false);
    a->SyncObjects();
  }

  for (float ms = 0; ms <= 1700; ms += 100) stage->Frame(ms);
  EXPECT_GT(stage->mTrack->TubePool(VocalTrack::kFront * 3 + 2).front()->numVerts, 0) << "harmony 2 has its tubes";
  // Straight at the track's plane, from in front of it.
  auto* cam = new WiiCam;
  cam->SetName("vocal.cam", d);
  const Vector3 eye(0, -34, 5);
  cam->SetLocalXfm(Transform{Cvn::Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)), eye});
  cam->SetFrustum(1, 100, 0.6f);
  TheWiiRnd.BeginDrawing();
  cam->Select();
  backdrop->DrawShowing();
  const int order[] = {VocalTrackDir::kGlowGrp, VocalTrackDir::kBackGrp, VocalTrackDir::kFrontGrp};
  for (int kind : order) {
    for (int p = 0; p < 3; p++) d->mTubeGroups[kind + p]->DrawShowing();
  }
  d->mTubeGroups[VocalTrackDir::kPhonemeGrp]->DrawShowing();
  d->mScrollingDeployGroup->DrawShowing();
  d->Find<RndGroup>("lyrics.grp", false)->DrawShowing();
  d->Find<RndGroup>("lyrics_harmony.grp", false)->DrawShowing();
  for (int i = 0; i < 3; i++) d->GetPitchArrow(i)->DrawShowing();
  GXHostImage frame = Efb();
  TheWiiRnd.EndDrawing();
  // The syllable being sung is gold, in the lead row under the pitch window (the band below
  // the window's lower edge): its strokes are there.
  int gold = 0;
  Vector2 edge;
  cam->WorldToScreen(Vector3(0, 0, d->mPitchBottom), edge);
  for (int y = int(edge.y * 456) + 2; y < 456; y++) {
    for (int x = 0; x < 608; x++) {
      const uint8_t* p = At(frame, x, y);
      gold += p[0] > 120 && p[1] > p[0] / 2 && p[2] < p[0] / 2;
    }
  }
  EXPECT_GT(gold, 40) << "the lyric sung now";
  // Text is small: a few pixels beyond the tolerance, none by much, so a missing word fails.
  EXPECT_TRUE(MatchesGolden("vocal_track_harmony", frame, 48, 200.0 / (608.0 * 456.0)));
  stage.reset();
}

// The console's meshes let their vertices go once synced, unless they keep their data: a strip the
// track stretches across its width keeps its vertices, and it can be stretched again.
TEST_F(VocalTrackPixels, AConsoleStripMeshKeepsItsVerticesAcrossConfigurations) {
  if (IsSkipped()) return;
  auto stage = std::make_unique<VocalStage>();
  stage->Start(kVocalStyleScrolling);
  auto* strip = new WiiMesh;
  strip->SetName("strip.mesh", stage->mDir);
  DataArray* file = DataReadString("(configurable_mesh)");
  strip->SetTypeDef(file->Array(0));
  file->Release();
  ASSERT_EQ(strip->Type(), Symbol("configurable_mesh"));
  strip->Verts().resize(4, true);
  strip->Sync(RndMesh::kSyncAll);
  for (float width : {120.0f, 40.0f}) {
    SCOPED_TRACE(width);
    VocalTrackDir::ConfigMesh(strip, 0, 1, 2, -width / 2, width / 2);
    ASSERT_EQ(strip->Verts().size(), 2 * int(std::ceil(width / 50)) + 2);
    EXPECT_EQ(strip->Verts()[0].pos, Vector3(-width / 2, 0, 2));
    EXPECT_TRUE(strip->Showing());
  }
  stage.reset();
}

}  // namespace
