// ShellNet: the synchroniser's start and end through the online layer's maker.
#include "frontend/shell/ShellNet.h"

#include "frontend/SkyhallOpCompleteMsg.h"

// Guards the shell's calls to online play: the table starts with null pointers, and the functions
// that call through it test the entry first. An empty entry means a failed reply, no action or the
// answer no, so callers need no test of their own. The table must be filled before NetSync::Init,
// which takes its maker from it.
NetSync* TheNetSync = nullptr;
ShellNetServices TheShellNetServices;

namespace {
// The reply is handled inside the submitting call, so the receiver hears of the failure before
// that call returns.
void FailAtOnce(Cvn::Object* receiver, int id) {
  if (!receiver) return;
  SkyhallOpCompleteMsg msg(false, 0, DataNode(id));
  receiver->Handle(msg, false);
}
}  // namespace

void SkyhallSubmitScore(Symbol song, ScoreType type, int difficulty, int score, int totalScore, int pad,
                        int numPlayers, Cvn::Object* receiver) {
  if (!TheShellNetServices.submitPlayerScore) return FailAtOnce(receiver, 0);
  TheShellNetServices.submitPlayerScore(song, type, difficulty, score, totalScore, pad, numPlayers, receiver);
}

void SkyhallUpdateHardCoreStatus(Profile* profile, int id, int status, Cvn::Object* receiver) {
  if (!TheShellNetServices.updatePlayerHardCoreStatus) return FailAtOnce(receiver, id);
  TheShellNetServices.updatePlayerHardCoreStatus(profile, id, status, receiver);
}

void SkyhallCancelCalls(Cvn::Object* receiver) {
  if (TheShellNetServices.cancelOutstandingCalls) TheShellNetServices.cancelOutstandingCalls(receiver);
}

bool SkyhallConnected() { return TheShellNetServices.isSkyhallConnected && TheShellNetServices.isSkyhallConnected(); }

void NetSync::Init() {
  if (!TheNetSync && TheShellNetServices.makeNetSync) TheNetSync = TheShellNetServices.makeNetSync();
}

// The pointer is cleared so that a later Init can make a new synchroniser.
void NetSync::Terminate() {
  delete TheNetSync;
  TheNetSync = nullptr;
}

BEGIN_HANDLERS(NetSync)
END_HANDLERS

BEGIN_PROPSYNCS(NetSync)
END_PROPSYNCS
