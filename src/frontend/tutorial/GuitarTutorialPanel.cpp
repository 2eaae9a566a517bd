// GuitarTutorialPanel: the tuning drill, the hammer-on drill and their sounds.
#include "frontend/tutorial/GuitarTutorialPanel.h"

#include "audio/Sfx.h"
#include "audio/Synth.h"
#include "gameplay/BandUser.h"
#include "platform/Joypad.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "songdata/BeatMatchController.h"
#include "util/MakeString.h"

// Runs two practice drills by polling the raw pad state each frame and turning button levels into
// edges. Poll hands the pad to PollTune or PollHopos; both go through AnimateFrets to update the
// held frets, then act on a new strum, play sounds and notify a script listener. The drills share
// the held-fret mask and the previous strum state, and Init resets the progress of both, so they
// need to run one at a time.
GuitarTutorialPanel* TheGuitarTutorialPanel = nullptr;

bool StrumBarPressed(const JoypadData* pad) {
  return pad && (pad->mButtons & (GuitarTutorialPanel::kStrumUpBit | GuitarTutorialPanel::kStrumDownBit)) != 0;
}

GuitarTutorialPanel::GuitarTutorialPanel() { TheGuitarTutorialPanel = this; }

GuitarTutorialPanel::~GuitarTutorialPanel() {
  if (TheGuitarTutorialPanel == this) TheGuitarTutorialPanel = nullptr;
}

void GuitarTutorialPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void GuitarTutorialPanel::Enter() {
  // Sounds are laid out fret by fret, three to a fret, with names counting from 1: fret 2's second
  // sound is index 7, "s10108". Sounds not found stay null and are skipped when played.
  for (int i = 0; i < kNumFrets * kTunesPerFret; i++) {
    mTuneSfx[i] = TheSynth ? TheSynth->Find<Sfx>(MakeString("s101%02d", i + 1)) : nullptr;
  }
  for (int i = 0; i < kNumFrets; i++) mFretSfx[i] = TheSynth ? TheSynth->Find<Sfx>(MakeString("s2060%d", i + 1)) : nullptr;
  mTuning = false;
  mHopoTraining = false;
  TutorialPanel::Enter();
}

void GuitarTutorialPanel::Exit() {
  mTuning = false;
  mHopoTraining = false;
  TutorialPanel::Exit();
}

const JoypadData* GuitarTutorialPanel::PadData() const {
  LocalBandUser* user = GetTutorialUser();
  int pad = user ? user->GetPadNum() : -1;
  return pad >= 0 && pad < kNumJoypads ? JoypadGetPadData(pad) : nullptr;
}

void GuitarTutorialPanel::Poll() {
  if (!Paused()) {
    const JoypadData* pad = PadData();
    if (mTuning) {
      // Stays false when PollTune returns early for lack of a pad, so the drill waits instead of
      // ending.
      bool done = false;
      PollTune(pad, done);
      mTuning = !done;
    }
    if (mHopoTraining) mHopoTraining = PollHopos(pad);
  }
  TutorialPanel::Poll();
}

// Progress is reset only on the change from off to on; starting again while running just swaps the
// listener.
void GuitarTutorialPanel::SetTuningMode(bool on, Cvn::Object* listener) {
  if (on && !mTuning) Init();
  mTuning = on;
  mTuningListener = listener;
}

void GuitarTutorialPanel::SetHopoTraining(bool on, Cvn::Object* listener) {
  if (on && !mHopoTraining) Init();
  // Only an explicit stop silences the fret sound. A drill that completes in Poll lets its last
  // note ring.
  if (!on && mHopoTraining) StopNotes();
  mHopoListener = listener;
  mHopoTraining = on;
}

// Clearing the held mask makes frets that are already down report fret_down again on the next
// poll.
void GuitarTutorialPanel::Init() {
  for (int& c : mTuneCounts) c = 0;
  mHopoArmed = mHopoActive = false;
  mRunLength = 0;
  mSuccesses = 0;
  mHeldFrets = 0;
  // A strum already held when a drill starts does not count.
  mPrevStrum = StrumBarPressed(PadData());
}

// A negative fret sends the message without an argument.
void GuitarTutorialPanel::Tell(Cvn::Object* listener, const char* message, int fret) {
  if (!listener) return;
  if (fret < 0) listener->Handle(Message(Symbol(message)), true);
  else listener->Handle(Message(Symbol(message), DataNode(fret)), true);
}

// Reports only the change, so calling it every poll while a fret stays down sends one message.
void GuitarTutorialPanel::FretOn(int fret) {
  if (mHeldFrets & (1u << fret)) return;
  mHeldFrets |= 1u << fret;
  Tell(mTuningListener, "fret_down", fret);
}

void GuitarTutorialPanel::FretOff(int fret) {
  if (!(mHeldFrets & (1u << fret))) return;
  mHeldFrets &= ~(1u << fret);
  Tell(mTuningListener, "fret_up", fret);
}

void GuitarTutorialPanel::AllFretsOff() {
  for (int f = 0; f < kNumFrets; f++) FretOff(f);
}

// Returns 0 without a controller or a mapped button, which AnimateFrets treats as a fret not held.
uint32_t GuitarTutorialPanel::FretBit(int fret) const {
  BeatMatchController* c = GetController();
  JoypadButton b = c ? c->SlotToButton(fret) : kPadNumButtons;
  return b < kPadNumButtons ? 1u << b : 0;
}

// The caller must pass a pad, and start lastFret at -1 and heldCount at 0. With frets 1 and 3 down
// they end as 3 and 2, the highest fret winning.
void GuitarTutorialPanel::AnimateFrets(const JoypadData* pad, int& lastFret, int& heldCount) {
  for (int f = 0; f < kNumFrets; f++) {
    uint32_t bit = FretBit(f);
    if (bit && (pad->mButtons & bit)) {
      FretOn(f);
      heldCount++;
      lastFret = f;
    } else {
      FretOff(f);
    }
  }
}

void GuitarTutorialPanel::PollTune(const JoypadData* pad, bool& done) {
  if (!pad) return;
  int lastFret = -1, held = 0;
  AnimateFrets(pad, lastFret, held);
  bool strum = StrumBarPressed(pad);
  if (strum && !mPrevStrum) {
    // A strum with no fret held is ignored; only a chord counts as a miss.
    if (held == 1) StringTuned(lastFret);
    else if (held > 1) Tell(mTuningListener, "miss_tune");
  }
  mPrevStrum = strum;
  // Completion sends no message; script sees it through is_tuning.
  done = true;
  for (int c : mTuneCounts) done = done && c >= kMaxTuningCount;
}

// The count rises before the sound is chosen, so the first strum plays the first sound. A fourth
// strum makes it 4 briefly, replays the third sound and is cut back to 3.
void GuitarTutorialPanel::StringTuned(int fret) {
  mTuneCounts[fret]++;
  PlayTuneSfx(fret);
  Tell(mTuningListener, "fret_played", fret);
  if (mTuneCounts[fret] > kMaxTuningCount) mTuneCounts[fret] = kMaxTuningCount;
}

void GuitarTutorialPanel::PlayTuneSfx(int fret) {
  int n = mTuneCounts[fret] < kMaxTuningCount ? mTuneCounts[fret] : kMaxTuningCount;
  for (int i = 0; i < kTunesPerFret; i++) {
    Sfx* s = mTuneSfx[kTunesPerFret * fret + i];
    if (s && s->IsPlaying()) s->Stop(false);
  }
  // A count of 0 would index the sound before this fret's own.
  if (n < 1) return;
  if (Sfx* s = mTuneSfx[kTunesPerFret * fret + n - 1]) s->Play(0.0f, 0.0f, 0.0f);
}

// Armed means a fret change may still sound a note; active means the run can still succeed.
// Strumming fret 0 starts the run at 1, and changing to fret 1 and then 2 makes it 3, a success.
// Releasing to a lower held fret counts too, since lastFret changes.
bool GuitarTutorialPanel::PollHopos(const JoypadData* pad) {
  if (!pad) return true;
  int lastFret = -1, held = 0;
  AnimateFrets(pad, lastFret, held);
  // Read before any branch below restarts the timer.
  const float sinceNote = mRunTimer.SplitMs();
  bool strum = StrumBarPressed(pad);
  bool changed = lastFret != mLastFret;
  if (strum && !mPrevStrum) {
    if (held == 0) {
      mHopoArmed = mHopoActive = false;
    } else {
      mHopoArmed = mHopoActive = true;
      mRunLength = 0;
      UpdateHopoFret(lastFret);
    }
    mRunTimer.Reset();
    mRunTimer.Start();
  } else if (mHopoArmed) {
    // Exactly 400 ms still passes. After a timeout fret changes stay silent until the next strum.
    // Letting go of all frets neither sounds a note nor stops the clock.
    if (sinceNote > kHopoWindowMs) {
      mHopoArmed = false;
      InvalidateHopo();
    } else if (held > 0 && changed) {
      UpdateHopoFret(lastFret);
    }
  }
  mPrevStrum = strum;
  if (mHopoActive && mRunLength == kHopoRunNotes) {
    mSuccesses++;
    // Clearing both flags keeps the finished run from being counted again next poll; another needs
    // a new strum.
    mHopoActive = mHopoArmed = false;
    Tell(mHopoListener, "hopo_hit");
  }
  return mSuccesses != kHopoRuns;
}

void GuitarTutorialPanel::UpdateHopoFret(int fret) {
  mLastFret = fret;
  PlayFret(fret);
  mRunTimer.Reset();
  mRunTimer.Start();
  if (mHopoActive) mRunLength++;
  else InvalidateHopo();
}

// Cuts the previous note first, so one fret sound plays at a time.
void GuitarTutorialPanel::PlayFret(int fret) {
  Tell(mHopoListener, "fret_played", fret);
  StopNotes();
  if (Sfx* s = mFretSfx[fret]) s->Play(0.0f, 0.0f, 0.0f);
}

void GuitarTutorialPanel::StopNotes() {
  for (Sfx* s : mFretSfx) {
    if (s && s->IsPlaying()) s->Stop(false);
  }
}

BEGIN_HANDLERS(GuitarTutorialPanel)
  HANDLE_ACTION(start_tuning_mode, StartTuningMode(_msg->GetObj(2)))
  HANDLE_ACTION(end_tuning_mode, SetTuningMode(false, nullptr))
  HANDLE_EXPR(is_tuning, int(IsTuning()))
  HANDLE_ACTION(start_hopo_train, SetHopoTraining(_msg->GetObj(2)))
  HANDLE_ACTION(end_hopo_train, SetHopoTraining(false, nullptr))
  HANDLE_ACTION(all_frets_off, AllFretsOff())
  HANDLE_EXPR(is_hopo_training, int(IsHopoTraining()))
  HANDLE_EXPR(hopos_successful, int(HoposSuccessful()))
  HANDLE_SUPERCLASS(TutorialPanel)
END_HANDLERS

BEGIN_PROPSYNCS(GuitarTutorialPanel)
  SYNC_SUPERCLASS(TutorialPanel)
END_PROPSYNCS
