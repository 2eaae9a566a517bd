// PlatformMgr: the one object through which the system meets the console (HOME, power, disc
// errors, region, the online connection), sending what happens to its sinks as messages.
#pragma once

#include <atomic>

#include "platform/HomeMenu.h"
#include "script/Msg.h"
#include "sdk/os/OSThread.h"
#include "util/String.h"
#include "util/Symbol.h"

class DiskErrorMsg;
class LocalUser;

enum PlatformRegion { kRegionNone = 0, kRegionNA = 1, kRegionEurope = 2, kRegionJapan = 3, kNumRegions = 4 };

Symbol PlatformRegionToSymbol(PlatformRegion region);
// The first region whose symbol equals sym, or kNumRegions.
PlatformRegion SymbolToPlatformRegion(Symbol sym);

class PlatformMgr : public MsgSource {
  OBJ_ABSTRACT_CLASS(PlatformMgr)
 public:
  PlatformMgr();
  // Collects the online connection's threads.
  ~PlatformMgr() override;

  void PreInit() {}
  void RegionInit();
  void Init();
  void Poll();
  void Draw();

  // The option "region" overrides the console's region.
  void SetRegion(PlatformRegion region);
  PlatformRegion GetRegion() const { return mRegion; }

  // From the end of start-up the platform manager handles disc errors.
  void ActivateDiscErrorManagement();
  bool DiscErrorManagementActive() const { return mDiscErrorActive; }

  HomeMenu* GetHomeMenu() { return &mHomeMenu; }

  // A power or reset request waits to be carried out (none reach the host's manager yet).
  bool IsShuttingDown() const { return false; }
  // Raised by the content manager's SD-card callback.
  void SetStorageChanged(bool changed) { mStorageChanged = changed; }
  bool StorageChanged() const { return mStorageChanged; }
  // Held while a save or a content transfer writes to storage: power and reset wait for it.
  void SetStorageWriteInProgress(bool writing) { mStorageWrite = writing; }
  bool StorageWriteInProgress() const { return mStorageWrite; }

  // The disc's state as the file readers find it: 0 none, 1 retrying, 2 no or wrong disc,
  // 3 unreadable data (the program ends).
  void SetDiskError(int kind);
  int GetDiskError() const { return mDiskError; }
  // Exports the message to the platform manager's sinks.
  void SendDiskErrorMsg(const DiskErrorMsg& msg);

  // More controllers than the game takes; the joypad layer writes it every poll.
  void SetControllerOverflow(bool overflow) { mControllerOverflow = overflow; }
  bool ControllerOverflow() const { return mControllerOverflow; }

  // Pads 0 to 3 are signed in.
  bool IsSignedIn(int pad) const { return pad >= 0 && pad < 4; }
  bool IsUserSignedIn(const LocalUser* user) const;
  // The player's name for a pad: the localized "player" and the pad's number from 1.
  String GetName(int pad) const;

  // ---- The online connection (OnlineConnection.cpp) ----
  // 1 when an attempt was started, is being followed or has just been reported; 0 when one
  // cannot start now. The poll follows an attempt under way, once a frame.
  int InitNintendoConnection();
  // True once the attempt has finished, with its code.
  bool IsConnectionFinished(int& code);
  // Shuts the online library and the socket layer down; with notify, reports the change of the
  // connected flag.
  void CloseNintendoConnection(bool notify);
  void SetConnected(bool connected) { mConnected = connected; }
  bool IsConnected() const { return mConnected; }
  bool ConnectionUnderWay() const { return mAttemptUnderWay; }
  // The negated code of the last finished attempt.
  int LastNetResult() const { return mLastNetResult; }
  // Polls counted since the attempt began; after 5401 of them the attempt is abandoned.
  int ConnectionPolls() const;
  static constexpr int kConnectionPollLimit = 5401;
  // No connection, clean-up or name-lookup thread is running, not even one given up on.
  bool ConnectionThreadsIdle() const;
  static constexpr int kConnectionTimedOut = -52020;

  // Resolves a host name on the name-lookup thread.
  bool StartDNSLookup(const char* host);
  // False while a lookup runs; then the dotted address found, or the empty text.
  bool CheckDNSLookup(String& out);
  void KillDNSLookup();

  int GetLastDWCError();
  void ClearDWCError();
  int GetLastNHTTPError();
  int GetLastDNSError();
  // (string_container, the localized text of the code); the store form for the store's screens.
  DataArrayPtr GetDWCErrorString(int code, bool store);

 private:
  static void* ConnectionThread(void* arg);
  static void* CleanupThread(void* arg);
  static void* DNSThread(void* arg);
  void StartConnectionThread();
  void AbandonConnectionThread();
  void SendNetStartFinished(bool ok);
  void SendConnectionStatus(bool connected);
  // The poll's part: one more poll of an attempt under way; the connected flag's changes sent.
  void CountConnectionPoll();
  void ReportConnectionStatus();
  void JoinThreads();

  PlatformRegion mRegion = kRegionNone;
  bool mDiscErrorActive = false;
  int mDiskError = 0;
  bool mControllerOverflow = false;
  bool mStorageChanged = false;
  bool mStorageWrite = false;
  HomeMenu mHomeMenu;

  bool mConnected = false;
  bool mAttemptUnderWay = false;
  bool mDeferredStart = false;
  bool mThreadStarted = false;
  // The connection and clean-up threads share one record (never both at once); the name lookup
  // has its own. Neither is ever cancelled: asked to stop, it drops what it finds.
  OSThread mConnThread;
  OSThread mDNSThread;
  std::atomic<int> mThreadResult{0};
  int mLastNetResult = 0;
  String mDNSResult;
};

extern PlatformMgr ThePlatformMgr;
