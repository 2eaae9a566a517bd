// PlatformMgr: the one object through which the system meets the console: the HOME button and
// its menu, power and reset, disc errors, more remotes than the game takes, the region, the
// player's nickname, sign-in questions and name checks. What happens reaches the game as
// messages to the manager's sinks; the script asks its questions by message.
#pragma once

#include <atomic>

#include "platform/DiscErrorMgrWii.h"
#include "platform/HomeMenu.h"
#include "script/Msg.h"
#include "script/ObjPtr.h"
#include "sdk/os/OS.h"
#include "util/String.h"
#include "util/Symbol.h"

class DiskErrorMsg;
class LocalUser;

enum PlatformRegion { kRegionNone = 0, kRegionNA = 1, kRegionEurope = 2, kRegionJapan = 3, kNumRegions = 4 };

Symbol PlatformRegionToSymbol(PlatformRegion region);
// The first region whose symbol equals sym, or kNumRegions.
PlatformRegion SymbolToPlatformRegion(Symbol sym);

// The disc's state as the file readers and the checksum check find it.
enum DiskError {
  kDiskErrorNone = 0,
  kDiskErrorRetry = 1,    // a read error worth retrying: the retry picture
  kDiskErrorMissing = 2,  // no disc, or not this game's: the eject picture
  kDiskErrorFatal = 3,    // data that cannot be right: the program ends
};

// The ways out of the program.
enum QuitType { kQuitShutdown = 1, kQuitRestart = 2, kQuitMenu = 3, kQuitDataManager = 4 };

// Where the platform's notices would show: ignored on this console.
enum NotifyLocation { kNotifyDuringPlay = 0, kNotifyElsewhere = 1 };

// What a disc error reads and raises above the platform (the movie player's and the Bink
// readers' flags), handed down by the application at start-up; each may be null.
struct DiskErrorFlags {
  const int* mBinkReaders = nullptr;       // Bink stream readers in existence
  bool* mBinkSendDiskEject = nullptr;      // a reader sends its own disc-eject message
  const bool* mMoviePlaying = nullptr;     // a movie plays
  bool* mNetworkDiscError = nullptr;       // the movie panel handles the error itself
};

class PlatformMgr : public MsgSource {
  OBJ_ABSTRACT_CLASS(PlatformMgr)

 public:
  PlatformMgr();
  ~PlatformMgr() override;

  // ---- Life and frame ----
  void PreInit() {}
  // The console's region, or the option "region"; defines REGION_<REGION> as 1.
  void RegionInit();
  // Named "platform_mgr", subscribed to the joypad messages, the HOME menu started, the screen
  // saver on.
  void Init();
  void Poll();
  void Draw();

  void SetRegion(PlatformRegion region);
  PlatformRegion GetRegion() const { return mRegion; }

  // ---- Users and pads: fixed answers on this console ----
  bool IsSignedIn(int pad) const { return pad >= 0 && pad < 32 && (mSigninMask >> pad & 1); }
  bool HasSigninChanged(int pad) const { return pad >= 0 && pad < 32 && (mSigninChangedMask >> pad & 1); }
  int GetSigninMask() const { return mSigninMask; }
  int GetSigninChangedMask() const { return mSigninChangedMask; }
  bool IsSignedIntoLive(int pad) const { return true; }
  bool HasOnlinePrivilege(int pad) const { return true; }
  bool HasPurchasePrivilege(int pad) const { return true; }
  bool IsPadAGuest(int pad) const { return false; }
  int GetOwnerOfGuest(int pad) const { return -1; }
  void ShowFriendsUI(int pad) {}
  bool ShowPartyUI(int pad) { return false; }
  bool IsInParty() const { return false; }
  int OnSignInUsers(const DataArray* users) { return 0; }
  bool IsEthernetCableConnected() const { return true; }
  void EnableXMP() {}
  void DisableXMP() {}
  void CheckMailbox() {}
  void RunNetStartUtility() {}
  void SetNotifyUILocation(NotifyLocation location) {}
  void AddSongInfo(DataArray* info, const char* name, bool flag) {}
  bool IsConfirmCancelSwapped() const { return mConfirmCancelSwapped; }
  // The same questions of a local user, by the user's pad.
  bool IsUserSignedIn(const LocalUser* user) const;
  bool HasUserSigninChanged(const LocalUser* user) const;
  bool IsUserSignedIntoLive(const LocalUser* user) const { return true; }
  bool UserHasOnlinePrivilege(const LocalUser* user) const { return true; }
  bool UserHasPurchasePrivilege(const LocalUser* user) const { return true; }
  bool IsUserAGuest(const LocalUser* user) const { return false; }
  // The local user of the guest's owner's pad: none on this console.
  LocalUser* GetOwnerUserOfGuestUser(LocalUser* user) const;
  void ShowUserFriendsUI(const LocalUser* user) {}
  bool ShowUserPartyUI(const LocalUser* user) { return false; }
  // The HOME menu's state as last reported ("ui_changed").
  bool GuideShowing() const { return mGuideShowing; }

  // ---- Names ----
  void SetUsername(const String& name) { mUsername = name; }
  String GetUsername() const { return mUsername; }
  // "nickname (pad + 1)", or without one the localized "player" and pad + 1.
  String GetName(int pad) const;
  // The nickname alone, or the same text as GetName without one.
  String GetJustName(int pad) const;

  // ---- Console events ----
  // Moves the disc's state (0 to 3; 3 is never left and ends the program with status 1) and
  // tells the disc-error screen and the sinks.
  void SetDiskError(int kind);
  int GetDiskError() const { return mDiskError; }
  // The Bink reader's own disc-error message.
  void SendDiskErrorMsg(const DiskErrorMsg& msg);
  // From the end of start-up the disc-error screen is the platform manager's.
  void ActivateDiscErrorManagement();
  bool DiscErrorManagementActive() const { return TheDiscErrorMgr.IsActive(); }
  void SetScreenSaver(bool on);
  // The power and reset buttons record their request.
  void SystemInitPowerCallbacks();
  // Carries out a pending power or reset request, unless a storage write is in progress: then
  // the screen stays black until it ends.
  void WiiPoll();
  // From another thread (the boot splash's): a pending request ends the program from there.
  void SystemCheckShutdown(OSThreadId mainThread);
  bool IsShuttingDown() const;
  [[noreturn]] void WiiShutdown(int quitType);
  // While connected: "virtual_keyboard_message" to the sinks.
  void NetworkPlayPoll();
  // "invite_accepted" with the session id the text gives.
  void AcceptInvite(const char* text);
  // The processor's quantisation registers: nothing to set on this host.
  void InitGQR() {}

  // ---- The name check ----
  // Whether the check of the name started.
  bool StartProfanity(const char* name);
  // Whether it finished; profane gets the verdict.
  bool CheckProfanity(bool& profane);
  // The last finished check's verdict, cleared by reading it.
  bool IsProfane();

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
  // For the program's teardown: waits until they are, ms at most on the host's own clock (the
  // game's may be stepped by hand, where a sleep does not wait); false if they still run.
  bool WaitConnectionThreadsIdle(int ms) const;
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

  // ---- Flags the layers above write ----
  // The game mode's "online_play_required": no HOME menu, and disc errors go to the movie panel.
  void SetOnlinePlayRequired(bool on) { mOnlinePlayRequired = on; }
  bool IsOnlinePlayRequired() const { return mOnlinePlayRequired; }
  void SetIsRestarting(bool on) { mRestarting = on; }
  bool IsRestarting() const { return mRestarting; }
  // Raised while a save or a content transfer writes to storage: power and reset wait.
  void SetStorageWriteInProgress(bool on) { mStorageWrite = on; }
  bool StorageWriteInProgress() const { return mStorageWrite; }
  // A global option the profile manager loads, saves and sets; only kept here.
  void SetNetsDisabled(bool on) { mNetsDisabled = on; }
  bool NetsDisabled() const { return mNetsDisabled; }
  // More controllers than the game takes; the joypad layer writes it every poll.
  void SetControllerOverflow(bool overflow) { mControllerOverflow = overflow; }
  bool ControllerOverflow() const { return mControllerOverflow; }
  bool OverflowDialogUp() const { return mOverflowDialogUp; }
  // The SD card changed (the content manager's card callback).
  void SetStorageChanged(bool changed) { mStorageChanged = changed; }
  bool StorageChanged() const { return mStorageChanged; }
  void SetDiskErrorFlags(const DiskErrorFlags& flags) { mDiskErrorFlags = flags; }

  HomeMenu* GetHomeMenu() { return &mHomeMenu; }
  DiscErrorMgrWii* GetDiscErrorMgr() { return &TheDiscErrorMgr; }

 private:
  // The local user of the pad of the guest's owner, or null.
  LocalUser* OwnerOfGuest(int pad) const;
  DataNode OnButtonDown(DataArray* msg);
  DataNode OnButtonUp(DataArray* msg);
  // The overflow dialog's part of the poll.
  void PollOverflow();
  // Sends through this object's Handle, whose fallback reaches the sinks.
  void SendToSinks(DataArray* msg) { Handle(msg, false); }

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

  int mSigninMask;
  int mSigninChangedMask;
  bool mGuideShowing;
  bool mConfirmCancelSwapped;
  bool mConnected;
  PlatformRegion mRegion;
  int mDiskError;
  bool mNetsDisabled;
  String mUsername;
  bool mProfanityPending;
  bool mProfane;
  unsigned short mProfanityBuffer[501];
  const unsigned short* mProfanityWords[1];
  char mProfanityResults[1];
  int mBadWordCount;
  int mWordCount;
  ObjPtr<Cvn::Object> mOverflowPanel;
  bool mOverflowDialogUp;
  bool mControllerOverflow;
  HomeMenu mHomeMenu;
  bool mScreenSaver;
  bool mStorageChanged;
  int mLastSavedOnlineError;
  bool mOnlinePlayRequired;
  bool mRestarting;
  // Written by the save on the worker thread, read by the main thread's poll.
  std::atomic<bool> mStorageWrite;
  DiskErrorFlags mDiskErrorFlags;

  // The online connection's bookkeeping.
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
