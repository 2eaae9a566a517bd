// The instrument tutorials: the drum panel's hits reaching its listeners (twice for a listener
// added twice, never a deleted one, none while paused); the guitar
// panel's tuning drill and hammer-on drill played from scripted pad data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/tutorial/DrumTutorialPanel.h"
#include "frontend/tutorial/GuitarTutorialPanel.h"
#include "frontend/tutorial/TutorialFixture.h"
#include "gameplay/BandUser.h"
#include "platform/Joypad.h"
#include "script/DataRead.h"
#include "songdata/BeatMatchController.h"

namespace {
using Strings = std::vector<std::string>;

// A script object that keeps what it is told: "selector" or "selector arg".
class Listener : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    std::string text = Cvn::MsgSelector(msg).Str();
    if (msg->Size() > 2) text += " " + std::to_string(msg->Int(2));
    mHeard.push_back(text);
    return DataNode(0);
  }
  Strings Take() {
    Strings heard;
    heard.swap(mHeard);
    return heard;
  }
  Strings mHeard;
};

const char* kControllers = R"(
(beatmatcher (controllers (beatmatch_controller_mapping (guitar guitar))))
(joypad (controller_mapping (none none)))
)";
}  // namespace

class DrumTutorialTest : public TutorialFixture {
 protected:
  DrumTutorialTest() { mPanel.SetName("drum_panel", ObjectDir::sMainDir); }
  void Hit(int pad) { mPanel.Swing(pad, false, false, false); }
  DrumTutorialPanel mPanel;
};

TEST_F(DrumTutorialTest, HitsReachEveryListenerEntryAndNeverADeletedOne) {
  mPanel.Enter();
  EXPECT_EQ(TheDrumTutorialPanel, &mPanel);
  Listener twice, kept;
  auto* gone = new Listener;
  for (Cvn::Object* l : {static_cast<Cvn::Object*>(&twice), static_cast<Cvn::Object*>(gone),
                         static_cast<Cvn::Object*>(&twice), static_cast<Cvn::Object*>(&kept)}) {
    mPanel.Handle(Message(Symbol("add_drum_hit_callback"), DataNode(l)), true);
  }
  Hit(2);
  EXPECT_EQ(twice.Take(), (Strings{"drum_hit 2", "drum_hit 2"}));
  EXPECT_EQ(gone->Take(), (Strings{"drum_hit 2"}));
  EXPECT_EQ(kept.Take(), (Strings{"drum_hit 2"}));
  // Deleted while registered: the list lets it go.
  delete gone;
  Hit(4);
  EXPECT_EQ(mPanel.NumDrumHitCallbacks(), 3);
  EXPECT_EQ(kept.Take(), (Strings{"drum_hit 4"}));
  // One remove takes every entry of a listener.
  mPanel.Handle(Message(Symbol("remove_drum_hit_callback"), DataNode(static_cast<Cvn::Object*>(&twice))), true);
  Hit(0);
  EXPECT_EQ(twice.Take(), (Strings{"drum_hit 4", "drum_hit 4"}));
  EXPECT_EQ(kept.Take(), (Strings{"drum_hit 0"}));
  // Paused, or no pad: nothing is told and the hit is not taken.
  mPanel.SetPaused(true);
  EXPECT_FALSE(mPanel.Swing(1, false, false, false));
  mPanel.SetPaused(false);
  EXPECT_FALSE(mPanel.Swing(-1, false, false, false));
  EXPECT_TRUE(kept.Take().empty());
  // Exit forgets the listeners.
  mPanel.Exit();
  EXPECT_EQ(mPanel.NumDrumHitCallbacks(), 0);
}

class GuitarTutorialTest : public TutorialFixture {
 protected:
  GuitarTutorialTest() : TutorialFixture(kControllers) {
    mUser = mUsers.GetLocalBandUsers()[0];
    JoypadGetPadData(kPad)->mUser = mUser;
    mPanel.SetTutorialUser(mUser);
    mPanel.Enter();
    DataArray* cfg = DataReadString("(guitar (slots (6 0) (5 1) (4 2) (7 3) (2 4)) (force_mercury 8))");
    mPanel.AdoptController(NewController(mUser, cfg->Array(0), &mPanel, false, false));
    cfg->Release();
  }
  ~GuitarTutorialTest() override {
    mPanel.Exit();
    *JoypadGetPadData(kPad) = JoypadData();
  }
  // The pad's state for a poll: the frets held (0 to 4) and the strum bar.
  void Pad(std::initializer_list<int> frets, bool strum, int ms = 16) {
    static const int kFretButtons[] = {6, 5, 4, 7, 2};
    uint32_t buttons = strum ? GuitarTutorialPanel::kStrumDownBit : 0;
    for (int f : frets) buttons |= 1u << kFretButtons[f];
    JoypadGetPadData(kPad)->mButtons = buttons;
    AdvanceMs(ms);
    mPanel.Poll();
  }
  // Strummed with the frets held, then let go.
  void Strum(std::initializer_list<int> frets) {
    Pad(frets, true);
    Pad(frets, false);
  }
  // The listener's messages, fret presses and releases left out.
  static Strings Played(Listener& l) {
    Strings out;
    for (const std::string& s : l.Take()) {
      if (s.rfind("fret_down", 0) != 0 && s.rfind("fret_up", 0) != 0) out.push_back(s);
    }
    return out;
  }

  static constexpr int kPad = 0;
  LocalBandUser* mUser;
  GuitarTutorialPanel mPanel;
  Listener mListener;
};

TEST_F(GuitarTutorialTest, TuningEndsAfterThreeStrumsOfEveryFretAlone) {
  ASSERT_NE(mPanel.GetController(), nullptr);
  Pad({}, true);
  mPanel.Handle(Message(Symbol("start_tuning_mode"), DataNode(static_cast<Cvn::Object*>(&mListener))), true);
  // The strum held as the drill starts is not a strum.
  Pad({0}, true);
  EXPECT_EQ(mPanel.TuneCount(0), 0);
  Pad({0}, false);
  Strum({0, 1});
  EXPECT_EQ(Played(mListener), (Strings{"miss_tune"})) << "two frets held count nothing";
  // Holding the bar down is one strum.
  Pad({0}, true);
  Pad({0}, true);
  Pad({0}, false);
  EXPECT_EQ(mPanel.TuneCount(0), 1);
  for (int fret = 0; fret < 5; fret++) {
    for (int n = fret == 0 ? 1 : 0; n < 3; n++) {
      ASSERT_EQ(mPanel.Handle(Message(Symbol("is_tuning")), true).Int(), 1) << "fret " << fret << " strum " << n;
      Strum({fret});
    }
  }
  EXPECT_EQ(mPanel.Handle(Message(Symbol("is_tuning")), true).Int(), 0);
  Strings played = Played(mListener);
  EXPECT_EQ(played.size(), 15u);
  EXPECT_EQ(played.back(), "fret_played 4");
  for (int f = 0; f < 5; f++) EXPECT_EQ(mPanel.TuneCount(f), 3);
}

TEST_F(GuitarTutorialTest, FretsHeldAndLetGoAreToldToTheTuningListenerInEitherDrill) {
  Listener hopo;
  mPanel.SetTuningMode(true, &mListener);
  mPanel.SetHopoTraining(&hopo);
  Pad({1, 3}, false);
  Pad({3}, false);
  EXPECT_EQ(mListener.Take(), (Strings{"fret_down 1", "fret_down 3", "fret_up 1"}));
  mPanel.Handle(Message(Symbol("all_frets_off")), true);
  EXPECT_EQ(mListener.Take(), (Strings{"fret_up 3"}));
  EXPECT_TRUE(hopo.Take().empty());
}

// A run: a strum on fret 0 and two changes without strumming, the last one gapMs after the one
// before; it counts only within 400 ms.
TEST_F(GuitarTutorialTest, AHammerOnRunCountsWithinFourHundredMillisecondsOfTheNoteBefore) {
  struct Case {
    int gapMs;
    bool counts;
  };
  for (Case c : {Case{401, false}, Case{400, true}}) {
    SCOPED_TRACE(c.gapMs);
    mPanel.SetHopoTraining(false, nullptr);
    mPanel.Handle(Message(Symbol("start_hopo_train"), DataNode(static_cast<Cvn::Object*>(&mListener))), true);
    Pad({0}, true, 16);
    Pad({1}, false, 200);
    Pad({2}, false, c.gapMs);
    EXPECT_EQ(Played(mListener), c.counts ? (Strings{"fret_played 0", "fret_played 1", "fret_played 2", "hopo_hit"})
                                          : (Strings{"fret_played 0", "fret_played 1"}));
    EXPECT_EQ(mPanel.Successes(), c.counts ? 1 : 0);
  }
}

TEST_F(GuitarTutorialTest, ThreeRunsEndTheTrainingAndAStrumRestartsARun) {
  mPanel.SetHopoTraining(&mListener);
  // A strum in the middle of a run starts it again: one, strum, two, three.
  Pad({0}, true);
  Pad({1}, false, 100);
  Pad({1}, true, 100);
  Pad({2}, false, 100);
  EXPECT_EQ(mPanel.RunLength(), 2);
  Pad({3}, false, 100);
  EXPECT_EQ(mPanel.Successes(), 1);
  // Holding the same fret adds no note; releasing every fret lets the window run out.
  Pad({0}, true);
  Pad({0}, false, 100);
  Pad({}, false, 100);
  Pad({1}, false, 350);
  EXPECT_EQ(mPanel.Successes(), 1);
  for (int run = 0; run < 2; run++) {
    ASSERT_EQ(mPanel.Handle(Message(Symbol("is_hopo_training")), true).Int(), 1);
    Pad({2}, true);
    Pad({3}, false, 100);
    Pad({4}, false, 100);
  }
  EXPECT_EQ(mPanel.Handle(Message(Symbol("hopos_successful")), true).Int(), 1);
  EXPECT_EQ(mPanel.Handle(Message(Symbol("is_hopo_training")), true).Int(), 0);
}
