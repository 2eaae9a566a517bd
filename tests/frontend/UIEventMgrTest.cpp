// The UI event manager's queue: a dialog replaces a dialog, dialogs wait behind a transition and
// only the newest of them, the current screen's veto, the screens a running transition allows,
// and names the configuration lacks.
#include "ShellFixture.h"

#include "support/NoticeCatcher.h"

namespace {
// Keeps "event_dialog_start NAME (ARGUMENTS)" and "event_dialog_dismiss" as they are exported.
class DialogLog : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    std::string line = Cvn::MsgSelector(msg).Str();
    if (msg->Size() > 3) {
      line += std::string(" ") + msg->Node(2).LiteralArray(msg)->ForceSym(0).Str();
      DataArray* args = msg->Node(3).LiteralArray(msg);
      for (int i = 1; i < args->Size(); i++) line += std::string(" ") + args->ForceSym(i).Str();
    }
    mLines.push_back(line);
    return DataNode(0);
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(mLines);
    return out;
  }
  std::vector<std::string> mLines;
};

class UIEventTest : public ShellTest {
 protected:
  UIEventTest() {
    TheUIEventMgr->AddSink(&mLog, Symbol("event_dialog_start"));
    TheUIEventMgr->AddSink(&mLog, Symbol("event_dialog_dismiss"));
  }
  void Raise(const char* name, DataArray* args = nullptr) { TheUIEventMgr->TriggerEvent(Symbol(name), args); }
  DialogLog mLog;
};

TEST_F(UIEventTest, ADialogReplacesTheDialogShowingAndOneWithoutArgumentsGetsInitAlone) {
  Raise("alert", Message(Symbol("init"), "lost"));
  Raise("note");
  EXPECT_EQ(mLog.Take(), (std::vector<std::string>{"event_dialog_start alert init lost", "event_dialog_dismiss",
                                                   "event_dialog_start note init"}));
  EXPECT_EQ(Var("note_inits"), 0);  // no dialog panel heard it
  EXPECT_EQ(Events(), std::vector<std::string>{"note"});
  TheUIEventMgr->Handle(Message(Symbol("dismiss_event")), true);
  EXPECT_EQ(TheUIEventMgr->Handle(Message(Symbol("current_event")), true).Sym(), Symbol());
  EXPECT_EQ(mLog.Take(), std::vector<std::string>{"event_dialog_dismiss"});
}

TEST_F(UIEventTest, DialogsWaitBehindATransitionAndOnlyTheNewestOfThemIsKept) {
  MakeShell();
  Goto(mScreenMain);
  Raise("go_b", Message(Symbol("init"), 1));
  Raise("alert");
  Raise("note");
  EXPECT_EQ(Events(), (std::vector<std::string>{"go_b", "note"}));
  EXPECT_TRUE(mLog.Take().empty());
  EXPECT_TRUE(TheUIEventMgr->HasActiveTransitionEvent());
  EXPECT_FALSE(TheUIEventMgr->HasActiveDialogEvent());
  // The transition's screens and none else; no screen at all is allowed.
  EXPECT_TRUE(TheUIEventMgr->IsTransitionAllowed(mScreenB));
  EXPECT_TRUE(TheUIEventMgr->IsTransitionAllowed(mScreenC));
  EXPECT_FALSE(TheUIEventMgr->IsTransitionAllowed(mScreenMain));
  EXPECT_TRUE(TheUIEventMgr->IsTransitionAllowed(nullptr));
  Settle();
  EXPECT_EQ(mUI.CurrentScreen(), mScreenB);
  EXPECT_EQ(Sync().mGotos, std::vector<std::string>{"screen_b"});
  TheUIEventMgr->DismissEvent();
  EXPECT_EQ(mLog.Take(), std::vector<std::string>{"event_dialog_start note init"});
  EXPECT_EQ(Var("note_inits"), 1);
}

TEST_F(UIEventTest, TheCurrentScreenVetoesOnlyWhileNoScreenChangeRuns) {
  MakeShell();
  Goto(mScreenMain);
  Raise("note");
  EXPECT_TRUE(TheUIEventMgr->Queue().empty());
  Raise("alert");
  EXPECT_EQ(Events(), std::vector<std::string>{"alert"});
  TheUIEventMgr->DismissEvent();
  mUI.GotoScreen(mScreenBare, false, false);
  Raise("note");
  EXPECT_EQ(Events(), std::vector<std::string>{"note"});
}

TEST_F(UIEventTest, AnEventTheConfigurationLacksIsRefusedWithANotice) {
  NoticeCatcher notices;
  MakeShell();
  Goto(mScreenMain);
  Raise("no_such_event");
  EXPECT_TRUE(notices.Saw("no dialog or transition event no_such_event"));
  EXPECT_TRUE(TheUIEventMgr->Queue().empty());
  // The screens keep changing.
  Goto(mScreenBare);
  EXPECT_EQ(mUI.CurrentScreen(), mScreenBare);
  // A transition to a screen nobody made goes nowhere, with a notice, and holds the rest back
  // until it is dismissed.
  Raise("go_nowhere");
  EXPECT_TRUE(notices.Saw("go_nowhere goes to no_such_screen, which is no screen"));
  Goto(mScreenMain);
  EXPECT_EQ(mUI.CurrentScreen(), mScreenBare);
  EXPECT_EQ(TheUIEventMgr->Handle(Message(Symbol("trigger_event"), Symbol("alert")), true).Int(), 1);
  TheUIEventMgr->Handle(Message(Symbol("dismiss_event")), true);
  EXPECT_EQ(Events(), std::vector<std::string>{"alert"});
}

}  // namespace
