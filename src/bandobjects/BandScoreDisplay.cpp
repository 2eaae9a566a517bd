// BandScoreDisplay: the digits put on the meshes, the properties that re-sync them, and the
// stored forms of revisions 1 to 3.
#include "bandobjects/BandScoreDisplay.h"

#include "bandobjects/MeterUtl.h"
#include "platform/Debug.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "script/PropSync.h"
#include "script/TypeProps.h"

namespace {
// Written first by Save and used as the upper bound in both PreLoad and PostLoad.
const int32_t kScoreDisplayRev = 3;
}  // namespace

BandScoreDisplay::BandScoreDisplay()
    : mScore(0),
      mDisplayMeshes(this, kObjListKeepNull),
      mDigitMats(this, kObjListKeepNull),
      mBlankMat(this),
      mPlayer(-1) {
  // Fills ten empty slots so that a digit can be used directly as an index. Both lists are made to
  // keep null entries, because a dropped one would shift every later digit or mesh.
  for (int d = 0; d < kNumDigits; d++) mDigitMats.push_back(nullptr);
}

void BandScoreDisplay::SetScore(int score) {
  mScore = score;
  SyncScore();
}

// Counts along the list to entry d. A null entry inside the range is returned as null; the blank
// material stands in only when the list is too short.
RndMat* BandScoreDisplay::DigitMat(int d) const {
  if (d >= 0 && d < mDigitMats.size()) {
    auto it = mDigitMats.begin();
    for (int k = 0; k < d; k++) ++it;
    return *it;
  }
  TheDebug.Notify(kNoticeTrack, "%s: digit_mats holds %d materials, not the ten digits; digit %d shows blank",
                  Cvn::PathName(this), mDigitMats.size(), d);
  return mBlankMat;
}

void BandScoreDisplay::SetDigitMat(int index, RndMat* mat) {
  if (index < 0 || index >= mDisplayMeshes.size()) return;
  auto it = mDisplayMeshes.begin();
  for (int k = 0; k < index; k++) ++it;
  if (RndMesh* mesh = *it) mesh->SetMat(mat);
}

// Fills the row from the right, taking the lowest digit each time. With four meshes, 507 puts 7, 0
// and 5 on indices 3, 2 and 1 and blanks index 0, while 12345 shows 2345. A negative score leaves
// the whole row blank.
void BandScoreDisplay::SyncScore() {
  if (mDisplayMeshes.empty()) return;
  int i = mDisplayMeshes.size() - 1;
  // Zero needs its own case: the loop below stops at once when nothing is left, which would blank
  // the row instead of showing a 0.
  if (mScore == 0) {
    SetDigitMat(i--, DigitMat(0));
  } else {
    for (int left = mScore; i >= 0 && left > 0; left /= 10) SetDigitMat(i--, DigitMat(left % 10));
  }
  // Carries on from where the digits stopped, so i must not be reset in between.
  for (; i >= 0; i--) SetDigitMat(i, mBlankMat);
}

void BandScoreDisplay::Enter() {
  RndDir::Enter();
  SyncScore();
}

BEGIN_HANDLERS(BandScoreDisplay)
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

BEGIN_PROPSYNCS(BandScoreDisplay)
  SYNC_PROP_MODIFY(score, mScore, SyncScore())
  SYNC_PROP_MODIFY(display_meshs, mDisplayMeshes, SyncScore())
  SYNC_PROP_MODIFY(digit_mats, mDigitMats, SyncScore())
  SYNC_PROP_MODIFY(blank_mat, mBlankMat, SyncScore())
  SYNC_PROP(player, mPlayer)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS

void BandScoreDisplay::Copy(const Cvn::Object* from, CopyType type) {
  RndDir::Copy(from, type);
  const BandScoreDisplay* d = dynamic_cast<const BandScoreDisplay*>(from);
  if (!d || type == kCopyContentOnly) return;
  // Keeps a copy onto itself from assigning the lists to themselves.
  if (d != this) {
    mDisplayMeshes = d->mDisplayMeshes;
    mDigitMats = d->mDigitMats;
  }
  mBlankMat = d->mBlankMat.Ptr();
  mScore = d->mScore;
  mPlayer = d->mPlayer;
}

void BandScoreDisplay::Save(BinStream& s) {
  s << kScoreDisplayRev;
  // PreLoad makes the same Dir() test, so both sides must agree on whether these references are in
  // the stream.
  if (Dir() == this) s << mDisplayMeshes << mDigitMats << mBlankMat;
  s << int32_t(mScore) << int32_t(mPlayer);
  RndDir::Save(s);
}

void BandScoreDisplay::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // A refused revision still goes on the stack, for PostLoad to take off and read nothing.
  if (!MeterRevOk(s, this, "BandScoreDisplay", rev, 1, kScoreDisplayRev)) {
    PushRev(rev);
    return;
  }
  if (rev >= 3) {
    if (Dir() == this) {
      MeterReadRefs(s, mDisplayMeshes, this);
      MeterReadRefs(s, mDigitMats, this);
      s >> mBlankMat;
    }
    int32_t score = 0, player = 0;
    s >> score >> player;
    // The numbers are always read, to keep the stream in step, but are dropped during a proxy load
    // so the values already set survive.
    if (!gLoadingProxyFromDisk) {
      mScore = score;
      mPlayer = player;
    }
  }
  RndDir::PreLoad(s);
  // Pushed after the directory's PreLoad because PostLoad pops it before calling the directory's
  // PostLoad.
  PushRev(rev);
}

void BandScoreDisplay::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 1 || rev > kScoreDisplayRev) return;
  RndDir::PostLoad(s);
  if (rev >= 3) return;
  // The older forms kept their own fields after the directory part.
  MeterReadRefs(s, mDisplayMeshes, this);
  MeterReadRefs(s, mDigitMats, this);
  s >> mBlankMat;
  int32_t score = 0;
  s >> score;
  mScore = score;
  // Revision 1 stored no player, so the current one stays.
  if (rev >= 2) {
    int32_t player = 0;
    s >> player;
    mPlayer = player;
  }
}
