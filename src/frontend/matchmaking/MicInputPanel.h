// MicInputPanel, least form: the matchmaking front end's panel of the microphones' set-up, the
// base of the panel shown between songs (NextSongPanel). Until its own behaviour is built it is a
// UIPanel with its own name, whose Enter, Exit, Poll and Handle the derived panels pass on to.
#pragma once

#include "ui/UIPanel.h"

class MicInputPanel : public UIPanel {
  OBJ_CLASS(MicInputPanel)

 public:
  MicInputPanel() {}
  ~MicInputPanel() override {}

  void SetType(Symbol type) override;
};
