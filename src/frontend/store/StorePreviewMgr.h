// StorePreviewMgr ("store_preview_mgr"): the store's audio previews. Previews are files of the
// store's server, downloaded one at a time through the network cache in the order asked for;
// the preview of the offer under the cursor plays from the cache 1.5 UI seconds after it is
// there, looping, until another is chosen. Exports "preview_download_complete_msg" after each
// download. The store panel makes it, polls it every frame and hears its failures.
#pragma once

#include <list>

#include "frontend/StreamPlayer.h"
#include "script/Msg.h"
#include "util/String.h"

class NetCacheLoader;

class StorePreviewMgr : public MsgSource {
  OBJ_CLASS(StorePreviewMgr)

 public:
  static constexpr float kStartDelay = 1.5f;
  static constexpr float kVolume = -3.0f;
  // The largest preview read into memory; a larger cached file plays nothing.
  static constexpr unsigned int kMaxPreviewBytes = 8u << 20;

  StorePreviewMgr();
  ~StorePreviewMgr() override;

  void Poll();
  void AddToDownloadQueue(const String& path);
  void PlayCurrentPreview();

  void SetCurrentPreviewFile(const String& path);
  void ClearCurrentPreview();
  bool IsDownloadingFile(const String& path) const;
  bool AllowPreviewDownload(const String& path) const;

  const String& CurrentPreviewFile() const { return mCurrentPreviewFile; }
  const std::list<String>& DownloadQueue() const { return mDownloadQueue; }
  NetCacheLoader* Loader() const { return mLoader; }
  StreamPlayer* Player() const { return mPlayer; }
  bool DelayRunning() const { return mDelayRunning; }
  bool Playing() const { return mPlaying; }

 private:
  bool Queued(const String& path) const;
  bool Fetching(const String& path) const;
  void StartNextDownload();

  String mCurrentPreviewFile;
  StreamPlayer* mPlayer;
  NetCacheLoader* mLoader;
  std::list<String> mDownloadQueue;
  bool mDelayRunning;
  float mDelayStart;
  bool mPlaying;
};
