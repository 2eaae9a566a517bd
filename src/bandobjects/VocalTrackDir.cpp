// VocalTrackDir: the singer's HUD directory: its named objects, the shown pitch range and the
// lyric colours.
#include "bandobjects/VocalTrackDir.h"

#include <algorithm>
#include <cmath>

#include "bandobjects/PitchArrow.h"
#include "platform/Debug.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Text.h"
#include "render/Trans.h"
#include "script/PropSync.h"

namespace {
bool gVocalDirPhonemePullArrow = false;

template <class T>
void VocalDirBind(ObjPtr<T>& p, ObjectDir* dir, const char* name) {
  if (!p) p = dir->Find<T>(name, false);
}
}  // namespace

bool DebugGetPhonemePullArrow() { return gVocalDirPhonemePullArrow; }
void DebugSetPhonemePullArrow(bool on) { gVocalDirPhonemePullArrow = on; }

VocalTrackDir::VocalTrackDir()
    : mPitchGuides("harmonic"),
      mLeadText(this),
      mHarmonyText(this),
      mLeadPhonemeText(this),
      mHarmonyPhonemeText(this),
      mLeadDeployMat(this),
      mHarmonyDeployMat(this),
      mScroller(this),
      mLeadLyricScroller(this),
      mHarmonyLyricScroller(this),
      mScrollingDeployGroup(this),
      mLeadDeployGroup(this),
      mHarmonyDeployGroup(this),
      mArrowFxDrawGroup(this),
      mConfiguration(this) {}

void VocalTrackDir::SyncObjects() {
  TrackDir::SyncObjects();
  static const char* const kGroups[kNumTubeGroups] = {
      "tubes.grp",  "spotlight.grp", "back0.grp",  "back1.grp",  "back2.grp",    "front0.grp",   "front1.grp",
      "front2.grp", "glow0.grp",     "glow1.grp",  "glow2.grp",  "phoneme0.grp", "phoneme1.grp", "phoneme2.grp"};
  for (int i = 0; i < kNumTubeGroups; i++) VocalDirBind(mTubeGroups[i], this, kGroups[i]);
  VocalDirBind(mTubeMats[kSpotlightMat], this, "spotlight.mat");
  VocalDirBind(mScroller, this, "scroller.trans");
  VocalDirBind(mLeadLyricScroller, this, "lead_lyric_scroller.trans");
  VocalDirBind(mHarmonyLyricScroller, this, "harmony_lyric_scroller.trans");
  VocalDirBind(mScrollingDeployGroup, this, "deploy.grp");
  VocalDirBind(mLeadDeployGroup, this, "lead_deploy.grp");
  VocalDirBind(mHarmonyDeployGroup, this, "harmony_deploy.grp");
  VocalDirBind(mArrowFxDrawGroup, this, "arrow_fx_draw.grp");
}

void VocalTrackDir::SetRange(float bottom, float top, int tonic) {
  if (!(bottom < top) || !std::isfinite(bottom) || !std::isfinite(top)) return;
  if (bottom == mLastMin && top == mLastMax && tonic == mTonic) return;
  float span = std::clamp(top - bottom, 18.0f, 48.0f);
  float mid = (bottom + top) / 2;
  bottom = mid - span / 2;
  top = mid + span / 2;
  mTonic = tonic;
  mMiddleCZ = mPitchBottom + (60 - bottom) * (mPitchTop - mPitchBottom) / (top - bottom);
  if (RndGroup* tubes = mTubeGroups[kTubesGrp]) {
    Vector3 pos = tubes->LocalXfm().v;
    pos.z = mMiddleCZ;
    tubes->SetLocalPos(pos);
  }
  mLastMin = bottom;
  mLastMax = top;
}

float VocalTrackDir::PitchToZ(float pitch, bool clamp) const {
  float range = mLastMax - mLastMin;
  // No range shown yet: everything sits on the window's floor.
  if (!(range > 0) || !std::isfinite(pitch)) return mPitchBottom;
  float f = (pitch - mLastMin) / range;
  if (clamp) {
    f = std::clamp(f, 0.0f, 1.0f);
  } else if (f < 0 || f > 1) {
    // Whole ranges off, as one step rather than a walk.
    float whole = f > 1 ? std::ceil(f - 1) : std::floor(f);
    f -= whole;
  }
  return mPitchBottom + f * (mPitchTop - mPitchBottom);
}

Cvn::Color VocalTrackDir::GetLyricColor(int key) const {
  if ((key & 3) == 0 && !(key & 8)) return Cvn::Color(0, 0, 0, 1);
  auto it = mLyricColors.find(key);
  return it == mLyricColors.end() ? Cvn::Color(1, 1, 1, 1) : it->second;
}

float VocalTrackDir::GetLyricAlpha(int key) const {
  if ((key & 3) == 0 && !(key & 8)) return 0;
  auto it = mLyricAlphas.find(key & 0xB);
  return it == mLyricAlphas.end() ? 1.0f : it->second;
}

void VocalTrackDir::RecalculateLyricZ(bool* leadChanged, bool* harmonyChanged) {
  auto z = [](RndText* t) { return t ? t->LocalXfm().v.z : 0.0f; };
  float next[4] = {z(mLeadText) + mLeadRowZ, z(mHarmonyText) + mHarmonyRowZ, z(mLeadPhonemeText) + mLeadRowZ,
                   z(mHarmonyPhonemeText) + mHarmonyRowZ};
  if (leadChanged && (next[kLeadZ] != mLyricZ[kLeadZ] || next[kLeadPhonemeZ] != mLyricZ[kLeadPhonemeZ])) {
    *leadChanged = true;
  }
  if (harmonyChanged &&
      (next[kHarmonyZ] != mLyricZ[kHarmonyZ] || next[kHarmonyPhonemeZ] != mLyricZ[kHarmonyPhonemeZ])) {
    *harmonyChanged = true;
  }
  std::copy(next, next + 4, mLyricZ);
}

void VocalTrackDir::Reset() {
  for (int i = 0; i < 3; i++) {
    if (PitchArrow* a = GetPitchArrow(i)) a->Reset(mArrowFxDrawGroup);
  }
}

PitchArrow* VocalTrackDir::GetPitchArrow(int i) const {
  static const char* const kArrows[3] = {"pitch_arrow_1", "pitch_arrow_2", "pitch_arrow_3"};
  if (i < 0 || i > 2) return nullptr;
  return const_cast<VocalTrackDir*>(this)->Find<PitchArrow>(kArrows[i], false);
}

void VocalTrackDir::SetIsolatedPart(int part) {
  mIsolatedPart = part;
  mIsolationPending = true;
}

void VocalTrackDir::SortArrowFx() {
  bool sort = false;
  for (int i = 0; i < 3; i++) sort = sort || PitchArrow::NeedSort(GetPitchArrow(i));
  if (sort && mArrowFxDrawGroup) mArrowFxDrawGroup->SortDraws();
}

void VocalTrackDir::SetVocalLineColors(const int colors[3]) {
  for (int i = 0; i < 3; i++) {
    if (colors[i] != -1) mLineColors[i] = colors[i];
  }
}

void VocalTrackDir::RefreshCrowdRating(float value, CrowdMeterState state) {
  if (state != kCrowdMeterWarning) return;
  if (BandTrack* b = GetBandTrack()) b->SetCrowdRating(value, state);
}

BEGIN_HANDLERS(VocalTrackDir)
  HANDLE_ACTION(set_range, SetRange(_msg->Float(2), _msg->Float(3), _msg->Int(4)))
  HANDLE_ACTION(isolate_vocal_part, {
    int part = _msg->Int(2);
    if (part >= -1 && part <= 2) SetIsolatedPart(part);
  })
  HANDLE_ACTION(show_all_parts, SetIsolatedPart(-1))
  HANDLE_EXPR(toggle_phoneme_pull_arrow, (gVocalDirPhonemePullArrow = !gVocalDirPhonemePullArrow) ? 1 : 0)
  HANDLE_SUPERCLASS(TrackDir)
END_HANDLERS

BEGIN_PROPSYNCS(VocalTrackDir)
  SYNC_PROP(track_left, mTrackLeft)
  SYNC_PROP(track_right, mTrackRight)
  SYNC_PROP(track_bottom, mTrackBottom)
  SYNC_PROP(track_top, mTrackTop)
  SYNC_PROP(pitch_bottom, mPitchBottom)
  SYNC_PROP(pitch_top, mPitchTop)
  SYNC_PROP(now_bar, mNowBar)
  SYNC_PROP(last_min, mLastMin)
  SYNC_PROP(last_max, mLastMax)
  SYNC_PROP(middle_c_z_pos, mMiddleCZ)
  SYNC_PROP(tonic, mTonic)
  SYNC_PROP(min_pitch_range, mMinPitchRange)
  SYNC_PROP(pitch_display_margin, mPitchDisplayMargin)
  SYNC_PROP(arrow_smoothing, mArrowSmoothing)
  SYNC_PROP(pitch_guides, mPitchGuides)
  SYNC_PROP(lead_lyrics, mLeadLyrics)
  SYNC_PROP(harmony_lyrics, mHarmonyLyrics)
  SYNC_PROP(vox_configuration, mConfiguration)
  SYNC_PROP(lead_deploy_mat, mLeadDeployMat)
  SYNC_PROP(harmony_deploy_mat, mHarmonyDeployMat)
  SYNC_SUPERCLASS(TrackDir)
END_PROPSYNCS
