// Command-line options: switches and valued options consumed from the program's arguments.
#pragma once

// "-name" present: removed, and the opposite of def is returned; otherwise def.
bool OptionBool(const char* name, bool def);
// "-name value" present: both removed and value returned; otherwise def.
const char* OptionStr(const char* name, const char* def);
