// DiscErrorMgrWii: the error loop: which states are errors, which picture each shows, and what
// the loop does in the place of the main loop, which does not run meanwhile (HOME, power and
// reset, drawing).
#include "platform/DiscErrorMgrWii.h"

#include <algorithm>

#include "platform/CriticalSection.h"
#include "platform/CustomSplash.h"
#include "platform/HomeMenu.h"
#include "platform/PlatformJoypad.h"
#include "platform/PlatformMgr.h"
#include "sdk/dvd/DVD.h"
#include "sdk/os/OS.h"

DiscErrorMgrWii TheDiscErrorMgr;

DiscErrorMgrWii::DiscErrorMgrWii()
    : mDiscError(false), mRetryPicture(false), mActive(false), mEjectPicture(nullptr), mRetryPictureData(nullptr) {}

void DiscErrorMgrWii::Init() {
  if (gEjectErrorImg) mEjectPicture = gEjectErrorImg;
  if (gRetryErrorImg) mRetryPictureData = gRetryErrorImg;
}

void DiscErrorMgrWii::RegisterCallback(Callback* callback) {
  if (callback) mCallbacks.push_back(callback);
}

void DiscErrorMgrWii::UnregisterCallback(Callback* callback) {
  mCallbacks.erase(std::remove(mCallbacks.begin(), mCallbacks.end(), callback), mCallbacks.end());
}

void DiscErrorMgrWii::DrawDiscErrorMsg() {
  void* picture = mRetryPicture ? mRetryPictureData : mEjectPicture;
  for (Callback* c : std::vector<Callback*>(mCallbacks)) c->DiscErrorDraw(picture);
}

// The loading screen shows the error meanwhile: the loading lock is let go while the disc is out.
void DiscErrorMgrWii::LoopUntilNoDiscError(DVDFileInfo* file, bool busyIsError) {
  LoadingLockRelease released;
  bool told = false;
  if (mActive) {
    for (Callback* c : std::vector<Callback*>(mCallbacks)) c->DiscErrorStart();
    PlatformJoypad().mSetUsbDiscError(true);
    told = true;
  }
  for (;;) {
    int s = DVDGetCommandBlockStatus(&file->mCB);
    // Every state below but a readable, identified disc is an error state.
    if (s == DVD_STATE_RETRY) {
      mRetryPicture = true;
    } else if (s == DVD_STATE_NO_DISK || s == DVD_STATE_WRONG_DISK) {
      mRetryPicture = false;
    } else if ((s == DVD_STATE_BUSY || s == DVD_STATE_WAITING) && busyIsError) {
      mRetryPicture = false;
    } else if (DVDIsDiskIdentified()) {
      break;
    }
    if (mActive) {
      HomeMenu* home = ThePlatformMgr.GetHomeMenu();
      // The HOME menu cannot open over the error screen.
      if (PlatformJoypad().mPollRemotes() == HomeMenu::kHomeHeld && !home->BanIconActive()) home->ActivateBanIcon(true);
      ThePlatformMgr.WiiPoll();
      DrawDiscErrorMsg();
    }
    OSYieldThread();
  }
  if (told) {
    for (Callback* c : std::vector<Callback*>(mCallbacks)) c->DiscErrorEnd();
    PlatformJoypad().mSetUsbDiscError(false);
  }
}
