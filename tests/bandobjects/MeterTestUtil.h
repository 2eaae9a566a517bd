// What the meters' tests share: the null renderer started, the song clock at zero and set by the
// test, the band objects registered over a small type configuration, triggers that count their
// firings, a track panel that answers excitement and the start value, and helpers that build
// scenes in code.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bandobjects/BandObjects.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "render/ScopedNullRnd.h"
#include "render/Tex.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "track/TrackPanelInterface.h"
#include "util/MemStream.h"

// A trigger that counts how often it fired, the order of firings kept across triggers.
class CountedTrigger : public EventTrigger {
 public:
  void Trigger() override {
    mCount++;
    if (sLog) sLog->push_back(Name());
  }
  int mCount = 0;
  static std::vector<std::string>* sLog;
};
inline std::vector<std::string>* CountedTrigger::sLog = nullptr;

// Answers what the meters ask of a panel: the excitement and the start value; it notes crowd
// reactions.
class MeterTestPanel : public TrackPanelInterface {
 public:
  void GetTrackOrder(std::vector<TrackInstrument>* order, bool) const override {}
  int GetNumPlayers() const override { return 4; }
  bool InGame() const override { return true; }
  bool IsGameOver() const override { return false; }
  bool GetNoCrowdMeter() const override { return false; }
  int GetGameExcitement() const override { return mExcitement; }
  void PushCrowdReaction(bool up) override { mReactions.push_back(up); }
  bool ShowApplauseMeter() const override { return false; }
  void SetWinningGlow(int, RndDir*, RndDir*) const override {}
  int MaxDeltaPoints() const override { return 0; }
  int GetTieWindow() const override { return 0; }
  float CrowdRatingDefaultVal(Symbol) const override { return mDefaultVal; }
  bool ShouldUpdateScrollSpeed() const override { return false; }

  int mExcitement = 2;
  float mDefaultVal = 0.3f;
  std::vector<bool> mReactions;
};

inline const char* kMeterTestConfig =
    "(rnd (shadow_plane 0 0 1 0))"
    " (objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PanelDir (types)) (Cam (types))"
    " (Trans (types)) (Mesh (types)) (Mat (types)) (Tex (types)) (Environ (types)) (Group (types))"
    " (MultiMesh (types)) (EventTrigger (types)) (MatAnim (types)) (PropAnim (types)) (TransAnim (types))"
    " (ParticleSys (types)) (Text (types)) (Font (types)) (UIComponent (types)) (UILabel (types))"
    " (BandLabel (types)) (BandCrowdMeterDir (types)) (CrowdMeterIcon (types)) (BandStarMeterDir (types))"
    " (BandScoreDisplay (types)) (EndingBonusDir (types)) (BandLeadMeter (types)) (BandMeshLauncher (types))"
    " (Poll (types)) (UIPanel (types)))";

class MeterTest : public testing::Test {
 protected:
  MeterTest() : mConfig(kMeterTestConfig) {
    TheTaskMgr.Init();
    SetNow(0);
    BandInit();
  }
  ~MeterTest() override {
    for (auto it = mOwned.rbegin(); it != mOwned.rend(); ++it) delete *it;
    TheTaskMgr.ClearTasks();
  }

  // The raw song clock; the task manager polls its due tasks.
  static void SetNow(float seconds) {
    TheTaskMgr.SetSecondsAndBeat(seconds, seconds * 2, true);
    TheTaskMgr.Poll();
  }

  // A directory of class T named in itself (the root of its own file), owned by the test.
  template <class T>
  T* MakeRoot(const char* name) {
    T* t = new T;
    t->SetName(name, t);
    mOwned.push_back(t);
    return t;
  }
  // Deleted with its directory.
  template <class T>
  T* Make(const char* name, ObjectDir* in) {
    T* t = new T;
    t->SetName(name, in);
    return t;
  }

  // Bytes written by fill, as a stream to read from the start.
  template <class F>
  static void Bytes(MemStream& s, F fill) {
    fill(s);
    s.Seek(0, BinStream::kSeekBegin);
  }
  static std::string Buffer(MemStream& s) { return std::string(s.Buffer(), size_t(s.BufferSize())); }

  ScopedConfig mConfig;
  ScopedNullRnd mRnd;
  std::vector<Cvn::Object*> mOwned;
};
