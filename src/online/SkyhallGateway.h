// SkyhallGateway: the program's one door to the online service (leaderboards, score upload,
// friends lists on the service, the online configuration), the object "sky_hall". It logs in on
// top of the console's online server and keeps a login state: 0 idle, 1 login asked, 2 connected
// (the service's five clients made), 3 logging out, 4 lost (retried after 40 s, or 8 s after a
// logout asked for). Each service call is tracked by a context of the pool of 20 and ends in a
// "sky_hall_op_complete_msg" to its caller; the friends-list uploads run as queued jobs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gameplay/GameplayTypes.h"
#include "online/ContextWrapper.h"
#include "online/Job.h"
#include "platform/Timer.h"
#include "script/DataArray.h"
#include "script/Msg.h"

class Profile;
class PlayerResultList;
class InstaRankResult;


class SkyhallGateway : public MsgSource {
  OBJ_CLASS_NAME(SkyhallGateway)

 public:
  enum LoginState { kIdle = 0, kLoginAsked = 1, kConnected = 2, kLoggingOut = 3, kLost = 4 };
  static constexpr float kRetryAfterLogoutMs = 8000, kRetryAfterLossMs = 40000;

  SkyhallGateway();
  ~SkyhallGateway() override;

  void Init(bool ignoreConfig);
  // The profile manager's changes to the gateway, the gateway's status to the profile manager;
  // Init does it when the profile manager is there, the program's start once it is made.
  void FollowProfiles();
  void Terminate();
  void Poll();

  // The game mode needs the online service: every mode but those played on a local network.
  bool IsLoginMandatory() const;
  // Logs out when logged in or logging in.
  void ForceLogout();
  int GetState() const { return mState; }

  ContextWrapper* NewContextWrapper(Cvn::Object* caller, Updatable* result, bool ownsResult, int id);
  void CancelOutstandingCalls(Cvn::Object* caller);
  void FailAllOutstandingCalls();
  static void SendFailure(Cvn::Object* caller, int error, int id);

  static int GetScoreTypeID(ScoreType type);
  static int GetDifficultyID(int difficulty);
  static int GetDifficultyFromID(signed char id);

  void GetMiniLeaderboardStats(Profile* profile, Symbol song, ScoreType type, int board, int count,
                               PlayerResultList& list, Cvn::Object* caller);
  void GetMiniLeaderboardStatsMultiUser(std::vector<Profile*>& profiles, Symbol song, ScoreType type, int board,
                                        int count, PlayerResultList& list, Cvn::Object* caller);
  void UpdatePlayerHardCoreStatus(Profile* profile, int id, int status, Cvn::Object* caller);
  void GetPlayerStatsByID(int playerId, Symbol song, ScoreType type, int count, PlayerResultList& list,
                          Cvn::Object* caller);
  void GetPlayerStatsByRanking(int firstRank, Symbol song, ScoreType type, int count, PlayerResultList& list,
                               Cvn::Object* caller);
  void GetPlayerStatsByFriends(Symbol song, ScoreType type, std::vector<Friend*> friends, PlayerResultList& list,
                               Cvn::Object* caller);
  void SubmitPlayerScore(Symbol song, ScoreType type, int difficulty, int score, int totalScore,
                         std::vector<int> pads, int numPlayers, Cvn::Object* caller, bool firstFlag,
                         InstaRankResult& result, bool secondFlag);

  TWLeaderboardsClient* GetLeaderboardsClient() const { return mLeaderboards.get(); }
  TWScoresClient* GetScoresClient() const { return mScores.get(); }
  // The last configuration accepted; null before one.
  DataArray* GetOnlineConfig() const { return mOnlineConfig; }
  ContextWrapperPool* GetPool() const { return mPool.get(); }
  JobMgr& GetJobs() { return mJobs; }
  // The configuration request: ((locale <language>)).
  static std::string PrepareConfig();

 private:
  DataNode OnServerStatus(DataArray* msg);
  void QueueFriendsJob(int pad);
  float Now();
  // The kit took the call (or not: the caller is told now).
  static void Issued(ContextWrapper* c, bool sent) {
    if (c) c->Issued(sent);
  }

  std::unique_ptr<ContextWrapperPool> mPool;
  std::unique_ptr<netkit::CallContext> mConfigCall;
  std::unique_ptr<std::string> mConfigReply, mConfigExtra;
  std::unique_ptr<TWEntitiesClient> mEntities;
  std::unique_ptr<TWScoresClient> mScores;
  std::unique_ptr<TWLeaderboardsClient> mLeaderboards;
  std::unique_ptr<TWConfigClient> mConfig;
  std::unique_ptr<TWTestClient> mTest;
  int mState = kIdle;
  Timer mClock;
  float mNextLoginMs = 0;
  JobMgr mJobs;
  bool mIgnoreConfig = false;
  DataArray* mOnlineConfig = nullptr;
  bool mInitialised = false;
};

extern SkyhallGateway Skyhall;
