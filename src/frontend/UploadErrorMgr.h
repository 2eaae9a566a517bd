// UploadErrorMgr: which of the online service's upload errors the player is shown. Each error (its
// code and name, the key "%d_%s") once per network session, code 1 every time, and every error
// while there is no network session. TheUploadErrorMgr lives for the whole run.
#pragma once

#include <set>
#include <string>

#include "script/Object.h"

class UploadErrorMgr : public virtual Cvn::Object {
  OBJ_CLASS_NAME(UploadErrorMgr)

 public:
  // Makes TheUploadErrorMgr and subscribes it to the network session's "session_ready".
  static void Init();
  static void Terminate();

  bool ShouldDisplayUploadError(int code, const char* name);
  static bool AlwaysShowError(int code) { return code == 1; }
  static std::string MakeErrorKey(int code, const char* name);
  // The session became ready: every error may be shown once more.
  DataNode OnSessionReady(DataArray* msg);

 private:
  std::set<std::string> mShown;
};

extern UploadErrorMgr* TheUploadErrorMgr;
