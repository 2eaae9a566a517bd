// PlayerTrackConfig: who plays which track of the loaded song. One record per player, in user
// order; Process gives each player the first free song track of its instrument, or a new track
// after the song's own whose chart and audio copy the first track of that instrument.
#pragma once

#include <cstddef>
#include <vector>

#include "util/CvGuid.h"
#include "util/Symbol.h"
#include "util/UserDataMap.h"

class PlayerTrackConfig {
 public:
  PlayerTrackConfig() {}
  PlayerTrackConfig(const UserGuid& user, int gameTrack, Symbol track, int difficulty, int bandSlot,
                    bool remote)
      : mUser(user), mGameTrack(gameTrack), mTrackSym(track), mDifficulty(difficulty),
        mBandSlot(bandSlot), mRemote(remote) {}

  const UserGuid& GetUserGuid() const { return mUser; }
  // The index the game gave the player's track.
  int GetGameTrack() const { return mGameTrack; }
  // The instrument track played, e.g. "vocals".
  Symbol GetTrackSym() const { return mTrackSym; }
  int GetDifficulty() const { return mDifficulty; }
  int GetBandSlot() const { return mBandSlot; }
  bool IsRemote() const { return mRemote; }
  // The track Process assigned; -1 before.
  int GetTrack() const { return mTrack; }
  // The assigned track, or the game's while none is assigned.
  int GetCurrentTrack() const { return mTrack != -1 ? mTrack : mGameTrack; }

 private:
  friend class PlayerTrackConfigList;
  UserGuid mUser;
  int mGameTrack = -1;
  Symbol mTrackSym;
  int mDifficulty = -1;
  int mBandSlot = -1;
  bool mRemote = false;
  int mTrack = -1;
};

class PlayerTrackConfigList {
 public:
  // Room for that many players: the records never move once the user map points at them.
  explicit PlayerTrackConfigList(int players);

  // Empties everything but the vocal harmony choice.
  void Reset();
  // Inserts the record in user order; refused with a notice once the list is full.
  void AddConfig(const UserGuid& user, int gameTrack, Symbol track, int difficulty, int bandSlot,
                 bool remote);
  // Assigns every player a track; trackNames are the instruments of the song's tracks in order.
  void Process(std::vector<Symbol>& trackNames);

  // The first player on the track (its assigned track, or its game track while unassigned).
  const UserGuid& TrackPlayer(int track) const;
  bool TrackUsed(int track) const { return !TrackPlayer(track).IsNull(); }
  // The n-th player (from 0, in user order) of the instrument track.
  const UserGuid& InstrumentPlayer(Symbol track, int n) const;
  const UserGuid& GetUserGuidByIndex(int i) const;

  int NumConfigs() const { return int(mConfigs.size()); }
  const PlayerTrackConfig& GetConfig(int i) const { return mConfigs[size_t(i)]; }
  // Null for a user without a record.
  const PlayerTrackConfig* GetConfigByUserGuid(const UserGuid& user) const;

  // Per track index once processed: the difficulty played on it (the default where nobody plays),
  // and the song track it is made from (itself for the song's own, -1 for none).
  int NumTracks() const { return int(mTrackDiffs.size()); }
  int GetTrackDifficulty(int track) const;
  int GetSourceTrack(int track) const;

  void SetUseVocalHarmony(bool on) { mUseVocalHarmony = on; }
  bool UseVocalHarmony() const { return mUseVocalHarmony; }
  int NumSingers() const { return 3; }
  void SetDefaultDifficulty(int difficulty) { mDefaultDifficulty = difficulty; }
  int DefaultDifficulty() const { return mDefaultDifficulty; }
  void SetAssignTracks(bool on) { mAssignTracks = on; }
  bool Processed() const { return mProcessed; }

 private:
  void MapUser(int index);

  std::vector<int> mTrackDiffs;
  std::vector<int> mSourceTracks;
  std::vector<PlayerTrackConfig> mConfigs;
  UserDataMapImpl mUsers;
  int mMaxPlayers;
  bool mUseVocalHarmony = false;
  int mDefaultDifficulty = 0;
  bool mAssignTracks = true;
  bool mProcessed = false;
};
