// QuazalSession: the kit's session made, watched and ended; the callback's record.
#include "online/QuazalSession.h"

#include <chrono>
#include <memory>
#include <thread>

#include "online/NetMessenger.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"

namespace {
// The termination under way, at most one.
std::unique_ptr<netkit::CallContext> gTermination;
}  // namespace

void NetZCallback::CallMethod(const netkit::Operation& op) {
  // This runs on the network thread while the Take methods run on the main thread, so both records
  // are touched only under the lock.
  std::lock_guard<std::mutex> lock(mLock);
  if (op.type == netkit::Operation::kChangeMaster) {
    mHostLeft = true;
  } else if (op.type == netkit::Operation::kRemoveFromStore) {
    mClientsLeft.push_back(int(op.station));
  }
}

bool NetZCallback::TakeHostLeft() {
  std::lock_guard<std::mutex> lock(mLock);
  bool left = mHostLeft;
  mHostLeft = false;
  return left;
}

bool NetZCallback::TakeClientsLeft(std::vector<int>& out) {
  std::lock_guard<std::mutex> lock(mLock);
  bool any = !mClientsLeft.empty();
  // The stations go after whatever the caller already holds in out; clearing the record afterwards
  // means each departure is reported once.
  out.insert(out.end(), mClientsLeft.begin(), mClientsLeft.end());
  mClientsLeft.clear();
  return any;
}

netkit::Kit* QuazalSession::GetKit() { return TheNetMessenger.GetKit(); }

QuazalSession::QuazalSession(bool host) {
  // The kit's termination takes at most its own bound (500 ms).
  while (StillDeleting()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Poll();
  }
  netkit::Kit* kit = GetKit();
  // With no kit the object stays inert: no callback is registered and no session is made.
  if (!kit) return;
  kit->AddOperationCallback(&mCallback);
  if (host && !kit->CreateSession()) {
    TheDebug.Notify(kNoticeNet, "this console's session of the kit could not be created");
  }
}

QuazalSession::~QuazalSession() {
  netkit::Kit* kit = GetKit();
  if (kit) {
    // mCallback is a member and dies with this object, so the kit must let go of it first.
    kit->RemoveOperationCallback(&mCallback);
    if (kit->InSession() || kit->StillDeleting()) {
      KillSession();
      // The context is kept outside the object because the termination goes on after the
      // destructor returns; until Poll drops it, the next constructor waits.
      gTermination = std::make_unique<netkit::CallContext>();
      kit->TerminateSession(gTermination.get());
    } else {
      kit->CancelJoinSession();
    }
  }
  TheNetMessenger.FlushMessages();
}

void QuazalSession::Poll() {
  if (gTermination && gTermination->GetState() != netkit::CallContext::kCallInProgress) gTermination.reset();
}

bool QuazalSession::StillDeleting() {
  // Polling first keeps a termination that has just ended from being reported as still running.
  Poll();
  return gTermination != nullptr;
}

void QuazalSession::KillSession() { gTermination.reset(); }

void QuazalSession::CancelJoinSession() {
  if (netkit::Kit* kit = GetKit()) kit->CancelJoinSession();
}
