// BandUI: the game's UI manager, the one UIManager of the program. TheBandUI is made during static
// initialisation and TheUI points at it, so every caller of TheUI talks to it. Over the screen
// stack it adds the five shared panels that lie over every screen (the help bar, the event
// dialog, the network-busy and content-loading indicators, the passive messages), polled and
// drawn by itself; screen changes checked with the network UI synchroniser and announced to the
// other consoles; the turning of a band breaking up, a lost connection, a disc error or a failed
// content read into the UI events "disband", "disband_error", "lost_connection", "disc_error"
// and "data_error"; an accepted invitation's answer kept until the menus are free; and the
// start-up order of the front-end services below the UI.
//
// Every message it is sent goes through its own handlers, then the synchroniser's, then the input
// manager's gate, and only then the UI manager's and the screens'; 0 or 1 from any of them
// swallows it.
#pragma once

#include "script/ObjPtr.h"
#include "ui/UIManager.h"

class HelpBarPanel;
class UIPanel;

class BandUI : public UIManager {
  OBJ_CLASS_NAME(BandUI)

 public:
  // Why a band broke up.
  enum DisbandError {
    kDisbandH2HUnranked = 0,  // the opponent left an unranked head-to-head game
    kDisbandH2HRanked = 1,    // the opponent left a ranked one
    kDisbandLeaderLeft = 2,   // the band leader left, or the session has none
    kDisbandKicked = 3,       // this console's player was kicked
    kDisbandUserRemoved = 4,  // a local user was taken out of the session
    kDisbandBadConfig = 5,    // the band cannot play as it is set up
  };
  // Which event a disband raises.
  enum DisbandStatus { kDisbandStatusNone = 0, kDisbandStatusError = 1, kDisbandStatusDisband = 2 };

  BandUI();
  ~BandUI() override;

  // The subscriptions to the session and the platform, then the synchroniser, the UI event
  // manager, the input manager, the lock-step messages and the UI manager's own start-up.
  void Init() override;
  void Terminate() override;
  // The synchroniser, the screens, then the shared panels.
  void Poll() override;
  // The screens, then the shared panels over them.
  void Draw() override;
  // A change the synchroniser refuses is dropped (a refused pop still restores the help bar);
  // one made is announced to the other consoles.
  void GotoScreen(UIScreen* screen, bool force, bool back) override;
  void PushScreen(UIScreen* screen) override;
  void PopScreen(UIScreen* screen) override;
  bool IsBlockingTransition() override;
  // Not while the passive messages are up or fading out, so that they keep their time.
  bool IsTimelineResetAllowed() const override;

  // Finds the shared panels in the main directory and finishes their loads; once. A missing one
  // is left out with a notice.
  void InitPanels();
  void TriggerDisbandEvent(DisbandError error);
  void SetDisbandStatus(int status) { mDisbandStatus = status; }
  int GetDisbandStatus() const { return mDisbandStatus; }
  bool InviteAccepted() const { return mInviteAccepted; }
  void SetInviteAccepted(bool accepted) { mInviteAccepted = accepted; }
  // Only menu screens show, and stay on: none under the current one is a song's or a level's,
  // nor is the one a change goes to. An invitation is offered only then.
  bool MenusShow() const;

  HelpBarPanel* HelpBar() const { return mHelpBar; }
  UIPanel* EventDialog() const { return mEventDialog; }
  UIPanel* NetworkBusyPanel() const { return mNetworkBusy; }
  UIPanel* ContentLoadingPanel() const { return mContentLoading; }
  UIPanel* PassiveMessagesPanel() const { return mPassiveMessages; }
  bool PanelsFound() const { return mPanelsFound; }

 private:
  // Before a change: the synchroniser's answer, or the UI event manager's without one.
  bool TransitionAllowed(UIScreen* screen) const;
  DataNode OnTransitionComplete(DataArray* msg);
  DataNode OnRemoteUserLeft(DataArray* msg);
  DataNode OnConnectionStatusChanged(DataArray* msg);
  DataNode OnDiskError(DataArray* msg);
  DataNode OnContentFileReadFailed(DataArray* msg);
  DataNode OnOverflowGone();
  // The menus show, no screen change runs and no event is up or waiting.
  bool MenusFree() const;
  void Unsubscribe();

  bool mInviteAccepted;
  // An accepted invitation's answer ("invite_accepted" failure) that came while the menus were
  // not free: the script hears it once they are, so a song or a dialog is never left for it.
  // -1 for none; a lost connection drops it.
  int mHeldInviteAnswer = -1;
  int mDisbandStatus;
  bool mPanelsFound;
  bool mInitDone;
  ObjPtr<HelpBarPanel> mHelpBar;
  ObjPtr<UIPanel> mEventDialog;
  ObjPtr<UIPanel> mNetworkBusy;
  ObjPtr<UIPanel> mContentLoading;
  ObjPtr<UIPanel> mPassiveMessages;
};

// The front end's UI manager; tests may point it (and TheUI) at a manager of their own.
extern BandUI* TheBandUI;
