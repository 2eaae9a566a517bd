// DebugExit: the exit callbacks of the system that every other part stands on.
#pragma once

#include "platform/Debug.h"

// After every ordinary exit callback of debug, however late that one was added: for the system
// whose names, data and memory every part started on it holds until it ends. Among themselves
// in the order they were added; RemoveExitCallback removes them too.
void AddLastExitCallback(Debug& debug, Debug::ExitCallbackFunc* func);
