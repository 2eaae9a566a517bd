// DrumFillTrackWatcherImpl: fill hits, their sounds and counts, completions.
#include "songdata/DrumFillTrackWatcherImpl.h"

#include "songdata/BeatMatchSink.h"
#include "songdata/BeatMatchUtl.h"
#include "songdata/FillInfo.h"
#include "songdata/SongData.h"
#include "songdata/TrackWatcherParent.h"

// Plays, counts and reports drum hits made during fills. FillSwing does the work, for coda hits
// too; RegisterFill hands the total to the sinks, and ResetFill returns it to zero.
DrumFillTrackWatcherImpl::DrumFillTrackWatcherImpl(int track, const UserGuid& user, int bandSlot, SongData* song,
                                                   GameGemList* gems, GameGemInfoList* played,
                                                   TrackWatcherParent* parent, DataArray* cfg, DataArray* audioData)
    : DrumTrackWatcherImpl(track, user, bandSlot, song, gems, played, parent, cfg),
      mFillInfo(song->GetDrumFillInfo(track)) {}

void DrumFillTrackWatcherImpl::FillSwing(int tick, int slot, int gem, bool completion) {
  static const Symbol kDrumSolo("drum_solo");
  float now = mParent->GetNow();
  if (gem != -1 && mSongData->GetFakeHitGemsInFill()) FakeHitGem(now, gem, false);
  // The range check comes before the shift, which is undefined for a negative slot or one past the
  // width of int. Slot 2 tests bit value 4.
  bool active = mFillInfo && slot >= 0 && slot < 32 && (mFillInfo->LanesAt(tick) & int(1u << slot));
  if (active) {
    mFillHits++;
    int bucket = mParent->GetVelocityBucket(slot);
    // A completing hit on the completion slot keeps that slot's sound instead of going through
    // GetVirtualSlot.
    int sample = completion && slot == kFillCompletionSlot ? kFillCompletionSlot : mParent->GetVirtualSlot(slot);
    mParent->PlayDrum(sample, true, VelocityBucketToDb(bucket), kDrumSolo);
  }
  // Hits on inactive lanes are reported too, with the count unchanged.
  SendFillSwing(mFillHits, slot, tick, active && gem != -1, completion);
}

void DrumFillTrackWatcherImpl::RegisterFill(int endTick) {
  for (BeatMatchSink* s : mSinks) s->FillComplete(mFillHits, endTick);
  // The reset follows the report, which needs the count.
  ResetFill();
}

void DrumFillTrackWatcherImpl::ResetFill() {
  if (mFillHits == 0) return;
  for (BeatMatchSink* s : mSinks) s->FillReset();
  mFillHits = 0;
}
