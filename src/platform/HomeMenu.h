// HomeMenu: the console's HOME-button menu.
#pragma once

class HomeMenu {
 public:
  void SetHomeMenuActive(bool active) { mActive = active; }
  // The menu is showing.
  bool IsActive() const { return mActive; }
  // The HOME-unavailable icon.
  void ActivateBanIcon(bool on) { mBanIconActive = on; }
  bool BanIconActive() const { return mBanIconActive; }

 private:
  bool mActive = false;
  bool mBanIconActive = false;
};
