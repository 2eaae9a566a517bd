// PlatformBindings: the script functions of the system, the file layer and the timers.
#pragma once

// Registers "system_language", "system_exec", "using_cd", "supported_languages", "file_root",
// "file_exec_root", "file_get_drive", "file_get_path", "file_get_base", "file_get_ext",
// "with_file_path_root", "synch_proc", "set_timer_ms", "timer_ms" and "print_timers".
void PlatformBindingsInit();
// Registers the joypad functions "joypad_reset", "joypad_vibrate", "joypad_set_vibrate",
// "joypad_controller_type_padnum", "joypad_is_connected_padnum", "joypad_is_button_down" and
// "joypad_is_quorvin_guitar"; the joypad start-up calls it. A pad number out of range gives a
// notice and the answer for no pad (-1, a user without a pad, gives that answer silently).
void JoypadBindingsInit();
