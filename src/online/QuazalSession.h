// QuazalSession: this console's session of the kit, as the network session holds it. Made as the
// host, it creates the kit's session (this station the master); made as a client, it waits for
// the join job to join the host's. Deleting it starts the kit's termination, which Poll finishes;
// no new one is made until it has. NetZCallback records, on the network thread, what the kit saw
// (the stations that left, this station made master) for the main thread to read.
#pragma once

#include <mutex>
#include <vector>

#include "sdk/netkit/NetKit.h"

class NetZCallback : public netkit::OperationCallback {
 public:
  static constexpr int kPriority = 1000;
  // On the network thread, inside the kit's dispatch.
  void CallMethod(const netkit::Operation& op) override;
  // Read and cleared, under the lock.
  bool TakeHostLeft();
  bool TakeClientsLeft(std::vector<int>& out);

 private:
  std::mutex mLock;
  bool mHostLeft = false;
  std::vector<int> mClientsLeft;
};

class QuazalSession {
 public:
  explicit QuazalSession(bool host);
  ~QuazalSession();
  QuazalSession(const QuazalSession&) = delete;
  QuazalSession& operator=(const QuazalSession&) = delete;

  // Reads and clears the callback's record.
  bool HasHostLeft() { return mCallback.TakeHostLeft(); }
  bool HaveClientsLeft(std::vector<int>& out) { return mCallback.TakeClientsLeft(out); }

  // Ends a termination that has finished.
  static void Poll();
  static bool StillDeleting();
  // Ends a termination at once, without waiting.
  static void KillSession();
  // Abandons a join under way.
  static void CancelJoinSession();
  // This console's station of the kit, null before the network root starts.
  static netkit::Kit* GetKit();

 private:
  NetZCallback mCallback;
};
