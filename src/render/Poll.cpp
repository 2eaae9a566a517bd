// RndPollable: the type's handlers at entry and exit, and the messages that run the three steps.
#include "render/Poll.h"

#include "script/Msg.h"

// The messages are built once and kept for the whole run.
void RndPollable::Enter() {
  static Message& sEnter = *new Message(Symbol("enter"));
  HandleType(sEnter);
}

void RndPollable::Exit() {
  static Message& sExit = *new Message(Symbol("exit"));
  HandleType(sExit);
}

BEGIN_HANDLERS(RndPollable)
  HANDLE_ACTION(enter, Enter())
  HANDLE_ACTION(poll, Poll())
  HANDLE_ACTION(exit, Exit())
END_HANDLERS

BEGIN_PROPSYNCS(RndPollable)
END_PROPSYNCS
