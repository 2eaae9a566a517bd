// LeaderboardData: the enumeration states, reading rows, and the solo-score queries.
#include "online/LeaderboardData.h"

#include <algorithm>

#include "frontend/Profile.h"
#include "gameplay/ProfileMgr.h"
#include "gameplay/SongMgr.h"
#include "online/Invitations.h"
#include "online/LeaderboardsMgr.h"
#include "online/Server.h"
#include "online/SkyhallGateway.h"
#include "platform/PlatformMgr.h"

// Drives a score source through its enumeration states and hands out its rows. A request empties
// the list and enters kWaiting; the completion message, or the local query itself, moves it to
// kArrived, and the view sets kShown once it has laid the rows out. GetRowFromIndex gives nothing
// before that, while RawRow reads in whatever state. Service calls are given this object to report
// to, so destruction and CleanUp both cancel them.
LeaderboardData::~LeaderboardData() { Skyhall.CancelOutstandingCalls(this); }

void LeaderboardData::CleanUp() {
  Skyhall.CancelOutstandingCalls(this);
  mState = kNone;
}

const PlayerResultRow* LeaderboardData::GetRowFromIndex(int index) const {
  if (mState != kShown || !GetResultList().Updated()) return nullptr;
  return RawRow(index);
}

const PlayerResultRow* LeaderboardData::RawRow(int index) const {
  const auto& rows = GetResultList().Rows();
  return index >= 0 && index < int(rows.size()) ? rows[size_t(index)] : nullptr;
}

// The scan stops at the first row ranked past the argument, so it relies on rows in ascending rank
// order. With ranks 1, 3, 7 and an argument of 5 it stops at the 7 and returns index 1.
int LeaderboardData::GetRowIxFromRank(int rank) const {
  const auto& rows = GetResultList().Rows();
  int found = 0;
  for (size_t i = 0; i < rows.size() && rows[i]->GetRanking() <= rank; i++) found = int(i);
  return found;
}

DataNode LeaderboardData::OnComplete(DataArray* msg) {
  // A message too short to carry the result at index 2 counts as a failure.
  bool ok = msg->Size() > 2 && msg->Int(2) != 0;
  // Completions matter only while waiting or selecting; after CleanUp the state is kNone, so a
  // late message changes nothing.
  if (mState == kWaiting) {
    mState = ok ? kArrived : kFailed;
  } else if (mState == kSelecting) {
    mState = ok ? kShown : kFailed;
    if (ok) OnSelectRowComplete();
  }
  return DataNode(1);
}

BEGIN_HANDLERS(LeaderboardData)
  HANDLE(sky_hall_op_complete_msg, OnComplete)
END_HANDLERS

BEGIN_PROPSYNCS(LeaderboardData)
END_PROPSYNCS

BEGIN_HANDLERS(PlayerLeaderboardData)
  HANDLE_SUPERCLASS(LeaderboardData)
END_HANDLERS

BEGIN_PROPSYNCS(PlayerLeaderboardData)
  SYNC_SUPERCLASS(LeaderboardData)
END_PROPSYNCS

// ---- Solo scores ---------------------------------------------------------------------------------

void SoloScoreLeaderboard::Start() {
  mState = kWaiting;
  // Deletes the old rows and resets the updated flag, so row pointers taken before a new request
  // must not be used after it.
  mList.Clear();
}

void SoloScoreLeaderboard::EnumerateFromID(const EntityID& who, int count) {
  Start();
  Skyhall.GetPlayerStatsByID(int(who.mId), mSong, mType, count, mList, this);
}

void SoloScoreLeaderboard::EnumerateFromRank(int rank, int count) {
  Start();
  Skyhall.GetPlayerStatsByRanking(std::max(rank, 1), mSong, mType, count, mList, this);
}

void SoloScoreLeaderboard::EnumerateFriendStats() {
  Start();
  std::vector<Friend*> friends;
  if (TheLeaderboards) friends = TheLeaderboards->GetFriends();
  Skyhall.GetPlayerStatsByFriends(mSong, mType, friends, mList, this);
}

void SoloScoreLeaderboard::EnumerateLocal() {
  Start();
  static const Symbol kCareer("career");
  std::vector<PlayerResultRow*> rows;
  if (TheProfileMgr) {
    for (::Profile* p : TheProfileMgr->GetSignedIn()) {
      int score = 0, difficulty = 0, players = 0;
      if (mSong == kCareer) {
        SongStatusMgr* status = p->GetSongStatusMgr();
        score = status ? status->GetTotalScore(mType, 0) : 0;
      } else {
        int id = TheSongMgr ? TheSongMgr->GetSongIDFromShortName(mSong, false) : 0;
        score = p->GetSongHighScore(id, mType);
        difficulty = p->GetSongHighScoreDifficulty(id, mType);
        players = p->GetSongHighScoreNumPlayers(id, mType);
      }
      // A profile without a score gets no row, so the list can be shorter than the signed-in
      // profiles, or empty.
      if (score == 0) continue;
      int pad = p->GetPadNum();
      unsigned pid = TheServer ? TheServer->GetPlayerID(pad) : 0;
      auto* full = dynamic_cast<const ::FrontEndProfile*>(p);
      unsigned hardCore = full ? unsigned(full->GetAccomplishmentProgress().GetLeaderboardHardCoreStatus()) : 0;
      rows.push_back(NewPlayerResultRow(ThePlatformMgr.GetJustName(pad), pid, score, String(), difficulty,
                                        unsigned(players), hardCore, p->GetOnlineID()));
    }
  }
  std::sort(rows.begin(), rows.end(), [](const PlayerResultRow* a, const PlayerResultRow* b) {
    return RowHasHigherScore(a, b);
  });
  // Ranks are positions after the sort, so ties still get different ones: 900, 900, 400 become 1,
  // 2, 3.
  for (size_t i = 0; i < rows.size(); i++) rows[i]->SetRanking(int(i) + 1);
  mList.Update(rows);
  // No service call was made to report back, so the state moves on here.
  mState = kArrived;
}

BEGIN_HANDLERS(SoloScoreLeaderboard)
  HANDLE_SUPERCLASS(PlayerLeaderboardData)
END_HANDLERS

BEGIN_PROPSYNCS(SoloScoreLeaderboard)
  SYNC_SUPERCLASS(PlayerLeaderboardData)
END_PROPSYNCS
