// TrackWatcher: building and replacing the implementation, and passing calls on to it.
#include "songdata/TrackWatcher.h"

// Forwards play calls to an implementation chosen by controller type, and does nothing while there
// is none. Construction and a change of type both go through SetImpl, which swaps the
// implementation and carries the judging state across. Sinks are also listed here, so they outlast
// each implementation.
TrackWatcher::TrackWatcher(int track, bool drumTrack, const UserGuid& user, int bandSlot, Symbol controllerType,
                           SongData* song, TrackWatcherParent* parent, DataArray* watcherConfig, DataArray* audioData)
    : mTrack(track), mDrumTrack(drumTrack), mUser(user), mBandSlot(bandSlot), mControllerType(controllerType),
      mSongData(song), mParent(parent), mWatcherConfig(watcherConfig), mAudioData(audioData) {
  SetImpl();
}

TrackWatcher::~TrackWatcher() { delete mImpl; }

void TrackWatcher::SetImpl() {
  TrackWatcherState state;
  bool saved = mImpl != nullptr;
  if (saved) {
    // Saved before the delete, since the old destructor ends the sustained note and clears its
    // gem.
    mImpl->SaveState(state);
    delete mImpl;
  }
  mImpl = NewTrackWatcherImpl(mTrack, mDrumTrack, mUser, mBandSlot, mControllerType, mSongData, mParent,
                              mWatcherConfig, mAudioData);
  if (!mImpl) return;
  for (BeatMatchSink* s : mSinks) mImpl->AddSink(s);
  // Loaded last: the new constructor clears the sustain and draws a fresh jitter, which the saved
  // values must replace.
  if (saved) mImpl->LoadState(state);
}

void TrackWatcher::ReplaceImpl(Symbol controllerType) {
  // Stored first because SetImpl reads it; pointers from GetImpl die here.
  mControllerType = controllerType;
  SetImpl();
}

void TrackWatcher::AddSink(BeatMatchSink* sink) {
  mSinks.push_back(sink);
  if (mImpl) mImpl->AddSink(sink);
}

void TrackWatcher::SetIsCurrentTrack(bool on) {
  if (mImpl) mImpl->SetIsCurrentTrack(on);
}

void TrackWatcher::Poll(float ms) {
  if (mImpl) mImpl->Poll(ms);
}

// If gem 5 is next at ms, the pass cursor becomes 4 and the autoplay cursor 5.
void TrackWatcher::Jump(float ms) {
  if (mImpl) mImpl->Jump(ms);
}

bool TrackWatcher::Swing(int slot, bool strum, bool forgiving) { return mImpl && mImpl->Swing(slot, strum, forgiving); }

void TrackWatcher::NonStrumSwing(int slot, bool down) {
  if (mImpl) mImpl->NonStrumSwing(slot, down);
}

void TrackWatcher::FretButtonDown(int slot) {
  if (mImpl) mImpl->FretButtonDown(slot);
}

void TrackWatcher::FretButtonUp(int slot) {
  if (mImpl) mImpl->FretButtonUp(slot);
}

// Without an implementation the setting is dropped, not kept for a later one.
void TrackWatcher::Enable(bool on) {
  if (mImpl) mImpl->Enable(on);
}

void TrackWatcher::SetCheating(bool on) {
  if (mImpl) mImpl->SetCheating(on);
}

void TrackWatcher::SetAutoplayError(int ms) {
  if (mImpl) mImpl->SetAutoplayError(ms);
}

void TrackWatcher::SetAutoplayCoda(bool on) {
  if (mImpl) mImpl->SetAutoplayCoda(on);
}

void TrackWatcher::SetSyncOffset(float ms) {
  if (mImpl) mImpl->SetSyncOffset(ms);
}
