// UITrigger: the end time of a firing on the UI clock, the posing helpers, the saved form.
#include "ui/UITrigger.h"

#include <algorithm>
#include <cmath>

#include "platform/Debug.h"
#include "platform/System.h"
#include "render/Anim.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/UIComponent.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Save writes this number first and Load refuses anything above it, so a change to the saved
// layout needs a higher number and its own branch in Load.
const int32_t kUITriggerRev = 1;
// A blocking trigger longer than this holds the screen noticeably.
const float kUITriggerLongBlock = 5.0f;

float UITriggerNow() { return TheTaskMgr.UISeconds(); }

// The entry's frames: its own range when enabled, the animation's otherwise.
void UITriggerRange(EventTrigger::Anim& a, float& start, float& end) {
  // An enabled range may run backwards, with start above end; callers that need the direction
  // compare the two. The other branch reads the animation, so callers skip entries without one
  // first.
  if (a.mEnable) {
    start = a.mStart;
    end = a.mEnd;
  } else {
    start = a.mAnim->StartFrame();
    end = a.mAnim->EndFrame();
  }
}
}  // namespace

// An end time of 0 stands for no firing, and IsBlocking tests for it.
UITrigger::UITrigger() : mBlockTransition(false), mStartTime(0), mEndTime(0) {}

void UITrigger::Enter() {
  mStartTime = UITriggerNow();
  mEndTime = 0;
}

bool UITrigger::IsDone() const { return mEndTime <= UITriggerNow(); }

// The clock may restart while a firing is pending. Entered at 100 and due to end at 104, a trigger
// would otherwise block for 104 seconds after a restart at 0. Clearing the end time here is why
// the method is not const.
bool UITrigger::IsBlocking() {
  if (UITriggerNow() < mStartTime) mEndTime = 0;
  return mBlockTransition && mEndTime != 0 && !IsDone();
}

void UITrigger::Trigger() {
  EventTrigger::Trigger();
  float longest = 0;
  for (Anim& a : Anims()) {
    if (!a.mAnim) continue;
    float frames;
    if (a.mEnable) {
      // Everything is counted in frames at 30 a second. A period is in seconds and overrides the
      // scale; without one, the range's length is divided by the scale, with 0 taken as 1. Frames
      // 0 to 60 at scale 2 last 30 frames, and a delay of 0.5 adds 15, giving 1.5 seconds.
      frames = a.mPeriod != 0 ? 30 * a.mPeriod : std::fabs(a.mStart - a.mEnd) / (a.mScale == 0 ? 1 : a.mScale);
    } else {
      frames = std::fabs(a.mAnim->EndFrame() - a.mAnim->StartFrame());
    }
    longest = std::max(longest, (30 * a.mDelay + frames) / 30);
  }
  // With no animations the longest time stays 0, so the trigger is done at once.
  mEndTime = longest + UITriggerNow();
  if (mBlockTransition && longest > kUITriggerLongBlock) {
    TheDebug.Notify(kNoticeUI, "%s: holds the screen transition for %g seconds", Cvn::PathName(this), longest);
  }
}

DataArray* UITrigger::SupportedEvents() {
  static DataArray* sEvents = nullptr;
  if (!sEvents) {
    static const Symbol kObjects("objects"), kSupported("supported_events");
    DataArray* entry = SystemConfig(kObjects, StaticClassName(), kSupported);
    if (entry && entry->Size() > 1 && entry->Type(1) == kDataArray) {
      sEvents = entry->Node(1).LiteralArray();
      // The static pointer outlives this call, so it takes its own reference to the
      // configuration's array.
      sEvents->AddRef();
    } else {
      TheDebug.Notify(kNoticeUI, "objects UITrigger supported_events is missing; UI triggers list no events");
      // Caching an empty list keeps the notice from repeating on later calls.
      sEvents = new DataArray(0);
    }
  }
  return sEvents;
}

void UITrigger::CheckAnims() {
  for (Anim& a : Anims()) {
    a.mRate = RndAnimatable::k30_fps_ui;
    if (a.mAnim && a.mAnim->GetRate() != RndAnimatable::k30_fps_ui) a.mAnim->SetRate(RndAnimatable::k30_fps_ui);
  }
}

void UITrigger::StopAnimations() {
  for (Anim& a : Anims()) {
    if (a.mAnim && a.mAnim->IsAnimating()) a.mAnim->StopAnimation();
  }
}

void UITrigger::SetAnimsToStartFrame() {
  for (Anim& a : Anims()) {
    if (!a.mAnim) continue;
    float start, end;
    UITriggerRange(a, start, end);
    a.mAnim->SetFrame(start, 1);
  }
}

void UITrigger::PlayAnimEdge(bool atEnd) {
  for (Anim& a : Anims()) {
    if (!a.mAnim) continue;
    float start, end;
    UITriggerRange(a, start, end);
    // The step takes the sign of the range's direction. For an enabled range from 60 to 0 it is
    // -0.01, so the start plays 60 to 59.99 and the end plays 0.01 to 0.
    float step = a.mEnable && a.mStart > a.mEnd ? -0.01f : 0.01f;
    if (atEnd) {
      a.mAnim->Animate(end - step, end, kTaskUISeconds, 0, 0);
    } else {
      a.mAnim->Animate(start, start + step, kTaskUISeconds, 0, 0);
    }
  }
}

void UITrigger::PlayStartOfAnims() { PlayAnimEdge(false); }

void UITrigger::PlayEndOfAnims() { PlayAnimEdge(true); }

void UITrigger::Copy(const Cvn::Object* from, CopyType type) {
  EventTrigger::Copy(from, type);
  // The start and end times stay this trigger's own, so a copy does not take over a pending
  // firing.
  if (const UITrigger* t = dynamic_cast<const UITrigger*>(from)) mBlockTransition = t->mBlockTransition;
}

void UITrigger::Save(BinStream& s) {
  s << kUITriggerRev;
  EventTrigger::Save(s);
  s << uint8_t(mBlockTransition ? 1 : 0);
}

void UITrigger::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kUITriggerRev) {
    SceneDamage(s, MakeString("%s: UITrigger revision %d is not one this program reads (0 to %d)", Cvn::PathName(this),
                              rev, kUITriggerRev));
    // The layout of an unknown revision cannot be followed, so nothing after the number is read.
    return;
  }
  if (rev >= 1) {
    EventTrigger::Load(s);
  } else {
    // The component it once was is read and let go.
    UIComponent* old = new UIComponent;
    // Loading the component moves the stream past its data to the event name that follows.
    old->Load(s);
    delete old;
    Symbol event;
    s >> event;
    // The old events are unregistered while the list still names them, and the new one is
    // registered once it is in the list.
    UnregisterEvents();
    TriggerEvents().clear();
    TriggerEvents().push_back(event);
    RegisterEvents();
    RndAnimatable* anim = ReadObjRef<RndAnimatable>(s, this);
    Anims().clear();
    Anims().resize(1);
    Anims().back().mAnim = anim;
  }
  // Both revisions end with this byte. Starting from 0 means a failed read leaves the trigger not
  // blocking.
  uint8_t block = 0;
  s >> block;
  mBlockTransition = block != 0;
}

BEGIN_HANDLERS(UITrigger)
  HANDLE_EXPR(end_time, mEndTime)
  HANDLE_ACTION(play_start_of_anims, PlayStartOfAnims())
  HANDLE_ACTION(play_end_of_anims, PlayEndOfAnims())
  HANDLE_SUPERCLASS(EventTrigger)
END_HANDLERS

BEGIN_PROPSYNCS(UITrigger)
  SYNC_PROP(block_transition, mBlockTransition)
  SYNC_SUPERCLASS(EventTrigger)
END_PROPSYNCS
