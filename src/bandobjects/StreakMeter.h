// StreakMeter: the note-streak multiplier meter of one player's track. It shows the multiplier
// (optionally times the band's during surge), plays the streak, super-streak and surge effects,
// fills a wipe as the streak grows and, on the vocal track, drives up to three part bars with
// their colours, fades, sparks and the phrase-result flash. The band track drives it.
#pragma once

#include <vector>

#include "bandobjects/VocalHUDColor.h"
#include "render/Dir.h"
#include "script/ObjPtr.h"

class BandLabel;
class BandMeshLauncher;
class EventTrigger;
class RndGroup;
class RndPropAnim;
class RndTransAnim;

class StreakMeter : public RndDir {
  OBJ_CLASS_NAMED("StreakMeterDir")
  static Cvn::Object* NewObject() { return new StreakMeter; }

  static constexpr int kNumParts = 3;

  StreakMeter();
  ~StreakMeter() override;

  void SetType(Symbol type) override;
  // Revision 2: the three multipliers, then (unless a proxy) the trigger and animation names,
  // before the render directory's data. Revisions 0 and 1 load, dropping retired names.
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Binds the named triggers, animations and part bars.
  void SyncObjects() override;

  // False (and nothing changes) for the current value or above the maximum.
  bool SetMultiplier(int m);
  void SetBandMultiplier(int m);
  int GetMultiplierToShow() const;
  // showBreak: a band multiplier that keeps the shown value above 1 plays the surge break.
  void BreakStreak(bool showBreak);
  void GlowBlue();
  void Surge();
  void EndSurge();
  void Reset();
  void SetWipe(float frame);
  // Tilts the meter about its first Euler axis, keeping its scale.
  void SetPitch(float degrees);

  // Part bars (vocals): part 0 lead, 1 and 2 the harmonies.
  void SetPartColor(int part, VocalHUDColor color);
  void SetNumParts(int n);
  void SetPartActive(int part, bool active);
  void SetIsolatedPart(int part);
  void SetPartPct(int part, float pct, bool sparks);
  int NumActiveParts() const;
  void SyncVoxPhraseTriggers();
  void ShowPhraseFeedback(int rating, bool quiet);
  void ForceFadeInactiveParts();

  int Multiplier() const { return mMultiplier; }
  int BandMultiplier() const { return mBandMultiplier; }
  int MaxMultiplier() const { return mMaxMultiplier; }
  void SetMaxMultiplier(int m) { mMaxMultiplier = m; }
  bool ShowBandMultiplier() const { return mShowBandMult; }
  void SetShowBandMultiplier(bool on) { mShowBandMult = on; }
  int NumParts() const { return mNumParts; }
  bool HasPartBars() const { return mHasPartBars; }
  bool PartActive(int part) const { return part >= 0 && part < kNumParts && mPartActive[part]; }
  bool SparksPending(int part) const { return part >= 0 && part < kNumParts && mSparksPending[part]; }
  int IsolatedPart() const { return mIsolatedPart; }
  int LastShownMultiplier() const { return mLastShownMult; }
  // Entries per part list: three once the part bars are bound.
  int NumPartColorAnims() const { return int(mPartColorAnims.size()); }
  int NumPartFadeAnims() const { return int(mPartFadeAnims.size()); }
  int NumPartWipeAnims() const { return int(mPartWipeAnims.size()); }
  int NumPartResidualAnims() const { return int(mPartResidualAnims.size()); }
  int NumPartSparks() const { return int(mPartSparks.size()); }

 private:
  void MultiplierChanged();
  void UpdateMultiplierText(int shown);
  static void Fire(EventTrigger* trigger);

  int mMultiplier;
  int mBandMultiplier;
  int mMaxMultiplier;
  bool mShowBandMult;
  ObjPtr<EventTrigger> mNewStreakTrig;
  ObjPtr<EventTrigger> mEndStreakTrig;
  ObjPtr<EventTrigger> mShowBlueTrig;
  ObjPtr<EventTrigger> mBreakSurgeTrig;
  ObjPtr<RndTransAnim> mMeterAnim;
  ObjPtr<BandLabel> mMultiplierLabel;
  ObjPtr<RndPropAnim> mWipeAnim;
  ObjPtr<EventTrigger> mStarDeployTrig;
  ObjPtr<EventTrigger> mEndSurgeTrig;
  ObjPtr<EventTrigger> mStarDeployStopTrig;
  ObjPtr<EventTrigger> mResetTrig;
  ObjPtr<EventTrigger> mHideMultiplierTrig;
  ObjPtr<EventTrigger> mFlashTrig;
  ObjPtr<EventTrigger> mFlashSparksTrig;
  bool mHasPartBars;
  ObjPtr<RndGroup> mPartBars;
  bool mPartActive[kNumParts];
  std::vector<ObjPtr<RndPropAnim>> mPartColorAnims;
  std::vector<ObjPtr<RndPropAnim>> mPartFadeAnims;
  std::vector<ObjPtr<RndPropAnim>> mPartWipeAnims;
  std::vector<ObjPtr<RndPropAnim>> mPartResidualAnims;
  ObjPtr<EventTrigger> mResidueFadeTrig;
  ObjPtr<RndPropAnim> mNumPartsAnim;
  std::vector<ObjPtr<BandMeshLauncher>> mPartSparks;
  int mNumParts;
  bool mSparksPending[kNumParts];
  int mIsolatedPart;
  int mLastShownMult;
};
