// VocalPlayer: the least of the vocals track's player that its parts and singers call.
#include "gameplay/VocalPlayer.h"

#include "gameplay/BandUser.h"
#include "gameplay/Singer.h"
#include "gameplay/VocalConfig.h"
#include "gameplay/VocalPart.h"
#include "script/DataArray.h"
#include "songdata/SongDB.h"

VocalPlayer::VocalPlayer(int numSingers, const Settings& settings) : mSettings(settings) {
  for (int i = 0; i < numSingers; i++) mSingers.push_back(new Singer(this, i));
}

VocalPlayer::VocalPlayer(int numSingers) : VocalPlayer(numSingers, Settings()) {}

VocalPlayer::~VocalPlayer() {
  for (VocalPart* p : mParts) delete p;
  for (Singer* s : mSingers) delete s;
}

void VocalPlayer::PostLoad() {
  for (VocalPart* p : mParts) delete p;
  mParts.clear();
  int n = TheSongDB ? TheSongDB->GetVocalNoteListCount() : 0;
  for (int i = 0; i < n; i++) mParts.push_back(new VocalPart(this, i));
  for (VocalPart* p : mParts) p->PostLoad();
  for (Singer* s : mSingers) s->PostLoad();
}

void VocalPlayer::Restart() {
  mScore = 0.0f;
  for (VocalPart* p : mParts) p->Restart();
  for (Singer* s : mSingers) s->Restart();
}

void VocalPlayer::Jump(float ms) {
  for (VocalPart* p : mParts) p->Jump(ms, false);
  for (Singer* s : mSingers) s->Jump(ms, false);
}

int VocalPlayer::GetSlot() const { return mSettings.mUser ? mSettings.mUser->GetSlot() : mSettings.mSlot; }

bool VocalPlayer::IsNet() const { return mSettings.mUser ? !mSettings.mUser->IsLocal() : mSettings.mNet; }

int VocalPlayer::GetDifficulty() const {
  return mSettings.mUser ? int(mSettings.mUser->GetDifficulty()) : mSettings.mDifficulty;
}

int VocalPlayer::GetMultiplier(bool includeIndividual) const {
  if (!mSettings.mMultiplierActive) return 1;
  return mSettings.mEnergyMultiplier * (includeIndividual ? GetIndividualMultiplier() : 1);
}

void VocalPlayer::AddPoints(float points, bool useMultiplier, bool includeIndividual, bool) {
  if (IsNet()) return;
  if (points < 0.0f) points = 0.0f;
  mScore += points * float(useMultiplier ? GetMultiplier(includeIndividual) : 1);
}

bool VocalPlayer::AtLastPhrase() const {
  if (mParts.empty()) return true;
  const VocalPart* lead = mParts[0];
  return lead->IsPhraseMarkerAtEnd(lead->CurrentPhrase());
}

bool VocalPlayer::IgnorePhrase() const {
  if (!SeparateParts() || mParts.empty()) return false;
  const VocalPart* lead = mParts[0];
  VocalPart::PhraseMarker p = lead->CurrentPhrase();
  return p && !lead->IsPhraseMarkerAtEnd(p) && !p->PlayableBy(GetSlot());
}

int VocalPlayer::CalculatePhraseRating(float fraction) const {
  DataArray* thresholds = VocalConfig().Array("rating_thresholds");
  if (!thresholds) return 0;
  for (int i = thresholds->Size() - 1; i >= 1; i--) {
    if (fraction > thresholds->Float(i)) return i;
  }
  return 0;
}

void VocalPlayer::SwapAmbiguousPoints(float points, int fromPart, int toPart) {
  if (VocalPart* from = GetPart(fromPart)) from->ForcePhrasePointDelta(-points);
  if (VocalPart* to = GetPart(toPart)) to->ForcePhrasePointDelta(points);
}
