// SigninScreen: the settings read on entry, each sign-in change classified, the system menu's
// close, and the re-evaluation.
#include "frontend/SigninScreen.h"

#include <algorithm>

#include "frontend/shell/InputMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"

namespace {
// Message and property names the class uses, gathered so that each Symbol is built once instead of
// at every call.
struct SigninKeys {
  Symbol noGuest = "must_not_be_a_guest", online = "must_be_online", multiplayer = "must_be_multiplayer_capable",
         signOuts = "handle_sign_outs", single = "limit_user_signin", user = "signing_in_user",
         signinChanged = "signin_changed", uiChanged = "ui_changed";
};
// A function-local static is built at the first call, so these Symbols don't depend on the order
// in which the program's globals are initialised.
const SigninKeys& SigninK() {
  static const SigninKeys k;
  return k;
}

// A setting is on only for a non-zero integer; an absent property or one of another type reads as
// off.
bool IntSetting(Cvn::Object* o, Symbol name) {
  const DataNode* p = o->Property(name, true);
  return p && p->Type() == kDataInt && p->Int() != 0;
}

// The first argument sits in element 2, after the message type in element 1. A missing or
// non-integer one gives 0: an empty pad mask for a sign-in change, "closed" for the menu.
int IntArg(DataArray* a) { return a->Size() > 2 && a->Type(2) == kDataInt ? a->Int(2) : 0; }
}  // namespace

void SigninScreen::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }

// The settings are copied here once, so a property changed while the screen shows takes effect
// only at the next entry.
void SigninScreen::Enter(UIScreen* from) {
  BandScreen::Enter(from);
  ThePlatformMgr.AddSink(this);
  mNoGuest = IntSetting(this, SigninK().noGuest);
  mOnline = IntSetting(this, SigninK().online);
  mMultiplayer = IntSetting(this, SigninK().multiplayer);
  mHandleSignOuts = IntSetting(this, SigninK().signOuts);
  mSingleUser = IntSetting(this, SigninK().single);
}

void SigninScreen::Exit(UIScreen* to) {
  ThePlatformMgr.RemoveSink(this);
  BandScreen::Exit(to);
}

LocalBandUser* SigninScreen::GetUser() const {
  const DataNode* p = const_cast<SigninScreen*>(this)->Property(SigninK().user, false);
  if (p && p->Type() == kDataObject) {
    if (auto* user = dynamic_cast<LocalBandUser*>(p->GetObj())) return user;
  }
  BandUser* input = TheInputMgr ? TheInputMgr->GetUser() : nullptr;
  return input && input->IsLocal() ? input->GetLocalBandUser() : nullptr;
}

// The first failed requirement decides: a guest who is also offline gives kGuest when both
// settings are on. With no setting on, every user classifies as kSignedIn.
SigninScreen::Outcome SigninScreen::Classify(LocalBandUser* u) const {
  if (mNoGuest && ThePlatformMgr.IsUserAGuest(u)) return kGuest;
  if (mOnline && !ThePlatformMgr.IsUserSignedIntoLive(u)) return kNotOnline;
  if (mMultiplayer && !ThePlatformMgr.UserHasOnlinePrivilege(u)) return kNotMultiplayerCapable;
  return kSignedIn;
}

void SigninScreen::Send(int which) {
  // Built once each, the type in element 1; a type without the handler is reported.
  static const char* const kTypes[] = {nullptr,         "on_signed_into_guest", "on_not_online",
                                       "on_not_multiplayer_capable", "on_signed_in", "on_signed_out"};
  static DataArray* sMsgs[6] = {};
  // kNoChange (0) stops here, so callers can pass any outcome unchecked, and the table's null
  // first entry is never used.
  if (which <= 0 || which > kSignedOut) return;
  if (!sMsgs[which]) {
    sMsgs[which] = new DataArray(2);
    sMsgs[which]->Node(1) = DataNode(Symbol(kTypes[which]));
  }
  Handle(sMsgs[which], true);
}

SigninScreen::Outcome SigninScreen::OnSigninChanged(int mask) {
  Outcome code = kNoChange;
  LocalBandUser* screenUser = mSingleUser ? GetUser() : nullptr;
  std::vector<LocalBandUser*> users;
  if (TheBandUserMgr) users = TheBandUserMgr->GetLocalBandUsers();
  for (LocalBandUser* u : users) {
    // In single-user mode the other pads' changes are skipped; if GetUser() finds nobody, every
    // user is.
    if (!u || (mSingleUser && u != screenUser)) continue;
    const int pad = u->GetPadNum();
    // The range check comes first because shifting an int by a negative count or by 32 or more is
    // undefined. A mask of 5 (binary 101) selects pads 0 and 2.
    if (pad < 0 || pad >= 32 || !(mask >> pad & 1)) continue;
    // Several changes yield one message: a guest (1) and a signed-in user (4) together send only
    // "on_signed_in".
    code = std::max(code, Classify(u));
    mMenuChange = false;
  }
  Send(code);
  // With the menu still open, the change is remembered so that OnUIChanged can judge a sign-out at
  // the close.
  if (ThePlatformMgr.GuideShowing()) mMenuChange = true;
  return code;
}

void SigninScreen::OnUIChanged(bool showing) {
  if (showing) return;
  LocalBandUser* user = GetUser();
  // No user at all counts as signed out here, but the message needs both a remembered change and
  // the type's sign-out setting; otherwise the requirements are weighed again.
  if (mMenuChange && mHandleSignOuts && !(user && ThePlatformMgr.IsUserSignedIn(user))) {
    Send(kSignedOut);
  } else {
    ReEvaluateState();
  }
  mMenuChange = false;
}

void SigninScreen::ReEvaluateState() {
  LocalBandUser* user = GetUser();
  if (!user) return;
  // One satisfied requirement is enough here, and with neither set the result stays false, unlike
  // Classify, which then answers kSignedIn.
  bool met = (mOnline && ThePlatformMgr.IsUserSignedIntoLive(user)) ||
             (mMultiplayer && ThePlatformMgr.IsUserSignedIn(user) && ThePlatformMgr.UserHasOnlinePrivilege(user));
  if (met && mNoGuest && ThePlatformMgr.IsUserAGuest(user)) met = false;
  if (met) Send(kSignedIn);
}

BEGIN_HANDLERS(SigninScreen)
  HANDLE_EXPR(signin_changed, (OnSigninChanged(IntArg(_msg)), 0))
  HANDLE_EXPR(ui_changed, (OnUIChanged(IntArg(_msg) != 0), 0))
  HANDLE_SUPERCLASS(BandScreen)
END_HANDLERS

BEGIN_PROPSYNCS(SigninScreen)
  SYNC_SUPERCLASS(BandScreen)
END_PROPSYNCS
