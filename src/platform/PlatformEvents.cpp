// PlatformMgr's console events: the power and reset requests, which wait while storage is
// written, the ways out of the program, and the disc's state with what each change tells.
#include <atomic>
#include <cstdlib>

#include "platform/Debug.h"
#include "platform/DiskErrorMsg.h"
#include "platform/PlatformMgr.h"
#include "platform/WiiContentMgr.h"
#include "sdk/os/OSPower.h"
#include "sdk/vi/VI.h"
#include "util/ServiceLog.h"

namespace {
// 0 none, 1 the power button, 2 the reset button: written only by the buttons' callbacks, which
// run in a signal handler.
std::atomic<int> gPowerRequest{0};
static_assert(std::atomic<int>::is_always_lock_free, "the buttons' callbacks store it from a signal handler");

// The first request stands: a later press does not replace one not yet carried out.
void Request(int kind) {
  int none = 0;
  gPowerRequest.compare_exchange_strong(none, kind);
}
// Pressed again before the first press is carried out, the power button switches off at once, as
// holding it down does on the console: a program that no longer polls can still be ended, and a
// save it cuts short leaves the one before it whole (storage writes are put in place whole).
void OnPowerButton() {
  if (gPowerRequest.load() == kQuitShutdown) std::_Exit(0);
  Request(kQuitShutdown);
}
void OnResetButton() { Request(kQuitRestart); }

void BlackFrame() {
  VISetBlack(true);
  VIFlush();
  VIWaitForRetrace();
}
}  // namespace

void PlatformMgr::SystemInitPowerCallbacks() {
  OSSetPowerCallback(OnPowerButton);
  OSSetResetCallback(OnResetButton);
}

bool PlatformMgr::IsShuttingDown() const { return gPowerRequest.load() != 0; }

void PlatformMgr::WiiPoll() {
  int request = gPowerRequest.load();
  if (!request) return;
  if (mStorageWrite) {
    // Never lost: it waits, with the screen black, until the write ends.
    BlackFrame();
    return;
  }
  if (mHomeMenu.IsActive()) mHomeMenu.ForceQuit();
  WiiShutdown(request);
}

// The host cannot suspend another thread: the program ends from this one.
void PlatformMgr::SystemCheckShutdown(OSThreadId mainThread) {
  if (int request = gPowerRequest.load()) WiiShutdown(request);
}

void PlatformMgr::WiiShutdown(int quitType) {
  BlackFrame();
  // No content stays mounted, and no restored copy of a card's content stays in flash.
  if (TheWiiContentMgr.SDReady()) {
    TheWiiContentMgr.MountContent(Symbol(""));
    CM_CNTSDCacheClearRSO();
  }
  switch (quitType) {
    // The console switches off as it is; the host's equivalent of that is the exit path, which
    // closes what the program writes (the mix's WAV file above all) before the process ends.
    case kQuitShutdown:
      TheDebug.Exit(0, false);
      OSShutdownSystem();
    case kQuitRestart:
      TheDebug.Exit(0, false);
      OSRestart(0);
    case kQuitMenu:
      TheDebug.Exit(0, false);
      OSReturnToMenu();
    case kQuitDataManager:
      TheDebug.Exit(0, false);
      OSReturnToDataManager();
    default:
      TheDebug.Fail(kNoticePlatform, "an unknown way out of the program (%d)", quitType);
      std::abort();
  }
}

void PlatformMgr::SetDiskError(int kind) {
  if (kind < kDiskErrorNone || kind > kDiskErrorFatal) return;
  if (mDiskError == kDiskErrorFatal || mDiskError == kind) return;
  mDiskError = kind;
  static const char* const kKinds[] = {"0", "1", "2", "3"};
  ServiceLog("PlatformMgr::SetDiskError", kKinds[kind]);
  switch (kind) {
    case kDiskErrorNone:
      TheDiscErrorMgr.SetDiscError(false);
      TheDiscErrorMgr.SetRetryPicture(false);
      break;
    case kDiskErrorRetry:
      TheDiscErrorMgr.SetDiscError(true);
      TheDiscErrorMgr.SetRetryPicture(true);
      break;
    case kDiskErrorMissing:
      TheDiscErrorMgr.SetDiscError(true);
      TheDiscErrorMgr.SetRetryPicture(false);
      break;
    default: break;
  }
  if (kind != kDiskErrorNone) {
    const DiskErrorFlags& f = mDiskErrorFlags;
    if (!mOnlinePlayRequired) {
      static Message& sMsg = *new Message("wii_disc_error");
      Export(sMsg, true);
    } else if (f.mMoviePlaying && *f.mMoviePlaying) {
      // The movie panel handles the error itself.
      if (f.mNetworkDiscError) *f.mNetworkDiscError = true;
    } else {
      static DiskErrorMsg& sMsg = *new DiskErrorMsg(0);
      bool reader = f.mBinkReaders && *f.mBinkReaders >= 1;
      sMsg.Arg(0) = DataNode(reader ? 1 : 0);
      SendToSinks(sMsg);
      if (reader && f.mBinkSendDiskEject) *f.mBinkSendDiskEject = true;
    }
  }
  if (kind == kDiskErrorFatal) TheDebug.Exit(1, true);
}

void PlatformMgr::SendDiskErrorMsg(const DiskErrorMsg& msg) { Export(msg, true); }

void PlatformMgr::ActivateDiscErrorManagement() {
  ServiceLog("PlatformMgr::ActivateDiscErrorManagement");
  TheDiscErrorMgr.SetActive(true);
}
