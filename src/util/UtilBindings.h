// UtilBindings: the script functions of memory, symbols, loading, locale and options.
#pragma once

// Registers "heap_report", "heap_dump", "mem_log", "print_symbol_table", "set_edit_mode",
// "set_loader_period", "sysplatform_sym", "set_locale_verbose_notify", "option_bool",
// "option_str" and "option_sym".
void UtilBindingsInit();
// Registers "set_key_cheats_enabled"; the cheat start-up calls it unless cheats are disabled.
void KeyCheatsBindingsInit();
