// HeldNote: the sustain's points over its length.
#include "gameplay/HeldNote.h"

#include <algorithm>

#include "gameplay/Scoring.h"
#include "songdata/GameGem.h"

HeldNote::HeldNote(TrackType type, int gemIndex, const GameGem& gem)
    : mGem(&gem), mGemIndex(gemIndex), mTrackType(type),
      mTailPoints(TheScoring ? gem.NumSlots() * TheScoring->GetTailPoints(type, gem.GetDurationTicks()) : 0) {}

float HeldNote::SetHoldTime(float ms) {
  if (!mGem) return 0;
  float held = std::max(ms - mGem->GetMs(), 0.0f);
  // A sustain of no length is over as soon as it is held.
  float length = float(mGem->GetDurationMs());
  float fraction = length > 0 ? std::min(held / length, 1.0f) : 1.0f;
  float points = fraction * float(mTailPoints);
  float gained = points - mPoints;
  mPoints = points;
  return gained;
}

float HeldNote::GetPointFraction() const {
  int head = TheScoring ? TheScoring->GetHeadPoints(mTrackType) : 0;
  int total = head + mTailPoints;
  if (total <= 0) return 0;
  return (float(head) + mPoints) / float(total);
}
