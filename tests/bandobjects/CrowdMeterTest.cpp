// The crowd meter: icons following their values, the peak's arrivals, stacking and threshold,
// the peak-arrow, deploy and disabled triggers, the excitement's gauge colour, reset, the icons'
// own operations, the messages, and the stored form of every revision.
#include <gtest/gtest.h>

#include "bandobjects/BandCrowdMeter.h"
#include "bandobjects/BandLabel.h"
#include "bandobjects/CrowdMeterIcon.h"
#include "MeterTestUtil.h"
#include "render/MatAnim.h"
#include "render/ParticleSys.h"
#include "script/DataArray.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"

namespace {

// Builds a crowd meter scene with four instrument icons, sets values or sends messages, polls, and
// checks frames, colours and the number of times the triggers fired. MakeMeter puts the scene
// together from MakeIcon, the slot groups, the triggers and the gauge material, and SyncObjects
// then lets the meter and the icons find their parts by name. Most behaviour shows through counted
// triggers, read by Fired, and through the slot animations, read by Frame. The last tests write
// stored meters by hand or by saving and load them back.
const char* const kInstNames[] = {"guitar", "drum", "bass", "vocals"};

// Adds the crowd meter's scene to the meter fixture. The helpers leave the meter without a track
// panel; a test that needs an excitement level or a start value sets its own.
class CrowdMeterTest : public MeterTest {
 protected:
  // An icon scene with every object the icon names.
  CrowdMeterIcon* MakeIcon(const char* name, ObjectDir* in, bool withGlow = true) {
    // Builds the icon with a counted trigger for each operation. withGlow set to false leaves
    // "glow.part" out, which gives the icon with a missing object.
    CrowdMeterIcon* icon = Make<CrowdMeterIcon>(name, in);
    for (const char* t : {"reset.trig", "arrow_hide.trig", "arrow_show.trig", "deploy.trig", "stop_deploy.trig",
                          "state_failed.trig", "state_failing.trig", "state_normal.trig", "glow.trig",
                          "glow_stop.trig"}) {
      Make<CountedTrigger>(t, icon);
    }
    Make<BandLabel>("icon.lbl", icon);
    Make<RndGroup>("kill_particles.anim", icon);
    if (withGlow) Make<RndParticleSys>("glow.part", icon);
    Make<RndParticleSys>("star_power.part", icon);
    // Last, because the icon looks its objects up by name here; parts made after this call would
    // not be known to it yet.
    icon->SyncObjects();
    return icon;
  }
  // The count runs from the trigger's creation, so expected values are totals and not changes
  // since the last check. The trigger must exist in dir, as the found pointer is used directly.
  int Fired(ObjectDir* dir, const char* trig) { return dir->Find<CountedTrigger>(trig, false)->mCount; }

  // A meter scene: groups as slot animations, four icons, the six triggers, the gauge material
  // and its animation, level colours 0.0 to 0.4 in red.
  BandCrowdMeter* MakeMeter() {
    // Returns a meter whose four slots, icons and triggers are complete and which nobody has
    // polled yet.
    BandCrowdMeter* m = MakeRoot<BandCrowdMeter>("crowd");
    // The index doubles as the TrackInstrument value, so kInstNames has to keep that order. For
    // "guitar" this makes "guitar.grp", sets "guitar_slot_anim" to it and adds an icon called
    // "guitar".
    for (int i = 0; i < 4; i++) {
      RndGroup* g = Make<RndGroup>((std::string(kInstNames[i]) + ".grp").c_str(), m);
      m->SetProperty(Symbol((std::string(kInstNames[i]) + "_slot_anim").c_str()), DataNode(g));
      MakeIcon(kInstNames[i], m);
    }
    for (const char* t : {"band_energy_deploy.trig", "band_energy_stop.trig", "disabled_start.trig",
                          "disabled_stop.trig", "show_peak_arrow.trig", "hide_peak_arrow.trig"}) {
      Make<CountedTrigger>(t, m);
    }
    Make<RndMat>("crowd_meter.mat", m);
    Make<RndMatAnim>("crowd_meter.mnm", m);
    m->SyncObjects();
    std::vector<Cvn::Color> colors;
    // Red is a tenth of the level, so the colour on the gauge tells which level was applied: 0.3
    // means level 3.
    for (int l = 0; l < 5; l++) colors.push_back(Cvn::Color(0.1f * float(l), 0, 0, 1));
    SetColors(m, colors);
    return m;
  }
  static void SetColors(BandCrowdMeter* m, const std::vector<Cvn::Color>& colors) {
    // Through the property's own list operations, as a designer's tool edits it.
    while (!m->LevelColors().empty()) {
      // Index 0 exists as long as the list is not empty, so taking the front works for a list of
      // any length.
      m->RemoveProperty(DataArrayPtr(Symbol("level_colors"), DataNode(0)).Ptr());
    }
    for (size_t k = 0; k < colors.size(); k++) {
      // The list is empty when this loop starts, so index k equals the current size and the
      // insertion appends, keeping the order of colors.
      m->InsertProperty(DataArrayPtr(Symbol("level_colors"), DataNode(int(k))).Ptr(), DataNode(PackColor(colors[k])));
    }
  }
  static float Frame(BandCrowdMeter* m, TrackInstrument i) { return m->SlotAnim(i)->GetFrame(); }
};

TEST_F(CrowdMeterTest, IconsStackAtThePeakInArrivalOrderAndLeaveWhenNobodyIsAtTheTop) {
  BandCrowdMeter* m = MakeMeter();
  // This threshold counts only while somebody stands at 1.0; otherwise it is 1.0. That is why the
  // drum's 0.95 is enough in the second poll and no longer in the fourth.
  m->SetProperty(Symbol("peak_value"), DataNode(0.9f));
  struct Step {
    float guitar, drum;
    float guitarFrame, drumFrame;
    int mask;
    int shows, hides;  // peak-arrow triggers fired so far
    // Each icon's arrow triggers so far: shown, hidden. While anyone is at the peak, every
    // icon below it is told to show its arrow each poll.
    int guitarShows, guitarHides, drumShows, drumHides;
  } steps[] = {
      // Guitar reaches 1.0: enters the empty peak, its frame from 1.0 a step toward 2.
      {1.0f, 0, 1.1f, 0, 0b01, 1, 0, 0, 1, 1, 0},
      // The threshold is now 0.9: drum joins, toward 3, and the show trigger fires again.
      {1.0f, 0.95f, 1.2f, 0.95f + 0.1f * 2.05f, 0b11, 2, 0, 0, 1, 1, 1},
      // Nothing changes: both keep stacking, no trigger.
      {1.0f, 0.95f, 1.3f, 1.155f + 0.1f * 1.845f, 0b11, 2, 0, 0, 1, 1, 1},
      // Guitar at 0.92: nobody is at 1.0, the threshold is 1.0 again, both leave.
      {0.92f, 0.95f, 0.92f, 0.95f, 0, 2, 1, 1, 1, 2, 1},
      // Still below: nothing fires.
      {0.92f, 0.95f, 0.92f, 0.95f, 0, 2, 1, 1, 1, 2, 1},
  };
  int poll = 0;
  // The steps build on each other: frames and trigger counts carry over from one poll to the next,
  // so a row cannot be moved or removed alone. Poll 2 takes the guitar from 1.1 to 1.2, because a
  // tenth of the remaining 0.9 is below the smallest step of 0.1.
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "poll " << ++poll);
    m->SetVal(kInstGuitar, s.guitar);
    m->SetVal(kInstDrum, s.drum);
    m->Poll();
    EXPECT_NEAR(Frame(m, kInstGuitar), s.guitarFrame, 1e-5f);
    EXPECT_NEAR(Frame(m, kInstDrum), s.drumFrame, 1e-5f);
    // Bit 0 is the guitar and bit 1 the drum, so 0b11 means both are at the peak.
    EXPECT_EQ(m->PeakMask(), s.mask);
    EXPECT_EQ(Fired(m, "show_peak_arrow.trig"), s.shows);
    EXPECT_EQ(Fired(m, "hide_peak_arrow.trig"), s.hides);
    CrowdMeterIcon* g = m->Icon(kInstGuitar);
    CrowdMeterIcon* d = m->Icon(kInstDrum);
    // An icon's arrow is hidden when it arrives at the peak and shown again when it leaves. The
    // drum also gets a show in the first poll, as it is below the guitar then.
    EXPECT_EQ(Fired(g, "arrow_show.trig"), s.guitarShows);
    EXPECT_EQ(Fired(g, "arrow_hide.trig"), s.guitarHides);
    EXPECT_EQ(Fired(d, "arrow_show.trig"), s.drumShows);
    EXPECT_EQ(Fired(d, "arrow_hide.trig"), s.drumHides);
  }
  EXPECT_EQ(m->GetPeakValue(), 1.0f) << "with nobody at 1.0 the threshold is 1.0 whatever peak_value says";
}

TEST_F(CrowdMeterTest, AnIconMovesATenthOfItsDistanceAtLeastATenthOfAFrameAndStopsOnItsPlace) {
  BandCrowdMeter* m = MakeMeter();
  m->SetProperty(Symbol("peak_value"), DataNode(0.8f));
  // Puts the guitar at the peak first, so the threshold is already 0.8 when the next poll sees
  // three values change together.
  m->SetVal(kInstGuitar, 1.0f);
  m->Poll();
  // In one poll: guitar leaves, vocals at 1.0 keeps the threshold at 0.8, drum at 0.8 arrives
  // first and takes place 2 from frame 0.8.
  m->SetVal(kInstGuitar, 0.5f);
  m->SetVal(kInstDrum, 0.8f);
  m->SetVal(kInstVocals, 1.0f);
  m->Poll();
  ASSERT_EQ(m->PeakGroups().size(), 2);
  EXPECT_EQ(*m->PeakGroups().begin(), m->SlotAnim(kInstDrum));
  // The distance from 0.8 to place 2 is 1.2, so the first step is 0.12. The next is a tenth of
  // 1.08, giving 1.028; after that a tenth of 0.972 is too small and the step becomes 0.1.
  EXPECT_NEAR(Frame(m, kInstDrum), 0.92f, 1e-5f);
  m->Poll();
  EXPECT_NEAR(Frame(m, kInstDrum), 1.028f, 1e-5f);
  m->Poll();
  EXPECT_NEAR(Frame(m, kInstDrum), 1.128f, 1e-5f) << "within a frame of its place the step is 0.1";
  // Enough for both: the drum needs nine more steps from 1.128 to 2, and the vocals, on the longer
  // way to 3, also arrive within twenty.
  for (int k = 0; k < 20; k++) m->Poll();
  EXPECT_EQ(Frame(m, kInstDrum), 2.0f) << "it lands exactly, never past";
  EXPECT_EQ(Frame(m, kInstVocals), 3.0f);
}

TEST_F(CrowdMeterTest, DeployAndDisabledTriggersFireOnlyOnTheFirstAndLast) {
  BandCrowdMeter* m = MakeMeter();
  m->Deploy(kInstGuitar);
  // The second player fires the icon's own trigger but not the band's, which belongs to the change
  // from nobody to somebody deploying.
  m->Deploy(kInstBass);
  EXPECT_EQ(Fired(m, "band_energy_deploy.trig"), 1);
  EXPECT_TRUE(m->Deploying());
  EXPECT_EQ(Fired(m->Icon(kInstBass), "deploy.trig"), 1);
  m->StopDeploy(kInstGuitar);
  EXPECT_EQ(Fired(m, "band_energy_stop.trig"), 0);
  m->StopDeploy(kInstBass);
  EXPECT_EQ(Fired(m, "band_energy_stop.trig"), 1);
  EXPECT_FALSE(m->Deploying());

  m->DisablePlayer(kInstDrum);
  // Disabling the drum twice counts once: below, a single EnablePlayer for it and one for the
  // vocals are enough to end the draining.
  m->DisablePlayer(kInstDrum);
  m->DisablePlayer(kInstVocals);
  EXPECT_EQ(Fired(m, "disabled_start.trig"), 1);
  m->EnablePlayer(kInstGuitar);
  EXPECT_EQ(Fired(m, "disabled_stop.trig"), 0) << "a player who is not draining changes nothing";
  m->EnablePlayer(kInstDrum);
  EXPECT_EQ(Fired(m, "disabled_stop.trig"), 0);
  m->EnablePlayer(kInstVocals);
  EXPECT_EQ(Fired(m, "disabled_stop.trig"), 1);

  m->Disable();
  m->Deploy(kInstDrum);
  EXPECT_FALSE(m->Deploying()) << "a disabled meter takes no deployment";
  EXPECT_EQ(m->Handle(Message(Symbol("is_enabled")), true).Int(), 0);
}

TEST_F(CrowdMeterTest, TheGaugeTakesTheExcitementsColourUnlessAPlayerIsDraining) {
  BandCrowdMeter* m = MakeMeter();
  MeterTestPanel panel;
  m->SetTrackPanel(&panel);
  RndMat* mat = m->Find<RndMat>("crowd_meter.mat", false);
  // The cases run in order and depend on it. The draining case has level 1 but expects 0.4, the
  // red that level 4 left on the gauge just before.
  struct Case {
    int level;
    bool draining;
    float red;
    bool maxed;
  } cases[] = {{0, false, 0.0f, false}, {3, false, 0.3f, false}, {4, false, 0.4f, true},
               {1, true, 0.4f, false}, {2, false, 0.2f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "excitement " << c.level);
    panel.mExcitement = c.level;
    // Draining has to begin before SetCrowd, since that call is what would colour the gauge.
    if (c.draining) m->DisablePlayer(kInstBass);
    m->SetCrowd(0.7f);
    // The colours went through the property's packed form: eight bits a channel.
    EXPECT_NEAR(mat->GetColor().r, c.red, 1.0f / 255);
    EXPECT_EQ(m->Maxed(), c.maxed) << "maxed follows level 4 even while draining";
    if (c.draining) {
      m->EnablePlayer(kInstBass);
      EXPECT_NEAR(mat->GetColor().r, 0.1f, 1.0f / 255) << "the last one back recolours the gauge";
    }
  }
  EXPECT_EQ(m->Find<RndMatAnim>("crowd_meter.mnm", false)->GetFrame(), 0.7f);
  // One entry for reaching level 4 and one for leaving it at level 1; the other levels do not
  // change the maxed state and report nothing.
  EXPECT_EQ(panel.mReactions, (std::vector<bool>{true, false}));
}

TEST_F(CrowdMeterTest, TooFewLevelColoursOrAnExcitementOutsideThemIsToldAndLeavesTheGauge) {
  BandCrowdMeter* m = MakeMeter();
  MeterTestPanel panel;
  m->SetTrackPanel(&panel);
  RndMat* mat = m->Find<RndMat>("crowd_meter.mat", false);
  SetColors(m, {Cvn::Color(1, 0, 0, 1), Cvn::Color(0, 1, 0, 1)});
  // Created after the scene is built, so notices from the set-up are not counted.
  NoticeCatcher notices;
  // Level 1 has a colour and turns the gauge green. Of the rest, 3, -2 and 9 are told once each;
  // the repeated 3 adds no second notice, which makes three.
  for (int level : {1, 3, 3, -2, 9}) {
    panel.mExcitement = level;
    m->UpdateExcitement();
  }
  EXPECT_EQ(mat->GetColor().g, 1.0f) << "the last level with a colour stays";
  EXPECT_EQ(notices.CountOf("level_colors"), 3) << "once for each level without a colour";

  // Past the five levels a longer colour list is not read either.
  SetColors(m, std::vector<Cvn::Color>(7, Cvn::Color(0, 0, 1, 1)));
  // Index 6 exists in the list of seven, yet the level is refused because it lies past the five
  // levels. The blue channel therefore stays 0.
  panel.mExcitement = 6;
  m->UpdateExcitement();
  EXPECT_EQ(mat->GetColor().b, 0.0f);
  EXPECT_TRUE(notices.Saw("excitement 6"));
}

TEST_F(CrowdMeterTest, ResetClearsThePeakAndPutsTheIconsAtTheStartValue) {
  BandCrowdMeter* m = MakeMeter();
  // Brings the meter into the states Reset has to undo: somebody at the peak, a deployment and a
  // draining player.
  m->SetVal(kInstGuitar, 1.0f);
  m->Poll();
  m->Deploy(kInstGuitar);
  m->DisablePlayer(kInstDrum);
  m->Reset();
  EXPECT_EQ(m->PeakMask(), 0);
  EXPECT_TRUE(m->PeakGroups().empty());
  EXPECT_FALSE(m->Deploying());
  EXPECT_FALSE(m->Draining());
  // The value goes to 0 while the slot's frame goes to the start value, so the two differ after a
  // reset until the next poll.
  EXPECT_EQ(m->Val(kInstGuitar), 0.0f);
  // The closing triggers fire because there was something to close: an icon at the peak and a
  // player draining.
  EXPECT_EQ(Fired(m, "hide_peak_arrow.trig"), 1);
  EXPECT_EQ(Fired(m, "disabled_stop.trig"), 1);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(Frame(m, TrackInstrument(i)), 0.5f) << "without a panel the icons start half way";
    EXPECT_EQ(Fired(m->Icon(TrackInstrument(i)), "reset.trig"), 1);
  }
  MeterTestPanel panel;
  m->SetTrackPanel(&panel);
  m->Handle(Message(Symbol("reset_crowd_meter")), true);
  EXPECT_EQ(Frame(m, kInstVocals), 0.3f) << "the panel's start value for easy";
  // This message puts the bass icon at frame 5, outside the range of ordinary values.
  m->Handle(Message(Symbol("worst_case")), true);
  EXPECT_EQ(Frame(m, kInstBass), 5.0f);
}

TEST_F(CrowdMeterTest, MessagesNameInstrumentsAndAnyOtherNameIsGuitar) {
  BandCrowdMeter* m = MakeMeter();
  // State 2 is the failed one; the icon test below goes through states 0, 1 and 3.
  m->Handle(Message(Symbol("set_player_icon_state"), Symbol("bass"), 2), true);
  EXPECT_EQ(Fired(m->Icon(kInstBass), "state_failed.trig"), 1);
  m->Handle(Message(Symbol("deploy"), Symbol("keytar")), true);
  EXPECT_EQ(Fired(m->Icon(kInstGuitar), "deploy.trig"), 1);
  m->Handle(Message(Symbol("disable_player"), Symbol("")), true);
  EXPECT_TRUE(m->Draining());
  EXPECT_EQ(m->Handle(Message(Symbol("get_peak_value")), true).Float(), 1.0f);
  for (const char* name : {"guitar", "drum", "bass", "vocals", "keytar", ""}) {
    EXPECT_EQ(GetTrackInstrument(Symbol(name)),
              std::string(name) == "drum" ? kInstDrum : std::string(name) == "bass" ? kInstBass
                                                      : std::string(name) == "vocals" ? kInstVocals : kInstGuitar)
        << name;
  }
  m->SetProperty(Symbol("value"), DataNode(0.25f));
  EXPECT_EQ(m->Find<RndMatAnim>("crowd_meter.mnm", false)->GetFrame(), 0.25f) << "setting value sets the crowd";
}

TEST_F(CrowdMeterTest, TheIconMapsItsOperationsOntoItsScene) {
  CrowdMeterIcon* icon = MakeIcon("icon", MakeRoot<RndDir>("holder"));
  struct Case {
    const char* msg;
    int arg;
    const char* trig;
  } cases[] = {{"set_state", 0, "state_normal.trig"}, {"set_state", 1, "state_failing.trig"},
               {"set_state", 1, "state_failing.trig"}, {"set_glowing", 5, "glow.trig"},
               {"set_glowing", 0, "glow_stop.trig"}, {"arrow_hide", 0, "arrow_hide.trig"},
               {"deploy", 0, "deploy.trig"}, {"stop_deploy", 0, "stop_deploy.trig"}};
  std::vector<std::string> log;
  // The log is static and shared by the counted triggers, and it points to a local vector here. It
  // has to be set back to null before the test ends, or later firings would write to a vector that
  // is gone.
  CountedTrigger::sLog = &log;
  std::vector<std::string> expected;
  // Compares the whole order of firings and not just counts, so an extra trigger in between would
  // also show. The 5 for the glow stands for any value other than 0.
  for (const Case& c : cases) {
    icon->Handle(Message(Symbol(c.msg), c.arg), true);
    expected.push_back(c.trig);
  }
  // Sent while the log is still connected, so a trigger fired by it would make the log longer than
  // expected.
  icon->Handle(Message(Symbol("set_state"), 3), true);
  CountedTrigger::sLog = nullptr;
  EXPECT_EQ(log, expected) << "state 3 fires nothing; the same state twice fires twice";
  icon->Handle(Message(Symbol("set_icon"), "Guitar"), true);
  EXPECT_EQ(icon->IconLabel()->Text(), "G");
}

TEST_F(CrowdMeterTest, IconResetEmptiesBothParticleSystemsAndAMissingOneIsToldOnce) {
  RndDir* holder = MakeRoot<RndDir>("holder");
  CrowdMeterIcon* icon = MakeIcon("full", holder);
  for (const char* name : {"glow.part", "star_power.part"}) {
    RndParticleSys* p = icon->Find<RndParticleSys>(name, false);
    // The pool comes first, as it bounds how many particles can live; 5 of its 10 places are then
    // filled so that the reset has something to remove.
    p->SetPool(10, RndParticleSys::kPlain);
    p->ExplicitParticles(5, true);
    ASSERT_EQ(p->NumActiveParticles(), 5);
  }
  icon->Reset();
  EXPECT_EQ(icon->Find<RndParticleSys>("glow.part", false)->NumActiveParticles(), 0);
  EXPECT_EQ(icon->Find<RndParticleSys>("star_power.part", false)->NumActiveParticles(), 0);
  EXPECT_EQ(icon->Find<RndGroup>("kill_particles.anim", false)->GetFrame(), 50.0f);

  NoticeCatcher notices;
  // The catcher is already listening while this icon is built and synced, so the notice about the
  // missing system is caught whether it comes then or at the reset.
  CrowdMeterIcon* bare = MakeIcon("bare", holder, false);
  RndParticleSys* star = bare->Find<RndParticleSys>("star_power.part", false);
  star->SetPool(10, RndParticleSys::kPlain);
  star->ExplicitParticles(3, true);
  // The missing glow must not end the reset early: the trigger still fires and the three star
  // particles still go.
  bare->Reset();
  EXPECT_TRUE(notices.Saw("glow.part"));
  EXPECT_EQ(Fired(bare, "reset.trig"), 1);
  EXPECT_EQ(bare->Find<RndParticleSys>("star_power.part", false)->NumActiveParticles(), 0);
}

TEST_F(CrowdMeterTest, SceneObjectsThatGoLeaveTheMeterAndTheIconWithoutThem) {
  BandCrowdMeter* m = MakeMeter();
  CrowdMeterIcon* drum = m->Icon(kInstDrum);
  // Deletes the objects directly, without telling the icon, so the following calls show that its
  // references were cleared.
  delete drum->Find<CountedTrigger>("deploy.trig", false);
  delete drum->Find<BandLabel>("icon.lbl", false);
  m->Deploy(kInstDrum);
  drum->SetIcon("D");
  EXPECT_EQ(drum->IconLabel(), nullptr);
  delete drum;
  EXPECT_EQ(m->Icon(kInstDrum), nullptr);
  // The slot has lost its icon but keeps its group, so the value still reaches the peak handling
  // with a null icon.
  m->SetVal(kInstDrum, 1.0f);
  m->Poll();
  m->Reset();
  m->StopDeploy(kInstDrum);
  EXPECT_EQ(m->PeakMask(), 0);
}

// ---- The stored form ------------------------------------------------------------------------

// A meter of a revision as the root of its file: the slot groups, the colours (revision 2), the
// peak value (from 1), then the directory part.
std::string OldCrowdMeter(int32_t rev) {
  MemStream s;
  // The drum's group name is left empty, so one slot loads without any object to look for.
  s << rev << int32_t(4) << "guitar.grp" << "" << "bass.grp" << "vocals.grp";
  if (rev >= 2) s << int32_t(5) << Cvn::Color(0, 0, 0, 1) << Cvn::Color(0.25f, 0, 0, 1) << Cvn::Color(0.5f, 0, 0, 1)
                  << Cvn::Color(0.75f, 0, 0, 1) << Cvn::Color(1, 0, 0, 1);
  if (rev >= 1) s << 0.85f;
  // A plain directory writes the trailing part, so these streams follow the directory's own format
  // without spelling it out.
  RndDir part;
  part.SetName("old", &part);
  part.Save(s);
  // Takes the length from the stream, because the binary data can contain zero bytes that would
  // end a C string early.
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

TEST_F(CrowdMeterTest, MetersOfEveryRevisionLoad) {
  for (int32_t rev : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    BandCrowdMeter* m = MakeRoot<BandCrowdMeter>("old");
    RndGroup* guitar = Make<RndGroup>("guitar.grp", m);
    // The scene has no "drum.grp" and no "vocals.grp". The drum slot stays null as its stored name
    // is empty, the vocals slot because its name finds nothing.
    Make<RndGroup>("bass.grp", m);
    LoadPart(m, OldCrowdMeter(rev));
    // Loading keeps the revisions it reads on a stack; a count other than 0 would mean one was
    // left behind and would disturb the next load.
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
    EXPECT_EQ(m->SlotAnim(kInstGuitar), guitar);
    EXPECT_EQ(m->SlotAnim(kInstDrum), nullptr);
    EXPECT_EQ(m->SlotAnim(kInstVocals), nullptr) << "a name this scene lacks stays null";
    // Revision 0 stores no peak value, so the default of 1.0 has to remain. In the same way
    // revisions 0 and 1 store no colours and still end with five.
    EXPECT_EQ(m->PeakValueSetting(), rev >= 1 ? 0.85f : 1.0f);
    ASSERT_EQ(m->LevelColors().size(), 5u);
    EXPECT_EQ(m->LevelColors()[1].r, rev >= 2 ? 0.25f : 0.0f);
  }
}

TEST_F(CrowdMeterTest, ASavedMeterReadsBackAndAnInstancedOneKeepsOnlyThePeakValue) {
  BandCrowdMeter* m = MakeMeter();
  m->SetProperty(Symbol("peak_value"), DataNode(0.75f));
  std::string saved = SavedPart(m);
  BandCrowdMeter* back = MakeMeter();
  // Empties the colours first, so the five found after loading must come from the saved data and
  // not from MakeMeter.
  SetColors(back, {});
  LoadPart(back, saved);
  EXPECT_EQ(back->PeakValueSetting(), 0.75f);
  EXPECT_EQ(back->LevelColors().size(), 5u);
  EXPECT_EQ(SavedPart(back).size(), saved.size());
  // The slot is linked by name to the group in the loading meter's own scene, not to the group of
  // the meter that was saved.
  EXPECT_EQ(back->SlotAnim(kInstBass), back->Find<RndGroup>("bass.grp", false));

  // Lives inside another meter, so it is not the root of its file. Its saved form is just the
  // revision, the peak value and the directory part, which the stream below builds for comparison.
  BandCrowdMeter* inner = Make<BandCrowdMeter>("inner", m);
  MemStream dir;
  dir << int32_t(2) << 1.0f;
  inner->RndDir::Save(dir);
  EXPECT_EQ(SavedPart(inner), Buffer(dir));
}

TEST_F(CrowdMeterTest, TooFewStoredColoursAreToldAndAFutureRevisionIsRefused) {
  BandCrowdMeter* m = MakeMeter();
  MemStream s;
  s << int32_t(2) << int32_t(4) << "" << "" << "" << "" << int32_t(2) << Cvn::Color(1, 0, 0, 1)
    << Cvn::Color(0, 1, 0, 1) << 1.0f;
  RndDir part;
  part.SetName("p", &part);
  part.Save(s);
  NoticeCatcher notices;
  // The two stored colours replace the five of the scene; the list is not filled up again, which
  // is why higher levels stay without a colour.
  LoadPart(m, std::string(s.Buffer(), size_t(s.BufferSize())));
  EXPECT_TRUE(notices.Saw("level_colors"));
  EXPECT_EQ(m->LevelColors().size(), 2u);
  m->Poll();
  m->UpdateExcitement();  // excitement 2 has no colour: told, nothing read out of bounds

  MemStream future;
  Bytes(future, [](MemStream& f) { f << int32_t(3) << int32_t(0); });
  // Revision 2 is the newest the meter writes. A higher one is told and refused, and the revision
  // stack must be empty after this early end as well.
  m->Load(future);
  EXPECT_TRUE(notices.Saw("revision 3"));
  EXPECT_EQ(Cvn::Object::NumRevs(), 0);
}

}  // namespace
