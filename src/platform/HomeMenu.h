// HomeMenu: the console's HOME-button menu: its module fed the remotes and drawn through the
// registered callbacks each frame while it is open, the player's choice acted on, the lock that
// keeps a held HOME button from opening it again, and the two icons the platform layer shows over
// the picture (HOME unavailable, SD card in use).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/PlatformJoypad.h"
#include "sdk/hbm/HBM.h"

struct TPLPalette;

class HomeMenu {
 public:
  // Objects that pause, resume or draw around the menu. The arguments of open and close are
  // the menu's callback flag, always false here.
  class Callback {
   public:
    virtual ~Callback() {}
    virtual void HomeMenuOpen(bool) {}
    virtual void HomeMenuClose(bool) {}
    virtual void HomeMenuDraw() {}
    virtual void HomeMenuBannedDraw(short alpha, void* palette) {}
    virtual void SDIconDraw(short alpha, void* palette) {}
  };

  // The icons' phases.
  enum IconPhase : uint8_t { kFadeIn = 0, kHold = 1, kFadeOut = 2, kHidden = 3 };
  static constexpr int kFadeMs = 250;
  static constexpr int kHoldMs = 1000;
  static constexpr int kSoundMemSize = 100096;
  static constexpr int kWorkMemSize = 0x80000;
  // The HOME button's answer from the remotes read directly.
  static constexpr int kHomeHeld = 14;
  // The closed menu's settling frames.
  static constexpr int kSettleFrames = 5;

  HomeMenu();
  ~HomeMenu();

  // The unavailable icon's palette: the one given (the boot splash's) or
  // "<system root>/HomeMenu/homeBtnIcon.tpl".
  void PreInit(TPLPalette* palette);
  // The SD-card icon, the sound archive, the module's parameter record and its work memory.
  void Init();

  // Whether the next activation may open the menu; never while the lock holds.
  void AllowHomeMenu(bool allow);
  // Opens the menu, or starts the unavailable icon.
  void ActivateHomeMenu();
  void SetHomeMenuActive(bool active) { mActive = active; }
  // The menu is showing.
  bool IsActive() const { return mActive; }
  // One reported HOME release lowers the lock.
  void UnlockHomeMenu();

  void ActivateBanIcon(bool on) { Activate(mBanIcon, on); }
  void ActivateSDIcon(bool on) { Activate(mSDIcon, on); }
  bool BanIconActive() const { return mBanIcon.mActive; }
  bool SDIconActive() const { return mSDIcon.mActive; }
  // One frame of an icon: its animation and its drawing through the callbacks.
  void ShowBannedIcon();
  void ShowSDLoadingIcon();

  // One frame of the open menu, from the platform manager's draw.
  void Show();
  // Closes the menu at once.
  void ForceQuit();
  // The menu drawn by the module; the renderer's callback calls it.
  void Draw();
  // The remotes read into the module's records, each frame while the menu is open.
  void Poll();

  // Callbacks are told in registration order, each once however often it registers. A callback
  // is unregistered before it goes.
  void RegisterCallback(Callback* callback);
  void UnregisterCallback(Callback* callback);
  const std::vector<Callback*>& Callbacks() const { return mCallbacks; }

  // A whole disc file in a new 32-byte-aligned block of its size rounded up to 32 (size gets
  // the bytes read); null when the file cannot be opened or read. MemFree frees it.
  static void* ReadDvdFile(const char* path, uint32_t* size);

  // For the platform and its tests.
  int LockCount() const { return mLockCount; }
  int Countdown() const { return mCountdown; }
  bool Allowed() const { return mAllowed; }
  uint8_t BanIconAlpha() const { return mBanIcon.mAlpha; }
  uint8_t BanIconPhase() const { return mBanIcon.mPhase; }
  uint8_t SDIconAlpha() const { return mSDIcon.mAlpha; }
  const HBMDataInfo& ButtonInfo() const { return mInfo; }
  const HBMControllerData& Controllers() const { return mControllers; }
  TPLPalette* BanIconPalette() const { return mBanIcon.mPalette; }
  TPLPalette* SDIconPalette() const { return mSDIcon.mPalette; }

 private:
  struct Icon {
    // The boot splash's thread starts the unavailable icon while the main thread reads files.
    std::atomic<bool> mActive{false};
    uint8_t mPhase = kHidden;
    uint32_t mStartTick = 0;
    uint8_t mAlpha = 0;
    TPLPalette* mPalette = nullptr;
  };
  static void Activate(Icon& icon, bool on);
  // One step of the icon's animation.
  static void Animate(Icon& icon);
  void InitHomeMenuButtonInfo();
  void SetAdjustValue();
  void Close();

  bool mAllowed;
  bool mActive;
  bool mCallbackFlag;
  int mLockCount;
  int mCountdown;
  Icon mBanIcon;
  Icon mSDIcon;
  void* mSoundMem = nullptr;
  void* mSoundArchive = nullptr;
  HBMDataInfo mInfo;
  HBMControllerData mControllers;
  HBMKPadData mSamples[4];
  std::vector<Callback*> mCallbacks;
};

// Binds the menu module's exports by name (the module loader calls it once the module is
// linked); Terminate puts back the stand-by functions, which print that the module is not linked.
void HmbRsoInit();
void HmbRsoTerminate();
bool HmbRsoLinked();
