// The hands of a test that walks the music store with a virtual controller as a player would:
// each button is held until what it does is seen, then let go for a few passes (PadPresses); the
// next step waits for a screen at rest, and moves toward the row it wants from wherever the cursor
// is, so that a held button's repeats only take it a longer way.
#pragma once

#include <string>

#include "app/PadPresses.h"
#include "frontend/StorePanel.h"
#include "frontend/store/StoreListPanel.h"
#include "script/Dir.h"
#include "ui/UIListProvider.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

inline StoreListPanel* StoreList(const char* name) {
  return dynamic_cast<StoreListPanel*>(ObjectDir::sMainDir->FindObject(name, false));
}

// The current screen's name, "" for none.
inline std::string StoreScreenName() {
  UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
  return screen ? screen->Name() : "";
}

class StoreHands {
 public:
  explicit StoreHands(int pad) : mPad(pad) {}

  // True when the last press has been seen, let go and rested, and the screen is still.
  bool Free() { return !mPresses.Busy(mPad, State()) && TheUI && !TheUI->InTransition(); }
  void Hold(const char* button) { mPresses.Hold(mPad, button, State()); }
  // Up or down toward the list's row, or confirms it once the cursor is on it. True when it
  // confirmed.
  bool Choose(StoreListPanel* list, const char* row) {
    if (const char* move = Toward(list, Symbol(row))) {
      Hold(move);
    } else if (list && list->SelectedSym() == Symbol(row)) {
      Hold("a");
      return true;
    }
    return false;
  }

 private:
  // Up or down toward the list's row for the offer or option, or none when the cursor is on it
  // (or the list lacks it).
  static const char* Toward(StoreListPanel* list, Symbol target) {
    UIListProvider* p = list ? list->Provider() : nullptr;
    int at = p ? p->DataIndex(target) : -1;
    if (at < 0 || list->Selected() == at) return nullptr;
    return at > list->Selected() ? "dpdown" : "dpup";
  }
  // What a press changes: the screen, the cursor of the store list in focus, the checkout.
  static std::string State() {
    UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
    auto* list = screen ? dynamic_cast<StoreListPanel*>(screen->FocusPanel()) : nullptr;
    StorePanel* store = StorePanel::Instance();
    return StoreScreenName() + " " + std::to_string(list ? list->Selected() : -1) + " " +
           std::to_string(store && store->InCheckout());
  }

  int mPad;
  PadPresses mPresses;
};
