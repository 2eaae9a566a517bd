// DirLoader, least form: the mapping of a scene file's path to its platform form in the "gen"
// folder beside it; the loader itself comes with the directories.
#pragma once

class DirLoader {
 public:
  // In cache mode (or forced) "dir/a.vesk" becomes "dir/gen/a.vesk_wii"; any other path, or any
  // path with cache mode off, is returned unchanged. The result lives in the format buffers.
  static const char* CachedPath(const char* file, bool force);
  static void SetCacheMode(bool on) { sCacheMode = on; }
  static bool CacheMode() { return sCacheMode; }

  static bool sCacheMode;
};
