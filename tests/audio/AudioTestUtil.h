// Audio tests: the synth that plays nothing on a configuration built in code, time on the
// manual clock (real time and the task manager's song seconds move together), a sound bank, and
// a test sound whose instances play for a set number of polls and record what they are told.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "audio/SynthDir.h"
#include "math/Vec.h"
#include "render/Rnd.h"
#include "script/DataRead.h"
#include "support/Messages.h"
#include "support/ScopedConfig.h"

// Plays for `polls` of its sequence's polls after it starts; records "start name", "stop name"
// into sLog. Its level is what a sound effect would give its samples: the volume passed down,
// its own random offset and its sequence's faders.
class ToneSeq : public Sequence {
  OBJ_CLASS(ToneSeq)

 public:
  SeqInst* MakeInstImpl() override;
  int mPolls = 1;
  // Makes no instance at all while set.
  bool mMakesNone = false;

  static inline std::vector<std::string> sLog;
};

class ToneInst : public SeqInst {
 public:
  explicit ToneInst(ToneSeq* owner) : SeqInst(owner), mLeft(owner->mPolls) {}
  ~ToneInst() override { sLive--; }
  void Stop() override;
  bool IsRunning() override { return mStarted && mLeft > 0; }
  void UpdateVolume() override;
  void SetPan(float pan) override { mPan = pan + mRandPan; }
  void SetTranspose(float transpose) override { mTranspose = transpose + mRandTp; }
  void Poll() override;
  void StartImpl() override;

  int mLeft;
  float mLevel = 0.0f;
  float mPan = 0.0f;
  float mTranspose = 0.0f;
  static inline int sLive = 0;
};

// Draws nothing and records every debug string.
class RecordingRnd : public Rnd {
 public:
  struct Text {
    std::string text;
    Vector2 pos;
  };
  Vector2& DrawString(const char* text, const Vector2& pos, const Cvn::Color& color, bool markup) override {
    mTexts.push_back({text, pos});
    return Rnd::DrawString(text, pos, color, markup);
  }
  std::vector<Text> mTexts;
};

// The synth configuration of the tests; the entries of extra come first in its synth block, so
// they stand in for the defaults.
DataArrayPtr AudioTestConfig(const char* extra = "");

// The synth that plays nothing, or the console synth on the pump output: its voices are mixed
// only as the test asks.
class AudioTest : public testing::Test {
 protected:
  // output: the console synth's mixer output; on any but the pump the clock is the real one.
  explicit AudioTest(const char* extraSynth = "", bool console = false, const char* output = "pump");
  ~AudioTest() override;

  // Moves the clocks on, then polls the synth (a frame).
  void Frame(float ms);
  void Advance(float ms);
  // A new sound of the class named in the bank.
  template <class T>
  T* Make(const char* name) {
    T* t = new T;
    t->SetName(name, mBank);
    return t;
  }
  ToneSeq* Tone(const char* name, int polls) {
    ToneSeq* t = Make<ToneSeq>(name);
    t->mPolls = polls;
    return t;
  }
  // The live test sounds' instances of the sequence, in creation order.
  static std::vector<ToneInst*> Tones(Sequence* seq);

  ScopedConfig mConfig;
  SynthDir* mBank;
  float mNowMs = 0.0f;
};
