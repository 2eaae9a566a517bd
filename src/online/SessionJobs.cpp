// The session's jobs over the online server's matchmaking and secure-connection clients.
#include "online/SessionJobs.h"

#include "gameplay/NetSession.h"
#include "online/NetMessenger.h"
#include "online/QuazalSession.h"
#include "online/Server.h"
#include "online/SessionData.h"
#include "script/Msg.h"
#include "sdk/netkit/Matchmaking.h"
#include "sdk/netkit/NetKit.h"

namespace {

// Runs the session's remote work as jobs that are started once and then polled. A stepped job's
// Start issues the first call on mContext, and each poll of IsFinished waits, ends the job or has
// Next issue the following call on the same context; mStep records how far it got. OnCompletion
// turns mStep into the success flag for TheNetSession, while Cancel drops the context and reports
// failure itself. The jobs at the end make a single call or do local work and have no steps.
bool Connected() { return TheServer && TheServer->IsConnected(); }

netkit::MatchMakingClient* MatchMaking() { return Connected() ? TheServer->GetMatchMakingClient() : nullptr; }

void ToOwner(Cvn::Object* owner, int done) {
  static const Symbol kUpdateFinished("update_finished");
  if (owner) owner->Handle(Message(kUpdateFinished, done), true);
}

}  // namespace

// ---- SteppedJob ---------------------------------------------------------------------------------

SteppedJob::SteppedJob() : mContext(std::make_unique<netkit::CallContext>()) {}

SteppedJob::~SteppedJob() {}

// True means no more polls, not success: after a failed call or a lost server mStep still names
// the step that was running, and OnCompletion takes everything but kSucceeded as failure. It reads
// mContext, which Cancel destroys, so a cancelled job must not be polled again.
bool SteppedJob::IsFinished() {
  if (!Connected() || mStep == kSucceeded || mStep == kFailed || !Ready()) return true;
  netkit::CallContext::State s = mContext->GetState();
  if (s == netkit::CallContext::kCallInProgress) return false;
  if (s != netkit::CallContext::kCallSuccess) return true;
  // The same context carries the next call, so the finished call's state is cleared before Next
  // hands it on.
  mContext->Reset();
  bool issued = Next();
  // Tested before issued: the last step sets kSucceeded and returns true with no call running, so
  // there is nothing left to wait for.
  if (mStep == kSucceeded) return true;
  if (!issued) {
    mStep = kFailed;
    return true;
  }
  return false;
}

// ---- MakeSessionJob -----------------------------------------------------------------------------

bool MakeSessionJob::Ready() const { return mHolder && !mHolder->Empty(); }

void MakeSessionJob::Start() {
  netkit::MatchMakingClient* mm = MatchMaking();
  // A first call that was not issued leaves kFailed, so the next poll ends the job instead of
  // reading a context without a call.
  if (!mm || !Ready() || !mm->RegisterGathering(mContext.get(), mHolder)) mStep = kFailed;
}

// Runs only after IsFinished found Ready() true, so the holder can be dereferenced. Steps go 0 to
// 1 (take part), 1 to 2 (launch), 2 to 3 (done).
bool MakeSessionJob::Next() {
  netkit::MatchMakingClient* mm = MatchMaking();
  uint32_t id = mHolder->Get()->mID;
  switch (mStep) {
    case kRegistering:
      // Stored before the next call goes out, so the session data keeps the id even if taking part
      // or launching fails.
      if (mData) mData->mGatheringID = id;
      mStep = kParticipating;
      return mm && mm->Participate(mContext.get(), id, "");
    case kParticipating:
      mStep = kLaunching;
      return mm && mm->LaunchSession(mContext.get(), id, "");
    default:
      mStep = kSucceeded;
      return true;
  }
}

void MakeSessionJob::Cancel(Cvn::Object*) {
  mContext.reset();
  if (TheNetSession) TheNetSession->OnRegisterSessionJobComplete(false);
}

void MakeSessionJob::OnCompletion(Cvn::Object*) {
  if (TheNetSession) TheNetSession->OnRegisterSessionJobComplete(mStep == kSucceeded);
}

// ---- JoinSessionJob -----------------------------------------------------------------------------

void JoinSessionJob::Start() {
  netkit::MatchMakingClient* mm = MatchMaking();
  if (!mm || !mData || !mm->Participate(mContext.get(), mData->mGatheringID, "")) mStep = kFailed;
}

// Needs no test of TheServer or mData: IsFinished has just checked the connection, and Start fails
// the job when mData is null.
bool JoinSessionJob::Next() {
  switch (mStep) {
    case kParticipating: {
      mStep = kAskingURLs;
      mURLs.clear();
      netkit::SecureConnectionClient* sc = TheServer->GetSecureConnectionClient();
      // The call fills mURLs through the pointer after this returns, which is why the list is a
      // member and not a local.
      return sc && sc->RequestURLs(mContext.get(), mData->mHostID, &mURLs);
    }
    case kAskingURLs: {
      mStep = kJoining;
      netkit::Kit* kit = TheNetMessenger.GetKit();
      // An answer without URLs leaves nowhere to join, so it fails the job although the call
      // succeeded.
      return kit && !mURLs.empty() && kit->JoinSession(mContext.get(), mURLs);
    }
    default:
      mURLs.clear();
      mStep = kSucceeded;
      return true;
  }
}

void JoinSessionJob::Cancel(Cvn::Object*) {
  // Only in this step can the kit have a join under way; it is called off while the context given
  // to it still exists.
  if (mStep == kJoining) {
    if (netkit::Kit* kit = TheNetMessenger.GetKit()) kit->CancelJoinSession();
  }
  mContext.reset();
  if (TheNetSession) TheNetSession->OnConnectSessionJobComplete(false);
}

void JoinSessionJob::OnCompletion(Cvn::Object*) {
  if (TheNetSession) TheNetSession->OnConnectSessionJobComplete(mStep == kSucceeded);
}

// ---- The others ---------------------------------------------------------------------------------

void MakeOfflineSessionJob::Cancel(Cvn::Object*) {
  if (TheNetSession) TheNetSession->OnRegisterSessionJobComplete(false);
}

void MakeOfflineSessionJob::OnCompletion(Cvn::Object*) {
  if (TheNetSession) TheNetSession->OnRegisterSessionJobComplete(true);
}

void UpdateSettingsJob::Start() {
  netkit::MatchMakingClient* mm = MatchMaking();
  if (mm && mHolder && !mHolder->Empty()) mm->UpdateGathering(mContext.get(), mHolder);
}

void UpdateSettingsJob::Cancel(Cvn::Object* owner) {
  RVJob::Cancel(owner);
  ToOwner(owner, 0);
}

void UpdateSettingsJob::OnCompletion(Cvn::Object* owner) {
  ToOwner(owner, mContext && mContext->GetState() == netkit::CallContext::kCallSuccess ? 1 : 0);
}

void ChangeSessionStateJob::Start() {
  if (netkit::MatchMakingClient* mm = MatchMaking()) mm->SetState(mContext.get(), mGathering, mState);
}

// The work is done in the poll itself. The poll that returns true has deleted the session in *mOut
// and put a new one there, so another poll after it would replace the session again. *mOut must be
// null or a session made with new.
bool MakeQuazalSessionJob::IsFinished() {
  if (QuazalSession::StillDeleting()) return false;
  delete *mOut;
  *mOut = new QuazalSession(mHost);
  return true;
}

void MakeQuazalSessionJob::OnCompletion(Cvn::Object*) {
  if (TheNetSession) TheNetSession->OnCreateSessionJobComplete();
}
