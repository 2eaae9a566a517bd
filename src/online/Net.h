// Net: the network layer's root. Until online play is built it holds the local session, which it
// installs as the game's network session and session manager, and polls.
#pragma once

class LocalSession;
class LocalSessionMgr;

class Net {
 public:
  // Opens the local session and installs it; the session goes at the exit.
  void Init();
  void Poll();
  void Terminate();

  LocalSession* GetSession() const { return mSession; }

 private:
  LocalSession* mSession = nullptr;
  LocalSessionMgr* mSessionMgr = nullptr;
};

extern Net TheNet;
