// HomeMenu: the menu module's life from the first frame to its close, the remotes' records, the
// lock after a close with HOME held, and the icons' fade in, hold and fade out.
#include "platform/HomeMenu.h"

#include <algorithm>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/JoypadWii.h"
#include "platform/PlatformMgr.h"
#include "platform/PlatformUI.h"
#include "sdk/dvd/DVD.h"
#include "sdk/os/OS.h"
#include "sdk/sc/SC.h"
#include "sdk/tpl/TPL.h"
#include "sdk/vi/VI.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

namespace {
// The module's entry points, bound by name once it is linked.
struct HbmFuncs {
  void (*mCreate)(const HBMDataInfo*);
  void (*mInit)();
  void (*mUpdateSound)();
  int (*mCalc)(const HBMControllerData*);
  int (*mGetSelectBtnNum)();
  void (*mDelete)();
  void (*mDeleteSound)();
  void (*mDraw)();
  void (*mSetAdjustFlag)(int);
  void (*mCreateSound)(void*, void*, uint32_t);
};

// Fills each slot before linking and after HmbRsoTerminate, so a call through gHbm prints an error
// instead of jumping through a null pointer. R() yields 0 for the int slots and nothing for the
// void ones.
template <class R, class... A>
R HbmUnlinked(A...) {
  TheDebug.Print("\nError: call hmbModule unlinked function.\n");
  return R();
}

// The initializers follow the field order of HbmFuncs, so a new slot needs its stub at the same
// place here.
const HbmFuncs kUnlinked = {HbmUnlinked<void, const HBMDataInfo*>, HbmUnlinked<void>, HbmUnlinked<void>,
                            HbmUnlinked<int, const HBMControllerData*>, HbmUnlinked<int>, HbmUnlinked<void>,
                            HbmUnlinked<void>, HbmUnlinked<void>, HbmUnlinked<void, int>,
                            HbmUnlinked<void, void*, void*, uint32_t>};
HbmFuncs gHbm = kUnlinked;
bool gHbmLinked = false;

// A name the module does not export leaves the slot as it was, normally the printing stub. The
// cast checks nothing, so the field's signature in HbmFuncs must agree with the exported function.
template <class F>
void Bind(F& slot, const char* name) {
  if (HBMExport e = HBMFindExport(name)) slot = reinterpret_cast<F>(e);
}

// The module's sounds are its own business here.
int SoundCallback(int, int) { return 0; }

// The file names under the file system's root; "%d" is the menu's resource set.
constexpr int kResourceSet = 2;
// The format must take a string and then an integer, in that order, for the root and the resource
// set.
const char* HomeFile(const char* fmt) { return MakeString(fmt, FileSystemRoot(), kResourceSet); }

// The file block is freed whether or not the bind works, so the caller is left with just the
// palette, which TPLRelease gives back. A file that cannot be read returns null without a notice
// from here.
TPLPalette* ReadPalette(const char* path) {
  uint32_t size = 0;
  void* data = HomeMenu::ReadDvdFile(path, &size);
  TPLPalette* palette = data ? TPLBind(data, size) : nullptr;
  if (data && !palette) TheDebug.Notify(kNoticePlatform, "%s: the picture is damaged; it is not shown", path);
  MemFree(data);
  return palette;
}

uint32_t Tick() {
  uint32_t t = OSGetTick();
  return t ? t : 1;  // 0 means not started
}
}  // namespace

void HmbRsoInit() {
  Bind(gHbm.mCreate, "HBMCreateRSO");
  Bind(gHbm.mInit, "HBMInitRSO");
  Bind(gHbm.mUpdateSound, "HBMUpdateSoundRSO");
  Bind(gHbm.mCalc, "HBMCalcRSO");
  Bind(gHbm.mGetSelectBtnNum, "HBMGetSelectBtnNumRSO");
  Bind(gHbm.mDelete, "HBMDeleteRSO");
  Bind(gHbm.mDeleteSound, "HBMDeleteSoundRSO");
  Bind(gHbm.mDraw, "HBMDrawRSO");
  Bind(gHbm.mSetAdjustFlag, "HBMSetAdjustFlagRSO");
  Bind(gHbm.mCreateSound, "HBMCreateSoundRSO");
  // The flag records that binding was done, not that each name was found.
  gHbmLinked = true;
}

void HmbRsoTerminate() {
  // Putting the whole table back keeps later calls from reaching code of a module that is no
  // longer linked.
  gHbm = kUnlinked;
  gHbmLinked = false;
}

bool HmbRsoLinked() { return gHbmLinked; }

// The countdown starts at kSettleFrames because Show takes that value to mean that the module has
// yet to be created.
HomeMenu::HomeMenu()
    : mAllowed(false), mActive(false), mCallbackFlag(false), mLockCount(0), mCountdown(kSettleFrames) {}

HomeMenu::~HomeMenu() {
  TPLRelease(mBanIcon.mPalette);
  TPLRelease(mSDIcon.mPalette);
  MemFree(mSoundArchive);
  MemFree(mSoundMem);
  MemFree(mInfo.mLayoutArchive);
  MemFree(mInfo.mSpeakerSounds);
  MemFree(mInfo.mMessageTable);
  MemFree(mInfo.mConfigText);
  MemFree(mInfo.mWorkMem);
}

// ---- Start-up --------------------------------------------------------------------------------

void HomeMenu::PreInit(TPLPalette* palette) {
  // The palette passed in becomes this object's to release. Passing the one already held changes
  // nothing, since releasing it first would leave mPalette dangling. A null argument reads the
  // file when no palette is held and otherwise keeps the current one.
  if (palette && palette != mBanIcon.mPalette) {
    TPLRelease(mBanIcon.mPalette);
    mBanIcon.mPalette = palette;
  } else if (!mBanIcon.mPalette) {
    mBanIcon.mPalette = ReadPalette(MakeString("%s/HomeMenu/homeBtnIcon.tpl", FileSystemRoot()));
  }
}

// May run more than once: the icon, the sound archive and the sound memory are kept if present,
// while the button info is read anew each time. The fallback to PreInit comes last, so a palette
// handed over earlier wins over the file.
void HomeMenu::Init() {
  if (!mSDIcon.mPalette) mSDIcon.mPalette = ReadPalette(MakeString("%s/HomeMenu/SdCard.tpl", FileSystemRoot()));
  uint32_t size = 0;
  if (!mSoundArchive) mSoundArchive = ReadDvdFile(HomeFile("%s/HomeMenu/HomeButton%d/HomeButtonSe.arc"), &size);
  if (!mSoundMem) mSoundMem = MemAlloc(kSoundMemSize, 32);
  InitHomeMenuButtonInfo();
  if (!mBanIcon.mPalette) PreInit(nullptr);
}

void HomeMenu::InitHomeMenuButtonInfo() {
  // Indexed by the console's language number, so the order matters: 0 takes the archive without a
  // suffix, and 3 gives HomeButton2/homeBtn_FRA.arc.
  static const char* const kLayouts[] = {
      "%s/HomeMenu/HomeButton%d/homeBtn.arc",     "%s/HomeMenu/HomeButton%d/homeBtn_ENG.arc",
      "%s/HomeMenu/HomeButton%d/homeBtn_GER.arc", "%s/HomeMenu/HomeButton%d/homeBtn_FRA.arc",
      "%s/HomeMenu/HomeButton%d/homeBtn_SPA.arc", "%s/HomeMenu/HomeButton%d/homeBtn_ITA.arc",
      "%s/HomeMenu/HomeButton%d/homeBtn_NED.arc"};
  int language = SCGetLanguage();
  // A number outside the table, such as 7, falls back to entry 0 instead of reading past the end.
  if (language < 0 || language > 6) language = 0;
  // Init may run again: what an earlier run read is let go first.
  void* work = mInfo.mWorkMem;
  MemFree(mInfo.mLayoutArchive);
  MemFree(mInfo.mSpeakerSounds);
  MemFree(mInfo.mMessageTable);
  MemFree(mInfo.mConfigText);
  // The reset drops the pointers just freed, and mWorkMem with them. That is why the work block
  // was saved in a local above and is put back at the end.
  mInfo = HBMDataInfo();
  mInfo.mLanguage = language;
  uint32_t size = 0;
  mInfo.mLayoutArchive = ReadDvdFile(HomeFile(kLayouts[language]), &size);
  mInfo.mSpeakerSounds = ReadDvdFile(HomeFile("%s/HomeMenu/HomeButton%d/SpeakerSe.arc"), &size);
  mInfo.mMessageTable = ReadDvdFile(HomeFile("%s/HomeMenu/HomeButton%d/home.csv"), &size);
  // ReadDvdFile leaves size alone when it fails, so without this reset a missing config.txt would
  // be recorded with the length of home.csv.
  size = 0;
  mInfo.mConfigText = ReadDvdFile(HomeFile("%s/HomeMenu/HomeButton%d/config.txt"), &size);
  mInfo.mConfigSize = size;
  mInfo.mSoundCallback = SoundCallback;
  mInfo.mFrameStep = mInfo.mAdjustX = mInfo.mAdjustY = 1.0f;
  // The work block is allocated on the first run and reused later. It comes from the "fast" heap
  // when there is one; the push and the pop test the same index, so the heap stack stays balanced.
  if (!work) {
    int fast = MemFindHeap("fast");
    if (fast >= 0) MemPushHeap(fast);
    work = MemAlloc(kWorkMemSize, 32);
    if (fast >= 0) MemPopHeap();
  }
  mInfo.mWorkMem = work;
  mInfo.mWorkMemSize = kWorkMemSize;
}

// Show calls this at each opening, before mCreate gets the record, so a screen setting changed
// since Init is picked up. Until then the three values stay at 1.0.
void HomeMenu::SetAdjustValue() {
  bool wide = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9;
  mInfo.mAdjustX = wide ? 1.3684211f : 1.0f;
  mInfo.mAdjustY = 1.0f;
  mInfo.mFrameStep = VIGetTvFormat() != 0 ? 1.2f : 1.0f;
}

// ---- Opening and closing ---------------------------------------------------------------------

void HomeMenu::AllowHomeMenu(bool allow) { mAllowed = allow && mLockCount == 0; }

// Sets the state and leaves the rest to later frames: the module is created by the first Show. A
// request made during a transition starts the unavailable icon even if the menu is allowed. While
// that icon runs, further requests are ignored and do not restart it.
void HomeMenu::ActivateHomeMenu() {
  PlatformUI* ui = ThePlatformUI();
  bool transition = ui && ui->InTransition();
  if (mAllowed && !BanIconActive() && !transition) {
    mActive = true;
  } else if (!BanIconActive() && mLockCount == 0) {
    ActivateBanIcon(true);
  }
}

void HomeMenu::UnlockHomeMenu() {
  // Stopping at zero lets releases be reported when no lock is set without driving the count
  // negative.
  if (mLockCount > 0) mLockCount--;
}

// Meant to run once a frame, with mCountdown as the state. The first call finds 5, creates the
// module and leaves 4; four more calls bring it to 0; the sixth is the first to run mCalc.
void HomeMenu::Show() {
  if (mCountdown == kSettleFrames) {
    // Callbacks hear of the opening before the module exists. The loop walks a copy of the list,
    // so a callback may register or unregister during the call without upsetting the iteration;
    // the other loops over mCallbacks do the same.
    for (Callback* c : std::vector<Callback*>(mCallbacks)) c->HomeMenuOpen(mCallbackFlag);
    for (HBMControllerData::Remote& r : mControllers.mRemotes) {
      r.mX = r.mY = 0.0f;
      r.mDevType = HBM_DEVTYPE_REMOTE;
    }
    SetAdjustValue();
    gHbm.mCreate(&mInfo);
    gHbm.mInit();
    gHbm.mSetAdjustFlag(1);
    gHbm.mCreateSound(mSoundArchive, mSoundMem, kSoundMemSize);
    VIBlankForRetraces(2);
    JoypadWiiEnableDPD(true);
  }
  if (mCountdown > 0) {
    mCountdown--;
    VIWaitForRetrace();
    return;
  }
  gHbm.mUpdateSound();
  ThePlatformMgr.WiiPoll();
  // Close has already deleted the module in that case, so going on to mCalc would use a menu that
  // is gone.
  if (!mActive) return;  // a power or reset request closed it
  // A negative result means the menu is still running, so this frame is drawn through the
  // callbacks. Any other result ends it and the chosen button is asked for.
  if (gHbm.mCalc(&mControllers) < 0) {
    for (Callback* c : std::vector<Callback*>(mCallbacks)) c->HomeMenuDraw();
    return;
  }
  switch (gHbm.mGetSelectBtnNum()) {
    case HBM_SELECT_SYSTEM_MENU: ThePlatformMgr.WiiShutdown(kQuitMenu); break;
    case HBM_SELECT_RESET: ThePlatformMgr.WiiShutdown(kQuitRestart); break;
    default: Close(); break;
  }
}

void HomeMenu::ForceQuit() { Close(); }

// Resetting the countdown makes the next Show build the module again. Callbacks are told after the
// module is deleted and mActive is cleared, so inside HomeMenuClose IsActive already answers
// false.
void HomeMenu::Close() {
  gHbm.mDelete();
  gHbm.mDeleteSound();
  mActive = false;
  mCountdown = kSettleFrames;
  for (Callback* c : std::vector<Callback*>(mCallbacks)) c->HomeMenuClose(mCallbackFlag);
  JoypadWiiEnableDPD(false);
  // A HOME button still held must be let go, and the release reported, before HOME opens the
  // menu again.
  if (PlatformJoypad().mPollRemotes() == kHomeHeld) mLockCount = 2;
}

void HomeMenu::Draw() { gHbm.mDraw(); }

void HomeMenu::Poll() {
  for (int r = 0; r < 4; r++) {
    WiiRemoteSample sample;
    int probe = PlatformJoypad().mReadRemote(r, &sample);
    HBMControllerData::Remote& rec = mControllers.mRemotes[r];
    // Only the results 0 and -1 change a record. With any other answer the remote keeps its last
    // sample and device type for this frame.
    if (probe == 0) {
      mSamples[r] = sample;
      rec.mDevType = HBM_DEVTYPE_REMOTE;
      // The module reads the sample through this pointer, so it has to be a member array that
      // outlives the call, not the local sample.
      rec.mKPad = &mSamples[r];
      // When the remote is not pointing at the screen the last position stays, so the cursor does
      // not jump.
      if (sample.mPointerValid) {
        rec.mX = sample.mX;
        rec.mY = sample.mY;
      }
    } else if (probe == -1) {
      rec.mDevType = HBM_DEVTYPE_NONE;
      rec.mKPad = nullptr;
    }
  }
}

// ---- Callbacks -------------------------------------------------------------------------------

void HomeMenu::RegisterCallback(Callback* callback) {
  if (callback && std::find(mCallbacks.begin(), mCallbacks.end(), callback) == mCallbacks.end()) {
    mCallbacks.push_back(callback);
  }
}

void HomeMenu::UnregisterCallback(Callback* callback) {
  mCallbacks.erase(std::remove(mCallbacks.begin(), mCallbacks.end(), callback), mCallbacks.end());
}

// ---- Icons -----------------------------------------------------------------------------------

void HomeMenu::Activate(Icon& icon, bool on) {
  // Starting again while the icon is showing restarts the fade from zero. A start tick of 0 lets
  // the clock begin at the first Animate, so time before the first drawn frame does not count.
  // mActive is written last: a thread that sees it true also sees the fields set before it.
  icon.mPhase = on ? kFadeIn : kHidden;
  icon.mStartTick = 0;
  icon.mAlpha = 0;
  icon.mActive = on;
}

void HomeMenu::Animate(Icon& icon) {
  if (!icon.mStartTick) icon.mStartTick = Tick();
  // Elapsed milliseconds. The unsigned difference carries across a wrap of the counter: from
  // 0xFFFFFF00 to 0x100 is 0x200 ticks.
  float elapsed = float(uint32_t(OSGetTick() - icon.mStartTick)) / float(OS_TIMER_CLOCK / 1000);
  switch (icon.mPhase) {
    case kFadeIn:
      if (elapsed >= kFadeMs) {
        icon.mStartTick = Tick();
        icon.mPhase = kHold;
        icon.mAlpha = 255;
      } else {
        // Halfway, at 125 ms of 250, this gives 127.95, cut to 127. The factor 255.9 lets the last
        // steps reach 255 while staying below 256, which would not fit the byte.
        icon.mAlpha = uint8_t(elapsed / kFadeMs * 255.9f);
      }
      break;
    case kHold:
      icon.mAlpha = 255;
      if (elapsed >= kHoldMs) {
        icon.mStartTick = Tick();
        icon.mPhase = kFadeOut;
      }
      break;
    case kFadeOut:
      if (elapsed >= kFadeMs) {
        icon.mAlpha = 0;
        icon.mPhase = kHidden;
        // The caller still draws this last frame, with alpha 0; the next call returns at once
        // because the icon is inactive.
        icon.mActive = false;
      } else {
        icon.mAlpha = uint8_t((kFadeMs - elapsed) / kFadeMs * 255.9f);
      }
      break;
    default: icon.mAlpha = 0; break;
  }
}

void HomeMenu::ShowBannedIcon() {
  if (!BanIconActive()) return;
  Animate(mBanIcon);
  for (Callback* c : std::vector<Callback*>(mCallbacks)) c->HomeMenuBannedDraw(mBanIcon.mAlpha, mBanIcon.mPalette);
  // HOME still held once the icon is gone, with the menu still not allowed: it shows again.
  if (!BanIconActive() && !mAllowed && PlatformJoypad().mPollRemotes() == kHomeHeld) ActivateBanIcon(true);
}

void HomeMenu::ShowSDLoadingIcon() {
  if (!SDIconActive()) return;
  Animate(mSDIcon);
  for (Callback* c : std::vector<Callback*>(mCallbacks)) c->SDIconDraw(mSDIcon.mAlpha, mSDIcon.mPalette);
}

// ---- Files -----------------------------------------------------------------------------------

void* HomeMenu::ReadDvdFile(const char* path, uint32_t* size) {
  // The caller owns the block. An empty file is not a failure: it returns a 32-byte block with
  // size 0, and no read is started.
  DVDFileInfo file;
  if (!path || !DVDOpen(path, &file)) return nullptr;
  uint32_t length = DVDGetLength(&file);
  // Disc reads work in whole 32-byte units, so a 100-byte file is read as 128 bytes into a
  // 128-byte block, while size still reports 100.
  int rounded = int((length + 31) & ~31u);
  void* block = MemAlloc(rounded > 0 ? rounded : 32, 32);
  bool ok = rounded == 0 || DVDReadAsyncPrio(&file, block, rounded, 0, nullptr, 2);
  // Waits for the read by polling, yielding to other threads meanwhile. A state other than busy,
  // waiting or end counts as a failure and ends the loop.
  for (int s; ok && rounded > 0 && (s = DVDGetCommandBlockStatus(&file.mCB)) != DVD_STATE_END;) {
    if (s != DVD_STATE_BUSY && s != DVD_STATE_WAITING) ok = false;
    else OSYieldThread();
  }
  DVDClose(&file);
  if (!ok) {
    MemFree(block);
    return nullptr;
  }
  if (size) *size = length;
  return block;
}
