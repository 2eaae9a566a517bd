// GemTrackDir: the scene directory of a guitar, bass or drum track: a track directory with the
// HUD half of the track and the feedback of kicks, fills, mashing and the guitar effects. The gem
// track and the gem player tell it what happens; until its scenes are built every reaction shows
// nothing.
#pragma once

#include "track/TrackDir.h"

class BandTrack;

class GemTrackDir : public TrackDir {
 public:
  virtual void KickSwing() {}
  virtual void FillNote(int slot, int velocity) {}
  // A step of a fill's progress.
  virtual void FillHit(int step) {}
  virtual void Mash(int slot) {}
  virtual void CrashFill() {}
  virtual BandTrack* GetBandTrack() { return nullptr; }
  // A kick gem comes into view, and is hit.
  virtual void SeeKick() {}
  virtual void KickHit() {}
  // A gem of those lanes passed unplayed.
  virtual void GemPass(int gem, int lanes) {}
  virtual void OnUpdateFx(int index) {}
  // A new drum fill, or the ending's, comes into view.
  virtual void ResetDrumFill() {}
  virtual void ResetCoda() {}
};
