// BandTrack: the HUD half of one player's track: its crowd meter value and icon, its streak and
// star meters, the solo meter, fill and streak feedback and the ending's result. The HUD is built
// on this base; until it is, every step shows nothing.
#pragma once

#include "track/Track.h"
#include "util/String.h"

class BandTrack {
 public:
  virtual ~BandTrack() {}
  // The crowd meter value of the track's instrument and, but for kCrowdMeterNoChange, its icon.
  virtual void SetCrowdRating(float value, CrowdMeterState state) {}
  // A grown streak; the vocal track passes 1 note a step.
  virtual void SetStreak(int streak, int multiplier, int notesPerStreak, bool show) {}
  virtual void BreakStreak(bool show) {}
  virtual void RefreshStreakMeter(int streak, int multiplier, int notesPerStreak) {}
  virtual void RefreshSurge(float energy, bool canDeploy) {}
  virtual void StartPulseAnims(float value) {}
  virtual void SetNoSurge() {}
  virtual void SpotlightFail(bool guilty) {}
  // The icon text of its instrument.
  virtual String GetTrackIcon() const { return String(); }
  virtual void SoloStart() {}
  virtual void SoloHit(int percent) {}
  // Takes the solo meter away without a result (a restart in practice).
  virtual void SoloHide() {}
  virtual void FillReset() {}
  // The ending was blown; mine says this player blew it.
  virtual void CodaFail(bool mine) {}
  virtual void CodaSuccess() {}
  virtual void SetTambourine(bool on) {}
};
