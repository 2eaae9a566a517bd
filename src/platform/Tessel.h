// Tessel: hooks of the development file server, all inactive in this system.
#pragma once

class File;

inline bool UsingTessel() { return false; }
inline void TesselClientInit() {}
inline void TesselClientInitDiscLogging() {}
inline void TesselClientPollKeyboard(bool) {}
inline void TesselClientTerminate() {}
inline void TesselClientReInit() {}
inline bool TesselClientOpen(const char*, int, int& size, int& handle) {
  size = 0;
  handle = -1;
  return false;
}
inline int TesselClientWrite(int, int, int, const void*) { return -1; }
inline void TesselClientRead(int, int, int, void*, File*) {}
inline bool TesselClientReadDone(File*) { return false; }
inline void TesselClientClose(File*, int) {}
inline bool TesselClientCacheResource(const char*) { return false; }
// What the lookup of a source file's converted form gives (the renderer's images, the synth's
// samples): kCacheResourceNone when the file server holds the file and there is no path.
enum CacheResourceResult { kCacheResourceConverted = 0, kCacheResourceNone = 1 };
// The development host's address for the tool link: this machine's loopback address (host
// order), so that nothing beyond this machine can reach it.
inline unsigned int TesselResolveIP() { return 0x7F000001; }
