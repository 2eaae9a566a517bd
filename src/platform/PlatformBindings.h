// PlatformBindings: the script functions of the system, the file layer and the timers.
#pragma once

// Registers "system_language", "system_exec", "using_cd", "supported_languages", "file_root",
// "file_exec_root", "file_get_drive", "file_get_path", "file_get_base", "file_get_ext",
// "with_file_path_root", "synch_proc", "set_timer_ms", "timer_ms" and "print_timers".
void PlatformBindingsInit();
