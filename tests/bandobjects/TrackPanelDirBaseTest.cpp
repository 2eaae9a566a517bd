// The track panel base: the gem tracks' scroll speed from the players, the modifiers, the
// winner's glow, its script side and its stored form.
#include <memory>

#include "BandTrackTestUtil.h"
#include "render/Mesh.h"
#include "support/NoticeCatcher.h"

namespace {

// The profile manager's answers to get_<modifier>.
class TrackPanelTestProfiles : public Cvn::Object {
 public:
  // Answers for hyperspeed alone. Other modifiers fall through to the base class, which lets a
  // test ask for one that the profiles do not know.
  DataNode Handle(DataArray* msg, bool warn) override {
    if (Cvn::MsgSelector(msg) == Symbol("get_hyperspeed")) return DataNode(int(mHyperspeed));
    return Cvn::Object::Handle(msg, warn);
  }
  bool mHyperspeed = false;
};

// A configuration object noting each apply.
class TrackPanelTestConfig : public Cvn::Object {
 public:
  // Counts "apply" and answers 0 to whatever it is sent, so no message goes unhandled.
  DataNode Handle(DataArray* msg, bool warn) override {
    if (Cvn::MsgSelector(msg) == Symbol("apply")) mApplied++;
    return DataNode(0);
  }
  int mApplied = 0;
};

class TrackPanelDirBaseTest : public BandTrackTest {
 protected:
  TrackPanelDirBaseTest() {
    mPanel = Own(new BandTrackTestPanelDir);
    // The panel is named inside itself, which makes it the root of its own file. Its stored form
    // depends on that.
    mPanel->SetName("panel", mPanel);
    mPanel->SetTrackPanel(&mTrackPanel);
    // The two ends of the speed range: 2 seconds of view for difficulty 0 and 1 second for
    // difficulty 3. The expected speeds below are worked out from them.
    mPanel->SetProperty(Symbol("view_time_easy"), DataNode(2.0f));
    mPanel->SetProperty(Symbol("view_time_expert"), DataNode(1.0f));
  }
  ~TrackPanelDirBaseTest() override {
    // SetModes puts these two into the main directory, outside the panel, so the fixture deletes
    // them itself. A test that deletes one earlier has to set its pointer to null.
    delete mProfiles;
    delete mPanelMode;
  }

  // A gem track of the panel whose player has the difficulty and plays here or over the network.
  BandTrackTestGem* AddGem(const char* name, int difficulty, bool net) {
    auto track = std::make_unique<BandTrackTestTrack>();
    track->mDifficulty = difficulty;
    track->mNet = net;
    BandTrackTestGem* g = Make<BandTrackTestGem>(name, mPanel);
    // The gem track works with the raw pointer, so the track is kept in mTracks until the fixture
    // goes. Moving the unique_ptr leaves the track at its address.
    g->BandTrack::Init(track.get());
    mTracks.push_back(std::move(track));
    return g;
  }
  // Makes the two objects that ModifierActive depends on, under their names in the main directory.
  // It overwrites both pointers without deleting what they held, so an earlier pair has to be
  // deleted before a second call.
  void SetModes(bool hyperspeed, bool practice, bool alwaysShowHud) {
    mPanelMode = new Cvn::Object;
    mPanelMode->SetName("gamemode", ObjectDir::sMainDir);
    mPanelMode->SetProperty(Symbol("is_practice"), DataNode(int(practice)));
    mPanelMode->SetProperty(Symbol("always_show_hud"), DataNode(int(alwaysShowHud)));
    mProfiles = new TrackPanelTestProfiles;
    mProfiles->SetName("profile_mgr", ObjectDir::sMainDir);
    mProfiles->mHyperspeed = hyperspeed;
  }

  // Appended to the panel's configurable objects through its property.
  void AddConfigurable(RndTransformable* t) {
    // Reading the text gives an outer array around the parsed list, so the path itself is
    // Array(0). Its index is replaced by the current size to make the insert an append, and
    // releasing the outer array ends the use of both.
    DataArray* path = DataReadString("(configurable_objects 0)");
    path->Array(0)->Node(1) = DataNode(mPanel->ConfigurableObjects().size());
    mPanel->InsertProperty(path->Array(0), DataNode(static_cast<Cvn::Object*>(t)));
    path->Release();
  }

  std::vector<std::unique_ptr<BandTrackTestTrack>> mTracks;
  TrackPanelTestProfiles* mProfiles = nullptr;
  Cvn::Object* mPanelMode = nullptr;
};

TEST_F(TrackPanelDirBaseTest, TheScrollSpeedFollowsTheLocalPlayersDifficulties) {
  struct Player {
    int difficulty;
    bool net;
  };
  struct Case {
    const char* name;
    std::vector<Player> players;
    bool hyperspeed, practice, alwaysShowHud;
    // Expected view time in seconds; a smaller value means faster scrolling. Difficulty d counts
    // as 2 - d / 3, and the tracks are averaged: 0 and 3 give (2 + 1) / 2 = 1.5, while 1, 2 and 1
    // give 2 - 4 / 9.
    float speed;
  } cases[] = {
      {"easy and expert: halfway", {{0, false}, {3, false}}, false, false, false, 1.5f},
      {"with hyperspeed", {{0, false}, {3, false}}, true, false, false, 1.0f},
      {"the remote player left out", {{0, false}, {3, true}}, false, false, false, 2.0f},
      {"all remote: every track", {{0, true}, {3, true}}, false, false, false, 1.5f},
      {"hyperspeed ignored in practice", {{3, false}}, true, true, false, 1.0f},
      {"hyperspeed ignored when the HUD always shows", {{0, false}}, true, false, true, 2.0f},
      {"three mediums", {{1, false}, {2, false}, {1, false}}, false, false, false, 2.0f - 4.0f / 9.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetModes(c.hyperspeed, c.practice, c.alwaysShowHud);
    std::vector<BandTrackTestGem*> gems;
    for (size_t i = 0; i < c.players.size(); i++) {
      gems.push_back(AddGem(MakeString("gem%d", int(i)), c.players[i].difficulty, c.players[i].net));
    }
    // Collects the gem tracks, so it has to run after they are added and before the speed is
    // worked out from them.
    mPanel->ConfigureTracks();
    mPanel->UpdateTrackSpeed();
    for (BandTrackTestGem* g : gems) EXPECT_NEAR(g->ViewTimeSeconds(), c.speed, 1e-5f);
    // The gems go before the next case, or its ConfigureTracks would find them too. The mode
    // objects go as well, and their pointers are cleared because SetModes makes new ones and the
    // destructor deletes what is left.
    for (BandTrackTestGem* g : gems) delete g;
    delete mProfiles;
    delete mPanelMode;
    mProfiles = nullptr;
    mPanelMode = nullptr;
  }
}

TEST_F(TrackPanelDirBaseTest, TheSpeedStaysWithoutLeaveOrTracks) {
  BandTrackTestGem* g = AddGem("gem", 3, false);
  const float before = g->ViewTimeSeconds();
  mPanel->ConfigureTracks();
  // The in-game panel withholds its leave here. Further down the leave is given again but the
  // panel is taken away, so each condition is tested alone.
  mTrackPanel.mUpdateSpeed = false;
  mPanel->UpdateTrackSpeed();
  EXPECT_EQ(g->ViewTimeSeconds(), before);
  mPanel->SetTrackPanel(nullptr);
  mTrackPanel.mUpdateSpeed = true;
  mPanel->UpdateTrackSpeed();
  EXPECT_EQ(g->ViewTimeSeconds(), before);
  // A vocals-only band: no gem tracks, nothing to set.
  delete g;
  mPanel->SetTrackPanel(&mTrackPanel);
  mPanel->ConfigureTracks();
  mPanel->UpdateTrackSpeed();
  // Reaching this line matters as much as the count: an average over no tracks must not be
  // attempted.
  EXPECT_EQ(mPanel->GemTracks().size(), 0);
}

TEST_F(TrackPanelDirBaseTest, ModifiersAreOffWithoutTheGameModeOrTheProfiles) {
  // Neither the game mode nor the profile manager exists yet.
  EXPECT_FALSE(mPanel->ModifierActive(Symbol("hyperspeed")));
  SetModes(true, false, false);
  EXPECT_TRUE(mPanel->ModifierActive(Symbol("hyperspeed")));
  // Nobody answers get_performance_mode: off.
  NoticeCatcher notices;
  EXPECT_FALSE(mPanel->ModifierActive(Symbol("performance_mode")));
  delete mProfiles;
  mProfiles = nullptr;
  // The game mode is still there with hyperspeed allowed, so the missing profiles alone turn the
  // modifier off.
  EXPECT_FALSE(mPanel->ModifierActive(Symbol("hyperspeed")));
}

TEST_F(TrackPanelDirBaseTest, TwoWinnerChangesWithinATenthGiveOneGlow) {
  auto* display = Make<BandTrackTestScoreDisplay>("score_diff", mPanel);
  auto* first = Make<RndDir>("p1_icon", mPanel);
  auto* second = Make<RndDir>("p2_icon", mPanel);
  mPanel->SetScoreDiffDisplay(display);
  mPanel->SetGlowTargets(first, second);
  // The clock is set before the first difference because the glow is timed from the moment the
  // winner changes.
  SetNow(20.0f);
  mPanel->SetScoreDiff(500, nullptr);
  PollAt(20.05f);
  // The winner changes again after 0.05 seconds, which starts the tenth afresh: the glow is due at
  // 20.15 and no longer at 20.1. The polls at 20.1 and 20.12 must therefore find none.
  mPanel->SetScoreDiff(-300, nullptr);
  PollAt(20.1f);
  PollAt(20.12f);
  EXPECT_TRUE(mTrackPanel.mGlows.empty());
  PollAt(20.15f);
  EXPECT_EQ(mTrackPanel.mGlows, std::vector<int>{4});
  // The trend is the change since the last difference.
  EXPECT_EQ(display->mTrends, (std::vector<int>{500, -800}));

  // The winner stays: the display is told, no glow follows.
  mPanel->SetScoreDiff(-100, nullptr);
  PollAt(21.0f);
  // The display is told on each new difference, whether or not the winner changes.
  EXPECT_EQ(display->mTrends.size(), 3u);
  EXPECT_EQ(mTrackPanel.mGlows.size(), 1u);
  int trend = 7;
  mPanel->SetScoreDiff(-90, &trend);
  // A trend that is passed in replaces the computed one, which would have been -90 + 100 = 10.
  EXPECT_EQ(display->mTrends.back(), 7);
}

TEST_F(TrackPanelDirBaseTest, AGlowWithoutAnInGamePanelIsIgnored) {
  mPanel->SetTrackPanel(nullptr);
  Message glow("set_winning_glow", 3);
  // The message is still answered with 0, so a script may send it while no in-game panel is set.
  EXPECT_EQ(mPanel->Handle(glow, true).Int(), 0);
  EXPECT_TRUE(mTrackPanel.mGlows.empty());
  // Without a display the difference goes nowhere.
  mPanel->SetScoreDiff(100, nullptr);
  PollAt(1.0f);
  // Without a display no glow is scheduled either, although the winner changed.
  EXPECT_EQ(mPanel->PendingGlowTask(), nullptr);
}

TEST_F(TrackPanelDirBaseTest, ScriptsReachTheGemTracksAndTheConfiguration) {
  BandTrackTestGem* a = AddGem("a", 0, false);
  BandTrackTestGem* b = AddGem("b", 0, false);
  Message configure("configure_tracks");
  mPanel->Handle(configure, true);
  Message size("gem_tracks_size");
  EXPECT_EQ(mPanel->Handle(size, true).Int(), 2);
  struct Case {
    int index;
    Cvn::Object* gem;
  } cases[] = {{0, a}, {1, b}, {2, nullptr}, {-1, nullptr}};
  // The indices 2 and -1 lie just outside the two tracks and give a null object.
  for (const Case& c : cases) {
    Message get("get_gem_track", c.index);
    EXPECT_EQ(mPanel->Handle(get, true).GetObj(), c.gem) << c.index;
  }

  TrackPanelTestConfig config;
  Message set("set_configuration", static_cast<Cvn::Object*>(&config));
  mPanel->Handle(set, true);
  EXPECT_EQ(config.mApplied, 1);
  EXPECT_EQ(mPanel->Configuration(), &config);
  mPanel->SetConfiguration(nullptr);
  // Passing null leaves the configuration as it was. The property is what clears it, which is
  // needed here because config lives on the stack and is destroyed before the panel.
  EXPECT_EQ(mPanel->Configuration(), &config);
  mPanel->SetProperty(Symbol("configuration"), DataNode(static_cast<Cvn::Object*>(nullptr)));
}

TEST_F(TrackPanelDirBaseTest, TheConfigurableObjectsLoopSetsAndRestoresItsVariable) {
  auto* t1 = Make<RndTransformable>("t1", mPanel);
  auto* t2 = Make<RndTransformable>("t2", mPanel);
  AddConfigurable(t1);
  AddConfigurable(t2);
  ASSERT_EQ(mPanel->ConfigurableObjects().size(), 2);
  *DataVariable(Symbol("cfg_obj")) = DataNode(5);
  *DataVariable(Symbol("cfg_seen")) = DataNode(0);
  // The 0 stands in the receiver's place, so that the selector is the second element as in a sent
  // message. The body counts its runs in one variable and moves the object held by the other.
  DataArray* loop = DataReadString("(0 foreach_configurable_object $cfg_obj {set $cfg_seen {+ $cfg_seen 1}} "
                                   "{$cfg_obj set_local_pos 1 2 3})");
  EXPECT_EQ(mPanel->Handle(loop->Array(0), true).Int(), 0);
  loop->Release();
  EXPECT_EQ(DataVariable(Symbol("cfg_seen"))->Int(), 2);
  // The loop used this variable for its objects and has to put back the 5 it held before.
  EXPECT_EQ(DataVariable(Symbol("cfg_obj"))->Int(), 5);
  EXPECT_EQ(t2->LocalXfm().v, Vector3(1, 2, 3));
}

TEST_F(TrackPanelDirBaseTest, MissingRequiredGroupsAreReportedAndSkipped) {
  // Caught from here on, because a missing group is reported when it is needed and not when the
  // panel is made.
  NoticeCatcher notices;
  mPanel->SetShowing(false);
  EXPECT_TRUE(notices.Saw("panel: no group draw_order.grp"));
  EXPECT_TRUE(notices.Saw("panel: no group aspect_ratio.grp"));
  auto* order = Make<RndGroup>("draw_order.grp", mPanel);
  Make<RndGroup>("aspect_ratio.grp", mPanel);
  // The same call as before, now with both groups present, so the hiding reaches the draw order
  // group.
  mPanel->SetShowing(false);
  EXPECT_FALSE(order->Showing());
  EXPECT_FALSE(mPanel->Showing());
  Message show("set_showing", 1);
  mPanel->Handle(show, true);
  EXPECT_TRUE(mPanel->Showing());

  BandTrackTestGem* g = AddGem("gem", 0, false);
  mPanel->ConfigureTracks();
  mPanel->ToggleNowbar();
  EXPECT_TRUE(notices.Saw("no group now_bar.grp"));
  // The bar is looked up in the gem track's directory, so it is made in g and not in the panel. It
  // starts out showing, and one toggle hides it.
  auto* bar = Make<RndGroup>("now_bar.grp", g);
  mPanel->ToggleNowbar();
  EXPECT_FALSE(bar->Showing());
  // The count-in directory is optional.
  mPanel->StartPauseCountIn();
  // No count-in directory was made, so the two calls have nothing to act on and simply return.
  mPanel->ResetPauseCountIn();
}

TEST_F(TrackPanelDirBaseTest, TheTuningIsStoredOnlyAsTheRootOfItsFile) {
  AddConfigurable(Make<RndTransformable>("t1", mPanel));
  mPanel->SetProperty(Symbol("net_track_alpha"), DataNode(0.5f));

  BandTrackTestPanelDir* read = Own(new BandTrackTestPanelDir);
  // Named in itself like the panel that is saved, so both are roots and agree on the longer stored
  // form.
  read->SetName("panel", read);
  // The objects themselves are the scene file's; the record names them.
  auto* readT1 = Make<RndTransformable>("t1", read);
  MemStream s;
  mPanel->Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  read->Load(s);
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(read->ViewTimeEasy(), 2.0f);
  EXPECT_EQ(read->ViewTimeExpert(), 1.0f);
  EXPECT_EQ(read->NetTrackAlpha(), 0.5f);
  ASSERT_EQ(read->ConfigurableObjects().size(), 1);
  // The entry is the reading panel's own t1, not the one in the panel that was saved.
  EXPECT_EQ(read->ConfigurableObjects().front(), readT1);

  // Held inside another directory: only the revision and the panel directory.
  BandTrackTestPanelDir* inner = Make<BandTrackTestPanelDir>("inner", mPanel);
  // A value that would be noticed if the tuning of an inner panel were stored after all.
  inner->SetProperty(Symbol("view_time_easy"), DataNode(9.0f));
  MemStream whole, part;
  mPanel->Save(whole);
  inner->Save(part);
  // The reader is held inside a directory too, so that it expects the same short form as the
  // writer.
  BandTrackTestPanelDir* innerRead = Make<BandTrackTestPanelDir>("inner_read", mPanel);
  part.Seek(0, BinStream::kSeekBegin);
  innerRead->Load(part);
  EXPECT_FALSE(part.Fail());
  // The 9 was not stored, so the reader still has its default.
  EXPECT_EQ(innerRead->ViewTimeEasy(), 0.0f);
  EXPECT_LT(part.BufferSize(), whole.BufferSize());
}

}  // namespace
