// PlatformUI: the UI framework as the platform layer asks it. The UI lies above the platform, so
// its manager hands itself down when it starts (SetPlatformUI), and its panels take on
// PlatformPanel, which the platform manager finds by the panel's name. Until then there is no
// screen: the HOME menu is not allowed and no transition runs.
#pragma once

#include "script/DataArray.h"

class DataArray;

class PlatformUI {
 public:
  virtual ~PlatformUI() {}
  // A current screen whose every panel allows the HOME menu.
  virtual bool GetHomeMenuAllowed() const = 0;
  // A screen transition is under way.
  virtual bool InTransition() const = 0;
  // The UI manager's script messages ("overflow_gone").
  virtual DataNode Handle(DataArray* msg, bool warn) = 0;
  // Draws the current screens and their panels (the renderer draws whole frames of them while it
  // changes the video's scale).
  virtual void Draw() {}
};

// A panel's side of the platform manager's dialogs.
class PlatformPanel {
 public:
  // Up between Enter and Exit; down when loaded and not entered.
  enum State { kUnloaded = 0, kUp = 1, kDown = 2 };
  virtual ~PlatformPanel() {}
  // Finishes a load that is done; true when the panel is loaded.
  virtual bool CheckIsLoaded() = 0;
  virtual int GetState() const = 0;
  virtual void Enter() = 0;
  virtual void Exit() = 0;
  virtual void Draw() = 0;
};

void SetPlatformUI(PlatformUI* ui);
// Null before the UI starts.
PlatformUI* ThePlatformUI();
