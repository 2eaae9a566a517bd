// SkyhallGateway: the login state, the clients, the configuration, and the service calls.
#include "online/SkyhallGateway.h"

#include "frontend/shell/UIEventMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/ProfileMgr.h"
#include "online/FriendsProvider.h"
#include "online/Invitations.h"
#include "online/LeaderboardResults.h"
#include "online/LeaderboardsMgr.h"
#include "online/Server.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "script/DataFunc.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "sdk/netkit/Services.h"
#include "util/ServiceLog.h"

// Keeps the console logged in to the online server and carries the leaderboard and score calls.
// Poll asks for a login when state and clock allow; the server's status messages then drive mState
// through OnServerStatus, which creates the service clients on connection and destroys them on
// loss. Each service call checks the connection and its client, takes a wrapper from mPool for the
// caller and issues the call on the wrapper's context, any reply going into the caller's result
// object. Init must come before Poll, and Terminate undoes it.
SkyhallGateway Skyhall;

namespace {
const char* const kStatusMsg = "server_status_changed";
const char* const kConnectionStatusChanged = "connection_status_changed";
const char* const kFriendsChangedMsg = "friends_list_changed";
const char* const kProfileChanged = "profile_changed_msg";
const char* const kCareer = "career";

// A plain function, so that the same pointer can be given to AddExitCallback and later to
// RemoveExitCallback.
void TerminateSkyhall() { Skyhall.Terminate(); }

// A configuration text deeper or longer than this is not taken.
constexpr size_t kMaxConfigText = 16 * 1024;
// The outermost array is level 0, so arrays down to level 32 are taken and one at level 33 has the
// whole text refused.
constexpr int kMaxConfigDepth = 32;

// Gives the level of the deepest array: for ((a 1)) read as an array within an array, 1. It stops
// descending once a level is past the limit, so hostile nesting cannot drive the recursion
// further, and the 33 it then returns is enough for the caller to refuse the text.
int Depth(DataArray* a, int level) {
  if (level > kMaxConfigDepth) return level;
  int deepest = level;
  for (int i = 0; i < a->Size(); i++) {
    if (a->Type(i) == kDataArray) deepest = std::max(deepest, Depth(a->Array(i), level + 1));
  }
  return deepest;
}
}  // namespace

SkyhallGateway::SkyhallGateway() : mJobs(this) {}

SkyhallGateway::~SkyhallGateway() {}

void SkyhallGateway::Init(bool ignoreConfig) {
  ServiceLog("SkyhallGateway::Init");
  REGISTER_OBJ_FACTORY(LeaderboardsMgr);
  LeaderboardsMgr::Init();
  FriendsProvider::Init();
  mPool = std::make_unique<ContextWrapperPool>();
  SetName("sky_hall", ObjectDir::sMainDir);
  TheServer->AddSink(this);
  ThePlatformMgr.AddSink(this, kConnectionStatusChanged);
  ThePlatformMgr.AddSink(this, kFriendsChangedMsg);
  FollowProfiles();
  TheInvitations.AddSink(this, kFriendsChangedMsg);
  TheDebug.AddExitCallback(TerminateSkyhall);
  mClock.Reset();
  mClock.Start();
  // The clock has just been restarted, so this time has already come at the first Poll and the
  // first login needs no wait.
  mNextLoginMs = Now();
  mIgnoreConfig = ignoreConfig;
  // Set last: Poll and Terminate return at once without it, and Poll then uses mPool without
  // testing it.
  mInitialised = true;
}

// Links both ways: the gateway hears of profile changes, the profile manager of the server's
// status. The casts give null when there is no manager or it lacks the base, and that link is left
// out. Terminate has to undo both.
void SkyhallGateway::FollowProfiles() {
  if (auto* profiles = dynamic_cast<MsgSource*>(TheProfileMgr)) profiles->AddSink(this, kProfileChanged);
  // The profile manager lies below the gateway: subscribed here, it sends the results its
  // profiles still hold for upload once the gateway is connected again.
  if (auto* profiles = dynamic_cast<Cvn::Object*>(TheProfileMgr)) AddSink(profiles, Symbol(kStatusMsg));
}

void SkyhallGateway::Terminate() {
  // Makes a second call harmless, for instance the exit callback after an explicit Terminate.
  if (!mInitialised) return;
  mInitialised = false;
  TheDebug.RemoveExitCallback(TerminateSkyhall);
  TheServer->RemoveSink(this);
  ThePlatformMgr.RemoveSink(this);
  if (auto* profiles = dynamic_cast<MsgSource*>(TheProfileMgr)) profiles->RemoveSink(this, kProfileChanged);
  if (auto* profiles = dynamic_cast<Cvn::Object*>(TheProfileMgr)) RemoveSink(profiles, Symbol(kStatusMsg));
  TheInvitations.RemoveSink(this, kFriendsChangedMsg);
  // The jobs are cancelled first, while the friends provider, the leaderboards, the pool and the
  // clients are all still there.
  mJobs.CancelAllJobs();
  FriendsProvider::Terminate();
  LeaderboardsMgr::Terminate();
  // The pool fails its contexts before the clients that the calls were issued through are
  // destroyed below.
  if (mPool) mPool->FailAllContexts();
  mConfigCall.reset();
  mConfigReply.reset();
  mConfigExtra.reset();
  mEntities.reset();
  mScores.reset();
  mLeaderboards.reset();
  mConfig.reset();
  mTest.reset();
  mState = kIdle;
  if (mOnlineConfig) mOnlineConfig->Release();
  // Cleared after the release, because Poll releases whatever array is here when a new
  // configuration arrives.
  mOnlineConfig = nullptr;
  SetName(nullptr, nullptr);
}

float SkyhallGateway::Now() { return mClock.SplitMs(); }

// Mandatory means that there is a game mode and its local_network property is 0. Without a game
// mode the login can wait.
bool SkyhallGateway::IsLoginMandatory() const {
  static const Symbol kLocalNetwork("local_network");
  return TheGameMode && TheGameMode->IntProperty(kLocalNetwork) == 0;
}

void SkyhallGateway::Poll() {
  ServiceLog("SkyhallGateway::Poll");
  if (!mInitialised) return;
  float now = Now();
  // A mandatory login skips the wait until mNextLoginMs but none of the other conditions: the
  // platform must be connected, and the game panel absent or unloaded, so no login starts during a
  // game.
  if ((mState == kIdle || mState == kLost) && ThePlatformMgr.IsConnected() &&
      (now >= mNextLoginMs || IsLoginMandatory()) &&
      (!TheGamePanel || TheGamePanel->GetState() == UIPanel::kUnloaded)) {
    // Set before the call, so that the next poll does not ask again and a status message arriving
    // inside Login is not overwritten.
    mState = kLoginAsked;
    TheServer->Login();
  }
  mPool->Poll();
  // Any end of the call leads in here, and the call is dropped whatever the outcome, so the
  // configuration is asked for once per connection. Only a successful, non-empty reply of at most
  // 16384 bytes is parsed.
  if (mConfigCall && mConfigCall->GetState() != netkit::CallContext::kCallInProgress) {
    if (mConfigCall->GetState() == netkit::CallContext::kCallSuccess && !mIgnoreConfig && !mConfigReply->empty() &&
        mConfigReply->size() <= kMaxConfigText) {
      // Data only: nothing in it runs.
      DataArray* parsed = DataReadString(mConfigReply->c_str(), kDataReadDataOnly);
      // The parsed array is either kept as mOnlineConfig or released below. The old one is given
      // up only once the new one is accepted, so a bad reply leaves the last configuration in
      // force.
      if (parsed && Depth(parsed, 0) <= kMaxConfigDepth) {
        if (mOnlineConfig) mOnlineConfig->Release();
        mOnlineConfig = parsed;
      } else if (parsed) {
        TheDebug.Notify(kNoticeNet, "the online configuration nests too deep; the last one stays");
        parsed->Release();
      }
    }
    // The context goes before the strings that its call was given to write into.
    mConfigCall.reset();
    mConfigReply.reset();
    mConfigExtra.reset();
  }
  mJobs.Poll();
}

// Does nothing unless a login is under way or done. The state is set before Logout because
// OnServerStatus tells by it that the coming loss was asked for, and then goes to kIdle without
// raising "lost_connection".
void SkyhallGateway::ForceLogout() {
  if (mState != kLoginAsked && mState != kConnected) return;
  mState = kLoggingOut;
  TheServer->Logout();
}

// The request is itself data text: for a language symbol eng it is ((locale eng)).
std::string SkyhallGateway::PrepareConfig() {
  return std::string("((locale ") + SystemLanguage().Str() + "))";
}

DataNode SkyhallGateway::OnServerStatus(DataArray* msg) {
  bool up = msg->Int(2) != 0;
  // mLeaderboards stands for the whole set of clients. A repeated "up" while they exist builds
  // nothing and asks for no second configuration; it is only passed on to the sinks.
  if (up && !mLeaderboards) {
    mState = kConnected;
    netkit::BackEnd* b = netkit::BackEnd::GetDefault();
    netkit::ServiceClient* competition = TheServer->GetCompetitionClient();
    netkit::ServiceClient* store = TheServer->GetPersistentStoreClient();
    mScores = std::make_unique<TWScoresClient>(b);
    mLeaderboards = std::make_unique<TWLeaderboardsClient>(b);
    mEntities = std::make_unique<TWEntitiesClient>(b);
    mConfig = std::make_unique<TWConfigClient>(b);
    mTest = std::make_unique<TWTestClient>(b);
    // The extra protocols are split between two of the server's clients, and each half is skipped
    // when its client is missing.
    if (competition) {
      competition->RegisterExtraProtocol(kTWScores);
      competition->RegisterExtraProtocol(kTWLeaderboards);
    }
    if (store) {
      store->RegisterExtraProtocol(kTWEntities);
      store->RegisterExtraProtocol(kTWConfig);
      store->RegisterExtraProtocol(kTWTest);
    }
    mConfigCall = std::make_unique<netkit::CallContext>();
    mConfigReply = std::make_unique<std::string>();
    mConfigExtra = std::make_unique<std::string>();
    // The reply strings are members because the answer arrives after this function has returned.
    // If the call could not be issued, all three go at once and Poll has nothing to look at.
    if (!mConfig->CallGetConfig(mConfigCall.get(), PrepareConfig(), mConfigReply.get(), mConfigExtra.get())) {
      mConfigCall.reset();
      mConfigReply.reset();
      mConfigExtra.reset();
    }
  } else if (!up) {
    // A logout that was asked for ends in kIdle, any other loss in kLost. Each has its own delay
    // before the next login, and only the second can raise the event.
    if (mState == kLoggingOut) {
      mState = kIdle;
      mNextLoginMs = Now() + kRetryAfterLogoutMs;
    } else {
      mState = kLost;
      mNextLoginMs = Now() + kRetryAfterLossMs;
      // The two reasons are independent. With a mandatory login and a naming error, a login error
      // of 20000 raises nothing and 20001 raises the event; without a naming error a mandatory
      // login raises it whatever the number.
      if ((IsLoginMandatory() && !TheServer->ReturnedNamingError()) || TheServer->GetLoginError() > 20000) {
        if (TheUIEventMgr) {
          static const Symbol kLostConnection("lost_connection"), kInit("init");
          DataArrayPtr args(DataNode(kInit), 1);
          TheUIEventMgr->TriggerEvent(kLostConnection, args.Ptr());
        }
      }
    }
    // Null clients make the service calls fail early, and a null mLeaderboards lets the next "up"
    // build the set again.
    mEntities.reset();
    mScores.reset();
    mLeaderboards.reset();
    mConfig.reset();
    mTest.reset();
  }
  // Passed on last, so the sinks find mState and the clients already changed and can make service
  // calls from their handlers.
  Export(msg, true);
  return DataNode(1);
}

void SkyhallGateway::QueueFriendsJob(int pad) { mJobs.QueueJob(new UpdateFriendsListJob(pad)); }

// ---- Calls --------------------------------------------------------------------------------------

ContextWrapper* SkyhallGateway::NewContextWrapper(Cvn::Object* caller, Updatable* result, bool ownsResult, int id) {
  // Gives null until Init has made the pool, so every caller has to test the wrapper before use.
  return mPool ? mPool->NewContextWrapper(caller, result, ownsResult, id) : nullptr;
}

void SkyhallGateway::CancelOutstandingCalls(Cvn::Object* caller) {
  if (mPool) mPool->CancelOutstandingContexts(caller);
}

void SkyhallGateway::FailAllOutstandingCalls() {
  if (mPool) mPool->FailAllContexts();
}

// Answers the caller directly, within the call, when a request stops before it has a context. The
// caller must therefore be ready for a failure before the service call returns. A null caller
// hears nothing.
void SkyhallGateway::SendFailure(Cvn::Object* caller, int error, int id) {
  if (!caller) return;
  SkyhallOpCompleteMsg msg(false, error, DataNode(id));
  caller->Handle(msg, false);
}

// Types 0 to 5 keep their number; all others become -1.
int SkyhallGateway::GetScoreTypeID(ScoreType type) { return type >= 0 && type <= 5 ? int(type) : -1; }
// The service counts difficulties from 1: 0 becomes 1 and 3 becomes 4, while 4 gives -1.
int SkyhallGateway::GetDifficultyID(int difficulty) { return difficulty >= 0 && difficulty <= 3 ? difficulty + 1 : -1; }
// The reverse: 4 becomes 3, and 0 or 5 gives -1.
int SkyhallGateway::GetDifficultyFromID(signed char id) { return id >= 1 && id <= 4 ? id - 1 : -1; }

namespace {
// A null profile gives 0, which the leaderboard queries below take as no player.
unsigned PlayerOf(Profile* profile) { return profile ? TheServer->GetPlayerID(profile->GetPadNum()) : 0; }
}  // namespace

// The reply goes straight into the list's buffer and the wrapper does not own the list, so the
// caller must keep it alive until the call has ended. Without a connection the list keeps its old
// rows; every later failure leaves it cleared.
void SkyhallGateway::GetMiniLeaderboardStats(Profile* profile, Symbol song, ScoreType type, int board, int count,
                                             PlayerResultList& list, Cvn::Object* caller) {
  if (!TheServer->IsConnected() || !mLeaderboards) return SendFailure(caller, 0, 0);
  list.Clear();
  // A negative count is taken as 0, since as a size_t it would become a huge number of rows.
  list.SetExpected(size_t(std::max(count, 0)));
  unsigned pid = PlayerOf(profile);
  if (!pid) return SendFailure(caller, 0, 0);
  ContextWrapper* c = NewContextWrapper(caller, &list, false, -1);
  if (!c) return;
  Issued(c, mLeaderboards->CallGetMiniLeaderboardStats(c->GetContext(), pid, int8_t(type), song.Str(), int8_t(board),
                                                       int8_t(count), &list.ReplyBuffer()));
}

void SkyhallGateway::GetMiniLeaderboardStatsMultiUser(std::vector<Profile*>& profiles, Symbol song, ScoreType type,
                                                      int board, int count, PlayerResultList& list,
                                                      Cvn::Object* caller) {
  if (!TheServer->IsConnected() || !mLeaderboards) return SendFailure(caller, 0, 0);
  list.Clear();
  // Counted over all the profiles, before those without a player id are left out: 5 rows for 3
  // profiles make 15 even if only 2 can be asked about.
  list.SetExpected(size_t(std::max(count, 0)) * profiles.size());
  std::vector<uint32_t> ids;
  for (Profile* p : profiles) {
    if (unsigned pid = PlayerOf(p)) ids.push_back(pid);
  }
  // Profiles without a player id are passed over one by one; the request fails only when none is
  // left.
  if (ids.empty()) return SendFailure(caller, 0, 0);
  ContextWrapper* c = NewContextWrapper(caller, &list, false, -1);
  if (!c) return;
  Issued(c, mLeaderboards->CallGetMiniLeaderboardStatsMU(c->GetContext(), ids, int8_t(type), song.Str(), int8_t(board),
                                                         int8_t(count), &list.ReplyBuffer()));
}

void SkyhallGateway::UpdatePlayerHardCoreStatus(Profile* profile, int id, int status, Cvn::Object* caller) {
  if (!TheServer->IsConnected() || !mLeaderboards) return SendFailure(caller, 0, 0);
  // There is no reply to store, hence no result object, and the caller's own id takes the place of
  // the -1 used by the queries.
  ContextWrapper* c = NewContextWrapper(caller, nullptr, false, id);
  if (!c) return;
  Issued(c, mLeaderboards->CallSetHardcoreStatus(c->GetContext(), PlayerOf(profile), int8_t(status)));
}

void SkyhallGateway::GetPlayerStatsByID(int playerId, Symbol song, ScoreType type, int count, PlayerResultList& list,
                                        Cvn::Object* caller) {
  if (!TheServer->IsConnected() || !mLeaderboards) return SendFailure(caller, 0, 0);
  int8_t typeId = int8_t(GetScoreTypeID(type));
  list.Clear();
  list.SetExpected(size_t(std::max(count, 0)));
  ContextWrapper* c = NewContextWrapper(caller, &list, false, -1);
  if (!c) return;
  // The song "career" is not a real song here: it selects the career call, which takes no song
  // name. The ranking and friends queries choose the same way.
  bool sent = song == Symbol(kCareer) ? mLeaderboards->CallGetSoloCareerHighScoresByPlayer(
                                    c->GetContext(), uint32_t(playerId), typeId, int16_t(count), 0, &list.ReplyBuffer())
                              : mLeaderboards->CallGetSoloHighScoresByPlayer(c->GetContext(), uint32_t(playerId), typeId,
                                                                             song.Str(), int16_t(count), 0,
                                                                             &list.ReplyBuffer());
  Issued(c, sent);
}

void SkyhallGateway::GetPlayerStatsByRanking(int firstRank, Symbol song, ScoreType type, int count,
                                             PlayerResultList& list, Cvn::Object* caller) {
  if (!TheServer->IsConnected() || !mLeaderboards) return SendFailure(caller, 0, 0);
  int8_t typeId = int8_t(GetScoreTypeID(type));
  firstRank = std::max(firstRank, 1);
  count = std::clamp(count, 0, int(PlayerResultList::kMaxRows));
  // Both ends of the range count: first rank 11 with 10 rows asks for 11 to 20. The first rank is
  // raised to at least 1 and the count held to 0 to kMaxRows beforehand, so the sum starts from a
  // valid rank.
  uint32_t last = uint32_t(firstRank) + uint32_t(count) - 1;
  list.Clear();
  list.SetExpected(size_t(count));
  ContextWrapper* c = NewContextWrapper(caller, &list, false, -1);
  if (!c) return;
  bool sent = song == Symbol(kCareer) ? mLeaderboards->CallGetSoloCareerHighScoresByRankRange(
                                    c->GetContext(), typeId, uint32_t(firstRank), last, &list.ReplyBuffer())
                              : mLeaderboards->CallGetSoloHighScoresByRankRange(
                                    c->GetContext(), typeId, song.Str(), uint32_t(firstRank), last, &list.ReplyBuffer());
  Issued(c, sent);
}

void SkyhallGateway::GetPlayerStatsByFriends(Symbol song, ScoreType type, std::vector<Friend*> friends,
                                             PlayerResultList& list, Cvn::Object* caller) {
  if (!TheServer->IsConnected() || !mLeaderboards) return SendFailure(caller, 0, 0);
  int8_t typeId = int8_t(GetScoreTypeID(type));
  std::vector<TWPlatformGuid> ids;
  for (const Friend* f : friends) ids.push_back(TWPlatformGuid{f->mName.c_str(), 0});
  // The player's own name joins the friends, so the answer can place the player among them. With 4
  // friends 5 rows are expected, and with none the request still asks for one.
  ids.push_back(TWPlatformGuid{ThePlatformMgr.GetUsername().c_str(), 0});
  list.Clear();
  list.SetExpected(ids.size());
  ContextWrapper* c = NewContextWrapper(caller, &list, false, -1);
  if (!c) return;
  bool sent = song == Symbol(kCareer)
                  ? mLeaderboards->CallGetSoloCareerHighScoresByFriends(c->GetContext(), ids, typeId, &list.ReplyBuffer())
                  : mLeaderboards->CallGetSoloHighScoresByFriends(c->GetContext(), ids, typeId, song.Str(),
                                                                  &list.ReplyBuffer());
  Issued(c, sent);
}

void SkyhallGateway::SubmitPlayerScore(Symbol song, ScoreType type, int difficulty, int score, int totalScore,
                                       std::vector<int> pads, int numPlayers, Cvn::Object* caller, bool firstFlag,
                                       InstaRankResult& result, bool secondFlag) {
  if (!TheServer->IsConnected() || !mScores) {
    SendFailure(caller, 0, 0);
    MetaPerformer* set = MetaPerformer::Current();
    // Tells the player that the scores were not sent, but only at the last song of a set and after
    // a loss that was not asked for.
    if (mState == kLost && !ThePlatformMgr.NetsDisabled() && set && set->NumSongs() > 0 && set->IsLastSong()) {
      // Leaving kLost keeps further submissions after the same loss from raising the event again.
      // Poll still logs in from kIdle, at the time already set.
      mState = kIdle;
      static const Symbol kSubmitError("submit_error");
      if (TheUIEventMgr) TheUIEventMgr->TriggerEvent(kSubmitError, nullptr);
    }
    return;
  }
  int8_t typeId = int8_t(GetScoreTypeID(type));
  int8_t difficultyId = int8_t(GetDifficultyID(difficulty));
  std::vector<uint32_t> ids;
  for (int pad : pads) {
    unsigned pid = TheServer->GetPlayerID(pad);
    // One pad without a player id fails the whole submission, so a score is never recorded for
    // part of the band. The result is cleared only after this and keeps its old contents here.
    if (!pid) return SendFailure(caller, 0, 0);
    ids.push_back(pid);
  }
  result.Clear();
  ContextWrapper* c = NewContextWrapper(caller, &result, false, -1);
  if (!c) return;
  // The call takes secondFlag before firstFlag, the reverse of this method's parameters, and since
  // both are bool the compiler would not catch a swap.
  Issued(c, mScores->CallRecordSoloScore(c->GetContext(), ids, typeId, song.Str(), uint32_t(score),
                                         uint32_t(totalScore), difficultyId, int8_t(numPlayers), secondFlag, firstFlag,
                                         &result.ServiceReply()));
}

BEGIN_HANDLERS(SkyhallGateway)
  HANDLE(server_status_changed, OnServerStatus)
  HANDLE_EXPR(user_login, (QueueFriendsJob(_msg->Int(2)), 1))
  {
    OBJ_NAME_MATCHES(friends_list_changed) {
      const DataNode& pad = _msg->Size() > 2 ? _msg->Evaluate(2) : DataNode();
      // A message without a pad, or with one that is not an integer, updates the friends of pad 0.
      QueueFriendsJob(pad.Type() == kDataInt ? pad.LiteralInt() : 0);
      return DataNode(1);
    }
  }
  {
    OBJ_NAME_MATCHES(connection_status_changed) {
      // When the platform is back, a lost connection need not sit out its delay: the next login is
      // due now. The delay after a logout stays, since its state is kIdle and not kLost.
      if (_msg->Int(2) && mState == kLost) {
        mState = kIdle;
        mNextLoginMs = Now();
      }
      return DataNode(1);
    }
  }
  {
    OBJ_NAME_MATCHES(profile_changed_msg) {
      const DataNode& arg = _msg->Size() > 2 ? _msg->Evaluate(2) : DataNode();
      Profile* p = arg.Type() == kDataObject ? dynamic_cast<Profile*>(arg.GetObj()) : nullptr;
      // The friends are fetched only for a profile with valid save data whose pad has a player id
      // on the server. Anything else is still answered with 1.
      if (p && p->HasValidSaveData() && TheServer->GetPlayerID(p->GetPadNum())) QueueFriendsJob(p->GetPadNum());
      return DataNode(1);
    }
  }
  HANDLE_EXPR(state, mState)
  HANDLE_ACTION(force_logout, ForceLogout())
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(SkyhallGateway)
  SYNC_SUPERCLASS(MsgSource)
END_PROPSYNCS
