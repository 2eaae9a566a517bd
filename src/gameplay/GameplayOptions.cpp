// GameplayOptions: the setters that mark the record changed, its 9 bytes and its script messages
// (only its own: the profile hands it what it does not answer itself).
#include "gameplay/GameplayOptions.h"

#include "gameplay/ProfileMgr.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

// Copies, changes and serialises one player's options. Each setter drops a value equal to the
// current one, so mDirty rises only on a real change; Save and a successful Read lower it again,
// while assignment leaves it alone. Save and Read must keep the same order (lefty, volume, style),
// since the record has no field tags.
GameplayOptions& GameplayOptions::operator=(const GameplayOptions& other) {
  mVocalVolume = other.GetVocalVolume();
  mLefty = other.GetLefty();
  mVocalStyle = other.GetVocalStyle();
  return *this;
}

void GameplayOptions::SetLefty(bool lefty) {
  if (lefty == mLefty) return;
  mLefty = lefty;
  mDirty = true;
}

void GameplayOptions::SetVocalStyle(int style) {
  if (style == mVocalStyle) return;
  mVocalStyle = style;
  mDirty = true;
}

void GameplayOptions::SetVocalVolume(int step) {
  // Without a profile manager the step count is 0, so every step is refused and the volume stays
  // as it was.
  int steps = TheProfileMgr ? TheProfileMgr->GetSliderStepCount() : 0;
  if (step < 0 || step >= steps || step == mVocalVolume) return;
  mVocalVolume = step;
  mDirty = true;
}

void GameplayOptions::Save(BinStream& s) const {
  s << mLefty << int32_t(mVocalVolume) << int32_t(mVocalStyle);
  mDirty = false;
}

void GameplayOptions::Load(BinStream& s, int version) { Read(s, version); }

FixedSizeSaveable::LoadResult GameplayOptions::Read(BinStream& s, int version) {
  uint8_t lefty = 0;
  // A version 0 record holds no style, so the current one is the fallback.
  int32_t volume = 0, style = mVocalStyle;
  s >> lefty >> volume;
  if (version > 0) s >> style;
  // Checked before any member is written, so a short record leaves the options and mDirty
  // untouched.
  if (s.Fail()) return kLoadTruncated;
  mLefty = lefty != 0;
  mVocalVolume = volume;
  mVocalStyle = style;
  mDirty = false;
  return kLoadOK;
}

BEGIN_HANDLERS(GameplayOptions)
  HANDLE_EXPR(get_lefty, GetLefty() ? 1 : 0)
  HANDLE_ACTION(set_lefty, SetLefty(_msg->Int(2) != 0))
  HANDLE_EXPR(get_vocal_style, GetVocalStyle())
  HANDLE_ACTION(set_vocal_style, SetVocalStyle(_msg->Int(2)))
  HANDLE_EXPR(get_vocal_volume, GetVocalVolume())
  HANDLE_ACTION(set_vocal_volume, SetVocalVolume(_msg->Int(2)))
END_HANDLERS

BEGIN_PROPSYNCS(GameplayOptions)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
