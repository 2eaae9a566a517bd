// ProcCounter: spreads periodic renderer work over consecutive frames. Asked once a frame, it
// answers which of the three work bits (1, 2, 4) are due: all of them once, then 1, 6, 1, 6 …
// on the two-frame cycle or 1, 4, 2 … on the three-frame one. What each bit stands for is the
// renderer's and its back-end's to decide.
#pragma once

class ProcCounter {
 public:
  ProcCounter() : mProcAndLock(false), mCount(0), mEvenOddDisabled(false), mTriFrameRendering(false) {}

  // On: one full pass, then nothing until unlocked or reset.
  void SetProcAndLock(bool on) {
    mProcAndLock = on;
    mCount = -1;
  }
  bool ProcAndLock() const { return mProcAndLock; }
  // While disabled every frame does everything; disabling restarts the cycle with a full pass.
  void SetEvenOddDisabled(bool off);
  bool EvenOddDisabled() const { return mEvenOddDisabled; }
  void SetTriFrameRendering(bool on) { mTriFrameRendering = on; }
  bool TriFrameRendering() const { return mTriFrameRendering; }
  // The next frame's full pass.
  void Reset() { mCount = -1; }
  // This frame's mask of due work.
  int ProcCommands();

 private:
  bool mProcAndLock;
  int mCount;  // the place in the cycle; -1: the next call does everything
  bool mEvenOddDisabled;
  bool mTriFrameRendering;
};
