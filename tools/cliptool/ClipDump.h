// ClipDump: every clip of a directory as text for people: its beats and flags, the channels and
// their values sample by sample, the held channels, its transitions and frame events.
#pragma once

#include <string>

class ObjectDir;

// The clips of the directory and its subdirectories, by name.
std::string DumpClips(ObjectDir* dir);
