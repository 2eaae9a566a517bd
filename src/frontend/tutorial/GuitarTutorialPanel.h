// GuitarTutorialPanel: the guitar and bass lessons' tutorial panel. Besides the base it runs two
// drills on the controller's raw pad state, outside the song's chart, each reporting to a script
// listener:
// - tuning: each fret held alone and strummed plays that "string"'s tuning sound; the drill ends
//   once every fret was strummed three times;
// - hammer-ons and pull-offs: a strum with a fret held, then two fret changes without strumming,
//   each within 400 ms of the note before; three such runs end the drill.
// A strum counts on the strum bar's down edge only.
#pragma once

#include "frontend/tutorial/TutorialPanel.h"
#include "script/ObjPtr.h"

struct JoypadData;

// The strum bar (up or down) is held.
bool StrumBarPressed(const JoypadData* pad);

class GuitarTutorialPanel : public TutorialPanel {
  OBJ_CLASS(GuitarTutorialPanel)

 public:
  static constexpr int kNumFrets = 5;
  static constexpr int kMaxTuningCount = 3;
  static constexpr int kTunesPerFret = 3;
  // The longest gap between two notes of a hammer-on run.
  static constexpr float kHopoWindowMs = 400.0f;
  static constexpr int kHopoRunNotes = 3;
  static constexpr int kHopoRuns = 3;
  // The strum bar's buttons in the pad's mask.
  static constexpr uint32_t kStrumUpBit = 1u << 12;
  static constexpr uint32_t kStrumDownBit = 1u << 14;

  GuitarTutorialPanel();
  ~GuitarTutorialPanel() override;

  void SetType(Symbol type) override;
  void Enter() override;
  void Exit() override;
  void Poll() override;

  void SetTuningMode(bool on, Cvn::Object* listener);
  void StartTuningMode(Cvn::Object* listener) { SetTuningMode(true, listener); }
  bool IsTuning() const { return mTuning; }
  void SetHopoTraining(bool on, Cvn::Object* listener);
  void SetHopoTraining(Cvn::Object* listener) { SetHopoTraining(true, listener); }
  bool IsHopoTraining() const { return mHopoTraining; }
  bool HoposSuccessful() const { return mSuccesses == kHopoRuns; }

  void Init();
  void FretOn(int fret);
  void FretOff(int fret);
  void AllFretsOff();
  void AnimateFrets(const JoypadData* pad, int& lastFret, int& heldCount);
  // done: every fret was strummed three times.
  void PollTune(const JoypadData* pad, bool& done);
  // Whether training goes on.
  bool PollHopos(const JoypadData* pad);
  void StringTuned(int fret);
  void PlayTuneSfx(int fret);
  void PlayFret(int fret);
  void UpdateHopoFret(int fret);
  void InvalidateHopo() { mHopoActive = false; }
  void StopNotes();

  int TuneCount(int fret) const { return mTuneCounts[fret]; }
  int Successes() const { return mSuccesses; }
  int RunLength() const { return mRunLength; }
  uint32_t HeldFrets() const { return mHeldFrets; }

 private:
  // The tutorial user's pad, null without one.
  const JoypadData* PadData() const;
  // The controller's button for the fret (the pad layout's frets without a controller).
  uint32_t FretBit(int fret) const;
  void Tell(Cvn::Object* listener, const char* message, int fret = -1);

  bool mPrevStrum = false;
  bool mTuning = false;
  ObjPtr<Cvn::Object> mTuningListener{this};
  int mTuneCounts[kNumFrets] = {};
  class Sfx* mTuneSfx[kNumFrets * kTunesPerFret] = {};
  class Sfx* mFretSfx[kNumFrets] = {};
  uint32_t mHeldFrets = 0;
  bool mHopoTraining = false;
  ObjPtr<Cvn::Object> mHopoListener{this};
  bool mHopoArmed = false;
  bool mHopoActive = false;
  int mLastFret = -1;
  int mRunLength = 0;
  int mSuccesses = 0;
  Timer mRunTimer;
};

extern GuitarTutorialPanel* TheGuitarTutorialPanel;
