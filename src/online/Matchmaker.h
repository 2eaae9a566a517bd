// Matchmaker ("matchmaker"): finds other players for this console's session. While finding it
// searches with the session searcher, joins the first result it is handed (the next on a failed
// join), and after a search that found nothing waits one to two searching intervals before the
// next, opening the local session to the public meanwhile unless told never to host. It keeps
// the hosted session's matchmaking settings in step with the game mode and the band's seating:
// the mode filter, the ranked flag and the custom settings (channel, then the difficulty when
// ranked, or the places per controller type: open places when hosting, players brought when
// searching).
#pragma once

#include <cstdint>

#include "script/Object.h"

class MatchmakingSettings;

class Matchmaker : public virtual Cvn::Object {
  OBJ_CLASS(Matchmaker)
  static constexpr int kChannelID = 0x10000004;
  static constexpr int kDifficultyID = 0x10000008;
  static constexpr int kDrumsID = 0x10000005;
  static constexpr int kVocalsID = 0x10000006;
  static constexpr int kGuitarsID = 0x10000007;

  // Reads "net" "session_mgr" "searching_interval" (required).
  Matchmaker();
  ~Matchmaker() override;

  void Poll();
  void FindPlayers(bool hostOnly, bool neverHost);
  // Finding, or the session is open to the public.
  bool IsFinding() const;
  bool Finding() const { return mFinding; }
  void CancelFind();
  void SetChannel(int channel);
  int GetChannel() const { return mChannel; }
  void OnSearchFinished();
  void OnJoinResult(int result);
  void OnModeChanged();
  void UpdateMatchmakingSettings();
  void StartSearch();
  void AddCustomSettings(MatchmakingSettings* settings, bool forSearch) const;
  int CurrentModeFilter() const;
  bool IsRanked() const;
  void UpdateUI();
  // The matchmaking screen alone, when it is current ("update_all").
  void UpdateMatchmakingScreen();

  float SearchingInterval() const { return mSearchingInterval; }
  // On the search timer (ms since finding started); 0: none is due.
  float NextSearchTime() const { return mNextSearchTime; }
  float TimerMs() const;

 private:
  DataNode OnFindPlayers(DataArray* msg);

  bool mFinding = false;
  bool mOpenWhenEmpty = false;
  bool mTimerRunning = false;
  int64_t mTimerStartMs = 0;
  float mSearchingInterval = 0.0f;
  float mNextSearchTime = 0.0f;
  int mChannel = 0;
};
