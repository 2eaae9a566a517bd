// PlayerTrackConfig: the players' records and the assignment of tracks.
#include "songdata/PlayerTrackConfig.h"

#include "platform/Debug.h"

// Keeps the players' records sorted by user and hands out track indices. AddConfig fills the list;
// Process then matches each record's instrument to the song's track names and fills two tables,
// difficulty and source track, both indexed by track. The user map points into mConfigs, so its
// full capacity is reserved here and a record that shifts must be mapped again.
PlayerTrackConfigList::PlayerTrackConfigList(int players) : mMaxPlayers(players < 0 ? 0 : players) {
  mTrackDiffs.reserve(8);
  mSourceTracks.reserve(8);
  mConfigs.reserve(size_t(mMaxPlayers));
  mUsers.SetSize(mMaxPlayers);
}

void PlayerTrackConfigList::Reset() {
  mTrackDiffs.clear();
  mSourceTracks.clear();
  mConfigs.clear();
  mUsers.ClearMap();
  mProcessed = false;
  mDefaultDifficulty = 0;
}

void PlayerTrackConfigList::MapUser(int index) {
  PlayerTrackConfig& c = mConfigs[size_t(index)];
  mUsers.Set(c.mUser, &c);
}

void PlayerTrackConfigList::AddConfig(const UserGuid& user, int gameTrack, Symbol track,
                                      int difficulty, int bandSlot, bool remote) {
  if (int(mConfigs.size()) >= mMaxPlayers) {
    // Growing would move the records the user map points at.
    TheDebug.Notify(kNoticeSong, "player track configs: room for %d players only; player %s left out",
                               mMaxPlayers, user.ToString());
    return;
  }
  mConfigs.emplace_back();
  int e = int(mConfigs.size()) - 1;
  // The blank record just appended is left out of the search. With users A and C present, adding B
  // gives e = 1: C moves to slot 2 and B takes slot 1.
  for (int i = 0; i < e; i++) {
    if (user < mConfigs[size_t(i)].mUser) {
      e = i;
      break;
    }
  }
  // Runs from the back so that no record is overwritten before it has been copied.
  for (int i = int(mConfigs.size()) - 1; i > e; i--) {
    mConfigs[size_t(i)] = mConfigs[size_t(i - 1)];
    MapUser(i);
  }
  mConfigs[size_t(e)] = PlayerTrackConfig(user, gameTrack, track, difficulty, bandSlot, remote);
  MapUser(e);
}

void PlayerTrackConfigList::Process(std::vector<Symbol>& trackNames) {
  int n = int(trackNames.size());
  // A second song on the same configuration starts from its own tracks.
  mTrackDiffs.clear();
  mSourceTracks.clear();
  mTrackDiffs.reserve(size_t(n));
  mSourceTracks.reserve(size_t(n));
  std::vector<bool> taken(size_t(n), false);
  for (int t = 0; t < n; t++) {
    mTrackDiffs.push_back(mDefaultDifficulty);
    mSourceTracks.push_back(t);
  }
  // With assignment off the tables still list the song's own tracks, and the records keep the
  // mTrack they had.
  if (!mAssignTracks) return;
  int next = n;
  for (PlayerTrackConfig& c : mConfigs) {
    int first = -1;
    c.mTrack = -1;
    for (int t = 0; t < n; t++) {
      if (trackNames[size_t(t)] != c.mTrackSym) continue;
      if (first < 0) first = t;
      if (!taken[size_t(t)]) {
        c.mTrack = t;
        mTrackDiffs[size_t(t)] = c.mDifficulty;
        taken[size_t(t)] = true;
        break;
      }
    }
    // No free track is left. If the song has 3 tracks with guitar at 0, a second guitar player
    // gets track 3 with source 0; an instrument the song lacks leaves the source at -1.
    if (c.mTrack < 0) {
      c.mTrack = next++;
      // One push to each table per new index keeps both as long as next, so c.mTrack indexes them
      // directly.
      mSourceTracks.push_back(first);
      mTrackDiffs.push_back(c.mDifficulty);
    }
  }
  mProcessed = true;
}

const UserGuid& PlayerTrackConfigList::TrackPlayer(int track) const {
  for (const PlayerTrackConfig& c : mConfigs) {
    if (c.GetCurrentTrack() == track) return c.mUser;
  }
  return gNullUserGuid;
}

const UserGuid& PlayerTrackConfigList::InstrumentPlayer(Symbol track, int n) const {
  for (const PlayerTrackConfig& c : mConfigs) {
    // n counts down only on records of this instrument, since && skips the decrement for others.
    if (c.mTrackSym == track && n-- == 0) return c.mUser;
  }
  return gNullUserGuid;
}

const UserGuid& PlayerTrackConfigList::GetUserGuidByIndex(int i) const {
  return i >= 0 && size_t(i) < mConfigs.size() ? mConfigs[size_t(i)].mUser : gNullUserGuid;
}

const PlayerTrackConfig* PlayerTrackConfigList::GetConfigByUserGuid(const UserGuid& user) const {
  return static_cast<const PlayerTrackConfig*>(mUsers.Get(user));
}

int PlayerTrackConfigList::GetTrackDifficulty(int track) const {
  return track >= 0 && size_t(track) < mTrackDiffs.size() ? mTrackDiffs[size_t(track)] : mDefaultDifficulty;
}

int PlayerTrackConfigList::GetSourceTrack(int track) const {
  return track >= 0 && size_t(track) < mSourceTracks.size() ? mSourceTracks[size_t(track)] : -1;
}
