// TrackWatcher: the watcher of one track of the song for one player, as its beat matcher keeps
// it. It holds what the watcher was made with and its sinks, and owns the implementation that
// suits the player's controller; when the controller type changes the implementation is rebuilt,
// keeping the judging state. Without an implementation (a controller type with no watcher kind)
// every call does nothing.
#pragma once

#include <vector>

#include "songdata/TrackWatcherImpl.h"
#include "util/Symbol.h"

class TrackWatcher {
 public:
  TrackWatcher(int track, bool drumTrack, const UserGuid& user, int bandSlot, Symbol controllerType, SongData* song,
               TrackWatcherParent* parent, DataArray* watcherConfig, DataArray* audioData);
  ~TrackWatcher();
  TrackWatcher(const TrackWatcher&) = delete;
  TrackWatcher& operator=(const TrackWatcher&) = delete;

  // A new implementation for the type, with the sinks and the judging state of the old one.
  void ReplaceImpl(Symbol controllerType);
  void AddSink(BeatMatchSink* sink);

  void SetIsCurrentTrack(bool on);
  void Poll(float ms);
  void Jump(float ms);
  bool Swing(int slot, bool strum, bool forgiving);
  void NonStrumSwing(int slot, bool down);
  void FretButtonDown(int slot);
  void FretButtonUp(int slot);
  void Enable(bool on);
  void SetCheating(bool on);
  void SetAutoplayError(int ms);
  void SetAutoplayCoda(bool on);
  void SetSyncOffset(float ms);

  TrackWatcherImpl* GetImpl() const { return mImpl; }
  int GetTrack() const { return mTrack; }
  Symbol GetControllerType() const { return mControllerType; }

 private:
  void SetImpl();

  TrackWatcherImpl* mImpl = nullptr;
  std::vector<BeatMatchSink*> mSinks;
  int mTrack;
  bool mDrumTrack;
  UserGuid mUser;
  int mBandSlot;
  Symbol mControllerType;
  SongData* mSongData;
  TrackWatcherParent* mParent;
  DataArray* mWatcherConfig;
  DataArray* mAudioData;
};
