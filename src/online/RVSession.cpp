// RVSession: [states] the state machine and the jobs' ends; [hosting] Reset, Clear, Disconnect;
// [joining] the client's side and the host's checks; [players] local and remote players;
// [sending] messages to stations; [game] arbitration, the synchronised start and the end;
// [messages] the session messages from other consoles and their checks; [gathering] the back
// end's half: the advertisement, leaving, updates; [script] the commands.
#include "online/RVSession.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "gameplay/SyncStore.h"
#include "online/CorvaneGathering.h"
#include "online/DataArrayMsg.h"
#include "online/Invitations.h"
#include "online/Net.h"
#include "online/NetGameData.h"
#include "online/NetMessenger.h"
#include "online/QuazalSession.h"
#include "online/Server.h"
#include "online/SessionData.h"
#include "online/SessionJobs.h"
#include "online/SessionMsgs.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "platform/User.h"
#include "platform/UserMgr.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "util/MemStream.h"

namespace {

// Every bit of the mask set: SyncLoad is given this when a player is seated and the full data is
// read, as against the partial mask of an update.
constexpr unsigned int kWholeUser = 0xFFFFFFFFu;

struct Keys {
  Symbol sessionBusy{"session_busy"}, sessionDisabled{"session_disabled"}, sessionReady{"session_ready"},
      joinResult{"join_result"}, processedJoinRequest{"processed_join_request"}, addUserResult{"add_user_result"},
      newRemoteUser{"new_remote_user"}, removingRemoteUser{"removing_remote_user"},
      remoteUserLeft{"remote_user_left"}, remoteUserUpdated{"remote_user_updated"},
      syncStartGame{"sync_start_game"}, gameEnded{"game_ended"}, updateFinished{"update_finished"};
};
// Built at the first call and shared from then on, so no symbol is made during static
// initialisation.
const Keys& K() {
  static const Keys k;
  return k;
}

// An entry is the key followed by its value, so it needs at least two elements with an integer at
// index 1. Anything else is reported and the fallback is returned; the constructor passes each
// member's own default as that fallback.
int SessionConfig(DataArray* session, const char* key, int fallback) {
  DataArray* entry = session ? session->FindArray(key, false) : nullptr;
  if (!entry || entry->Size() < 2 || entry->Type(1) != kDataInt) {
    TheDebug.Notify(kNoticeNet, "the configuration's net session %s is missing or not an integer; %d is taken", key,
                    fallback);
    return fallback;
  }
  return entry->LiteralInt(1);
}

netkit::Kit* Kit() { return QuazalSession::GetKit(); }

NetGameData* GameData() { return TheNet.GetGameData(); }

Cvn::Object* AsObject(User* u) { return static_cast<Cvn::Object*>(u); }

// A blob read from its start.
void FillStream(MemStream& s, const std::vector<char>& blob) {
  // An empty vector's data() may be null, so nothing is written for it. The seek is needed because
  // writing leaves the position at the end, where a load would find nothing.
  if (!blob.empty()) s.Write(blob.data(), int(blob.size()));
  s.Seek(0, BinStream::kSeekBegin);
}

}  // namespace

// ---- [states] -----------------------------------------------------------------------------------

RVSession::RVSession() : mData(SessionData::New()), mSettings(std::make_unique<SessionSettings>()), mJobs(this) {
  SetName("session", ObjectDir::sMainDir);
  DataArray* session = RequiredSystemConfig("net", "session");
  // The four values must be read before ConfigureKit, which hands the last two of them to the kit.
  mJoinWaitTime = SessionConfig(session, "join_wait_time", mJoinWaitTime);
  mGameStartDelay = SessionConfig(session, "game_start_delay", mGameStartDelay);
  mConnectionTimeout = SessionConfig(session, "connection_timeout", mConnectionTimeout);
  mMaxSilence = SessionConfig(session, "max_connection_silence", mMaxSilence);
  ConfigureKit();
  SessionMsgsInit();
  mTimer.Start();
  TheNetSession = this;
}

RVSession::~RVSession() {
  delete mData;
  delete mJoiningData;
  delete mKitSession;
  // Deleting the kit's session may have started a termination; it is dropped here rather than
  // waited for.
  QuazalSession::KillSession();
  // The global is cleared only if it still points here, so a session made since then keeps its
  // place.
  if (TheNetSession == this) TheNetSession = nullptr;
  mJobs.CancelAllJobs();
  SetName(nullptr, nullptr);
}

// Does nothing while there is no kit. The lower bound of 1 is applied before the cast to unsigned:
// a configured -5 becomes 1, not 4294967291.
void RVSession::ConfigureKit() {
  if (netkit::Kit* kit = Kit()) {
    kit->SetConnectionTimeout(uint32_t(std::max(mConnectionTimeout, 1)));
    kit->SetMaxSilenceTime(uint32_t(std::max(mMaxSilence, 1)));
  }
}

// Forgets the current job without cancelling it, so QueueCurrent has to come after SetState, not
// before. Listeners hear of it only when busyness changes: kCreatingHost to kRegistering is
// silent, kRegistering to kReady is told.
void RVSession::SetState(int state) {
  bool busy = IsBusy();
  mState = state;
  mCurrentJob = -1;
  if (busy != IsBusy()) MsgSource::Handle(Message(K().sessionBusy), false);
}

bool RVSession::IsBusy() const {
  switch (mState) {
    case kCreatingHost: case kRegistering: case kCreatingJoin: case kConnecting: case kAwaitingJoin:
    // A failed join still counts as busy because a new host session is being made to replace the
    // one given up for the join.
    case kJoinFailed: case kAddingUser:
      return true;
    default:
      return false;
  }
}

// Relies on the enumerators from kCreatingJoin to kJoinFailed being consecutive; a state inserted
// between them would count as joining.
bool RVSession::IsJoining() const { return mState >= kCreatingJoin && mState <= kJoinFailed; }

// The state decides first, since during a join or while hosting is being set up the kit can't yet
// tell. After that the kit's master decides, so a console the kit promotes becomes host here with
// no further step. Without a kit session the console is its own host.
bool RVSession::IsHost() const {
  if (mState == kDisabled || mState == kAddingUser || IsJoining()) return false;
  if (mState == kCreatingHost || mState == kRegistering) return true;
  netkit::Kit* kit = Kit();
  if (mKitSession && kit && kit->InSession()) return kit->IsADuplicationMaster();
  return true;
}

// True when no other console is involved: disabled, or host with local players only. A host with
// no players at all also counts, as all_of holds for an empty list.
bool RVSession::IsLocal() const {
  if (IsDisabled()) return true;
  if (!IsHost()) return false;
  return std::all_of(mUsers.begin(), mUsers.end(), [](const User* u) { return u->IsLocal(); });
}

// Answers no while the session is disabled, even if mUsers still holds the player. Clear removes
// players in that state, which is why RemoveLocalUser searches the list itself.
bool RVSession::HasUser(const User* user) const {
  return !IsDisabled() && user && std::find(mUsers.begin(), mUsers.end(), user) != mUsers.end();
}

// May be negative. With no game data and two players it gives 0 - 2 = -2, and CheckJoinable then
// turns every request away.
int RVSession::NumOpenSlots() const {
  NetGameData* data = GameData();
  return (data ? data->GetNumPlayersAllowed() : 0) - int(mUsers.size());
}

unsigned int RVSession::HostStation() const {
  netkit::Kit* kit = Kit();
  return mKitSession && kit ? kit->GetMasterID() : 0;
}

uint64_t RVSession::SessionTime() const {
  netkit::Kit* kit = Kit();
  return kit ? kit->GetSessionTime() : 0;
}

// The id kept here is what TerminateSession cancels by. A null job leaves mCurrentJob as it was.
void RVSession::QueueCurrent(Job* job) {
  if (!job) return;
  mCurrentJob = job->mID;
  mJobs.QueueJob(job);
}

void RVSession::Poll() {
  // The timer is brought up to date first because the join deadline below is compared with it. The
  // jobs come next, as their ends may change the state that the following checks read.
  mTimer.Split();
  mJobs.Poll();
  if (mState == kWaitingForStart && mStartTime && SessionTime() >= *mStartTime) {
    // StartSession moves the state to kInGame, so this branch runs once for a start time.
    StartSession();
    Export(Message(K().syncStartGame), true);
  }
  // A timeout is handled as if the host had answered with an error, so both take the same way back
  // to a session of this console's own. With a wait of 5000 and a request sent at 12000 ms, that
  // happens from 17000 ms on.
  if (mState == kAwaitingJoin && mTimer.Ms() >= mJoinDeadline) OnJoinResponse(JoinResponseMsg(kTimedOut, 0));
  if (mKitSession) {
    // A new master needs nothing of its own: the stations that left say it all.
    mKitSession->HasHostLeft();
    std::vector<int> left;
    if (mKitSession->HaveClientsLeft(left)) {
      for (int station : left) RemoveClient(station);
    }
  }
  QuazalSession::Poll();
  // Contexts of calls nobody waits for are freed only when the call has ended, since the kit may
  // still write to one in progress.
  mUnkept.erase(std::remove_if(mUnkept.begin(), mUnkept.end(),
                               [](const std::unique_ptr<netkit::CallContext>& c) {
                                 return c->GetState() != netkit::CallContext::kCallInProgress;
                               }),
                mUnkept.end());
}

// mUnkept owns the context and Poll frees it, so the caller must not delete it. Holding each by
// unique_ptr keeps the returned address valid when the vector grows.
netkit::CallContext* RVSession::Unkept() {
  mUnkept.push_back(std::make_unique<netkit::CallContext>());
  return mUnkept.back().get();
}

// The same job serves three purposes, told apart by the state: hosting goes on to register,
// joining goes on to connect, and in other states, such as kJoinFailed, the replacement session is
// up and the console is ready again.
void RVSession::OnCreateSessionJobComplete() {
  if (mState == kCreatingHost) {
    SetState(kRegistering);
    // Players seated before the session existed get their station only now, when the kit has a
    // master to name.
    unsigned int master = HostStation();
    for (User* u : mUsers) u->SetMachineID(int(master));
    QueueCurrent(PrepareRegisterHostSessionJob());
  } else if (mState == kCreatingJoin) {
    SetState(kConnecting);
    QueueCurrent(PrepareConnectSessionJob());
  } else {
    SetState(kReady);
    if (mHeldJoinResult) {
      // Moved to a local before it is told, so a listener that starts another join finds the
      // member already empty.
      std::unique_ptr<Message> held = std::move(mHeldJoinResult);
      Export(*held, true);
    }
  }
}

void RVSession::OnRegisterSessionJobComplete(bool success) {
  if (!success) {
    // The job that is ending is forgotten first; otherwise Clear, through TerminateSession, would
    // cancel it during its own completion.
    mCurrentJob = -1;
    Clear();
  } else {
    SetState(kReady);
    // The host's player enters the list only after registration. AddLocalToSession ignores a null
    // host.
    AddLocalToSession(mLocalHost);
  }
  Export(Message(K().sessionReady, success ? 1 : 0), true);
}

// ---- [hosting] ----------------------------------------------------------------------------------

void RVSession::Reset(LocalUser* host, bool withKitJob) {
  // Everything of the former session goes first. Clear needs the old mData to leave a joined
  // session on the back end, so that is replaced only afterwards.
  Clear();
  mLocalHost = host;
  delete mJoiningData;
  mJoiningData = nullptr;
  delete mData;
  mData = SessionData::New();
  if (withKitJob) {
    // The queued way returns at once: the kit's session is made by the job, and
    // OnCreateSessionJobComplete carries on with the registration.
    SetState(kCreatingHost);
    QueueCurrent(new MakeQuazalSessionJob(&mKitSession, true));
    return;
  }
  // The direct way skips kCreatingHost, makes the kit's session here and blocks the caller until
  // the registration ends or the bound runs out.
  SetState(kRegistering);
  delete mKitSession;
  mKitSession = new QuazalSession(true);
  Job* job = PrepareRegisterHostSessionJob();
  if (!job) return;
  // Started by hand and not queued, so mCurrentJob stays -1, the job list knows nothing of it, and
  // it is deleted here.
  job->Start();
  // The registration's calls run on the network thread; bounded (15 s of real time, whatever
  // the game's clock does), should the back end not answer.
  for (int i = 0; i < 3000 && !job->IsFinished(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  job->OnCompletion(this);
  delete job;
}

void RVSession::TerminateSession() {
  // A player still waiting for the host's consent is told no, because the answer would be refused
  // in any other state.
  if (mState == kAddingUser) {
    SetState(kReady);
    Export(Message(K().addUserResult, 0), true);
  }
  while (mCurrentJob != -1) {
    int id = mCurrentJob;
    // Cleared before the cancel, so the same id isn't taken twice; the loop goes round again
    // should cancelling set a new current job.
    mCurrentJob = -1;
    mJobs.CancelJob(id);
  }
  if (mState == kCreatingHost) {
    SetState(kDisabled);
    // Whoever asked to host is waiting for session_ready, so an abandoned attempt is answered with
    // 0.
    Export(Message(K().sessionReady, 0), true);
  } else if (mState == kJoinFailed || mState == kCreatingJoin || mState == kArbitrating) {
    SetState(kDisabled);
  }
  mStartTime.reset();
  // This has to precede the deletion below: EndSession asks IsHost, which answers yes once
  // mKitSession is null, even on a console that was a client.
  if (mState == kInGame) EndSession(false);
  delete mKitSession;
  mKitSession = nullptr;
  // A join result not yet told is dropped along with the session it was waiting for.
  mHeldJoinResult.reset();
  mJoinDeadline = 0;
  mArbitrationStations.clear();
}

void RVSession::Clear() {
  // A session that was never made leaves the game's state alone: a console seats its players and
  // chooses its song before it hosts a session of its own.
  bool wasActive = mState != kDisabled || !mUsers.empty();
  // With the kit's session gone first, the removals below stay on this console: both
  // SendToAllClientsExcept and RemoveLocalUser send nothing without it.
  TerminateSession();
  SetState(kDisabled);
  for (size_t i = 0; i < mUsers.size();) {
    if (RemoteUser* r = mUsers[i]->GetRemoteUser()) {
      ProcessUserLeft(r);
      // ProcessUserLeft shortens mUsers and runs listeners that may change it too, so the scan
      // starts over instead of trusting the old index.
      i = 0;
    } else {
      i++;
    }
  }
  // A copy is walked because RemoveLocalUser erases from mUsers.
  std::vector<LocalUser*> locals;
  GetLocalUserList(locals);
  for (LocalUser* u : locals) RemoveLocalUser(u);
  DeleteSession();
  if (NetGameData* data = GameData(); data && wasActive) data->Reset();
  if (TheUserMgr) {
    // This reaches the manager's players outside the session too, not just those removed above.
    std::vector<User*> all;
    TheUserMgr->GetUsers(all);
    for (User* u : all) u->Reset();
  }
  mSettings->Clear();
  MsgSource::Handle(Message(K().sessionDisabled), false);
}

void RVSession::Disconnect() {
  // Unlike Clear, this keeps the local players, the settings and the session's data. A console in
  // kReady stays there, and one in a game returns to it through EndSession.
  TerminateSession();
  for (size_t i = 0; i < mUsers.size();) {
    if (RemoteUser* r = mUsers[i]->GetRemoteUser()) {
      ProcessUserLeft(r);
      i = 0;
    } else {
      i++;
    }
  }
}

// ---- [joining] ----------------------------------------------------------------------------------

void RVSession::Join(NetSearchResult* result) {
  if (!result) return;
  // Both early refusals leave the state and the present session untouched and are told at once; a
  // failure later on is held until a new host session exists.
  if (result->GetSessionData()->Equals(mData)) {
    Export(Message(K().joinResult, int(kAlreadyInSession), 0), true);
    return;
  }
  if (!IsLocal()) {
    Export(Message(K().joinResult, int(kNotLocal), 0), true);
    return;
  }
  SetState(kCreatingJoin);
  delete mJoiningData;
  // The data is copied, so the search result need not outlive this call. mData keeps describing
  // the present session until the host accepts.
  mJoiningData = SessionData::New();
  result->GetSessionData()->CopyInto(mJoiningData);
  delete mKitSession;
  mKitSession = nullptr;
  QueueCurrent(new MakeQuazalSessionJob(&mKitSession, false));
}

void RVSession::OnConnectSessionJobComplete(bool success) {
  if (!success) {
    OnJoinResponse(JoinResponseMsg(kConnectFailed, 0));
    return;
  }
  // The state is set before the request goes out, because HandleSessionMsg refuses a join answer
  // in any state but kAwaitingJoin.
  SetState(kAwaitingJoin);
  JoinRequestMsg request(mUsers, mSettings->GetModeNumber());
  Deliver(HostStation(), request, kReliablePacket);
  mJoinDeadline = mTimer.Ms() + float(mJoinWaitTime);
}

// Reached with the host's answer, with a failed connection and with a timeout, the last two
// carrying an answer made up on this console.
void RVSession::OnJoinResponse(const JoinResponseMsg& response) {
  if (response.Joined() && mState != kDisabled) {
    std::vector<LocalUser*> locals;
    GetLocalUserList(locals);
    // The players are taken out without UserLeftMsg or Reset and put back below, where
    // AddLocalToSession gives them their station in the new session.
    for (LocalUser* u : locals) RemoveLocalFromSession(u);
    // Must run while mData is still the old session's, since DeleteSession may need it to leave
    // that session on the back end.
    FinishJoin(response);
    delete mData;
    mData = mJoiningData ? mJoiningData : SessionData::New();
    // Ownership has passed to mData; left set, the same object would be deleted twice.
    mJoiningData = nullptr;
    for (LocalUser* u : locals) AddLocalToSession(u);
    SetState(kReady);
    Export(Message(K().joinResult, 0, response.mCustomError), true);
  } else {
    // The participation is cancelled by the gathering id in mJoiningData, so this comes before its
    // deletion.
    FinishJoin(response);
    delete mJoiningData;
    mJoiningData = nullptr;
    SetState(kJoinFailed);
    // Held rather than told now: the console has no usable session until the job queued below
    // ends, and OnCreateSessionJobComplete tells it then.
    mHeldJoinResult = std::make_unique<Message>(K().joinResult, response.mError, response.mCustomError);
    delete mKitSession;
    mKitSession = nullptr;
    QueueCurrent(new MakeQuazalSessionJob(&mKitSession, true));
  }
  mJoinDeadline = 0;
}

void RVSession::OnJoinRequest(const JoinRequestMsg& msg) {
  unsigned int sender = unsigned(msg.Sender());
  // A console that is itself joining stays silent, so the asker runs into its own deadline.
  if (IsJoining()) return;
  int error = 0, customError = -1;
  // All the players are checked as one group before any is seated, so a refusal leaves no one half
  // added.
  if (!CheckJoinable(error, customError, msg.mGuids, msg.mAuthentication, msg.NumUsers())) {
    DenyRequest(sender, error, customError);
    return;
  }
  if (msg.GetModeNumber() != mSettings->GetModeNumber()) {
    DenyRequest(sender, kModeMismatch, -1);
    return;
  }
  User* first = nullptr;
  for (int i = 0; i < msg.NumUsers(); i++) {
    RemoteUser* r = AcceptRemote(msg.GetGuid(i), msg.GetUserData(i), sender);
    if (!first) first = r;
  }
  // The newcomer gets its answer first, then one introduction for each player on other stations,
  // the host's own included. Its own players are skipped, as it has them already.
  Deliver(sender, JoinResponseMsg(kJoined, 0), kReliablePacket);
  for (User* u : mUsers) {
    if (unsigned(u->GetMachineID()) != sender) Deliver(sender, NewUserMsg(u), kReliablePacket);
  }
  // Done last, when all the new players are seated. A request without players leaves first null
  // and nothing is synchronised.
  UpdateSyncStore(first);
  Export(Message(K().processedJoinRequest, 1), true);
}

RemoteUser* RVSession::AcceptRemote(const UserGuid& guid, const std::vector<char>& data, unsigned int station) {
  // Null means no remote player is free. Both callers go through CheckJoinable first, which counts
  // the free ones.
  RemoteUser* r = GetNewRemoteUser();
  if (!r) return nullptr;
  r->SetUserGuid(guid);
  MemStream s(false);
  FillStream(s, data);
  r->SyncLoad(s, kWholeUser);
  // The station is the one the request came on, whatever its data says.
  r->SetMachineID(int(station));
  // Seated before the clients are told, and with the station already set: OnNewUser assigns no
  // station of its own, so the introduction has to be built from the corrected player.
  AddRemoteToSession(r);
  SendToAllClientsExcept(NewUserMsg(r), kReliablePacket, station);
  Export(Message(K().newRemoteUser, AsObject(r)), true);
  return r;
}

// The remote players belong to TheUserMgr and are reused; one is free when it is not in mUsers.
// The same one is returned until it is added, so AddRemoteToSession must follow before the next
// call.
RemoteUser* RVSession::GetNewRemoteUser() const {
  if (!TheUserMgr) return nullptr;
  std::vector<RemoteUser*> remotes;
  TheUserMgr->GetRemoteUsers(remotes);
  for (RemoteUser* r : remotes) {
    if (std::find(mUsers.begin(), mUsers.end(), static_cast<User*>(r)) == mUsers.end()) return r;
  }
  return nullptr;
}

// On false, error holds the first reason found. customError is left to the game's data, which is
// asked last, after the cheaper tests.
bool RVSession::CheckJoinable(int& error, int& customError, const std::vector<UserGuid>& guids,
                              const std::vector<char>& authentication, int players) {
  std::vector<RemoteUser*> remotes;
  if (TheUserMgr) TheUserMgr->GetRemoteUsers(remotes);
  int freeRemotes = 0;
  // Each comparison adds 1 or 0: with seven remote players and two of them seated, five are free.
  for (RemoteUser* r : remotes) freeRemotes += std::find(mUsers.begin(), mUsers.end(), r) == mUsers.end();
  if (!IsHost()) {
    error = kNotHost;
  } else if (IsBusy()) {
    error = kHostBusy;
  } else if (NumOpenSlots() < int(guids.size()) || freeRemotes < int(guids.size())) {
    // Places the game allows, and remote players this console can seat.
    error = kNoOpenSlots;
  } else if (std::any_of(guids.begin(), guids.end(), [this](const UserGuid& g) {
               // The search covers local and remote players, but a known player counts only if
               // seated in this session.
               User* u = TheUserMgr ? TheUserMgr->GetUser(g, false) : nullptr;
               return u && HasUser(u);
             })) {
    error = kAlreadyMember;
  } else {
    NetGameData* data = GameData();
    MemStream s(false);
    FillStream(s, authentication);
    if (data && !data->AuthenticateJoin(s, customError, players)) {
      error = kRefusedByGameData;
    } else {
      return true;
    }
  }
  return false;
}

// Answers the asking station with the reason and tells this console's own listeners that a request
// was turned down.
void RVSession::DenyRequest(unsigned int station, int error, int customError) {
  Deliver(station, JoinResponseMsg(error, customError), kReliablePacket);
  Export(Message(K().processedJoinRequest, 0), true);
}

// The new player's state goes to the stations already here, while the newcomer's station is sent
// the whole store, having none of it yet.
void RVSession::UpdateSyncStore(const User* newUser) {
  if (!newUser) return;
  if (TheSyncStore) TheSyncStore->SyncUser(newUser);
  SendToAllClientsExcept(SyncUserMsg(newUser), kReliablePacket, unsigned(newUser->GetMachineID()));
  Deliver(unsigned(newUser->GetMachineID()), SyncAllMsg(), kReliablePacket);
}

// ---- [players] ----------------------------------------------------------------------------------

void RVSession::AddLocalToSession(LocalUser* user) {
  if (!user) return;
  user->UpdateOnlineID();
  netkit::Kit* kit = Kit();
  // -1 stands for no station, and the sending methods skip players that have it.
  user->SetMachineID(kit && kit->InSession() ? int(kit->GetLocalStationID()) : -1);
  // Adding a player again only refreshes the online id and station; the list holds no duplicates.
  if (std::find(mUsers.begin(), mUsers.end(), user) == mUsers.end()) mUsers.push_back(user);
}

void RVSession::AddRemoteToSession(RemoteUser* user) {
  if (user && std::find(mUsers.begin(), mUsers.end(), user) == mUsers.end()) mUsers.push_back(user);
}

void RVSession::RemoveLocalFromSession(LocalUser* user) { mUsers.erase(std::remove(mUsers.begin(), mUsers.end(), user), mUsers.end()); }

void RVSession::RemoveRemoteFromSession(RemoteUser* user) {
  mUsers.erase(std::remove(mUsers.begin(), mUsers.end(), user), mUsers.end());
}

// The host seats the player at once and tells the others. A client may only ask, and the result
// comes later through OnAddUserResponse.
void RVSession::AddLocalUser(LocalUser* user) {
  if (!user || HasUser(user)) return;
  user->SetMachineID(int(HostStation()));
  user->UpdateOnlineID();
  if (IsHost()) {
    AddLocalToSession(user);
    // 0xFFFFFFFF excludes nobody: players with a negative id are skipped before the comparison, so
    // no station reached can equal it.
    SendToAllClientsExcept(NewUserMsg(user), kReliablePacket, 0xFFFFFFFFu);
    Export(Message(K().addUserResult, 1), true);
    return;
  }
  // Set before the request is sent, as the answer is accepted only in this state.
  SetState(kAddingUser);
  Deliver(HostStation(), AddUserRequestMsg(user), kReliablePacket);
}

void RVSession::RemoveLocalUser(LocalUser* user) {
  if (!user) return;
  // Membership is noted before the removal, so the others are told only of a player who was really
  // in the session.
  bool member = std::find(mUsers.begin(), mUsers.end(), user) != mUsers.end();
  RemoveLocalFromSession(user);
  if (member && mKitSession) {
    // Built before the Reset below, while the player still has the identity the message is made
    // from.
    UserLeftMsg left(user);
    if (IsHost()) {
      SendToAllClientsExcept(left, kReliablePacket, 0xFFFFFFFFu);
    } else {
      // A client tells only the host, whose ProcessUserLeft passes it on to the other stations.
      Deliver(HostStation(), left, kReliablePacket);
    }
  }
  user->Reset();
}

void RVSession::ProcessUserLeft(RemoteUser* user) {
  if (!user) return;
  unsigned int station = unsigned(user->GetMachineID());
  // Listeners are told twice: here while the player is still in the list, and again once the
  // removal is done.
  Export(Message(K().removingRemoteUser, AsObject(user)), true);
  RemoveRemoteFromSession(user);
  // The station the player was on is left out, since it either sent the news itself or is gone.
  if (IsHost()) SendToAllClientsExcept(UserLeftMsg(user), kReliablePacket, station);
  Export(Message(K().remoteUserLeft, AsObject(user)), true);
}

void RVSession::RemoveClient(int station) {
  TheNetMessenger.FlushClientMessages(unsigned(station));
  // Only the host removes the players of a lost station; a client waits for the host's UserLeftMsg
  // about each of them.
  if (IsHost()) {
    for (size_t i = 0; i < mUsers.size();) {
      RemoteUser* r = mUsers[i]->GetRemoteUser();
      if (r && r->GetMachineID() == station) {
        ProcessUserLeft(r);
        i = 0;
      } else {
        i++;
      }
    }
  }
  // A station that is gone will send no report, so arbitration must stop waiting for it.
  if (mState == kArbitrating) SetDoneArbitrating(unsigned(station));
}

// A client's change goes to the host alone, which applies it and relays it in OnUpdateUserData;
// the host sends its own straight to all the others.
void RVSession::UpdateUserData(User* user, unsigned int mask) {
  if (IsDisabled() || IsJoining() || !user) return;
  UpdateUserDataMsg msg(user, mask);
  if (IsHost()) {
    SendToAllClientsExcept(msg, kReliablePacket, 0xFFFFFFFFu);
  } else {
    Deliver(HostStation(), msg, kReliablePacket);
  }
}

void RVSession::GetUserList(std::vector<User*>& users) const { users.insert(users.end(), mUsers.begin(), mUsers.end()); }

void RVSession::GetLocalUserList(std::vector<LocalUser*>& users) const {
  for (User* u : mUsers) {
    if (LocalUser* l = u->GetLocalUser()) users.push_back(l);
  }
}

// ---- [sending] ----------------------------------------------------------------------------------

void RVSession::Deliver(unsigned int station, const NetMessage& msg, PacketType type) {
  TheNetMessenger.DeliverMsg(station, msg, type);
}

void RVSession::SendMsg(const User* to, NetMessage& msg, PacketType type) {
  // A negative station means the player is on no console that could be reached, and the message is
  // dropped.
  if (!mKitSession || !to || to->GetMachineID() < 0) return;
  Deliver(unsigned(to->GetMachineID()), msg, type);
}

void RVSession::SendMsgToAll(NetMessage& msg, PacketType type) {
  if (!mKitSession) return;
  SendToAllClientsExcept(msg, type, 0xFFFFFFFFu);
}

void RVSession::SendToAllClientsExcept(const NetMessage& msg, PacketType type, unsigned int station) {
  if (!mKitSession) return;
  netkit::Kit* kit = Kit();
  unsigned int local = kit ? kit->GetLocalStationID() : 0;
  // Several players may share a console, yet each station gets the message once. With players on
  // stations 3, 3 and 5 and station 5 excepted, a single message goes to 3.
  std::vector<unsigned int> sent;
  for (const User* u : mUsers) {
    unsigned int to = unsigned(u->GetMachineID());
    if (u->GetMachineID() < 0 || u->IsLocal() || to == local || to == station) continue;
    if (std::find(sent.begin(), sent.end(), to) != sent.end()) continue;
    sent.push_back(to);
    Deliver(to, msg, type);
  }
}

// ---- [game] -------------------------------------------------------------------------------------

void RVSession::StartGame() {
  // Arbitration is for ranked games where there is a job for it; other games go straight to the
  // countdown.
  if (mSettings->GetRanked() && HasArbitrationJob()) {
    StartArbitration();
  } else {
    BeginGameStartCountdown();
  }
}

void RVSession::StartArbitration() {
  // The state comes first because SetDoneArbitrating does nothing on an empty list unless the
  // state is kArbitrating.
  SetState(kArbitrating);
  for (const User* u : mUsers) {
    if (u->IsLocal() || u->GetMachineID() < 0) continue;
    unsigned int station = unsigned(u->GetMachineID());
    if (std::find(mArbitrationStations.begin(), mArbitrationStations.end(), station) == mArbitrationStations.end()) {
      mArbitrationStations.push_back(station);
    }
  }
  SendToAllClientsExcept(BeginArbitrationMsg(), kReliablePacket, 0xFFFFFFFFu);
  // Nobody to wait for.
  if (mArbitrationStations.empty()) SetDoneArbitrating(0);
}

// Waiting for stations 3 and 5, the report of 3 only shortens the list; that of 5 empties it and
// the game moves on. A station not waited for is ignored while others are outstanding. An empty
// list during kArbitrating, the case of a console alone, goes straight on.
void RVSession::SetDoneArbitrating(unsigned int station) {
  auto it = std::find(mArbitrationStations.begin(), mArbitrationStations.end(), station);
  if (it != mArbitrationStations.end()) {
    mArbitrationStations.erase(it);
  } else if (!mArbitrationStations.empty() || mState != kArbitrating) {
    return;
  }
  if (!mArbitrationStations.empty()) return;
  SetState(kRegisteringArbitration);
  Job* job = PrepareRegisterArbitrationJob();
  if (job) {
    QueueCurrent(job);
  } else {
    BeginGameStartCountdown();
  }
}

void RVSession::BeginGameStartCountdown() {
  SetState(kWaitingForStart);
  // The lower bound keeps a negative setting from wrapping to a huge unsigned delay. At session
  // time 120000 with a delay of 3000 the start is 123000; the clients get that moment, not the
  // delay, so the time the message takes to arrive does not shift their start.
  uint64_t delay = IsLocal() ? 0 : uint64_t(std::max(mGameStartDelay, 0));
  mStartTime = std::make_unique<uint64_t>(SessionTime() + delay);
  SendToAllClientsExcept(StartGameOnTimeMsg(*mStartTime), kReliablePacket, 0xFFFFFFFFu);
}

void RVSession::StartSession() {
  SetState(kInGame);
  // The back end is told only by the host, and only when the session is advertised; an offline
  // session has an empty mGathering.
  if (!mGathering.Empty() && IsHost()) mJobs.QueueJob(new ChangeSessionStateJob(mGathering.Get()->mID, 2));
}

void RVSession::EndSession(bool flag) {
  SetState(kReady);
  // Without a start time Poll can't start the game again.
  mStartTime.reset();
  if (!mGathering.Empty() && IsHost()) mJobs.QueueJob(new ChangeSessionStateJob(mGathering.Get()->mID, 6));
}

void RVSession::EndGame(int result, bool flag) {
  if (IsHost()) {
    // A game ends once: nothing is sent or told again from the lobby.
    if (mState < kArbitrating) return;
    EndSession(flag);
    SendToAllClientsExcept(EndGameMsg(result, mSettings->GetRanked()), kReliablePacket, 0xFFFFFFFFu);
    Export(Message(K().gameEnded, result), true);
  } else {
    // A client only asks. Its own state changes when the host's EndGameMsg comes back to
    // OnEndGame.
    Deliver(HostStation(), EndGameMsg(result, flag), kReliablePacket);
  }
}

// ---- [messages] ---------------------------------------------------------------------------------

bool RVSession::Refuse(const NetMessage& msg, const char* why) {
  // The result is false in every case, so a check can refuse and return in one statement.
  TheDebug.Notify(kNoticeNet, "a %s from station %d is refused: %s", msg.Name(), msg.Sender(), why);
  return false;
}

bool RVSession::FromHost(const NetMessage& msg) {
  // The sign is tested before the cast, as -1 would otherwise become station 4294967295.
  if (!mKitSession || msg.Sender() < 0 || unsigned(msg.Sender()) != HostStation()) {
    return Refuse(msg, "it may come only from the session's host");
  }
  return true;
}

bool RVSession::FromOwner(const NetMessage& msg, const User* user) {
  // The player's own console, or (to a client) the host passing it on.
  if (msg.Sender() == user->GetMachineID()) return true;
  // On the host this way is closed: there a player's news counts only from the player's own
  // station.
  if (!IsHost() && mKitSession && unsigned(msg.Sender()) == HostStation()) return true;
  return Refuse(msg, "it is about a player of another console");
}

// The byte code settles the concrete type, and the casts rest on that. Checks of state and sender
// that need nothing from the message's contents are made here, the others in the handlers. An
// unmatched code is ignored.
void RVSession::HandleSessionMsg(NetMessage* msg) {
  if (!msg) return;
  unsigned char code = msg->ByteCode();
  if (code == JoinRequestMsg::StaticByteCode()) {
    OnJoinRequest(*static_cast<JoinRequestMsg*>(msg));
  } else if (code == JoinResponseMsg::StaticByteCode()) {
    // This also catches a late answer: after a timeout the state is kJoinFailed and the join has
    // already been given up.
    if (mState != kAwaitingJoin) {
      Refuse(*msg, "no join is awaiting an answer");
    } else if (FromHost(*msg)) {
      OnJoinResponse(*static_cast<JoinResponseMsg*>(msg));
    }
  } else if (code == NewUserMsg::StaticByteCode()) {
    // On the host, players come in only through the two requests, so none gets past CheckJoinable.
    if (IsHost()) {
      Refuse(*msg, "the host introduces the players itself");
    } else if (FromHost(*msg)) {
      OnNewUser(*static_cast<NewUserMsg*>(msg));
    }
  } else if (code == AddUserRequestMsg::StaticByteCode()) {
    OnAddUserRequest(*static_cast<AddUserRequestMsg*>(msg));
  } else if (code == AddUserResponseMsg::StaticByteCode()) {
    if (mState != kAddingUser) {
      Refuse(*msg, "no player is waiting to be added");
    } else if (FromHost(*msg)) {
      OnAddUserResponse(*static_cast<AddUserResponseMsg*>(msg));
    }
  } else if (code == UserLeftMsg::StaticByteCode()) {
    OnUserLeft(*static_cast<UserLeftMsg*>(msg));
  } else if (code == UpdateUserDataMsg::StaticByteCode()) {
    OnUpdateUserData(*static_cast<UpdateUserDataMsg*>(msg));
  } else if (code == BeginArbitrationMsg::StaticByteCode()) {
    if (FromHost(*msg)) OnBeginArbitration(*msg);
  } else if (code == FinishedArbitrationMsg::StaticByteCode()) {
    OnFinishedArbitration(*static_cast<FinishedArbitrationMsg*>(msg));
  } else if (code == StartGameOnTimeMsg::StaticByteCode()) {
    if (FromHost(*msg)) OnStartGameOnTime(*static_cast<StartGameOnTimeMsg*>(msg));
  } else if (code == EndGameMsg::StaticByteCode()) {
    OnEndGame(*static_cast<EndGameMsg*>(msg));
  }
  // Voice data is not played.
}

void RVSession::OnNewUser(const NewUserMsg& msg) {
  // The host has already checked the player; here it is only seated. The station comes with the
  // player's data, since the sender is the host and not the player's console.
  RemoteUser* r = GetNewRemoteUser();
  if (!r) {
    Refuse(msg, "no remote player is free to take it");
    return;
  }
  r->SetUserGuid(msg.mGuid);
  MemStream s(false);
  FillStream(s, msg.mUserData);
  r->SyncLoad(s, kWholeUser);
  AddRemoteToSession(r);
  Export(Message(K().newRemoteUser, AsObject(r)), true);
}

void RVSession::OnAddUserRequest(const AddUserRequestMsg& msg) {
  unsigned int sender = unsigned(msg.Sender());
  int error = 0, customError = -1;
  if (!CheckJoinable(error, customError, {msg.mGuid}, msg.mAuthentication, 1)) {
    // A null player in the answer means refusal. The asker is not told which check failed.
    Deliver(sender, AddUserResponseMsg(nullptr), kReliablePacket);
    return;
  }
  RemoteUser* r = AcceptRemote(msg.mGuid, msg.mUserData, sender);
  Deliver(sender, AddUserResponseMsg(r), kReliablePacket);
}

void RVSession::OnAddUserResponse(const AddUserResponseMsg& msg) {
  if (msg.mAdded && TheUserMgr) {
    // The player joins the list only now, with the host's consent, and is found again by the guid
    // in the answer.
    if (LocalUser* u = TheUserMgr->GetLocalUser(msg.mGuid, false)) AddLocalToSession(u);
  }
  SetState(kReady);
  Export(Message(K().addUserResult, msg.mAdded ? 1 : 0), true);
}

void RVSession::OnUserLeft(const UserLeftMsg& msg) {
  RemoteUser* r = TheUserMgr ? TheUserMgr->GetRemoteUser(msg.mGuid, false) : nullptr;
  // News of a player this session doesn't have is dropped without a notice; it may simply have
  // arrived after the player left.
  if (!r || !HasUser(r)) return;
  if (FromOwner(msg, r)) ProcessUserLeft(r);
}

void RVSession::OnUpdateUserData(const UpdateUserDataMsg& msg) {
  RemoteUser* r = TheUserMgr ? TheUserMgr->GetRemoteUser(msg.mGuid, false) : nullptr;
  if (!r || !HasUser(r)) return;
  if (!FromOwner(msg, r)) return;
  // Kept before the load, which may overwrite it, because FromOwner and the sending methods depend
  // on the station.
  int station = r->GetMachineID();
  MemStream s(false);
  FillStream(s, msg.mUserData);
  r->SyncLoad(s, msg.mMask);
  // A player's station is the session's to say.
  r->SetMachineID(station);
  // The host relays the message unchanged, except to the station it is about.
  if (IsHost()) SendToAllClientsExcept(msg, kReliablePacket, unsigned(station));
  Export(Message(K().remoteUserUpdated, AsObject(r)), true);
}

void RVSession::OnBeginArbitration(const NetMessage&) {
  // Nothing here starts the game: the host's StartGameOnTimeMsg does, by moving this console on to
  // kWaitingForStart.
  SetState(kArbitrating);
  QueueCurrent(PrepareRegisterArbitrationJob());
}

void RVSession::OnFinishedArbitration(const FinishedArbitrationMsg& msg) {
  if (!IsHost() || int(msg.mStation) != msg.Sender()) {
    Refuse(msg, "a console reports only its own arbitration, to the host");
    return;
  }
  SetDoneArbitrating(msg.mStation);
}

void RVSession::OnStartGameOnTime(const StartGameOnTimeMsg& msg) {
  SetState(kWaitingForStart);
  // The time is on the session's clock, not this console's; if it has already passed, the next
  // Poll starts the game.
  mStartTime = std::make_unique<uint64_t>(msg.mStartTime);
}

void RVSession::OnEndGame(const EndGameMsg& msg) {
  if (IsHost()) {
    // A client asks; only a console with a player in the session may.
    bool member = std::any_of(mUsers.begin(), mUsers.end(), [&](const User* u) { return u->GetMachineID() == msg.Sender(); });
    if (!member) {
      Refuse(msg, "its console has no player in the session");
      return;
    }
    // The host ends the game for itself and sends every client the message that takes them through
    // the branch below, the asking one included.
    EndGame(msg.mResult, msg.mFlag);
  } else if (FromHost(msg)) {
    EndSession(msg.mFlag);
    Export(Message(K().gameEnded, msg.mResult), true);
  }
}

// ---- [gathering] --------------------------------------------------------------------------------

void RVSession::FillGathering() {
  CorvaneGathering* g = dynamic_cast<CorvaneGathering*>(mGathering.Get());
  RVSessionData* data = dynamic_cast<RVSessionData*>(mData);
  // The leading :: selects the free function; without it the member of the same name would hide
  // it.
  if (g && data) ::FillGathering(*g, *mSettings, *data);
}

Job* RVSession::PrepareRegisterHostSessionJob() {
  NetGameData* gameData = GameData();
  // Without the game's data, or a back end this console is logged in to, there is nothing to
  // advertise: the session is the console's own.
  if (!gameData || gameData->IsLocalNetwork() || !TheServer || !TheServer->IsConnected()) {
    return new MakeOfflineSessionJob;
  }
  auto* g = new CorvaneGathering;
  // The holder must have the gathering before FillGathering runs, because that reads it from
  // mGathering. The host id is set before it too, being part of the data passed along.
  mGathering.Set(g);
  RVSessionData* data = dynamic_cast<RVSessionData*>(mData);
  int pad = mLocalHost ? mLocalHost->GetPadNum() : 0;
  if (data) data->mHostID = TheServer ? TheServer->GetPlayerID(pad) : 0;
  g->mMinParticipants = 0;
  g->mMaxParticipants = uint16_t(gameData->GetNumPlayersAllowed());
  FillGathering();
  return new MakeSessionJob(&mGathering, data);
}

Job* RVSession::PrepareConnectSessionJob() { return new JoinSessionJob(dynamic_cast<RVSessionData*>(mJoiningData)); }

void RVSession::FinishJoin(const JoinResponseMsg& response) {
  NetGameData* gameData = GameData();
  if (!gameData || gameData->IsLocalNetwork()) return;
  if (response.Joined()) {
    // DeleteSession withdraws this console's own advertisement and clears mJoinedAsClient, so the
    // flag can be set only after it.
    DeleteSession();
    mJoinedAsClient = true;
  } else {
    LeaveSession(dynamic_cast<RVSessionData*>(mJoiningData));
  }
}

void RVSession::DeleteSession() {
  if (!mGathering.Empty()) {
    // The id is copied because the Reset below empties the holder, and the call to the back end
    // still needs it.
    uint32_t id = mGathering.Get()->mID;
    if (mUpdateJob != -1) {
      // The update job was given the address of mGathering, so it is cancelled before the
      // gathering goes.
      mJobs.CancelJob(mUpdateJob);
      mUpdateJob = -1;
    }
    mGathering.Reset();
    if (ServerConnected()) {
      if (netkit::MatchMakingClient* mm = TheServer->GetMatchMakingClient()) {
        // Not awaited.
        mm->UnregisterGathering(Unkept(), id);
      }
    }
  } else if (mJoinedAsClient) {
    // A joined session belongs to its host, so a client withdraws only its own participation.
    LeaveSession(dynamic_cast<RVSessionData*>(mData));
    mJoinedAsClient = false;
  }
}

void RVSession::LeaveSession(RVSessionData* data) {
  if (!data || !ServerConnected()) return;
  if (netkit::MatchMakingClient* mm = TheServer->GetMatchMakingClient()) {
    mm->CancelParticipation(Unkept(), data->mGatheringID, "");
  }
}

void RVSession::UpdateSettings() {
  if (!IsHost() || mGathering.Empty()) return;
  // The gathering is refreshed even without a connection; only sending it is skipped.
  FillGathering();
  if (!ServerConnected()) return;
  auto* job = new UpdateSettingsJob(&mGathering);
  // Kept so DeleteSession can cancel the update; the script command update_finished sets it back
  // to -1.
  mUpdateJob = job->mID;
  mJobs.QueueJob(job);
}

bool RVSession::InviteFriend(Friend* who, const char* a, const char* b) {
  RVSessionData* data = dynamic_cast<RVSessionData*>(mData);
  // A session not on the service has nothing a friend could join.
  if (!data || data->mGatheringID == 0) {
    TheDebug.Notify(kNoticeNet, "no invitation is sent: this console's session is not online");
    return false;
  }
  MemStream payload(false);
  // The invitation carries only the gathering's id, written as 32 bits.
  payload << uint32_t(data->mGatheringID);
  return TheInvitations.SendMsg(who, a, b, payload);
}

void RVSession::MigrateHost() {
  // Meant for a console that joined as a client and has since become the kit's master. Clearing
  // the flag first makes the takeover run once, and DeleteSession no longer treats the console as
  // a mere participant.
  if (!mJoinedAsClient || !IsHost()) return;
  mJoinedAsClient = false;
  if (IsLocal() || !ServerConnected()) return;
  RVSessionData* data = dynamic_cast<RVSessionData*>(mData);
  netkit::MatchMakingClient* mm = TheServer->GetMatchMakingClient();
  if (!data || !mm) return;
  netkit::CallContext find;
  // The session's gathering is fetched into mGathering, which the host's later updates and
  // withdrawal work from. Both calls here are waited for, so the caller is held up for as long as
  // they take, each up to its own bound.
  if (!mm->FindByID(&find, data->mGatheringID, &mGathering) || !find.Wait(10000) ||
      find.GetState() != netkit::CallContext::kCallSuccess) {
    return;
  }
  netkit::CallContext host;
  if (mm->UpdateSessionHost(&host, data->mGatheringID)) host.Wait(10000);
}

// ---- [script] -----------------------------------------------------------------------------------

BEGIN_HANDLERS(RVSession)
  HANDLE_ACTION(update_finished, mUpdateJob = -1)
  HANDLE_ACTION(clear, Clear())
  {
    OBJ_NAME_MATCHES(reset) {
      // Arguments start at index 2. The longer form gives the job flag and then the host; the
      // shorter gives only the host and uses the queued way.
      if (_msg->Size() > 3) {
        Reset(dynamic_cast<LocalUser*>(_msg->GetObj(3)), _msg->Int(2) != 0);
      } else {
        Reset(dynamic_cast<LocalUser*>(_msg->GetObj(2)), true);
      }
      return DataNode(0);
    }
    OBJ_NAME_MATCHES(send_msg) {
      // An object that is not a player becomes null, and SendMsg then sends nothing; the command
      // returns 1 all the same.
      User* to = dynamic_cast<User*>(_msg->GetObj(2));
      DataArrayMsg msg(_msg->Array(3));
      SendMsg(to, msg, PacketType(_msg->Int(4)));
      return DataNode(1);
    }
    OBJ_NAME_MATCHES(send_msg_to_all) {
      DataArrayMsg msg(_msg->Array(2));
      SendMsgToAll(msg, PacketType(_msg->Int(3)));
      return DataNode(1);
    }
  }
  HANDLE_EXPR(is_disabled, IsDisabled())
  HANDLE_EXPR(num_users, NumUsers())
  HANDLE_EXPR(num_open_slots, NumOpenSlots())
  HANDLE_EXPR(is_local, IsLocal())
  HANDLE_EXPR(is_in_game, IsInGame())
  HANDLE_EXPR(is_joining, IsJoining())
  HANDLE_EXPR(has_user, HasUser(dynamic_cast<User*>(_msg->GetObj(2))))
  HANDLE_EXPR(is_busy, IsBusy())
  HANDLE_ACTION(remove_local_user, RemoveLocalUser(dynamic_cast<LocalUser*>(_msg->GetObj(2))))
  HANDLE_ACTION(add_local_user, AddLocalUser(dynamic_cast<LocalUser*>(_msg->GetObj(2))))
  HANDLE_ACTION(end_game, EndGame(_msg->Int(2), false))
  HANDLE_ACTION(set_invites_allowed, SetInvitesAllowed(_msg->Int(2) != 0))
  HANDLE_ACTION(disconnect, Disconnect())
  HANDLE_SUPERCLASS(Cvn::Object)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(RVSession)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
