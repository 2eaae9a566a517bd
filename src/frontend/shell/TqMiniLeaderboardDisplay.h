// TqMiniLeaderboardDisplay: the small leaderboard beside song selection, for the highlighted
// song and score type: the local players' own best scores from their profiles, or a friends or
// global board from the online service, asked for only once the song has stayed highlighted for
// a second (players scroll fast). Registered under the base's class name, so every mini
// leaderboard a scene names is one. Song selection drives it with UpdateLeaderboard and
// HideLeaderboard.
#pragma once

#include <vector>

#include "bandobjects/MiniLeaderboardDisplay.h"
#include "frontend/shell/OnlineEntries.h"
#include "gameplay/GameplayTypes.h"
#include "script/Object.h"
#include "ui/UIListProvider.h"

class BandLabel;
class BandList;
class EventTrigger;
class LocalBandUser;

// The list's rows: rank, name and score labels and a players-and-difficulty icon a row; the rows
// of the local players drawn focused.
class MiniLeaderboardProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(MiniLeaderboardProvider)

 public:
  MiniLeaderboardProvider() {}

  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  void Custom(int showing, int data, UIListCustom* slot, Cvn::Object* obj) const override;
  int NumData() const override { return mRows ? int(mRows->size()) : 0; }
  UIComponent::State ComponentStateOverride(int showing, int data, UIComponent::State state) const override;

  void SetData(const std::vector<shell::PlayerResultRow>* rows, bool local, bool band,
               const std::vector<LocalBandUser*>& users) {
    mRows = rows;
    mLocal = local;
    mBand = band;
    mUsers = users;
  }
  // Whether the row is one of the local players'.
  bool IsLocalRow(int data) const;

 private:
  const std::vector<shell::PlayerResultRow>* mRows = nullptr;
  std::vector<LocalBandUser*> mUsers;
  bool mLocal = false;
  bool mBand = false;
};

class TqMiniLeaderboardDisplay : public MiniLeaderboardDisplay {
  OBJ_CLASS_NAMED("MiniLeaderboardDisplay")
  static Cvn::Object* NewObject() { return new TqMiniLeaderboardDisplay; }

  enum LeaderboardStatus { kWaiting = 0, kReady = 1, kRequesting = 2, kFailed = 3 };
  enum LBFilterType { kGlobal = 0, kFriends = 1, kLocal = 2 };
  // Rows asked of the online service; a reply with more is cut to them.
  static constexpr int kNumRows = 5;
  // A song must stay highlighted this long before its board is asked for.
  static constexpr float kRequestDelay = 1.0f;
  // A single player's choice of the other board of their part (bass for a guitarist, harmony
  // for a singer), for the whole run.
  static bool preferBassLeaderboard;
  static bool preferHarmonyLeaderboard;

  TqMiniLeaderboardDisplay();
  ~TqMiniLeaderboardDisplay() override;

  // Its factory in the base's place.
  static void Init();

  void DrawShowing() override;
  void Exit() override;
  void Poll() override;
  // Binds the look's list, title and triggers and gives the list a new provider.
  void Update() override;

  void UpdateLeaderboard(Symbol song, ScoreType type);
  void HideLeaderboard();
  void SetEnabled(bool enabled) { mEnabled = enabled; }
  void SetLeaderboardStatus(LeaderboardStatus status);
  void SetLeaderboardFilterMode(LBFilterType mode);
  bool HasSourceSymbol() const { return !mSong.Null(); }
  bool IsLocalLeaderboard() const { return mFilterMode == kLocal; }
  LBFilterType ComputeDesiredLeaderboardMode() const;
  void CancelOldServerRequest();

  LeaderboardStatus Status() const { return mStatus; }
  LBFilterType FilterMode() const { return mFilterMode; }
  bool Enabled() const { return mEnabled; }
  Symbol Song() const { return mSong; }
  ScoreType GetScoreType() const { return mScoreType; }
  const std::vector<shell::PlayerResultRow>& Rows() const { return mRows; }
  BandList* List() const { return mList; }
  BandLabel* TitleLabel() const { return mTitleLabel; }
  MiniLeaderboardProvider* Provider() const { return mProvider; }

 private:
  void SendRequest();
  void BuildLocalBoard();
  void OnReply(bool success);
  void DataReady();
  void UpdateTitle();

  LeaderboardStatus mStatus;
  LBFilterType mFilterMode;
  BandLabel* mTitleLabel;
  BandList* mList;
  EventTrigger* mResetTrigger;
  EventTrigger* mFadeInTrigger;
  EventTrigger* mFadeOutTrigger;
  MiniLeaderboardProvider* mProvider;
  shell::OnlineResults* mResults;
  std::vector<shell::PlayerResultRow> mRows;
  Symbol mSong;
  bool mEnabled;
  ScoreType mScoreType;
  float mRequestTime;
};
