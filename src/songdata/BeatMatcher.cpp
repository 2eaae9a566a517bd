// BeatMatcher: the watchers of the tracks, the cleaning of controller events, the parent's
// answers and the lines of the input log.
#include "songdata/BeatMatcher.h"

#include <algorithm>
#include <cmath>

#include "audio/MixClock.h"
#include "audio/Stream.h"
#include "script/DataArray.h"
#include "sdk/ai/AI.h"
#include "sdk/os/OS.h"
#include "songdata/BeatMatchController.h"
#include "songdata/BeatMatchOutput.h"
#include "songdata/BeatMatchSink.h"
#include "songdata/DrumPlayer.h"
#include "songdata/FillInfo.h"
#include "songdata/MasterAudio.h"
#include "songdata/MercurySwitchFilter.h"
#include "songdata/PhraseList.h"
#include "songdata/Playback.h"
#include "songdata/SongData.h"
#include "songdata/TrackWatcher.h"
#include "util/MakeString.h"

namespace {
// One equal-tempered semitone as a speed ratio.
constexpr double kSemitoneRatio = 1.0594631433486938;
}  // namespace

// Takes one user's controller events, stamps them with the current song time and hands them to the
// watcher of the current track, telling the sink and the input log on the way. Tracks are added
// first; then each poll moves the song time, polls the controller and the tilt filter, and lastly
// polls the watchers. Events read between polls first advance the song time through InputTime, or
// ReplayTime in a replay, so they are judged at the moment they were played. While autoplay is on,
// swings, frets, tilt and relative track changes from the controller are ignored.
BeatMatcher::BeatMatcher(const UserGuid& user, int bandSlot, int participants, Symbol controllerType, SongData* song,
                         DataArray* audioData, DataArray* config, MasterAudio* audio)
    : mUserGuid(user), mBandSlot(bandSlot), mParticipants(participants), mControllerType(controllerType),
      mSongData(song), mConfig(config), mAudioData(audioData), mAudio(audio), mDrumPlayer(new DrumPlayer(audioData)) {
  static const Symbol kFilter("mercury_switch_filter");
  if (mSongData) mSongData->SetBeatMatcher(this);
  if (DataArray* filter = mConfig ? mConfig->FindArray(kFilter, false) : nullptr) {
    mFilter = NewMercurySwitchFilter(filter->Size() > 1 && filter->Type(1) == kDataArray ? filter->Array(1) : nullptr);
  }
  TheBeatMatchPlayback.AddSink(this);
}

// The watchers, the filter and the drum player are owned and deleted here; the controller, the
// sink, the song and the audio are not.
BeatMatcher::~BeatMatcher() {
  // The replay must not feed a matcher that is gone.
  TheBeatMatchPlayback.RemoveSink(this);
  for (TrackWatcher* w : mWatchers) delete w;
  delete mFilter;
  delete mDrumPlayer;
}

// Tracks must be added in order from 0, because the type and watcher lists are indexed by track
// number.
void BeatMatcher::AddTrack(int track, Symbol name, Symbol instrument, bool drumTrack) {
  static const Symbol kWatcher("watcher");
  mTrackTypes.push_back(InstrumentToTrackType(instrument));
  TrackWatcher* w = new TrackWatcher(track, drumTrack, mUserGuid, mBandSlot, mControllerType, mSongData, this,
                                     mConfig ? mConfig->FindArray(kWatcher, false) : nullptr, mAudioData);
  if (mSink) w->AddSink(mSink);
  if (mAudio) w->AddSink(mAudio);
  if (track == mCurrentTrack) w->SetIsCurrentTrack(true);
  w->SetSyncOffset(mSyncOffset);
  mWatchers.push_back(w);
}

template <class... Args>
void BeatMatcher::Log(const char* word, const char* values, const Args&... args) const {
  if (!TheBeatMatchOutput.Active()) return;
  // Formatting happens twice: this pass inserts the word and the value formats and turns each
  // doubled percent sign into a single one, so RELEASE without values becomes "(%2d %9s
  // RELEASE\t)" and a line end. The second pass fills in the playback number, the time and the
  // values.
  String format = MakeString("(%%2d %%9s %s\t%s)\n", word, values);
  TheBeatMatchOutput.Print(
      MakeString(format.c_str(), TheBeatMatchPlayback.GetPlaybackNum(this), BeatMatchLogMs(mNow).c_str(), args...));
}

bool BeatMatcher::IsReady() {
  // Missing or failed audio ends the wait too, so it cannot hold the matcher back for good. Once
  // over, the wait stays over until Jump starts it again.
  if (mWaitingForAudio && (!mAudio || mAudio->Fail() || mAudio->IsReady())) mWaitingForAudio = false;
  return !mWaitingForAudio;
}

void BeatMatcher::Start() { Log("TRACK", "%d", mCurrentTrack); }

void BeatMatcher::Poll(float ms) {
  // These three readings, taken together, are the anchor SongMsAtHostTime measures from. PollTo
  // leaves them alone, so several inputs within a frame are all measured from the same poll.
  mPolledAt = OSGetTime();
  mPolledMs = ms;
  mPolledFrames = AIHostFramesMixed();
  PollTo(ms);
}

void BeatMatcher::PollTo(float ms) {
  // The time and tick must be set before the controller is polled, since events it raises are
  // stamped with mNow and judged at once.
  mNow = ms;
  mSongPos = mSongData->CalcSongPos(ms);
  mTick = int(mSongPos.GetTotalTick());
  if (mController) mController->Poll();
  if (mFilter) {
    // The filter stands first in the condition so that it is polled even while the tilt is forced
    // on; the other way round, the short circuit would skip it.
    bool on = mFilter->Poll(mNow, mMercurySwitchRaw) || mForcedMercurySwitch;
    if (on != mMercurySwitchState) {
      mMercurySwitchState = on;
      if (mSink) mSink->MercurySwitch(on, mNow);
    }
  }
  for (TrackWatcher* w : mWatchers) w->Poll(ms);
}

void BeatMatcher::Jump(float ms) {
  if (ms == mNow) return;
  mNow = ms;
  mPolledAt = -1;  // the clock starts again from the next poll
  mSongPos = mSongData->CalcSongPos(ms);
  mTick = int(mSongPos.GetTotalTick());
  // The strum history must go with the old time. After a jump from 60000 ms back to 30000, a last
  // swing at 60000 would make JudgeSwing drop every strum until the song passed that point again.
  mLastSwingMs = 0;
  mLastVelocityBucket = 0;
  mLastStrumReleaseMs = 0;
  mLastStrumUp = false;
  mFillsEnabledFrom = kFillsDisabled;
  mFillsKeptUntil = -1;
  for (TrackWatcher* w : mWatchers) w->Jump(ms);
  if (mFilter) mFilter->Reset();
  mWaitingForAudio = true;
}

// Resets the watchers only; the matcher's own time, strum history and fill settings stay, unlike
// in Jump.
void BeatMatcher::ResetGemStates(float ms) {
  for (TrackWatcher* w : mWatchers) w->Jump(ms);
}

void BeatMatcher::SetAutoplay(bool on) {
  mAutoplay = on;
  for (TrackWatcher* w : mWatchers) w->SetCheating(on);
}

void BeatMatcher::AutoplayCoda(bool on) {
  for (TrackWatcher* w : mWatchers) w->SetAutoplayCoda(on);
}

void BeatMatcher::SetAutoplayError(int ms) {
  for (TrackWatcher* w : mWatchers) w->SetAutoplayError(ms);
}

void BeatMatcher::SetAutoOn(bool on) {
  if (mAudio) mAudio->SetAutoOn(mCurrentTrack, on);
}

const FillInfo* BeatMatcher::CurrentFills() const { return mSongData->GetDrumFillInfo(mCurrentTrack); }

void BeatMatcher::SetFillsEnabled(bool on) {
  if (on) {
    SetFillsEnabled(mTick);
    return;
  }
  // Read before the next line overwrites it. With fills on, a fill from tick 960 to 1920 that is
  // switched off at 1200 stays enabled through 1920; if the fill found is already over, its end
  // lies behind mTick and keeps nothing alive.
  bool wasEnabled = mFillsEnabledFrom != kFillsDisabled;
  SetFillsEnabled(kFillsDisabled);
  FillExtent fill;
  const FillInfo* fills = CurrentFills();
  if (wasEnabled && fills && fills->FillExtentAtOrBefore(mTick, fill)) mFillsKeptUntil = fill.mEnd;
}

void BeatMatcher::SetFillsEnabled(int tick) {
  mFillsEnabledFrom = tick;
  if (tick == kFillsDisabled) return;
  mFillsEnabledFrom = 0;
  bool underWay = InFill(tick, true);
  mFillsEnabledFrom = tick;
  if (!underWay) return;
  // A fill is never entered in the middle: fills begin with the next one.
  const FillInfo* fills = CurrentFills();
  FillExtent next, current;
  // Enabled at tick 1200 inside a fill from 960 to 1920, fills start at the next fill's first
  // tick, say 4800, or at 1921 when no other follows.
  if (fills->NextFillExtents(tick, next)) {
    mFillsEnabledFrom = next.mStart;
  } else if (fills->FillAt(tick, current, true)) {
    mFillsEnabledFrom = current.mEnd + 1;
  }
}

bool BeatMatcher::FillsEnabled(int tick) const {
  // Forcing wins over mNoFills, and both win over the tick limits.
  if (mForceFill) return true;
  if (mNoFills) return false;
  return tick >= mFillsEnabledFrom || tick <= mFillsKeptUntil;
}

bool BeatMatcher::InFill(int tick, bool includeEnd) const {
  if (mForceFill) return true;
  // The cast turns a negative track into a huge index, so one comparison rejects both ends of the
  // range.
  if (size_t(mCurrentTrack) >= mTrackTypes.size() || !FillsEnabled(tick)) return false;
  if (mTrackTypes[size_t(mCurrentTrack)] == kBeatmatchTrackVocals) return false;
  const FillInfo* fills = CurrentFills();
  return fills && fills->FillAt(tick, includeEnd);
}

bool BeatMatcher::InFillNow() const { return InFill(mTick, true); }

bool BeatMatcher::IsFillCompletion(int tick) const {
  const FillInfo* fills = CurrentFills();
  FillExtent fill;
  // Only the last tick completes a fill: for one from 960 to 1920, 1920 does and 1919 does not. A
  // forced fill still needs a real fill ending here, though InFill then answers true everywhere.
  return FillsEnabled(tick) && fills && fills->FillAt(tick, fill, true) && fill.mEnd == tick;
}

bool BeatMatcher::InSolo(int tick) const {
  const PhraseList* solos = mSongData->GetPhraseList(mCurrentTrack, kSoloPhrase);
  return solos && solos->IsTickInPhrase(tick);
}

// Only a fill that starts inside the coda is its freestyle: a fill ending on the coda's first tick
// leaves the gem there to be played.
bool BeatMatcher::InCodaFreestyle(int tick, bool includeEnd) const {
  const FillInfo* fills = CurrentFills();
  if (!fills || !InCoda(tick)) return false;
  FillExtent fill;
  if (fills->FillAt(tick, fill, includeEnd) && InCoda(fill.mStart)) return true;
  // The fill found may end where the next begins.
  return includeEnd && fills->FillAt(tick, fill, false) && InCoda(fill.mStart);
}

void BeatMatcher::SetButtonMashingMode(bool on) {
  if (mAudio && size_t(mCurrentTrack) < mTrackTypes.size() && mTrackTypes[size_t(mCurrentTrack)] == kBeatmatchTrackGuitar) {
    mAudio->SetButtonMashingMode(mCurrentTrack, on);
  }
}

void BeatMatcher::Enable(bool on) {
  for (TrackWatcher* w : mWatchers) w->Enable(on);
  EnableController(on);
  if (!on && mAudio) mAudio->MuteTrack(mCurrentTrack);
}

void BeatMatcher::EnableController(bool on) {
  if (mController) mController->Disable(!on);
}

void BeatMatcher::SetControllerType(Symbol type) {
  if (type == mControllerType) return;
  mControllerType = type;
  for (TrackWatcher* w : mWatchers) w->ReplaceImpl(type);
}

bool BeatMatcher::UsingAlternateButtons() const { return mController && mController->IsShifted(); }

float BeatMatcher::GetWhammyBar() const { return mWhammyEnabled && mController ? mController->GetWhammyBar() : 0; }

void BeatMatcher::SetPitchBend(int track, float semitones, bool external) {
  if (size_t(track) >= mTrackTypes.size() || mTrackTypes[size_t(track)] == kBeatmatchTrackDrum) return;
  // Only the kind of caller that mExternalPitchBend selects may bend the track; the other's calls
  // are dropped. The speed is the semitone ratio raised to the bend: 12 doubles it, -12 halves it.
  if (external != mExternalPitchBend || !mAudio) return;
  mAudio->SetSpeed(track, mUserGuid, float(std::pow(kSemitoneRatio, double(semitones))));
}

void BeatMatcher::ResetPitchBend(int track) {
  if (size_t(track) >= mTrackTypes.size() || mTrackTypes[size_t(track)] == kBeatmatchTrackDrum) return;
  if (track == mCurrentTrack && mAudio) mAudio->ResetSlipTrack(track, false);
}

int BeatMatcher::GetVelocityBucket(int slot) const { return mController ? mController->GetVelocityBucket(slot) : 0; }

int BeatMatcher::GetVirtualSlot(int slot) const { return mController ? mController->GetVirtualSlot(slot) : slot; }

void BeatMatcher::PlayDrum(int slot, bool inFill, float db, Symbol sampleSet) {
  if (inFill && !mFillAudio) return;
  mDrumPlayer->Play(slot, db, sampleSet);
}

void BeatMatcher::OverrideDrumSamples(DataArray* samples) { mDrumPlayer->OverrideDrumSamples(samples); }

void BeatMatcher::ResetDrumSamples() { mDrumPlayer->ResetDrumSamples(); }

void BeatMatcher::SetSyncOffset(float ms) {
  mSyncOffset = ms;
  for (TrackWatcher* w : mWatchers) w->SetSyncOffset(ms);
}

// The range check also guards the callers: JudgeSwing and NonStrumSwing index mWatchers with the
// current track once this is true.
bool BeatMatcher::CurrentTrackHasGems() const {
  const GameGemList* gems = mSongData->GetGemList(mCurrentTrack);
  return size_t(mCurrentTrack) < mWatchers.size() && gems && gems->NumGems() > 0;
}

bool BeatMatcher::Swing(int slot, bool strum, bool up, bool soloButton) {
  return JudgeSwing(slot, strum, up, soloButton, GetVelocityBucket(slot));
}

bool BeatMatcher::ReplaySwing(int slot, bool strum, bool up, int velocityBucket) {
  // The strength comes from the log instead of the pad, whose state has no bearing on a replay.
  // The SWING line holds no solo flag, hence the false.
  return JudgeSwing(slot, strum, up, false, velocityBucket);
}

float BeatMatcher::SongMsAtHostTime(int64_t hostTicks) const {
  // The song runs at its stream's speed while it plays; a matcher without song audio keeps the
  // host's time between its polls.
  float speed = 1;
  if (mAudio) {
    Stream* stream = mAudio->GetStream();
    speed = stream && mAudio->IsPlaying() ? stream->GetSpeed() : 0;
  }
  // Without an anchor, before the first poll or just after a jump, or with the audio stopped, the
  // song time stands still.
  if (mPolledAt < 0 || speed <= 0) return mNow;
  // The song's time since the poll: the host's on a real-time output; on the pump, whose clock is
  // the frames mixed however long the host takes over them, those frames', the host's time since
  // the poll spread over them.
  const int64_t elapsed = OSGetTime() - mPolledAt;
  // Also keeps the division below from dividing by zero and the clamp's bounds in order.
  if (elapsed <= 0) return mNow;
  double songSince = double(elapsed) * 1000.0 / OS_TIMER_CLOCK;
  if (MixClock::Pumped()) songSince = double(AIHostFramesMixed() - mPolledFrames) * 1000.0 / AI_HOST_RATE;
  const int64_t since = std::clamp<int64_t>(hostTicks - mPolledAt, 0, elapsed);
  // Polled at 10000 ms, with 20 ms elapsed and the input 5 ms after the poll, a quarter of the
  // time has passed: 10005 at normal speed, 10002.5 at half. If the pump mixed only 16 ms of
  // frames meanwhile, the result is 10004.
  const float ms = mPolledMs + float(songSince * double(since) / double(elapsed)) * speed;
  return std::max(ms, mNow);
}

void BeatMatcher::InputTime(int64_t hostTicks) { ReplayTime(SongMsAtHostTime(hostTicks)); }

void BeatMatcher::ReplayTime(float ms) {
  // Time only moves forward here; an event stamped at or before mNow is judged at mNow.
  if (ms > mNow) PollTo(ms);
}

void BeatMatcher::ReleaseSwing() {
  mLastStrumReleaseMs = mNow;
  Log("RELEASE", "");
}

bool BeatMatcher::JudgeSwing(int slot, bool strum, bool up, bool soloButton, int bucket) {
  if (mAutoplay || !CurrentTrackHasGems()) return false;
  bool forgiving = false;
  if (bucket != 0 && mNow - mLastSwingMs <= kDrumEchoMs && mLastVelocityBucket >= 2 && bucket == 1) forgiving = true;
  if (strum) {
    // Measured from the last swing that was taken; a strum this close is dropped before the sink
    // or the log hears of it.
    if (mLastSwingMs + kStrumDebounceMs >= mNow) return false;
    // A strum in the same direction soon after both a taken swing and a strum release is still
    // judged, but marked forgiving for the watcher.
    if (mLastSwingMs + kStrumBounceMs >= mNow && up == mLastStrumUp && mLastStrumReleaseMs + kReleaseBounceMs >= mNow) {
      forgiving = true;
    }
    mLastStrumUp = up;
  }
  if (mSink) mSink->Swing(mCurrentTrack, slot, mNow, up, soloButton);
  // Logged before the judging, so that a NOSWING line follows the SWING it belongs to.
  Log("SWING", "%d %d %d %d", slot, strum ? 1 : 0, up ? 1 : 0, bucket);
  bool taken = mWatchers[size_t(mCurrentTrack)]->Swing(slot, strum, forgiving);
  if (taken) {
    // Refused swings leave the time and strength alone, so they do not debounce the next strum.
    mLastSwingMs = mNow;
    if (bucket != 0) mLastVelocityBucket = bucket;
  } else {
    Log("NOSWING", "%d %d", slot, strum ? 1 : 0);
  }
  return taken;
}

void BeatMatcher::NonStrumSwing(int slot, bool down) {
  if (mAutoplay || !CurrentTrackHasGems()) return;
  mWatchers[size_t(mCurrentTrack)]->NonStrumSwing(slot, down);
  Log("HOPO", "%d %d", slot, down ? 1 : 0);
}

void BeatMatcher::FretButtonDown(int slot) {
  if (mAutoplay) return;
  if (mSink) mSink->FretButtonDown(slot, mNow);
  Log("DOWN", "%d", slot);
  // Frets reach the watcher even on a track without gems, unlike swings.
  if (size_t(mCurrentTrack) < mWatchers.size()) mWatchers[size_t(mCurrentTrack)]->FretButtonDown(slot);
}

void BeatMatcher::FretButtonUp(int slot) {
  if (mAutoplay) return;
  if (mSink) mSink->FretButtonUp(slot, mNow);
  Log("UP", "%d", slot);
  if (size_t(mCurrentTrack) < mWatchers.size()) mWatchers[size_t(mCurrentTrack)]->FretButtonUp(slot);
}

void BeatMatcher::MercurySwitch(float raw) {
  if (mAutoplay) return;
  // Only changes are logged, while the reading itself waits in mMercurySwitchRaw for the filter's
  // next poll.
  if (raw != mMercurySwitchRaw) Log("FLIP", "%4.2f", raw);
  mMercurySwitchRaw = raw;
}

void BeatMatcher::ForceMercurySwitch(bool on) {
  if (mAutoplay) return;
  mForcedMercurySwitch = on;
  // Takes effect at once instead of at the next poll. Storing the state keeps PollTo from
  // reporting it again; after a release, the filter can still switch the tilt back on there.
  mMercurySwitchState = on;
  if (mSink) mSink->MercurySwitch(on, mNow);
  Log("FFLIP", "%d", on ? 1 : 0);
}

void BeatMatcher::ChangeTrack(int direction) {
  if (mAutoplay) return;
  // The sink may choose the track; a result out of range is dropped by SetTrack.
  SetTrack(mSink ? mSink->GetNewTrack(mCurrentTrack, direction) : mCurrentTrack + direction);
}

void BeatMatcher::SetTrack(int track) {
  if (track < 0 || size_t(track) >= mWatchers.size()) return;
  int old = mCurrentTrack;
  // The old watcher is cleared before the new one is set, so choosing the current track again
  // leaves it current.
  if (size_t(old) < mWatchers.size()) mWatchers[size_t(old)]->SetIsCurrentTrack(false);
  mWatchers[size_t(track)]->SetIsCurrentTrack(true);
  mCurrentTrack = track;
  if (mSink) mSink->ChangeTrack(mUserGuid, old, track);
  if (mAudio) mAudio->ChangeTrack(mUserGuid, old, track);
  Log("TRACK", "%d", track);
}
