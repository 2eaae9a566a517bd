// RndAnimatable and AnimTask: rates, starting tasks, fading, looping and clamping, the
// "animate" options, the saved form of every revision.
#include "render/Anim.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "script/ObjectUtl.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Save writes this number first and Load chooses the layout by it, so it has to go up whenever the
// layout that Save writes changes.
const uint32_t kAnimRev = 4;

// This table and kRateFpu are both indexed by Rate and must follow the order of the enum. A rate
// missing from kRateFpu would get 0 frames per unit, by which ConvertFrames divides.
const TaskUnits kRateUnits[RndAnimatable::kNumRates] = {kTaskSeconds, kTaskBeats, kTaskUISeconds, kTaskBeats,
                                                        kTaskTutorialSeconds};
const float kRateFpu[RndAnimatable::kNumRates] = {30, 480, 30, 1, 30};
// The natural speed of each timeline.
const float kUnitsFpu[kNumTaskUnits] = {30, 480, 30, 30};

bool ValidRate(int rate) { return rate >= 0 && rate < RndAnimatable::kNumRates; }

// The newest task among the holders of obj's references, or null.
AnimTask* NewestTaskOn(Cvn::Object* obj) {
  if (!obj) return nullptr;
  const std::vector<ObjRef*>& refs = obj->Refs();
  for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
    if (!*it) continue;
    Cvn::Object* owner = (*it)->RefOwner();
    // The class name must match exactly, so holders of other classes are passed over. A task is
    // found here through its mAnim or mAnimTarget pointer to obj.
    if (owner && owner->ClassName() == AnimTask::StaticClassName()) return dynamic_cast<AnimTask*>(owner);
  }
  return nullptr;
}
}  // namespace

// A rate out of range falls back to entry 0 here and below: 30 frames per second of song time.
TaskUnits RateUnits(RndAnimatable::Rate rate) { return kRateUnits[ValidRate(rate) ? rate : 0]; }
float RateFramesPerUnit(RndAnimatable::Rate rate) { return kRateFpu[ValidRate(rate) ? rate : 0]; }

// ---- RndAnimatable ----------------------------------------------------------------------------

RndAnimatable::RndAnimatable() : mFrame(0.0f), mRate(k30_fps) {}

// Load and the rate property pass raw integers through here, so a bad value is replaced before it
// is stored.
void RndAnimatable::SetRate(Rate rate) {
  if (!ValidRate(rate)) {
    TheDebug.Notify(kNoticeRnd, "%s: no rate %d; it plays in song seconds", Cvn::PathName(this), int(rate));
    rate = k30_fps;
  }
  mRate = rate;
}

TaskUnits RndAnimatable::Units() const { return kRateUnits[RateIndex()]; }
float RndAnimatable::FramesPerUnit() const { return kRateFpu[RateIndex()]; }

// Changes frames to time in place and tells whether that time is in some kind of seconds: 60
// frames at 30 per second become 2 with true, 960 frames at 480 per beat become 2 with false.
bool RndAnimatable::ConvertFrames(float& frames) const {
  frames /= FramesPerUnit();
  return Units() != kTaskBeats;
}

bool RndAnimatable::IsAnimating() { return NewestTaskOn(this) != nullptr; }

void RndAnimatable::StopAnimation() {
  // Collected first: ending one task may end others.
  std::vector<ObjPtr<AnimTask>> tasks;
  for (ObjRef* r : Refs()) {
    Cvn::Object* owner = r ? r->RefOwner() : nullptr;
    if (owner && owner->ClassName() == AnimTask::StaticClassName()) {
      tasks.emplace_back(nullptr, dynamic_cast<AnimTask*>(owner));
    }
  }
  for (ObjPtr<AnimTask>& t : tasks) {
    // A task can be listed twice, through mAnim and mAnimTarget, or be gone since an earlier Stop,
    // hence the test.
    if (t) t->Stop();
  }
}

AnimTask* RndAnimatable::Animate(float blend, bool wait, float delay) {
  AnimTask* task = new AnimTask(this, StartFrame(), EndFrame(), FramesPerUnit(), Loop(), blend);
  // The task's constructor has already looked up the prior task on the same target, so the wait
  // can be worked out here. It adds to the delay: with 60 frames left at 30 per unit and a delay
  // of 0.5, the task starts after 2.5.
  if (wait && task->BlendTask()) delay += task->BlendTask()->TimeUntilEnd();
  TheTaskMgr.Start(task, Units(), delay);
  return task;
}

AnimTask* RndAnimatable::Animate(float blend, bool wait, float delay, Rate rate, float start, float end,
                                 float period, float scale, Symbol type) {
  static const Symbol kDest("dest"), kLoop("loop");
  // For "dest" the animation runs from the frame shown now, and the start passed in is ignored.
  if (type == kDest) start = mFrame;
  // A period takes precedence over scale and rate: 0 to 60 in a period of 2 gives 30 frames per
  // unit. Without one, a scale of 2 at 30 frames per second gives 60. The speed carries no
  // direction here; AnimTask takes that from the order of start and end.
  float fpu = period != 0 ? std::fabs(end - start) / period : scale * RateFramesPerUnit(rate);
  AnimTask* task = new AnimTask(this, start, end, fpu, type == kLoop, blend);
  if (wait && task->BlendTask()) delay += task->BlendTask()->TimeUntilEnd();
  TheTaskMgr.Start(task, RateUnits(rate), delay);
  return task;
}

AnimTask* RndAnimatable::Animate(float start, float end, TaskUnits units, float period, float blend) {
  if (units < 0 || units >= kNumTaskUnits) units = kTaskSeconds;
  float fpu = period != 0 ? std::fabs(end - start) / period : kUnitsFpu[units];
  AnimTask* task = new AnimTask(this, start, end, fpu, false, blend);
  TheTaskMgr.Start(task, units, 0);
  return task;
}

// Starts from the object's own range, speed and looping and lets each option in the message
// override them. The order counts: range, loop and dest rewrite the same variables, so dest wins
// over loop and loop over range, and period comes after them because it needs the final distance.
DataNode RndAnimatable::OnAnimate(DataArray* msg) {
  static const Symbol kBlend("blend"), kDelay("delay"), kUnits("units"), kName("name"), kWait("wait"),
      kRange("range"), kLoop("loop"), kDest("dest"), kPeriod("period");
  float start = StartFrame(), end = EndFrame(), fpu = FramesPerUnit(), delay = 0, blend = 0;
  bool loop = Loop(), wait = false;
  TaskUnits units = Units();
  const char* name = nullptr;
  if (DataArray* a = msg->FindArray(kBlend, false)) blend = a->Float(1);
  if (DataArray* a = msg->FindArray(kDelay, false)) delay = a->Float(1);
  if (DataArray* a = msg->FindArray(kUnits, false)) {
    int u = a->Int(1);
    if (u >= 0 && u < kNumTaskUnits) {
      // Only the timeline changes, not the speed: an object at 30 frames per second put on beats
      // plays 30 frames per beat unless a period is given.
      units = TaskUnits(u);
    } else {
      TheDebug.Notify(kNoticeRnd, "%s: animate: no timeline %d; it plays on its own", Cvn::PathName(this), u);
    }
  }
  if (DataArray* a = msg->FindArray(kName, false)) name = a->Str(1);
  if (DataArray* a = msg->FindArray(kWait, false)) wait = a->Int(1) != 0;
  if (DataArray* a = msg->FindArray(kRange, false)) {
    start = a->Float(1);
    end = a->Float(2);
    // An explicit range plays once even if the object loops by nature; a loop option below can
    // turn looping back on.
    loop = false;
  }
  if (DataArray* a = msg->FindArray(kLoop, false)) {
    // Both bounds are optional: a bare loop option repeats the range chosen so far, and a single
    // number moves only its start.
    if (a->Size() > 1) start = a->Float(1);
    if (a->Size() > 2) end = a->Float(2);
    loop = true;
  }
  if (DataArray* a = msg->FindArray(kDest, false)) {
    start = mFrame;
    end = a->Float(1);
    loop = false;
  }
  if (DataArray* a = msg->FindArray(kPeriod, false)) {
    float period = a->Float(1);
    // No time has no speed: the task keeps the rate's own.
    if (period != 0 && std::isfinite(period)) {
      fpu = std::fabs(end - start) / period;
    } else {
      TheDebug.Notify(kNoticeRnd, "%s: animate: a period of %f; it plays at its rate's speed", Cvn::PathName(this),
                      period);
    }
  }
  AnimTask* task = new AnimTask(this, start, end, fpu, loop, blend);
  if (name) {
    Cvn::Object* self = DataThis();
    // The name goes into the directory of the object whose script is running, or into the main
    // directory when there is none.
    task->SetName(name, self ? self->DataDir() : ObjectDir::sMainDir);
  }
  AnimTask* prior = task->BlendTask();
  // The wait replaces the delay option here instead of adding to it. It applies only when both
  // animatables have the same rate, because TimeUntilEnd counts in the units of the prior one's
  // rate.
  if (wait && prior && prior->Anim() && prior->Anim()->GetRate() == mRate) delay = prior->TimeUntilEnd();
  TheTaskMgr.Start(task, units, delay);
  return DataNode(static_cast<Cvn::Object*>(task));
}

DataNode RndAnimatable::OnConvertFrames(DataArray* msg) {
  // The argument must be a script variable: its frames are overwritten with the time, and the
  // result tells seconds (1) from beats (0).
  DataNode* var = msg->Var(2);
  float frames = var->Float();
  bool seconds = ConvertFrames(frames);
  *var = DataNode(frames);
  return DataNode(seconds ? 1 : 0);
}

BEGIN_HANDLERS(RndAnimatable)
  HANDLE_ACTION(set_frame, SetFrame(_msg->Float(2), 1.0f))
  HANDLE_EXPR(frame, mFrame)
  HANDLE_ACTION(set_key, SetKey(_msg->Float(2)))
  HANDLE_EXPR(end_frame, EndFrame())
  HANDLE_EXPR(start_frame, StartFrame())
  HANDLE(animate, OnAnimate)
  HANDLE_ACTION(stop_animation, StopAnimation())
  HANDLE_EXPR(is_animating, IsAnimating() ? 1 : 0)
  HANDLE(convert_frames, OnConvertFrames)
END_HANDLERS

BEGIN_PROPSYNCS(RndAnimatable)
  SYNC_PROP_SET(rate, int(mRate), SetRate(Rate(_val.Int())))
  SYNC_PROP_SET(frame, mFrame, SetFrame(_val.Float(), 1.0f))
END_PROPSYNCS

// ---- Saved form and copy ----------------------------------------------------------------------

void RndAnimatable::Save(BinStream& s) { s << kAnimRev << mFrame << int32_t(mRate); }

// After the revision number, revision 0 holds the old filter data, 1 nothing more, 2 the frame, 3
// the frame and a byte for the rate, and 4 the frame and the rate as an integer. Fields that are
// not stored keep their present values.
void RndAnimatable::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > 1) s >> mFrame;
  if (rev > 3) {
    int32_t rate = 0;
    s >> rate;
    SetRate(Rate(rate));
  } else if (rev == 3) {
    uint8_t beats = 0;
    s >> beats;
    // A zero byte selects the beat rate and any other value the seconds rate, whatever the
    // variable's name suggests.
    mRate = beats == 0 ? k480_fpb : k30_fps;
  }
  if (rev == 0) LoadOldFilter(s);
}

void RndAnimatable::LoadOldFilter(BinStream& s) {
  // These defaults change nothing, so an empty list creates no filter. If a kind occurs twice, the
  // later entry wins.
  float scale = 1, offset = 0, min = 0, max = 0;
  bool loop = false;
  uint32_t count = 0;
  s >> count;
  // No allocation follows the count: entries are read until it is used up or the stream fails.
  for (uint32_t i = 0; i < count && !s.Fail(); i++) {
    uint32_t kind = 0;
    s >> kind;
    float unused = 0;
    switch (kind) {
      case 0: s >> scale >> offset; break;
      case 1: s >> min >> max >> loop; break;
      case 2:
      // The values of kinds 2 to 4 are not used, but they must be read so that the next entry
      // starts at the right place.
      case 3: s >> unused >> unused; break;
      case 4: s >> unused >> unused >> unused; break;
      default: break;
    }
  }
  if (scale != 1 || offset != 0 || min != max) {
    static const Symbol kFilter("AnimFilter");
    if (!Cvn::Object::RegisteredFactory(kFilter)) {
      TheDebug.Notify(kNoticeRnd, "%s: its old filter settings are dropped: no AnimFilter class", Cvn::PathName(this));
    } else if (Cvn::Object* f = Cvn::Object::NewObject(kFilter)) {
      // A name already taken (this object's own, when it is named so) would be taken over and
      // its holder left unnamed, lost to the directory: the filter takes the next free one.
      const char* name = MakeString("%s.filt", FileGetBase(Name()));
      f->SetName(Dir() ? NextName(name, Dir()) : name, Dir());
      f->SetProperty(Symbol("anim"), DataNode(static_cast<Cvn::Object*>(this)));
      f->SetProperty(Symbol("scale"), DataNode(scale));
      f->SetProperty(Symbol("offset"), DataNode(offset));
      if (min != max) {
        f->SetProperty(Symbol("min"), DataNode(min));
        f->SetProperty(Symbol("max"), DataNode(max));
        f->SetProperty(Symbol("loop"), DataNode(loop ? 1 : 0));
      } else {
        // No range was stored: the frames pass unclamped (a range of one frame would hold
        // the animatable there).
        f->SetProperty(Symbol("type"), DataNode(-1));
      }
    }
  }
  // The animatables a group held in this form: groups take them, which do not exist yet.
  ObjPtrList<RndAnimatable> held(this);
  // The list is dropped on return; reading it moves the stream past its bytes, so that whatever is
  // loaded next starts in the right place.
  held.Load(s, false);
}

void RndAnimatable::Copy(const Cvn::Object* from, CopyType type) {
  if (const RndAnimatable* a = dynamic_cast<const RndAnimatable*>(from)) {
    // The frame is copied as a number only: SetFrame is not called, so the copy does not apply the
    // frame by itself.
    mFrame = a->mFrame;
    mRate = a->mRate;
  }
}

// ---- AnimTask ---------------------------------------------------------------------------------

AnimTask::AnimTask(RndAnimatable* anim, float start, float end, float framesPerUnit, bool loop, float blend)
    : mAnim(this),
      mAnimTarget(this),
      mBlendTask(this),
      mBlendingOut(false),
      mBlendStart(0),
      mBlendPeriod(blend),
      mMin(std::min(start, end)),
      mMax(std::max(start, end)),
      mScale(start < end ? framesPerUnit : -framesPerUnit),
      mOffset(start),
      mLoop(loop) {
  Cvn::Object* target = anim ? anim->AnimTarget() : nullptr;
  // Must run before mAnim and mAnimTarget are set: after that, the newest task on the target could
  // be this one.
  mBlendTask = NewestTaskOn(target);
  // A task that is blending out does not finish at the end of its range, so it stays there to be
  // faded over until this one stops it. Without a blend it is left unmarked and stopped by the
  // first Poll.
  if (mBlendPeriod != 0 && mBlendTask) mBlendTask->mBlendingOut = true;
  mAnim = anim;
  mAnimTarget = target;
  if (anim) anim->StartAnim();
}

AnimTask::~AnimTask() {
  // If this task goes before its fade is over, the prior one would be left marked as blending out
  // and would not end by its range, so it is stopped too.
  if (mBlendTask) mBlendTask->Stop();
}

void AnimTask::Replace(Cvn::Object* from, Cvn::Object* to) {
  // Only the loss of the animatable itself matters here; a replacement by another object is
  // ignored.
  if (from != mAnim.TargetObj() || to) return;
  // A prior task on the same lost animatable is let go first, so that this task's destructor does
  // not stop it as well.
  if (mBlendTask && mBlendTask->mAnim.TargetObj() == from) mBlendTask = nullptr;
  mAnim = nullptr;
  End();
}

float AnimTask::TimeUntilEnd() {
  if (!mAnim) return 0;
  float frame = mAnim->GetFrame();
  // Measures from the frame the animatable shows to the end in the direction of play, at the
  // animatable's own rate: forward over 0 to 90 with frame 30 shown at 30 per unit leaves 2. For a
  // loop this is the rest of the current pass.
  return (mScale > 0 ? mMax - frame : frame - mMin) / mAnim->FramesPerUnit();
}

void AnimTask::Poll(float t) {
  BeginPoll();
  float w = 1;
  if (mBlendPeriod != 0) {
    // While a prior task is still there the weight grows evenly with time: a blend of 2 gives 0.25
    // at t = 0.5.
    w = t / mBlendPeriod;
    if (w >= 1) {
      w = 1;
      if (mBlendTask) mBlendTask->Stop();
      mBlendTask = nullptr;
      // Clearing the period makes later polls use full weight and lets the end test below succeed.
      mBlendPeriod = 0;
    } else if (!mBlendTask) {
      // Fades in from whatever state the target has, step by step, arriving fully at the end.
      w = (t - mBlendStart) / (mBlendPeriod - mBlendStart);
      // Each step takes its share of what is left of the fade. With a period of 1 polled at 0.25,
      // 0.5, 0.75 and 1, the weights are 0.25, 1/3, 1/2 and 1, which leave 0.75, 0.5, 0.25 and 0
      // of the old state: an even fade.
      mBlendStart = t;
    }
  } else if (mBlendTask) {
    // With no blend the prior task is stopped here and not in the constructor, so it plays on
    // until this one is first polled.
    mBlendTask->Stop();
    mBlendTask = nullptr;
  }
  // mScale is negative when playing backwards: from 60 to 0 at 30 per unit, t = 0.5 gives 60 - 15
  // = 45.
  float f = t * mScale + mOffset;
  float shown;
  if (mLoop) {
    float span = mMax - mMin;
    // A loop over a single frame has no length to divide by; fmod with 0 would give NaN.
    if (span == 0) {
      shown = mMin;
    } else {
      float r = std::fmod(f - mMin, span);
      // fmod keeps the sign of its first argument, which is negative in backward play: over 0 to
      // 30, f = -10 gives r = -10 and then 20.
      if (r < 0) r += span;
      shown = mMin + r;
    }
  } else {
    shown = std::min(std::max(f, mMin), mMax);
  }
  if (mAnim) mAnim->SetFrame(shown, w);
  // A task that does not loop ends only once the unclamped f has passed its range, so its last
  // frame has been shown by then. While it fades in or is blended out it holds that frame instead.
  // A loop goes on until it is stopped or loses its animatable or target.
  bool done = !mAnimTarget || !mAnim ||
              (!mLoop && !mBlendingOut && mBlendPeriod == 0 && (f < mMin || f > mMax));
  EndPoll(done);
}

BEGIN_HANDLERS(AnimTask)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS

BEGIN_PROPSYNCS(AnimTask)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS
