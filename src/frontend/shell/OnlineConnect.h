// OnlineConnect: the console's connection brought up for the online screens. The platform
// manager's attempt runs first; once it succeeds the connected flag is set, and the gateway logs
// in over it by itself. Polled once a pass by its screen. A failed attempt, a refused log-in
// (which closes the connection again) or a back end that never answers is told as a failure,
// unless the caller waits on through refusals and silence within a time of its own.
// "online_connect" in the main directory serves the screens' scripts: "start", "stop", and
// "poll", which answers the state's number.
#pragma once

#include "platform/Timer.h"
#include "script/Object.h"

class OnlineConnect : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(OnlineConnect)

 public:
  enum State { kIdle = 0, kUnderWay = 1, kUp = 2, kFailed = 3 };
  // How long the connection and the log-in may take.
  static constexpr float kConnectMs = 30000.0f;
  // What a refused log-in or a silent back end does to the attempt.
  enum Refusal { kRefusalFails, kRefusalWaits };

  ~OnlineConnect() override;
  // Makes the scripts' "online_connect"; once.
  static void Init();
  // Nothing to do once logged in.
  void Start(Refusal refusal = kRefusalFails);
  void Stop();
  State Poll();
  bool UnderWay() const { return mState == kUnderWay; }

 private:
  void OnNetStartFinished(bool ok);
  // The online server logged in; without the online layer there is nothing to wait for.
  static bool LoggedIn();

  State mState = kIdle;
  Refusal mRefusal = kRefusalFails;
  bool mAwaitingNet = false;
  Timer mTimer;
};
