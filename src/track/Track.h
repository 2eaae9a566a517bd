// Track: a band user's track display, and the start-up of the track display. Until the display
// is built, the least the players ask of a track: every step shows nothing, and a user without
// a track (the common case today) has none of these calls made.
#pragma once

class BandTrack;

class Track {
 public:
  virtual ~Track() {}
  // The HUD part of the track, or none.
  virtual BandTrack* GetBandTrack() { return nullptr; }
  virtual void RefreshPlayerHUD() {}
  // The unison phrase can no longer be completed by this player.
  virtual void OnMissPhrase(int phrase) {}
  virtual void SetGemsEnabledByPlayer() {}
  virtual void SetCanDeploy(bool can) {}
};

// Registers the track-display classes.
void TrackInit();
