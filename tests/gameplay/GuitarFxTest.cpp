// Guitar effects over a chain written to a scene file. The settings reach the sends at the load;
// the switch picks presets, band energy and solos the gain and reverb stages, the whammy the
// filter and, at rest, the automatic wah.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gameplay/GuitarFx.h"
#include "gameplay/GuitarFxScene.h"
#include "script/DataRead.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"

namespace {

class GuitarFxTest : public testing::Test {
 protected:
  GuitarFxTest() { WriteGuitarFxScene(mDisc); }

  // The send's property as a float.
  static float Prop(FxSend* send, const char* name) { return send->Property(Symbol(name), true)->Float(); }

  ScopedConfig mConfig{GuitarFxObjectsConfig().c_str()};
  TempDisc mDisc;
};

}  // namespace

TEST_F(GuitarFxTest, TheLoadResetsTheChainAndAppliesTheSongsSettings) {
  DataArray* params = DataReadString(
      "(fx_params (guitar (wah.send ((resonance 3.5) (lower_freq 200.0))) (nothing.send ((x 1))))"
      " (bass (wah.send ((resonance 9.0)))))");
  GuitarFx fx(kTrackGuitar);
  fx.Load(params->Array(0));
  fx.PostLoad();
  params->Release();
  ASSERT_NE(fx.GetDir(), nullptr);
  EXPECT_EQ(FiredTriggers(), "fx_reset gains_off reverb_off ");
  FxSend* wah = fx.GetDir()->Find<FxSend>("wah.send", false);
  EXPECT_FLOAT_EQ(Prop(wah, "resonance"), 3.5f);
  EXPECT_FLOAT_EQ(Prop(wah, "lower_freq"), 200.0f);
  // The stem plays into the chain's first stage.
  EXPECT_EQ(fx.GetFxSend(), wah);
}

TEST_F(GuitarFxTest, TheSwitchPicksPresetsAndEnergyAndSolosOpenTheStages) {
  GuitarFx fx(kTrackGuitar);
  fx.Load(nullptr);
  fx.PostLoad();
  FiredTriggers();
  struct Step {
    int fxSwitch;
    bool deploying, solo;
    const char* fired;
  } steps[] = {
      {2, false, false, "fx_1 "},
      {4, false, false, "fx_reset "},
      {2, false, false, "fx_1 "},
      {0, false, false, "fx_3 "},
      {0, false, true, "gains_on "},
      {0, true, true, "reverb_on "},  // the gains are on already
      {0, true, false, ""},
      {0, false, false, "gains_off reverb_off "},
  };
  for (const Step& s : steps) {
    fx.Poll(s.fxSwitch, s.deploying, s.solo, 120, 0, 0, false, false);
    EXPECT_EQ(FiredTriggers(), s.fired) << s.fxSwitch << s.deploying << s.solo;
  }
  EXPECT_EQ(fx.GetPreset(), 3);
}

TEST_F(GuitarFxTest, TheWahRunsByItselfAfterTheWhammyRestsFor120Polls) {
  GuitarFx fx(kTrackGuitar);
  fx.Load(nullptr);
  fx.PostLoad();
  FxSend* wah = fx.GetDir()->Find<FxSend>("wah.send", false);
  // The first poll, at rest: the automatic wah on at once (the count starts at 120).
  fx.Poll(4, false, false, 120, 0, 0, false, false);
  EXPECT_EQ(Prop(wah, "auto_wah"), 1);
  EXPECT_FLOAT_EQ(Prop(wah, "frequency"), 0.0f);
  // A move takes the filter back, following the bar.
  fx.Poll(4, false, false, 120, 0, -0.5f, false, false);
  EXPECT_EQ(Prop(wah, "auto_wah"), 0);
  EXPECT_FLOAT_EQ(Prop(wah, "frequency"), 0.5f);
  for (int i = 1; i <= 119; i++) fx.Poll(4, false, false, 120, 0, 0, false, false);
  EXPECT_EQ(fx.IdleFrames(), 119);
  EXPECT_EQ(Prop(wah, "auto_wah"), 0);
  fx.Poll(4, false, false, 120, 0, 0, false, false);
  EXPECT_EQ(Prop(wah, "auto_wah"), 1);
  // The same whammy twice sets the frequency once.
  fx.Poll(4, false, false, 120, 0, -0.25f, false, false);
  wah->SetProperty(Symbol("frequency"), DataNode(9.0f));
  fx.Poll(4, false, false, 120, 0, -0.25f, false, false);
  EXPECT_FLOAT_EQ(Prop(wah, "frequency"), 9.0f);
}

TEST_F(GuitarFxTest, TempoSyncedSendsFollowTheSongsTempoAndBeat) {
  GuitarFx fx(kTrackGuitar);
  fx.Load(nullptr);
  fx.PostLoad();
  FxSend* wah = fx.GetDir()->Find<FxSend>("wah.send", false);
  FxSend* flanger = fx.GetDir()->Find<FxSend>("flange.send", false);
  fx.Poll(4, false, false, 150, 0.25f, 0, false, false);
  EXPECT_FLOAT_EQ(Prop(wah, "tempo"), 150.0f);
  EXPECT_FLOAT_EQ(Prop(wah, "beat_frac"), 0.25f);
  EXPECT_FLOAT_EQ(Prop(flanger, "tempo"), 120.0f);  // not synced: its own tempo
  // Each send's changes reach it together, updates back on after the poll.
  EXPECT_TRUE(wah->UpdatesEnabled());
  EXPECT_TRUE(flanger->UpdatesEnabled());
}

TEST_F(GuitarFxTest, WithoutAChainOnlyTheStateMoves) {
  // A drum kit has no chain; a bass whose scene is missing has none either.
  NoticeCatcher notices;
  for (TrackType type : {kTrackDrum, kTrackBass}) {
    GuitarFx fx(type);
    fx.Load(nullptr);
    fx.PostLoad();
    EXPECT_EQ(fx.GetDir(), nullptr);
    EXPECT_EQ(fx.GetFxSend(), nullptr);
    fx.Poll(1, true, false, 120, 0, 0, false, false);
    EXPECT_EQ(fx.GetPreset(), 2);
    EXPECT_TRUE(fx.GainsOn());
    EXPECT_TRUE(fx.ReverbOn());
    // Positions off the switch reset the chain.
    fx.Poll(9, true, false, 120, 0, 0, false, false);
    EXPECT_EQ(fx.GetPreset(), -1);
  }
  EXPECT_EQ(FiredTriggers(), "");
}
