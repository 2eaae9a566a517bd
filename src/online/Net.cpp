// Net: the local session's start, poll and end.
#include "online/Net.h"

#include "online/LocalSession.h"
#include "platform/Debug.h"
#include "util/ServiceLog.h"

Net TheNet;

namespace {
void NetTerminate() { TheNet.Terminate(); }
}  // namespace

void Net::Init() {
  ServiceLog("Net::Init");
  if (mSession) return;
  mSession = new LocalSession;
  mSession->Init();
  mSessionMgr = new LocalSessionMgr;
  TheNetSession = mSession;
  TheSessionMgr = mSessionMgr;
  TheDebug.AddExitCallback(NetTerminate);
}

void Net::Poll() {
  ServiceLog("Net::Poll");
  if (mSession) mSession->Poll();
}

void Net::Terminate() {
  TheDebug.RemoveExitCallback(NetTerminate);
  if (TheNetSession == mSession) TheNetSession = nullptr;
  if (TheSessionMgr == mSessionMgr) TheSessionMgr = nullptr;
  delete mSession;
  delete mSessionMgr;
  mSession = nullptr;
  mSessionMgr = nullptr;
}
