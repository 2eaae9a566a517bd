// What the band track tests share: a HUD scene built in code (a panel directory holding a
// gem-track-like directory with the band track half, its streak meter, failed display, intro
// card and popup object), whose named triggers and message receivers write one log; a track and
// an in-game panel whose answers the test sets; the song clock driven by the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MeterTestUtil.h"
#include "bandobjects/BandCrowdMeter.h"
#include "bandobjects/BandLabel.h"
#include "bandobjects/BandObjects.h"
#include "bandobjects/BandTrack.h"
#include "bandobjects/CrowdMeterIcon.h"
#include "bandobjects/StreakMeter.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/NullRnd.h"
#include "render/PropAnim.h"
#include "render/Tex.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "bandobjects/GemTrackDir.h"
#include "track/GemTrack.h"
#include "track/TrackPanelInterface.h"
#include "util/MemStream.h"

// Every fired trigger and every received message, in order: "name" for a trigger, "dir:message
// args" for a message.
inline std::vector<std::string> gBandTrackLog;

inline std::string BandTrackLogArgs(DataArray* msg) {
  std::string s = Cvn::MsgSelector(msg).Str();
  for (int i = 2; i < msg->Size(); i++) {
    const DataNode& n = msg->Node(i);
    s += " ";
    if (n.Type() == kDataInt) {
      s += std::to_string(n.LiteralInt());
    } else if (n.Type() == kDataSymbol) {
      s += n.LiteralSym().Str();
    } else if (n.Type() == kDataFloat) {
      s += std::to_string(n.LiteralFloat());
    } else {
      s += "?";
    }
  }
  return s;
}

class BandTrackTestTrigger : public EventTrigger {
 public:
  void Trigger() override { gBandTrackLog.push_back(Name()); }
};

// A HUD directory that logs the messages it handles.
class BandTrackTestDir : public RndDir {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    gBandTrackLog.push_back(std::string(Name()) + ":" + BandTrackLogArgs(msg));
    DataNode r = RndDir::Handle(msg, false);
    return r.Type() == kDataUnhandled ? DataNode(0) : r;
  }
};

// The head-to-head meter's script: the difference sets "diff" and "winner" (3 player 1 ahead,
// 4 player 2, 0 tied).
class BandTrackTestScoreDisplay : public RndDir {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    if (Cvn::MsgSelector(msg) == Symbol("set_score_diff_trend")) {
      const int diff = msg->Int(2);
      SetProperty(Symbol("diff"), DataNode(diff));
      SetProperty(Symbol("winner"), DataNode(diff > 0 ? 3 : diff < 0 ? 4 : 0));
      mTrends.push_back(msg->Int(3));
      return DataNode(0);
    }
    return RndDir::Handle(msg, warn);
  }
  std::vector<int> mTrends;
};

// The on-screen track, answering as the test sets it.
class BandTrackTestTrack : public TrackInterface {
 public:
  bool ShouldDisablePopupHelp() const override { return mDisablePopups; }
  bool InGame() const override { return mInGame; }
  bool HasPlayer() const override { return mHasPlayer; }
  bool HasLocalPlayer() const override { return mHasPlayer && !mNet; }
  bool HasNetPlayer() const override { return mHasPlayer && mNet; }
  bool PlayerDisabled() const override { return mPlayerDisabled; }
  String GetTrackIcon() const override { return String("D"); }
  String GetPlayerName() const override { return String("player"); }
  String UserName() const override { return String("user"); }
  User* GetUser() const override { return nullptr; }
  int GetPlayerDifficulty() const override { return mDifficulty; }
  bool PlayerDisconnected() const override { return mDisconnected; }
  bool PlayerDisconnectedAtStart() const override { return false; }
  void DTSPopup(bool enable) const override {}
  int GetBandMultiplier() const override { return mBandMultiplier; }
  void PushGameplayOptions(VocalParam param, int value) override {}
  bool GetNoBackFromBrink() const override { return false; }
  void RefreshPlayerHUD() override {}
  bool FailedAtStart() override { return mFailedAtStart; }
  bool IsDeployingSurge() const override { return false; }
  bool IsNoFailActive() const override { return mNoFail; }
  bool IsGameOver() const override { return false; }
  bool IsGamePaused() const override { return false; }
  void SetPlayingIntro(float durationMs) override {}
  void SetUserNameLabel(ObjectDir* dir, const char* labelName) override {}
  bool InGameMode(Symbol mode) const override { return mode == mMode; }
  void SetGemsEnabled(float ms) override { gBandTrackLog.push_back("track:gems_enabled " + std::to_string(int(ms))); }
  void SetGemsEnabledByPlayer() override { gBandTrackLog.push_back("track:gems_enabled_by_player"); }

  bool mDisablePopups = false;
  bool mInGame = true;
  bool mHasPlayer = true;
  bool mNet = false;
  bool mPlayerDisabled = false;
  int mDifficulty = 3;
  bool mDisconnected = false;
  int mBandMultiplier = 1;
  bool mFailedAtStart = false;
  bool mNoFail = false;
  Symbol mMode;
};

// The in-game panel: may set the scroll speed, and notes each winning glow.
class BandTrackTestPanel : public TrackPanelInterface {
 public:
  void GetTrackOrder(std::vector<TrackInstrument>* order, bool withoutVocals) const override {}
  int GetNumPlayers() const override { return 1; }
  bool InGame() const override { return true; }
  bool IsGameOver() const override { return false; }
  bool GetNoCrowdMeter() const override { return false; }
  int GetGameExcitement() const override { return 0; }
  void PushCrowdReaction(bool up) override {}
  bool ShowApplauseMeter() const override { return false; }
  void SetWinningGlow(int result, RndDir* a, RndDir* b) const override { mGlows.push_back(result); }
  int MaxDeltaPoints() const override { return 0; }
  int GetTieWindow() const override { return 0; }
  float CrowdRatingDefaultVal(Symbol difficulty) const override { return 0.5f; }
  bool ShouldUpdateScrollSpeed() const override { return mUpdateSpeed; }

  bool mUpdateSpeed = true;
  mutable std::vector<int> mGlows;
};

// The instrument track directory, with its band track half.
using BandTrackTestGem = GemTrackDir;

// The band panel: its gem tracks are the gem directories named in it; it notes the players it
// is told about.
class BandTrackTestPanelDir : public TrackPanelDirBase {
 public:
  void ConfigureTracks() override {
    GemTrackList().clear();
    for (ObjDirItr<GemTrackDir> it(this, false); it; ++it) GemTrackList().push_back(it);
  }
  void Reset() override {}
  void Coda() override {}
  void CodaEnd() override {}
  void SoloEnd(BandTrack* track, int score, Symbol rating) override {}
  void DisablePlayer(Symbol instrument, bool atStart) override {
    gBandTrackLog.push_back(std::string("panel:disable ") + instrument.Str());
  }
  void EnablePlayer(Symbol instrument) override { gBandTrackLog.push_back(std::string("panel:enable ") + instrument.Str()); }
  BandCrowdMeter* GetCrowdMeter() override { return mCrowdMeter; }
  BandCrowdMeter* mCrowdMeter = nullptr;
  using TrackPanelDirBase::SetGlowTargets;
  using TrackPanelDirBase::SetScoreDiffDisplay;
};

// The meters' scene fixture, with the band track's scene on top.
class BandTrackTest : public MeterTest {
 protected:
  BandTrackTest() { gBandTrackLog.clear(); }
  ~BandTrackTest() override {
    delete mGameMode;
    gBandTrackLog.clear();
  }

  // The song clock moves on; the task manager polls its due tasks.
  static void PollAt(float seconds) {
    TheTaskMgr.SetSecondsAndBeat(seconds, seconds * 2, false);
    TheTaskMgr.Poll();
  }

  template <class T>
  T* Own(T* t) {
    mOwned.push_back(t);
    return t;
  }
  static void Triggers(ObjectDir* dir, std::vector<const char*> names) {
    for (const char* n : names) (new BandTrackTestTrigger)->SetName(n, dir);
  }

  // A streak meter named in dir, with the triggers it binds.
  StreakMeter* MakeStreakMeter(const char* name, ObjectDir* in) {
    StreakMeter* m = Make<StreakMeter>(name, in);
    Triggers(m, {"new_streak.trig", "end_streak.trig", "show_blue.trig", "break_surge.trig", "star_deploy.trig",
                 "star_deploy_stop.trig", "reset.trig", "hide_multiplier.trig"});
    m->SyncObjects();
    return m;
  }

  // The panel "panel" holding the gem directory "guitar", whose streak meter, failed display,
  // intro card and popup object are named in it, bound to a track.
  void MakeScene() {
    mPanel = Own(new BandTrackTestPanelDir);
    mPanel->SetName("panel", mPanel);
    mPanel->SetTrackPanel(&mTrackPanel);
    mCrowd = Make<BandCrowdMeter>("crowd_meter", mPanel);
    CrowdMeterIcon* icon = Make<CrowdMeterIcon>("guitar", mCrowd);
    Triggers(icon, {"state_failed.trig", "state_failing.trig", "state_normal.trig", "reset.trig", "arrow_hide.trig",
                    "arrow_show.trig", "deploy.trig", "stop_deploy.trig", "glow.trig", "glow_stop.trig"});
    Make<BandLabel>("icon.lbl", icon);
    icon->SyncObjects();
    mCrowd->SyncObjects();
    mPanel->mCrowdMeter = mCrowd;
    mGem = Make<BandTrackTestGem>("guitar", mPanel);
    Triggers(mGem, {"bfb_failed.trig", "bfb_saved.trig", "bfb_reset.trig", "reset.trig", "retract.trig",
                    "indv_player_warning.trig", "indv_player_warning_off.trig", "solo_reset.trig",
                    "enter_coda.trig", "bre_success.trig", "spotlight_fail.trig"});
    mMeter = MakeStreakMeter("streak_meter", mGem);
    mFailed = Make<BandTrackTestDir>("failed", mGem);
    mIntro = Make<BandTrackTestDir>("intro", mGem);
    mPopup = Make<BandTrackTestDir>("popup", mGem);
    Triggers(mPopup, {"reset.trig"});
    mGem->SetProperty(Symbol("instrument"), DataNode(Symbol("guitar")));
    mGem->SetProperty(Symbol("streak_meter"), DataNode(static_cast<Cvn::Object*>(mMeter)));
    mGem->SetProperty(Symbol("failed_feedback"), DataNode(static_cast<Cvn::Object*>(mFailed)));
    mGem->SetProperty(Symbol("player_intro"), DataNode(static_cast<Cvn::Object*>(mIntro)));
    mGem->SetProperty(Symbol("popup_object"), DataNode(static_cast<Cvn::Object*>(mPopup)));
    mGem->BandTrack::Init(&mTrack);
    gBandTrackLog.clear();
  }

  // The log entries naming what, in order.
  static std::vector<std::string> Logged(const std::string& what) {
    std::vector<std::string> out;
    for (const std::string& e : gBandTrackLog) {
      if (e.find(what) != std::string::npos) out.push_back(e);
    }
    return out;
  }
  static int Count(const std::string& entry) {
    int n = 0;
    for (const std::string& e : gBandTrackLog) n += e == entry;
    return n;
  }

  // The game mode, in the main directory, updating the crowd meter.
  void MakeGameMode() {
    mGameMode = new Cvn::Object;
    mGameMode->SetName("gamemode", ObjectDir::sMainDir);
    mGameMode->SetProperty(Symbol("update_crowd_meter"), DataNode(1));
  }

  BandTrackTestTrack mTrack;
  BandTrackTestPanel mTrackPanel;
  BandTrackTestPanelDir* mPanel = nullptr;
  BandTrackTestGem* mGem = nullptr;
  StreakMeter* mMeter = nullptr;
  BandTrackTestDir* mFailed = nullptr;
  BandTrackTestDir* mIntro = nullptr;
  BandTrackTestDir* mPopup = nullptr;
  BandCrowdMeter* mCrowd = nullptr;
  Cvn::Object* mGameMode = nullptr;
};
