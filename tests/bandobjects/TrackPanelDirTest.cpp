// The band's track panel directory without a game: its stored flags, practice (tracks from the
// flags, the scoreboard and applause meter hidden, the crowd meter off), performance mode keeping
// the overlays up, the band multiplier, and players dropping out during a unison phrase.
#include "BandTrackTestUtil.h"
#include "bandobjects/EndingBonus.h"
#include "bandobjects/TrackPanelDir.h"
#include "bandobjects/VocalTrackDir.h"
#include "render/TransAnim.h"
#include "support/NoticeCatcher.h"

namespace {

// The profile manager: performance mode on or off.
class PanelDirTestProfiles : public Cvn::Object {
 public:
  // One selector is answered here; every other message goes on to the base handler with the
  // caller's warn flag, so the object otherwise behaves like a plain one.
  DataNode Handle(DataArray* msg, bool warn) override {
    if (Cvn::MsgSelector(msg) == Symbol("get_performance_mode")) return DataNode(int(mPerformance));
    return Cvn::Object::Handle(msg, warn);
  }
  bool mPerformance = false;
};

class TrackPanelDirTest : public BandTrackTest {
 protected:
  // The profile object is allocated in Modes with plain new, so the fixture owns it. A test that
  // never calls Modes leaves the pointer null, and deleting null does nothing.
  ~TrackPanelDirTest() override { delete mProfiles; }

  // The band panel's scene with every part it binds or looks up.
  TrackPanelDir* MakePanel() {
    TrackPanelDir* d = MakeRoot<TrackPanelDir>("band_panel");
    for (const char* inst : {"guitar", "drum", "bass"}) Make<GemTrackDir>(inst, d);
    Make<VocalTrackDir>("vocals", d);
    BandCrowdMeter* crowd = Make<BandCrowdMeter>("crowd_meter", d);
    // These icons live inside the crowd meter's directory, so they can share the names of the
    // tracks, which live in the panel's.
    for (const char* inst : {"guitar", "drum", "bass", "vocals"}) Make<CrowdMeterIcon>(inst, crowd);
    // The drum's icon notes its failed state.
    CrowdMeterIcon* drum = crowd->Find<CrowdMeterIcon>("drum", false);
    // The parts are synced from the inside out: the trigger exists before the icon syncs, the icon
    // before the meter, and the meter before the panel at the end.
    Triggers(drum, {"state_failed.trig"});
    drum->SyncObjects();
    crowd->SyncObjects();
    EndingBonus* bonus = Make<EndingBonus>("ending_bonus", d);
    Triggers(bonus, {"reset.trig", "unison_start.trig", "unison_end.trig", "unison_succeed.trig"});
    for (const char* n : {"star_meter_multiplier", "count_in"}) Make<RndDir>(n, d);
    Make<RndGroup>("beat_anims.grp", d);
    Triggers(d, {"star_multiplier_number.trig", "reset_all.trig", "intro.trig"});
    // The tests read the frames of these animations through Frame to see where the overlays ended
    // up: 1 is on top.
    for (const char* a : {"scoreboard_to_top.tnm", "applause_meter_to_top.tnm", "brelt_overlay_to_top.tnm"}) {
      Make<RndTransAnim>(a, d);
    }
    Make<RndGroup>("scoreboard.grp", d);
    Make<RndGroup>("applause_meter.grp", d);
    Make<RndCam>("Cam.cam", d);
    for (int i = 1; i <= 3; i++) {
      // The two-digit format gives names such as player_intro_01 to player_intro_03, twelve
      // directories in all.
      for (const char* n : {"player_intro_%02d", "popup_help_%02d", "player_feedback_%02d", "failed_feedback_%02d"}) {
        Make<RndDir>(MakeString(n, i), d);
      }
    }
    // Plain objects stand for the configurations, since the tests compare only which one was
    // picked. Two gem tracks on a regular screen, for example, pick 2_player_regular.
    for (const char* c : {"1_player_regular", "1_player_wide", "2_player_regular", "2_player_wide",
                          "3_player_regular", "3_player_wide", "vocal_only_regular", "vocal_only_wide"}) {
      Make<Cvn::Object>(c, d);
    }
    // This comes last so that every child above already exists when the panel looks for its parts.
    d->SyncObjects();
    return d;
  }
  // Call this before ConfigureTracks, as both tests using it do. The crowd meter setting is on in
  // either mode, so a meter that ends up disabled in practice was not switched off by that
  // setting.
  void Modes(bool practice, bool performance) {
    MakeGameMode();
    mGameMode->SetProperty(Symbol("is_practice"), DataNode(int(practice)));
    mGameMode->SetProperty(Symbol("show_crowd_meter"), DataNode(1));
    mProfiles = new PanelDirTestProfiles;
    mProfiles->SetName("profile_mgr", ObjectDir::sMainDir);
    mProfiles->mPerformance = performance;
  }
  // The result of the lookup is dereferenced unchecked, so the name must be an animation that
  // MakePanel creates.
  static float Frame(TrackPanelDir* d, const char* name) { return d->Find<RndTransAnim>(name, false)->GetFrame(); }

  PanelDirTestProfiles* mProfiles = nullptr;
};

TEST_F(TrackPanelDirTest, TheFlagsAreStoredAfterTheBasePart) {
  TrackPanelDir* d = MakePanel();
  d->SetProperty(Symbol("bass"), DataNode(1));
  d->SetProperty(Symbol("vocals"), DataNode(1));
  MemStream s;
  d->Save(s);
  const std::string bytes = Buffer(s);
  // Four leading bytes and sixteen trailing ones are compared below; on a shorter record the
  // subtraction for the tail could wrap round.
  ASSERT_GE(bytes.size(), 20u);
  MemStream tail;
  // Four 32-bit integers written through the same stream class, so the expected tail has the byte
  // order of the saved one. Only bass and vocals were set.
  tail << int32_t(1) << int32_t(0) << int32_t(0) << int32_t(1);
  EXPECT_EQ(bytes.substr(bytes.size() - 16), Buffer(tail)) << "bass, guitar, drum, vocals";
  // The length is given because the expected bytes are all zero; without it the string would end
  // at its first byte and be empty.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\0\0\0\0", 4));

  TrackPanelDir* read = MakePanel();
  // Saving left the position at the end of the stream. Rewinding lets the load start at the first
  // byte, and the Tell check after it shows that the whole record was consumed.
  s.Seek(0, BinStream::kSeekBegin);
  read->Load(s);
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_TRUE(read->Flag(kInstBass));
  EXPECT_TRUE(read->Flag(kInstVocals));
  EXPECT_FALSE(read->Flag(kInstGuitar));
  EXPECT_FALSE(read->Flag(kInstDrum));
}

TEST_F(TrackPanelDirTest, PracticeTakesTheTracksFromTheFlagsAndHidesTheCrowd) {
  Modes(true, false);
  // A tutorial lays out for the regular screen even on a widescreen.
  mGameMode->SetProperty(Symbol("is_tutorial"), DataNode(1));
  TheRnd->SetAspect(Rnd::kWidescreen);
  TrackPanelDir* d = MakePanel();
  d->SetTrackPanel(&mTrackPanel);
  // Bass is set before guitar, yet guitar is expected at the front: the order of the tracks does
  // not follow the order in which the flags were set.
  for (TrackInstrument i : {kInstBass, kInstGuitar}) d->SetFlag(i, true);
  d->ConfigureTracks();
  ASSERT_EQ(d->GemTracks().size(), 2);
  EXPECT_STREQ(d->GemTracks().front()->Name(), "guitar");
  EXPECT_STREQ(d->GemTracks().back()->Name(), "bass");
  EXPECT_FALSE(d->Find<RndGroup>("scoreboard.grp", false)->Showing());
  EXPECT_FALSE(d->Find<RndGroup>("applause_meter.grp", false)->Showing());
  EXPECT_FLOAT_EQ(Frame(d, "brelt_overlay_to_top.tnm"), 0.1f);
  EXPECT_TRUE(d->GetCrowdMeter()->Disabled());
  EXPECT_FALSE(d->GetCrowdMeter()->Showing());
  EXPECT_EQ(d->Configuration(), d->FindObject("2_player_regular", false));
}

// Four players with performance mode: the vocals share the screen, yet the overlays stay on top
// and the gem tracks are hidden.
TEST_F(TrackPanelDirTest, PerformanceModeKeepsTheOverlaysOnTop) {
  Modes(false, true);
  TrackPanelDir* d = MakePanel();
  for (TrackInstrument i : {kInstGuitar, kInstDrum, kInstBass, kInstVocals}) d->SetFlag(i, true);
  // The duel flag is turned on first so that ConfigureTracks has something to clear; otherwise the
  // check after it would prove nothing.
  d->VocalTrack()->SetHeadToHead(true);
  d->ConfigureTracks();
  EXPECT_FALSE(d->VocalTrack()->HeadToHead()) << "the band's singer is not in a duel";
  EXPECT_TRUE(d->PerformanceMode());
  // The vocals flag is set too, but the singer's track is not counted among the gem tracks.
  EXPECT_EQ(d->GemTracks().size(), 3);
  for (const char* o : {"scoreboard_to_top.tnm", "applause_meter_to_top.tnm", "brelt_overlay_to_top.tnm"}) {
    EXPECT_EQ(Frame(d, o), 1) << o;
  }
  EXPECT_FALSE(d->GemTrack(kInstDrum)->Showing());
  EXPECT_TRUE(d->GetCrowdMeter()->Showing());
  EXPECT_FALSE(d->GetCrowdMeter()->Disabled());
}

TEST_F(TrackPanelDirTest, TheBandMultiplierChangesOnlyWhenItDiffers) {
  TrackPanelDir* d = MakePanel();
  RndDir* star = d->StarMeter();
  // The directory itself carries the last value. With 4 already stored, SetMultiplier(4) finds no
  // difference and must leave the star as it is.
  star->SetProperty(Symbol("last_multiplier"), DataNode(4));
  star->SetShowing(true);
  d->SetMultiplier(4);
  EXPECT_TRUE(star->Showing()) << "the same multiplier changes nothing";
  d->SetMultiplier(1);
  EXPECT_FALSE(star->Showing());
  EXPECT_EQ(star->Property(Symbol("last_multiplier"), false)->Int(), 1);
  // Without an in-game panel the multiplier shows from 2 up.
  d->SetMultiplier(2);
  EXPECT_TRUE(star->Showing());
  // The count covers all three SetMultiplier calls, so just one of them fired the number trigger.
  EXPECT_EQ(Count("star_multiplier_number.trig"), 1);
}

TEST_F(TrackPanelDirTest, AGemPlayerDroppingOutEndsAUnisonPhraseASingerDoesNot) {
  MakeGameMode();
  TrackPanelDir* d = MakePanel();
  EndingBonus* bonus = d->GetEndingBonus();
  d->UnisonStart();
  ASSERT_TRUE(bonus->UnisonActive());
  // A singer is marked disabled in the bonus, but the running phrase goes on.
  d->DisablePlayer(Symbol("vocals"), false);
  EXPECT_TRUE(bonus->UnisonActive());
  EXPECT_TRUE(bonus->IsDisabled(kInstVocals));
  // The second argument says that the player was gone from the start. It fires the failed trigger
  // of the drum icon, made in MakePanel.
  d->DisablePlayer(Symbol("drum"), true);
  EXPECT_FALSE(bonus->UnisonActive());
  EXPECT_EQ(Count("state_failed.trig"), 1) << "a player gone from the start shows failed";
  d->EnablePlayer(Symbol("vocals"));
  EXPECT_FALSE(bonus->IsDisabled(kInstVocals));
}

}  // namespace
