// HomeMenu: the callback list.
#include "platform/HomeMenu.h"

#include <algorithm>

void HomeMenu::RegisterCallback(Callback* cb) {
  if (cb && std::find(mCallbacks.begin(), mCallbacks.end(), cb) == mCallbacks.end()) mCallbacks.push_back(cb);
}

void HomeMenu::UnregisterCallback(Callback* cb) { std::erase(mCallbacks, cb); }
