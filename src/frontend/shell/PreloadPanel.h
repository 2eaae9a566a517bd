// PreloadPanel: makes the next song's big files ready before the game needs them: while it
// loads it mounts the song's downloaded content (when the song has one), then reads the song's
// scene (when the game mode loads characters) and its MIDI chart into its own file cache of
// 5 MiB, and holds its loading open until they are in memory. preload_ok tells the script
// afterwards whether both were cached; a content that does not exist or fails to mount still
// lets the panel load, with preload_ok false and the content manager's failure flag set.
//
// A song's paths are outside data when it is downloaded: a path longer than kMaxPath, or one
// that leaves the data root, is not cached (preload_ok false).
#pragma once

#include "platform/ContentMgr.h"
#include "ui/UIPanel.h"
#include "util/String.h"

class FileCache;

class PreloadPanel : public UIPanel, public ContentMgr::Callback {
  OBJ_CLASS(PreloadPanel)

 public:
  static constexpr int kCacheBytes = 0x500000;
  static constexpr int kMaxPath = 255;

  // The first panel makes the shared cache; every panel listens for contents.
  PreloadPanel();
  ~PreloadPanel() override;

  void SetType(Symbol type) override;
  void Load() override;
  bool IsLoaded() override;

  // No directory of files wanted.
  const char* ContentDir() override { return nullptr; }
  void ContentMounted(const char* name, const char* path) override;
  void ContentFailed(const char* name) override;

  void StartCache();
  // A path not empty and not cached makes preload_ok false.
  void CheckFileCached(const char* path);

  bool PreloadOk() const { return mPreloadOk; }
  bool CacheStarted() const { return mCacheStarted; }
  Symbol AwaitedContent() const { return mAwaitedContent; }
  const String& ScenePath() const { return mScenePath; }
  const String& MidiPath() const { return mMidiPath; }
  static FileCache* Cache() { return sCache; }
  // The content index written after the first five characters of a content name ("HOST/007"
  // gives 7); -1 when there is none, or more than six digits.
  static int ContentIndex(const char* name);

 private:
  // The path under the data root, or "" (preload_ok false, a notice) when it may not be cached.
  String CachePath(const char* file);

  bool mPreloadOk = true;
  bool mCacheStarted = false;
  Symbol mAwaitedContent;
  String mScenePath;
  String mMidiPath;
  Symbol mSong;
  static FileCache* sCache;
};
