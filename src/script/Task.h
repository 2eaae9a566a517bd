// Task: the game's four clocks and the task scheduler.
#pragma once

class TaskMgr {
 public:
  void Poll();
};

extern TaskMgr TheTaskMgr;
