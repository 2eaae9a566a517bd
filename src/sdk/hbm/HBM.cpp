// HBM: the stand-in menu: one focus over three buttons, chosen from the first remote that
// presses something each frame.
#include "sdk/hbm/HBM.h"

#include <cstring>

namespace {
// Keeps the whole menu in one record that the entry points change and HBMHostGetState exposes.
// HBMCreate resets it, HBMInit clears the choice, and HBMCalc then turns button presses into focus
// moves until a choice is made. That choice stays until HBMInit or HBMCreate is called again;
// HBMDelete leaves it readable.
HBMHostState gState;
// The buttons from left to right.
const int kButtons[] = {HBM_SELECT_SYSTEM_MENU, HBM_SELECT_RESET, HBM_SELECT_BACK};
constexpr int kNumButtons = 3;

int FocusIndex() {
  for (int i = 0; i < kNumButtons; i++) {
    if (kButtons[i] == gState.mFocus) return i;
  }
  // A focus that matches no button counts as the rightmost one.
  return kNumButtons - 1;
}
}  // namespace

void HBMCreate(const HBMDataInfo* info) {
  // This also clears the sound and adjust flags and the counters, so calls that set them must come
  // after it.
  gState = HBMHostState();
  gState.mCreated = true;
  if (info) {
    gState.mLanguage = info->mLanguage;
    gState.mFrameStep = info->mFrameStep;
    gState.mAdjustX = info->mAdjustX;
  }
}

void HBMInit() {
  gState.mFocus = HBM_SELECT_BACK;
  gState.mSelected = HBM_SELECT_NONE;
}

void HBMSetAdjustFlag(int on) { gState.mAdjust = on != 0; }

void HBMCreateSound(void*, void*, uint32_t) { gState.mSoundCreated = true; }

void HBMUpdateSound() { gState.mSoundUpdates++; }

int HBMCalc(const HBMControllerData* controllers) {
  gState.mCalcs++;
  if (!gState.mCreated) return HBM_SELECT_BACK;
  // Once made, a choice is returned every frame and further presses are ignored.
  if (gState.mSelected != HBM_SELECT_NONE) return gState.mSelected;
  for (int r = 0; controllers && r < 4; r++) {
    const HBMControllerData::Remote& remote = controllers->mRemotes[r];
    if (remote.mDevType != HBM_DEVTYPE_REMOTE || !remote.mKPad) continue;
    uint32_t trig = remote.mKPad->mTrig;
    if (!trig) continue;
    int i = FocusIndex();
    // Going back wins over A, and A over a move: A with left in one frame chooses the button
    // focused before the move.
    if (trig & (HBM_BUTTON_HOME | HBM_BUTTON_B)) {
      gState.mSelected = HBM_SELECT_BACK;
    } else if (trig & HBM_BUTTON_A) {
      gState.mSelected = gState.mFocus;
    } else if (trig & HBM_BUTTON_LEFT) {
      // The focus stops at either end and does not wrap.
      gState.mFocus = kButtons[i > 0 ? i - 1 : 0];
    } else if (trig & HBM_BUTTON_RIGHT) {
      gState.mFocus = kButtons[i < kNumButtons - 1 ? i + 1 : i];
    }
    // The first remote with a press uses up the frame, even if its button does nothing here, such
    // as plus.
    break;
  }
  return gState.mSelected;
}

int HBMGetSelectBtnNum() { return gState.mSelected; }

void HBMDraw() { gState.mDraws++; }

void HBMDelete() { gState.mCreated = false; }

void HBMDeleteSound() { gState.mSoundCreated = false; }

HBMExport HBMFindExport(const char* name) {
  struct Entry {
    const char* mName;
    HBMExport mFunc;
  };
  static const Entry kExports[] = {
      {"HBMCreateRSO", reinterpret_cast<HBMExport>(&HBMCreate)},
      {"HBMInitRSO", reinterpret_cast<HBMExport>(&HBMInit)},
      {"HBMUpdateSoundRSO", reinterpret_cast<HBMExport>(&HBMUpdateSound)},
      {"HBMCalcRSO", reinterpret_cast<HBMExport>(&HBMCalc)},
      {"HBMGetSelectBtnNumRSO", reinterpret_cast<HBMExport>(&HBMGetSelectBtnNum)},
      {"HBMDeleteRSO", reinterpret_cast<HBMExport>(&HBMDelete)},
      {"HBMDeleteSoundRSO", reinterpret_cast<HBMExport>(&HBMDeleteSound)},
      {"HBMDrawRSO", reinterpret_cast<HBMExport>(&HBMDraw)},
      {"HBMSetAdjustFlagRSO", reinterpret_cast<HBMExport>(&HBMSetAdjustFlag)},
      {"HBMCreateSoundRSO", reinterpret_cast<HBMExport>(&HBMCreateSound)},
  };
  for (const Entry& e : kExports) {
    // Names must match exactly, including case; a null name finds nothing.
    if (name && std::strcmp(e.mName, name) == 0) return e.mFunc;
  }
  return nullptr;
}

const HBMHostState& HBMHostGetState() { return gState; }
