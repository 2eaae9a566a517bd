// GameMode: the current game mode, the object "gamemode". A mode is an entry of the configuration's
// "modes" tree: its properties, an optional parent whose properties it inherits, and optional
// "enter" and "exit" handlers; the entry "defaults" holds every property's default. The mode's
// merged entry becomes the object's type definition, and the flags every frame asks for are
// cached when the mode changes.
#pragma once

#include "script/Msg.h"
#include "util/Symbol.h"

class GameMode : public MsgSource {
  OBJ_CLASS(GameMode)

  // Named "gamemode" in the main directory, then in the mode "init".
  GameMode();
  ~GameMode() override;

  // Runs the old mode's "exit", the new one's "enter", exports "mode_changed", then caches the
  // flags. Setting the current mode again does nothing. A mode missing from "modes" (or one of
  // its ancestors, or "defaults") is refused with a notice, and the current mode stays.
  void SetMode(Symbol mode);
  Symbol Mode() const { return mMode; }
  // The mode itself or one of its ancestors.
  bool InMode(Symbol mode) const;
  // Any property of the mode as an int (0 when absent or not a number), for the properties that
  // are not cached ("allow_surge_phrases", "online_play_required" ...).
  int IntProperty(Symbol name);
  // A property naming something ("song_select_mode", "ready_screen"); empty when absent or not a
  // symbol.
  Symbol SymProperty(Symbol name);

  // The cached flags, as of the last change of mode.
  bool EnableStarPower() const { return mEnableStarPower; }
  bool SeparateParts() const { return mSeparateParts; }
  bool IsBandArrangement() const { return mBandArrangement; }
  bool IsH2H() const { return mH2H; }
  bool IsPractice() const { return mPractice; }
  bool CanLose() const { return mCanLose; }
  // Read as a flag by the game: a tug of war keeps scores within the configured distance.
  int MaxDelta() const { return mMaxDelta; }
  bool CrowdReacts() const { return mCrowdReacts; }
  bool IsSolo() const { return mSolo; }
  bool GuitarFxDisabled() const { return mGuitarFxDisabled; }
  bool IsDrumTrainer() const { return mDrumTrainer; }
  bool HasTrack() const { return mHasTrack; }
  bool EnableStreak() const { return mEnableStreak; }
  bool NoGemsInFills() const { return mNoGemsInFills; }
  bool IsTutorial() const { return mTutorial; }
  bool LoadChars() const { return mLoadChars; }
  bool ShowStars() const { return mShowStars; }
  bool HasSongSections() const { return mHasSongSections; }
  bool EnableWhammy() const { return mEnableWhammy; }
  bool EndWithSong() const { return mEndWithSong; }
  bool IsStory() const { return mStory; }

 private:
  // The mode's entry in "modes", or null; with notify a missing one is reported.
  static DataArray* Entry(DataArray* modes, Symbol mode, bool notify);
  int CachedProperty(const char* name);
  void CacheFlags();

  Symbol mMode;
  int mEnableStarPower = 0;
  int mSeparateParts = 0;
  int mBandArrangement = 0;
  int mH2H = 0;
  int mPractice = 0;
  int mCanLose = 0;
  int mMaxDelta = 0;
  int mCrowdReacts = 0;
  int mSolo = 0;
  int mGuitarFxDisabled = 0;
  int mDrumTrainer = 0;
  int mHasTrack = 0;
  int mEnableStreak = 0;
  int mNoGemsInFills = 0;
  int mTutorial = 0;
  int mLoadChars = 0;
  int mShowStars = 0;
  int mHasSongSections = 0;
  int mEnableWhammy = 0;
  int mEndWithSong = 0;
  int mStory = 0;
};

extern GameMode* TheGameMode;

// Makes the game mode (the front end's start-up calls it); it lives for the rest of the run and
// goes at the exit.
void GameModeInit();
void GameModeTerminate();
