// SessionSearcher and RVSessionSearcher: searches and invitations.
#include "online/SessionSearcher.h"

#include <algorithm>

#include "online/CorvaneGathering.h"
#include "online/MatchmakingSettings.h"
#include "online/Net.h"
#include "online/NetGameData.h"
#include "online/Server.h"
#include "platform/PlatformMgr.h"
#include "script/Dir.h"

namespace {

// Runs searches for sessions and lookups of accepted invitations, both as remote calls that Poll
// watches. StartSearching drops the old results and sends the find; Poll turns the gatherings
// found into results and calls StopSearching, which sorts them for GetNextResult to hand out. An
// invitation passes through OnInviteAccepted to Poll, which fills mLastInviteResult and exports
// the outcome. AllocateNetSearchResults has to run first, since without that object an invitation
// counts as not found.
const char* const kInviteAccepted = "invite_accepted";

// A state other than these three counts as not ended, so Poll leaves such a context alone.
bool CallEnded(const netkit::CallContext* ctx) {
  netkit::CallContext::State s = ctx->GetState();
  return s == netkit::CallContext::kCallSuccess || s == netkit::CallContext::kCallFailure ||
         s == netkit::CallContext::kCallCancelled;
}

bool LocalNetworkPlay() {
  NetGameData* data = TheNet.GetGameData();
  return data && data->IsLocalNetwork();
}

}  // namespace

SessionSearcher::SessionSearcher() {
  SetName("session_searcher", ObjectDir::sMainDir);
  ThePlatformMgr.AddSink(this, Symbol(kInviteAccepted));
}

SessionSearcher::~SessionSearcher() {
  ThePlatformMgr.RemoveSink(this, Symbol(kInviteAccepted));
  DeleteResults();
}

SessionSearcher* SessionSearcher::New() { return new RVSessionSearcher; }

void SessionSearcher::AllocateNetSearchResults() { mLastInviteResult.reset(NetSearchResult::New()); }

// The list owns its raw pointers, so results handed out earlier by GetNextResult are dangling
// after this. The cursor goes back with them.
void SessionSearcher::DeleteResults() {
  for (NetSearchResult* r : mResults) delete r;
  mResults.clear();
  mNextResult = 0;
}

void SessionSearcher::StartSearching(User*, const SearchSettings&) {
  DeleteResults();
  mSearching = true;
}

void SessionSearcher::StopSearching() {
  static const Symbol kSearchFinished("search_finished");
  mSearching = false;
  mNextResult = 0;
  // Ascending and stable: results with 3, 1 and 3 open slots come out as the 1, then the two 3s in
  // the order they were found.
  std::stable_sort(mResults.begin(), mResults.end(), [](const NetSearchResult* a, const NetSearchResult* b) {
    return a->GetOpenSlots() < b->GetOpenSlots();
  });
  // Sent last, so a sink that asks for results while handling it gets them sorted and from the
  // first.
  Handle(Message(kSearchFinished), false);
}

NetSearchResult* SessionSearcher::GetNextResult() {
  if (mNextResult >= int(mResults.size())) return nullptr;
  return mResults[size_t(mNextResult++)];
}

void SessionSearcher::UpdateSearchList(NetSearchResult* result) {
  if (result) mResults.push_back(result);
}

// In invite_accepted the gathering's id is node 3 of the message; a shorter message counts as id
// 0.
BEGIN_HANDLERS(SessionSearcher)
  HANDLE_ACTION(stop_searching, StopSearching())
  HANDLE_EXPR(get_next_result, static_cast<Cvn::Object*>(GetNextResult()))
  HANDLE_EXPR(get_last_invite_result, static_cast<Cvn::Object*>(mLastInviteResult.get()))
  HANDLE_EXPR(invite_accepted, OnInviteAccepted(_msg->Size() > 3 ? _msg->Int(3) : 0) ? 1 : 0)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(SessionSearcher)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- RVSessionSearcher --------------------------------------------------------------------------

RVSessionSearcher::RVSessionSearcher() {}

RVSessionSearcher::~RVSessionSearcher() {
  // The calls go first: a late answer must not reach the lists.
  mSearchCall.reset();
  mInviteCall.reset();
  mInviteGathering.Reset();
  mFound.clear();
}

void RVSessionSearcher::StartSearching(User* user, const SearchSettings& settings) {
  SessionSearcher::StartSearching(user, settings);
  if (LocalNetworkPlay()) return;
  mSearchCall = std::make_unique<netkit::CallContext>();
  mSearchRefused = false;
  mQuery.queryID = settings.GetQueryID();
  mQuery.gameMode = settings.GetModeNumber();
  mQuery.ranked = settings.GetRanked();
  mQuery.customValues.clear();
  for (int i = 0; i < settings.NumCustomSettings(); i++) mQuery.customValues.push_back(settings.GetCustomValue(i));
  mQuery.offset = 0xFFFFFFFFu;
  mQuery.size = 8;
  if (!TheServer->IsConnected()) return;
  CustomMatchMakingClient* client = TheServer->GetCustomMatchMakingClient();
  // A refused find does not end the search here. The flag leaves that to the next Poll, so
  // "search_finished" does not come from inside StartSearching.
  mSearchRefused = !client || !client->CustomFind(mSearchCall.get(), mQuery, &mFound);
}

void RVSessionSearcher::StopSearching() {
  SessionSearcher::StopSearching();
  mSearchCall.reset();
  mSearchRefused = false;
}

// False has two forms: without a connection nothing is exported, while a lookup that could not be
// sent is reported as not found at once. After true the outcome comes from Poll.
bool RVSessionSearcher::OnInviteAccepted(int gathering) {
  if (!TheServer->IsConnected()) return false;
  mInviteCall = std::make_unique<netkit::CallContext>();
  mInviteGathering.Reset();
  netkit::MatchMakingClient* client = TheServer->GetMatchMakingClient();
  if (!client || !client->FindByID(mInviteCall.get(), uint32_t(gathering), &mInviteGathering)) {
    // Not found, at once.
    mInviteCall.reset();
    Export(Message(Symbol(kInviteAccepted), 0, 0, 1), false);
    return false;
  }
  return true;
}

void RVSessionSearcher::Poll() {
  // The refusal is tested first, since in that case the context carries no call whose state could
  // end the search.
  if (mSearchCall && (mSearchRefused || CallEnded(mSearchCall.get()))) {
    if (!mSearchRefused && mSearchCall->GetState() == netkit::CallContext::kCallSuccess) {
      for (netkit::GatheringHolder& h : mFound) {
        std::unique_ptr<NetSearchResult> result(NetSearchResult::New());
        // The list takes the result only when the gathering could be converted; otherwise the
        // unique_ptr frees it.
        if (ResultFromGathering(h.Get(), *result)) UpdateSearchList(result.release());
      }
    }
    mFound.clear();
    mSearchCall.reset();
    // Comes after the list is filled, because this call sorts the results and announces them.
    StopSearching();
  }
  if (mInviteCall && CallEnded(mInviteCall.get())) {
    // Success takes all three: the call succeeded, there is an object to fill, and the gathering
    // converted into it.
    bool found = mInviteCall->GetState() == netkit::CallContext::kCallSuccess && mLastInviteResult &&
                 ResultFromGathering(mInviteGathering.Get(), *mLastInviteResult);
    // Dropped before the export, so a sink that starts another lookup while handling the message
    // keeps its new context.
    mInviteCall.reset();
    Export(Message(Symbol(kInviteAccepted), 0, 0, found ? 0 : 1), false);
  }
}
