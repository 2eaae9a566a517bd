// HeldButtonPanel, least form: the panel base of the in-game screen's panels, which will give some
// buttons a second meaning when they are held down. It lives beside UIPanel because gameplay's
// panels derive from it and the front-end shell sits above gameplay; until its held buttons are
// built it is a UIPanel with its own name.
#pragma once

#include "ui/UIPanel.h"

class HeldButtonPanel : public UIPanel {
  OBJ_CLASS(HeldButtonPanel)

 public:
  HeldButtonPanel() {}
  ~HeldButtonPanel() override {}
};
