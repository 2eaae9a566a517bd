// BandCrowdMeter: the band's crowd meter. One gauge coloured by the crowd's excitement, and one
// icon per instrument sliding along it to that player's crowd value. Icons that reach the top
// leave the gauge and stack at the peak in arrival order, with a peak arrow while anyone is
// there. It also shows band-energy deployment and players who dropped out. Scene files and
// scripts know it as "BandCrowdMeterDir".
#pragma once

#include <vector>

#include "gameplay/GameConfig.h"
#include "render/Dir.h"
#include "script/ObjPtr.h"
#include "track/Track.h"
#include "math/Color.h"

class CrowdMeterIcon;
class EventTrigger;
class RndGroup;
class RndMat;
class RndMatAnim;
class TrackPanelInterface;

class BandCrowdMeter : public RndDir {
  OBJ_CLASS_NAMED("BandCrowdMeterDir")
  static Cvn::Object* NewObject() { return new BandCrowdMeter; }

  static constexpr int kNumInstruments = 4;
  static constexpr int kNumExcitementLevels = 5;

  BandCrowdMeter();
  ~BandCrowdMeter() override;

  // Revision 2: as the root of its own file the slot animations and the level colours, then the
  // peak value, then the directory part. Revisions 0 and 1 load.
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The icons, triggers, material and its animation found by name where still unbound.
  void SyncObjects() override;
  // An icon that goes leaves its entry null.
  void RemovingObject(Cvn::Object* obj) override;
  // Icons follow their values and the peak stacks (nothing more while disabled).
  void Poll() override;

  void SetVal(TrackInstrument i, float v);
  void SetPlayerIconState(TrackInstrument i, CrowdMeterState s);
  // The band's crowd value: the gauge animation's frame, then the excitement.
  void SetCrowd(float v);
  void UpdateExcitement();
  void SetMaxed(bool maxed);
  void Deploy(TrackInstrument i);
  void StopDeploy(TrackInstrument i);
  bool Deploying() const;
  bool Draining() const;
  void EnablePlayer(TrackInstrument i);
  void DisablePlayer(TrackInstrument i);
  void ShowPeakArrow(bool show);
  float GetPeakValue() const;
  void Enable() { mDisabled = false; }
  void Disable() { mDisabled = true; }
  bool Disabled() const { return mDisabled; }
  void Reset();

  void SetTrackPanel(TrackPanelInterface* panel) { mTrackPanel = panel; }
  TrackPanelInterface* GetTrackPanel() const { return mTrackPanel; }
  // One per instrument after SyncObjects (null where the scene has none).
  const std::vector<CrowdMeterIcon*>& Icons() const { return mIcons; }
  CrowdMeterIcon* Icon(TrackInstrument i) const;
  float Val(TrackInstrument i) const;
  int PeakMask() const { return mPeakMask; }
  int Excitement() const { return mExcitement; }
  bool Maxed() const { return mMaxed; }
  float PeakValueSetting() const { return mPeakValue; }
  float Value() const { return mValue; }
  const std::vector<Cvn::Color>& LevelColors() const { return mLevelColors; }
  RndGroup* SlotAnim(TrackInstrument i) const;
  // The slot animations at the peak, in arrival order.
  const ObjPtrList<RndGroup>& PeakGroups() const { return mPeakGroups; }

 private:
  DataNode OnWorstCase(DataArray* msg);
  // The colour of the current level on the gauge's material, unless a player is draining.
  void ApplyLevelColor();
  void SetGroupFrame(const char* name, float frame);
  static bool ValidInstrument(int i) { return i >= 0 && i < kNumInstruments; }

  ObjPtr<RndGroup> mSlotAnims[kNumInstruments];
  std::vector<CrowdMeterIcon*> mIcons;
  // Each icon as an object, taken while it was whole, for RemovingObject to compare with.
  std::vector<Cvn::Object*> mIconObjects;
  float mVals[kNumInstruments];
  bool mDraining[kNumInstruments];
  bool mMaxed;
  bool mDeploying[kNumInstruments];
  int mPeakMask;
  float mPeakValue;
  bool mDisabled;
  std::vector<Cvn::Color> mLevelColors;
  int mExcitement;
  TrackPanelInterface* mTrackPanel;
  ObjPtrList<RndGroup> mPeakGroups;
  ObjPtr<EventTrigger> mDeployTrig;
  ObjPtr<EventTrigger> mStopTrig;
  ObjPtr<EventTrigger> mDisabledStartTrig;
  ObjPtr<EventTrigger> mDisabledStopTrig;
  ObjPtr<EventTrigger> mShowPeakArrowTrig;
  ObjPtr<EventTrigger> mHidePeakArrowTrig;
  ObjPtr<RndMat> mMeterMat;
  ObjPtr<RndMatAnim> mMeterAnim;
  float mValue;
  // The excitement last reported as having no colour, so a frame's call says it once.
  int mReportedLevel;
};
