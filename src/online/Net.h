// Net: the online layer's root, the object "net" of the main directory. It makes the layer's
// services at start-up (the session, the network emulator, the messenger and this console's
// station of the session kit), polls them each frame on the main thread, runs the kit on a
// thread of its own, hands the kit its memory, and takes everything down at exit.
#pragma once

#include <atomic>
#include <thread>

#include "script/Object.h"
#include "util/TextFile.h"

class RVSession;
class BandSessionMgr;
class NetworkEmulator;
class NetGameData;
class SessionSearcher;
class SyncStore;

class Net : public virtual Cvn::Object {
  OBJ_CLASS(Net)
  Net() {}
  ~Net() override {}

  // Start-up: the kit without threads and with its memory hooks; the session (installed as the
  // game's network session and session manager); the emulator; the messenger; the exit
  // callback; then the network thread.
  void Init();
  // Dispatches the messages that arrived, then polls the invitations, the sync store, the
  // session, the searcher, the online server and the session manager, in that order.
  void Poll();
  void Terminate();

  NetGameData* GetGameData() const { return mGameData; }
  // The searcher's invite result starts from the session's settings.
  void SetGameData(NetGameData* data);
  // The game data goes as the program ends: nothing is made anew for the searcher.
  void ForgetGameData(NetGameData* data) {
    if (mGameData == data) mGameData = nullptr;
  }
  void ToggleLogging();
  static void SystemCheckCallback(const char* file, const char* what, unsigned line) {}

  RVSession* GetSession() const { return mSession; }
  BandSessionMgr* GetSessionMgr() const { return mSessionMgr; }
  NetworkEmulator* GetEmulator() const { return mEmulator; }
  SessionSearcher* GetSearcher() const { return mSearcher; }
  bool ThreadRunning() const { return mThread.joinable(); }

 private:
  void ThreadLoop();

  NetGameData* mGameData = nullptr;
  RVSession* mSession = nullptr;
  BandSessionMgr* mSessionMgr = nullptr;
  NetworkEmulator* mEmulator = nullptr;
  SessionSearcher* mSearcher = nullptr;
  SyncStore* mSyncStore = nullptr;
  std::thread mThread;
  std::atomic<bool> mStop{false};
};

extern Net TheNet;
// The net log, off until "toggle_logging"; the online layer writes nothing to it itself.
extern LogFile NetLog;
// The lock the kit's allocation hook takes (the platform's network allocations may take it too).
class CriticalSection;
extern CriticalSection gCrit;

// The kit's allocation hook: from the "server_login" heap while its largest free block holds
// the request and 32 bytes more, otherwise from the current heap; no failure handling of its own.
void* QuazalAlloc(size_t size);
