// Accomplishment: one goal a profile earns once, read from its definition in "accomplishments" at
// start-up and never changed after. A definition answers, for any profile: is the goal met now,
// how far along is the profile (a progress and a goal), which sub-entries does the goal list
// (songs, story chapters, lessons or drum beats) and is one of them done. It holds no state of
// its own per profile, so one definition serves every profile; a null profile is one with nothing
// done.
//
// The kinds by "accomplishment_type": 0 and 3 plain (granted by name only), 1 a song list, 2 the
// player's career totals and bests, 4 a list of lessons or drum-trainer beats.
#pragma once

#include <vector>

#include "util/String.h"
#include "util/Symbol.h"

class DataArray;
class FrontEndProfile;
class FrontEndSongStatusMgr;
class UILabel;

class Accomplishment {
 public:
  enum Type { kPlain = 0, kSongList = 1, kPlayer = 2, kPlainStory = 3, kTrainerList = 4 };

  Accomplishment(DataArray* def, int index);
  virtual ~Accomplishment() {}
  Accomplishment(const Accomplishment&) = delete;
  Accomplishment& operator=(const Accomplishment&) = delete;

  // What is wrong with a definition, or null when it can be read: an element 0 that is no name,
  // a type missing or outside 0 to 4, a list kind without its "conditions" or its entries, or a
  // condition of a type its kind does not know.
  static const char* DefinitionFault(DataArray* def);

  // The display name of one sub-entry into the label; nothing here.
  virtual void UpdateIncrementalEntryName(UILabel* label, Symbol entry) const {}
  virtual bool IsFulfilled(const FrontEndProfile* profile) const { return false; }
  // True when the kind shows progress and the two outputs were set; false leaves them alone.
  virtual bool InqProgressValues(const FrontEndProfile* profile, int& progress, int& goal) const { return false; }
  // The sub-entries, or null.
  virtual const std::vector<Symbol>* GetIncrementalSymbols() const { return nullptr; }
  virtual bool IsSymbolEntryFulfilled(const FrontEndProfile* profile, Symbol entry) const { return false; }

  Symbol GetName() const { return mName; }
  Symbol GetRevealPrereq() const { return mRevealPrereq; }
  int GetType() const { return mType; }
  bool ShowBestAfterEarn() const { return mShowBestAfterEarn; }
  int GetIndex() const { return mIndex; }
  Symbol GetIconArt() const { return mName; }
  // The locale tokens "NAME_desc" and "NAME_howto".
  Symbol GetDescription() const;
  Symbol GetHowToDescription() const;
  // The art of the icon not yet earned, "NAME_gray".
  String GetIconGrayArt() const;

 private:
  void Configure(DataArray* def);

  Symbol mName;
  Symbol mRevealPrereq;
  int mType = 0;
  bool mShowBestAfterEarn = false;
  int mIndex;
};

// A goal on the profile's career: one of its conditions met is enough.
class AccomplishmentPlayerConditional : public Accomplishment {
 public:
  struct PlayerCondition {
    Symbol mType;
    int mGoal = 0;
    // The song of the per-song types; empty for the others.
    Symbol mSong;
  };

  AccomplishmentPlayerConditional(DataArray* def, int index);

  bool IsFulfilled(const FrontEndProfile* profile) const override;
  // Always true: the condition with the highest progress / goal (the first of a tie) fills the
  // outputs; without conditions they stay as they were.
  bool InqProgressValues(const FrontEndProfile* profile, int& progress, int& goal) const override;
  bool InqBestProgressValues(const FrontEndProfile* profile, int& progress, int& goal) const {
    return InqProgressValues(profile, progress, goal);
  }
  // Whether the type is known; progress 0 for one that is not, or without a profile.
  bool InqConditionProgress(const FrontEndProfile* profile, const PlayerCondition& c, int& progress, int& goal) const;
  // progress >= goal, whatever the type.
  bool IsConditionMet(const FrontEndProfile* profile, const PlayerCondition& c) const;
  const std::vector<PlayerCondition>& Conditions() const { return mConditions; }

  // The condition types, in the order they are matched.
  static bool KnownConditionType(Symbol type);

 private:
  void Configure(DataArray* def);

  std::vector<PlayerCondition> mConditions;
};

// Songs (or story chapters) each done by one of the song conditions; done when all are.
class AccomplishmentSongListConditional : public Accomplishment {
 public:
  struct SongCondition {
    Symbol mType;
    int mValue = 0;
  };

  AccomplishmentSongListConditional(DataArray* def, int index);

  void UpdateIncrementalEntryName(UILabel* label, Symbol entry) const override;
  bool IsFulfilled(const FrontEndProfile* profile) const override;
  // Fewer than two songs show no counter.
  bool InqProgressValues(const FrontEndProfile* profile, int& progress, int& goal) const override;
  const std::vector<Symbol>* GetIncrementalSymbols() const override { return &mSongs; }
  bool IsSymbolEntryFulfilled(const FrontEndProfile* profile, Symbol entry) const override;

  bool CheckConditionsForSong(const FrontEndSongStatusMgr* status, Symbol song) const;
  bool CheckStarsCondition(const FrontEndSongStatusMgr* status, Symbol song, int stars) const;
  bool CheckSongCompleteCondition(const FrontEndSongStatusMgr* status, Symbol song) const;
  bool CheckFlagCondition(const FrontEndSongStatusMgr* status, Symbol song, int flags) const;
  int GetNumCompletedSongs(const FrontEndProfile* profile) const;

  static bool KnownConditionType(Symbol type);

 private:
  void Configure(DataArray* def);

  std::vector<SongCondition> mConditions;
  std::vector<Symbol> mSongs;
};

// Lessons or drum-trainer beats each done by one of the trainer conditions; done when all are.
class AccomplishmentTrainerListConditional : public Accomplishment {
 public:
  struct TrainerCondition {
    Symbol mType;
    int mValue = 0;
  };

  AccomplishmentTrainerListConditional(DataArray* def, int index);

  void UpdateIncrementalEntryName(UILabel* label, Symbol entry) const override;
  bool IsFulfilled(const FrontEndProfile* profile) const override;
  bool InqProgressValues(const FrontEndProfile* profile, int& progress, int& goal) const override;
  const std::vector<Symbol>* GetIncrementalSymbols() const override { return &mEntries; }
  bool IsSymbolEntryFulfilled(const FrontEndProfile* profile, Symbol entry) const override;

  bool CheckConditionsForEntry(const FrontEndProfile* profile, Symbol entry) const;
  bool CheckLessonCompleteCondition(const FrontEndProfile* profile, Symbol entry) const;
  bool CheckBeatCompleteCondition(const FrontEndProfile* profile, Symbol entry, int value) const;
  int GetNumCompletedEntries(const FrontEndProfile* profile) const;

  static bool KnownConditionType(Symbol type);

 private:
  void Configure(DataArray* def);

  std::vector<TrainerCondition> mConditions;
  std::vector<Symbol> mEntries;
};
