// MicInputPanel: shows the singers which microphone is theirs before they sing. Each microphone
// has an arrow (MicInputArrow) lit while it is connected and belongs to the slot's player, its bar
// at the live input level; in the local head-to-head modes a label names the player's controller.
// The analysis wrappers (one per microphone client) are shared by every instance and outlive
// them; the between-song panel (NextSongPanel) derives from it.
#pragma once

#include <vector>

#include "ui/UIPanel.h"

class MicInputArrow;
class PanelDir;
class SaytrMic;

class MicInputPanel : public UIPanel {
  OBJ_CLASS(MicInputPanel)

 public:
  static constexpr int kNumClients = 3;

  MicInputPanel() {}
  ~MicInputPanel() override;

  void SetType(Symbol type) override;
  void Enter() override;
  void Exit() override;
  void Poll() override;

  void SetupMics(bool force);
  void MicConnectChange(int mic, bool connected);
  void UpdateArrow(int mic, float level);
  void ClearMics() { mPanelMics.clear(); }
  bool MicBelongsToPlayer(int mic, int player) const;
  static bool HaveLocalVocalist();
  const std::vector<int>& ClientIDs() const { return mClientIDs; }
  const std::vector<SaytrMic*>& PanelMics() const { return mPanelMics; }
  bool Locked() const { return mLocked; }
  // Deletes the shared wrappers (the front end's shut-down).
  static void Terminate();
  static SaytrMic* SharedMic(int client) { return client >= 0 && client < kNumClients ? sSaytrMics[client] : nullptr; }

 private:
  // The slots' directories of the shown clients, or the panel's own directory when it has none.
  std::vector<PanelDir*> Slots() const;
  // Whether the microphone counts on slot k, the p-th local player's.
  bool Counts(int mic, int p) const;

  std::vector<int> mClientIDs;
  bool mNeedsVocalsUser = true;
  std::vector<SaytrMic*> mPanelMics;
  bool mLocked = false;
  bool mSubscribed = false;

  static SaytrMic* sSaytrMics[kNumClients];
  static bool sLastConnected[kNumClients];
};
