// ContextWrapper: the calls' completion, the time-out, and the friends-list job.
#include "online/ContextWrapper.h"

#include <algorithm>
#include <string>

#include "gameplay/ProfileMgr.h"
#include "online/Invitations.h"
#include "online/Server.h"
#include "online/SkyhallGateway.h"

// ---- A context ----------------------------------------------------------------------------------

void ContextWrapper::SetCallbackObject(Cvn::Object* caller, Updatable* result, bool ownsResult, int id) {
  // Prepares the wrapper for one call: a fresh kit context and a stopwatch started from zero,
  // against which Poll measures the time-out. With ownsResult the wrapper deletes the result in
  // Reset.
  mCaller = caller;
  mResult = result;
  mOwnsResult = ownsResult;
  mID = id;
  if (result) result->SetWrapper(this);
  mContext = std::make_unique<netkit::CallContext>();
  mStopwatch.Reset();
  mStopwatch.Start();
}

void ContextWrapper::Reset() {
  mContext.reset();
  mCaller = nullptr;
  // The result may outlive the wrapper's use when it is not owned, so its link back is cut before
  // the wrapper serves another call.
  if (mResult) mResult->SetWrapper(nullptr);
  if (mOwnsResult) delete mResult;
  mResult = nullptr;
  mOwnsResult = false;
}

// Does not release the context; the callers follow it with Reset.
void ContextWrapper::Tell(bool success, int error) {
  if (mCaller) {
    SkyhallOpCompleteMsg msg(success, error, DataNode(mID));
    mCaller->Handle(msg, false);
  }
}

// To be called with the kit's answer right after a call is made. An accepted call is left to Poll.
void ContextWrapper::Issued(bool sent) {
  if (sent || !mContext) return;
  // A call the kit would not take never completes: it fails now, so the caller is not left
  // waiting and the context goes back to the pool.
  Tell(false, kErrorFailed);
  Reset();
}

// Turns the kit's state into one message to the caller and then frees the wrapper. A call still in
// progress past the time-out logs out and fails all outstanding calls, not just this one.
void ContextWrapper::Poll() {
  if (!mContext) return;
  switch (mContext->GetState()) {
    case netkit::CallContext::kAvailable:
      break;
    case netkit::CallContext::kCallInProgress:
      if (mStopwatch.SplitMs() > kContextTimeoutPeriodMs) {
        Skyhall.ForceLogout();
        Skyhall.FailAllOutstandingCalls();
      }
      break;
    case netkit::CallContext::kCallSuccess: {
      Cvn::Object* caller = mCaller;
      if (caller) {
        SkyhallOpCompleteMsg msg(true, kErrorFailed, DataNode(mID));
        // The result is updated before the caller hears of it, so the handler can read it; Reset
        // comes last, because it may delete that result.
        if (mResult) mResult->Update(&msg);
        caller->Handle(msg, false);
      }
      Reset();
      break;
    }
    case netkit::CallContext::kCallFailure:
    case netkit::CallContext::kCallCancelled:
      Tell(false, kErrorFailed);
      Reset();
      break;
  }
}

// ---- The pool -----------------------------------------------------------------------------------

ContextWrapper* ContextWrapperPool::NewContextWrapper(Cvn::Object* caller, Updatable* result, bool ownsResult, int id) {
  // Takes the first free wrapper. With none free, the caller's handler runs with kErrorNoContext
  // before this returns null, and an owned result is deleted, so the caller must not use it
  // afterwards.
  for (ContextWrapper& c : mContexts) {
    if (c.InUse()) continue;
    c.SetCallbackObject(caller, result, ownsResult, id);
    return &c;
  }
  if (caller) {
    SkyhallOpCompleteMsg msg(false, ContextWrapper::kErrorNoContext, DataNode(id));
    caller->Handle(msg, false);
  }
  if (ownsResult) delete result;
  return nullptr;
}

// The caller gets no message, which suits an object being destroyed.
void ContextWrapperPool::CancelOutstandingContexts(Cvn::Object* caller) {
  for (ContextWrapper& c : mContexts) {
    if (c.InUse() && c.GetCallbackObject() == caller) c.Reset();
  }
}

void ContextWrapperPool::FailAllContexts() {
  for (ContextWrapper& c : mContexts) {
    if (!c.InUse()) continue;
    if (Cvn::Object* caller = c.GetCallbackObject()) {
      SkyhallOpCompleteMsg msg(false, ContextWrapper::kErrorFailed, DataNode(c.GetID()));
      // The caller is fetched and the message built before Reset forgets them; the handler then
      // runs with this wrapper already released.
      c.Reset();
      caller->Handle(msg, false);
    } else {
      c.Reset();
    }
  }
}

void ContextWrapperPool::Poll() {
  for (ContextWrapper& c : mContexts) {
    if (c.InUse()) c.Poll();
  }
}

int ContextWrapperPool::InUse() const {
  int n = 0;
  for (const ContextWrapper& c : mContexts) n += c.InUse();
  return n;
}

// ---- Jobs ---------------------------------------------------------------------------------------

ContextWrapper* SkyhallJob::NewContextWrapper(Cvn::Object* caller) {
  // No result object is attached: the job's answer arrives through its own members.
  return Skyhall.NewContextWrapper(caller, nullptr, false, -1);
}

TWLeaderboardsClient* SkyhallJob::GetLeaderboardsClient() { return Skyhall.GetLeaderboardsClient(); }

UpdateFriendsListJob::UpdateFriendsListJob(int pad) : mPad(pad) {}

// The enumeration and the upload both work with this job's members, so both are called off before
// the friends are deleted.
UpdateFriendsListJob::~UpdateFriendsListJob() {
  TheInvitations.ForgetCaller(this);
  Skyhall.CancelOutstandingCalls(this);
  for (Friend* f : mFriends) delete f;
}

// The state is set before asking, so an answer that comes during the call is not overwritten by
// kEnumerating.
void UpdateFriendsListJob::Start() {
  mState = kEnumerating;
  // Nothing asked (no server, or another enumeration runs): nothing to wait for.
  if (!TheInvitations.EnumerateFriends(0, mFriends, this)) mState = kFinished;
}

void UpdateFriendsListJob::Cancel(Cvn::Object*) {
  TheInvitations.ForgetCaller(this);
  Skyhall.CancelOutstandingCalls(this);
}

unsigned UpdateFriendsListJob::FriendsListToken(const std::vector<Friend*>& friends) {
  if (friends.empty()) return 0;
  // One 64-bit FNV-1a over the sorted names, each ended by a NUL, so the order does not matter,
  // every repeat counts, and "ab"+"c" differs from "a"+"bc"; folded to the profile's 32 bits.
  std::vector<std::string> names;
  names.reserve(friends.size());
  for (const Friend* f : friends) names.emplace_back(f->mName.c_str());
  // Sorting copies of the names leaves the friends' own order alone.
  std::sort(names.begin(), names.end());
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
  for (const std::string& n : names) {
    for (char c : n) mix(uint8_t(c));
    mix(0);
  }
  // The high half is folded into the low one. Zero is kept for an empty list, so a hash that folds
  // to 0 becomes 1.
  uint32_t token = uint32_t(h ^ (h >> 32));
  return token ? token : 1;
}

unsigned UpdateFriendsListJob::GetFriendsListToken() { return mToken = FriendsListToken(mFriends); }

// Uploads the list only if its token differs from the one stored in the profile. An empty list has
// token 0, so with 0 stored nothing is sent. Every other unmet condition finishes the job as well.
DataNode UpdateFriendsListJob::OnFriendsEnumerated(DataArray* msg) {
  TWLeaderboardsClient* client = GetLeaderboardsClient();
  GetFriendsListToken();
  Profile* profile = nullptr;
  unsigned stored = 0;
  if (TheProfileMgr && !TheProfileMgr->GetAll().empty()) {
    profile = TheProfileMgr->GetProfileFromPad(mPad);
    if (profile) stored = profile->GetUploadFriendsToken();
  }
  bool success = msg->Int(2) != 0;
  if (success && client && profile && profile->HasValidSaveData() && profile->IsValid() && mToken != stored) {
    // Must precede the request for a context: a full pool calls OnUploaded at once, and its
    // kFinished has to stand.
    mState = kUploading;
    uint32_t pid = TheServer->GetPlayerID(mPad);
    mPlatformIds.clear();
    for (const Friend* f : mFriends) mPlatformIds.push_back(TWPlatformGuid{f->mName.c_str(), 0});
    ContextWrapper* c = NewContextWrapper(this);
    if (!c) return DataNode(1);  // the pool's failure has finished the job
    // The ids and the answer flag are members, so they live on while the call runs; a refused call
    // also ends in OnUploaded.
    c->Issued(client->CallUpdateFriendList(c->GetContext(), pid, mPlatformIds, &mUploadOk));
  } else {
    mState = kFinished;
  }
  return DataNode(1);
}

DataNode UpdateFriendsListJob::OnUploaded(DataArray* msg) {
  // The service's answer counts: a refused list is sent again next time.
  bool success = msg->Int(2) != 0 && mUploadOk;
  // The token is stored only after an accepted upload, so the same list is skipped next time. The
  // profile is looked up anew, since it may have changed during the call.
  if (success && TheProfileMgr) {
    Profile* profile = TheProfileMgr->GetProfileFromPad(mPad);
    if (profile && profile->HasValidSaveData()) profile->SetUploadFriendsToken(mToken);
  }
  mState = kFinished;
  return DataNode(1);
}

BEGIN_HANDLERS(UpdateFriendsListJob)
  HANDLE(invitations_op_complete, OnFriendsEnumerated)
  HANDLE(sky_hall_op_complete_msg, OnUploaded)
END_HANDLERS

BEGIN_PROPSYNCS(UpdateFriendsListJob)
END_PROPSYNCS
