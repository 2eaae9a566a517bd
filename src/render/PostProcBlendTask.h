// PostProcBlendTask: a task that fades whatever post-processing is on screen into a settings
// object over a duration: it selects its target and, every poll, rewrites it as the blend of a
// snapshot of the settings that were selected at its start and the end settings. Scripts start
// one with "pp_blend_task".
#pragma once

#include "script/ObjPtr.h"
#include "script/Task.h"

class RndPostProc;

class PostProcBlendTask : public Task {
  OBJ_CLASS_NAMED("PostProcBlendTask")

  // The blend's smallest step above 0: the end settings' textures apply from the first frame.
  static constexpr float kFirstStep = 1.1920929e-07f;

  // Snapshots the selected settings (the defaults when none is), selects target and blends once.
  // A duration of 0 sets the end settings at once.
  PostProcBlendTask(RndPostProc* target, RndPostProc* end, float duration);
  ~PostProcBlendTask() override;
  // The target or the end settings replaced or deleted: the task goes.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  // elapsed over the duration, held to kFirstStep..1; at 1 the task ends, the target keeping the
  // end values and staying selected.
  void Poll(float elapsed) override;

  // Registers "pp_blend_task" (target, end, duration, task units, delay): the task, started.
  static void Init();

  RndPostProc* Target() const { return mTarget; }
  RndPostProc* EndSettings() const { return mEnd; }
  const RndPostProc* StartSettings() const { return mStart; }

 private:
  float mDuration;
  ObjOwnerPtr<RndPostProc> mTarget;
  RndPostProc* mStart;  // owned
  ObjOwnerPtr<RndPostProc> mEnd;
};
