// VocalPart: the phrase bookkeeping. While a phrase is current the assigned singer's frame points
// add up in the phrase points, never above min(phrase maximum, phrase cap); the cap opens by
// each note's weight (times the cap growth) as the note's slop window is reached, so that no
// singer banks points ahead of the notes. At the phrase's end the share of the maximum earned
// gives the rating and the payout, and the next phrase becomes current.
#include <algorithm>

#include "gameplay/BandUser.h"
#include "gameplay/GameConfig.h"
#include "gameplay/VocalPart.h"
#include "gameplay/VocalPlayer.h"
#include "songdata/SongDB.h"

namespace {
float SongDurationMs() { return TheSongDB ? TheSongDB->GetSongDurationMs() : 0.0f; }
float PhraseEndMs(const VocalPhrase& p) { return p.mMs + p.mDurationMs; }
}  // namespace

VocalPart::PhraseMarker VocalPart::PhrasesBegin() const {
  // Without a note list both ends are null and so equal; loops over the phrases then do nothing,
  // and a null current phrase compares as being at the end.
  return mNoteList ? mNoteList->Phrases().data() : nullptr;
}

VocalPart::PhraseMarker VocalPart::PhrasesEnd() const {
  return mNoteList ? mNoteList->Phrases().data() + mNoteList->Phrases().size() : nullptr;
}

void VocalPart::GetNextPhraseMarker(PhraseMarker& phrase) const {
  if (phrase != PhrasesEnd()) ++phrase;
}

bool VocalPart::PreviousNoteOverlaps(const VocalPhrase& phrase) const {
  // The first note may equal NumNotes() for a phrase behind the last note, since only the note
  // before it is read. A note that ends exactly at the phrase's start does not overlap.
  int first = phrase.mFirstNote;
  return first > 0 && first <= NumNotes() && Note(first - 1).EndMs() > phrase.mMs;
}

// ---- Points ---------------------------------------------------------------------------------

void VocalPart::AddPhrasePoints(float points) {
  const float old = mPhrasePoints;
  mPhrasePoints = std::min(std::min(mPhraseMaximum, mPhraseCap), old + points);
  // The bonus grows only by points that got past the cap. With 290 points held, a cap of 300 and
  // 30 more coming in, 10 count; at an energy multiplier of 2 the bonus gains those 10, at 1
  // nothing.
  mEnergyBonusPoints += (mPhrasePoints - old) * float(mOwner->EnergyMultiplier() - 1);
}

void VocalPart::LocalDeployBandEnergy() {
  if (mInFreestyleSection) mDeployedInSection = true;
}

// ---- The frame ------------------------------------------------------------------------------

void VocalPart::Poll(float ms, const SongPos&) {
  static const std::vector<FreestyleSection> kNoSections;
  const std::vector<FreestyleSection>& sections = mNoteList ? mNoteList->FreestyleSections() : kNoSections;
  while (mFreestyleCursor < int(sections.size()) && sections[size_t(mFreestyleCursor)].second < ms) mFreestyleCursor++;
  bool inSection = false;
  // Freestyle sections count only while the player could use or is using one. Past the last phrase
  // the whole rest of the song counts; before that, a section covers its start but not its end.
  if (mOwner->CanDeployStarPower() || mOwner->InCoda() || mOwner->IsDeployingBandEnergy()) {
    inSection = mCurrentPhrase == PhrasesEnd();
    if (mFreestyleCursor < int(sections.size())) {
      const FreestyleSection& s = sections[size_t(mFreestyleCursor)];
      if (s.first <= ms && ms < s.second) inSection = true;
    }
  }
  if (inSection) {
    mInFreestyleSection = true;
  } else {
    // Leaving the section also forgets the deployment, so the flag set by LocalDeployBandEnergy
    // lasts no longer than the section it was made in.
    mInFreestyleSection = mDeployedInSection = false;
  }
  mFrameMatchType = mInFreestyleSection ? kMatchFreestyle : kMatchPitched;

  int first, end;
  GetNoteRange(ms, first, end);
  if (mCurrentPhrase != PhrasesEnd()) {
    // The cursor moves past each note as its weight is added, so repeated frames open the cap once
    // per note: a weight of 400 at a growth of 1.5 adds 600. Stopping at the phrase's last note
    // keeps the next phrase's weights for its own cap. With no note in reach the end is -1 and
    // nothing opens.
    while (mCapCursor < end && mCapCursor < mCurrentPhrase->mEndNote) {
      mPhraseCap += mCapGrowth * mNoteWeights[size_t(mCapCursor)];
      mCapCursor++;
    }
  }
  if (first >= 0 && first < end) {
    bool allUnpitched = true;
    for (int i = first; i < std::min(end, NumNotes()); i++) allUnpitched = allUnpitched && Note(i).mUnpitched;
    // This comes after the freestyle choice and overrides it. A single pitched note in reach is
    // enough to keep the earlier match type.
    if (allUnpitched) mFrameMatchType = kMatchUnpitched;
  }
  UpdateSmoothScore();
}

void VocalPart::UpdateSmoothScore() {
  if (!mSmoothUpdates || !(mPhraseMaximum > 0.0f) || !(mPhrasePoints > mSmoothedPointsSent)) return;
  const float v = std::min(mPhrasePoints, mPhraseMaximum);
  // Only the growth since the last payment is paid. With a phrase value of 1000, a maximum of 500
  // and points up from 100 to 150, the player gets 1000 * 50 / 500 = 100. The test above keeps a
  // zero maximum out of the division.
  mOwner->AddPoints(float(mPhraseValue) * (v - mSmoothedPointsSent) / mPhraseMaximum, true, true, true);
  mSmoothedPointsSent = std::min(mPhraseMaximum, mPhrasePoints);
}

void VocalPart::AfterPoll(float ms) {
  int first, end;
  GetNoteRange(ms, first, end);
  // GetNoteRange gives -1 when no note is in reach; the cursor is kept at 0 or above so that it
  // remains usable as an index.
  mNoteCursor = std::max(first, 0);
  mLastPollMs = ms;
}

// ---- Phrases --------------------------------------------------------------------------------

void VocalPart::ResetScoring() { mPhraseMaximum = CalcPhraseScoreMax(mCurrentPhrase); }

float VocalPart::CalcPhraseScoreMax(const PhraseMarker& phrase) const {
  if (!phrase || phrase == PhrasesEnd()) return 0.0f;
  if (mOwner->SeparateParts() && !phrase->PlayableBy(mOwner->GetSlot())) return 0.0f;
  int first = std::max(phrase->mFirstNote, 0);
  // The loop starts one note early when that note still sounds, so its tail counts towards this
  // phrase.
  if (PreviousNoteOverlaps(*phrase)) first--;
  const float start = phrase->mMs, end = PhraseEndMs(*phrase);
  const int last = std::min(phrase->mEndNote, NumNotes());
  float sum = 0.0f;
  for (int i = first; i < last; i++) {
    const VocalNote& n = Note(i);
    if (n.mUnpitched || !(n.mDurationMs > 0.0f)) continue;
    // A note counts by the share of its length inside the phrase: one of 400 ms with 100 ms inside
    // adds a quarter of its weight. Unpitched notes add nothing, so a phrase of only those has a
    // maximum of 0 and is neither rated nor paid.
    float inside = std::min(end, n.EndMs()) - std::max(n.mMs, start);
    sum += inside / n.mDurationMs * mNoteWeights[size_t(i)];
  }
  return sum;
}

bool VocalPart::AtPhraseEnd(float ms) const {
  return mCurrentPhrase && mCurrentPhrase != PhrasesEnd() && ms > PhraseEndMs(*mCurrentPhrase);
}

void VocalPart::HandlePhraseEnd(int& rating, float& nextPhraseEnd, float& followingPhraseEnd, int& phrasePoints,
                                float) {
  // These results stand for a phrase that is not rated and for phrases that do not exist: the
  // caller then gets a rating of -1 and the song's end as the phrase end.
  rating = -1;
  phrasePoints = 0;
  nextPhraseEnd = followingPhraseEnd = SongDurationMs();
  if (!mNoteList) return;
  PhraseMarker next = mCurrentPhrase;
  GetNextPhraseMarker(next);
  const bool hasNext = next != PhrasesEnd();
  if (hasNext) {
    nextPhraseEnd = PhraseEndMs(*next);
    PhraseMarker following = next;
    GetNextPhraseMarker(following);
    if (following != PhrasesEnd()) followingPhraseEnd = PhraseEndMs(*following);
  }

  if (mCurrentPhrase != PhrasesEnd() && mOwner->GetEnabledState() == 0 &&
      mCurrentPhrase->mMs >= mOwner->ReturnTime() && mPhraseMaximum != 0.0f) {
    rating = mOwner->CalculatePhraseRating(mPhrasePoints / mPhraseMaximum);
    if (!mSmoothUpdates) {
      const float scale = float(mPhraseValue) * mPhraseScoreMultiplier;
      // Base and bonus are rounded separately, then multiplied. With a value of 1000, a multiplier
      // of 1, 300 points of 400 and a bonus of 100, they are 750 and 250; an individual multiplier
      // of 2 pays 2000.
      int base = int(scale * mPhrasePoints / mPhraseMaximum + 0.5f);
      int bonus = int(scale * mEnergyBonusPoints / mPhraseMaximum + 0.5f);
      if (base > 0 || bonus > 0) {
        float points = float(mOwner->GetIndividualMultiplier() * (base + bonus));
        mOwner->AddPoints(points, false, false, true);
      }
    }
    // Poll pays before the frame's singers are scored, so points added after it are still unpaid
    // here. This must run before the points are cleared below.
    UpdateSmoothScore();
  }

  mSpotlightPhrase = -1;
  if (hasNext && next->mHasPitchedNotes && next->mFirstNote >= 0 && next->mFirstNote < NumNotes() && TheSongDB) {
    // The track the game configuration gives the player's band user (a player without one: its own).
    const BandUser* user = mOwner->GetUser();
    int track = user && TheGameConfig ? TheGameConfig->GetTrackNum(user->GetUserGuid()) : mOwner->GetTrackNum();
    mSpotlightPhrase = TheSongDB->GetCommonPhraseID(track, Note(next->mFirstNote).mTick);
  }

  // The meter is read while the phrase's points and maximum still stand. Phrases with a maximum of
  // 0 are not counted, so they do not lower the average.
  if (mOwner->InSection() && mPhraseMaximum > 0.0f) {
    mMeterSum += FramePhraseMeterFrac();
    mMeterCount++;
  }

  phrasePoints = int(mPhrasePoints);
  mPhrasePoints = mEnergyBonusPoints = mSmoothedPointsSent = mPhraseCap = 0.0f;

  if (hasNext) {
    // A note that sounds into the next phrase opens its cap again there.
    if (PreviousNoteOverlaps(*next) && mCapCursor > 0) mCapCursor--;
    if (mOwner->SeparateParts() && !next->PlayableBy(mOwner->GetSlot())) {
      mPhraseMaximum = 0.0f;
    } else {
      mPhraseMaximum = CalcPhraseScoreMax(next);
    }
  } else {
    mPhraseMaximum = 0.0f;
  }
  mCurrentPhrase = next;
}

// ---- Queries --------------------------------------------------------------------------------

bool VocalPart::IsEmptyPhrase(const PhraseMarker& phrase) const {
  // A phrase with neither tambourine nor pitched notes is empty even if it has spoken ones, unless
  // a note from before sounds into it.
  if (!phrase || phrase == PhrasesEnd()) return true;
  if (phrase->mTambourine || phrase->mHasPitchedNotes) return false;
  return !PreviousNoteOverlaps(*phrase);
}

bool VocalPart::InPlayablePhrase() const {
  return !(mOwner->SeparateParts() && mCurrentPhrase && mCurrentPhrase != PhrasesEnd() &&
           !mCurrentPhrase->PlayableBy(mOwner->GetSlot()));
}

bool VocalPart::InTambourinePhrase() const {
  return mCurrentPhrase && mCurrentPhrase != PhrasesEnd() && mCurrentPhrase->mTambourine;
}

int VocalPart::CalculateRemainingTambourineTicks() const {
  if (!mCurrentPhrase || mCurrentPhrase == PhrasesEnd()) return 0;
  // The current phrase counts with its full length, not what is left of it, and whether or not it
  // is a tambourine phrase. The run of tambourine phrases directly behind it is added: 480 and 480
  // ticks make 960.
  int ticks = mCurrentPhrase->mDurationTicks;
  for (PhraseMarker p = mCurrentPhrase + 1; p != PhrasesEnd() && p->mTambourine; ++p) ticks += p->mDurationTicks;
  return ticks;
}

const std::vector<int>& VocalPart::TambourineGems() const {
  static const std::vector<int> kNone;
  return mNoteList ? mNoteList->TambourineGems() : kNone;
}

int VocalPart::NumPracticePhrases(const std::vector<VocalPhrase>& phrases) const {
  return mNoteList ? mNoteList->GetNumPracticePhrases(phrases) : 0;
}

float VocalPart::FramePhraseMeterFrac() const {
  if (mOwner->IsNet()) return mRemotePhraseMeterFrac;
  if (mPhraseMaximum == 0.0f) return 0.0f;
  // ForcePhrasePointDelta adds points without regard to the cap, so the share can leave the range
  // 0 to 1 before the clamp.
  return std::clamp(mPhrasePoints / mPhraseMaximum, 0.0f, 1.0f);
}

bool VocalPart::FramePhraseMeterFracSorter(const VocalPart* a, const VocalPart* b) {
  // The fullest meter sorts first. The comparison must stay strict, as standard sorting requires
  // equal elements to compare false.
  return a->FramePhraseMeterFrac() > b->FramePhraseMeterFrac();
}

float VocalPart::GetOverallPartHitPercentage() const {
  return mMeterCount == 0 ? 0.0f : mMeterSum / float(mMeterCount);
}

float VocalPart::GetPartHitPercentage(const std::vector<VocalPhrase>& phrases, int, int) const {
  if (mMeterCount == 0) return 0.0f;
  int n = NumPracticePhrases(phrases);
  // Dividing by the practice phrases, not by those counted so far, makes phrases not yet reached
  // count as 0. A meter sum of 3 over 4 counted phrases is 0.75 overall, but 0.5 here with 6
  // practice phrases.
  return n == 0 ? 0.0f : mMeterSum / float(n);
}

// ---- Restart and jump -----------------------------------------------------------------------

void VocalPart::ResetPhraseState() {
  mNoteCursor = mCapCursor = 0;
  mPhraseCap = mPhrasePoints = mEnergyBonusPoints = mSmoothedPointsSent = mMeterSum = 0.0f;
  mMeterCount = 0;
  mInFreestyleSection = mDeployedInSection = false;
  mRemotePhraseMeterFrac = 0.0f;
}

void VocalPart::Restart() {
  mLastPollMs = 0.0f;
  ResetPhraseState();
  CalcNoteWeights();
  if (mNoteList) {
    mCurrentPhrase = PhrasesBegin();
    mPhraseMaximum = 0.0f;
    mSpotlightPhrase = -1;
    mFreestyleCursor = 0;
  }
}

void VocalPart::Jump(float ms, bool) {
  ResetPhraseState();
  mLastPollMs = ms;
  if (!mNoteList) return;
  // A phrase that ends exactly at the target time stays current, matching AtPhraseEnd, which waits
  // until the time is past the end.
  mCurrentPhrase = PhrasesBegin();
  while (mCurrentPhrase != PhrasesEnd() && PhraseEndMs(*mCurrentPhrase) < ms) ++mCurrentPhrase;
  const std::vector<FreestyleSection>& sections = mNoteList->FreestyleSections();
  mFreestyleCursor = 0;
  while (mFreestyleCursor < int(sections.size()) && sections[size_t(mFreestyleCursor)].second < ms) mFreestyleCursor++;
  mSpotlightPhrase = -1;
}
