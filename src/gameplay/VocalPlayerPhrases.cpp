// VocalPlayer: the end of a phrase, settled for every part at once: each part's multiplier by how
// full its meter is, each part's rating and points, the player's best rating (raised to 5 or 6
// when two or three parts rated 4 or more), the crowd and the phrase streak, the harmony
// statistics, the next phrase's tambourine, the track's feedback and the relays. Also the rating
// function, the energy rules and the percentages the menus and practice ask for.
#include <algorithm>

#include "bandobjects/BandTrack.h"
#include "gameplay/BandUser.h"
#include "gameplay/CommonPhraseCapturer.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/GameMode.h"
#include "gameplay/Singer.h"
#include "gameplay/VocalPlayer.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "songdata/MasterAudio.h"
#include "songdata/SongDB.h"
#include "track/VocalTrack.h"

namespace {
// A phrase rated this high was sung well.
constexpr int kGoodRating = 4;
}  // namespace

// Scans from the highest entry down and returns the first index whose threshold the fraction
// exceeds; entry 0 is never read. The test is strict: with 0.3, 0.6 and 0.9 in entries 1 to 3, a
// fraction of 0.7 rates 2, while exactly 0.6 rates 1. A missing threshold array rates 0.
int VocalPlayer::CalculatePhraseRating(float fraction) const {
  if (!mRatingThresholds) return 0;
  for (int i = mRatingThresholds->Size() - 1; i >= 1; i--) {
    if (fraction > mRatingThresholds->Float(i)) return i;
  }
  return 0;
}

// Takes from one part what it gives to the other, so the sum over both stays the same. An index
// that has no part is skipped.
void VocalPlayer::SwapAmbiguousPoints(float points, int fromPart, int toPart) {
  if (VocalPart* from = GetPart(fromPart)) from->ForcePhrasePointDelta(-points);
  if (VocalPart* to = GetPart(toPart)) to->ForcePhrasePointDelta(points);
}

// The first part in order with a spotlight phrase decides; -1 means that no part has one.
int VocalPlayer::GetSpotlightPhraseID() const {
  for (const VocalPart* p : mParts) {
    if (p->GetSpotlightPhrase() != -1) return p->GetSpotlightPhrase();
  }
  return -1;
}

// One part with something to sing is enough for false; a player without parts counts as being in
// an empty phrase.
bool VocalPlayer::InEmptyPhrase() const {
  for (const VocalPart* p : mParts) {
    if (!p->InEmptyPhrase()) return false;
  }
  return true;
}

// The order matters: multipliers are set and the ending phrase's values are read first, then each
// part ends its phrase, then the singers, statistics, crowd and track get the totals. A mode
// without a track leaves before anything has changed.
void VocalPlayer::HandlePhraseEnd(float t) {
  static const Symbol kSendScorePhrase("send_score_phrase"), kPhraseOver("send_vocal_phrase_over"),
      kPhraseEnd("phrase_end"), kPhraseRating("phrase_rating");
  if (TheGameMode && !TheGameMode->HasTrack()) return;
  const int numParts = NumParts();

  // The fullest meter gets the first multiplier; a sort of at most three, stable.
  VocalPart* sorted[kMaxParts];
  // An insertion sort: each part moves ahead of the ones it beats. Fills of 0.2, 0.9 and 0.5 give
  // the order part 1, part 2, part 0. mParts itself keeps its order, which the loops below use as
  // the part index.
  for (int i = 0; i < numParts; i++) {
    VocalPart* p = mParts[size_t(i)];
    int at = i;
    while (at > 0 && VocalPart::FramePhraseMeterFracSorter(p, sorted[at - 1])) {
      sorted[at] = sorted[at - 1];
      at--;
    }
    sorted[at] = p;
  }
  for (int i = 0; i < numParts; i++) {
    // Rank i reads entry i + 1, so entry 0 is skipped. A list that is too short gives 1.0 with a
    // notice; no list at all gives 1.0 silently.
    const bool has = mPartScoreMultipliers && i + 1 < mPartScoreMultipliers->Size();
    if (!has && mPartScoreMultipliers) {
      TheDebug.Notify(kNoticeGame, "(scoring vocals part_score_multiplier) has no entry %d; the part scores as 1.0",
                      i + 1);
    }
    sorted[i]->SetPhraseScoreMultiplier(has ? mPartScoreMultipliers->Float(i + 1) : 1.0f);
  }

  // Read before the parts end their phrases, so that it names the phrase that is ending; it is
  // used only after the loop.
  const int spotlight = GetSpotlightPhraseID();
  // -1 stands for "no part counted", since 0 is a real fill and a real rating.
  float bestFill = -1.0f;
  int bestRating = -1;
  // Kept before the count is rebuilt: the old value belongs to the phrase that ended, and the loop
  // counts anew for the one that follows.
  const int previouslyScored = mPartsScored;
  mPartsScored = 0;
  int points = 0, high = 0;
  float maxima[kMaxParts] = {};
  int sung[kMaxParts] = {0, 0, 0};
  float nextEnd = 0.0f, afterNextEnd = 0.0f;
  for (int i = 0; i < numParts; i++) {
    VocalPart* part = mParts[size_t(i)];
    // The maximum and the fill are taken before this part's HandlePhraseEnd, so that they describe
    // the ended phrase; the maxima wait here for the singers.
    maxima[i] = part->PhraseMaximum();
    const float fill = FramePhraseMeterFrac(i);
    if (!part->InEmptyPhrase() && part->InPlayablePhrase() && mInSection && part->ScoringEnabled()) {
      bestFill = std::max(bestFill, fill);
    }
    int rating, partPoints;
    // Rating and points are filled in separately for each part, but nextEnd and afterNextEnd are
    // shared, so the values left after the last part are the ones that reach the track.
    part->HandlePhraseEnd(rating, nextEnd, afterNextEnd, partPoints, t);
    // Nearly the same test as before the call, but now it looks at the part after its phrase has
    // ended. It fills the meter flags and the count that the next phrase end will judge harmony
    // by.
    if (!part->InEmptyPhrase() && part->InPlayablePhrase() && part->ScoringEnabled()) {
      sung[i] = 1;
      mPartsScored++;
    }
    points += partPoints;
    if (rating > bestRating && mInSection && part->ScoringEnabled()) bestRating = rating;
    if (rating >= kGoodRating) high++;
    if (size_t(i) < mStats.mVocalPartPercentages.size()) {
      mStats.mVocalPartPercentages[size_t(i)] = part->GetOverallPartHitPercentage();
    }
  }
  // A phrase in which no part counted adds to neither the sum nor the count; an empty meter on a
  // counting part adds 0 and still counts.
  if (bestFill >= 0.0f) {
    mMeterSum += bestFill;
    mMeterCount++;
  }
  // Runs after the loop over the parts because each singer is given the maxima of all of them at
  // once.
  for (int s = 0; s < NumSingers(); s++) {
    Singer* singer = mSingers[size_t(s)];
    singer->HandlePhraseEnd(t, maxima, numParts);
    for (int i = 0; i < numParts; i++) mStats.SetSingerPartPercentage(s, i, singer->GetPartPercentage(i));
  }

  // Harmony is judged on the parts that sang the phrase that ended, as counted when it began.
  if (previouslyScored >= 2) {
    // A phrase sung by three parts counts in both the double and the triple totals; with two of
    // them rated 4 or more it is a double hit but not a triple one.
    mStats.mDoubleHarmonyTotal++;
    if (high >= 2) mStats.mDoubleHarmonyHit++;
  }
  if (previouslyScored == 3) {
    mStats.mTripleHarmonyTotal++;
    if (high == 3) mStats.mTripleHarmonyHit++;
  }
  // Two high parts give 2 + 3 = 5 and three give 6. With one or none the best rating from the loop
  // stands.
  if (high > 1) bestRating = high + 3;
  // Capped at 4, because UpdateCrowdMeter multiplies by 0.25 and 4 already gives the full 1.0.
  // With -1 neither the crowd nor the streak changes.
  if (bestRating != -1) UpdateCrowdMeter(std::min(bestRating, kGoodRating));
  // The lead part alone decides, and it is asked after its phrase has ended. Passing false here is
  // also what closes a section and pays its award.
  SetTambourine(!mParts.empty() && mParts[0]->InTambourinePhrase());
  const bool spotlightSuccess = spotlight != -1 && bestRating >= kGoodRating;

  if (mVocalTrack) {
    mVocalTrack->OnPhraseComplete(nextEnd, afterNextEnd, points);
    // Only the local player shows its own result and sends it on; the message carries the same
    // three values that RemoteScorePhrase takes, with the part flags packed into one int.
    if (!IsNet()) {
      LocalScorePhrase(bestRating, sung, spotlightSuccess);
      HandleType(Message(kSendScorePhrase, bestRating, PackBools(sung, kMaxParts), int(spotlightSuccess)));
    }
  }
  HandleType(Message(kPhraseOver));
  Handle(Message(kPhraseEnd), false);
  // The section is tested again because two high parts raise the rating whether or not the player
  // is in the section.
  if (mInSection && bestRating != -1) Handle(Message(kPhraseRating, bestRating), false);
  if (spotlightSuccess && mCapturer && mVocalTrack) {
    mCapturer->HandleVocalPhrase(this, mVocalTrack->TrackNum(), spotlight, true);
  }
}

// Maps ratings 0 to 4 onto 0.0 to 1.0, so 3 becomes 0.75. The crowd is moved for a local player
// only, while the streak is kept for remote players too. A rating below 4 breaks the streak.
void VocalPlayer::UpdateCrowdMeter(int rating) {
  static const Symbol kSendUpdateCrowd("send_update_crowd");
  if (!IsNet()) {
    const float value = float(rating) * 0.25f;
    // The boost applies only when the phrase lies above the crowd's present raw rating, so it
    // never strengthens a fall.
    const float boost = value > mCrowd->GetRawRating() ? GetCrowdBoost() : 1.0f;
    mCrowd->UpdatePhrase(value, boost);
    CheckCrowdFailure();
    HandleType(Message(kSendUpdateCrowd));
  }
  if (rating >= kGoodRating) {
    BuildStreak();
    Hit();
  } else {
    EndStreak();
    BandTrack* hud = mVocalTrack ? GetBandTrack() : nullptr;
    if (hud) hud->BreakStreak(false);
  }
}

// Reads three entries of sungParts, so the caller's array must hold at least that many, with 0 for
// absent parts.
void VocalPlayer::LocalScorePhrase(int rating, const int* sungParts, bool spotlight) {
  VocalTrackDir* dir = GetVocalTrackDir();
  if (!dir) return;
  dir->ShowPhraseFeedback(rating, -1, -1, IsDeployingBandEnergy());
  dir->UpdateVocalMeters(sungParts[0] != 0, sungParts[1] != 0, sungParts[2] != 0, false);
  if (spotlight && mInSection) dir->SpotlightPhraseSuccess();
}

void VocalPlayer::RemoteScorePhrase(int rating, int packedParts, bool spotlight) {
  int flags[kPackedEntries];
  UnpackBools(packedParts, flags);
  LocalScorePhrase(rating, flags, spotlight);
}

// With separate parts, energy drains only while this player's slot is active in the song and a
// part has something to sing; slot -1 never drains. In h2h only the empty phrase matters, and in
// other modes it always drains.
bool VocalPlayer::ShouldDrainEnergy() const {
  static const Symbol kH2H("h2h");
  if (TheGameMode && TheGameMode->SeparateParts()) {
    const int slot = GetSlot();
    if (slot == -1) return false;
    return TheSongDB && TheSongDB->IsActive(PollMs(), mTrack, slot) && !InEmptyPhrase();
  }
  if (TheGameMode && TheGameMode->InMode(kH2H)) return !InEmptyPhrase();
  return true;
}

int VocalPlayer::LocalDeployBandEnergy() {
  const int saved = Player::LocalDeployBandEnergy();
  for (VocalPart* p : mParts) p->LocalDeployBandEnergy();
  return saved;
}

void VocalPlayer::LocalSetEnabledState(EnabledState state, int tick, BandUser* saver) {
  Player::LocalSetEnabledState(state, tick, saver);
  if (state == kPlayerSaved) {
    // The player comes back at the start of the first phrase from its return on.
    const float change = mEnableTime;
    if (!mParts.empty()) {
      const VocalPart* lead = mParts[0];
      // For a return time of 5000 ms and phrases starting at 4000 and 6500, the player returns at
      // 6500. If no phrase starts at or after that time, it stays as it was.
      VocalPart::PhraseMarker p = lead->GetFirstPhraseMarker();
      while (!lead->IsPhraseMarkerAtEnd(p) && p->mMs < change) lead->GetNextPhraseMarker(p);
      if (!lead->IsPhraseMarkerAtEnd(p)) mEnableTime = p->mMs;
    }
    mReturnTime = mEnableTime;
    if (mVocalTrack) mVocalTrack->RebuildHUD();
  } else if (mCapturer) {
    mCapturer->Enabled(this, mTrack, TruncateTick(MsToTick(GetSongMs())), state == kPlayerEnabled);
  }
  // A disconnected player is treated like an enabled one here; a saved player passes false until
  // its state becomes enabled.
  if (MasterAudio* audio = Audio()) audio->SetVocalState(state == kPlayerEnabled || state == kPlayerDisconnected);
}

// ---- Percentages ----------------------------------------------------------------------------

float VocalPlayer::GetHitPercentage(int part) const {
  const VocalPart* p = GetPart(part);
  return p ? p->GetOverallPartHitPercentage() : 0.0f;
}

// Part -1 asks for the best among the parts that score; a named part is answered even when its
// scoring is off. Outside the section the answer is 0.
float VocalPlayer::GetBestPercentage(int part) const {
  if (!mInSection) return 0.0f;
  if (part != -1) return GetHitPercentage(part);
  float best = 0.0f;
  for (const VocalPart* p : mParts) {
    if (p->ScoringEnabled()) best = std::max(best, p->GetOverallPartHitPercentage());
  }
  return best;
}

float VocalPlayer::GetPracticeHitPercentage(int part, int startTick, int endTick) const {
  if (mParts.empty() || !mParts[0]->NoteList()) return 0.0f;
  std::vector<VocalPhrase> phrases;
  // The lead part's phrases are the yardstick for the other parts as well, so all percentages
  // cover the same stretches of song.
  mParts[0]->NoteList()->GetPracticePhrases(phrases, startTick, endTick);
  if (part != -1) {
    const VocalPart* p = GetPart(part);
    return p ? p->GetPartHitPercentage(phrases, startTick, endTick) : 0.0f;
  }
  float best = 0.0f;
  for (const VocalPart* p : mParts) {
    if (p->ScoringEnabled()) best = std::max(best, p->GetPartHitPercentage(phrases, startTick, endTick));
  }
  return best;
}

// Counts the lead part's phrases in which the asked part has pitched notes. With a negative part,
// a phrase counts once if any of the three lists has notes in it, so notes in parts 0 and 1
// together add 1, not 2.
float VocalPlayer::GetNumPhrases(int startTick, int endTick, int part) const {
  if (mParts.empty() || !mParts[0]->NoteList() || !TheSongDB) return 0.0f;
  std::vector<VocalPhrase> phrases;
  mParts[0]->NoteList()->GetPracticePhrases(phrases, startTick, endTick);
  // The phrase's own flag covers part 0 only, so the other lists are searched over the phrase's
  // ticks; -1 means no note was found.
  auto pitchedIn = [](int list, const VocalPhrase& p) {
    const VocalNoteList* notes = TheSongDB->GetVocalNoteList(list);
    return notes && notes->HasNoteInRange(p.mTick, p.EndTick()) != -1;
  };
  int n = 0;
  for (const VocalPhrase& p : phrases) {
    if (part == 0) {
      n += p.mHasPitchedNotes;
    } else if (part > 0) {
      n += pitchedIn(part, p);
    } else {
      n += p.mHasPitchedNotes || pitchedIn(1, p) || pitchedIn(2, p);
    }
  }
  return float(n);
}

void VocalPlayer::ResetScoring() {
  int flags[kMaxParts] = {0, 0, 0};
  for (int i = 0; i < NumParts(); i++) {
    VocalPart* p = mParts[size_t(i)];
    // A part that does not score keeps flag 0, so its meter is shown as not singing.
    if (!p->ScoringEnabled()) continue;
    p->ResetScoring();
    flags[i] = !p->InEmptyPhrase() && p->InPlayablePhrase();
  }
  if (VocalTrackDir* dir = GetVocalTrackDir()) dir->UpdateVocalMeters(flags[0] != 0, flags[1] != 0, flags[2] != 0, true);
}
