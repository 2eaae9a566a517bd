// AllocationCounter: how many times the calling thread called the global operator new while the
// counter lived (the test program replaces the global operator new to count).
#pragma once

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  long Count() const;
  // Whether this program's operator new is the counting one.
  static bool Counts();

 private:
  long mStart;
};
