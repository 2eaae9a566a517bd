// CalibrationWelcomePanel and its modes' provider.
#include "frontend/CalibrationWelcomePanel.h"

#include "frontend/shell/InputMgr.h"
#include "platform/Joypad.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "ui/UILabel.h"
#include "ui/UIListSlots.h"

namespace {
// Feeds the list of calibration modes and passes controller changes on to the screen's script.
// InitData must run before the list has rows: it fills the mode symbols and looks up their icons,
// and Text and Mat then answer by index into those symbols until Cleanup empties them. The panel
// joins the input manager's sinks in Enter and leaves them in Exit, turning each status change
// into one script message. The list and the script's have_quorvin_connected query share the same
// scan of the pads.
const Symbol& kAuto() {
  static const Symbol s("cal_auto");
  return s;
}
const Symbol& kManual() {
  static const Symbol s("cal_manual");
  return s;
}
const Symbol& kNumbers() {
  static const Symbol s("cal_numbers");
  return s;
}
}  // namespace

// ---- The modes -----------------------------------------------------------------------------------

CalibrationModesProvider::CalibrationModesProvider() { SetName("calibration_modes_provider", ObjectDir::sMainDir); }

CalibrationModesProvider::~CalibrationModesProvider() {}

// A null dir leaves the four materials null, but the three modes are filled in either way, so the
// row count does not depend on the icons.
void CalibrationModesProvider::InitData(RndDir* dir) {
  auto mat = [dir](const char* name) { return dir ? dir->Find<RndMat>(name, false) : nullptr; };
  mAutoMat = mat("auto_calibrate.mat");
  mAutoDisabledMat = mat("auto_calibrate_disabled.mat");
  mManualMat = mat("manual_calibrate.mat");
  mNumbersMat = mat("enter_numbers.mat");
  // The order here is the row order: 0 is cal_auto, 1 cal_manual, 2 cal_numbers. DataIndex falls
  // back to 0, so moving cal_auto would change what an unknown name selects.
  mModes = {kAuto(), kManual(), kNumbers()};
}

int CalibrationModesProvider::DataIndex(Symbol mode) const {
  for (size_t i = 0; i < mModes.size(); i++) {
    if (mModes[i] == mode) return int(i);
  }
  return 0;
}

void CalibrationModesProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  if (!label || !slot || !slot->Matches("name") || data < 0 || data >= NumData()) return;
  label->SetTextToken(mModes[size_t(data)]);
}

RndMat* CalibrationModesProvider::Mat(int showing, int data, UIListMesh* slot) const {
  if (slot && slot->Matches("icon") && data >= 0 && data < NumData()) {
    const Symbol mode = mModes[size_t(data)];
    // Asked again at each call, so the icon follows the guitar being plugged in or pulled out
    // without another InitData.
    if (mode == kAuto()) return CalibrationWelcomePanel::HaveQuorvinConnected() ? mAutoMat : mAutoDisabledMat;
    if (mode == kManual()) return mManualMat;
    if (mode == kNumbers()) return mNumbersMat;
  }
  return UIListProvider::Mat(showing, data, slot);
}

// The materials were found in the directory, not created here, so their pointers are dropped
// without deleting anything.
void CalibrationModesProvider::Cleanup() {
  mModes.clear();
  mAutoMat = mAutoDisabledMat = mManualMat = mNumbersMat = nullptr;
}

BEGIN_HANDLERS(CalibrationModesProvider)
  {
    static const Symbol kGet("get_calibration_mode");
    if (_sym == kGet) {
      // The handler's first argument sits at index 2 of the message; a call without one becomes
      // -1, which the range test turns into the empty symbol.
      const int i = _msg->Size() > 2 ? _msg->Int(2) : -1;
      // Out of the list is the caller's fault; answer nothing rather than read past it.
      return i >= 0 && i < NumData() ? DataNode(GetCalibrationMode(i)) : DataNode(Symbol());
    }
  }
  HANDLE_ACTION(cleanup, Cleanup())
END_HANDLERS

BEGIN_PROPSYNCS(CalibrationModesProvider)
END_PROPSYNCS

// ---- The panel -----------------------------------------------------------------------------------

void CalibrationWelcomePanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

bool CalibrationWelcomePanel::HaveQuorvinConnected() {
  for (int pad = 0; pad < kNumJoypads; pad++) {
    if (JoypadIsQuorvinGuitar(pad)) return true;
  }
  return false;
}

void CalibrationWelcomePanel::Enter() {
  UIPanel::Enter();
  if (TheInputMgr) TheInputMgr->AddSink(this, Symbol("input_status_changed"));
  // Sent once by hand so that the script learns the state on entry instead of waiting for the
  // first change. The null is harmless because the handler does not read its argument.
  OnInputStatusChanged(nullptr);
}

void CalibrationWelcomePanel::Exit() {
  UIPanel::Exit();
  if (TheInputMgr) TheInputMgr->RemoveSink(this, Symbol("input_status_changed"));
}

DataNode CalibrationWelcomePanel::OnInputStatusChanged(DataArray*) {
  static Message sChanged(Symbol("controllers_changed"));
  Handle(sChanged, false);
  return DataNode(0);
}

BEGIN_HANDLERS(CalibrationWelcomePanel)
  HANDLE(input_status_changed, OnInputStatusChanged)
  HANDLE_EXPR(have_quorvin_connected, HaveQuorvinConnected() ? 1 : 0)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(CalibrationWelcomePanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
