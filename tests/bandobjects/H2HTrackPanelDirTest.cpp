// The head-to-head panel: the kind of duel and its configuration from the game, the two tracks'
// slots, the meter's bounds, the players' icons and names, paired solos, the coda and the stored
// form.
#include "BandTrackTestUtil.h"
#include "bandobjects/EndingBonus.h"
#include "bandobjects/H2HTrackPanelDir.h"
#include "bandobjects/VocalTrackDir.h"
#include "support/NoticeCatcher.h"
#include "ui/UILabel.h"

namespace {

// A trigger that logs its directory and name.
class H2HTestTrigger : public EventTrigger {
 public:
  // The directory is part of the entry because both icons and both tracks hold triggers of the
  // same name. An entry reads "icon_01/glow_stop.trig", with "?" for a trigger that has no
  // directory.
  void Trigger() override { gBandTrackLog.push_back(std::string(Dir() ? Dir()->Name() : "?") + "/" + Name()); }
};

// The in-game panel of a duel: the order of the two players' instruments and the meter's bounds.
class H2HTestPanel : public BandTrackTestPanel {
 public:
  // The order is returned as the test set it, and the flag for leaving out vocals is ignored.
  void GetTrackOrder(std::vector<TrackInstrument>* order, bool withoutVocals) const override { *order = mOrder; }
  // A reset passes these two bounds on to the score meter as max_diff and tie_window. They differ,
  // so swapping them would be noticed.
  int MaxDeltaPoints() const override { return 5000; }
  int GetTieWindow() const override { return 150; }
  std::vector<TrackInstrument> mOrder;
};

// A name label that notes whose name it was given.
class H2HTestLabel : public UILabel {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    if (Cvn::MsgSelector(msg) == Symbol("set_user_name")) {
      // The user is the message's element 2, the first argument after the two leading elements. A
      // null user is logged as "null" and not dereferenced.
      Cvn::Object* o = msg->GetObj(2);
      gBandTrackLog.push_back(std::string(Name()) + ":" + (o ? o->Name() : "null"));
      return DataNode(0);
    }
    return UILabel::Handle(msg, warn);
  }
};

class H2HTrackPanelDirTest : public BandTrackTest {
 protected:
  H2HTrackPanelDirTest() {
    mH2H = Own(new H2HTrackPanelDir);
    // The panel is named in itself, which makes it its own root directory and gives its triggers
    // the prefix "h2h/" in the log.
    mH2H->SetName("h2h", mH2H);
    mH2H->SetTrackPanel(&mPanel);
    for (const char* t : {"reset_all.trig", "intro.trig", "game_over.trig", "enter_coda.trig", "bre_success_p01.trig",
                          "bre_success_p02.trig"}) {
      Make<H2HTestTrigger>(t, mH2H);
    }
    for (const char* name : {"icon_01", "icon_02"}) {
      CrowdMeterIcon* icon = Make<CrowdMeterIcon>(name, mH2H);
      for (const char* t : {"reset.trig", "arrow_hide.trig", "glow.trig", "glow_stop.trig"}) Make<H2HTestTrigger>(t, icon);
      Make<BandLabel>("icon.lbl", icon);
      // Done once the icon's triggers and label exist, since syncing is where a directory picks up
      // its children.
      icon->SyncObjects();
    }
    for (const char* b : {"ending_bonus_p01", "ending_bonus_p02"}) Make<EndingBonus>(b, mH2H);
    for (const char* d : {"head2head_meter", "head2head_meter_vox"}) Make<BandTrackTestScoreDisplay>(d, mH2H);
    for (const char* d : {"popup_help_01", "popup_help_02", "player_feedback_01", "player_feedback_02", "count_in"}) {
      Make<BandTrackTestDir>(d, mH2H);
    }
    for (const char* l : {"player_name_01.lbl", "player_name_02.lbl", "player_name_vox_01.lbl", "player_name_vox_02.lbl"}) {
      Make<H2HTestLabel>(l, mH2H);
    }
    // One name for each mix of duel kind, screen shape and gem or vocal tracks, 2 * 2 * 2 = 8.
    // Plain objects will do, because the tests look only at which one was chosen.
    for (const char* c : {"score_duel", "score_duel_wide", "tug_of_war", "tug_of_war_wide", "score_duel_vox",
                          "score_duel_wide_vox", "tug_of_war_vox", "tug_of_war_wide_vox"}) {
      Make<Cvn::Object>(c, mH2H);
    }
    // This has to come after the loops above. Children made later, such as the tracks, are looked
    // up when the tracks are configured.
    mH2H->SyncObjects();
  }
  ~H2HTrackPanelDirTest() override {
    // The aspect is global to the renderer, so a test that goes wide must not leave it so.
    // Deleting mMode is harmless when GameMode was not called, because it is then null.
    TheRnd->SetAspect(Rnd::kRegular);
    delete mMode;
  }

  // The name decides the slot: ConfigureTracks expects track_0 and track_1, or the same with _vox
  // for singers. Both tracks share one mTrack.
  BandTrackTestGem* Gem(const char* name, const char* instrument) {
    BandTrackTestGem* g = Make<BandTrackTestGem>(name, mH2H);
    Make<H2HTestTrigger>("guitar_solo_stop.trig", g);
    g->SetProperty(Symbol("instrument"), DataNode(Symbol(instrument)));
    g->BandTrack::Init(&mTrack);
    return g;
  }
  VocalTrackDir* Vox(const char* name) {
    VocalTrackDir* v = Make<VocalTrackDir>(name, mH2H);
    Make<H2HTestTrigger>("guitar_solo_stop.trig", v);
    RndDir* feedback = Make<RndDir>("feedback", v);
    v->SetProperty(Symbol("player_feedback"), DataNode(static_cast<Cvn::Object*>(feedback)));
    // An intro is bound here so that the vocal test can see the configuration clear it.
    v->SetProperty(Symbol("player_intro"), DataNode(static_cast<Cvn::Object*>(Make<RndDir>("intro", v))));
    for (const char* c : {"vocals_top", "vocals_bottom", "vocals_top_wide", "vocals_bottom_wide"}) {
      Cvn::Object* config = Make<Cvn::Object>(c, v);
      // Searching for "top" is enough to tell the two apart, since "bottom" does not contain it.
      // So vocals_top_wide aligns to the top and vocals_bottom_wide to the bottom.
      config->SetProperty(Symbol("align"), DataNode(Symbol(std::string(c).find("top") != std::string::npos ? "top" : "bottom")));
    }
    v->BandTrack::Init(&mTrack);
    return v;
  }
  // Call this at most once in a test: the destructor deletes only the object that mMode holds
  // last.
  void GameMode(int separateParts) {
    mMode = new Cvn::Object;
    mMode->SetName("gamemode", ObjectDir::sMainDir);
    mMode->SetProperty(Symbol("separate_parts"), DataNode(separateParts));
  }
  const char* ConfigName() { return mH2H->Configuration() ? mH2H->Configuration()->Name() : "none"; }

  H2HTestPanel mPanel;
  H2HTrackPanelDir* mH2H = nullptr;
  Cvn::Object* mMode = nullptr;
};

TEST_F(H2HTrackPanelDirTest, TwoGuitaristsOnOnePartDuelOnScore) {
  BandTrackTestGem* first = Gem("track_0", "guitar");
  BandTrackTestGem* second = Gem("track_1", "guitar");
  GameMode(0);
  mPanel.mOrder = {kInstGuitar, kInstGuitar};
  // The same panel is configured twice, so the second pass also checks that configuring again
  // replaces the earlier result.
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    TheRnd->SetAspect(wide ? Rnd::kWidescreen : Rnd::kRegular);
    mH2H->ConfigureTracks();
    EXPECT_TRUE(mH2H->ScoreDuel());
    EXPECT_FALSE(mH2H->IsH2HVocalGame());
    EXPECT_STREQ(ConfigName(), wide ? "score_duel_wide" : "score_duel");
    EXPECT_EQ(mH2H->Instrument(), Symbol("guitar"));
    // The cast turns the directory pointer into its BandTrack base, the type in which the panel
    // keeps its tracks.
    EXPECT_EQ(mH2H->FirstTrack(), static_cast<BandTrack*>(first));
    EXPECT_EQ(mH2H->SecondTrack(), static_cast<BandTrack*>(second));
    EXPECT_STREQ(mH2H->ScoreDiffDisplay()->Name(), "head2head_meter");
    // Still two after the second pass, so the list is rebuilt and not appended to.
    EXPECT_EQ(mH2H->GemTracks().size(), 2u);
    EXPECT_STREQ(first->PopupObject()->Name(), "popup_help_01");
    EXPECT_STREQ(second->PlayerFeedback()->Name(), "player_feedback_02");
    EXPECT_EQ(first->Property(Symbol("gem_track_index"), false)->Int(), 0);
    EXPECT_EQ(second->Property(Symbol("gem_track_index"), false)->Int(), 1);
    EXPECT_EQ(second->Property(Symbol("num_tracks"), false)->Int(), 2);
  }
  gBandTrackLog.clear();
  mH2H->Reset();
  EXPECT_EQ(mH2H->ScoreDiffDisplay()->Property(Symbol("max_diff"), false)->Int(), 5000);
  EXPECT_EQ(mH2H->ScoreDiffDisplay()->Property(Symbol("tie_window"), false)->Int(), 150);
  EXPECT_EQ(Logged("player_name"), (std::vector<std::string>{"player_name_01.lbl:track_0", "player_name_02.lbl:track_1"}));
  EXPECT_EQ(Count("icon_01/arrow_hide.trig"), 1);
  EXPECT_EQ(Count("h2h/reset_all.trig"), 1);
  EXPECT_EQ(mH2H->GetIndivEndingBonus(first), mH2H->FindObject("ending_bonus_p01", false));
  EXPECT_EQ(mH2H->GetIndivEndingBonus(second), mH2H->FindObject("ending_bonus_p02", false));
  EXPECT_EQ(mH2H->GetIndivEndingBonus(nullptr), nullptr);
  mH2H->H2HCodaSuccess(second);
  // A null track must fire neither success trigger, so the log holds only the entry for the second
  // player.
  mH2H->H2HCodaSuccess(nullptr);
  EXPECT_EQ(Logged("bre_success"), (std::vector<std::string>{"h2h/bre_success_p02.trig"}));
}

TEST_F(H2HTrackPanelDirTest, AGuitaristAgainstABassistKeepsTheInstrument) {
  Gem("track_0", "guitar");
  Gem("track_1", "bass");
  // Drum is neither player's instrument, so the check fails if configuring writes either guitar or
  // bass.
  mH2H->SetProperty(Symbol("instrument"), DataNode(Symbol("drum")));
  mPanel.mOrder = {kInstGuitar, kInstBass};
  mH2H->ConfigureTracks();
  EXPECT_EQ(mH2H->Instrument(), Symbol("drum"));
}

TEST_F(H2HTrackPanelDirTest, TwoSingersOnSeparatePartsPullATugOfWarOnAWidescreen) {
  VocalTrackDir* first = Vox("track_0_vox");
  VocalTrackDir* second = Vox("track_1_vox");
  // Separate parts are what turn the duel into a tug of war. With the value 0 the guitar test
  // above gets a score duel.
  GameMode(1);
  TheRnd->SetAspect(Rnd::kWidescreen);
  mPanel.mOrder = {kInstVocals, kInstVocals};
  mH2H->ConfigureTracks();
  EXPECT_TRUE(mH2H->IsH2HVocalGame());
  EXPECT_FALSE(mH2H->ScoreDuel());
  EXPECT_STREQ(ConfigName(), "tug_of_war_wide_vox");
  EXPECT_EQ(mH2H->Instrument(), Symbol("vocals"));
  EXPECT_STREQ(mH2H->ScoreDiffDisplay()->Name(), "head2head_meter_vox");
  EXPECT_TRUE(first->IsTop());
  EXPECT_FALSE(second->IsTop());
  // Checked with ASSERT because the next line reads the name through this reference.
  ASSERT_TRUE(first->mConfiguration);
  EXPECT_STREQ(first->mConfiguration->Name(), "vocals_top_wide");
  EXPECT_STREQ(second->mConfiguration->Name(), "vocals_bottom_wide");
  // Singers in a duel lose their feedback and their intro, although Vox gave each track both.
  EXPECT_FALSE(first->PlayerFeedback()->Showing());
  EXPECT_FALSE(second->PlayerFeedback()->Showing());
  EXPECT_EQ(first->PlayerIntro(), nullptr);
  EXPECT_TRUE(mH2H->GemTracks().empty());
  gBandTrackLog.clear();
  mH2H->Reset();
  EXPECT_EQ(Logged("player_name"),
            (std::vector<std::string>{"player_name_vox_01.lbl:track_0_vox", "player_name_vox_02.lbl:track_1_vox"}));
  // The panel does hold both bonus objects, so null here is a decision about singers and not a
  // failed lookup.
  EXPECT_EQ(mH2H->GetIndivEndingBonus(first), nullptr);
  EXPECT_EQ(mH2H->GetIndivEndingBonus(second), nullptr);
  gBandTrackLog.clear();
  mH2H->Coda();
  EXPECT_EQ(Count("h2h/enter_coda.trig"), 0) << "a vocal duel has no ending bonus";
}

TEST_F(H2HTrackPanelDirTest, BothSolosShowTogetherWhenTheSecondEndsAndAResetDropsAHalfPair) {
  BandTrackTestGem* first = Gem("track_0", "guitar");
  BandTrackTestGem* second = Gem("track_1", "guitar");
  mPanel.mOrder = {kInstGuitar, kInstGuitar};
  mH2H->ConfigureTracks();
  gBandTrackLog.clear();
  // The first solo to end is only remembered, as the pending track. The end of the other one shows
  // both and clears it.
  mH2H->SoloEnd(first, 90, Symbol("solo_awesome"));
  EXPECT_TRUE(Logged("solo_stop").empty()) << "nothing shows until the other player's solo ends";
  EXPECT_EQ(mH2H->PendingSoloTrack(), static_cast<BandTrack*>(first));
  mH2H->SoloEnd(second, 75, Symbol("solo_great"));
  EXPECT_EQ(Logged("solo_stop"),
            (std::vector<std::string>{"track_0/guitar_solo_stop.trig", "track_1/guitar_solo_stop.trig"}));
  EXPECT_EQ(mH2H->PendingSoloTrack(), nullptr);
  gBandTrackLog.clear();
  // This leaves half a pair behind. After the reset, the first player's end must be held as a new
  // first half and not be matched with the second player's old one.
  mH2H->SoloEnd(second, 50, Symbol("solo_ok"));
  mH2H->Reset();
  mH2H->SoloEnd(first, 60, Symbol("solo_ok"));
  EXPECT_TRUE(Logged("solo_stop").empty());
  EXPECT_EQ(mH2H->PendingSoloTrack(), static_cast<BandTrack*>(first));
}

TEST_F(H2HTrackPanelDirTest, TheGameEndsWithNeitherIconGlowing) {
  Gem("track_0", "drum");
  Gem("track_1", "drum");
  mPanel.mOrder = {kInstDrum, kInstDrum};
  mH2H->ConfigureTracks();
  gBandTrackLog.clear();
  mH2H->GameOver();
  // Both icons are told to stop, whichever was glowing before.
  EXPECT_EQ(Logged("glow_stop"), (std::vector<std::string>{"icon_01/glow_stop.trig", "icon_02/glow_stop.trig"}));
  EXPECT_EQ(Count("h2h/game_over.trig"), 1);
}

TEST_F(H2HTrackPanelDirTest, MissingPartsAreReportedAndTheirStepsSkipped) {
  mPanel.mOrder = {kInstGuitar, kInstGuitar};
  NoticeCatcher notices;
  mH2H->ConfigureTracks();
  mH2H->Reset();
  // Two ends in a row, as a real pair would arrive, but without a track in either, so both the
  // holding and the showing step meet a null.
  mH2H->SoloEnd(nullptr, 10, Symbol("x"));
  mH2H->SoloEnd(nullptr, 20, Symbol("y"));
  mH2H->PlayIntro();
  mH2H->GameOver();
  EXPECT_TRUE(notices.Saw("track_0"));
  EXPECT_EQ(mH2H->FirstTrack(), nullptr);
}

TEST_F(H2HTrackPanelDirTest, RevisionZeroKeptTheVocalFlagAfterTheBase) {
  MemStream s;
  // The old record is put together by hand: revision 0, the base part, then the flag byte. The
  // qualified Save writes the base part alone.
  s << int32_t(0);
  mH2H->TrackPanelDirBase::Save(s);
  s << uint8_t(1);
  H2HTrackPanelDir* read = Own(new H2HTrackPanelDir);
  read->SetName("read", read);
  s.Seek(0, BinStream::kSeekBegin);
  read->Load(s);
  // Reaching the end shows that the trailing flag byte was read as well.
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_TRUE(read->IsH2HVocalGame());
  MemStream again;
  read->Save(again);
  MemStream want;
  want << int32_t(1);
  // The base part is saved from the same object that wrote the other buffer, so the two can differ
  // only in what the panel adds around it.
  read->TrackPanelDirBase::Save(want);
  EXPECT_EQ(Buffer(again), Buffer(want)) << "revision 1, without the byte";
}

}  // namespace
