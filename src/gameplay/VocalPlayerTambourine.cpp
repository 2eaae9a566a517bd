// VocalPlayer: tambourine sections, where the singer keeps the beat by tapping the microphone (a
// rise of its level after a drop) or pressing a button on each tambourine gem of the chart; the
// sound of the chart's tambourine, muted after a miss; the section's award; and the ending.
#include <algorithm>

#include "audio/Faders.h"
#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "bandobjects/BandTrack.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "gameplay/BandUser.h"
#include "gameplay/GamePanel.h"
#include "gameplay/ProfileMgr.h"
#include "gameplay/Scoring.h"
#include "gameplay/VocalPlayer.h"
#include "gameplay/Zora.h"
#include "math/TimeConversion.h"
#include "platform/JoypadMsgs.h"
#include "script/DataArray.h"
#include "script/Task.h"
#include "track/TrackPanel.h"
#include "track/VocalTrack.h"
#include "world/World.h"

namespace {
// A miss sets the fader to this level instead of stopping the sound, so the next hit brings it
// back by setting 0.0.
constexpr float kMutedDb = -96.0f;

Symbol TambourineHelp() {
  static const Symbol kHelp("tambourine");
  return kHelp;
}

Symbol TambourineTrack() {
  static const Symbol kTambourine("tambourine");
  return kTambourine;
}
}  // namespace

VocalTrackDir* VocalPlayer::GetVocalTrackDir() const { return mVocalTrack ? mVocalTrack->GetVocalTrackDir() : nullptr; }

// The player's own gems take precedence over the lead part's. mGemIndex counts in whichever list
// is returned here. The empty list is static because a reference to it leaves the function.
const std::vector<int>& VocalPlayer::TambourineGems() const {
  static const std::vector<int> kNone;
  if (!mTambourine.mOwnGems.empty()) return mTambourine.mOwnGems;
  return mParts.empty() ? kNone : mParts[0]->TambourineGems();
}

// Multiplied before the integer division, so 7 hits of 9 gems give 77 rather than 0. A section
// without gems gives 0 instead of dividing by zero.
int VocalPlayer::TambourinePercentage() const {
  const TambourineState& s = mTambourine;
  return s.mSectionGems == 0 ? 0 : 100 * s.mSectionHits / s.mSectionGems;
}

// HandlePhraseEnd calls this at each phrase end, and an unchanged state returns at once, so a
// section spanning several phrases is set up once and paid once.
void VocalPlayer::SetTambourine(bool on) {
  static const Symbol kSendSoloEnd("send_solo_end");
  if (on == InTambourinePhrase()) return;
  TambourineState& s = mTambourine;
  const std::vector<int>& gems = TambourineGems();
  if (on) {
    VocalPart::PhraseMarker phrase = CurrentPhrase();
    const int start = phrase ? phrase->mTick : 0;
    // The section covers its start tick but not its end tick. With start 960 and 1920 ticks
    // remaining, the end is 2880: gems at 960 and 1440 count, one at 2880 does not. Gems before
    // the start are skipped, so the index begins at the section's first gem.
    const int end = start + (mParts.empty() ? 0 : mParts[0]->CalculateRemainingTambourineTicks());
    while (s.mGemIndex < int(gems.size()) && gems[size_t(s.mGemIndex)] < start) s.mGemIndex++;
    s.mSectionGems = 0;
    for (int g = s.mGemIndex; g < int(gems.size()) && gems[size_t(g)] < end; g++) s.mSectionGems++;
  } else {
    PopupHelp(TambourineHelp(), false);
    if (!IsNet() && s.mSectionGems > 0) {
      // Both values are taken first, because LocalTambourineSoloEnd clears the gem count and the
      // percentage would then read 0.
      const int percent = TambourinePercentage(), hits = s.mSectionHits;
      LocalTambourineSoloEnd(percent, s.mSectionGems);
      Handle(Message(kSendSoloEnd, percent, hits), false);
    }
  }
  // Cleared only after the award has used it, and in both directions, so a new section starts from
  // no hits.
  s.mSectionHits = 0;
  // A section without gems never opens on the track display; switching off goes on to it
  // regardless.
  if (on && s.mSectionGems == 0) return;
  if (BandTrack* hud = GetBandTrack()) {
    hud->SetTambourine(on);
    if (on) hud->SoloStart();
  }
}

// Keeps the loudest reading of the frame together with its own time and microphone kind, since the
// latency depends on the kind. The first reading of a frame is taken whatever its level.
void VocalPlayer::PollTambourine(float ms, float level, bool usbMic) {
  TambourineState& s = mTambourine;
  if (!s.mFrameHeard || level > s.mFrameLevel) {
    s.mFrameMs = ms;
    s.mFrameLevel = level;
    s.mFrameUsb = usbMic;
  }
  s.mFrameHeard = true;
}

void VocalPlayer::FinishTambourineFrame() {
  TambourineState& s = mTambourine;
  if (!s.mFrameHeard) return;
  // Cleared before the section test, so a reading from outside a section is not carried into a
  // later frame.
  s.mFrameHeard = false;
  if (!InTambourinePhrase() || s.mGemIndex >= int(TambourineGems().size())) return;
  if (IsNet()) {
    CheckRemoteTambourine(s.mFrameMs);
  } else {
    CheckTambourine(s.mFrameMs, s.mFrameLevel, s.mFrameUsb);
  }
}

// Finds swings in the level with two thresholds, then deals with the current gem if its window has
// passed. The latency is subtracted in milliseconds, before the conversion to ticks.
void VocalPlayer::CheckTambourine(float ms, float level, bool usbMic) {
  TambourineState& s = mTambourine;
  const int tick = TruncateTick(MsToTick(ms - float(usbMic ? s.mLatencyUsbMs : s.mLatencyMs)));
  const bool wasRising = s.mRising;
  if (s.mRising) {
    s.mPeakLevel = std::max(s.mPeakLevel, level);
    // The peak follows the level up until it drops by more than the threshold. If the thresholds
    // were 6 down and 10 up, a peak of -10 would end below -16, and after a trough of -30 the
    // level would have to pass -20 to rise again.
    if (level < s.mPeakLevel - s.mDropThreshold) {
      s.mRising = false;
      s.mTroughLevel = level;
    }
  } else {
    s.mTroughLevel = std::min(s.mTroughLevel, level);
    if (level > s.mTroughLevel + s.mRiseThreshold) {
      s.mRising = true;
      s.mPeakLevel = level;
    }
  }
  // Only the change from falling to rising is a swing, so a long loud sound counts once.
  if (!wasRising && s.mRising) TambourineSwing(tick);

  const std::vector<int>& gems = TambourineGems();
  // Tested here as well, because the swing above may have used up the last gem.
  if (s.mGemIndex >= int(gems.size())) return;
  const int gem = s.mGemIndex;
  const int d = tick - gems[size_t(gem)];
  if (d > s.mWindowTicks) {
    TambourineFail(gem, false);
    s.mGemIndex++;
    // Compared for equality so that the help appears once, on the miss that reaches the limit, and
    // not again on each later one.
    if (++s.mMissCount == kTambourineHelpMisses) PopupHelp(TambourineHelp(), true);
  } else if (d > 0 && mAutoplay) {
    TambourineSucceed(gem);
    s.mGemIndex++;
  }
}

// Judges a swing against the current gem alone. If the window were 60 ticks and the gem at 1000, a
// swing at 930 would fail but leave the gem to be hit, 940 to 1060 would hit, and 1061 would miss
// and move on.
void VocalPlayer::TambourineSwing(int tick) {
  TambourineState& s = mTambourine;
  const std::vector<int>& gems = TambourineGems();
  if (s.mGemIndex >= int(gems.size())) return;
  const int gem = s.mGemIndex;
  const int d = tick - gems[size_t(gem)];
  if (s.mMissCount >= kTambourineHelpMisses) {
    PopupHelp(TambourineHelp(), false);
    s.mMissCount = 0;
  }
  if (d < -s.mWindowTicks) {
    TambourineFail(gem, true);  // a tap between gems
  } else if (d <= s.mWindowTicks) {
    TambourineSucceed(gem);
    s.mGemIndex++;
  } else {
    TambourineFail(gem, true);
    s.mGemIndex++;
  }
}

void VocalPlayer::TambourineSucceed(int) {
  static const Symbol kSend("send_tambourine_succeeding"), kHit("tambourine_hit");
  TambourineState& s = mTambourine;
  mTambourineFader->SetVal(0.0f);
  AddPoints(s.mGemPoints, true, false, true);
  s.mSucceeding = true;
  // Raised before the percentage is worked out, so the display and the message include this hit.
  s.mSectionHits++;
  if (BandTrack* hud = GetBandTrack()) hud->SoloHit(TambourinePercentage());
  HandleType(Message(kSend, 1, TambourinePercentage()));
  Handle(Message(kHit), false);
  // A swing has already removed the help, but an autoplay hit arrives here without one.
  if (s.mMissCount >= kTambourineHelpMisses) PopupHelp(TambourineHelp(), false);
  s.mMissCount = 0;
}

// Silences the chart's tambourine until the next success. The gem index is left to the caller,
// since a swing that came too early must not use up the gem.
void VocalPlayer::TambourineFail(int, bool) {
  static const Symbol kSend("send_tambourine_succeeding"), kMiss("tambourine_miss");
  mTambourineFader->SetVal(kMutedDb);
  mTambourine.mSucceeding = false;
  HandleType(Message(kSend, 0, TambourinePercentage()));
  Handle(Message(kMiss), false);
  CheckCrowdFailure();
}

// A remote player's swings are not judged here: the fader follows mSucceeding as each gem goes by,
// at most one gem per call.
void VocalPlayer::CheckRemoteTambourine(float ms) {
  TambourineState& s = mTambourine;
  const std::vector<int>& gems = TambourineGems();
  if (s.mGemIndex >= int(gems.size())) return;
  const int tick = TruncateTick(MsToTick(ms));
  if (tick > gems[size_t(s.mGemIndex)]) {
    mTambourineFader->SetVal(s.mSucceeding ? 0.0f : kMutedDb);
    s.mGemIndex++;
  }
}

// The bonus for a perfect run: the 100 percent award for each gem in a tambourine phrase playable
// by this slot. At an award of 50, sections of 8 and 4 gems give 400 + 200 = 600.
int VocalPlayer::ComputeTambourinePoints() const {
  if (mParts.empty() || !mParts[0]->NoteList() || !TheScoring) return 0;
  int award = 0;
  Symbol name;
  TheScoring->GetSoloAward(100, TambourineTrack(), award, name);
  const std::vector<VocalPhrase>& phrases = mParts[0]->NoteList()->Phrases();
  const std::vector<int>& gems = TambourineGems();
  int bonus = 0, count = 0;
  bool inSection = false;
  for (const VocalPhrase& p : phrases) {
    const bool tambourine = p.mTambourine && (!mSeparateParts || p.PlayableBy(GetSlot()));
    if (!tambourine) {
      if (inSection) bonus += count * award;
      inSection = false;
      count = 0;
      continue;
    }
    inSection = true;
    // The end tick is excluded, so a gem on the border of two adjoining phrases is counted once.
    for (int tick : gems) count += tick >= p.mTick && tick < p.mTick + p.mDurationTicks;
  }
  // A section that lasts to the final phrase has no later phrase to close it.
  if (inSection) bonus += count * award;
  return bonus;
}

void VocalPlayer::LocalTambourineSoloEnd(int percent, int count) {
  int points = 0;
  Symbol award;
  if (TheScoring) TheScoring->GetSoloAward(percent, TambourineTrack(), points, award);
  // The percentage picks the points per gem, which are paid for every gem of the section and not
  // just those hit: 20 points over 12 gems make 240.
  const int bonus = points * count;
  AddBonusPoints(bonus);
  if (TrackPanelDirBase* dir = GetTrackPanelDir()) dir->SoloEnd(GetBandTrack(), bonus, award);
  // SetTambourine pays only when this is above 0, so the same section is not paid twice.
  mTambourine.mSectionGems = 0;
}

DataNode VocalPlayer::OnPlayTambourine(DataArray* msg) {
  static const Symbol kGem("tambourine_gem"), kImplicit("tambourine_implicit");
  // One sequence is held at a time; the previous one goes even when the new name matches no cue.
  delete mTambourineSequence;
  mTambourineSequence = nullptr;
  const Symbol which = msg->Size() > 2 ? msg->ForceSym(2) : Symbol();
  const char* cue = which == kGem ? "percussion.cue" : which == kImplicit ? "percussion1.cue" : nullptr;
  Sequence* model = cue && TheSynth ? TheSynth->Find<Sequence>(cue) : nullptr;
  if (!model) return DataNode(0);
  // Plays a copy made from the found sequence's class, so this player's fader is attached to the
  // copy and not to the shared original.
  mTambourineSequence = dynamic_cast<Sequence*>(Cvn::Object::NewObject(model->ClassName()));
  if (!mTambourineSequence) return DataNode(0);
  mTambourineSequence->Copy(model, Cvn::Object::kCopyFull);
  mTambourineSequence->Faders().Add(mTambourineFader);
  mTambourineSequence->Play(0.0f, 0.0f, 0.0f);
  return DataNode(0);
}

DataNode VocalPlayer::OnButtonDown(DataArray* msg) {
  ButtonDownMsg down(msg);
  LocalUser* local = down.GetUser();
  const BandUser* user = local ? dynamic_cast<BandUser*>(local) : nullptr;
  // The game panel is the screen while a song plays; the practice and vocals tutorial panels,
  // which also take the button, come with the front end.
  if (!user || user != mUser || !TheGamePanel || down.GetButton() != kPadFaceBottom) return DataNode(0);
  // Outside a running section the press is ignored. OnGameOver clears mStarted, so presses after
  // the end do nothing.
  if (!mTambourine.mStarted || mTambourine.mGemIndex >= int(TambourineGems().size()) || !InTambourinePhrase()) {
    return DataNode(0);
  }
  // A press has no level to follow, so it goes straight to TambourineSwing, timed by the video
  // clock in milliseconds plus this pad's sync offset.
  const float ms = 1000.0f * TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) +
                   (TheProfileMgr ? TheProfileMgr->GetSyncOffset(PadNum()) : 0.0f);
  TambourineSwing(TruncateTick(MsToTick(ms)));
  return DataNode(0);
}

void VocalPlayer::LocalHitCoda() {
  if (mBand) mBand->LocalFinishedCoda(this);
  Deploy();
}

void VocalPlayer::LocalBlowCoda() {
  if (mBand) mBand->LocalBlowCoda(this);
}

void VocalPlayer::LocalEndgameEnergy(int level) {
  static const Symbol kNone("endgame_vocals_none"), kLow("endgame_vocals_low"), kMedium("endgame_vocals_medium"),
      kHigh("endgame_vocals_high");
  if (!TheWorld) return;
  // Levels 0, 1 and 2 have their own messages; any other value, negative ones included, sends the
  // high one.
  TheWorld->Handle(Message(level == 0 ? kNone : level == 1 ? kLow : level == 2 ? kMedium : kHigh), false);
}

void VocalPlayer::OnGameOver() {
  mTambourine.mStarted = false;
  mTambourineFader->SetVal(kMutedDb);
  for (VocalPart* p : mParts) p->OnGameOver();
}
