// GemPlayer: solos. A solo section pays a bonus by the share of its notes hit. The share is kept
// as running counts over the solo the player is in: the solo is walked once when it is first
// asked about, and every judgement of one of its gems then moves the counts, so a long solo costs
// no more per hit than a short one. Each gem keeps two bits of its state saying what the counts
// already hold of it.
#include "bandobjects/BandTrack.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/Zora.h"
#include "math/TimeConversion.h"
#include "script/Msg.h"
#include "songdata/GameGemInfo.h"
#include "track/TrackPanel.h"

namespace {
// The phrase of the type around the tick, held to the practice sections while the mode has
// them; for a solo the tick must still lie inside it.
bool GetPhraseExtents(BeatmatchPhraseType type, int track, int tick, int& start, int& end) {
  start = end = -1;
  if (!TheSongDB) return false;
  bool inside = TheSongDB->GetPhraseExtents(type, track, tick, start, end);
  if (inside && TheGameMode && TheGameMode->HasSongSections() && TheGameConfig) {
    int first, last, s, e;
    TheGameConfig->GetPracticeSections(first, last);
    TheGameConfig->GetSectionBoundsTick(first, s, e);
    start = std::max(start, s);
    TheGameConfig->GetSectionBoundsTick(last, s, e);
    end = std::min(end, e);
    if (type == kSoloPhrase) inside = start <= tick && tick < end;
  }
  return inside;
}

bool SeparateParts() { return TheGameMode && TheGameMode->SeparateParts(); }
}  // namespace

void GemPlayer::CheckSolo(float ms) {
  static const Symbol kSendSoloStart("send_solo_start");
  int start, end;
  bool inside = GetPhraseExtents(kSoloPhrase, mTrack, TruncateTick(MsToTick(ms)), start, end);
  if (inside == (mSoloStartTick >= 0)) return;
  if (inside) {
    if (mEnabledState != kPlayerEnabled) {
      mSoloForfeited = true;
    } else if (!IsNet() && !mInSolo) {
      LocalSoloStart();
      SendType(Message(kSendSoloStart));
    }
    mInSolo = true;
    mSoloStartTick = start;
    return;
  }
  // The solo stays open until its last gem is judged, which may be after its end.
  if (!mSoloFullyJudged) return;
  if (!mSoloForfeited) SoloEnd();
  mSoloForfeited = false;
  mInSolo = false;
  mSoloStartTick = -1;
}

bool GemPlayer::CountsForSolo(int gem) const { return !SeparateParts() || Gem(gem).PlayableBy(GetSlot()); }

bool GemPlayer::PlayedBySelf(int gem) const {
  if (GemState(gem) & kGemIgnored) return true;
  const GameGemInfoList* played = TheSongDB->GetGemInfos(mTrack, GetUserGuid());
  return played && gem < played->NumGems() && (*played)[gem] != 0;
}

// What the counts hold of a gem catches up with its state: once judged, once hit (or ignored).
void GemPlayer::CountSoloGem(int gem) {
  uint8_t& state = mGemStates[size_t(gem)];
  if (!CountsForSolo(gem)) return;
  if (!(state & kSoloCountedJudged) && (state & kGemJudged)) {
    state |= kSoloCountedJudged;
    mSolo.mUnjudged--;
  }
  if (!(state & kSoloCountedHit) && PlayedBySelf(gem)) {
    state |= kSoloCountedHit;
    mSolo.mHits++;
  }
}

void GemPlayer::FollowSolo(int start, int end) {
  mSolo = SoloCount();
  mSolo.mStart = start;
  mSolo.mEnd = end;
  const GameGemList* gems = TheSongDB->GetGemList(mTrack);
  int first = gems ? gems->ClosestMarkerIdxAtOrAfterTick(start) : -1;
  if (first < 0) first = NumGems();
  int last = first;
  while (last < NumGems() && size_t(last) < mGemStates.size() && Gem(last).GetTick() < end) last++;
  mSolo.mFirstGem = first;
  mSolo.mEndGem = last;
  for (int g = first; g < last; g++) {
    mSoloGemsWalked++;
    mGemStates[size_t(g)] &= uint8_t(~(kSoloCountedJudged | kSoloCountedHit));
    if (!CountsForSolo(g)) continue;
    mSolo.mCount++;
    mSolo.mUnjudged++;
    CountSoloGem(g);
  }
}

bool GemPlayer::GetSoloData(int tick, float& percent, int& count) {
  percent = 0;
  count = 0;
  int start, end;
  if (!GetPhraseExtents(kSoloPhrase, mTrack, tick, start, end)) return false;
  if (start != mSolo.mStart || end != mSolo.mEnd) FollowSolo(start, end);
  mSoloFullyJudged = mSolo.mUnjudged == 0;
  count = mSolo.mCount;
  percent = count > 0 ? 100.0f * float(mSolo.mHits) / float(count) : 0.0f;
  return true;
}

void GemPlayer::HandleSoloGem(int gem, bool hit, float ms, bool soloButtons) {
  static const Symbol kSendSoloStart("send_solo_start"), kSendSoloHit("send_solo_hit");
  if (IsNet() || !TheSongDB || gem < 0 || gem >= NumGems()) return;
  if (!TheSongDB->IsInPhrase(kSoloPhrase, mTrack, gem)) return;
  float percent;
  int count;
  GetSoloData(Gem(gem).GetTick(), percent, count);
  if (mSoloForfeited) return;
  if (!mInSolo) {
    // A solo under way when it began for this player: it starts late, with its first hit. Its
    // first gem may be judged in the frame it begins, before the frame's solo check: a player out
    // then does not start it.
    if (percent == 0 || mSoloFullyJudged || mEnabledState != kPlayerEnabled) return;
    LocalSoloStart();
    SendType(Message(kSendSoloStart));
  }
  mSoloButtonsOnly = mSoloButtonsOnly && soloButtons;
  if (hit) {
    LocalSoloHit(int(percent));
    SendType(Message(kSendSoloHit, int(percent)));
  }
}

void GemPlayer::LocalSoloStart() {
  if (mEnabledState == kPlayerDisconnected) return;
  if (mBand && mBand->MainPerformer()->IsGameOver()) return;
  mInSolo = true;
  mSoloButtonsOnly = true;
  mSoloFullyJudged = false;
  if (BandTrack* track = GetBandTrack()) track->SoloStart();
}

void GemPlayer::LocalSoloHit(int percent) {
  if (BandTrack* track = GetBandTrack()) track->SoloHit(percent);
}

void GemPlayer::SoloEnd() {
  static const Symbol kSendSoloEnd("send_solo_end");
  float percent;
  int count;
  GetSoloData(mSoloStartTick, percent, count);
  LocalSoloEnd(int(percent), count);
  SendType(Message(kSendSoloEnd, int(percent), count));
}

void GemPlayer::LocalSoloEnd(int percent, int count) {
  static const Symbol kGuitar("guitar");
  if (!TheGameMode || !TheGameMode->HasTrack()) return;
  int pointsPerNote = 0;
  Symbol award;
  // The guitar's awards serve every instrument.
  if (TheScoring) TheScoring->GetSoloAward(percent, kGuitar, pointsPerNote, award);
  int bonus = pointsPerNote * count;
  if (TrackPanelDirBase* dir = GetTrackPanelDir()) dir->SoloEnd(GetBandTrack(), bonus, award);
  AddBonusPoints(bonus);
  mStats.UpdateBestSolo(percent);
  if (percent == 100 && mSoloButtonsOnly) mStats.mPerfectSoloWithSoloButtons = true;
  mInSolo = false;
  mSoloFullyJudged = false;
  mSoloButtonsOnly = false;
}
