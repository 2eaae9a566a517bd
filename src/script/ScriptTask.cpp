// ScriptTask: capturing variables and objects from the script, and running it with them.
#include "script/ScriptTask.h"

#include <algorithm>
#include <utility>

#include "platform/Debug.h"
#include "script/DataContext.h"
#include "script/Dir.h"

namespace {
// Runs a script from a task's poll with variable values of its own. The constructor walks the
// script, or the preserve list in its place, and records the variables and objects it finds. Each
// poll swaps the recorded values into the globals, runs the script and swaps them back, so what
// the script assigns to them lasts until its next run without staying in the globals. References
// to the objects are counted by hand, and the loss of one reaches Replace, which ends the task.
DataNode* TaskVar() {
  static DataNode* sVar = DataVariable("task");
  return sVar;
}

// Deeper scripts are not walked further: their names are not captured.
const int kMaxCaptureDepth = 200;

// A script's result as a number: integers and floats by value, other kinds by being null.
int ResultInt(const DataNode& r) {
  if (r.Type() == kDataInt) return r.LiteralInt();
  // Truncation makes a result of 0.5 count as 0, which ends the task, while 1.5 counts as 1.
  if (r.Type() == kDataFloat) return TruncateToInt(r.LiteralFloat());
  return r.NotNull() ? 1 : 0;
}
}  // namespace

ScriptTask::ScriptTask(DataArray* script, bool once, DataArray* preserve)
    : mThis(this, DataThis()), mScript(script), mOnce(once), mArgs(new DataArray(1)) {
  if (mScript) mScript->AddRef();
  DataNode* task = TaskVar();
  // The variable holds this task just long enough to be captured, then gets its former value back.
  DataNode saved = *task;
  *task = DataNode(static_cast<Cvn::Object*>(this));
  CaptureVar(task);
  DataArray* walk = preserve ? preserve : mScript;
  Cvn::Object* self = mThis;
  ObjectDir* dir = self ? self->DataDir() : ObjectDir::sMainDir;
  if (walk) Capture(walk, dir, 0);
  *task = saved;
}

ScriptTask::~ScriptTask() {
  for (Cvn::Object* obj : mObjects) obj->Release(this);
  mObjects.clear();
  if (mScript) mScript->Release();
  mArgs->Release();
}

void ScriptTask::CaptureVar(DataNode* var) {
  // A second entry for one variable would make the closing SwapVars leave a captured value in the
  // global.
  for (const Var& v : mVars) {
    if (v.mVar == var) return;
  }
  mVars.push_back({var, *var});
}

void ScriptTask::CaptureObject(Cvn::Object* obj) {
  // One reference for each listed object, to match the single Release in the destructor.
  if (!obj || obj == mThis.Ptr() || std::find(mObjects.begin(), mObjects.end(), obj) != mObjects.end()) return;
  mObjects.push_back(obj);
  obj->AddRef(this);
}

// From element 1: element 0 is the entry's key (script, preserve).
void ScriptTask::Capture(DataArray* a, ObjectDir* dir, int depth) {
  if (depth > kMaxCaptureDepth) return;
  for (int i = depth == 0 ? 1 : 0; i < a->Size(); i++) {
    const DataNode& n = a->Node(i);
    switch (n.Type()) {
      case kDataVar:
        CaptureVar(n.Var());
        break;
      case kDataObject:
        CaptureObject(n.GetObj());
        break;
      case kDataSymbol:
      case kDataString:
        if (const char* name = n.TextOrNull(); name && *name && dir) CaptureObject(dir->FindObject(name, true));
        break;
      case kDataArray:
      case kDataCommand:
      case kDataProperty:
        Capture(n.LiteralArray(), dir, depth + 1);
        break;
      default:
        break;
    }
  }
}

void ScriptTask::SwapVars() {
  for (Var& v : mVars) std::swap(*v.mVar, v.mValue);
}

void ScriptTask::RemoveObject(Cvn::Object* obj) {
  for (auto it = mObjects.begin(); it != mObjects.end();) {
    if (*it == obj) {
      it = mObjects.erase(it);
      obj->Release(this);
    } else {
      ++it;
    }
  }
}

void ScriptTask::Poll(float elapsed) {
  // From here End only marks the task, so it still exists for the second swap if the script
  // deletes an object it depends on.
  BeginPoll();
  SwapVars();
  mArgs->Node(0) = DataNode(elapsed);
  DataNode result = mScript ? mScript->ExecuteScript(1, mThis, mArgs, 0) : DataNode(0);
  SwapVars();
  // Must come last, as it may delete this task.
  EndPoll(mOnce || ResultInt(result) == 0);
}

void ScriptTask::Replace(Cvn::Object* from, Cvn::Object* to) {
  if (to) return;
  if (from == mThis.Ptr()) {
    mThis = nullptr;
    End();
    return;
  }
  if (std::find(mObjects.begin(), mObjects.end(), from) != mObjects.end()) {
    // Dropped before End, whose delete would otherwise release the same reference again.
    RemoveObject(from);
    End();
  }
}

BEGIN_HANDLERS(ScriptTask)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS

BEGIN_PROPSYNCS(ScriptTask)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS
