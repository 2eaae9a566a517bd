// DrumTrackWatcherImpl: pad hits by lane within a chord, the next gem of a lane, kick autoplay.
#include "songdata/DrumTrackWatcherImpl.h"

#include <bit>
#include <cstdlib>

#include "songdata/TrackWatcherParent.h"

bool gKickAutoplay = false;

namespace {
// Ticks within which drum gems count as one chord time.
constexpr int kChordTicks = 10;
constexpr int kKickLane = 0;

int Lane(int lanes) { return lanes ? std::countr_zero(unsigned(lanes)) : -1; }
}  // namespace

DrumTrackWatcherImpl::DrumTrackWatcherImpl(int track, const UserGuid& user, int bandSlot, SongData* song,
                                           GameGemList* gems, GameGemInfoList* played, TrackWatcherParent* parent,
                                           DataArray* cfg)
    : TrackWatcherImpl(track, user, bandSlot, song, gems, played, parent, cfg) {
  mGemsCanHopo = false;
}

bool DrumTrackWatcherImpl::Swing(int slot, bool strum, bool forgiving) {
  if (mSustainedGem != -1) KillSustain(mSustainedGem);
  float now = mParent->GetNow();
  int c = ClosestGem(now);
  if (c == -1) return false;
  float t = GemMs(c);
  int first = c, last = c;
  while (first > 0 && GemMs(first - 1) >= t - kChordWindow) first--;
  while (last < LastGem() && GemMs(last + 1) <= t + kChordWindow) last++;
  int g = RelevantGem(first, last, slot);
  if (InSlopWindow(GemMs(g), now) && !Played(g) && Playable(g) && Lane(Gem(g).GetSlots()) == slot) {
    OnHit(now, slot, g, false, false);
    return true;
  }
  if (forgiving) return false;
  OnMiss(now, slot, g);
  return true;
}

int DrumTrackWatcherImpl::RelevantGem(int first, int last, int slot) const {
  bool anyUnplayed = false;
  for (int i = first; i <= last; i++) {
    if (Lane(Gem(i).GetSlots()) == slot) return i;
    if (!Played(i)) anyUnplayed = true;
  }
  // No gem of the lane: the nearest lane, the earlier gem on a tie, unplayed ones first.
  int best = first, bestDistance = -1;
  for (int i = first; i <= last; i++) {
    if (anyUnplayed && Played(i)) continue;
    int d = std::abs(Lane(Gem(i).GetSlots()) - slot);
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

int DrumTrackWatcherImpl::NextGemAfter(int gem, bool forMiss) const {
  int lane = Lane(Gem(gem).GetSlots());
  int lastCounted = Gem(gem).GetTick(), counted = 0;
  for (int i = gem + 1; i <= LastGem(); i++) {
    if (forMiss && Gem(i).GetTick() > lastCounted + kChordTicks) {
      lastCounted = Gem(i).GetTick();
      // Past the next chord time the miss points at the very next gem.
      if (++counted == 2) return std::min(gem + 1, LastGem());
    }
    if (Lane(Gem(i).GetSlots()) == lane) return i;
  }
  return -1;
}

void DrumTrackWatcherImpl::PollHook(float ms) {
  if (!gKickAutoplay || !mIsCurrentTrack || mCheating) return;
  while (mKickCursor <= LastGem() && GemMs(mKickCursor) <= ms + mSyncOffset) {
    int i = mKickCursor++;
    int tick = Gem(i).GetTick();
    // A kick the player struck early is not struck again.
    if (Playable(i) && !Played(i) && Lane(Gem(i).GetSlots()) == kKickLane && !mParent->InCodaFreestyle(tick, true) &&
        !mParent->InFill(tick, true)) {
      HitGem(ms, i, false, false);
    }
  }
}

void DrumTrackWatcherImpl::JumpHook(float ms) {
  int i = mGems->ClosestMarkerIdxAtOrAfter(ms + mSyncOffset);
  mKickCursor = i < 0 ? mGems->NumGems() : i;
}
