// SongSyncPanel: holds its screen's load until the consoles of a session agree on the songs all of
// them have. It refreshes this console's downloaded content; then the leader's console sends the
// go-ahead, takes in every other console's song list and sends back the shared list, while the
// others wait for the go-ahead, send their list and wait for the shared one. A console that
// leaves is not waited for, the leader leaving ends the wait, and a console that never answers
// is given up after kTimeoutSecs of the UI clock, with a notice.
#pragma once

#include <vector>

#include "ui/UIPanel.h"
#include "util/CvGuid.h"

class User;

class SongSyncPanel : public UIPanel {
  OBJ_CLASS(SongSyncPanel)

 public:
  static constexpr float kTimeoutSecs = 30.0f;

  SongSyncPanel();
  ~SongSyncPanel() override;
  // The panel the song messages reach; null when none.
  static SongSyncPanel* Instance();
  // Hands the song messages' entries of the front end's services down (once a program).
  static void Init();

  void SetType(Symbol type) override;
  void Load() override;
  void FinishLoad() override;
  void Unload() override;
  bool IsLoaded() override;

  void ReadyForSongs();
  void ProcessedSongs(const std::vector<UserGuid>& users);
  void SyncedSongs();

  bool PartDone() const { return mPartDone; }
  bool LeaderReady() const { return mLeaderReady; }
  bool Synced() const { return mSynced; }
  size_t NumUsersProcessing() const { return mUsersProcessing.size(); }

 private:
  void CheckForAdvance();
  void AllowContentLoadingPanel(bool allowed);
  DataNode OnRemoteUserLeft(DataArray* msg);

  bool mPartDone = false;
  bool mLeaderReady = false;
  bool mSynced = false;
  std::vector<User*> mUsersProcessing;
  float mStartSecs = 0;
};
