// DrumTutorialPanel: the drum lessons' tutorial panel. Every pad hit reaches the registered
// script listeners as (drum_hit pad), and script asks which sixteenth of the bar is playing to
// judge hits against a rhythm. A listener deleted while registered is dropped from the list.
#pragma once

#include "frontend/tutorial/TutorialPanel.h"
#include "script/ObjPtr.h"

class DrumTutorialPanel : public TutorialPanel {
  OBJ_CLASS(DrumTutorialPanel)

 public:
  DrumTutorialPanel();
  ~DrumTutorialPanel() override;

  void SetType(Symbol type) override;
  void Enter() override { TutorialPanel::Enter(); }
  void Exit() override;
  bool Swing(int slot, bool strum, bool up, bool soloButton) override;

  void AddDrumHitCallback(Cvn::Object* listener);
  // Every entry of the listener.
  void RemoveDrumHitCallback(Cvn::Object* listener);
  // The sixteenth note of the bar at the song's position (0 to 15 in 4/4).
  int Get16th() const;
  int NumDrumHitCallbacks() const { return mListeners.size(); }

 private:
  ObjPtrList<Cvn::Object> mListeners{this};
};

extern DrumTutorialPanel* TheDrumTutorialPanel;
