// ScriptBindings: the script functions of the object directories and the task manager (the
// language's own built-ins are DataInitFuncs').
#pragma once

// Registers "load_objects", "init_object", "path_name", "reserve_to_fit",
// "test_duplicate_obj_names", "script_task" and "thread_task".
void ScriptBindingsInit();
