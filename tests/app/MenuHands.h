// The hands of a test that walks the front end's menus as a player would, with a virtual
// controller or the keyboard (PadPresses): on the title a press of confirm takes the menus and
// opens the main menu; on a menu (the main menu, training) the cursor moves toward the entry's
// row from wherever it is, and confirm chooses it. Each button is held until what it does is
// seen, then let go for a few passes; nothing is pressed while the screen changes.
#pragma once

#include <string>

#include "app/PadPresses.h"
#include "frontend/shell/InputMgr.h"
#include "script/Dir.h"
#include "sdk/os/OS.h"
#include "ui/PanelDir.h"
#include "ui/UIList.h"
#include "ui/UIListState.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

// The current screen's name, "" for none.
inline std::string MenuScreenName() {
  UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
  return screen ? screen->Name() : "";
}

// The list of the current screen's menu, null when the screen shows none.
inline UIList* MenuList() {
  UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
  UIPanel* panel = screen ? screen->FocusPanel() : nullptr;
  PanelDir* dir = panel ? panel->LoadedDir() : nullptr;
  return dir ? dir->Find<UIList>("menu.lst", false) : nullptr;
}

// The entries a menu's list shows, in order, as "a b c".
inline std::string MenuEntries() {
  UIList* list = MenuList();
  UIListProvider* p = list ? list->GetListState().Provider() : nullptr;
  std::string out;
  for (int i = 0; p && i < p->NumData(); i++) out += (i ? " " : "") + std::string(p->DataSymbol(i).Str());
  return out;
}

// Song selection's list cursor, -1 before its scene is up.
inline int SongSelectCursor() {
  auto* panel = ObjectDir::sMainDir->Find<UIPanel>("song_select_panel", false);
  UIList* list = panel && panel->LoadedDir() ? panel->LoadedDir()->Find<UIList>("song.lst", false) : nullptr;
  return list ? list->Selected() : -1;
}

// A column of the band join screen, null before its scene is up.
inline PanelDir* BandJoinSlot(int i) {
  auto* panel = ObjectDir::sMainDir->Find<UIPanel>("band_join_panel", false);
  return panel && panel->LoadedDir() ? panel->LoadedDir()->Find<PanelDir>(("slot" + std::to_string(i)).c_str(), false)
                                     : nullptr;
}

// A property of a band join column as text ("" when unset).
inline std::string BandJoinSlotText(int i, const char* what) {
  PanelDir* slot = BandJoinSlot(i);
  const DataNode* n = slot ? slot->Property(Symbol(what), false) : nullptr;
  if (!n) return "";
  if (n->Type() == kDataInt) return std::to_string(n->LiteralInt());
  return n->Type() == kDataSymbol ? n->LiteralSym().Str() : "";
}

// The band join screen's columns as they stand: each one's option, part and difficulty.
inline std::string BandJoinState() {
  std::string out;
  for (int i = 0; i < 4; i++) {
    out += BandJoinSlotText(i, "option") + "/" + BandJoinSlotText(i, "part") + "/" + BandJoinSlotText(i, "diff") + " ";
  }
  return out;
}

class MenuHands {
 public:
  static constexpr int kStrumGapMs = 100;

  // `shown`, when given, tells what else a press may change on the screen (an option's value).
  explicit MenuHands(int pad, PadPressFunc press = HostVirtualPadButton, std::string (*shown)() = nullptr)
      : mPad(pad), mPresses(press), mShown(shown) {}

  // A person's strums (the d-pad's up and down, a guitar's strum bar) are never as close together
  // as the input manager's double strum, which it drops: true once the gap has passed since the
  // last, which a run on the manual clock (its time standing still between frames) has pass.
  bool StrumReady() {
    const OSTime gap = OSMillisecondsToTicks(kStrumGapMs), since = OSGetTime() - mLastStrum;
    if (since < gap && OSManualClock()) OSAdvanceClock(gap - since);
    if (OSGetTime() - mLastStrum < gap) return false;
    mLastStrum = OSGetTime();
    return true;
  }

  // True while the last press is held or resting, or the screen is changing: the caller presses
  // nothing then.
  bool Busy() { return mPresses.Busy(mPad, State()) || !TheUI || TheUI->InTransition(); }
  void Hold(const char* button) { mPresses.Hold(mPad, button, State()); }
  // A step on the band join screen, the hands' player alone in the first column: join, take
  // the column's part, at `difficulty` (0 easy ... 3 expert), and go on to song selection.
  void JoinTheBand(int difficulty = 3) {
    const std::string option = BandJoinSlotText(0, "option");
    if (option == "diff_select" && BandJoinSlotText(0, "diff") != std::to_string(difficulty)) {
      if (StrumReady()) Hold("dpdown");
      return;
    }
    if (!option.empty()) Hold("a");
  }
  // A step toward the menu's entry: confirm on the title, up or down toward the entry's row, or
  // confirm once the cursor is on it. True when it confirmed the entry.
  bool Choose(const char* entry) {
    if (MenuScreenName() == "title_screen") {
      Hold("a");
      return false;
    }
    if (MenuScreenName() == "band_join_screen") {
      JoinTheBand();
      return false;
    }
    UIList* list = MenuList();
    UIListProvider* p = list ? list->GetListState().Provider() : nullptr;
    const int at = p ? p->DataIndex(Symbol(entry)) : -1;
    if (at < 0) return false;
    if (list->Selected() != at) {
      if (!StrumReady()) return false;
      Hold(at > list->Selected() ? "dpdown" : "dpup");
      return false;
    }
    Hold("a");
    return true;
  }

 private:
  // What a press changes: the screen, the menu's cursor or focus, whether the menus have their
  // user, and what else the screen shows.
  std::string State() const {
    UIList* list = MenuList();
    UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
    UIPanel* panel = screen ? screen->FocusPanel() : nullptr;
    PanelDir* dir = panel ? panel->LoadedDir() : nullptr;
    UIComponent* focus = dir ? dir->FocusComponent() : nullptr;
    return MenuScreenName() + " " + std::to_string(list ? list->Selected() : -1) + " " +
           (focus ? focus->Name() : "-") + " " + std::to_string(TheInputMgr && TheInputMgr->GetUser()) + " " +
           (MenuScreenName() == "band_join_screen" ? BandJoinState() : "") +
           (mShown ? " " + mShown() : "");
  }

  int mPad;
  PadPresses mPresses;
  std::string (*mShown)();
  OSTime mLastStrum = 0;
};
