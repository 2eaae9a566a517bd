// HomeMenu: the console's HOME-button menu.
#pragma once

class HomeMenu {
 public:
  void SetHomeMenuActive(bool active) { mActive = active; }
  // The menu is showing.
  bool IsActive() const { return mActive; }

 private:
  bool mActive = false;
};
