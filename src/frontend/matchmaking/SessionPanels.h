// SessionPanel and NetworkBusyPanel: a screen held still while the network session gets ready,
// and the one network-busy indicator, which blocks the menus' input while it is up and stays up
// for at least its "min_duration" after the last busy report so that short waits do not flicker.
#pragma once

#include "platform/Timer.h"
#include "ui/UIPanel.h"

class RndGroup;

class SessionPanel : public UIPanel {
  OBJ_CLASS(SessionPanel)

 public:
  SessionPanel() {}
  ~SessionPanel() override;

  void SetType(Symbol type) override;
  void Enter() override;
  void Exit() override;

  // Presses are swallowed until the session manager's "session_ready_complete_msg".
  void WaitForSessionReady();
  bool Waiting() const { return mWaiting; }

 private:
  void StopListening();

  bool mWaiting = false;
  bool mListening = false;
};

class NetworkBusyPanel : public UIPanel {
  OBJ_CLASS(NetworkBusyPanel)

 public:
  NetworkBusyPanel();
  ~NetworkBusyPanel() override;

  void SetType(Symbol type) override;
  void SetTypeDef(DataArray* def) override;
  void Enter() override;
  void Poll() override;

  void SetBusy(bool busy);
  bool Busy() const { return mBusy; }
  // The height follows the help bar's; nothing before the panel is entered.
  void SetHeightFrame(int frame);
  int MinDuration() const { return mMinDuration; }

  static NetworkBusyPanel* sInstance;

 private:
  bool mBusy = false;
  Timer mDisplayTimer;
  int mMinDuration = 0;
  RndGroup* mHeightGroup = nullptr;
};
