// Debug: the engine's debug stream, notifications, failures and the orderly exit.
#pragma once

#include <vector>

#include "util/TextStream.h"

class Debug : public TextStream {
 public:
  typedef void ModalCallbackFunc(bool& fail, char* msg, bool wait);
  typedef void ExitCallbackFunc();

  Debug();
  void Init();
  void Print(const char* text) override;
  void Notify(const char* msg);
  void Fail(const char* msg);
  void Exit(int status, bool endProcess);
  void Poll();

  ModalCallbackFunc* SetModalCallback(ModalCallbackFunc* func);
  void AddExitCallback(ExitCallbackFunc* func) { mExitCallbacks.push_back(func); }
  void RemoveExitCallback(ExitCallbackFunc* func);
  void AddFailCallback(ExitCallbackFunc* func) { mFailCallbacks.push_back(func); }

  bool Exiting() const { return mExiting; }

 private:
  void Modal(bool& fail, const char* msg);

  bool mFailing;
  bool mExiting;
  ModalCallbackFunc* mModalCallback;
  std::vector<ExitCallbackFunc*> mFailCallbacks;
  std::vector<ExitCallbackFunc*> mExitCallbacks;
};

extern Debug TheDebug;
