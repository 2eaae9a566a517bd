// SaveEntryProviders: the story's band chooser's two lists. BandProvider has a row for each story
// save of the console's profile, slot by slot (a free slot's row starts a new one), a guest's row
// for a profile without save data, spacers between, and the row to join an online game outside
// local-network modes; it remembers the save highlighted last, so the chooser reopens on it.
// PlayerEntryProvider has a row per profile naming its player. One instance each, made by their
// Init at the front end's start-up; scripts reach them with "get_band_provider" and
// "get_player_entry_provider".
#pragma once

#include <vector>

#include "script/Object.h"
#include "ui/UIListProvider.h"

class LocalBandUser;
class StoryProgress;

class BandProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(BandProvider)

 public:
  enum SaveEntryType { kSave = 0, kCreateSave = 1, kGuest = 4, kSpacer = 5, kJoinOnline = 6 };
  struct SaveEntry {
    SaveEntryType type = kSpacer;
    LocalBandUser* user = nullptr;
    StoryProgress* progress = nullptr;
    int slot = -1;
  };

  static void Init();
  static BandProvider* GetInstance() { return sInstance; }

  void Reload();
  void InitData(RndDir*) override { Reload(); }
  void Clear() { mRows.clear(); }
  int NumData() const override { return int(mRows.size()); }
  bool IsActive(int row) const override;
  void Text(int showing, int row, UIListLabel* slot, UILabel* label) const override;

  StoryProgress* GetProgress(int row) const;
  bool IsPosCreateSave(int row) const { return Type(row) == kCreateSave; }
  bool IsPosJoinOnline(int row) const { return Type(row) == kJoinOnline; }
  bool IsPosSave(int row) const { return Type(row) == kSave; }
  bool IsPosSlot(int row) const { return Type(row) == kSave || Type(row) == kCreateSave; }
  LocalBandUser* GetPosUser(int row) const;
  int GetPosSlot(int row) const;
  // The row to highlight first: the remembered save's, else the save touched last, else the
  // first save, else row 0.
  int GetDefaultPos() const;
  // Remembers the row's save (none for a row that is no save).
  void HandleNewSelection(int row);
  // Slots 0 to 4: "story_saveselect_slot1" to "story_saveselect_slot5"; others none.
  static Symbol GetSlotNumberSymbol(int slot);

  const std::vector<SaveEntry>& Rows() const { return mRows; }

 private:
  // A row outside the rows is a spacer.
  SaveEntryType Type(int row) const { return row >= 0 && row < NumData() ? mRows[size_t(row)].type : kSpacer; }
  void Add(SaveEntryType type, LocalBandUser* user = nullptr, StoryProgress* progress = nullptr, int slot = -1);

  static BandProvider* sInstance;
  StoryProgress* mRemembered = nullptr;
  std::vector<SaveEntry> mRows;
};

class PlayerEntryProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(PlayerEntryProvider)

 public:
  enum PlayerEntryType { kWithoutSave = 2, kWithSave = 3 };
  struct PlayerEntry {
    PlayerEntryType type = kWithoutSave;
    LocalBandUser* user = nullptr;
  };

  static void Init();
  static PlayerEntryProvider* GetInstance() { return sInstance; }

  void Reload();
  void InitData(RndDir*) override { Reload(); }
  void Clear() { mRows.clear(); }
  int NumData() const override { return int(mRows.size()); }
  bool IsActive(int row) const override;
  void Text(int showing, int row, UIListLabel* slot, UILabel* label) const override;

 private:
  static PlayerEntryProvider* sInstance;
  std::vector<PlayerEntry> mRows;
};
