// The menu widgets in the data root's menu look, drawn by the console back-end on the software
// rasteriser through the UI camera over a dark backdrop, against golden pictures: buttons at rest,
// focused and disabled; stars as tokens and as a fraction; a song row's difficulty per part (a
// tier, no part, vocals with three harmony parts); progress meters; and the in-game HUD's
// displays over a player's track, through the track panel's camera. Their types and scenes are
// the data root's own (config/widgets.dta and tqgame.dta, ui/widgets/*.vesk and track/*.vesk
// made by scenetool), read with its configuration and language. The menus' lists, highlight,
// swatches, 3-D words, leaderboard and microphone arrows likewise. ZORA_UPDATE_GOLDEN=1 writes the
// pictures afresh.
#include <gtest/gtest.h>

#include <functional>

#include "bandobjects/BandButton.h"
#include "bandobjects/BandHighlight.h"
#include "bandobjects/BandLabel.h"
#include "bandobjects/BandList.h"
#include "bandobjects/BandSwatch.h"
#include "bandobjects/ColorPalette.h"
#include "bandobjects/Label3d.h"
#include "bandobjects/MicInputArrow.h"
#include "bandobjects/PlayerDiffIcon.h"
#include "frontend/shell/TqLabel.h"
#include "frontend/shell/TqMiniLeaderboardDisplay.h"
#include "gameplay/ProfileMgr.h"
#include "math/Rand.h"
#include "platform/File.h"
#include "render/TransAnim.h"
#include "ui/PanelDir.h"
#include "util/MakeString.h"
#include "bandobjects/BandObjects.h"
#include "bandobjects/InstrumentDifficultyDisplay.h"
#include "bandobjects/MeterDisplay.h"
#include "bandobjects/StarDisplay.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "script/DataFile.h"
#include "script/DirLoader.h"
#include "script/Msg.h"
#include "render/Dir.h"
#include "render/EventTrigger.h"
#include "render/PropAnim.h"
#include "render/Utl.h"
#include "ui/UILabel.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "ui/UILabelDir.h"
#include "ui/UIListDir.h"
#include "ui/UIListSlots.h"
#include "ui/UIManager.h"
#include "util/Locale.h"

namespace {

class WidgetPixels : public RndPixelTest {
 protected:
  void SetUp() override {
    RndPixelTest::SetUp();
    if (IsSkipped()) return;
    DataArray* cfg = DataReadFile("config/tqgame.dta", false);
    ASSERT_NE(cfg, nullptr) << "the data root's configuration";
    mConfig = std::make_unique<ScopedConfig>(cfg);
    cfg->Release();
    TheLocale.Init();
    mOldCache = DirLoader::CacheMode();
    DirLoader::SetCacheMode(true);
    TheTaskMgr.Init();
    TheTaskMgr.SetUISeconds(1, true);
    // A manager of the test's own holds the types' looks (the game's "ui" block is not run).
    mOldUI = TheUI;
    TheUI = &mUI;
    // The UI's classes (label directories, colours) that the looks are made of.
    for (const UIManager::ClassStep& step : UIManager::ClassSteps()) {
      if (step.mFactory) {
        Cvn::Object::RegisterFactory(step.mName, step.mFactory);
      } else if (step.mInit) {
        step.mInit();
      }
    }
    BandInit();
    mCam = Own(new WiiCam);
    mCam->SetFrustum(10, 2000, 30 * 0.017453292f);
    mCam->SetLocalPos(Vector3(0, -900, 0));
    mStarted = true;
  }
  void TearDown() override {
    for (auto it = mMade.rbegin(); it != mMade.rend(); ++it) delete *it;
    mMade.clear();
    if (mStarted) {
      TheTaskMgr.ClearTasks();
      mUI.Terminate();
      TheUI = mOldUI;
      DirLoader::SetCacheMode(mOldCache);
      TheLocale.Terminate();
    }
    mConfig.reset();
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
    RndPixelTest::TearDown();
  }

  template <class T>
  T* Widget(const char* cls, const char* type, float x, float z) {
    T* t = dynamic_cast<T*>(Cvn::Object::NewObject(Symbol(cls)));
    EXPECT_NE(t, nullptr) << cls;
    mMade.push_back(t);
    t->SetType(Symbol(type));
    t->SetLocalPos(Vector3(x, 0, z));
    return t;
  }

  // The frame: the menus' dark violet backdrop, then what draw draws, through the UI camera.
  GXHostImage Frame(const std::function<void()>& draw) {
    if (!mBack) {
      auto* mat = Own(new WiiMat);
      mat->SetProperty(Symbol("use_environ"), DataNode(0));
      mat->SetProperty(Symbol("cull"), DataNode(0));
      mat->SetProperty(Symbol("z_mode"), DataNode(0));
      mat->SetColor(Cvn::Color(0.07f, 0.04f, 0.13f));
      mBack = Own(new WiiMesh);
      mBack->Verts().resize(4, true);
      const float corners[4][2] = {{-400, -300}, {400, -300}, {400, 300}, {-400, 300}};
      for (int i = 0; i < 4; i++) {
        mBack->Verts()[i].pos.Set(corners[i][0], 200, corners[i][1]);
        mBack->Verts()[i].norm.Set(0, -1, 0);
      }
      mBack->Faces().resize(2);
      mBack->Faces()[0].Set(0, 1, 2);
      mBack->Faces()[1].Set(0, 2, 3);
      mBack->SetMat(mat);
      mBack->Sync(RndMesh::kSyncAll);
    }
    TheWiiRnd.BeginDrawing();
    mCam->Select();
    mBack->DrawShowing();
    draw();
    GXHostImage frame = Efb();
    TheWiiRnd.EndDrawing();
    return frame;
  }

  std::unique_ptr<ScopedConfig> mConfig;
  UIManager mUI;
  UIManager* mOldUI = nullptr;
  std::vector<Cvn::Object*> mMade;
  WiiCam* mCam = nullptr;
  WiiMesh* mBack = nullptr;
  bool mOldCache = false;
  bool mStarted = false;
};

// Profiles whose best scores make a local board.
class PixelProfile : public Profile {
 public:
  PixelProfile(const char* name, int score, int diff, int players)
      : mName(name), mScore(score), mDiff(diff), mPlayers(players) {}
  SongStatusMgr* GetSongStatusMgr() const override { return nullptr; }
  int GetHardcoreIconLevel() const override { return 0; }
  int NumProgressSaves() const override { return 0; }
  LocalBandUser* GetAssociatedLocalBandUser() const override { return nullptr; }
  String GetName() const override { return String(mName); }
  int GetSongHighScore(int, ScoreType) const override { return mScore; }
  int GetSongHighScoreDifficulty(int, ScoreType) const override { return mDiff; }
  int GetSongHighScoreNumPlayers(int, ScoreType) const override { return mPlayers; }
  const char* mName;
  int mScore, mDiff, mPlayers;
};

class PixelProfiles : public ProfileMgr {
 public:
  GameplayOptions* GetGameplayOptionsFromUser(LocalBandUser*) override { return nullptr; }
  Profile* GetSaveData(LocalBandUser*) override { return nullptr; }
  Profile* GetProfile(LocalUser*) override { return nullptr; }
  std::vector<Profile*> GetSignedIn() override { return mProfiles; }
  std::vector<Profile*> GetValidProfiles() override { return mProfiles; }
  void GetUsersWhoCanOwnBands(std::vector<LocalBandUser*>&, bool) override {}
  int GetMaxBands() const override { return 0; }
  int GetDefaultLeaderboardType() const override { return 2; }
  std::vector<Profile*> mProfiles;
};

// The menus' list widgets: a list with its selected row slid in and the focus highlight arrived
// on a row with its edge at the text's end; colour swatches of an outfit palette; 3-D words;
// leaderboard rows' player and difficulty icons and the mini leaderboard with the local players'
// best scores; the microphone arrows at their levels.

// A widget made in a directory (deleted with it) rather than on its own.
template <class T>
T* InDir(const char* cls, const char* type, float x, float z, ObjectDir* in) {
  T* t = dynamic_cast<T*>(Cvn::Object::NewObject(Symbol(cls)));
  EXPECT_NE(t, nullptr) << cls;
  if (!t) return nullptr;
  static int sMade = 0;
  t->SetName(MakeString("%s.%d", cls, sMade++), in);
  if (type) t->SetType(Symbol(type));
  t->SetLocalPos(Vector3(x, 0, z));
  return t;
}
RndTransAnim* Slide(const char* name, ObjectDir* dir, const std::vector<std::pair<float, float>>& keys) {
  auto* a = new RndTransAnim;
  a->SetName(name, dir);
  for (const auto& [x, frame] : keys) a->TransKeys().Add(Vector3(x, 0, 0), frame, false);
  a->SetRate(RndAnimatable::k30_fps_ui);
  return a;
}
// How many pixels stand out from the backdrop.
int Lit(const GXHostImage& f) {
  int n = 0;
  for (size_t i = 0; i + 3 < f.rgba.size(); i += 4) {
    n += std::abs(f.rgba[i] - 18) + std::abs(f.rgba[i + 1] - 10) + std::abs(f.rgba[i + 2] - 33) > 40;
  }
  return n;
}

TEST_F(WidgetPixels, ButtonsAtRestFocusedAndDisabled) {
  const struct {
    const char* token;
    UIComponent::State state;
    float z;
  } rows[] = {{"widget_play", UIComponent::kNormal, 90},
              {"widget_options", UIComponent::kFocused, 0},
              {"widget_quit", UIComponent::kDisabled, -90}};
  std::vector<BandButton*> buttons;
  for (const auto& r : rows) {
    auto* b = Widget<BandButton>("BandButton", "menu", 0, r.z);
    ASSERT_NE(b->FocusAnim(), nullptr) << "the look's focus animation";
    b->SetTextToken(Symbol(r.token));
    b->SetState(r.state);
    buttons.push_back(b);
  }
  // The focus animation plays out; drawing the focused button then starts its pulse.
  TheTaskMgr.SetUISeconds(3, false);
  TheTaskMgr.Poll();
  GXHostImage frame = Frame([&] {
    for (BandButton* b : buttons) b->DrawShowing();
  });
  EXPECT_TRUE(buttons[1]->PulseAnim()->IsAnimating());
  EXPECT_TRUE(MatchesGolden("widget_buttons", frame));
}

TEST_F(WidgetPixels, StarsAsTokensAndAsAFraction) {
  const struct {
    int stars, total;
    float z;
  } rows[] = {{1, 5, 120}, {3, 5, 40}, {5, 5, -40}, {4, 6, -120}};
  std::vector<StarDisplay*> displays;
  for (const auto& r : rows) {
    auto* d = Widget<StarDisplay>("StarDisplay", "row", -90, r.z);
    ASSERT_TRUE(d->Bound());
    d->SetValues(r.stars, r.total);
    displays.push_back(d);
  }
  GXHostImage frame = Frame([&] {
    for (StarDisplay* d : displays) d->DrawShowing();
  });
  EXPECT_TRUE(MatchesGolden("widget_stars", frame));
}

TEST_F(WidgetPixels, ASongRowsDifficultyPerPart) {
  const struct {
    const char* part;
    int tier, parts;
    bool has;
    float z;
  } rows[] = {{"guitar", 4, 0, true, 120}, {"bass", 1, 0, false, 40}, {"drum", 0, 0, true, -40},
              {"vocals", 2, 3, true, -120}};
  std::vector<InstrumentDifficultyDisplay*> displays;
  for (const auto& r : rows) {
    auto* d = Widget<InstrumentDifficultyDisplay>("InstrumentDifficultyDisplay", "row", -240, r.z);
    ASSERT_TRUE(d->Bound());
    d->SetValues(Symbol(r.part), r.tier, r.parts, r.has);
    displays.push_back(d);
  }
  // A second of UI time slides each meter to its tier; the picture's frame has no time of its own.
  TheTaskMgr.SetUISeconds(2, false);
  Frame([&] {
    for (auto* d : displays) d->DrawShowing();
  });
  TheTaskMgr.SetUISeconds(2, false);
  GXHostImage frame = Frame([&] {
    for (auto* d : displays) d->DrawShowing();
  });
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(displays[i]->CurrentFrame(), displays[i]->TargetFrame());
  EXPECT_TRUE(MatchesGolden("widget_difficulty", frame));
}

TEST_F(WidgetPixels, ProgressMetersWithTheirValues) {
  const struct {
    int current, max;
    float z;
  } rows[] = {{1234, 5000, 100}, {5000, 5000, 0}, {0, 20, -100}};
  std::vector<MeterDisplay*> meters;
  for (const auto& r : rows) {
    auto* m = Widget<MeterDisplay>("MeterDisplay", "progress", -120, r.z);
    ASSERT_TRUE(m->Bound());
    m->SetValues(r.current, r.max);
    m->SetShowText(true);
    meters.push_back(m);
  }
  GXHostImage frame = Frame([&] {
    for (MeterDisplay* m : meters) m->DrawShowing();
  });
  EXPECT_TRUE(MatchesGolden("widget_meter", frame));
}

// The displays over a player's track (track/*.vesk, typed by tqgame.dta), at the size of a
// three-track band and answering what the tracks send: failed, failed then saved, a help popup, a
// solo's read-out as it ends, the player's introduction and the band's multiplier, in a grid
// through the track panel's camera (at the origin looking along +y, the HUD 10 units away).
// Each shows as it is told; three seconds on, the save, the solo's read-out and the introduction
// have gone while the failed display and the help stay; a reset clears every one.
TEST_F(WidgetPixels, TheTrackDisplaysShowWhatTheTracksSendAndGoInTime) {
  mCam->SetFrustum(1, 300, 40 * 0.017453292f);
  mCam->SetLocalPos(Vector3(0, 0, 0));
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  struct Cell {
    const char* file;
    float contentZ;  // the height of its content in its own scene
    float x, z;      // its place in the grid
    bool timed;      // gone after three seconds
    std::function<void(RndDir*)> tell;
  };
  auto fire = [](RndDir* d, const char* trig) {
    auto* t = d->Find<EventTrigger>(trig, false);
    ASSERT_NE(t, nullptr) << trig;
    t->Trigger();
  };
  auto label = [](RndDir* d, const char* name) {
    auto* l = d->Find<UILabel>(name, false);
    EXPECT_NE(l, nullptr) << name;
    return l;
  };
  const Cell cells[] = {
      {"track/failed_feedback.vesk", -0.15f, -3.2f, 1.6f, false, [](RndDir* d) { d->HandleType(Message(Symbol("failed"), 1)); }},
      {"track/failed_feedback.vesk", -0.15f, 0, 1.6f, true,
       [](RndDir* d) {
         d->HandleType(Message(Symbol("failed"), 1));
         d->HandleType(Message(Symbol("saved")));
       }},
      {"track/popup_help.vesk", 0.45f, 3.2f, 1.6f, false,
       [](RndDir* d) { d->HandleType(Message(Symbol("help"), Symbol("big_ending"), 1, Symbol("guitar"))); }},
      // As a track ends a solo: the read-out started, its share, then its rating and bonus.
      {"track/player_feedback.vesk", 1.6f, -3.2f, -1.8f, true,
       [&](RndDir* d) {
         fire(d, "reset.trig");
         fire(d, "solo_start.trig");
         DataArrayPtr fmt(DataNode(Symbol("me_percent_format")), DataNode(86));
         if (UILabel* l = label(d, "solo_percent.lbl")) l->SetTokenFmt(fmt.Ptr());
         if (UILabel* l = label(d, "solo_rating.lbl")) l->SetTextToken(Symbol("solo_great"));
         if (UILabel* l = label(d, "score.lbl")) l->SetInt(2500, true);
         fire(d, "solo_end.trig");
       }},
      {"track/player_intro.vesk", -1.1f, 0, -1.8f, true,
       [&](RndDir* d) {
         d->HandleType(Message(Symbol("reset")));
         d->HandleType(Message(Symbol("set_icon"), "G"));
         if (UILabel* l = label(d, "player_name.lbl")) l->SetDisplayText("Player 1", true);
         d->HandleType(Message(Symbol("intro")));
       }},
      // The band panel shows the multiplier as it sets it.
      {"track/band_multiplier.vesk", 0, 3.2f, -1.8f, false,
       [](RndDir* d) {
         d->SetShowing(true);
         d->HandleType(Message(Symbol("set_multiplier"), 3));
       }},
  };
  constexpr float kScale = 0.75f;
  std::vector<RndDir*> dirs;
  for (const Cell& c : cells) {
    auto* d = dynamic_cast<RndDir*>(DirLoader::LoadObjects(FilePath(c.file), nullptr, nullptr));
    ASSERT_NE(d, nullptr) << c.file;
    mMade.push_back(d);
    d->SetLocalPos(Vector3(c.x, 10, c.z - c.contentZ * kScale));
    if (std::string(c.file) == "track/band_multiplier.vesk") d->SetShowing(false);
    SetLocalScale(d, Vector3(kScale, kScale, kScale));
    dirs.push_back(d);
  }
  auto draw = [&] {
    return Frame([&] {
      for (RndDir* d : dirs) d->Draw();
    });
  };
  // The pixels of a cell (200 by 200 around its place: 62.6 a unit at the HUD's distance) that
  // stand out from the backdrop.
  auto lit = [](const GXHostImage& f, const Cell& c) {
    const int cx = 304 + int(c.x * 62.6f), cz = 228 - int(c.z * 62.6f);
    int n = 0;
    for (int y = std::max(0, cz - 100); y < std::min(f.height, cz + 100); y++) {
      for (int x = std::max(0, cx - 100); x < std::min(f.width, cx + 100); x++) {
        const uint8_t* p = &f.rgba[(size_t(y) * size_t(f.width) + size_t(x)) * 4];
        if (std::abs(p[0] - 18) + std::abs(p[1] - 10) + std::abs(p[2] - 33) > 40) n++;
      }
    }
    return n;
  };
  const GXHostImage before = draw();
  for (const Cell& c : cells) EXPECT_LT(lit(before, c), 20) << c.file << " shows nothing until told";
  for (size_t i = 0; i < dirs.size(); i++) cells[i].tell(dirs[i]);
  TheTaskMgr.SetSecondsAndBeat(0.1f, 0.2f, false);
  TheTaskMgr.SetUISeconds(1.1f, false);
  TheTaskMgr.Poll();
  const GXHostImage shown = draw();
  for (const Cell& c : cells) EXPECT_GT(lit(shown, c), 300) << c.file << " shows what it was told";
  EXPECT_TRUE(MatchesGolden("hud_track_displays", shown));
  TheTaskMgr.SetSecondsAndBeat(3.5f, 7, false);
  TheTaskMgr.SetUISeconds(4.5f, false);
  TheTaskMgr.Poll();
  const GXHostImage later = draw();
  for (const Cell& c : cells) {
    if (c.timed) {
      EXPECT_LT(lit(later, c), 20) << c.file << " is gone three seconds on";
    } else {
      EXPECT_GT(lit(later, c), 300) << c.file << " stays";
    }
  }
  for (RndDir* d : dirs) d->HandleType(Message(Symbol("reset")));
  const GXHostImage reset = draw();
  for (const Cell& c : cells) {
    if (std::string(c.file) != "track/band_multiplier.vesk") { EXPECT_LT(lit(reset, c), 20) << c.file << " after a reset"; }
  }
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
}
TEST_F(WidgetPixels, AListWithItsSelectedRowSlidInAndTheHighlightOnARow) {
  auto* panel = new PanelDir;
  mMade.push_back(panel);
  panel->SetName("menu_panel", panel);
  TqLabel::Init();
  auto* list = InDir<BandList>("BandList", "menu", -280, 160, panel);
  ASSERT_NE(list->GetUIListDir(), nullptr) << "the data root's list look";
  list->SetFocusAnim(Slide("focus.tnm", panel, {{0, 0}, {24, 8}}));
  list->SetPulseAnim(Slide("pulse.tnm", panel, {{24, 0}, {30, 15}, {24, 30}}));
  list->SetNumDisplay(5);
  DataArrayPtr rows(DataNode(Symbol("guitar")), DataNode(Symbol("bass")), DataNode(Symbol("drum")),
                    DataNode(Symbol("vocals")), DataNode(Symbol("band")));
  list->Handle(Message(Symbol("set_data"), DataNode(rows)), true);
  list->SetSelected(2);
  // The focus plays in over a quarter second, then the pulse is halfway out.
  GXHostImage frame = Frame([&] { list->DrawShowing(); });
  TheTaskMgr.SetUISeconds(1.5f, false);
  Frame([&] { list->DrawShowing(); });
  TheTaskMgr.SetUISeconds(2.0f, false);
  // Beside it, buttons under the highlight, which glided to the second.
  const char* const tokens[] = {"widget_play", "widget_options", "widget_quit"};
  std::vector<BandLabel*> labels;
  for (int i = 0; i < 3; i++) {
    auto* l = InDir<BandLabel>("BandLabel", "hud", 60, 120 - 60 * float(i), panel);
    l->SetTextSize(28);
    l->SetProperty(Symbol("alignment"), DataNode(33));
    l->SetTextToken(Symbol(tokens[i]));
    labels.push_back(l);
  }
  panel->SyncObjects();
  panel->SetFocusComponent(labels[0], Symbol());
  auto* hl = InDir<BandHighlight>("BandHighlight", "menu", 0, 0, panel);
  ASSERT_NE(hl->TextEdge(), nullptr);
  hl->Enter();
  panel->SetFocusComponent(labels[1], Symbol());
  TheTaskMgr.SetUISeconds(2.1f, false);
  hl->Poll();
  EXPECT_NEAR(hl->WorldXfm().v.z, 90, 1e-2) << "halfway between the first and second rows";
  TheTaskMgr.SetUISeconds(2.5f, false);
  hl->Poll();
  EXPECT_NEAR(hl->WorldXfm().v.z, 60, 1e-2) << "arrived in its duration";
  // Drawn as its panel has the screen's focus.
  hl->SetState(UIComponent::kNormal);
  frame = Frame([&] {
    hl->DrawShowing();
    list->DrawShowing();
    for (BandLabel* l : labels) l->Draw();
  });
  EXPECT_EQ(list->ElementState(2), BandList::kFocused);
  EXPECT_GT(Lit(frame), 3000);
  EXPECT_TRUE(MatchesGolden("widget_list_highlight", frame));
  hl->Exit();
}

TEST_F(WidgetPixels, SwatchesOfAnOutfitPalette) {
  auto* palette = new ColorPalette;
  mMade.push_back(palette);
  const Cvn::Color colors[] = {{0.15f, 0.8f, 0.25f}, {0.9f, 0.15f, 0.12f}, {0.98f, 0.82f, 0.1f},
                               {0.15f, 0.4f, 0.95f}, {0.98f, 0.5f, 0.08f}, {0.6f, 0.2f, 0.8f},
                               {0.95f, 0.95f, 0.95f}, {0.1f, 0.1f, 0.1f}};
  for (const Cvn::Color& c : colors) palette->Colors().push_back(c);
  auto* swatch = Widget<BandSwatch>("BandSwatch", "colors", -170, 40);
  ASSERT_NE(swatch->GetUIListDir(), nullptr);
  swatch->SetNumDisplay(8);
  swatch->SetColors(palette);
  swatch->SetSelected(3);
  EXPECT_EQ(swatch->NumData(), 8);
  GXHostImage frame = Frame([&] { swatch->DrawShowing(); });
  EXPECT_GT(Lit(frame), 8 * 1000);
  EXPECT_TRUE(MatchesGolden("widget_swatches", frame));
}

TEST_F(WidgetPixels, ThreeDimensionalWords) {
  LookRand().Seed(3);
  auto* live = new Label3d;
  mMade.push_back(live);
  live->SetJitter(0, 8);
  live->SetLocalize(false);
  live->SetText("LIVE");
  live->SetResource(FilePath(FileRoot(), "ui/widgets/glyphs.vesk"));
  live->UpdateResource();
  ASSERT_EQ(live->Meshes().size(), 4);
  auto* velvet = new Label3d;
  mMade.push_back(velvet);
  velvet->SetLocalPos(Vector3(0, 0, -80));
  velvet->SetLocalize(false);
  velvet->SetText("VELVET");
  velvet->SetMaxWidth(150);
  velvet->SetResource(FilePath(FileRoot(), "ui/widgets/glyphs.vesk"));
  velvet->UpdateResource();
  EXPECT_LT(velvet->TextRoot()->LocalXfm().m.x.x, 1) << "squeezed to its width";
  Transform big;
  big.Reset();
  big.m.x.x = big.m.y.y = big.m.z.z = 2;
  big.v.Set(0, 0, 40);
  live->SetLocalXfm(big);
  GXHostImage frame = Frame([&] {
    live->Draw();
    velvet->Draw();
  });
  EXPECT_GT(Lit(frame), 5000);
  EXPECT_TRUE(MatchesGolden("widget_label3d", frame));
}

TEST_F(WidgetPixels, LeaderboardRowIconsAndTheMiniLeaderboard) {
  TqLabel::Init();
  TqMiniLeaderboardDisplay::Init();
  PixelProfiles profiles;
  PixelProfile a("Mira", 184250, 3, 4), b("Teo", 97300, 1, 1), c("Juno", 152000, 2, 2);
  profiles.mProfiles = {&a, &b, &c};
  ProfileMgr* oldProfiles = TheProfileMgr;
  TheProfileMgr = &profiles;
  const struct {
    int players, diff;
  } icons[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}};
  std::vector<PlayerDiffIcon*> row;
  for (int i = 0; i < 4; i++) {
    auto* icon = Widget<PlayerDiffIcon>("PlayerDiffIcon", "row", -280, 150 - 40 * float(i));
    icon->SetNumPlayersDiff(icons[i].players, icons[i].diff);
    row.push_back(icon);
  }
  auto* board = Widget<TqMiniLeaderboardDisplay>("MiniLeaderboardDisplay", "song_select", -120, 120);
  ASSERT_NE(board->List(), nullptr) << "the data root's board look";
  board->UpdateLeaderboard(Symbol("demo"), kScoreBand);
  EXPECT_EQ(board->Status(), TqMiniLeaderboardDisplay::kReady);
  ASSERT_EQ(board->Rows().size(), 3u);
  EXPECT_STREQ(board->Rows()[0].GetName(), "Mira");
  // Each row's icon is a copy of the rows' look's template.
  UIListCustom* rowIcons = board->List()->GetUIListDir()->Find<UIListCustom>("players_difficulty", false);
  ASSERT_NE(rowIcons, nullptr);
  EXPECT_NE(dynamic_cast<PlayerDiffIcon*>(rowIcons->Object()), nullptr) << "the rows' icon template";
  GXHostImage frame = Frame([&] {
    for (PlayerDiffIcon* icon : row) icon->DrawShowing();
    board->DrawShowing();
  });
  TheProfileMgr = oldProfiles;
  EXPECT_GT(Lit(frame), 5000);
  EXPECT_TRUE(MatchesGolden("widget_leaderboard", frame));
}

TEST_F(WidgetPixels, MicrophoneArrowsAtTheirLevels) {
  const struct {
    int num;
    float level;
    bool connected;
  } mics[] = {{0, 0.25f, true}, {1, 0.8f, true}, {2, 0, false}};
  std::vector<MicInputArrow*> arrows;
  for (int i = 0; i < 3; i++) {
    auto* a = Widget<MicInputArrow>("MicInputArrow", "setup", -120 + 120 * float(i), 100);
    ASSERT_NE(a->LevelAnim(), nullptr);
    a->SetArrowNum(mics[i].num);
    a->SetMicLevel(mics[i].level);
    // The third was plugged in and pulled out again: its disconnect hides the connect flash.
    a->SetMicConnected(true);
    a->SetMicConnected(mics[i].connected);
    arrows.push_back(a);
  }
  GXHostImage frame = Frame([&] {
    for (MicInputArrow* a : arrows) a->DrawShowing();
  });
  EXPECT_GT(Lit(frame), 3000);
  EXPECT_TRUE(MatchesGolden("widget_mic_arrows", frame));
}

}  // namespace
