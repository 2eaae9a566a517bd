// MultiFocusScreen: a band screen on which each band slot works a panel of its own at once. The
// slot panels ("slot0", "slot1" ... in the directory of the type's player_panels "panel") move
// through script-defined options (choosing a part, a difficulty, being ready); the screen routes
// each player's input to their own slot, relays other consoles' choices to the slot of the player
// who made them, and answers whether every slot is ready, whether the guitar parts are locked and
// whether a local player can still choose. What each option does is the type's script: one
// handler per message inside the option's entry of player_panels "options".
#pragma once

#include <vector>

#include "frontend/shell/BandScreen.h"

class BandUser;
class PanelDir;
class User;

class MultiFocusScreen : public BandScreen {
  OBJ_CLASS(MultiFocusScreen)

 public:
  MultiFocusScreen() {}
  ~MultiFocusScreen() override;

  void SetType(Symbol type) override;
  void SetTypeDef(DataArray* def) override;
  void UnloadPanels() override;
  void Poll() override;
  void Enter(UIScreen* from) override;
  void Exit(UIScreen* to) override;

  // The option's handler for the message (the slot's own option when option is empty), else the
  // slot panel's own answer.
  DataNode OptionHandle(PanelDir* slot, DataArray* msg, Symbol option);
  // Takes the slot's current option (running the new one's init), then its update.
  DataNode Update(PanelDir* slot);
  void ExportAll(DataArray* msg);
  DataNode ExportToUser(DataArray* msg, User* user);
  DataNode ExportButtonDown(DataArray* msg, BandUser* user);
  bool AllReady();
  bool GuitarPartsLocked();
  bool LocalsCanSelect();
  void SetPreferHarmonyLeaderboard(bool prefer);
  void SetPreferBassLeaderboard(bool prefer);

  const std::vector<PanelDir*>& SlotPanels() const { return mSlotPanels; }

 private:
  PanelDir* SlotOfUser(User* user) const;
  PanelDir* SlotOfIndex(int slot) const;
  Symbol SlotOption(PanelDir* slot, DataArray* query);
  DataNode OnNetSelect(DataArray* msg);
  DataNode OnNetScroll(DataArray* msg);

  DataArray* mOptions = nullptr;
  std::vector<PanelDir*> mSlotPanels;
};
