// StreakMeter: the multiplier, its effects and the vocal part bars.
#include "bandobjects/StreakMeter.h"

#include "bandobjects/BandLabel.h"
#include "bandobjects/BandMeshLauncher.h"
#include "bandobjects/MeterUtl.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/PropAnim.h"
#include "render/TransAnim.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Turns streak, surge and vocal-part state into triggers and animation frames of its own render
// directory. SyncObjects finds those objects by name; a missing one stays null, and the helpers
// that fire triggers and set frames skip nulls. SetMultiplier and SetBandMultiplier go through
// MultiplierChanged, which compares the shown number with the last one and touches the label only
// on a difference. For part bars, SetPartPct stores a sparks request per part, and
// ShowPhraseFeedback later launches and clears it. PostLoad depends on the revision PreLoad
// pushed, so the two must run as a pair.
const int kStreakMeterRev = 2;

// A retired reference's name, read and dropped.
void StreakMeterSkipName(BinStream& s) {
  char name[128];
  s.ReadString(name, sizeof(name));
}

void StreakMeterSetFrame(RndAnimatable* anim, float frame) {
  if (anim) anim->SetFrame(frame, 1.0f);
}
}  // namespace

StreakMeter::StreakMeter()
    : mMultiplier(1),
      mBandMultiplier(1),
      mMaxMultiplier(4),
      mShowBandMult(false),
      mNewStreakTrig(this),
      mEndStreakTrig(this),
      mShowBlueTrig(this),
      mBreakSurgeTrig(this),
      mMeterAnim(this),
      mMultiplierLabel(this),
      mWipeAnim(this),
      mStarDeployTrig(this),
      mEndSurgeTrig(this),
      mStarDeployStopTrig(this),
      mResetTrig(this),
      mHideMultiplierTrig(this),
      mFlashTrig(this),
      mFlashSparksTrig(this),
      mHasPartBars(false),
      mPartBars(this),
      mPartActive{false, false, false},
      mResidueFadeTrig(this),
      mNumPartsAnim(this),
      mNumParts(1),
      mSparksPending{false, false, false},
      mIsolatedPart(-1),
      mLastShownMult(1) {}

StreakMeter::~StreakMeter() {}

void StreakMeter::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

// ---- Stored form --------------------------------------------------------------------------------

void StreakMeter::Save(BinStream& s) {
  s << int32_t(kStreakMeterRev) << int32_t(mMultiplier) << int32_t(mBandMultiplier) << int32_t(mMaxMultiplier);
  if (!IsProxy()) {
    // PreLoad makes the same proxy test, so writer and reader must agree on it or all that follows
    // is misread.
    s << mNewStreakTrig << mEndStreakTrig << mShowBlueTrig << mMeterAnim << mMultiplierLabel << mWipeAnim
      << mStarDeployTrig << mEndSurgeTrig << mResetTrig;
  }
  RndDir::Save(s);
}

void StreakMeter::PreLoad(BinStream& s) {
  int32_t word = 0;
  s >> word;
  // Only the low 16 bits carry the revision; the upper half is ignored.
  const int rev = int(word & 0xFFFF);
  if (!MeterRevOk(s, this, "StreakMeterDir", rev, 0, kStreakMeterRev)) {
    // Pushed so that PostLoad still has an entry to pop; the -1 makes it skip the base load as
    // this method did.
    PushRev(-1);
    return;
  }
  int32_t mult = 1, band = 1, max = 4;
  s >> mult >> band >> max;
  mMultiplier = mult;
  mBandMultiplier = band;
  mMaxMultiplier = max;
  if (!IsProxy()) {
    s >> mNewStreakTrig >> mEndStreakTrig >> mShowBlueTrig >> mMeterAnim;
    // Each retired reference still occupies its place in the stream. Revision 0 skips both names,
    // revision 1 reads the label but skips the wipe, and revision 2 reads both.
    if (rev < 1) {
      StreakMeterSkipName(s);  // the text object that showed the multiplier
    } else {
      s >> mMultiplierLabel;
    }
    if (rev < 2) {
      StreakMeterSkipName(s);  // the material animation of the old wipe
    } else {
      s >> mWipeAnim;
    }
    s >> mStarDeployTrig >> mEndSurgeTrig >> mResetTrig;
  }
  RndDir::PreLoad(s);
  // Pushed after the base class has run, because PostLoad pops it before calling the base; the two
  // orders mirror each other.
  PushRev(rev);
}

void StreakMeter::PostLoad(BinStream& s) {
  if (PopRev() < 0) return;
  RndDir::PostLoad(s);
}

void StreakMeter::Copy(const Cvn::Object* from, CopyType type) {
  RndDir::Copy(from, type);
  const StreakMeter* m = dynamic_cast<const StreakMeter*>(from);
  if (!m) return;
  mMultiplier = m->mMultiplier;
  mBandMultiplier = m->mBandMultiplier;
  mMaxMultiplier = m->mMaxMultiplier;
  // From here on only the references that Save writes are carried over.
  mNewStreakTrig = m->mNewStreakTrig.Ptr();
  mEndStreakTrig = m->mEndStreakTrig.Ptr();
  mShowBlueTrig = m->mShowBlueTrig.Ptr();
  mMeterAnim = m->mMeterAnim.Ptr();
  mMultiplierLabel = m->mMultiplierLabel.Ptr();
  mWipeAnim = m->mWipeAnim.Ptr();
  mStarDeployTrig = m->mStarDeployTrig.Ptr();
  mEndSurgeTrig = m->mEndSurgeTrig.Ptr();
  mResetTrig = m->mResetTrig.Ptr();
}

// ---- Binding ------------------------------------------------------------------------------------

void StreakMeter::SyncObjects() {
  static const Symbol kPlayStreakSfx("play_streak_sfx");
  bool sounds = true;
  if (Cvn::Object* mode = FindObject("gamemode", true)) {
    const DataNode* n = mode->Property(kPlayStreakSfx, false);
    // With a game mode present, a missing, non-integer or zero property means silent; with no game
    // mode the sounds stay on.
    sounds = n && n->Type() == kDataInt && n->LiteralInt() != 0;
  }
  mNewStreakTrig = Find<EventTrigger>(sounds ? "new_streak.trig" : "new_streak_silent.trig", false);
  mEndStreakTrig = Find<EventTrigger>("end_streak.trig", false);
  mShowBlueTrig = Find<EventTrigger>("show_blue.trig", false);
  mBreakSurgeTrig = Find<EventTrigger>("break_surge.trig", false);
  mMeterAnim = Find<RndTransAnim>("multi-meter_anim.tnm", false);
  mMultiplierLabel = Find<BandLabel>("multiplier.lbl", false);
  mWipeAnim = Find<RndPropAnim>("meter_wipe.anim", false);
  mStarDeployTrig = Find<EventTrigger>("star_deploy.trig", false);
  mEndSurgeTrig = Find<EventTrigger>("end_surge.trig", false);
  mStarDeployStopTrig = Find<EventTrigger>("star_deploy_stop.trig", false);
  mResetTrig = Find<EventTrigger>("reset.trig", false);
  mHideMultiplierTrig = Find<EventTrigger>("hide_multiplier.trig", false);

  mPartBars = Find<RndGroup>("part_bars.grp", false);
  if (mPartBars) {
    mHasPartBars = true;
    // Emptied first, since a second sync would otherwise append three more entries and the old
    // ones would keep answering to parts 0 to 2.
    mPartColorAnims.clear();
    mPartFadeAnims.clear();
    mPartWipeAnims.clear();
    mPartResidualAnims.clear();
    mPartSparks.clear();
    // Object names count from 1 and parts from 0, so part 0 uses part_color1.anim. A missing
    // object still adds an entry, which keeps the positions aligned.
    for (int d = 1; d <= kNumParts; d++) {
      mPartColorAnims.emplace_back(this, Find<RndPropAnim>(MakeString("part_color%d.anim", d), false));
      mPartFadeAnims.emplace_back(this, Find<RndPropAnim>(MakeString("part_fade%d.anim", d), false));
      mPartWipeAnims.emplace_back(this, Find<RndPropAnim>(MakeString("part_wipe%d.anim", d), false));
      mPartResidualAnims.emplace_back(this, Find<RndPropAnim>(MakeString("part_wipe%d_residual.anim", d), false));
      mPartSparks.emplace_back(this, Find<BandMeshLauncher>(MakeString("part_sparks%d.ml", d), false));
    }
    mResidueFadeTrig = Find<EventTrigger>("residue_fade.trig", false);
    mNumPartsAnim = Find<RndPropAnim>("num_parts.anim", false);
  }
  RndDir::SyncObjects();
}

// ---- The multiplier -----------------------------------------------------------------------------

void StreakMeter::Fire(EventTrigger* trigger) {
  if (trigger) trigger->Trigger();
}

bool StreakMeter::SetMultiplier(int m) {
  if (m == mMultiplier || m > mMaxMultiplier) return false;
  mMultiplier = m;
  // Falling back to 1 plays no streak effect; MultiplierChanged decides what becomes of the
  // number.
  if (m > 1) Fire(mNewStreakTrig);
  MultiplierChanged();
  return true;
}

void StreakMeter::SetBandMultiplier(int m) {
  if (m == mBandMultiplier) return;
  mBandMultiplier = m;
  if (mShowBandMult) Fire(mNewStreakTrig);
  MultiplierChanged();
}

int StreakMeter::GetMultiplierToShow() const { return mShowBandMult ? mMultiplier * mBandMultiplier : mMultiplier; }

void StreakMeter::MultiplierChanged() {
  const int shown = GetMultiplierToShow();
  // Going from 2 to 4 rewrites the text, going from 4 to 1 fires the hide trigger, and a repeat of
  // the same number does nothing.
  if (shown != mLastShownMult) {
    if (shown > 1) {
      UpdateMultiplierText(shown);
    } else {
      Fire(mHideMultiplierTrig);
    }
  }
  mLastShownMult = shown;
}

void StreakMeter::UpdateMultiplierText(int shown) {
  if (!mMultiplierLabel) return;
  static DataArray* sFmt = nullptr;
  // Built once and reused by every meter; only the number in node 1 changes between calls.
  if (!sFmt) {
    sFmt = new DataArray(2);
    sFmt->Node(0) = Symbol("streak_multiplier_fmt");
  }
  sFmt->Node(1) = shown;
  mMultiplierLabel->SetShowing(true);
  mMultiplierLabel->SetTokenFmt(sFmt);
}

void StreakMeter::BreakStreak(bool showBreak) {
  // Set directly, so no new-streak effect plays. With a band multiplier of 2 on display the shown
  // value is then 2, which takes the surge-break branch; with 1 it is 1 and the streak ends.
  mMultiplier = 1;
  const int shown = GetMultiplierToShow();
  if (shown == 1) {
    Fire(mEndStreakTrig);
  } else if (showBreak) {
    Fire(mBreakSurgeTrig);
    UpdateMultiplierText(shown);
  }
  SetWipe(0);
}

void StreakMeter::GlowBlue() { Fire(mShowBlueTrig); }

void StreakMeter::Surge() { Fire(mStarDeployTrig); }

void StreakMeter::EndSurge() { Fire(mStarDeployStopTrig); }

void StreakMeter::Reset() {
  Fire(mResetTrig);
  SetWipe(0);
  for (bool& p : mSparksPending) p = false;
  // The next comparison starts from 1. The multiplier itself is left alone.
  mLastShownMult = 1;
}

void StreakMeter::SetWipe(float frame) { StreakMeterSetFrame(mWipeAnim, frame); }

void StreakMeter::SetPitch(float degrees) {
  Transform& xfm = DirtyLocalXfm();
  Vector3 euler, scale;
  MakeEulerScale(xfm.m, euler, scale);
  // An absolute angle in radians: 90 degrees becomes about 1.5708. The matrix is rebuilt from pure
  // rotation, so the rows are multiplied by the saved scale afterwards.
  euler.x = degrees * 0.0174533f;
  MakeRotMatrix(euler, xfm.m, true);
  xfm.m.x.x *= scale.x, xfm.m.x.y *= scale.x, xfm.m.x.z *= scale.x;
  xfm.m.y.x *= scale.y, xfm.m.y.y *= scale.y, xfm.m.y.z *= scale.y;
  xfm.m.z.x *= scale.z, xfm.m.z.y *= scale.z, xfm.m.z.z *= scale.z;
  SetDirty();
}

// ---- Part bars ----------------------------------------------------------------------------------

void StreakMeter::SetPartColor(int part, VocalHUDColor color) {
  if (color == kVocalHUDColorNone) {
    SetPartActive(part, false);
    return;
  }
  if (part >= 0 && part < int(mPartColorAnims.size())) StreakMeterSetFrame(mPartColorAnims[size_t(part)], float(color));
}

void StreakMeter::SetNumParts(int n) {
  if (mHasPartBars) StreakMeterSetFrame(mNumPartsAnim, float(n));
  mNumParts = n;
}

void StreakMeter::SetPartActive(int part, bool active) {
  if (!mHasPartBars || mNumParts <= 1 || part < 0 || part >= mNumParts || part >= int(mPartFadeAnims.size()) ||
      part >= kNumParts) {
    return;
  }
  RndPropAnim* fade = mPartFadeAnims[size_t(part)];
  if (!fade) return;
  // Stores the request before isolation narrows it, so SetIsolatedPart can reapply it later. With
  // part 1 isolated, part 0 set active is remembered as active yet faded; isolating -1 brings it
  // back.
  mPartActive[part] = active;
  if (mIsolatedPart != -1) active = active && part == mIsolatedPart;
  // Frame 0 is shown and 1 faded. A bar at 0.1 or beyond is already fading or faded, perhaps at
  // the frame 2 that ShowPhraseFeedback sets, and must not jump.
  if (!active && fade->GetFrame() >= 0.1f) return;
  fade->SetFrame(active ? 0.0f : 1.0f, 1.0f);
}

void StreakMeter::SetIsolatedPart(int part) {
  mIsolatedPart = part;
  for (int i = 0; i < kNumParts; i++) SetPartActive(i, mPartActive[i]);
}

void StreakMeter::SetPartPct(int part, float pct, bool sparks) {
  if (mHasPartBars && part >= 0 && part < int(mPartWipeAnims.size())) {
    StreakMeterSetFrame(mPartWipeAnims[size_t(part)], pct);
  }
  // Kept even without bars; a later call before the next phrase feedback replaces the request.
  if (part >= 0 && part < kNumParts) mSparksPending[part] = sparks;
}

int StreakMeter::NumActiveParts() const {
  if (!mPartBars) return 1;
  int n = 0;
  // Counts the stored requests, so isolation does not lower the result.
  for (bool a : mPartActive) n += a ? 1 : 0;
  return n;
}

void StreakMeter::SyncVoxPhraseTriggers() {
  if (!mFlashTrig) mFlashTrig = Find<EventTrigger>("flash.trig", false);
  if (!mFlashSparksTrig) mFlashSparksTrig = Find<EventTrigger>("flash_sparks.trig", false);
}

void StreakMeter::ShowPhraseFeedback(int rating, bool quiet) {
  SyncVoxPhraseTriggers();
  // Quiet suppresses the flash alone; the wipe, residue and sparks still run. Ratings outside 2 to
  // 6 get no flash in either case.
  if (!quiet) {
    if (rating >= 4 && rating <= 6) {
      Fire(mFlashSparksTrig);
    } else if (rating == 2 || rating == 3) {
      Fire(mFlashTrig);
    }
  }
  SetWipe(0);
  if (!mHasPartBars || mNumParts <= 1) return;
  for (int i = 0; i < mNumParts && i < kNumParts; i++) {
    const size_t p = size_t(i);
    RndPropAnim* fade = p < mPartFadeAnims.size() ? mPartFadeAnims[p].Ptr() : nullptr;
    RndPropAnim* residual = p < mPartResidualAnims.size() ? mPartResidualAnims[p].Ptr() : nullptr;
    RndPropAnim* wipe = p < mPartWipeAnims.size() ? mPartWipeAnims[p].Ptr() : nullptr;
    // A faded part moves on to frame 2 and clears its residue. Any other part hands its current
    // fill to the residual animation, so a wipe at 0.6 leaves residue at 0.6.
    if (fade && fade->GetFrame() > 0.9f) {
      fade->SetFrame(2.0f, 1.0f);
      StreakMeterSetFrame(residual, 0);
    } else if (residual) {
      residual->SetFrame(wipe ? wipe->GetFrame() : 0.0f, 1.0f);
    }
    if (mSparksPending[i]) {
      if (p < mPartSparks.size() && mPartSparks[p]) mPartSparks[p]->LaunchParticles();
      mSparksPending[i] = false;
    }
  }
  // Fired last, once the residual frames are in place for the fade to start from.
  Fire(mResidueFadeTrig);
}

void StreakMeter::ForceFadeInactiveParts() { Fire(mResidueFadeTrig); }

// ---- Script -------------------------------------------------------------------------------------

BEGIN_HANDLERS(StreakMeter)
  HANDLE_ACTION(set_multiplier, SetMultiplier(_msg->Int(2)))
  HANDLE_ACTION(set_band_multiplier, SetBandMultiplier(_msg->Int(2)))
  HANDLE_ACTION(break_streak, BreakStreak(true))
  HANDLE_ACTION(star_deploy, Surge())
  HANDLE_ACTION(star_deploy_stop, EndSurge())
  HANDLE_ACTION(reset, Reset())
  HANDLE_ACTION(set_wipe, SetWipe(_msg->Float(2)))
  HANDLE_ACTION(super_streak, GlowBlue())
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

BEGIN_PROPSYNCS(StreakMeter)
  SYNC_PROP(streak_multiplier, mMultiplier)
  SYNC_PROP(band_multiplier, mBandMultiplier)
  SYNC_PROP(max_multiplier, mMaxMultiplier)
  SYNC_PROP(show_band_mult, mShowBandMult)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS
