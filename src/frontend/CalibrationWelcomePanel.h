// CalibrationWelcomePanel: the panel of the calibration's welcome screen. It tells its script
// ("controllers_changed") whenever the controllers change, so the screen can react to the sensor
// guitar being plugged in or pulled out, and holds the provider of the screen's list of
// calibration modes: automatic with the sensor guitar, manual, and entering the numbers.
#pragma once

#include <vector>

#include "script/Object.h"
#include "ui/UIListProvider.h"
#include "ui/UIPanel.h"

class RndMat;

class CalibrationModesProvider : public UIListProvider, public Cvn::Object {
  OBJ_CLASS_NAME(CalibrationModesProvider)

 public:
  // Named "calibration_modes_provider" in the main directory.
  CalibrationModesProvider();
  ~CalibrationModesProvider() override;

  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;
  // 0 (automatic) for a name not in the list.
  int DataIndex(Symbol mode) const override;
  int NumData() const override { return int(mModes.size()); }
  void InitData(RndDir* dir) override;

  // The caller keeps i within the list.
  Symbol GetCalibrationMode(int i) const { return mModes[size_t(i)]; }
  void Cleanup();

 private:
  std::vector<Symbol> mModes;
  RndMat* mAutoMat = nullptr;
  RndMat* mAutoDisabledMat = nullptr;
  RndMat* mManualMat = nullptr;
  RndMat* mNumbersMat = nullptr;
};

class CalibrationWelcomePanel : public UIPanel {
  OBJ_CLASS(CalibrationWelcomePanel)

 public:
  CalibrationWelcomePanel() {}

  void SetType(Symbol type) override;
  void Enter() override;
  void Exit() override;

  // A sensor guitar on any pad.
  static bool HaveQuorvinConnected();
  CalibrationModesProvider& Provider() { return mProvider; }

 private:
  DataNode OnInputStatusChanged(DataArray* msg);

  CalibrationModesProvider mProvider;
};
