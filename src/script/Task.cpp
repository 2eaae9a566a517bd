// Task: no tasks until the task manager is built.
#include "script/Task.h"

#include "util/ServiceLog.h"

TaskMgr TheTaskMgr;

void TaskMgr::Poll() { ServiceLog("TaskMgr::Poll"); }
