// Story: the story model, the object "story" (TheStory): the whole story definition read once
// from the configuration "story" (chapters, memorabilia, prizes, hints), the map from each song
// or chapter to the memorabilia unlocked through it, and the story being played on this console
// (its performer, and through it the band's progress record). The story panels, profiles,
// accomplishments and the meta performer ask it through calls and script messages; a question
// about the story being played answers a safe default (nothing, 0, the empty symbol) while
// there is none.
#pragma once

#include <initializer_list>
#include <vector>

#include "frontend/StoryChapter.h"
#include "frontend/StoryProgress.h"
#include "platform/ContentMgr.h"
#include "script/Object.h"

class BandUserMgr;
class SongMgr;
class StoryHint;
class StoryPerformer;
class UILabel;

class Story : public virtual Cvn::Object, public ContentMgr::Callback {
  OBJ_CLASS_NAME(Story)

  // What a numbered chapter, a memorabilia item, a prize and a hint may hold at most, so that a
  // band's record always fits its save (the bonus chapter takes one chapter state, a chapter's
  // challenge one song set).
  static constexpr int kMaxChapters = StoryProgress::kMaxChapterStates - 1;

  // The flag has no effect.
  Story(DataArray* story, SongMgr& songs, BandUserMgr& users, bool flag);
  ~Story() override;

  // ---- Definitions ----
  ChapterData& GetChapterData() { return mChapterData; }
  MemorabiliaMap& GetMemorabiliaMap() { return mMemorabilia; }
  PrizeMap& GetPrizesMap() { return mPrizes; }
  SymbolToMemosMap& GetSymbolToMemosMap() { return mSymbolToMemos; }
  const std::vector<StoryHint*>& GetHints() const { return mHints; }
  const std::vector<Symbol>& GetBonusMemorabilia() const { return mBonusMemorabilia; }
  int GetNumBonusMemorabilia() const { return int(mBonusMemorabilia.size()); }
  // The bonus chapter of that name, else the first chapter of the list; null for none.
  StoryChapter* FindChapter(Symbol name) const { return FindChapter(mChapterData, name); }
  static StoryChapter* FindChapter(const ChapterData& data, Symbol name);
  StoryMemorabilia* FindMemorabilia(Symbol name) const { return FindMemorabilia(mMemorabilia, name); }
  static StoryMemorabilia* FindMemorabilia(const MemorabiliaMap& map, Symbol name);
  static StoryPrize* FindPrize(const PrizeMap& map, Symbol name);
  StoryHint* FindHint(Symbol name) const { return FindHint(mHints, name); }
  static StoryHint* FindHint(const std::vector<StoryHint*>& hints, Symbol name);
  static const std::vector<Symbol>* GetMemosForSymbol(const SymbolToMemosMap& map, Symbol s);
  StoryPrize* GetPrize(int index) const;
  bool IsChapterChallenge(Symbol name) const;
  int GetNumSongsInChapterChallenge(Symbol name) const;
  // 0 for a name no chapter has.
  int GetStarsNeededToMasterChallenge(Symbol name) const;
  // A new array of every chapter name of the configuration, read again from it.
  DataArray* GetChapterChallengeArray() const;
  // The empty symbol or text for a name the story does not define.
  Symbol GetMemorabiliaDescription(Symbol name) const;
  const char* GetMemorabiliaImagePath(Symbol name) const;
  const char* GetMemorabiliaThumbnailImagePath(Symbol name) const;
  Symbol GetHintNameToken(Symbol name) const;
  Symbol GetHintDescriptionToken(Symbol name) const;

  // ---- The story being played ----
  StoryPerformer* GetPerformer() const { return mPerformer; }
  // Null without a performer or a record.
  StoryProgress* GetProgress() const;
  // The performer's current chapter; null without one.
  StoryChapter* GetCurrentChapter() const;
  // 2 a local story, 1 a mirrored one in a local session, 3 mirrored online, -1 none.
  int GetMode() const;
  // A new list of the chapters the band may choose, the bonus chapter last once it has songs.
  std::vector<StoryChapter*> GetAvailableChapters() const;
  StoryHint* GetFirstUnseenReadyHint() const;
  Symbol GetFirstUnseenReadyHintName() const;
  bool HasHintsToShow() const { return GetFirstUnseenReadyHint() != nullptr; }
  void MarkHintSeen(Symbol hint);
  bool HasMemoUnlocks() const;
  bool HasPrizeUnlocks() const;
  bool IsStoryComplete() const;
  bool ShouldPlayCredits() const { return IsStoryComplete(); }
  bool ShouldSkipToSongSelect() const;
  bool ShouldReturnToChallenges() const;
  const char* StoryPostSongScreen() const;
  bool StoryHasPostSongScreen() const { return false; }
  const char* LoadingScreen() const;
  Symbol GetChapterVideo() const;
  bool ShouldPlayChapterVideo() const;
  void HandleCurrentChapterVideoSeen();
  void HandleCreditsFinished();
  bool ShouldForceLoadingTip() const;
  bool ShouldForceVoiceover() const;
  Symbol GetForcedVoiceover() const;
  String GetStoryOwnerName() const;
  void ApplyStoryOwnerName(UILabel* label) const;

  void SetProgress(StoryProgress* progress);
  void CreateAndSetLocalPerformer(StoryProgress* progress);
  void CreateAndSetRemotePerformer();
  void ClearPerformer();
  DataNode OnCreateNewProgress(DataArray* msg);

  bool GetWinSequence() const { return mWinSequence; }

 private:
  // The new performer is published as "performer" and is the set list while the mode is "story".
  void UsePerformer();
  void ReadChapterData(DataArray* story);
  void ReadMemorabilia(DataArray* story);
  void ReadPrizes(DataArray* story);
  void ReadHints(DataArray* story);
  void CheckUnlockSources() const;
  static void ConfigureSymbolToMemosMap(const MemorabiliaMap& memos, const std::vector<Symbol>& order,
                                        SymbolToMemosMap& map);

  DataNode OnSetProgress(DataArray* msg);
  DataNode OnApplyStoryOwnerName(DataArray* msg);

  SongMgr& mSongMgr;
  BandUserMgr& mBandUsers;
  MemorabiliaMap mMemorabilia;
  std::vector<Symbol> mMemorabiliaOrder;  // the names in configuration order
  PrizeMap mPrizes;
  ChapterData mChapterData;
  std::vector<StoryHint*> mHints;
  SymbolToMemosMap mSymbolToMemos;
  std::vector<Symbol> mBonusMemorabilia;
  StoryPerformer* mPerformer = nullptr;
  bool mWinSequence = false;
};

extern Story* TheStory;

// The label shows the token (the first node) formatted with the other nodes as its arguments.
void StoryLabelFmt(UILabel* label, std::initializer_list<DataNode> nodes);
