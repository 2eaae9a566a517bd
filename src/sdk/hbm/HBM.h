// HBM: the console's HOME-button menu module on the host, a stand-in of our own. The menu has the
// module's three buttons (back to the system menu, reset, back to the game) and is driven by the
// remotes' records the game hands it each frame: left and right move between the buttons, A
// chooses, B or HOME goes back to the game. It draws nothing itself (there is no graphics
// stand-in yet): its state is there for whoever draws it. The game binds the entry points by
// their exported names (HBMFindExport), as it links the console's module.
#pragma once

#include <cstdint>

// The remotes' core button bits.
enum : uint32_t {
  HBM_BUTTON_LEFT = 1u << 0,
  HBM_BUTTON_RIGHT = 1u << 1,
  HBM_BUTTON_DOWN = 1u << 2,
  HBM_BUTTON_UP = 1u << 3,
  HBM_BUTTON_PLUS = 1u << 4,
  HBM_BUTTON_B = 1u << 10,
  HBM_BUTTON_A = 1u << 11,
  HBM_BUTTON_MINUS = 1u << 12,
  HBM_BUTTON_HOME = 1u << 15,
};

// One remote's latest reading: buttons held, pressed and released since the reading before.
struct HBMKPadData {
  uint32_t mHold = 0;
  uint32_t mTrig = 0;
  uint32_t mRelease = 0;
  bool mPointerValid = false;
  float mX = 0;
  float mY = 0;
};

enum : int { HBM_DEVTYPE_REMOTE = 0, HBM_DEVTYPE_NONE = 253 };

// The four remotes as the menu reads them; a null reading or a device type other than a remote
// is ignored.
struct HBMControllerData {
  struct Remote {
    HBMKPadData* mKPad = nullptr;
    float mX = 0;
    float mY = 0;
    int mDevType = HBM_DEVTYPE_NONE;
  } mRemotes[4];
};

typedef int (*HBMSoundCallback)(int event, int id);

// What the game hands the menu when it makes it: the resource files (any may be null: this menu
// needs none), the work memory, the language and the screen adjustments.
struct HBMDataInfo {
  void* mLayoutArchive = nullptr;
  void* mSpeakerSounds = nullptr;
  void* mMessageTable = nullptr;
  void* mConfigText = nullptr;
  uint32_t mConfigSize = 0;
  void* mWorkMem = nullptr;
  uint32_t mWorkMemSize = 0;
  HBMSoundCallback mSoundCallback = nullptr;
  int mLanguage = 0;
  float mFrameStep = 1.0f;
  float mAdjustX = 1.0f;
  float mAdjustY = 1.0f;
};

// The chosen button's number.
enum : int { HBM_SELECT_NONE = -1, HBM_SELECT_BACK = 0, HBM_SELECT_SYSTEM_MENU = 1, HBM_SELECT_RESET = 2 };

void HBMCreate(const HBMDataInfo* info);
void HBMInit();
void HBMSetAdjustFlag(int on);
void HBMCreateSound(void* soundArchive, void* mem, uint32_t size);
void HBMUpdateSound();
// One frame with the remotes: -1 while the menu stays open, else the chosen button's number.
int HBMCalc(const HBMControllerData* controllers);
int HBMGetSelectBtnNum();
void HBMDraw();
void HBMDelete();
void HBMDeleteSound();

// The module's exports ("HBMCreateRSO", "HBMCalcRSO" ...), cast back to their own types by the
// caller; null for a name the module does not export.
typedef void (*HBMExport)();
HBMExport HBMFindExport(const char* name);

// Host only: the menu as it stands.
struct HBMHostState {
  bool mCreated = false;
  bool mSoundCreated = false;
  bool mAdjust = false;
  int mLanguage = 0;
  float mFrameStep = 1.0f;
  float mAdjustX = 1.0f;
  // The focused button, as a button number.
  int mFocus = HBM_SELECT_BACK;
  int mSelected = HBM_SELECT_NONE;
  int mCalcs = 0;
  int mDraws = 0;
  int mSoundUpdates = 0;
};
const HBMHostState& HBMHostGetState();
