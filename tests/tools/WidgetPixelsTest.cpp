// The menu widgets in the data root's menu look, drawn by the console back-end on the software
// rasteriser through the UI camera over a dark backdrop, against golden pictures: buttons at rest,
// focused and disabled; stars as tokens and as a fraction; a song row's difficulty per part (a
// tier, no part, vocals with three harmony parts); progress meters; and the in-game HUD's
// displays over a player's track, through the track panel's camera. Their types and scenes are
// the data root's own (config/widgets.dta and tqgame.dta, ui/widgets/*.vesk and track/*.vesk
// made by scenetool), read with its configuration and language. ZORA_UPDATE_GOLDEN=1 writes the
// pictures afresh.
#include <gtest/gtest.h>

#include <functional>

#include "bandobjects/BandButton.h"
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
#include "render/Utl.h"
#include "ui/UILabel.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "ui/UILabelDir.h"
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
    if (std::string(c.file) != "track/band_multiplier.vesk") EXPECT_LT(lit(reset, c), 20) << c.file << " after a reset";
  }
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
}
}  // namespace
