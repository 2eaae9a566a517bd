// BeatMatchSink: what hit detection tells a player and the song audio, one call per event:
// gems seen, hits, misses, passes, hammer-ons, sustains released, fills and the raw input the beat
// matcher passes on. Every call does nothing unless a listener overrides it.
#pragma once

#include "util/CvGuid.h"

class PhraseInfo;

class BeatMatchSink {
 public:
  virtual ~BeatMatchSink() {}
  // A playable gem reached the now line.
  virtual void SeeGem(int track, float ms, int gem) {}
  // A swing as it came, before it is judged.
  virtual void Swing(int track, int slot, float ms, bool up, bool soloButton) {}
  virtual void Hit(int track, float ms, int gem, bool hopo, bool tapped) {}
  // gem is the one the player must play next.
  virtual void Miss(int track, int slot, float ms, int gem) {}
  virtual void Pass(int track, float ms, int gem, bool currentTrack) {}
  // A gem left unjudged: another player's, under a fill, or while the watcher is disabled.
  virtual void Ignore(int track, float ms, int gem, const UserGuid& user) {}
  // A gem inside a completed fill, counted without being played.
  virtual void ImplicitGem(int track, float ms, int gem, const UserGuid& user) {}
  virtual void PlayGem(int track, float ms, int gem) {}
  virtual void Capture(int track, const PhraseInfo& phrase, bool captured) {}
  virtual void Capturing(int track, bool on) {}
  virtual void ChangeTrack(const UserGuid& user, int oldTrack, int newTrack) {}
  virtual void FretButtonDown(int slot, float ms) {}
  virtual void FretButtonUp(int slot, float ms) {}
  virtual void MercurySwitch(bool on, float ms) {}
  virtual void FilteredWhammyBar(float value) {}
  // A strum right after a hammer-on, absorbed by it.
  virtual void SwingAtHopo(int track, float ms, int gem) {}
  // A gem hit without a strum, confirmed as a hammer-on or pull-off.
  virtual void Hopo(int track, float ms, int gem) {}
  // A sustain let go early, with the ms it still had.
  virtual void ReleaseGem(int track, float ms, int gem, float remainingMs) {}
  virtual void SetCurrentPhrase(int track, const PhraseInfo& phrase) {}
  virtual void NoCurrentPhrase(int track) {}
  // A swing inside a drum fill or the coda's freestyle; fillHits counts the fill's lane hits so far.
  virtual void FillSwing(int track, int fillHits, int slot, int tick, bool hitsGem, bool completion) {}
  virtual void FillReset() {}
  virtual void FillComplete(int fillHits, int endTick) {}
  virtual int GetNewTrack(int track, int direction) { return track + direction; }
};
