// HomeMenu: the console's HOME-button menu, and the objects told when it opens, closes and draws.
#pragma once

#include <vector>

class HomeMenu {
 public:
  // The flag of each notice is the menu's own (false whenever the menu itself opens or closes).
  class Callback {
   public:
    virtual ~Callback() {}
    virtual void HomeMenuOpen(bool flag) = 0;
    virtual void HomeMenuClose(bool flag) = 0;
    virtual void HomeMenuDraw() = 0;
    virtual void HomeMenuBannedDraw(short alpha, void* texture) = 0;
    virtual void SDIconDraw(short alpha, void* texture) = 0;
  };

  void SetHomeMenuActive(bool active) { mActive = active; }
  // The menu is showing.
  bool IsActive() const { return mActive; }
  // The HOME-unavailable icon.
  void ActivateBanIcon(bool on) { mBanIconActive = on; }
  bool BanIconActive() const { return mBanIconActive; }

  // Once each; a callback that goes away takes itself out.
  void RegisterCallback(Callback* cb);
  void UnregisterCallback(Callback* cb);
  const std::vector<Callback*>& Callbacks() const { return mCallbacks; }

 private:
  bool mActive = false;
  bool mBanIconActive = false;
  std::vector<Callback*> mCallbacks;
};
