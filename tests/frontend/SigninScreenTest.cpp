// The sign-in screen: its settings read on entry, each sign-in change weighed against them (the
// highest outcome of the users that changed wins, one message a change), the single-user setting,
// and the system menu's close that re-evaluates the screen's user.
#include "ShellFixture.h"

#include <map>

#include "frontend/SigninScreen.h"

namespace {
// The platform's answers for one user stood in for by pad: this console has no guests and every
// user is online, so the refused outcomes come from here.
class ScriptedSigninScreen : public SigninScreen {
 protected:
  Outcome Classify(LocalBandUser* user) const override {
    auto it = mAnswers.find(user->GetPadNum());
    return it == mAnswers.end() ? SigninScreen::Classify(user) : it->second;
  }

 public:
  std::map<int, Outcome> mAnswers;
};

class SigninScreenTest : public ShellTest {
 protected:
  SigninScreenTest() {
    DataArrayPtr read(DataReadString(R"((signin
         (must_not_be_a_guest 0) (must_be_online 0) (must_be_multiplayer_capable 0) (handle_sign_outs 0)
         (limit_user_signin 0)
         (on_signed_in {set $signin_seen {sprint $signin_seen "in "}})
         (on_signed_into_guest {set $signin_seen {sprint $signin_seen "guest "}})
         (on_not_online {set $signin_seen {sprint $signin_seen "offline "}})
         (on_not_multiplayer_capable {set $signin_seen {sprint $signin_seen "solo "}})
         (on_signed_out {set $signin_seen {sprint $signin_seen "out "}})))"));
    read->Release();
    mType = read->Array(0);
    mScreen.SetTypeDef(mType);
    *DataVariable("signin_seen") = DataNode("");
  }
  ~SigninScreenTest() override { mScreen.Exit(nullptr); }

  void Enter(std::initializer_list<const char*> settings) {
    for (const char* s : settings) mScreen.SetProperty(Symbol(s), DataNode(1));
    mScreen.Enter(nullptr);
  }
  std::string Seen() {
    std::string s = DataVariable("signin_seen")->Str();
    *DataVariable("signin_seen") = DataNode("");
    return s;
  }
  void SigninChanged(int mask) { mScreen.Handle(Message(Symbol("signin_changed"), DataNode(mask)), true); }
  void UIChanged(int showing) { mScreen.Handle(Message(Symbol("ui_changed"), DataNode(showing)), true); }

  DataArray* mType = nullptr;
  ScriptedSigninScreen mScreen;
};
}  // namespace

// Two users change at once: the higher outcome is the one reported, once.
TEST_F(SigninScreenTest, TheHighestOutcomeOfTheUsersThatChangedIsSentOnce) {
  Enter({"must_not_be_a_guest", "must_be_online"});
  EXPECT_TRUE(mScreen.NoGuest());
  const struct {
    std::map<int, SigninScreen::Outcome> answers;
    int mask;
    const char* seen;
  } kCases[] = {
      {{{0, SigninScreen::kGuest}}, 0x3, "in "},  // pad 1 meets them: it wins over the guest
      {{{0, SigninScreen::kGuest}, {1, SigninScreen::kNotOnline}}, 0x3, "offline "},
      {{{0, SigninScreen::kGuest}, {1, SigninScreen::kNotMultiplayerCapable}}, 0x1, "guest "},  // pad 1 unchanged
      {{{2, SigninScreen::kNotOnline}}, 0x10, ""},  // a pad nobody is on
      {{}, 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mask);
    mScreen.mAnswers = c.answers;
    SigninChanged(c.mask);
    EXPECT_EQ(Seen(), c.seen);
  }
}

// With the single-user setting only the screen's own user counts; the system menu's close
// re-evaluates that user, which meets the online requirement here.
TEST_F(SigninScreenTest, TheSingleUserSettingAndTheSystemMenusClose) {
  mScreen.SetProperty(Symbol("signing_in_user"), DataNode(static_cast<Cvn::Object*>(Local(1))));
  Enter({"limit_user_signin", "must_be_online", "handle_sign_outs"});
  EXPECT_EQ(mScreen.GetUser(), Local(1));
  SigninChanged(0x1);
  EXPECT_EQ(Seen(), "") << "another pad's user";
  SigninChanged(0x2);
  EXPECT_EQ(Seen(), "in ");
  UIChanged(1);
  EXPECT_EQ(Seen(), "") << "the menu opening does nothing";
  UIChanged(0);
  EXPECT_EQ(Seen(), "in ") << "the user is still signed in: re-evaluated";
}

// With neither online requirement set a re-evaluation never reports, only sign-in changes do; a
// screen without a user re-evaluates nothing.
TEST_F(SigninScreenTest, WithoutAnOnlineRequirementOnlySigninChangesReport) {
  Enter({});
  EXPECT_EQ(mScreen.GetUser(), nullptr);
  UIChanged(0);
  EXPECT_EQ(Seen(), "");
  mScreen.Exit(nullptr);
  mScreen.SetProperty(Symbol("signing_in_user"), DataNode(static_cast<Cvn::Object*>(Local(0))));
  mScreen.Enter(nullptr);
  mScreen.ReEvaluateState();
  EXPECT_EQ(Seen(), "");
  SigninChanged(0x1);
  EXPECT_EQ(Seen(), "in ");
}
