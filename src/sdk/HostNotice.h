// Host notices: what a stand-in tells the user about the host (a device that would not open),
// handed to the engine's notice path by a function the platform layer installs at start-up.
#pragma once

typedef void (*HostNoticeFunc)(const char* msg);

// Null puts back the default, which writes the notice to stderr.
void HostSetNoticeFunc(HostNoticeFunc func);
// Called on the main thread only, as the engine's notices are.
void HostNotice(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
