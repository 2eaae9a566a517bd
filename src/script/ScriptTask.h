// ScriptTask: a task that runs a script each frame (or once) with the variables and objects it
// captured when it was made.
#pragma once

#include <list>

#include "script/Task.h"

class ScriptTask : public Task {
  OBJ_ABSTRACT_CLASS(ScriptTask)
  // Takes $this; walks preserve (the script when null) for the variables it names, which keep
  // values of their own for the task, and the objects it names, whose deletion ends the task.
  // $task is the task itself while the script runs.
  ScriptTask(DataArray* script, bool once, DataArray* preserve);
  ~ScriptTask() override;

  // Runs the script from its element 1 with elapsed as its argument, the task's variable values
  // in place; ends the task when it runs once or the script gives 0.
  void Poll(float elapsed) override;
  // The deletion of $this's object or of an object named by the script ends the task.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  DataArray* Script() const { return mScript; }
  Cvn::Object* This() const { return mThis; }
  const std::list<Cvn::Object*>& Objects() const { return mObjects; }

 protected:
  struct Var {
    DataNode* mVar;
    DataNode mValue;
  };

  // Exchanges the captured variables' global values with the task's.
  void SwapVars();
  void RemoveObject(Cvn::Object* obj);

  std::list<Var> mVars;
  std::list<Cvn::Object*> mObjects;
  ObjOwnerPtr<Cvn::Object> mThis;
  DataArray* mScript;
  bool mOnce;
  // The argument array of each run: (elapsed).
  DataArray* mArgs;

 private:
  void Capture(DataArray* a, ObjectDir* dir, int depth);
  void CaptureVar(DataNode* var);
  void CaptureObject(Cvn::Object* obj);
};
