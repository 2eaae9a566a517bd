// CalibrationPanel: measures how late the player's screen and sound are. A metronome runs (a
// click stream for the audio test, an animation on the same clock for the video test); the
// player presses on every beat, each press becoming a signed offset in ms from the nearest beat,
// less the lag the platform and the controller are known to add. Once enough presses are in, the
// earliest and latest few are dropped and the rounded mean of the rest is the result; the quality
// says whether the kept presses lay close together. In hardware mode the sensor guitar's light or
// sound sensor takes the presses instead. The screen's script reads the result and stores it; the
// panel stores nothing.
#pragma once

#include <algorithm>
#include <vector>

#include "ui/UIPanel.h"

class Fader;
class LocalUser;
class RndAnimatable;
class Stream;

class CalibrationPanel : public UIPanel {
  OBJ_CLASS(CalibrationPanel)

 public:
  // Added to every button-mode sample: what the eye and the ear add to the stimulus.
  static constexpr float kAnimPerceptualOffset = 0;
  static constexpr float kLoopPerceptualOffset = -6;
  static constexpr float kSilentDb = -96;
  enum TestState { kIdle = 0, kArming = 1, kRunning = 2, kFinishing = 3 };

  CalibrationPanel();
  ~CalibrationPanel() override;

  // The type from "objects" "CalibrationPanel" "types"; its property keys set the properties.
  void SetType(Symbol type) override;
  void Draw() override;
  void Enter() override;
  void Exit() override;
  void Poll() override;

  void OnInitializeContent();
  void OnStartTest(LocalUser* user);
  float GetAudioTimeMs() const;
  int GetTestRep() const;
  int GetAverageTestTime();
  float GetSampleSpread() const;
  bool GetTestQuality();
  bool GetIsProcessingInput() const { return mTestState != kIdle; }
  void TriggerCalibration(int pad);

  int TestState() const { return mTestState; }
  const std::vector<float>& Samples() const { return mSamples; }
  Stream* MetronomeStream() const { return mStream; }
  Fader* MetronomeFader() const { return mFader; }
  int RepLimit() const { return mRepLimit; }
  bool SensorOn() const { return mSensorOn; }

 private:
  // Scene objects by name; a missing one, or one of another kind, is null.
  template <class T>
  T* Find(const char* name) const;
  void Show(const char* name, bool showing) const;
  void SetLabelToken(const char* name, Symbol token) const;
  RndAnimatable* GetAnimation() const;

  void EndTest();
  void StartAudio();
  void StopAudio();
  void PrepareHwCalibrationState();
  void TerminateHwCalibrationState();
  void InitializeVisuals();
  void UpdateAnimation();
  float HandlePreAndPostTestAnim(float frame);
  float ReshapeTime(float ms) const;
  void UpdateLabel();
  void UpdateProgress(bool smooth);
  void UpdateStream();
  void ScanHardwareModeInputs();
  // Running from this frame on; the current cycle counts as rep 1.
  void BeginRunning();
  void DeleteStream();
  void SortSamples() { std::sort(mSamples.begin(), mSamples.end()); }
  DataNode OnButtonDown(DataArray* msg);

  // Properties.
  float mCycleTimeMs = 755;
  bool mHardwareMode = false;
  bool mAudioEnable = false;
  float mAudioVolDb = -6;
  float mAnimCycleFrames = 50;
  int mAnimNumCycles = 1;
  bool mVideoEnable = true;
  bool mAnimHalfOff = false;
  float mAnimRestingFrame = 0;
  int mNumHits = 32;
  int mBottomOutliers = 3;
  int mTopOutliers = 3;
  int mMaxSlack = 100;

  Stream* mStream = nullptr;
  Fader* mFader = nullptr;
  bool mPlayPending = false;
  std::vector<float> mSamples;
  int mTestState = kIdle;
  float mLastPhase = 0;
  float mLastAnimFrame = 0;
  int mStartRep = 0;
  float mEndTime = 0;
  int mRepLimit = 0;
  int mPadNum = 0;
  bool mNotGuitar = true;
  int mFlashCounter = 0;
  float mReshapeWeight = 0.275f;
  float mProgressIn[5] = {};
  float mProgressOut[5] = {};
  float mSensorPrev = 0;
  float mSensorAverage = 0;
  float mSensorEnvelope = 0;
  bool mSensorOn = false;
  float mLastHitTime = -1;
};
