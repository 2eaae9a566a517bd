// Host paths for the stand-ins: a console name resolved inside a root directory, never outside it.
#pragma once

#include <string>

// Joins `root` and the name's segments ("." dropped, ".." popping one); an empty result or a ".."
// that would climb out of the root gives false. Backslashes count as slashes; a leading slash is
// the root itself.
bool HostResolve(const std::string& root, const char* name, std::string& out);
