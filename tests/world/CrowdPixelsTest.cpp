// An audience on the software rasteriser: two definitions of billboards rendered from their
// templates, three members drawn in 3-D at the front, under a big screen playing the demo movie's
// test card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "binkaudio/BinkTestCard.h"
#include "character/Character.h"
#include "render/Bitmap.h"
#include "render/SIVideo.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiEnv.h"
#include "render_console/WiiLight.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "render_console/WiiMovie.h"
#include "render_console/WiiTex.h"
#include "script/Task.h"
#include "support/TempDisc.h"
#include "util/MakeString.h"
#include "util/MemStream.h"
#include "world/Crowd.h"
#include "world/VideoScreen.h"
#include "world/World.h"

namespace {

int CrowdRgb(int r, int g, int b) { return r + g * 256 + b * 65536; }

uint8_t CrowdClamp(float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); }

// The demo movie's test card, frames into the console's movie form (DXT1 blocks in rows).
std::string CrowdCardVideo(int w, int h, int frames) {
  MemStream s;
  s << uint32_t(SIVideo::kMagic) << int32_t(1) << int32_t(w) << int32_t(h) << int32_t(frames)
    << int32_t(SIVideo::kFormat4Bit);
  for (int n = 0; n < frames; n++) {
    BinkVideoFrame f = BinkTestCard(uint32_t(w), uint32_t(h), 0, uint32_t(n), 30);
    RndBitmap rgba;
    rgba.Create(w, h, 0, 32, 0, nullptr, nullptr, nullptr);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        size_t c = size_t(y / 2) * size_t(w / 2) + size_t(x / 2);
        float Y = f.mY[size_t(y) * size_t(w) + size_t(x)] - 16.0f, cr = f.mCr[c] - 128.0f, cb = f.mCb[c] - 128.0f;
        uint8_t* p = rgba.Pixels() + (size_t(y) * size_t(w) + size_t(x)) * 4;
        // Blue, green, red, alpha: the bitmap's 32-bit order.
        p[2] = CrowdClamp(Y + 1.6f * cr);
        p[1] = CrowdClamp(Y - 0.39f * cb - 0.81f * cr);
        p[0] = CrowdClamp(Y + 2.0f * cb);
        p[3] = 255;
      }
    }
    RndBitmap dxt;
    dxt.Create(w, h, 0, 4, kOrderDXT1 | kOrderTiled, nullptr, nullptr, nullptr);
    dxt.Blt(rgba, 0, 0, 0, 0, w, h);
    s.Write(dxt.Pixels(), dxt.PixelBytes());
  }
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

class CrowdPixels : public RndPixelTest {
 protected:
  void SetUp() override {
    RndPixelTest::SetUp();
    if (IsSkipped()) return;
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    TheTaskMgr.SetUISeconds(0, true);
    WorldInit();
    WiiMovie::Init();
  }
  void TearDown() override {
    delete mWorld;
    mWorld = nullptr;
    delete mTemplates;
    mTemplates = nullptr;
    RndPixelTest::TearDown();
  }

  WiiMat* Mat(const char* name, ObjectDir* in, int color) {
    auto* mat = new WiiMat;
    mat->SetName(name, in);
    mat->SetProperty(Symbol("use_environ"), DataNode(1));
    mat->SetProperty(Symbol("cull"), DataNode(0));
    mat->SetProperty(Symbol("color"), DataNode(color));
    return mat;
  }
  RndMesh* Box(const char* name, ObjectDir* in, const Vector3& lo, const Vector3& hi, RndMat* mat) {
    auto* m = new WiiMesh;
    m->SetName(name, in);
    const Vector3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    RndMesh::VertVector& v = m->Verts();
    v.resize(24, true);
    std::vector<RndMesh::Face>& f = m->Faces();
    f.clear();
    for (int face = 0; face < 6; face++) {
      int a = (face / 2 + 1) % 3, b = (face / 2 + 2) % 3, k = face / 2;
      for (int c = 0; c < 4; c++) {
        float p[3];
        p[k] = (face % 2 == 0) ? (&hi.x)[k] : (&lo.x)[k];
        p[a] = (c == 1 || c == 2) ? (&hi.x)[a] : (&lo.x)[a];
        p[b] = (c >= 2) ? (&hi.x)[b] : (&lo.x)[b];
        RndMesh::Vert& vert = v[face * 4 + c];
        vert.pos.Set(p[0], p[1], p[2]);
        vert.norm = n[face];
        // Across the face along its second axis, down it against its first: upright on the
        // faces that look along y, as the screen does.
        vert.uv.Set(c >= 2 ? 1.0f : 0.0f, c == 1 || c == 2 ? 0.0f : 1.0f);
      }
      RndMesh::Face f1, f2;
      uint16_t base = uint16_t(face * 4);
      f1.Set(base, uint16_t(base + 1), uint16_t(base + 2));
      f2.Set(base, uint16_t(base + 2), uint16_t(base + 3));
      f.push_back(f1);
      f.push_back(f2);
    }
    m->SetMat(mat);
    m->Sync(RndMesh::kSyncAll);
    return m;
  }
  // A figure 3 units tall standing on its origin: legs, body in its colour, a head. Its
  // materials write alpha, so that its impostor's background stays clear.
  Character* Figure(const char* name, int shirt) {
    auto* c = new Character;
    c->SetName(name, mTemplates);
    struct Part {
      const char* part;
      Vector3 lo, hi;
      int color;
    };
    const Part parts[] = {{"legs", {-0.35f, -0.2f, 0}, {0.35f, 0.2f, 1.3f}, CrowdRgb(40, 40, 70)},
                          {"body", {-0.5f, -0.25f, 1.3f}, {0.5f, 0.25f, 2.4f}, shirt},
                          {"head", {-0.25f, -0.25f, 2.4f}, {0.25f, 0.25f, 2.95f}, CrowdRgb(230, 180, 140)}};
    for (const Part& p : parts) {
      RndMat* mat = Mat(MakeString("%s.%s.mat", name, p.part), c, p.color);
      mat->SetProperty(Symbol("alpha_write"), DataNode(1));
      RndMesh* m = Box(MakeString("%s.%s", name, p.part), c, p.lo, p.hi, mat);
      m->SetTransParent(c, false);
    }
    c->SyncObjects();
    return c;
  }

  void BuildVenue() {
    mTemplates = new ObjectDir;
    mTemplates->SetName("templates", mTemplates);
    mWorld = new WorldDir;
    mWorld->SetName("venue", mWorld);
    auto* cam = new WiiCam;
    cam->SetName("cam", mWorld);
    mWorld->SetCam(cam);
    Vector3 look(0, 1, -0.18f), side, up;
    Normalize(look, look);
    Normalize(Cross(look, Vector3(0, 0, 1)), side);
    up = Cross(side, look);
    cam->SetLocalXfm(Transform{Cvn::Matrix3(side, look, up), Vector3(0, -24, 8)});
    cam->SetFrustum(1, 200, 0.9f);
    auto* env = new WiiEnviron;
    env->SetName("venue.env", mWorld);
    env->SetAmbientColor(Cvn::Color(0.35f, 0.32f, 0.4f, 1));
    auto* key = new WiiLight;
    key->SetName("key.lit", mWorld);
    key->SetLightType(RndLight::kDirectional);
    key->SetColor(Cvn::Color(1, 0.95f, 0.85f, 1));
    Vector3 dir(0.3f, 0.8f, -0.5f), ls, lu;
    Normalize(dir, dir);
    Normalize(Cross(dir, Vector3(0, 0, 1)), ls);
    lu = Cross(ls, dir);
    key->SetLocalXfm(Transform{Cvn::Matrix3(ls, dir, lu), Vector3(0, 0, 0)});
    env->AddLight(key);
    mWorld->SetEnv(env);

    Box("floor", mWorld, Vector3(-20, -20, -0.2f), Vector3(20, 12, 0), Mat("floor.mat", mWorld, CrowdRgb(70, 64, 60)));
    Box("wall", mWorld, Vector3(-20, 12, 0), Vector3(20, 12.4f, 16), Mat("wall.mat", mWorld, CrowdRgb(60, 20, 30)));
    // The screen: its material's picture is the screen's to choose.
    auto* screenMat = new WiiMat;
    screenMat->SetName("screen.mat", mWorld);
    screenMat->SetProperty(Symbol("cull"), DataNode(0));
    Box("screen", mWorld, Vector3(-6, 11.8f, 5), Vector3(6, 12, 14), screenMat);

    // The movie, from the disc.
    mDisc.Write("movies/card.xbv", CrowdCardVideo(128, 96, 40));
    auto* tex = new WiiTex;
    tex->SetName("card.tex", mWorld);
    auto* movie = new WiiMovie;
    movie->SetName("card.movie", mWorld);
    movie->SetTex(tex);
    // Loaded whole, from the test's own disc.
    std::string dataRoot = DVDRoot();
    DVDSetRoot(mDisc.Path().c_str());
    movie->SetFile(FilePath(FilePath::sRoot.c_str(), "movies/card.xbv"), false);
    DVDSetRoot(dataRoot.c_str());
    auto* screen = new VideoScreen;
    screen->SetName("big.screen", mWorld);
    screen->SetProperty(Symbol("screen_material"), DataNode(screenMat));
    screen->SetProperty(Symbol("movie"), DataNode(movie));

    // The audience: rows in front of the stage, two kinds of fan.
    auto* crowd = new WorldCrowd;
    crowd->SetName("pit", mWorld);
    auto* place = new WiiMesh;
    place->SetName("pit.place", mWorld);
    crowd->SetProperty(Symbol("placement_mesh"), DataNode(place));
    crowd->SetProperty(Symbol("environ"), DataNode(env));
    const int shirts[2] = {CrowdRgb(220, 60, 50), CrowdRgb(60, 170, 230)};
    for (int d = 0; d < 2; d++) {
      crowd->Chars().push_back(crowd->Chars().MakeElem());
      crowd->Chars().back().mChar = Figure(d ? "fan_b" : "fan_a", shirts[d]);
      crowd->Chars().back().mHeight = 3;
    }
    crowd->CreateMeshes();
    int k = 0;
    for (int row = 0; row < 4; row++) {
      for (int col = 0; col < 9; col++, k++) {
        Transform t;
        t.Reset();
        t.v.Set(float(col) * 2.2f - 8.8f + (row % 2) * 1.1f, float(row) * 2.5f - 2, 1.5f);
        auto it = std::next(crowd->Chars().begin(), k % 2);
        it->mMMesh->mInstances.push_back(RndMultiMesh::Instance(t));
      }
    }
    crowd->SetRotateMode(1);
    // The front row's middle three in full.
    crowd->Set3DCharList({{0, 2}, {1, 2}, {0, 3}}, nullptr);
    mCrowd = crowd;
    mScreen = screen;
    mWorld->SyncObjects();
    mWorld->Enter();
  }

  WorldDir* mWorld = nullptr;
  ObjectDir* mTemplates = nullptr;
  WorldCrowd* mCrowd = nullptr;
  VideoScreen* mScreen = nullptr;
  TempDisc mDisc;
};

TEST_F(CrowdPixels, BillboardsAndThreeDMembersUnderAScreenPlayingTheMovie) {
  BuildVenue();
  // A second and a third into the movie: frame 40 wraps to 0 of the forty, the card's box lit.
  TheTaskMgr.SetSecondsAndBeat(1.0f, 2, false);
  mScreen->Poll();
  TheWiiRnd.BeginDrawing();
  mWorld->Cam()->Select();
  mWorld->DrawShowing();
  GXHostImage frame = Efb();
  TheWiiRnd.EndDrawing();
  EXPECT_TRUE(MatchesGolden("world_crowd_screen", frame));
}

// Colour variation: the fans share one template in a white shirt and one picture, and still each
// shows its own colour, on its billboard and drawn in full. Summed over each third of their strip:
// a red fan on the left, a green one in full in the middle, a blue one on the right.
TEST_F(CrowdPixels, EachFanOfAVariedCrowdWearsItsOwnColour) {
  BuildVenue();
  mCrowd->Set3DCharList({}, nullptr);
  WorldCrowd::CharData& fans = mCrowd->Chars().front();
  mCrowd->Chars().back().mMMesh->mInstances.clear();
  fans.mMMesh->mInstances.clear();
  const Cvn::Color colours[3] = {{1, 0.15f, 0.15f, 1}, {0.15f, 1, 0.15f, 1}, {0.15f, 0.15f, 1, 1}};
  for (int i = 0; i < 3; i++) {
    Transform t;
    t.Reset();
    t.v.Set(float(i - 1) * 9, 4, 1.5f);
    RndMultiMesh::Instance inst(t);
    inst.color = colours[i];
    fans.mMMesh->mInstances.push_back(inst);
  }
  fans.mUseRandomColor = true;
  for (ObjDirItr<RndMat> m(fans.mChar.Ptr(), true); m; ++m) {
    if (std::string(m->Name()).find("body") != std::string::npos) m->SetColor(Cvn::Color(0.9f, 0.9f, 0.9f, 1));
    fans.mMats.push_back(m);
  }
  mCrowd->Set3DCharList({{0, 1}}, nullptr);

  TheWiiRnd.BeginDrawing();
  mWorld->Cam()->Select();
  mCrowd->DrawShowing();
  // The fans' strip, right of the corner the impostors are rendered in (which holds what the frame
  // held before: here nothing drawn).
  GXHostImage frame = Efb(128, 180, 456, 120);
  TheWiiRnd.EndDrawing();
  // Each third's colour summed over its lit pixels.
  double sums[3][3] = {};
  for (int y = 0; y < frame.height; y++) {
    for (int x = 0; x < frame.width; x++) {
      const uint8_t* p = &frame.rgba[size_t(4 * (y * frame.width + x))];
      for (int c = 0; c < 3; c++) sums[std::min(2, 3 * x / frame.width)][c] += p[c];
    }
  }
  for (int third = 0; third < 3; third++) {
    SCOPED_TRACE(third);
    const double* sum = sums[third];
    ASSERT_GT(sum[0] + sum[1] + sum[2], 0) << "nothing drawn";
    for (int c = 0; c < 3; c++) {
      if (c != third) { EXPECT_GT(sum[third], 1.5 * sum[c]) << "channel " << c << " outweighs the fan's colour"; }
    }
  }
  EXPECT_TRUE(MatchesGolden("world_crowd_colours", frame));
}

}  // namespace
