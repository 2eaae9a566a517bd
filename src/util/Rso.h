// Rso: the console's relocatable modules. On this host every module is linked into the program,
// so loading one binds its entry points by their exported names: the HOME-button menu and the
// software keyboard (the compression module's entries are called directly).
#pragma once

// The name of the static module list for a start-up configuration file: its base name without
// "_preinit" ("vesk" becoming "vesk_tool"), then "_s_wii.sel".
const char* RsoModuleListName(const char* configFile);
// Links the modules; true when every one linked.
bool RsoInit(const char* staticModuleList);
// Unlinks them: their entries print that they are not linked.
void RsoTerminate();
