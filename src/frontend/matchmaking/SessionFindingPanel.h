// SessionFindingPanel: one local player goes online. The panel builds the network session around
// him, then joins an accepted invitation or lets the matchmaker search, and tells its screen what
// is happening by presence tokens; at each decision (retry by hand, keep the player's settings,
// join the invitation, never host, advance once joined) it asks the screen's script.
#pragma once

#include <vector>

#include "frontend/shell/OnlineConnect.h"
#include "gameplay/GameplayTypes.h"
#include "ui/UIPanel.h"

class LocalBandUser;

class SessionFindingPanel : public UIPanel {
  OBJ_CLASS(SessionFindingPanel)

 public:
  enum PresenceInfo {
    kSearching = 0,
    kJoinFailed = 1,
    kJoining = 2,
    kJoined = 3,
    kNoInstrument = 4,
    kNoPrivilege = 5,
    kMissingMic = 6,
  };

  SessionFindingPanel();
  ~SessionFindingPanel() override;

  void SetType(Symbol type) override;
  void Enter() override;
  void Exit() override;
  void Poll() override;

  void SetJoiningUser(LocalBandUser* user);
  LocalBandUser* JoiningUser() const { return mJoiningUser; }
  TrackType JoiningTrackType() const { return mJoiningTrackType; }
  void SetJoiningPadsFromSession();
  void SetSessionMgrAutoJoinCandidates();
  const std::vector<int>& JoiningPads() const { return mJoiningPads; }
  void SetJoiningPresence() { SetPresenceInfo(kJoining, nullptr); }
  // The token for the presence; for a failed join, by the join result (code, custom error).
  static Symbol GetPresenceToken(int info, const DataArray* joinResult);
  void SetPresenceInfo(int info, const DataArray* joinResult);

  void StartBuildingSession();
  void OnSessionBuilt(bool success);
  void StartSearching();
  void JoinInvite();
  void OnJoinResult(DataArray* msg);
  void OnProcessedJoinRequest(DataArray* msg);
  // Bringing the console's connection up and logging in, before the session is built.
  bool Connecting() const { return mConnect.UnderWay(); }

 private:
  // The screen's script answers; a missing answer is 0.
  int Ask(Symbol question);
  void Fail(int info);
  void Subscribe(bool on);

  LocalBandUser* mJoiningUser = nullptr;
  std::vector<int> mJoiningPads;
  TrackType mJoiningTrackType = kTrackNone;
  bool mSubscribed = false;
  OnlineConnect mConnect;
};
