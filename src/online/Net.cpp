// Net: start-up, the frame's poll, the network thread and the end.
#include "online/Net.h"

#include "frontend/shell/OnlineEntries.h"
#include "frontend/shell/ShellNet.h"
#include "gameplay/BandUser.h"
#include "gameplay/NetSession.h"
#include "online/DataArrayMsg.h"
#include "gameplay/SyncStore.h"
#include "online/BandSessionMgr.h"
#include "online/QuazalSession.h"
#include "online/RVSession.h"
#include "online/LockStepMgr.h"
#include "online/Matchmaker.h"
#include "online/MessageBroker.h"
#include "online/NetMessenger.h"
#include "online/SessionSearcher.h"
#include "online/NetworkEmulator.h"
#include "online/Invitations.h"
#include "online/LeaderboardResults.h"
#include "online/Server.h"
#include "online/ScreenSync.h"
#include "online/SkyhallGateway.h"
#include "platform/CriticalSection.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/ObjPtr.h"
#include "sdk/netkit/NetKit.h"
#include "util/MemMgr.h"
#include "util/ServiceLog.h"

// Brings the online services up in a fixed order, polls them from the main thread once a frame and
// takes them down again, while a second thread runs the kit's scheduler. The two threads meet at
// mStop, the flag by which Terminate ends the loop. The front end reaches online play through the
// function table that InstallShellServices fills and Terminate empties. QuazalAlloc and KitFree
// are the kit's memory pair, installed before the messenger makes the kit.
Net TheNet;
LogFile NetLog("netlog-%05d.txt");
CriticalSection gCrit;

namespace {
void TerminateTheNet() {
  TheNet.Terminate();
  // The log-out's clean-up runs on a thread of its own: the program's teardown waits for it (a
  // while at most), or it would run on into freed memory.
  ThePlatformMgr.WaitConnectionThreadsIdle(3000);
}
// Both paths of QuazalAlloc end in MemAlloc, so one MemFree serves a block from either heap.
void KitFree(void* block) { MemFree(block); }

bool LoginMandatory() { return Skyhall.IsLoginMandatory(); }
void ForceLogout() { Skyhall.ForceLogout(); }
void ServerLogout() { TheServer->Logout(); }
MsgSource* InvitationsSource() { return &TheInvitations; }
void EnumerateMessages(std::vector<netkit::TextMessage*>& out, Cvn::Object* caller) {
  TheInvitations.EnumerateMessages(0, out, caller);
}
void DeleteMessage(unsigned id) { TheInvitations.DeleteMessage(id); }

// A leaderboard reply as the front end reads it: the service's rows copied into its own.
class ShellOnlineResults : public shell::OnlineResults {
 public:
  void Clear() override { mList.Clear(); }
  // Rows are appended; what the caller already holds in the vector stays.
  void GetRows(std::vector<shell::PlayerResultRow>& out) const override {
    for (const PlayerResultRow* r : mList.Rows()) out.push_back(*r);
  }
  PlayerResultList mList;
};

shell::OnlineResults* NewOnlineResults() { return new ShellOnlineResults; }

void GetMiniLeaderboard(std::vector<Profile*>& profiles, Symbol song, ScoreType type, int board, int count,
                        shell::OnlineResults* results, Cvn::Object* caller) {
  // The results must be the kind NewOnlineResults makes, since the reply is written into its
  // mList. Another kind, or null, makes the cast null and the caller is sent a failure.
  auto* r = dynamic_cast<ShellOnlineResults*>(results);
  if (!r) return SkyhallGateway::SendFailure(caller, 0, 0);
  if (profiles.size() > 1) {
    Skyhall.GetMiniLeaderboardStatsMultiUser(profiles, song, type, board, count, r->mList, caller);
  } else {
    // One profile or none comes here; an empty list passes a null profile instead of reading
    // element 0.
    Skyhall.GetMiniLeaderboardStats(profiles.empty() ? nullptr : profiles[0], song, type, board, count, r->mList,
                                    caller);
  }
}

unsigned ServerPlayerID(int pad) { return TheServer->GetPlayerID(pad); }
void SubmitScore(Symbol song, ScoreType type, int difficulty, int score, int totalScore, int pad, int numPlayers,
                 Cvn::Object* receiver) {
  // The service's rank reply is not read by the profiles' uploads.
  static InstaRankResult sRank;
  // The single pad becomes a list of one. The rank result is static because it is handed over for
  // a reply that can come after this function has returned; a local would be gone by then.
  Skyhall.SubmitPlayerScore(song, type, difficulty, score, totalScore, {pad}, numPlayers, receiver, false, sRank,
                            false);
}
// The instant rank of a set's last song: the service's reply is kept for the performer to read.
InstaRankResult gRanked;
void SubmitRankedScore(Symbol song, ScoreType type, int difficulty, int score, int totalScore,
                       const std::vector<int>& pads, int numPlayers, bool amongFriends, Cvn::Object* receiver) {
  // Emptied before the request goes out, so that RankedScoreReply does not show the previous
  // song's rank while the new reply is awaited.
  gRanked.ServiceReply().clear();
  gRanked.Clear();
  Skyhall.SubmitPlayerScore(song, type, difficulty, score, totalScore, pads, numPlayers, receiver, amongFriends,
                            gRanked, true);
}
const char* RankedScoreReply() { return gRanked.Text(); }
void UpdateHardCore(Profile* profile, int id, int status, Cvn::Object* receiver) {
  Skyhall.UpdatePlayerHardCoreStatus(profile, id, status, receiver);
}
void CancelCalls(Cvn::Object* receiver) { Skyhall.CancelOutstandingCalls(receiver); }
bool SkyhallLoggedIn() { return Skyhall.GetState() == SkyhallGateway::kConnected; }

void SendScriptToLeader(DataArray* script) {
  // Without a session manager or a leader the script is dropped silently.
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  if (!leader) return;
  DataArrayMsg msg(script);
  SendNetMsg(leader, msg, kReliablePacket);
}

Matchmaker* SessionMatchmaker() {
  // A dynamic_cast of null gives null, so one test covers both no manager at all and a manager of
  // another class.
  auto* mgr = dynamic_cast<BandSessionMgr*>(TheSessionMgr);
  return mgr ? mgr->GetMatchmakerObj() : nullptr;
}

// The session manager tells every add's end to its sinks; the matchmaking screens' add tells
// it to the one who asked, once (a slot deleted meanwhile hears nothing).
class AddResultRelay : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    // The asker is taken out and forgotten before it is called: if its handler asks for another
    // add, the new asker set there is not wiped afterwards. A result that comes with no asker
    // waiting is swallowed.
    Cvn::Object* caller = mCaller.Ptr();
    mCaller = nullptr;
    if (caller) caller->Handle(msg, false);
    return DataNode(1);
  }
  ObjPtr<Cvn::Object> mCaller{this};
};

void AddLocalUser(LocalBandUser* user, Cvn::Object* caller) {
  // Made at the first call and kept for the rest of the program. It holds one asker at a time, the
  // one of the latest call.
  static auto* sRelay = new AddResultRelay;
  auto* mgr = dynamic_cast<BandSessionMgr*>(TheSessionMgr);
  if (!mgr) {
    // With no manager there will be no result to relay, so the asker gets one at once, with zeros,
    // and is not left waiting.
    if (caller) caller->Handle(Message(Symbol("add_local_user_result_msg"), 0, 0), false);
    return;
  }
  // The asker and the sink are in place before the add starts, so a result sent from within
  // AddLocalUser still finds its way.
  sRelay->mCaller = caller;
  mgr->AddSink(sRelay, Symbol("add_local_user_result_msg"));
  mgr->AddLocalUser(user);
}

// What the front-end shell asks of online play, for the UI's start-up to come.
void InstallShellServices() {
  // The lambdas capture nothing and look up the globals at each call. Their null tests matter
  // during Terminate, which clears TheSessionMgr some steps before it resets this table.
  ShellNetServices& s = TheShellNetServices;
  s.makeNetSync = ScreenSync::Make;
  s.lockStepInit = LockStepMgr::Init;
  s.sessionMgrInit = BandSessionMgr::Init;
  s.isLoginMandatory = LoginMandatory;
  s.forceLogout = ForceLogout;
  s.serverLogout = ServerLogout;
  s.invitations = InvitationsSource;
  s.newOnlineResults = NewOnlineResults;
  s.getMiniLeaderboard = GetMiniLeaderboard;
  s.isServerConnected = ServerConnected;
  s.serverPlayerID = ServerPlayerID;
  s.submitPlayerScore = SubmitScore;
  s.submitRankedScore = SubmitRankedScore;
  s.rankedScoreReply = RankedScoreReply;
  s.updatePlayerHardCoreStatus = UpdateHardCore;
  s.cancelOutstandingCalls = CancelCalls;
  s.isSkyhallConnected = SkyhallLoggedIn;
  s.enumerateMessages = EnumerateMessages;
  s.deleteMessage = DeleteMessage;
  s.sendScriptToLeader = SendScriptToLeader;
  // The matchmaking screens' matchmaker and session manager.
  s.isFinding = [] { return SessionMatchmaker() && SessionMatchmaker()->IsFinding(); };
  s.findPlayers = [](bool hostOnly, bool neverHost) {
    if (Matchmaker* mm = SessionMatchmaker()) mm->FindPlayers(hostOnly, neverHost);
  };
  s.cancelFind = [] {
    if (Matchmaker* mm = SessionMatchmaker()) mm->CancelFind();
  };
  s.updateMatchmakingSettings = [] {
    if (TheSessionMgr) TheSessionMgr->UpdateMatchmakingSettings();
  };
  s.addLocalUser = AddLocalUser;
  s.joinInvite = [] {
    SessionSearcher* searcher = TheNet.GetSearcher();
    // Without a searcher the session is still asked to join, with a null result; without a session
    // nothing happens.
    if (RVSession* session = TheNet.GetSession()) session->Join(searcher ? searcher->GetLastInviteResult() : nullptr);
  };
  s.inviteReceived = [](netkit::TextMessage& invite) { return TheInvitations.TakeReceivedInvitation(invite); };
  s.removeLocalUser = [](LocalBandUser* user) {
    if (TheSessionMgr) TheSessionMgr->RemoveLocalUser(user);
  };
  s.updateBandLeader = [] {
    if (TheSessionMgr) TheSessionMgr->UpdateBandLeader();
  };
  s.isPreservingSession = [] { return TheSessionMgr && TheSessionMgr->IsPreservingSession(); };
  s.newLockStepMgr = [](const char* name, Cvn::Object* owner) -> Cvn::Object* { return new LockStepMgr(name, owner); };
  s.startLock = [](Cvn::Object* lock) {
    // The shell holds the lock as a plain object, as newLockStepMgr returned it; null or an object
    // of another class is ignored.
    if (auto* l = dynamic_cast<LockStepMgr*>(lock)) l->StartLock();
  };
  s.respondToLock = [](Cvn::Object* lock, bool agree) {
    if (auto* l = dynamic_cast<LockStepMgr*>(lock)) l->RespondToLock(agree);
  };
}
}  // namespace

void* QuazalAlloc(size_t size) {
  // Held from the measuring to the allocation, so that another call of this hook cannot take the
  // measured block in between.
  CritSecTracker lock(&gCrit);
  int heap = MemFindHeap("server_login");
  if (heap >= 0) {
    int count = 0, total = 0, largest = 0;
    MemFreeBlockStats(heap, count, total, largest);
    // The comparison is strict: for a request of 1024 bytes a largest block of 1056 is not enough
    // and 1057 is. It is done in 64 bits so that adding 32 to a large size does not wrap.
    if (int64_t(largest) > int64_t(size) + 32) {
      MemPushHeap(heap);
      void* p = MemAlloc(int(size));
      MemPopHeap();
      return p;
    }
  }
  return MemAlloc(int(size));
}

void Net::Init() {
  ServiceLog("Net::Init");
  // The session doubles as the mark of a finished start-up: a second Init does nothing, and
  // Terminate sets it to null, so Init can run again after it.
  if (mSession) return;
  SetName("net", ObjectDir::sMainDir);
  netkit::SetUsesThreads(false);
  netkit::SetMemoryFunctions(QuazalAlloc, KitFree);
  netkit::SetSystemCheckHook(&Net::SystemCheckCallback);
  // The sync store first: its messages hold codes 0 to 2. Then the session; it registers its
  // messages, which hold codes 3 to 15.
  if (!mSyncStore) mSyncStore = new SyncStore;
  mSession = RVSession::New();
  TheServer->Init();
  mEmulator = new NetworkEmulator;
  mEmulator->SetName("emulator", ObjectDir::sMainDir);
  TheNetMessenger.Init();
  // Comes after the messenger's Init, which is where the kit is made.
  mSession->ConfigureKit();
  TheInvitations.Init();
  mSearcher = SessionSearcher::New();
  // After the searcher, which its matchmaker hears.
  mSessionMgr = new BandSessionMgr;
  TheSessionMgr = mSessionMgr;
  InstallShellServices();
  TheDebug.AddExitCallback(TerminateTheNet);
  // An earlier Terminate leaves the flag true, and the new loop would end at its first test. The
  // thread starts last, when the services above are in place.
  mStop = false;
  mThread = std::thread([this] { ThreadLoop(); });
}

void Net::ThreadLoop() {
  netkit::Scheduler* scheduler = nullptr;
  // The scheduler may not exist yet when the thread starts, so each pass looks for it until it is
  // found. The flag is tested once a pass and the waits ask for a millisecond, so a stop is
  // noticed soon.
  while (!mStop.load()) {
    if (!scheduler) {
      // A pass that finds the scheduler does not dispatch yet.
      scheduler = netkit::Scheduler::GetInstance();
      netkit::SetUsesThreads(false);
    } else {
      scheduler->Dispatch(2, 0);
    }
    // A millisecond between passes, cut short when traffic arrives.
    if (scheduler) {
      scheduler->WaitForTraffic(1);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

void Net::Poll() {
  ServiceLog("Net::Poll");
  // The messenger goes first, so the services polled after it already see what this frame's
  // messages changed.
  TheNetMessenger.Poll();
  TheInvitations.Poll();
  if (mSyncStore) mSyncStore->Poll();
  if (mSession) mSession->Poll();
  if (mSearcher) mSearcher->Poll();
  TheServer->Poll();
  if (mSessionMgr) mSessionMgr->Poll();
}

void Net::Terminate() {
  // Removed first, so that a direct call of Terminate is not followed by a second one at exit.
  TheDebug.RemoveExitCallback(TerminateTheNet);
  TheInvitations.Terminate();
  // Cleared before the delete, so that nothing reaches the dying manager through the global, and
  // only if it still names this manager: one installed by someone else stays.
  if (TheSessionMgr == mSessionMgr) TheSessionMgr = nullptr;
  // The manager goes before the searcher, the reverse of Init, because its matchmaker listens to
  // the searcher.
  delete mSessionMgr;
  mSessionMgr = nullptr;
  delete mSearcher;
  mSearcher = nullptr;
  TheServer->Terminate();
  mStop = true;
  // The thread must have ended before the messenger destroys the kit, since it dispatches the
  // kit's scheduler. Without a prior Init there is no thread and the join is skipped.
  if (mThread.joinable()) mThread.join();
  delete mEmulator;
  mEmulator = nullptr;
  TheNetMessenger.Terminate();
  TheShellNetServices = ShellNetServices();
  if (TheNetSession == mSession) TheNetSession = nullptr;
  delete mSession;
  mSession = nullptr;
  delete mSyncStore;
  mSyncStore = nullptr;
}

void Net::SetGameData(NetGameData* data) {
  mGameData = data;
  if (mSearcher) mSearcher->AllocateNetSearchResults();
}

void Net::ToggleLogging() { NetLog.SetActive(!NetLog.Active()); }

BEGIN_HANDLERS(Net)
  HANDLE_ACTION(toggle_logging, ToggleLogging())
  if (mSession) {
    // What the net object has no action for is offered to the session. An unhandled answer is not
    // returned, so the base class still gets its turn.
    DataNode r = mSession->Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Net)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
