// The texture-loading panel: plain pictures that hold its loading open and reach their materials
// at the end of the load; downloaded songs' album art served one request after the other as the
// content manager mounts their contents (a content that fails shows the fallback); art that lies
// outside the data root or is too large never read; and the art drawn on the software rasteriser
// against a golden picture.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frontend/shell/TexLoadPanel.h"
#include "gameplay/ContentSongs.h"
#include "gameplay/SongMgr.h"
#include "render/Bitmap.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "render/Pixels.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "render/FacingQuad.h"
#include "support/Golden.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "ui/PanelDir.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {

// A picture file in the console's form, w x h, painted by f.
std::string PictureFile(int w, int h, const std::function<Rgba(int, int)>& f) {
  RndBitmap src, tiled;
  Paint(src, w, h, f);
  tiled.Create(src, 32, kOrderTiled, nullptr);
  MemStream s(true);
  tiled.Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

// Contents mounted on request or later, as a test says; which were asked for.
class ArtContentMgr : public ContentMgr {
 public:
  bool MountContent(Symbol name) override {
    mAsked.push_back(name.Str());
    return mMounted.count(name.Str()) != 0;
  }
  bool Listens(Callback* c) const { return Registered(c); }
  std::vector<std::string> mAsked;
  std::set<std::string> mMounted;
};

// The content manager, the song library and a disc of the test's own for the panel's life.
class TexLoadScope {
 public:
  TexLoadScope() : mOldContent(TheContentMgr), mOldSongs(TheSongMgr) {
    static bool sLoaders = false;
    if (!sLoaders) RndUtlPreInit();
    sLoaders = true;
    TheContentMgr = &mContent;
    TheSongMgr = &mSongs;
    DataArray* songs = DataReadString(
        "(neon (song_id 1) (song (name \"extra/neon/neon\")))"
        "(rumble (song_id 2) (song (name \"extra/rumble/rumble\")))"
        "(disc (song_id 3) (song (name \"songs/disc/disc\")))"
        "(stray (song_id 4) (song (name \"../../stray/stray\")))"
        "(huge (song_id 5) (song (name \"extra/huge/huge\")))");
    mSongs.AddSongData(songs, ".", kContentLocRoot);
    songs->Release();
    mSongs.mContents = {{"neon", "HOST/003"}, {"rumble", "HOST/005"}, {"stray", "HOST/007"}, {"huge", "HOST/009"}};
  }
  ~TexLoadScope() {
    TheContentMgr = mOldContent;
    TheSongMgr = mOldSongs;
  }
  // The song's art, in the console's form.
  void WriteArt(const char* song, const Rgba& colour) {
    mDisc.Write(std::string(song[0] == 'd' && song[1] == 'i' ? "songs/" : "extra/") + song + "/gen/" + song + "_keep.png_wii",
                PictureFile(16, 16, [&](int x, int y) {
                  // A cover: the colour, with a lighter square in its middle.
                  bool inner = x >= 4 && x < 12 && y >= 4 && y < 12;
                  return inner ? Rgba{uint8_t(255 - (255 - colour[0]) / 3), uint8_t(255 - (255 - colour[1]) / 3),
                                      uint8_t(255 - (255 - colour[2]) / 3), 255}
                               : colour;
                }));
  }

  TempDisc mDisc;
  ArtContentMgr mContent;
  ContentSongs mSongs;
  ContentMgr* mOldContent;
  SongMgr* mOldSongs;
};

class TexLoadTest : public testing::Test {
 protected:
  TexLoadTest() : mConfig("(objects (TexLoadPanel (types (plain) (dlc (register_for_content 1)))))") {
    REGISTER_OBJ_FACTORY(RndTex);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(TexLoadPanel);
  }
  ~TexLoadTest() override { EXPECT_TRUE(TheLoadMgr.Loaders().empty()); }

  // A panel of the type whose scene holds the materials named.
  TexLoadPanel* Panel(const char* type, std::vector<const char*> mats = {}) {
    auto* panel = new TexLoadPanel;
    mPanels.emplace_back(panel);
    panel->SetType(Symbol(type));
    auto* dir = new PanelDir;
    dir->SetName("scene", dir);
    for (const char* m : mats) (new RndMat)->SetName(m, dir);
    panel->SetLoadedDir(dir, false);
    return panel;
  }
  static RndMat* SceneMat(TexLoadPanel* panel, const char* name) {
    return panel->LoadedDir()->Find<RndMat>(name, false);
  }
  // Polls the loads and the panel until done() (at most n frames).
  static bool Frames(TexLoadPanel* panel, const std::function<bool()>& done, int n = 50) {
    for (int i = 0; i < n && !done(); i++) {
      TheLoadMgr.Poll();
      panel->Poll();
    }
    return done();
  }
  static RndTex* Diffuse(RndMat* mat) { return mat ? mat->GetDiffuseTex() : nullptr; }

  ScopedConfig mConfig;
  TexLoadScope mScope;
  std::vector<std::unique_ptr<TexLoadPanel>> mPanels;
};

}  // namespace

TEST_F(TexLoadTest, PlainPicturesHoldTheLoadOpenAndReachTheirMaterialsAsItEnds) {
  mScope.WriteArt("disc", Rgba{200, 40, 40, 255});
  TexLoadPanel* panel = Panel("plain", {"cover.mat", "other.mat"});
  DynamicTex* cover = panel->AddTex("songs/disc/disc_keep.png", "cover.mat", false);
  DynamicTex* own = panel->AddTex("songs/disc/disc_keep.png", "unused", true);
  DynamicTex* none = panel->AddTex(gNullStr, "other.mat", false);
  DynamicTex* lost = panel->AddTex("songs/disc/disc_keep.png", "no_such.mat", false);
  // From script: a picture for a material of the scene, never a material of its own.
  EXPECT_EQ(panel->Handle(Message(Symbol("add_tex"), "songs/disc/disc_keep.png", "other.mat"), true).Int(), 0);
  ASSERT_EQ(panel->Requests().size(), 5u);
  DynamicTex* scripted = panel->Requests().back();
  EXPECT_EQ(scripted->mMat, nullptr);
  EXPECT_EQ(none->mLoader, nullptr);
  // An own material draws without the depth test, blended by its alpha.
  ASSERT_NE(own->mMat, nullptr);
  EXPECT_EQ(own->mMat->GetZMode(), RndMat::kZModeDisable);
  EXPECT_EQ(own->mMat->GetBlend(), RndMat::kBlend);
  EXPECT_TRUE(*cover == String("cover.mat"));

  EXPECT_FALSE(panel->IsLoaded());
  EXPECT_TRUE(Frames(panel, [&] { return panel->IsLoaded(); }));
  panel->FinishLoad();
  EXPECT_EQ(Diffuse(SceneMat(panel, "cover.mat")), cover->mTex);
  EXPECT_EQ(cover->mTex->Width(), 16);
  EXPECT_EQ(Diffuse(own->mMat), own->mTex);
  // The request without a file never gives its material a picture; the scripted one does.
  EXPECT_EQ(Diffuse(SceneMat(panel, "other.mat")), scripted->mTex);
  EXPECT_NE(scripted->mTex, none->mTex);
  EXPECT_EQ(lost->mLoader, nullptr);
  panel->Unload();
  EXPECT_TRUE(panel->Requests().empty());
}

TEST_F(TexLoadTest, DownloadedArtIsServedInListOrderAsItsContentMounts) {
  mScope.WriteArt("neon", Rgba{40, 200, 220, 255});
  mScope.WriteArt("rumble", Rgba{230, 150, 30, 255});
  TexLoadPanel* panel = Panel("dlc");
  panel->Load();
  EXPECT_TRUE(mScope.mContent.Listens(panel));
  auto* fallback = new RndTex;
  auto* neon = new DLCTex("neon_art", "neon", fallback);
  auto* rumble = new DLCTex("rumble_art", "rumble", fallback);
  panel->AddDLCTex(neon);
  panel->AddDLCTex(rumble);
  // Downloaded art never holds the load open.
  EXPECT_TRUE(panel->IsLoaded());

  panel->Poll();
  EXPECT_EQ(neon->mState, DLCTex::kMounting);
  EXPECT_EQ(mScope.mContent.mAsked, (std::vector<std::string>{"HOST/003"}));
  // Waiting for the mount: further polls ask nothing, and the second's content mounting first
  // changes nothing.
  panel->Poll();
  panel->ContentMounted("HOST/005", "extra/rumble");
  EXPECT_EQ(rumble->mState, DLCTex::kNotStarted);
  EXPECT_EQ(mScope.mContent.mAsked.size(), 1u);
  panel->ContentMounted("HOST/003", "extra/neon");
  EXPECT_EQ(neon->mState, DLCTex::kLoading);
  ASSERT_TRUE(Frames(panel, [&] { return neon->mState == DLCTex::kDone; }));
  EXPECT_EQ(Diffuse(neon->mMat), neon->mTex);
  EXPECT_EQ(neon->mTex->Width(), 16);
  // Then the second; its content fails and the fallback shows.
  panel->Poll();
  EXPECT_EQ(mScope.mContent.mAsked, (std::vector<std::string>{"HOST/003", "HOST/005"}));
  panel->ContentFailed("HOST/005");
  EXPECT_EQ(rumble->mState, DLCTex::kDone);
  EXPECT_EQ(Diffuse(rumble->mMat), fallback);
  panel->Unload();
  EXPECT_FALSE(mScope.mContent.Listens(panel));
  delete fallback;
}

TEST_F(TexLoadTest, AMountedContentStartsItsArtAtOnceAndArtCaughtByTheLoadsEndCountsAsDone) {
  mScope.WriteArt("neon", Rgba{40, 200, 220, 255});
  mScope.mContent.mMounted = {"HOST/003"};
  TexLoadPanel* panel = Panel("dlc");
  panel->Load();
  auto* neon = new DLCTex("neon_art", "neon", nullptr);
  panel->AddDLCTex(neon);
  // Already mounted: the art starts in the same poll.
  panel->Poll();
  EXPECT_EQ(neon->mState, DLCTex::kLoading);
  // The end of the panel's load takes the picture; the next poll finds no loader and is done.
  panel->FinishLoad();
  EXPECT_EQ(neon->mLoader, nullptr);
  EXPECT_EQ(neon->mState, DLCTex::kLoading);
  panel->Poll();
  EXPECT_EQ(neon->mState, DLCTex::kDone);
  EXPECT_EQ(Diffuse(neon->mMat), neon->mTex);
  EXPECT_EQ(neon->mTex->Width(), 16);

  // A content-mounted callback for a request not started yet starts its art.
  mScope.WriteArt("rumble", Rgba{230, 150, 30, 255});
  auto* rumble = new DLCTex("rumble_art", "rumble", nullptr);
  panel->AddDLCTex(rumble);
  panel->ContentMounted("HOST/005", "extra/rumble");
  EXPECT_EQ(rumble->mState, DLCTex::kLoading);
  EXPECT_TRUE(Frames(panel, [&] { return rumble->mState == DLCTex::kDone; }));
  panel->Unload();
}

TEST_F(TexLoadTest, ArtOutsideTheDataRootOrTooLargeIsNeverReadAndTheFallbackShows) {
  mScope.mContent.mMounted = {"HOST/007", "HOST/009"};
  mScope.mDisc.Write("extra/huge/gen/huge_keep.png_wii", std::string(TexLoadPanel::kMaxArtBytes + 1, 'x'));
  const struct {
    const char* song;
    const char* notice;
  } cases[] = {{"stray", "outside the data root"}, {"huge", "is not read"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.song);
    TexLoadPanel* panel = Panel("dlc");
    auto* fallback = new RndTex;
    auto* tex = new DLCTex("art", c.song, fallback);
    panel->AddDLCTex(tex);
    NoticeCatcher notices;
    panel->Poll();
    EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    EXPECT_EQ(tex->mState, DLCTex::kDone);
    EXPECT_EQ(tex->mLoader, nullptr);
    EXPECT_EQ(Diffuse(tex->mMat), fallback);
    panel->Unload();
    delete fallback;
  }
}

TEST_F(TexLoadTest, APanelDeletedWhileLoadedLetsGoOfTheContentManagerAndItsRequests) {
  mScope.WriteArt("disc", Rgba{200, 40, 40, 255});
  auto* panel = new TexLoadPanel;
  panel->SetType(Symbol("dlc"));
  panel->Load();
  panel->AddTex("songs/disc/disc_keep.png", "cover.mat", true);
  ASSERT_TRUE(mScope.mContent.Listens(panel));
  delete panel;
  EXPECT_FALSE(mScope.mContent.Listens(panel));
  // (The sanitizers see the requests and their loader go.)
}

// ---- Drawn ----------------------------------------------------------------------------------------

namespace {

class TexLoadPixels : public RndPixelTest {
 protected:
  void SetUp() override {
    RndPixelTest::SetUp();
    if (IsSkipped()) return;
    mConfig = std::make_unique<ScopedConfig>("(objects (TexLoadPanel (types (dlc (register_for_content 1)))))");
    mScope = std::make_unique<TexLoadScope>();
    mCam = Own(new WiiCam);
    mCam->SetFrustum(1, 100, 0.5f);
    Transform at;
    at.Reset();
    at.v.Set(0, -45, 0);
    mCam->SetWorldXfm(at);
  }
  void TearDown() override {
    mPanel.reset();
    mScope.reset();
    mConfig.reset();
    RndPixelTest::TearDown();
  }
  // A w by h rectangle facing the camera at (x, z), drawn with the material.
  WiiMesh* Quad(float x, float z, float w, float h, RndMat* mat, float depth = 0) {
    auto* m = Own(new WiiMesh);
    MakeFacingQuad(m, x, z, w, h, mat, depth);
    return m;
  }

  std::unique_ptr<ScopedConfig> mConfig;
  std::unique_ptr<TexLoadScope> mScope;
  std::unique_ptr<TexLoadPanel> mPanel;
  WiiCam* mCam = nullptr;
};

}  // namespace

TEST_F(TexLoadPixels, ADownloadedSongsArtOnItsMaterialBesideTheFallbackOfAContentThatFailed) {
  mScope->WriteArt("neon", Rgba{40, 200, 220, 255});
  // The fallback: a grey checker.
  RndBitmap check;
  Paint(check, 8, 8, [](int x, int y) {
    uint8_t v = ((x / 2 + y / 2) % 2) ? 150 : 90;
    return Rgba{v, v, v, 255};
  });
  auto* fallback = Own(dynamic_cast<RndTex*>(Cvn::Object::NewObject(Symbol("Tex"))));
  ASSERT_NE(fallback, nullptr);
  fallback->SetBitmap(check, nullptr, false);
  mPanel = std::make_unique<TexLoadPanel>();
  mPanel->SetType(Symbol("dlc"));
  mPanel->Load();
  auto* neon = new DLCTex("neon_art", "neon", fallback);
  auto* rumble = new DLCTex("rumble_art", "rumble", fallback);
  mPanel->AddDLCTex(neon);
  mPanel->AddDLCTex(rumble);
  mPanel->Poll();
  mPanel->ContentMounted("HOST/003", "extra/neon");
  for (int i = 0; i < 50 && neon->mState != DLCTex::kDone; i++) {
    TheLoadMgr.Poll();
    mPanel->Poll();
  }
  ASSERT_EQ(neon->mState, DLCTex::kDone);
  mPanel->Poll();
  mPanel->ContentFailed("HOST/005");
  ASSERT_EQ(rumble->mState, DLCTex::kDone);

  // The materials lie over nothing: a backdrop keeps the blend's result plain.
  WiiMat* back = Mat({{"use_environ", DataNode(0)}, {"cull", DataNode(0)}});
  back->SetColor(Cvn::Color(0.08f, 0.06f, 0.14f));
  WiiMesh* backdrop = Quad(0, 0, 60, 40, back, 1);
  WiiMesh* left = Quad(-7, 0, 12, 12, neon->mMat);
  WiiMesh* right = Quad(7, 0, 12, 12, rumble->mMat);
  TheWiiRnd.BeginDrawing();
  mCam->Select();
  for (WiiMesh* m : {backdrop, left, right}) m->DrawShowing();
  GXHostImage frame = Efb();
  TheWiiRnd.EndDrawing();
  // The cover's cyan on the left half, the checker's greys on the right.
  int cyan = 0, grey = 0;
  for (int y = 0; y < frame.height; y++) {
    for (int x = 0; x < frame.width; x++) {
      const uint8_t* p = At(frame, x, y);
      if (x < frame.width / 2) cyan += p[2] > 150 && p[1] > 150 && p[0] < 120;
      if (x >= frame.width / 2) grey += p[0] > 70 && p[0] == p[1] && p[1] == p[2];
    }
  }
  EXPECT_GT(cyan, 2000);
  EXPECT_GT(grey, 2000);
  EXPECT_TRUE(MatchesGolden("texload_album_art", frame));
}
