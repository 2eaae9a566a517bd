// BandSelectPanel: the panel of the story's band chooser ("band.lst", fed by BandProvider): it
// deletes the save of the selected row and follows the highlighted row, so the chooser reopens on
// the save highlighted last.
#pragma once

#include "ui/UIPanel.h"

class BandSelectPanel : public UIPanel {
  OBJ_CLASS(BandSelectPanel)

 public:
  BandSelectPanel() {}

  // Its types are the configuration's "BandSelectPanel" ones.
  void SetType(Symbol type) override;
  // Both providers' rows cleared, then the panel's unload.
  void Unload() override;

  // The selected data index of "band.lst"; -1 without the list.
  int SelectedIndex();
  // The selected row's save deleted from the profile that owns it; the rows stay as they are.
  void DeleteSelectedProgress();
};
