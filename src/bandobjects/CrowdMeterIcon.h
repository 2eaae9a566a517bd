// CrowdMeterIcon: one player's icon on the crowd meter. A small scene whose event triggers,
// particle systems and label show the player's state, arrow, glow and band-energy deployment;
// the class only maps its operations onto those named objects and keeps no state of its own.
#pragma once

#include "render/Dir.h"
#include "render/EventTrigger.h"
#include "script/ObjPtr.h"
#include "track/Track.h"

class BandLabel;

class CrowdMeterIcon : public RndDir {
  OBJ_CLASS(CrowdMeterIcon)

  CrowdMeterIcon();

  // Revision 0, then the directory part. The revision read is not checked.
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  // The directory's, then every unbound object looked up by name (a miss is reported).
  void SyncObjects() override;

  // 0 normal, 1 failing, 2 failed; any other state does nothing.
  void SetState(CrowdMeterState s);
  void SetGlowing(bool glowing);
  void ArrowShow(bool show);
  void Deploy();
  void StopDeploy();
  // The first character of text as the label's icon.
  void SetIcon(const char* text);
  // The reset trigger, the kill-particles animation to frame 50, both particle systems emptied.
  void Reset();

  BandLabel* IconLabel() const { return mIconLabel; }

 private:
  // Bound once by name; a bound object that goes leaves its binding null.
  ObjPtr<EventTrigger> mResetTrig;
  ObjPtr<EventTrigger> mArrowHideTrig;
  ObjPtr<EventTrigger> mArrowShowTrig;
  ObjPtr<EventTrigger> mDeployTrig;
  ObjPtr<EventTrigger> mStopDeployTrig;
  ObjPtr<EventTrigger> mStateFailedTrig;
  ObjPtr<EventTrigger> mStateFailingTrig;
  ObjPtr<EventTrigger> mStateNormalTrig;
  ObjPtr<EventTrigger> mGlowTrig;
  ObjPtr<EventTrigger> mGlowStopTrig;
  ObjPtr<BandLabel> mIconLabel;
};
