// DrumTrackWatcherImpl: each pad hit judged against the gems within 20 ms of the closest one,
// choosing among them by lane; the kick drum may play itself.
#pragma once

#include "songdata/TrackWatcherImpl.h"

// Set by the game session: kick gems play themselves.
extern bool gKickAutoplay;

class DrumTrackWatcherImpl : public TrackWatcherImpl {
 public:
  // Gems nearer than this to the closest one are struck together.
  static constexpr float kChordWindow = 20;

  DrumTrackWatcherImpl(int track, const UserGuid& user, int bandSlot, SongData* song, GameGemList* gems,
                       GameGemInfoList* played, TrackWatcherParent* parent, DataArray* cfg);

  bool Swing(int slot, bool strum, bool forgiving) override;
  void NonStrumSwing(int slot, bool down) override {}
  void FretButtonDown(int slot) override {}
  void FretButtonUp(int slot) override {}
  void PollHook(float ms) override;
  void JumpHook(float ms) override;
  // The next gem on the same lane; for a miss only within the next chord's time.
  int NextGemAfter(int gem, bool forMiss) const override;
  // The kit's mashing earns on one timer whichever pad it strikes: the kick alone.
  int CodaMashLanes(int) const override { return 1; }

 private:
  // Of the gems first to last, the one a hit of slot is judged against.
  int RelevantGem(int first, int last, int slot) const;

  int mKickCursor = 0;
};
