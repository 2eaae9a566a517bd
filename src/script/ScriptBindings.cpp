// ScriptBindings: the script functions of the object directories and the task manager,
// registered as one table.
#include "script/ScriptBindings.h"

#include "platform/Debug.h"
#include "platform/File.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "script/ObjectUtl.h"
#include "script/ScriptTask.h"
#include "script/Task.h"
#include "script/ThreadTask.h"

namespace {

DataNode OnLoadObjects(DataArray* a) {
  return DataNode(static_cast<Cvn::Object*>(
      DirLoader::LoadObjects(FilePath(FileRoot(), a->Str(1)), nullptr, nullptr)));
}

DataNode OnInitObject(DataArray* a) {
  InitObject(a->GetObj(1));
  return DataNode(0);
}

DataNode OnPathName(DataArray* a) { return DataNode(Cvn::PathName(a->GetObj(1))); }

DataNode OnReserveToFit(DataArray* a) {
  ReserveToFit(a->Obj<ObjectDir>(1), a->Obj<ObjectDir>(2), a->Int(3));
  return DataNode(0);
}

DataNode OnTestDuplicateObjNames(DataArray* a) {
  TestDuplicateObjNames(a->Obj<ObjectDir>(1));
  return DataNode(0);
}

// The task's settings read from the command: (units n) overrides element 1; (delay d); (name n).
struct TaskStart {
  int units;
  float delay = 0;
  const char* name = nullptr;

  explicit TaskStart(DataArray* a) : units(a->Int(1)) {
    if (DataArray* u = a->FindArray("units", false)) units = u->Int(1);
    if (DataArray* d = a->FindArray("delay", false)) delay = d->Float(1);
    if (DataArray* n = a->FindArray("name", false)) name = n->Str(1);
  }

  // Names the task in the directory of $this (the main directory without one) and starts it.
  DataNode Begin(Task* task) const {
    if (name && *name) {
      Cvn::Object* self = DataThis();
      task->SetName(name, self ? self->DataDir() : ObjectDir::sMainDir);
    }
    TheTaskMgr.Start(task, TaskUnits(units), delay);
    return DataNode(static_cast<Cvn::Object*>(task));
  }
};

// The script entry, or a notice and null. No task is made for a timeline that does not exist,
// nor before the task manager has made its timelines.
DataArray* TaskScript(DataArray* a, const TaskStart& start) {
  DataArray* script = a->FindArray("script", false);
  if (!script) {
    DataFuncNotify(a, "no (script ...) entry; no task is made");
    return nullptr;
  }
  bool valid = start.units >= 0 && start.units < kNumTaskUnits;
  if (!valid || !TheTaskMgr.Timeline(TaskUnits(start.units))) {
    DataFuncNotify(a, "no timeline %d; no task is made", start.units);
    return nullptr;
  }
  return script;
}

DataNode OnScriptTask(DataArray* a) {
  TaskStart start(a);
  DataArray* script = TaskScript(a, start);
  if (!script) return DataNode(static_cast<Cvn::Object*>(nullptr));
  bool once = true;
  if (DataArray* o = a->FindArray("once", false)) once = o->Int(1) != 0;
  DataArray* preserve = a->FindArray("preserve", false);
  return start.Begin(new ScriptTask(script, once, preserve));
}

DataNode OnThreadTask(DataArray* a) {
  TaskStart start(a);
  DataArray* script = TaskScript(a, start);
  if (!script) return DataNode(static_cast<Cvn::Object*>(nullptr));
  DataArray* preserve = a->FindArray("preserve", false);
  return start.Begin(new ThreadTask(script, preserve));
}

const DataFuncEntry kScriptFuncs[] = {
    {"load_objects", OnLoadObjects},
    {"init_object", OnInitObject},
    {"path_name", OnPathName},
    {"reserve_to_fit", OnReserveToFit},
    {"test_duplicate_obj_names", OnTestDuplicateObjNames},
    {"script_task", OnScriptTask},
    {"thread_task", OnThreadTask},
};

}  // namespace

void ScriptBindingsInit() { DataRegisterFuncs(kScriptFuncs); }
