// BeatData: the trainer song's pattern markers read into patterns, and their note counts.
#include "frontend/trainer/BeatData.h"

#include "math/BeatMap.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "songdata/DataEventList.h"
#include "songdata/GameGemList.h"

// Turns the marker events of a trainer song into patterns and then counts the notes in each.
// BuildBeatData fills one BeatData marker by marker, and when ApplyMarker reports it complete,
// finalizes it, stores a copy and clears it for the next. Start and end ticks stay absolute, while
// fill ticks become offsets from the start, which CountBeatNotes relies on. A tick of -1 means its
// marker has not been seen.
void BeatData::Clear() {
  static const Symbol kNoName("XXX");
  mName = kNoName;
  mStartTick = mEndTick = -1;
  mTrackSpeed = 52;
  mFillStart = mFillEnd = -1;
  mNoteCount = mFillNoteCount = -1;
  mDisco = mTom = false;
  mBpm = 120;
  mBeatsPerMeasure = mBeatUnit = 4;
  for (int i = 0; i < kNumSamples; i++) mSamples[i] = mFillSamples[i] = Symbol();
}

// Call once per pattern, as a second call would subtract the start again. A start at 1920 with a
// fill from 3360 to 3840 gives 1440 and 1920; an unset -1 is left alone.
void BeatData::Finalize() {
  if (mFillStart > 0) mFillStart -= mStartTick;
  if (mFillEnd > 0) mFillEnd -= mStartTick;
}

namespace {
// An argument of the marker: the message's element i, when it is there.
bool Arg(const DataArray* msg, int i, DataNode& out) {
  if (msg->Size() <= i) return false;
  out = msg->Evaluate(i);
  return true;
}

// Applies one marker to the pattern being built; true when it completes the pattern.
bool ApplyMarker(BeatData& b, Symbol what, const DataArray* msg, int tick) {
  static const Symbol kStartBeat("start_drum_trainer_beat"), kEndBeat("end_drum_trainer_beat"),
      kStartFill("start_drum_trainer_fill"), kEndFill("end_drum_trainer_fill"), kSpeed("drum_trainer_track_speed"),
      kDisco("disco_beat"), kTom("tom_beat"), kBpm("bpm"), kTimeSig("time_signature"), kSetSample("set_sample");
  DataNode a, c;
  if (what == kStartBeat) {
    if (Arg(msg, 2, a)) b.mName = a.ForceSym();
    b.mStartTick = tick;
  } else if (what == kEndBeat) {
    b.mEndTick = tick;
    // A pattern with an open fill is not complete until the fill's end arrives too. The fill's end
    // makes the matching test, so the two end markers may come in either order, even at one tick.
    return b.mFillStart < 0 || b.mFillEnd >= 1;
  } else if (what == kStartFill) {
    b.mFillStart = tick;
  } else if (what == kEndFill) {
    b.mFillEnd = tick;
    return b.mEndTick > 0;
  } else if (what == kSpeed) {
    if (Arg(msg, 2, a)) b.mTrackSpeed = a.Float();
  } else if (what == kDisco) {
    b.mDisco = true;
  } else if (what == kTom) {
    b.mTom = true;
  } else if (what == kBpm) {
    if (Arg(msg, 2, a)) b.mBpm = a.Int();
  } else if (what == kTimeSig) {
    if (Arg(msg, 2, a) && Arg(msg, 3, c)) {
      b.mBeatsPerMeasure = a.Int();
      b.mBeatUnit = c.Int();
    }
  } else if (what == kSetSample) {
    if (!Arg(msg, 2, a) || !Arg(msg, 3, c)) return false;
    const int slot = a.Int();
    // A slot outside the kit's eight is no sample of the pattern.
    if (slot < 0 || slot >= BeatData::kNumSamples) return false;
    b.mFillSamples[slot] = c.ForceSym();
    // A sample set before the fill goes into both sets; once HasFill is true only the fill's set
    // changes, and the main beat keeps its own.
    if (!b.HasFill()) b.mSamples[slot] = c.ForceSym();
  }
  return false;
}
}  // namespace

std::vector<BeatData> BuildBeatData(DataEventList* events, const BeatMap& beats) {
  std::vector<BeatData> patterns;
  BeatData b;
  for (int i = 0; events && i < events->Size(); i++) {
    DataEvent* e = events->Event(i);
    // Element 1 names the marker and is read as a symbol without conversion, so events of another
    // shape are passed over.
    if (!e || !e->mMsg || e->mMsg->Size() < 2 || e->mMsg->Type(1) != kDataSymbol) continue;
    const int tick = int(beats.BeatToTick(e->mStart));
    if (!ApplyMarker(b, e->mMsg->LiteralSym(1), e->mMsg, tick)) continue;
    if (b.mStartTick < 0) {
      // An end without its start would copy from nowhere.
      TheDebug.Notify(kNoticeSong, "drum trainer song: a pattern ends at tick %d without its start_drum_trainer_beat; it is left out", tick);
      b.Clear();
      continue;
    }
    b.Finalize();
    b.SanityCheck();
    patterns.push_back(b);
    // Back to the defaults, such as 120 bpm and 4/4. The start marker resets nothing, so settings
    // placed between two patterns apply to the later one.
    b.Clear();
  }
  // A pattern still open when the events run out is not returned.
  return patterns;
}

void CountBeatNotes(std::vector<BeatData>& patterns, const GameGemList& templates) {
  const std::vector<GameGem> gems = templates.GetGems();
  for (BeatData& b : patterns) {
    int first = templates.ClosestMarkerIdxAtOrAfterTick(b.mStartTick);
    // Relies on patterns in tick order: with no gem at or after this start, later patterns have
    // none either, and they keep the counts they had.
    if (first < 0) break;
    int notes = 0, fill = 0;
    // Back to absolute ticks. Without a fill both offsets are -1, so a start at 1920 gives 1919 to
    // 1919, which no gem at or after the start can match.
    const int fillStart = b.mStartTick + b.mFillStart, fillEnd = b.mStartTick + b.mFillEnd;
    for (size_t g = size_t(first); g < gems.size(); g++) {
      const int t = gems[g].GetTick();
      // Needs gems in tick order. A gem exactly on the end tick still counts.
      if (t > b.mEndTick) break;
      if (t >= b.mStartTick) notes += gems[g].NumSlots();
      // Gems of the fill count in both totals, by slots rather than by gems, so two slots struck
      // together add 2.
      if (t >= fillStart && t <= fillEnd) fill += gems[g].NumSlots();
    }
    b.mNoteCount = notes;
    b.mFillNoteCount = fill + 1;
  }
}
