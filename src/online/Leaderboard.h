// Leaderboard: the list a leaderboard screen shows. It pages through its data source's rows,
// centres the page on the player, marks rows by their hard-core status, keeps the landmarks to
// jump to (the champion and the friends), and tells the UI what to print around the list
// ("update_warning", "update_unranked", "update_leaderboard"). LeaderboardLive asks the service
// page by page; the cached boards (friends, local) hold every row and page locally.
#pragma once

#include <memory>

#include "online/LeaderboardData.h"
#include "script/Object.h"
#include "ui/UIListProvider.h"

class RndMat;
class TqLabel;

class Leaderboard : public UIListProvider, public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(Leaderboard)

 public:
  enum Mode { kCentre = 0, kByRank = 1 };

  Leaderboard(LeaderboardData* data, const EntityID& centre);
  ~Leaderboard() override {}

  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;
  void Custom(int showing, int data, UIListCustom* slot, Cvn::Object* obj) const override;
  void InitData(RndDir* dir) override;
  int NumData() const override { return mShown; }
  // The player's own row is lit as the local rows of every board are.
  UIComponent::State ComponentStateOverride(int showing, int data, UIComponent::State state) const override {
    return mShown > 0 && showing == GetUserPos() && mLowScore == 0 ? UIComponent::kFocused : UIComponent::kNormal;
  }

  virtual void RequestNewPage(bool forward) = 0;
  virtual bool CancelEnumerate();
  virtual bool EnumComplete() = 0;
  // Lays the arrived rows out; false when it asked for another page instead.
  virtual bool OnEnumComplete();
  virtual UIListProvider* GetShortcutProvider() = 0;
  virtual int IxCurrentLandmark(int row) = 0;
  virtual void EnumerateLandmark(int i) = 0;
  virtual void OnNextLandmark(int row) = 0;
  virtual Symbol OnSelectRow(int row, BandUser* user);
  virtual bool CanRowsBeSelected() const;
  // The champion: row 0 of the board's champion source; 0 without one.
  virtual void SetChampText(TqLabel* label, Symbol column);
  virtual int GetChampNumPlayers();
  virtual int GetChampDifficulty();
  virtual int DisplayToDataIx(int i) const { return i + mOffset; }

  const PlayerResultRow* GetDisplayRow(int i) const { return mData->GetRowFromIndex(DisplayToDataIx(i)); }
  int GetUserPos() const { return mUserPos < 0 ? 0 : mUserPos; }
  void SetUserPos(int pos) { mUserPos = pos; }
  void ShowData();
  LeaderboardData* GetData() const { return mData.get(); }
  int64_t GetLowScore() const { return mLowScore; }
  int GetOffset() const { return mOffset; }
  int GetShown() const { return mShown; }
  int GetTotal() const { return mTotal; }
  int GetRequestRank() const { return mRequestRank; }
  int GetMode() const { return mMode; }

 protected:
  static int PageSize();
  // Failed: the requests are cancelled and the manager reports it.
  void Fail();
  // One step of the page source's enumeration; true once its rows are laid out.
  bool AdvanceSource();
  // Asks the source for its first rows.
  virtual void StartSource() = 0;
  virtual LeaderboardData* ChampionSource() const = 0;

  std::unique_ptr<LeaderboardData> mData;
  RndMat* mSongMat = nullptr;
  RndMat* mHardCoreMats[3] = {nullptr, nullptr, nullptr};
  EntityID mCentre;
  int mRequestRank = 1;
  int mMode = kCentre;
  bool mBackwards = false;
  int mShown = 0;
  int mTotal = 0;
  int mOffset = 0;
  int mUserPos = -1;
  int64_t mLowScore = 0;
  Symbol mEmptyText;
};

// The all board's landmarks: the champion first unless a friend is the champion, then the
// friends' rows in rank order.
class ChampShortcutProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(ChampShortcutProvider)

 public:
  ChampShortcutProvider(LeaderboardData* friends, LeaderboardData* champ) : mFriends(friends), mChamp(champ) {}
  bool IsChampFriend();
  int NumData() const override;
  const PlayerResultRow* GetRow(int i);
  int GetRowIxFromRank(int rank);
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;

 private:
  int IxToFriendIx(int i) { return IsChampFriend() ? i : i - 1; }
  int FriendIxToIx(int i) { return IsChampFriend() ? i : i + 1; }
  const PlayerResultRow* ChampRow() const { return mChamp->RawRow(0); }
  LeaderboardData* mFriends;
  LeaderboardData* mChamp;
  bool mChampFriend = false;
  bool mChampFriendKnown = false;
};

class LeaderboardLive : public Leaderboard {
  OBJ_CLASS_NAME(LeaderboardLive)

 public:
  LeaderboardLive(LeaderboardData* pages, LeaderboardData* champ, const EntityID& centre);
  void SetShortcutProvider(ChampShortcutProvider* p) { mShortcuts.reset(p); }

  void RequestNewPage(bool forward) override;
  bool EnumComplete() override;
  UIListProvider* GetShortcutProvider() override { return mShortcuts.get(); }
  int IxCurrentLandmark(int row) override;
  void EnumerateLandmark(int i) override;
  void OnNextLandmark(int row) override;
  LeaderboardData* GetChampData() const { return mChamp.get(); }

 protected:
  void StartSource() override;
  LeaderboardData* ChampionSource() const override { return mChamp.get(); }

 private:
  void AskPage();
  std::unique_ptr<LeaderboardData> mChamp;
  std::unique_ptr<ChampShortcutProvider> mShortcuts;
};

class LeaderboardCached;

// A cached board's landmarks: every row of its source.
class ShortcutProviderWrapper : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(ShortcutProviderWrapper)

 public:
  explicit ShortcutProviderWrapper(LeaderboardCached* board) : mBoard(board) {}
  int NumData() const override;
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;

 private:
  LeaderboardCached* mBoard;
};

class LeaderboardCached : public Leaderboard {
  OBJ_ABSTRACT_CLASS(LeaderboardCached)

 public:
  LeaderboardCached(LeaderboardData* data, const EntityID& centre);
  int NumData() const override;
  void RequestNewPage(bool forward) override;
  bool EnumComplete() override;
  UIListProvider* GetShortcutProvider() override { return &mShortcuts; }
  int IxCurrentLandmark(int row) override;
  void EnumerateLandmark(int i) override;
  void OnNextLandmark(int row) override;
  virtual void SpecializedEnumerate();

 protected:
  void StartSource() override { SpecializedEnumerate(); }
  LeaderboardData* ChampionSource() const override { return mData.get(); }
  virtual void AskSource() = 0;

 private:
  ShortcutProviderWrapper mShortcuts;
};

class LeaderboardFriends : public LeaderboardCached {
  OBJ_CLASS_NAME(LeaderboardFriends)

 public:
  LeaderboardFriends(LeaderboardData* data, const EntityID& centre);

 protected:
  void AskSource() override { mData->EnumerateFriendStats(); }
};

class LeaderboardLocal : public LeaderboardCached {
  OBJ_CLASS_NAME(LeaderboardLocal)

 public:
  LeaderboardLocal(LeaderboardData* data, const EntityID& centre);

 protected:
  void AskSource() override { mData->EnumerateLocal(); }
};
