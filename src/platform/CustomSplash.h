// CustomSplash: the boot splash, shown before any engine system exists, with its disc-error thread.
#pragma once

#include "sdk/os/OS.h"

class CustomSplash {
 public:
  CustomSplash();
  ~CustomSplash();

  void Init();
  void SetMainThread(OSThreadId thread) { mMainThread = thread; }
  void Show();
  void EndShow();
  void StartDiscErrorThread(bool drawLoading);
  void EndDiscErrorThread();

 private:
  OSThreadId mMainThread;
  bool mThreadRunning;
};
