// BandLeadMeter: the gauge posed from the score difference, the pegged animations, and the
// stored forms of revisions 6 to 8.
#include "bandobjects/BandLeadMeter.h"

#include <algorithm>
#include <cmath>

#include "bandobjects/MeterUtl.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "script/PropSync.h"
#include "script/TypeProps.h"

namespace {
// Poses a gauge from one number, the score difference. SyncScores derives the needle, glow and
// lens from it and runs after a set, a property change, a refresh and on Enter; Poll drives just
// the pegged animations, from song time. Loading and copying store the difference without posing,
// so the gauge follows at the next of those calls. PreLoad pushes a revision on every path because
// PostLoad pops one.
const int32_t kLeadMeterRev = 8;
}  // namespace

BandLeadMeter::BandLeadMeter()
    : mNeedleAnim(this),
      mLogoGlowAnim(this),
      mGlowMesh1(this),
      mGlowMesh2(this),
      mPeggedAnim1(this),
      mPeggedAnim2(this),
      mLensMesh(this),
      mLensMatNeutral(this),
      mLensMat1(this),
      mLensMat2(this),
      mFullScale(10000),
      mScoreDiff(0) {
  // No object is bound yet, so the null checks in SyncScores skip them all.
  SyncScores();
}

int BandLeadMeter::GetColor(int diff) { return diff == 0 ? 0 : diff > 0 ? 1 : 2; }

void BandLeadMeter::SetScoreDiff(int d) {
  mScoreDiff = d;
  SyncScores();
}

void BandLeadMeter::SyncScores() {
  const int d = mScoreDiff;
  const int c = GetColor(d);
  if (mLogoGlowAnim) mLogoGlowAnim->SetFrame(float(c), 1);
  if (mGlowMesh1) mGlowMesh1->SetShowing(c == 1);
  if (mGlowMesh2) mGlowMesh2->SetShowing(c == 2);
  if (mLensMesh) mLensMesh->SetMat(d < 0 ? mLensMat1 : d > 0 ? mLensMat2 : mLensMatNeutral);
  // In double: the magnitude of the most negative difference is no int.
  const double t = std::min(std::fabs(double(d)) / double(mFullScale), 1.0);
  // The needle rests at frame 50 and a positive difference moves it toward 0. With a full scale of
  // 10000, 5000 gives 50 - 25 = 25 and -10000 gives 100. Beyond the scale the needle's frame is
  // not set here.
  const double sign = d < 0 ? 1 : -1;
  if (mNeedleAnim && d >= -mFullScale && d <= mFullScale) mNeedleAnim->SetFrame(float(50 + 50 * sign * t), 1);
}

void BandLeadMeter::Poll() {
  // Thirty frames to the song second: 2 s is frame 60. The frame comes from the clock, not from a
  // step per poll, so it keeps in time at any poll rate.
  const float frame = 30 * MeterSongSeconds();
  // Strictly past the scale: at exactly 10000 neither pegged animation runs.
  if (mScoreDiff > mFullScale && mPeggedAnim1) {
    mPeggedAnim1->SetFrame(frame, 1);
  } else if (mScoreDiff < -mFullScale && mPeggedAnim2) {
    mPeggedAnim2->SetFrame(frame, 1);
  }
}

void BandLeadMeter::Enter() {
  RndDir::Enter();
  SyncScores();
}

BEGIN_HANDLERS(BandLeadMeter)
  HANDLE_ACTION(refresh, SyncScores())
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

BEGIN_PROPSYNCS(BandLeadMeter)
  SYNC_PROP_MODIFY(score_diff, mScoreDiff, SyncScores())
  SYNC_PROP(needle_anim, mNeedleAnim)
  SYNC_PROP(logo_glow_anim, mLogoGlowAnim)
  SYNC_PROP(glow_mesh_1, mGlowMesh1)
  SYNC_PROP(glow_mesh_2, mGlowMesh2)
  SYNC_PROP(pegged_anim_1, mPeggedAnim1)
  SYNC_PROP(pegged_anim_2, mPeggedAnim2)
  SYNC_PROP(lens_mesh, mLensMesh)
  SYNC_PROP(lens_mat_neutral, mLensMatNeutral)
  SYNC_PROP(lens_mat_1, mLensMat1)
  SYNC_PROP(lens_mat_2, mLensMat2)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS

void BandLeadMeter::Copy(const Cvn::Object* from, CopyType type) {
  RndDir::Copy(from, type);
  const BandLeadMeter* m = dynamic_cast<const BandLeadMeter*>(from);
  // A content-only copy leaves the difference and the objects alone; any other makes this gauge
  // point at the same objects as the source.
  if (!m || type == kCopyContentOnly) return;
  mScoreDiff = m->mScoreDiff;
  mNeedleAnim = m->mNeedleAnim.Ptr();
  mLogoGlowAnim = m->mLogoGlowAnim.Ptr();
  mGlowMesh1 = m->mGlowMesh1.Ptr();
  mGlowMesh2 = m->mGlowMesh2.Ptr();
  mPeggedAnim1 = m->mPeggedAnim1.Ptr();
  mPeggedAnim2 = m->mPeggedAnim2.Ptr();
  mLensMesh = m->mLensMesh.Ptr();
  mLensMatNeutral = m->mLensMatNeutral.Ptr();
  mLensMat1 = m->mLensMat1.Ptr();
  mLensMat2 = m->mLensMat2.Ptr();
}

void BandLeadMeter::Save(BinStream& s) {
  s << kLeadMeterRev << int32_t(mScoreDiff);
  // PreLoad makes the same test before reading the names, and in the same order; the two must
  // change together.
  if (Dir() == this) {
    s << mNeedleAnim << mLogoGlowAnim << mGlowMesh1 << mGlowMesh2 << mPeggedAnim1 << mPeggedAnim2 << mLensMesh
      << mLensMatNeutral << mLensMat1 << mLensMat2;
  }
  RndDir::Save(s);
}

void BandLeadMeter::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // A refused revision still goes on the stack, for PostLoad to take off and read nothing.
  if (!MeterRevOk(s, this, "BandLeadMeter", rev, 6, kLeadMeterRev)) {
    PushRev(rev);
    return;
  }
  if (rev >= 8) {
    int32_t d = 0;
    s >> d;
    // While a proxy is loaded from disk the stored difference is read, to keep the stream in step,
    // but the current one stays.
    if (!gLoadingProxyFromDisk) mScoreDiff = d;
    if (Dir() == this) {
      s >> mNeedleAnim >> mLogoGlowAnim >> mGlowMesh1 >> mGlowMesh2 >> mPeggedAnim1 >> mPeggedAnim2 >> mLensMesh >>
          mLensMatNeutral >> mLensMat1 >> mLensMat2;
    }
  }
  RndDir::PreLoad(s);
  // Pushed after the base's PreLoad and popped before its PostLoad, so the revisions come off in
  // reverse order.
  PushRev(rev);
}

void BandLeadMeter::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 6 || rev > kLeadMeterRev) return;
  RndDir::PostLoad(s);
  if (rev >= 8) return;
  // The older forms kept their own fields after the directory part.
  int32_t d = 0;
  s >> d;
  mScoreDiff = d;
  // Revision 6 ends after these six names; revision 7 adds the four for the lens.
  s >> mNeedleAnim >> mLogoGlowAnim >> mGlowMesh1 >> mGlowMesh2 >> mPeggedAnim1 >> mPeggedAnim2;
  if (rev >= 7) s >> mLensMesh >> mLensMatNeutral >> mLensMat1 >> mLensMat2;
}
