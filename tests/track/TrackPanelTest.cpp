// The in-game track panel over a band panel scene built in code: entering makes the tracks and
// binds their directories, "track_reset" lays the HUD out (configuration, overlays, slots, the
// row of tracks, the vocal track on top, the drum's streak meter), the co-op intro, and the polls
// feed the HUD (scores and stars on alternate frames, the multiplier, the ending's score, the
// crowd); the score difference curve.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TrackTestUtil.h"
#include "bandobjects/BandCrowdMeter.h"
#include "bandobjects/CrowdMeterIcon.h"
#include "bandobjects/EndingBonus.h"
#include "bandobjects/GemTrackDir.h"
#include "bandobjects/TrackPanelDir.h"
#include "bandobjects/VocalTrackDir.h"
#include "gameplay/BandFixture.h"
#include "math/Rot.h"
#include "render/EventTrigger.h"
#include "render/PropAnim.h"
#include "render/TransAnim.h"
#include "track/TrackPanel.h"
#include "util/MakeString.h"
#include "support/SceneFiles.h"

namespace {

std::vector<std::string> gPanelLog;

// A HUD display noting the messages it is sent; its type's reset handler notes itself as
// "logged_reset".
class PanelTestDisplay : public RndDir {
 public:
  PanelTestDisplay() {
    DataArray* type = DataReadString("(display (reset {$this logged_reset}))");
    SetTypeDef(type->Array(0));
    type->Release();
  }
  DataNode Handle(DataArray* msg, bool warn) override {
    std::string s = std::string(Name()) + ":" + Cvn::MsgSelector(msg).Str();
    for (int i = 2; i < msg->Size(); i++) {
      const DataNode& n = msg->Node(i);
      s += n.Type() == kDataInt ? " " + std::to_string(n.LiteralInt()) : n.Type() == kDataFloat ? " f" : " ?";
    }
    gPanelLog.push_back(s);
    DataNode r = RndDir::Handle(msg, false);
    return r.Type() == kDataUnhandled ? DataNode(0) : r;
  }
};

class PanelTestTrigger : public EventTrigger {
 public:
  void Trigger() override { gPanelLog.push_back(Name()); }
};

// A configuration: notes its apply, and lays the row out as a configuration's script would.
class PanelTestConfig : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    if (Cvn::MsgSelector(msg) != Symbol("apply")) return Cvn::Object::Handle(msg, warn);
    gPanelLog.push_back(std::string("apply ") + Name());
    if (mLayout) mLayout();
    return DataNode(0);
  }
  std::function<void()> mLayout;
};

// The band panel, noting what the polls feed it.
class PanelTestDir : public TrackPanelDir {
 public:
  void SetMultiplier(int m) override {
    mMultipliers.push_back(m);
    TrackPanelDir::SetMultiplier(m);
  }
  void SetCodaScore(int score) override {
    mCodaScores++;
    TrackPanelDir::SetCodaScore(score);
  }
  void SetCrowdRating(float rating) override {
    mCrowdRatings++;
    TrackPanelDir::SetCrowdRating(rating);
  }
  std::vector<int> mMultipliers;
  int mCodaScores = 0;
  int mCrowdRatings = 0;
};

const char* const kConfigs[] = {"1_player_regular", "1_player_wide", "2_player_regular", "2_player_wide",
                                "3_player_regular", "3_player_wide", "vocal_only_regular", "vocal_only_wide"};

class TrackPanelTest : public BandFixture {
 protected:
  TrackPanelTest() {
    DataArray* config = DataReadString(
        "(rnd (shadow_plane 0 0 1 0))"
        " (track_graphics (slot_colors green red yellow blue orange) (lyric_overlap_ms 100) (lyric_shift_ms 100)"
        " (lyric_shift_anticipation_ms 250) (min_lyric_highlight_ms 100) (phrase_highlight_ms 500)"
        " (static_vocal_parameters (static_deploy_x_size 2.0) (static_deploy_buffer_x 0.5)"
        " (static_phrase_margin_x 0.1)))");
    for (int i = 0; i < config->Size(); i++) {
      SystemConfig()->Insert(SystemConfig()->Size(), DataNode(config->Array(i), kDataArray));
    }
    config->Release();
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    TheTaskMgr.SetUISeconds(0, true);
    mRnd = std::make_unique<ScopedNullRnd>();
    gPanelLog.clear();
  }
  ~TrackPanelTest() override {
    delete mPanel;
    TheTaskMgr.ClearTasks();
    mRnd.reset();
    gPanelLog.clear();
  }

  static void Triggers(ObjectDir* in, std::initializer_list<const char*> names) {
    for (const char* n : names) MakeNamed<PanelTestTrigger>(n, in);
  }

  // The band panel's scene: the four instrument directories, the crowd meter with its icons, the
  // ending bonus, the multiplier display, the count-in, the overlays, the camera, the numbered
  // player displays, the score displays and every configuration.
  PanelTestDir* MakeScene() {
    PanelTestDir* dir = new PanelTestDir;
    dir->SetName("band_panel", dir);
    const float offsets[] = {3.0f, 2.0f, 2.5f};
    int k = 0;
    for (const char* inst : {"guitar", "drum", "bass"}) {
      GemTrackDir* g = MakeNamed<GemTrackDir>(inst, dir);
      g->SetProperty(Symbol("rotater"), DataNode(MakeNamed<RndGroup>(MakeString("%s_rotater.grp", inst), dir)));
      g->SetProperty(Symbol("game_cam"), DataNode(MakeNamed<RndCam>(MakeString("%s_game.cam", inst), dir)));
      g->SetProperty(Symbol("lod_anim"), DataNode(MakeNamed<RndPropAnim>(MakeString("%s_lod.anim", inst), dir)));
      TrackWidget* glow = MakeNamed<TrackWidget>(MakeString("%s_glow.wid", inst), dir);
      DataArray* path = DataReadString("(glow_widgets 0)");
      g->InsertProperty(path->Array(0), DataNode(static_cast<Cvn::Object*>(glow)));
      path->Release();
      g->SetProperty(Symbol("effect_selector"), DataNode(MakeNamed<RndDir>(MakeString("%s_fx", inst), dir)));
      EventTrigger* intro = MakeNamed<PanelTestTrigger>(MakeString("%s_intro.trig", inst), dir);
      g->SetProperty(Symbol("intro_trig"), DataNode(static_cast<Cvn::Object*>(intro)));
      g->SetStreakMeterOffset(offsets[k++]);
    }
    MakeNamed<VocalTrackDir>("vocals", dir);
    BandCrowdMeter* crowd = MakeNamed<BandCrowdMeter>("crowd_meter", dir);
    for (const char* inst : {"guitar", "drum", "bass", "vocals"}) MakeNamed<CrowdMeterIcon>(inst, crowd);
    MakeNamed<RndGroup>("beat_anims.grp", crowd);
    crowd->SyncObjects();
    MakeNamed<EndingBonus>("ending_bonus", dir);
    MakeNamed<PanelTestDisplay>("star_meter_multiplier", dir);
    MakeNamed<PanelTestDisplay>("scoreboard", dir);
    MakeNamed<PanelTestDisplay>("count_in", dir);
    MakeNamed<RndGroup>("beat_anims.grp", dir);
    Triggers(dir, {"star_multiplier_number.trig", "reset_all.trig", "intro.trig", "game_won.trig", "game_lost.trig",
                   "bre_start.trig", "bre_success.trig"});
    for (const char* a : {"scoreboard_to_top.tnm", "applause_meter_to_top.tnm", "brelt_overlay_to_top.tnm"}) {
      MakeNamed<RndTransAnim>(a, dir);
    }
    MakeNamed<RndGroup>("scoreboard.grp", dir)->SetShowing(false);
    MakeNamed<RndGroup>("applause_meter.grp", dir)->SetShowing(false);
    RndCam* cam = MakeNamed<RndCam>("Cam.cam", dir);
    cam->SetLocalPos(Vector3(1, 2, 3));
    for (int i = 1; i <= 3; i++) {
      for (const char* d : {"player_intro_%02d", "popup_help_%02d", "player_feedback_%02d", "failed_feedback_%02d"}) {
        MakeNamed<PanelTestDisplay>(MakeString(d, i), dir);
      }
    }
    for (const char* c : kConfigs) {
      PanelTestConfig* config = MakeNamed<PanelTestConfig>(c, dir);
      if (std::string(c).rfind("3_player", 0) == 0) {
        config->mLayout = [dir] {
          for (GemTrackDir* g : dir->GemTracks()) {
            g->Handle(Message("set_track_offset", 4.0f), true);
            g->Handle(Message("set_side_angle", 10.0f), true);
            g->Handle(Message("set_screen_rect_x", 0.2f), true);
          }
        };
      }
    }
    dir->SyncObjects();
    return dir;
  }

  // The panel over the scene, entered with the seated players and a song of 16 beats whose
  // ending starts at beat 8, then reset.
  void Start(Rnd::Aspect aspect, const char* playMode = "coop") {
    *DataVariable(Symbol("game.play_mode")) = DataNode(Symbol(playMode));
    TheRnd->SetAspect(aspect);
    LoadSong({"8 coda"}, "(guitar) (drum) (bass) (vocals)");
    MakeBand();
    mDir = MakeScene();
    mPanel = new TrackPanel;
    mPanel->SetLoadedDir(mDir, false);
    ASSERT_TRUE(mPanel->IsLoaded());
    ASSERT_EQ(mPanel->GetDir(), mDir);
    mPanel->Enter();
    gPanelLog.clear();
    mPanel->Handle(Message("track_reset"), true);
  }
  static int Logged(const std::string& entry) {
    int n = 0;
    for (const std::string& e : gPanelLog) n += e == entry;
    return n;
  }
  std::vector<std::string> Applied() const {
    std::vector<std::string> out;
    for (const std::string& e : gPanelLog) {
      if (e.rfind("apply ", 0) == 0) out.push_back(e.substr(6));
    }
    return out;
  }
  float OverlayFrame(const char* name) { return mDir->Find<RndTransAnim>(name, false)->GetFrame(); }
  GemTrackDir* Gem(const char* name) { return mDir->Find<GemTrackDir>(name, false); }
  static float Degrees(RndTransformable* t, int axis) {
    Vector3 e;
    MakeEuler(t->LocalXfm().m, e);
    return (&e.x)[axis] / 0.0174533f;
  }

  std::unique_ptr<ScopedNullRnd> mRnd;
  PanelTestDir* mDir = nullptr;
  TrackPanel* mPanel = nullptr;
};

// Guitar, drum, singer and bass on a widescreen: three gem tracks in the track order, the vocal
// track on top of them, the overlays leaving it the top.
TEST_F(TrackPanelTest, AFullBandLaysOutThreeTracksUnderTheVocals) {
  Seat(0, kTrackGuitar);
  Seat(1, kTrackDrum);
  Seat(2, kTrackVocals);
  Seat(3, kTrackBass);
  Start(Rnd::kWidescreen);
  ASSERT_EQ(mPanel->Tracks().size(), 4u);
  // Every numbered display was reset, the count-in too; the panel now draws.
  // (The tracks' retraction may reset their own displays again.)
  for (int i = 1; i <= 3; i++) {
    for (const char* d : {"player_intro_%02d", "popup_help_%02d", "player_feedback_%02d", "failed_feedback_%02d"}) {
      EXPECT_GE(Logged(MakeString(d, i) + std::string(":logged_reset")), 1) << MakeString(d, i);
    }
  }
  EXPECT_EQ(Logged("count_in:logged_reset"), 1);
  EXPECT_EQ(Logged("reset_all.trig"), 1);
  EXPECT_TRUE(mPanel->ResetDone());
  for (TrackInstrument i : {kInstGuitar, kInstDrum, kInstBass, kInstVocals}) EXPECT_TRUE(mDir->Flag(i));
  EXPECT_EQ(Applied(), std::vector<std::string>{"3_player_wide"});
  EXPECT_EQ(mDir->Configuration(), mDir->FindObject("3_player_wide", false));
  ASSERT_EQ(mDir->GemTracks().size(), 3);
  EXPECT_TRUE(mDir->ThreeTrackLayout());
  const char* order[] = {"guitar", "drum", "bass"};
  const float x[] = {4, 0, -4}, angle[] = {-10, 0, 10}, rect[] = {-0.2f, 0, 0.2f};
  int slot = 0;
  for (GemTrackDir* g : mDir->GemTracks()) {
    SCOPED_TRACE(g->Name());
    EXPECT_STREQ(g->Name(), order[slot]);
    EXPECT_EQ(g->GemTrackIndex(), slot);
    EXPECT_EQ(g->NumTracks(), 3);
    EXPECT_STREQ(g->PlayerIntro()->Name(), MakeString("player_intro_%02d", slot + 1));
    EXPECT_STREQ(g->PopupObject()->Name(), MakeString("popup_help_%02d", slot + 1));
    EXPECT_STREQ(g->FailedFeedback()->Name(), MakeString("failed_feedback_%02d", slot + 1));
    EXPECT_NEAR(g->Rotater()->LocalXfm().v.x, x[slot], 1e-5f);
    EXPECT_NEAR(Degrees(g->Rotater(), 2), angle[slot], 1e-2f);
    EXPECT_NEAR(g->GameCamRef()->ScreenRect().x, rect[slot], 1e-6f);
    EXPECT_TRUE(g->Showing());
    // The track's own reset picks the three-track level of detail.
    g->TrackReset();
    EXPECT_EQ(g->LodAnim()->GetFrame(), 1);
    EXPECT_EQ(g->GlowWidgets().front()->MaxMeshes(), 1);
    slot++;
  }
  // Drum in the middle: its own default streak meter place.
  EXPECT_EQ(Gem("drum")->StreakMeterOffset(), 2.0f);
  EXPECT_EQ(Gem("guitar")->EffectSelector(), nullptr);
  EXPECT_EQ(Gem("bass")->EffectSelector(), nullptr);
  EXPECT_NE(Gem("drum")->EffectSelector(), nullptr);
  const DataNode* top = mDir->VocalTrack()->Property(Symbol("is_top"), false);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->Int(), 1);
  for (const char* o : {"scoreboard_to_top.tnm", "applause_meter_to_top.tnm", "brelt_overlay_to_top.tnm"}) {
    EXPECT_EQ(OverlayFrame(o), 0) << o;
  }
  EXPECT_TRUE(mDir->Find<RndGroup>("scoreboard.grp", false)->Showing());
  EXPECT_TRUE(mDir->Find<RndGroup>("applause_meter.grp", false)->Showing());
  EXPECT_EQ(mDir->Find<RndCam>("Cam.cam", false)->LocalXfm().v, Vector3(0, 0, 0));
  // Four players share the band multiplier from 2 up.
  mDir->SetMultiplier(2);
  EXPECT_TRUE(mDir->StarMeter()->Showing());
  EXPECT_EQ(Logged("star_multiplier_number.trig"), 1);
  TheTaskMgr.Poll();
  EXPECT_EQ(Logged("star_meter_multiplier:set_multiplier 2"), 1);
}

TEST_F(TrackPanelTest, OneGuitaristAndASingerOnARegularScreen) {
  Seat(0, kTrackGuitar);
  Seat(2, kTrackVocals);
  Start(Rnd::kRegular);
  EXPECT_EQ(Applied(), std::vector<std::string>{"1_player_regular"});
  ASSERT_EQ(mDir->GemTracks().size(), 1);
  GemTrackDir* g = mDir->GemTracks().front();
  EXPECT_STREQ(g->Name(), "guitar");
  EXPECT_EQ(g->GemTrackIndex(), 0);
  EXPECT_EQ(g->NumTracks(), 1);
  EXPECT_FALSE(Gem("drum")->Showing());
  EXPECT_FALSE(Gem("bass")->Showing());
  EXPECT_EQ(mDir->VocalTrack()->Property(Symbol("is_top"), false)->Int(), 1);
  EXPECT_FALSE(mDir->ThreeTrackLayout());
  g->TrackReset();
  EXPECT_EQ(g->LodAnim()->GetFrame(), 0);
  EXPECT_EQ(g->GlowWidgets().front()->MaxMeshes(), 2);
  // The second and third slots' displays are reset all the same.
  for (int i = 2; i <= 3; i++) EXPECT_EQ(Logged(MakeString("player_intro_%02d:logged_reset", i)), 1);
  // Two players: the multiplier shows.
  mDir->SetMultiplier(3);
  EXPECT_TRUE(mDir->StarMeter()->Showing());
}

TEST_F(TrackPanelTest, ASingerAloneKeepsTheTopAndHasNoCoda) {
  Seat(2, kTrackVocals);
  Start(Rnd::kWidescreen);
  EXPECT_EQ(Applied(), std::vector<std::string>{"vocal_only_wide"});
  EXPECT_EQ(mDir->GemTracks().size(), 0);
  EXPECT_EQ(mDir->VocalTrack()->Property(Symbol("is_top"), false)->Int(), 0);
  for (const char* o : {"scoreboard_to_top.tnm", "applause_meter_to_top.tnm", "brelt_overlay_to_top.tnm"}) {
    EXPECT_EQ(OverlayFrame(o), 1) << o;
  }
  mDir->Coda();
  EXPECT_EQ(Logged("bre_start.trig"), 0);
  // A single player never sees the band multiplier.
  mDir->SetMultiplier(4);
  EXPECT_FALSE(mDir->StarMeter()->Showing());
  EXPECT_EQ(mDir->StarMeter()->Property(Symbol("last_multiplier"), false)->Int(), 4);
  TheTaskMgr.Poll();
  EXPECT_EQ(Logged("star_meter_multiplier:set_multiplier 4"), 0);
}

// Two gem tracks with the drum: its streak meter takes the guitar's place; the defaults are this
// panel's own, taken from its scene the first time it lays the tracks out.
TEST_F(TrackPanelTest, TwoTracksWithTheDrumPutItsStreakMeterAtTheGuitarsPlace) {
  Seat(0, kTrackGuitar);
  Seat(1, kTrackDrum);
  Start(Rnd::kWidescreen);
  EXPECT_EQ(Applied(), std::vector<std::string>{"2_player_wide"});
  EXPECT_EQ(mDir->GemTracks().size(), 2);
  EXPECT_EQ(Gem("drum")->StreakMeterOffset(), 3.0f);
  EXPECT_TRUE(mDir->DefaultOffsetsKept());
  EXPECT_EQ(mDir->DrumDefaultOffset(), 2.0f);

  // Another panel's scene, with other offsets, keeps its own.
  PanelTestDir* other = MakeScene();
  other->Find<GemTrackDir>("drum", false)->SetStreakMeterOffset(1.0f);
  other->Find<GemTrackDir>("guitar", false)->SetStreakMeterOffset(5.0f);
  other->SetTrackPanel(mPanel);
  other->SetFlag(kInstGuitar, true);
  other->SetFlag(kInstDrum, true);
  other->ConfigureTracks();
  EXPECT_EQ(other->Find<GemTrackDir>("drum", false)->StreakMeterOffset(), 5.0f);
  EXPECT_EQ(other->DrumDefaultOffset(), 1.0f);
  delete other;
}

TEST_F(TrackPanelTest, CoopIntroTriggersFireInTrackOrder) {
  Seat(0, kTrackGuitar);
  Seat(1, kTrackDrum);
  Seat(3, kTrackBass);
  Start(Rnd::kWidescreen);
  gPanelLog.clear();
  mDir->PlayIntro();
  EXPECT_EQ(Logged("intro.trig"), 1);
  const char* triggers[] = {"guitar_intro.trig", "drum_intro.trig", "bass_intro.trig"};
  const float fires[] = {0.05f, 0.30f, 0.55f};
  for (float t : {0.04f, 0.06f, 0.29f, 0.31f, 0.54f, 0.56f}) {
    TheTaskMgr.SetUISeconds(t, false);
    TheTaskMgr.Poll();
    for (int i = 0; i < 3; i++) EXPECT_EQ(Logged(triggers[i]), int(fires[i] < t)) << triggers[i] << " at " << t;
  }
}

// Every poll feeds the multiplier and the crowd; scores and stars reach the scoreboard on
// alternate frames; in the ending, the ending's score every frame.
TEST_F(TrackPanelTest, ThePollsFeedTheHud) {
  Seat(0, kTrackGuitar);
  Seat(1, kTrackDrum);
  Start(Rnd::kWidescreen);
  ASSERT_EQ(mPanel->ScoreDisplays().size(), 1);
  gPanelLog.clear();
  mDir->mMultipliers.clear();
  for (int frame = 0; frame < 4; frame++) {
    TheTaskMgr.SetSecondsAndBeat(1 + 0.1f * frame, 2 + 0.2f * frame, false);
    mPanel->Poll();
  }
  std::vector<std::string> board;
  for (const std::string& e : gPanelLog) {
    if (e.rfind("scoreboard:", 0) == 0) board.push_back(e);
  }
  EXPECT_EQ(board, (std::vector<std::string>{"scoreboard:set_num_stars f", "scoreboard:set_score 0",
                                             "scoreboard:set_num_stars f", "scoreboard:set_score 0"}));
  EXPECT_EQ(mDir->mMultipliers, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(mDir->mCrowdRatings, 4);
  EXPECT_EQ(mDir->mCodaScores, 0) << "no ending before beat 8";
  EXPECT_TRUE(mPanel->PulsesStarted());
  for (int frame = 0; frame < 3; frame++) {
    TheTaskMgr.SetSecondsAndBeat(4.5f + 0.1f * frame, 9 + 0.2f * frame, false);
    mPanel->Poll();
  }
  EXPECT_EQ(mDir->mCodaScores, 3);
}

TEST(TrackPanelCurve, SmallDifferencesAreMagnifiedAndLargeOnesKept) {
  struct Case {
    int diff, shown;
  } cases[] = {{5000, 7071}, {-5000, -7071}, {0, 0}, {12000, 12000}, {-10000, -10000}};
  for (const Case& c : cases) EXPECT_NEAR(ApplyDeltaCurve(c.diff), c.shown, 1) << c.diff;
}

}  // namespace
