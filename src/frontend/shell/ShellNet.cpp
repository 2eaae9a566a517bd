// ShellNet: the synchroniser's start and end through the online layer's maker.
#include "frontend/shell/ShellNet.h"

NetSync* TheNetSync = nullptr;
ShellNetServices TheShellNetServices;

void NetSync::Init() {
  if (!TheNetSync && TheShellNetServices.makeNetSync) TheNetSync = TheShellNetServices.makeNetSync();
}

void NetSync::Terminate() {
  delete TheNetSync;
  TheNetSync = nullptr;
}

BEGIN_HANDLERS(NetSync)
END_HANDLERS

BEGIN_PROPSYNCS(NetSync)
END_PROPSYNCS
