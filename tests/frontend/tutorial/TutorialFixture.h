// TutorialFixture: a tutorial panel of a level type written here, its lessons and challenges, the
// panel's hooks and the messages its timelines send recorded in order, the clock in the test's
// hands and voice-over takes that are streams of known lengths.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "audio/Faders.h"
#include "audio/StreamNull.h"
#include "audio/Synth.h"
#include "frontend/tutorial/TutorialPanel.h"
#include "gameplay/GameplayWorld.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "sdk/os/OS.h"
#include "support/SourceData.h"

// A take: a stream that plays until stopped, its file's length given by the synth.
class TakeStream : public StreamNull {
 public:
  explicit TakeStream(float lengthMs) : StreamNull(0.0f), mLength(lengthMs) {}
  float GetFileLength() override { return mLength; }
  float mLength;
};

// Takes are streams named by their paths; lengths by path, 0 for others.
class TakeSynth : public Synth {
 public:
  Stream* NewStream(const char* name, float, float, bool, bool) override {
    mOpened.push_back(name);
    auto it = mLengths.find(name);
    return new TakeStream(it == mLengths.end() ? 0.0f : it->second);
  }
  std::map<std::string, float> mLengths;
  std::vector<std::string> mOpened;
};

inline const char* kTutorialConfig = R"(
(objects
   (SynthFader (types))
   (Object (types (lvl_guitar (title tut_level_guitar)) (lvl_drums (title tut_level_drums)) (untitled)))
   (TutorialLesson
      (types
         (timed (song "") (timeline frets_tl) (challenge_timeout 4.0) (challenge_finish_time 0.5))
         (sung (song tut_song) (timeline "") (challenge_timeout 1.0) (challenge_finish_time 0.0))
         (silent (song "") (timeline ""))))
   (TutorialChallenge
      (types
         (passed (is_running 0) (success 1))
         (failed (is_running 0) (success 0))
         (running (is_running 1) (success $challenge_ok))))
   (TutorialPanel
      (types
         (level
            (levels (lvl_guitar lvl_drums lvl_nowhere lvl_guitar))
            (get_timelines
               {quote
                  ((other_tl (0 mark other))
                   (frets_tl)
                   (frets_tl (0 mark first) (0 mark second) (1.5 mark {+ $bump 1}) (2.0 set_state 5)))})
            (mark ($x) {push_back $marks $x})
            (get_timeline_file $timeline_file)
            (tutorial_error ($why) {set $error $why})
            (interactive_transition_done $transition_done)))))
(sound
   (slider -96.0 -40.0 -20.0 -10.0 -6.0 0.0)
   (slider_smallrange -30.0 -12.0 0.0)
   (slider_voicechat -20.0 0.0)
   (tutorial
      (streaming_vo
         (volume -4.0)
         (dir "sfx/vo")
         (events (hello take_a take_b take_c) (empty) (intro intro_r) (intro_lefty intro_l) (hello other)))))
)";

class TutorialFixture : public testing::Test, protected GameplayWorld {
 protected:
  explicit TutorialFixture(const std::string& more = "")
      : GameplayWorld(std::string(kTutorialConfig) + "(synth (mics 0))" + ShippedModesConfig() + ShippedScoringConfig() + more),
        mOldSynth(TheSynth) {
    Cvn::Object::RegisterFactory(Fader::StaticClassName(), Fader::NewObject);
    TheSynth = &mSynth;
    OSSetManualClock(true);
    *DataVariable(Symbol("marks")) = DataNode(new DataArray(0), kDataArray);
    DataVariable(Symbol("marks"))->LiteralArray()->Release();
  }
  ~TutorialFixture() override {
    OSSetManualClock(false);
    for (Cvn::Object* o : mObjects) delete o;
    TheSynth = mOldSynth;
  }

  static void AdvanceMs(int ms) { OSAdvanceClock(OSMillisecondsToTicks(ms)); }

  template <class T>
  T* Make(const char* name, const char* type) {
    T* t = new T;
    t->SetName(name, ObjectDir::sMainDir);
    t->SetType(Symbol(type));
    mObjects.push_back(t);
    return t;
  }

  // The timeline's marks so far.
  static std::vector<std::string> Notes() {
    std::vector<std::string> out;
    DataArray* a = DataVariable(Symbol("marks"))->LiteralArray();
    for (int i = 0; i < a->Size(); i++) out.push_back(a->Node(i).Type() == kDataInt ? std::to_string(a->Int(i)) : a->Str(i));
    return out;
  }

  TakeSynth mSynth;
  Synth* mOldSynth;
  std::vector<Cvn::Object*> mObjects;
};

// A panel that records every message it sends itself or is sent (hooks, timeline events), the
// test's own commands left out.
template <class Panel>
class Recorded : public Panel {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    if (mRecording) mLog.push_back(Cvn::MsgSelector(msg).Str());
    return Panel::Handle(msg, warn);
  }
  DataNode Command(DataArray* msg) {
    mRecording = false;
    DataNode r = Handle(msg, true);
    mRecording = true;
    return r;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> log;
    log.swap(mLog);
    return log;
  }
  std::vector<std::string> mLog;
  bool mRecording = true;
};
