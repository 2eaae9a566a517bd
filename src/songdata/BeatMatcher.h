// BeatMatcher: one instrument player's hit coordinator. It owns a watcher per track of the song,
// takes the controller's events, cleans them (strum debouncing, bounce and echo forgiveness, tilt)
// and hands them to the watcher of the player's current track, and answers the watchers' questions
// about time, fills, solos, the coda, whammy and drum sounds.
//
// Events arriving between polls are judged at the song time they were played at: the host time
// of their controller's reading, carried onto the song clock from the last poll (at the song's
// speed, and never beyond the time since that poll nor while the song stands still), the matcher
// polled up to it first. Every event that reaches the current watcher is written to the input
// log while it is active, with the now it was judged at, so that a replay fed before the next
// poll judges it identically.
#pragma once

#include <climits>
#include <vector>

#include "math/SongPos.h"
#include "songdata/BeatMatchControllerSink.h"
#include "songdata/BeatMatchUtl.h"
#include "songdata/TrackWatcherParent.h"
#include "util/CvGuid.h"
#include "util/Symbol.h"

class BeatMatchController;
class BeatMatchSink;
class DataArray;
class DrumPlayer;
class MasterAudio;
class MercurySwitchFilter;
class SongData;
class TrackWatcher;

class BeatMatcher : public TrackWatcherParent, public BeatMatchControllerSink {
 public:
  // A strum this soon after a taken swing is the bar bouncing: dropped.
  static constexpr float kStrumDebounceMs = 52;
  // A strum in the same direction this soon after a taken swing, and kReleaseBounceMs after the
  // bar came back, is forgiven.
  static constexpr float kStrumBounceMs = 150;
  static constexpr float kReleaseBounceMs = 50;
  // A soft drum hit this soon after a hard one is its echo: forgiven.
  static constexpr float kDrumEchoMs = 25;
  static constexpr int kFillsDisabled = INT_MAX;

  // audio is the song clock's song audio (null for none); audioData the song's audio description
  // and config "beatmatcher". Registers with the song data, which adds the tracks once loaded,
  // and with the input playback.
  BeatMatcher(const UserGuid& user, int bandSlot, int participants, Symbol controllerType, SongData* song,
              DataArray* audioData, DataArray* config, MasterAudio* audio);
  ~BeatMatcher() override;
  BeatMatcher(const BeatMatcher&) = delete;
  BeatMatcher& operator=(const BeatMatcher&) = delete;

  // From the song data, one call per track in track order.
  virtual void AddTrack(int track, Symbol name, Symbol instrument, bool drumTrack);
  virtual void PostLoad() {}
  void RegisterSink(BeatMatchSink& sink) { mSink = &sink; }

  // Per frame and song control.
  bool IsReady();
  void Start();
  void Poll(float ms);
  void Jump(float ms);
  void ResetGemStates(float ms);

  // Autoplay.
  bool IsAutoplay() const { return mAutoplay; }
  void SetAutoplay(bool on);
  void AutoplayCoda(bool on);
  void SetAutoplayError(int ms);
  void SetAutoOn(bool on);

  // Fills, solos and the coda.
  void SetFillsEnabled(bool on);
  void SetFillsEnabled(int tick);
  void ForceFill(bool on) { mForceFill = on; }
  bool IsFillCompletion(int tick) const;
  void SetCodaStartTick(int tick) { mCodaStartTick = tick; }
  void EnterCoda() { SetFillsEnabled(true); }
  void ToggleNoFills() { mNoFills = !mNoFills; }
  void SetFillAudio(bool on) { mFillAudio = on; }

  // Controller and whammy.
  void Enable(bool on);
  void EnableController(bool on);
  void SetControllerType(Symbol type);
  bool UsingAlternateButtons() const;
  void EnableWhammy(bool on) { mWhammyEnabled = on; }
  void DrivePitchBendExternally(bool on) { mExternalPitchBend = on; }
  void OverrideDrumSamples(DataArray* samples);
  void ResetDrumSamples();
  void SetSyncOffset(float ms);

  int GetCurrentTrack() const { return mCurrentTrack; }
  int NumTracks() const { return int(mWatchers.size()); }
  BeatmatchTrackType TrackType(int track) const { return mTrackTypes[size_t(track)]; }
  TrackWatcher* GetWatcher(int track) const { return mWatchers[size_t(track)]; }
  BeatMatchController* GetController() const { return mController; }
  const UserGuid& GetUserGuid() const { return mUserGuid; }
  bool MercurySwitchOn() const { return mMercurySwitchState; }

  // TrackWatcherParent.
  float GetNow() const override { return mNow; }
  int GetTick() const override { return mTick; }
  float GetWhammyBar() const override;
  void SetPitchBend(int track, float semitones, bool external) override;
  void ResetPitchBend(int track) override;
  bool InFillNow() const override;
  bool InFill(int tick, bool includeEnd) const override;
  bool FillsEnabled(int tick) const override;
  bool InSolo(int tick) const override;
  bool InCoda(int tick) const override { return mCodaStartTick != -1 && tick >= mCodaStartTick; }
  bool InCodaFreestyle(int tick, bool includeEnd) const override;
  void SetButtonMashingMode(bool on) override;
  int GetVelocityBucket(int slot) const override;
  int GetVirtualSlot(int slot) const override;
  void PlayDrum(int slot, bool inFill, float db, Symbol sampleSet) override;

  // BeatMatchControllerSink: ignored during autoplay, but for SetController, SetTrack and
  // ReleaseSwing. Swings go to the log with their direction and strength, releases too, so that
  // a replay judges them as they were judged.
  bool Swing(int slot, bool strum, bool up, bool soloButton) override;
  void ReleaseSwing() override;
  void NonStrumSwing(int slot, bool down) override;
  void MercurySwitch(float raw) override;
  void ForceMercurySwitch(bool on) override;
  void ChangeTrack(int direction) override;
  void SetTrack(int track) override;
  void FretButtonDown(int slot) override;
  void FretButtonUp(int slot) override;
  void SetController(BeatMatchController* controller) override { mController = controller; }
  // A played or replayed event is judged at its own time: the matcher polls up to it first.
  void InputTime(int64_t hostTicks) override;
  void ReplayTime(float ms) override;
  // The song time of a host time, from the last poll's.
  float SongMsAtHostTime(int64_t hostTicks) const;
  bool ReplaySwing(int slot, bool strum, bool up, int velocityBucket) override;

 private:
  // The frame's work at the song time, also for an event's catching up.
  void PollTo(float ms);
  bool JudgeSwing(int slot, bool strum, bool up, bool soloButton, int bucket);
  bool CurrentTrackHasGems() const;
  const class FillInfo* CurrentFills() const;
  // One line of the input log, "(NN      TIME WORD\tvalues)" with the time exact, while the log is active.
  template <class... Args>
  void Log(const char* word, const char* values, const Args&... args) const;

  bool mWaitingForAudio = true;
  UserGuid mUserGuid;
  int mBandSlot;
  int mParticipants;
  Symbol mControllerType;
  SongData* mSongData;
  DataArray* mConfig;
  DataArray* mAudioData;
  BeatMatchSink* mSink = nullptr;
  MasterAudio* mAudio;
  BeatMatchController* mController = nullptr;
  MercurySwitchFilter* mFilter = nullptr;
  std::vector<TrackWatcher*> mWatchers;
  std::vector<BeatmatchTrackType> mTrackTypes;
  DrumPlayer* mDrumPlayer;
  int mCurrentTrack = 0;
  SongPos mSongPos;
  float mNow = 0;
  int64_t mPolledAt = -1;  // the host time of the last frame's poll, when mNow was its song time
  float mPolledMs = 0;
  int64_t mPolledFrames = 0;  // the frames the audio output had mixed by then
  int mTick = 0;
  float mLastSwingMs = 0;
  float mLastStrumReleaseMs = 0;
  bool mLastStrumUp = false;
  int mLastVelocityBucket = 0;
  float mMercurySwitchRaw = 0;
  bool mMercurySwitchState = false;
  bool mForcedMercurySwitch = false;
  float mSyncOffset = 0;
  bool mExternalPitchBend = false;
  int mFillsEnabledFrom = kFillsDisabled;
  int mFillsKeptUntil = -1;
  int mCodaStartTick = -1;
  bool mAutoplay = false;
  bool mForceFill = false;
  bool mNoFills = false;
  bool mFillAudio = true;
  bool mWhammyEnabled = true;
};
