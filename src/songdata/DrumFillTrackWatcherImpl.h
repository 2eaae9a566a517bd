// DrumFillTrackWatcherImpl: the drum watcher with drum fills and the coda's freestyle: fill hits
// sound, are counted and reported, and a hit on lane 4 at the fill's end completes it.
#pragma once

#include "songdata/DrumTrackWatcherImpl.h"

class DrumFillTrackWatcherImpl : public DrumTrackWatcherImpl {
 public:
  // audioData is the song's audio description, which judging does not use.
  DrumFillTrackWatcherImpl(int track, const UserGuid& user, int bandSlot, SongData* song, GameGemList* gems,
                           GameGemInfoList* played, TrackWatcherParent* parent, DataArray* cfg, DataArray* audioData);

  void FillSwing(int tick, int slot, int gem, bool completion) override;
  // Coda hits sound and count like fill hits.
  void CodaSwing(int tick, int slot) override { FillSwing(tick, slot, -1, false); }
  void RegisterFill(int endTick) override;
  void ResetFill() override;

  int GetFillHits() const { return mFillHits; }

 private:
  const FillInfo* mFillInfo;
  int mFillHits = 0;
};
