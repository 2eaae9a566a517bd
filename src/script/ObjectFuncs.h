// ObjectFuncs: the built-in script functions that create, find and message objects.
#pragma once

// Registers them in the function table; called by DataInitFuncs.
void DataInitObjectFuncs();
