// PostProcBlendTask: the fade, its end, and the script function that starts it.
#include "render/PostProcBlendTask.h"

#include <algorithm>

#include "render/PostProc.h"
#include "script/DataFunc.h"

namespace {
// What the factory makes (the back-end's class once it has registered), else the neutral class.
RndPostProc* NewSettings() {
  // The factory is looked up before NewObject is called, so with none registered o is null and the
  // neutral class below is made.
  Cvn::Object* o = Cvn::Object::RegisteredFactory(RndPostProc::StaticClassName())
                       ? Cvn::Object::NewObject(RndPostProc::StaticClassName())
                       : nullptr;
  RndPostProc* pp = dynamic_cast<RndPostProc*>(o);
  if (pp) return pp;
  // The factory made something that is not post-processing settings; it is owned here and must go.
  // Deleting null does nothing.
  delete o;
  return new RndPostProc;
}
}  // namespace

PostProcBlendTask::PostProcBlendTask(RndPostProc* target, RndPostProc* end, float duration)
    : mDuration(duration), mTarget(this), mStart(NewSettings()), mEnd(this) {
  // The copy comes before Select and Interp: target may itself be the selected settings, and every
  // blend overwrites it.
  if (RndPostProc* current = RndPostProc::Current()) mStart->Copy(current, kCopyFull);
  mTarget = target;
  mEnd = end;
  // Without a target the task is still built; its first Poll ends it.
  if (!mTarget) return;
  mTarget->Select();
  mTarget->Interp(mStart, mEnd, mDuration == 0 ? 1.0f : kFirstStep);
}

PostProcBlendTask::~PostProcBlendTask() { delete mStart; }

void PostProcBlendTask::Replace(Cvn::Object* from, Cvn::Object* to) {
  // A replacement is not followed: whatever to is, both pointers are cleared and the task ends.
  if (from != mTarget.TargetObj() && from != mEnd.TargetObj()) return;
  mTarget = nullptr;
  mEnd = nullptr;
  End();
}

void PostProcBlendTask::Poll(float elapsed) {
  BeginPoll();
  // With a duration of 4, elapsed 1 gives 0.25 and elapsed 6 gives 1. The test for 0 keeps 0 / 0,
  // which is no number and which clamp would not catch, out of the blend.
  float t = mDuration == 0 ? 1.0f : std::clamp(elapsed / mDuration, kFirstStep, 1.0f);
  if (mTarget) mTarget->Interp(mStart, mEnd, t);
  EndPoll(t >= 1 || !mTarget);
}

namespace {
// (pp_blend_task target end duration units delay)
DataNode OnPPBlendTask(DataArray* a) {
  if (!DataHasArgs(a, 5)) return DataNode(static_cast<Cvn::Object*>(nullptr));
  RndPostProc* target = a->Obj<RndPostProc>(1);
  if (!target) {
    return DataArgError(a, DataNode(static_cast<Cvn::Object*>(nullptr)),
                        "the target is no post-processing settings; no blend starts");
  }
  int units = a->Int(4);
  // A task no timeline takes would never be polled or deleted.
  if (units < 0 || units >= kNumTaskUnits || !TheTaskMgr.Timeline(TaskUnits(units))) {
    return DataArgError(a, DataNode(static_cast<Cvn::Object*>(nullptr)), "no timeline %d; no blend starts", units);
  }
  // A null end is allowed: Interp then uses the snapshot for both sides.
  auto* task = new PostProcBlendTask(target, a->Obj<RndPostProc>(2), a->Float(3));
  TheTaskMgr.Start(task, TaskUnits(units), a->Float(5));
  return DataNode(static_cast<Cvn::Object*>(task));
}
}  // namespace

void PostProcBlendTask::Init() { DataRegisterFunc(Symbol("pp_blend_task"), OnPPBlendTask); }

BEGIN_HANDLERS(PostProcBlendTask)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS

BEGIN_PROPSYNCS(PostProcBlendTask)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS
