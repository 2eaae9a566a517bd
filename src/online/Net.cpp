// Net: the local session's start, poll and end.
#include "online/Net.h"

#include "frontend/shell/ShellNet.h"
#include "online/LocalSession.h"
#include "online/LockStepMgr.h"
#include "online/ScreenSync.h"
#include "online/SkyhallGateway.h"
#include "platform/Debug.h"
#include "util/ServiceLog.h"

Net TheNet;

namespace {
void NetTerminate() { TheNet.Terminate(); }

bool LoginMandatory() { return Skyhall.IsLoginMandatory(); }
void ForceLogout() { Skyhall.ForceLogout(); }

// What the front-end shell asks of online play, for the UI's start-up to come.
void InstallShellServices() {
  ShellNetServices& s = TheShellNetServices;
  s.makeNetSync = ScreenSync::Make;
  s.lockStepInit = LockStepMgr::Init;
  s.isLoginMandatory = LoginMandatory;
  s.forceLogout = ForceLogout;
}
}  // namespace

void Net::Init() {
  ServiceLog("Net::Init");
  if (mSession) return;
  mSession = new LocalSession;
  mSession->Init();
  mSessionMgr = new LocalSessionMgr;
  TheNetSession = mSession;
  TheSessionMgr = mSessionMgr;
  InstallShellServices();
  TheDebug.AddExitCallback(NetTerminate);
}

void Net::Poll() {
  ServiceLog("Net::Poll");
  if (mSession) mSession->Poll();
}

void Net::Terminate() {
  TheDebug.RemoveExitCallback(NetTerminate);
  TheShellNetServices = ShellNetServices();
  if (TheNetSession == mSession) TheNetSession = nullptr;
  if (TheSessionMgr == mSessionMgr) TheSessionMgr = nullptr;
  delete mSession;
  delete mSessionMgr;
  mSession = nullptr;
  mSessionMgr = nullptr;
}
