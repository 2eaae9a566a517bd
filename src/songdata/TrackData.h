// TrackData: one track of the song audio: which stream channels carry each note slot, whether
// the player is succeeding on each slot and when it was last judged, and the track's flags.
#pragma once

#include <list>
#include <vector>

#include "util/CvGuid.h"

class DataArray;
class SlotChannelMapping;
class SubmixCollection;

// How a track's stem follows the playing: muted on misses and restored on hits, or played
// chunk by chunk from each hit.
enum AudioStyle { kAudioUnmute = 0, kAudioSlip = 1 };

class TrackData {
 public:
  static constexpr int kMaxSlots = 8;
  // A slot judged within this many ms counts as active.
  static constexpr float kActiveMs = 5000.0f;

  // An empty track: no channels, and every operation on it is silent.
  TrackData();
  TrackData(SubmixCollection* submixes, DataArray* spec, AudioStyle style, bool drumStyle);
  TrackData(SubmixCollection* submixes, AudioStyle style, bool drumStyle);
  ~TrackData();
  TrackData(const TrackData&) = delete;
  TrackData& operator=(const TrackData&) = delete;

  void Init(SubmixCollection* submixes, AudioStyle style, bool drumStyle);
  // spec is the track's entry of the song's "tracks": (symbol channel-spec ...).
  void SetMapping(DataArray* spec);
  // The text of a song mix event: a submix name, then the numbers of the track spec's elements
  // whose channels the submix's indices pick.
  void SetMapping(const char* text);

  // Has a spec and is not the vocal track.
  bool Playable() const;
  bool HasMoreChannelsAvailable() const;
  // The same track on the next channel spec of its entry (for an extra player).
  TrackData* CreateSecondaryTrack(const UserGuid& user) const;

  void FillChannelList(std::list<int>& channels) const;
  // Slot -1 is every slot.
  void FillChannelList(std::list<int>& channels, int slot) const;
  // The channels that only inactive slots use, when every active slot's state equals unmuting.
  void FillChannelListWithInactiveSlots(std::list<int>& channels, float ms, bool unmuting) const;

  bool GetSucceeding(int slot) const;
  void SetSucceeding(bool on, int slot, float ms);
  void Hit(int gem, int slot, float ms);
  void Miss(int slot, float ms);
  bool IsSlotActive(int slot, float ms) const;
  void Reset();

  void SetCaptured(bool on) { mCaptured = on; }
  bool Captured() const { return mCaptured; }
  void SetUserGuid(const UserGuid& user) { mUser = user; }
  const UserGuid& GetUserGuid() const { return mUser; }
  void SetNonmutable(bool on) { mNonmutable = on; }
  bool Nonmutable() const { return mNonmutable; }
  void SetButtonMashingMode(bool on, float ms) {
    mButtonMashing = on;
    mLastMashTime = ms;
  }
  bool ButtonMashing() const { return mButtonMashing; }
  void SetLastMashTime(float ms) { mLastMashTime = ms; }
  float LastMashTime() const { return mLastMashTime; }
  AudioStyle Style() const { return mStyle; }
  bool DrumStyle() const { return mDrumStyle; }
  bool MultiSlot() const { return mMultiSlot; }
  int LastHitGem() const { return mLastHitGem; }
  const SlotChannelMapping* Mapping() const { return mMapping; }
  int CopyTrack() const { return mCopyTrack; }
  void SetCopyTrack(int track) { mCopyTrack = track; }

  // Written by the song audio directly.
  bool mDrumFill;
  bool mAutoOn;
  // The ticks of the drum fill last closed on this track (-1 without one): its gems, the chord
  // on its end among them, pass up to a hit window after its closing crash, and stay the fill's.
  int mClosedFillStart;
  int mClosedFillEnd;

 private:
  bool mSucceeding;
  std::vector<bool> mSlotSucceeding;
  std::vector<float> mSlotTimes;
  bool mMultiSlot;
  int mLastHitGem;
  bool mCaptured;
  SlotChannelMapping* mMapping;
  SubmixCollection* mSubmixes;
  AudioStyle mStyle;
  UserGuid mUser;
  bool mDrumStyle;
  bool mNonmutable;
  bool mButtonMashing;
  float mLastMashTime;
  DataArray* mTrackSpec;
  int mSpecIndex;
  int mCopyTrack;
};
