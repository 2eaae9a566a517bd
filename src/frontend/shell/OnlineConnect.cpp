// OnlineConnect: the platform manager's attempt, the connected flag, and the wait for the log-in.
#include "frontend/shell/OnlineConnect.h"

#include "frontend/shell/ShellNet.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Msg.h"

namespace {
// Brings the console online in two stages and reports the progress as a state. Start asks the
// platform manager for a connection and listens for its finish message; OnNetStartFinished then
// sets the connected flag, and Poll watches for the log-in, a lost connection or the time limit.
// mAwaitingNet records that the sink is registered, so whatever ends the wait can remove it.
const Symbol& NetStartFinished() {
  static const Symbol k("net_start_utility_finished");
  return k;
}
}  // namespace

OnlineConnect::~OnlineConnect() { Stop(); }

void OnlineConnect::Init() {
  static OnlineConnect* sScripts = nullptr;
  if (sScripts) return;
  sScripts = new OnlineConnect;
  sScripts->SetName("online_connect", ObjectDir::sMainDir);
}

bool OnlineConnect::LoggedIn() {
  return !TheShellNetServices.isServerConnected || TheShellNetServices.isServerConnected();
}

void OnlineConnect::Start(Refusal refusal) {
  // A repeated start neither restarts the timer nor changes the refusal rule of the attempt under
  // way.
  if (mState == kUnderWay) return;
  mRefusal = refusal;
  if (LoggedIn()) {
    mState = kUp;
    return;
  }
  mState = kUnderWay;
  mTimer.Restart();
  // Already connected, there is only the log-in left to wait for, so no sink is added.
  if (ThePlatformMgr.IsConnected()) return;
  mAwaitingNet = true;
  // The sink goes in before the attempt starts, so that a finish sent at once is still heard.
  ThePlatformMgr.AddSink(this, NetStartFinished());
  if (!ThePlatformMgr.ConnectionUnderWay()) ThePlatformMgr.InitNintendoConnection();
}

void OnlineConnect::Stop() {
  if (mAwaitingNet) ThePlatformMgr.RemoveSink(this, NetStartFinished());
  mAwaitingNet = false;
  mTimer.Stop();
  mState = kIdle;
}

void OnlineConnect::OnNetStartFinished(bool ok) {
  if (mAwaitingNet) ThePlatformMgr.RemoveSink(this, NetStartFinished());
  mAwaitingNet = false;
  if (mState != kUnderWay) return;
  if (!ok) {
    Stop();
    // Stop leaves the state idle, so the failure has to be set after it.
    mState = kFailed;
    return;
  }
  // The gateway logs in once the console is connected.
  ThePlatformMgr.SetConnected(true);
}

OnlineConnect::State OnlineConnect::Poll() {
  if (mState != kUnderWay) return mState;
  if (LoggedIn()) {
    Stop();
    mState = kUp;
    return mState;
  }
  // A refused log-in closes the connection again; a back end that never answers runs out the time.
  if (mRefusal == kRefusalFails && ((!mAwaitingNet && !ThePlatformMgr.IsConnected()) || mTimer.SplitMs() > kConnectMs)) {
    // A missing connection counts as failure only after the net attempt has finished, since until
    // then it is expected. kRefusalWaits skips both this test and the time limit.
    Stop();
    mState = kFailed;
  }
  return mState;
}

BEGIN_HANDLERS(OnlineConnect)
  HANDLE_ACTION(net_start_utility_finished, OnNetStartFinished(_msg->Size() > 2 && _msg->Evaluate(2).Type() == kDataInt && _msg->Int(2) != 0))
  HANDLE_ACTION(start, Start())
  HANDLE_ACTION(stop, Stop())
  HANDLE_EXPR(poll, int(Poll()))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(OnlineConnect)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
