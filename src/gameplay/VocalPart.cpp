// VocalPart: construction, the note weights, the notes in reach and the scoring of a singer's pitch.
#include "gameplay/VocalPart.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "gameplay/GameMode.h"
#include "gameplay/VocalConfig.h"
#include "gameplay/VocalPlayer.h"
#include "platform/Debug.h"
#include "songdata/SongDB.h"

namespace {
// A slide's weight dips to (1 - kSlideDip^2) in its middle; the single-precision value of 4/7.
constexpr float kSlideDip = 0.5714286f;
constexpr float kSlideWidth = 1.75f;
// Octave folding applies when the pitch lies this close to the target modulo octaves.
constexpr double kFoldSemitones = 2.5;
constexpr float kLowestScore = 0.01f;
}  // namespace

VocalPart::VocalPart(VocalPlayer* owner, int part) : mOwner(owner), mPartIndex(part) {
  VocalConfig cfg;
  // The difficulty is read once; a later change of the owner's does not reach the values below.
  int d = owner->GetDifficulty();
  mSlop = cfg.Float("slop", d);
  mPitchMargin = cfg.Float("pitch_margin", d);
  mPhraseValue = cfg.Int("phrase_value", d);
  mPitchedHitMultiplier = cfg.Float("pitch_hit_multiplier", d);
  mUnpitchedHitMultiplier = cfg.Float("nonpitch_hit_multiplier", d);
  mEasyUnpitchedMultiplier = cfg.Float("nonpitch_easy_multiplier");
  mCapGrowth = cfg.Float("vocal_cap_growth", d);
  mShortNoteThresholdMs = cfg.Float("short_note_threshold_ms");
  mShortNoteMultiplier = cfg.Float("short_note_multiplier", d);
  // -margin^2 / ln(0.1): the logarithm in double of the single-precision 0.1, kept in single.
  mPitchFalloff = float(-double(mPitchMargin * mPitchMargin) / std::log(double(0.1f)));
  static const Symbol kSmooth("vocal_smooth_update");
  mSmoothUpdates = TheGameMode && TheGameMode->IntProperty(kSmooth) != 0;
}

void VocalPart::PostLoad() {
  mNoteList = TheSongDB ? TheSongDB->GetVocalNoteList(mPartIndex) : nullptr;
  if (!mNoteList) {
    mNoteWeights.clear();
    mCurrentPhrase = nullptr;
    return;
  }
  mFreestyleCursor = 0;
  mNoteList->CapLastFreestyleSection(TheSongDB->GetSongDurationMs());
  const std::vector<VocalNote>& notes = mNoteList->Notes();
  for (const VocalNote& n : notes) {
    // Only reported: the note stays in the list, so indices still match, and GetNoteSliceWeight
    // gives it 0.
    if (!IsScoreable(n)) {
      TheDebug.Notify(kNoticeGame, "vocal part %d: the note at tick %d (%d to %d, %g ms) scores nothing", mPartIndex,
                      n.mTick, n.mStartPitch, n.mEndPitch, double(n.mDurationMs));
    }
  }
  CalcNoteWeights();
}

bool VocalPart::IsScoreable(const VocalNote& n) {
  // Written as a negated comparison so that a NaN length is refused as well.
  if (!(n.mDurationMs > 0.0f)) return false;
  if (n.mUnpitched) return true;
  return n.mStartPitch > 0 && n.mStartPitch < 128 && n.mEndPitch > 0 && n.mEndPitch < 128;
}

int VocalPart::NumNotes() const { return mNoteList ? int(mNoteList->Notes().size()) : 0; }

void VocalPart::CalcNoteWeights() {
  mNoteWeights.clear();
  if (!mNoteList) return;
  const std::vector<VocalNote>& notes = mNoteList->Notes();
  mNoteWeights.reserve(notes.size());
  for (size_t i = 0; i < notes.size(); i++) {
    const VocalNote& n = notes[i];
    // Unpitched notes get a 0 as placeholder, so that a weight has the same index as its note.
    mNoteWeights.push_back(n.mUnpitched ? 0.0f : GetNoteSliceWeight(n.mMs, n.EndMs(), int(i)));
  }
  mCurrentPhrase = PhrasesBegin();
  mPhraseMaximum = 0.0f;
}

// Adds up weight times time over the slice in steps of at most kFrameTimeMs, so the result is in
// weighted milliseconds. For a level note of 1000 ms, the slice from 300 to 310 ms after its start
// lies past the attack and gives 10.
float VocalPart::GetNoteSliceWeight(float fromMs, float toMs, int note) const {
  const VocalNote& n = Note(note);
  // A note of no length, or pitched outside the MIDI notes, weighs nothing (no division by its
  // length, no hit on a pitch that means silence).
  if (!IsScoreable(n)) return 0.0f;
  // Callers pass mLastPollMs as the start; if time has gone back, the slice is measured the other
  // way round.
  if (toMs < fromMs) std::swap(fromMs, toMs);
  float s = fromMs - n.mMs;
  const float e = toMs - n.mMs;
  const float d = n.mDurationMs;
  const bool slide = n.mStartPitch != n.mEndPitch;
  // The ramp is the note's length when the slice ends inside the first 150 ms: the slice's end
  // is compared, not the length.
  const float ramp = e < kAttackMs ? d : kAttackMs;
  float sum = 0.0f;
  while (s < e) {
    float step = std::min(e - s, kFrameTimeMs);
    float w;
    // The slice may reach outside the note, since the slop brings notes in early and late. There a
    // slide weighs 1, while a level note weighs 0 before its start and 1 past its end.
    if (slide) {
      if (s < 0.0f || s > d) {
        w = 1.0f;
      } else {
        float x = 2.0f * (s / d - 0.5f) / kSlideWidth;
        // At the start x is -1 / 1.75 = -0.571, whose square gives back exactly the dip, so the
        // weight is 1 at both ends. Halfway x is 0 and the weight about 1 - 0.327 = 0.673.
        w = float((1.0 - std::pow(kSlideDip, 2.0)) + std::pow(x, 2.0));
      }
    } else {
      // The attack rises with a square root: a quarter of the way up the ramp the weight is
      // already 0.5.
      w = s < 0.0f ? 0.0f : s < ramp ? std::sqrt(s / ramp) : 1.0f;
    }
    sum += w * step;
    float next = s + step;
    if (!(next > s)) break;  // far from zero a step can vanish in the rounding
    s = next;
  }
  return sum;
}

void VocalPart::GetNoteRange(float ms, int& first, int& end) const {
  // The range is half open; with no note in reach both stay -1, so a loop from first to end does
  // not run.
  first = end = -1;
  const int count = NumNotes();
  if (count == 0) return;
  const float early = ms - mSlop, late = ms + mSlop;
  // The cursor is only a starting point: the search steps back to a note starting by the early
  // edge, then forward to the late one. This relies on the notes being in order of start. With a
  // slop of 100 at 1000 ms, a note from 850 to 950 is in reach and one starting at 1150 ends the
  // search.
  int i = std::min(mNoteCursor, count - 1);
  while (i > 0 && Note(i).mMs > early) i--;
  for (; i < count; i++) {
    const VocalNote& n = Note(i);
    if (n.mMs > late) break;
    if (n.EndMs() >= early) {
      if (first == -1) first = i;
      end = i + 1;
    }
  }
}

bool VocalPart::NearNote(float ms) const {
  int first, end;
  GetNoteRange(ms, first, end);
  return first < end;
}

float VocalPart::GetSloppyPitch(float ms, int note, float pitch) const {
  const VocalNote& n = Note(note);
  auto at = [&n](float t) {
    // Held between 0 and 1: before the note its start pitch counts, after it the end pitch.
    float f = n.mDurationMs > 0.0f ? std::max(0.0f, std::min(t, n.EndMs()) - n.mMs) / n.mDurationMs : 0.0f;
    return f * float(n.mEndPitch) + (1.0f - f) * float(n.mStartPitch);
  };
  // A slide gives a band of pitches, not one. For 60 to 64 over 400 ms with a slop of 100, the
  // band 200 ms in runs from 61 to 63: 62.4 is its own target, while 65 is measured against 63.
  const float late = at(ms + mSlop), early = at(ms - mSlop);
  // Tested both ways round, because a falling slide has its late pitch below the early one.
  if ((pitch >= early && pitch <= late) || (pitch >= late && pitch <= early)) return pitch;
  return std::fabs(late - pitch) < std::fabs(early - pitch) ? late : early;
}

float VocalPart::ScoreNote(float ms, int note, float& pitch, int& octaveShift, float& target) const {
  target = GetSloppyPitch(ms, note, pitch);
  const float diff = target - pitch;
  const float a = std::fabs(diff);
  double m = std::fmod(double(a), 12.0);
  // Distance to the nearest octave of the target: 23 semitones leave 11, which is 1 short of two
  // octaves.
  m = std::min(m, 12.0 - m);
  float d;
  if (m <= kFoldSemitones) {
    // Whole octaves, rounded. Sung 48.5 against 60 is 11.5 away and 0.5 modulo octaves, so k is 1,
    // the shift +1 and the pitch becomes 60.5.
    int k = int(a / 12.0f + 0.5f);
    int direction = diff > 0.0f ? 1 : -1;
    octaveShift = k * direction;
    pitch += float(12 * k * direction);
    d = float(m);
  } else {
    // Too far from any octave of the target: pitch and shift stay as the caller gave them, and the
    // full distance is scored.
    d = diff;
  }
  float score = 0.0f;
  if (std::fabs(d) <= mPitchMargin) {
    // 0.1^((d / margin)^2): 1 on the target, 0.1 at the margin. A margin of 0 scores the target alone.
    score = d == 0.0f ? 1.0f : float(std::exp(-double(d) * double(d) / double(mPitchFalloff)));
    if (score < kLowestScore) score = 0.0f;
  }
  // A slice without weight earns no hit however good the pitch, for example one wholly before a
  // level note's start.
  if (GetNoteSliceWeight(mLastPollMs, ms, note) == 0.0f) score = 0.0f;
  return score;
}

float VocalPart::GetBestHit(float ms, int first, int end, float& pitch, float, int& octaveShift, float, int& bestNote,
                            float& bestTarget) const {
  float best = 0.0f;
  bestNote = -1;
  const float p0 = pitch;
  // A pitch of 0 is silence: no note is tried, bestNote stays -1 and the hit is 0.
  for (int i = first; i < end && pitch != 0.0f; i++) {
    if (Note(i).mUnpitched) continue;
    // Each note is tried from the pitch as sung, because ScoreNote may move its copy by octaves.
    float p = p0, target = 0.0f;
    int shift = octaveShift;
    float score = ScoreNote(ms, i, p, shift, target);
    // On a tie the later note wins. Starting from 0, this also picks a note when every score is 0,
    // so CalculateScore can still work out the points that were possible.
    if (score >= best) {
      pitch = p;
      best = score;
      bestNote = i;
      bestTarget = target;
      octaveShift = shift;
    }
  }
  return best;
}

void VocalPart::CalculateScore(float ms, int note, float hit, VocalScoreCache& cache) const {
  // Without a note the point fields of the cache are left as they were.
  if (note == -1) return;
  const VocalNote& n = Note(note);
  const float w = GetNoteSliceWeight(mLastPollMs, ms, note);
  float mult;
  if (!n.mUnpitched) {
    mult = mPitchedHitMultiplier;
  } else {
    mult = mUnpitchedHitMultiplier;
    if (n.mCaret) mult *= mEasyUnpitchedMultiplier;
  }
  if (n.mDurationMs < mShortNoteThresholdMs) mult *= mShortNoteMultiplier;
  const float raw = mult * (hit * w);
  cache.mRawFramePoints = raw;
  float points = raw;
  // Only the part that fits under the cap counts: with 95 points, a cap of 100 and a raw 10, the
  // frame earns 5, while mRawFramePoints keeps the 10.
  if (mPhrasePoints + raw > mPhraseCap) points = mPhraseCap - mPhrasePoints;
  cache.mFramePoints = points;
  const float limit = std::min(mPhraseMaximum, mPhraseCap);
  // What a perfect hit would have added in this slice, held to the phrase's maximum as well as its
  // cap and never below 0.
  cache.mPossibleFramePoints = std::max(0.0f, std::min(limit, mPhrasePoints + w * mult) - mPhrasePoints);
}

void VocalPart::ScoreSinger(float ms, float pitch, float, float, int octaveOffset, VocalScoreCache& cache,
                            int& octaveOut) const {
  int first, end;
  GetNoteRange(ms, first, end);
  cache.mPhraseLimit = std::min(mPhraseMaximum, mPhraseCap);
  // Silence where the list has no pitch to sing counts as full quality, but returns before any
  // points are worked out.
  if (pitch == 0.0f && (!mNoteList || mNoteList->PitchAt(ms) == 0.0f)) {
    cache.mHitQuality = 1.0f;
    octaveOut = octaveOffset;
    return;
  }
  int shift = octaveOffset, bestNote = -1;
  float p = pitch, target = 0.0f;
  float best = GetBestHit(ms, first, end, p, 0.0f, shift, 0.0f, bestNote, target);
  octaveOut = shift;
  cache.mHitQuality = best;
  CalculateScore(ms, bestNote, best, cache);
}

bool VocalPart::CouldScoreAgainstPart(float ms, float pitch, float tolerance, float& target) const {
  int first, end;
  GetNoteRange(ms, first, end);
  for (int i = first; i < end; i++) {
    float sloppy = GetSloppyPitch(ms, i, pitch);
    // The first note in reach that fits is taken, not the nearest. Octaves are not folded here: a
    // sung 48 misses a level 60 unless the tolerance is above 12.
    if (std::fabs(sloppy - pitch) < tolerance) {
      target = sloppy;
      return true;
    }
  }
  target = 0.0f;
  return false;
}

void VocalPart::AddSingerCandidate(Singer* singer, float score) {
  // The first candidate is taken whatever its score, so the FLT_MAX left by ClearSingerCandidates
  // is not compared against. On a tie the earlier singer stays.
  if (!mBestCandidate || score > mBestCandidateScore) {
    mBestCandidate = singer;
    mBestCandidateScore = score;
  }
}

void VocalPart::ClearSingerCandidates() {
  mBestCandidate = nullptr;
  mBestCandidateScore = FLT_MAX;
}
