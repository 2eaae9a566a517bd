// UITrigger: an event trigger of a panel's scene whose animations run on the UI clock. It knows
// when its last firing's animations end, and can hold the screen transition until then: the
// panel directory reports itself entering or exiting while one of its triggers is blocking.
// Background scenes also pose its animations at their start or end.
#pragma once

#include "render/EventTrigger.h"

class UITrigger : public EventTrigger {
  OBJ_CLASS_NAMED("UITrigger")
  static Cvn::Object* NewObject() { return new UITrigger; }

  UITrigger();
  ~UITrigger() override {}

  // Revision 1: the event trigger, then the block flag. Revision 0, from when UI triggers were
  // components, gives one event and one animation.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Fires, then the end time: the latest end of the entries' animations, in UI seconds.
  void Trigger() override;
  // "objects" "UITrigger" "supported_events", read once.
  DataArray* SupportedEvents() override;
  // Every entry, and its animation, plays at 30 frames a UI second.
  void CheckAnims() override;

  // Its panel has entered: nothing is pending.
  void Enter();
  bool IsDone() const;
  // Set to block, fired, and not done; a UI clock gone back below the entering time clears the
  // firing.
  bool IsBlocking();
  void StopAnimations();
  void SetAnimsToStartFrame();
  // A stretch of 0.01 frames at the start (or end) of each entry's range, in its direction.
  void PlayStartOfAnims();
  void PlayEndOfAnims();

  bool BlockTransition() const { return mBlockTransition; }
  void SetBlockTransition(bool b) { mBlockTransition = b; }
  float EndTime() const { return mEndTime; }
  float StartTime() const { return mStartTime; }

 private:
  void PlayAnimEdge(bool atEnd);

  bool mBlockTransition;
  float mStartTime;
  float mEndTime;
};
