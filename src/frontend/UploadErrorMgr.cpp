// UploadErrorMgr: the errors shown since the session last became ready.
#include "frontend/UploadErrorMgr.h"

#include "gameplay/NetSession.h"
#include "script/PropSync.h"

// Filters repeated upload errors through a set of keys that is emptied whenever the network
// session reports ready.
UploadErrorMgr* TheUploadErrorMgr = nullptr;

void UploadErrorMgr::Init() {
  if (TheUploadErrorMgr) return;
  TheUploadErrorMgr = new UploadErrorMgr;
  // The session has to exist by now: a second Init returns at the top and would not subscribe.
  if (TheNetSession) TheNetSession->AddSink(TheUploadErrorMgr, Symbol("session_ready"));
}

void UploadErrorMgr::Terminate() {
  if (!TheUploadErrorMgr) return;
  if (TheNetSession) TheNetSession->RemoveSink(TheUploadErrorMgr);
  delete TheUploadErrorMgr;
  TheUploadErrorMgr = nullptr;
}

std::string UploadErrorMgr::MakeErrorKey(int code, const char* name) {
  return std::to_string(code) + "_" + (name ? name : "");
}

bool UploadErrorMgr::ShouldDisplayUploadError(int code, const char* name) {
  // Both early returns skip the set, so an error shown without a session can still be shown once
  // within one.
  if (AlwaysShowError(code)) return true;
  if (!TheNetSession || TheNetSession->IsDisabled()) return true;
  // The insert succeeds only for a new key: code 5 with name "x" gives "5_x", true the first time
  // and false after.
  return mShown.insert(MakeErrorKey(code, name)).second;
}

DataNode UploadErrorMgr::OnSessionReady(DataArray*) {
  mShown.clear();
  return DataNode(kDataUnhandled, 0);
}

BEGIN_HANDLERS(UploadErrorMgr)
  {
    OBJ_NAME_MATCHES(session_ready) { return OnSessionReady(_msg); }
  }
END_HANDLERS

BEGIN_PROPSYNCS(UploadErrorMgr)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
