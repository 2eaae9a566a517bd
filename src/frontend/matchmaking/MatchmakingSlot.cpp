// MatchmakingSlot: the option, the join list, the allowed actions and the redraw; the presses,
// the joining and leaving, the part choice and the controller check.
#include "frontend/matchmaking/MatchmakingSlot.h"

#include "audio/Synth.h"
#include "frontend/MetaPerformer.h"
#include "frontend/Story.h"
#include "frontend/matchmaking/MatchmakingNet.h"
#include "frontend/matchmaking/MatchmakingScreen.h"
#include "frontend/shell/BandUI.h"
#include "frontend/shell/FrontEndUtl.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "platform/JoypadMsgs.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "render/Group.h"
#include "script/DataArray.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"

namespace {

// Option names, game mode properties and script messages share this one table. guest_not_first
// appears twice because it is both an option the slot can hold and a property asked of the game
// mode.
struct Keys {
  Symbol choosePart{"choose_part"}, ready{"ready"}, remoteOnly{"remote_only"}, noInstrument{"no_instrument"};
  Symbol signIn{"sign_in"}, guestNotFirst{"guest_not_first"}, join{"join"}, waiting{"waiting"};
  Symbol h2h{"h2h"}, ranked{"ranked"}, localNetwork{"local_network"}, onlineRequired{"online_play_required"};
  Symbol guestNotFirstProp{"guest_not_first"}, qpCoop{"qp_coop"}, story{"story"};
  Symbol slot{"slot"}, enter{"enter"}, stateChanged{"on_state_changed"};
  Symbol instrumentIcons{"update_instrument_icons"}, remoteStatus{"update_remote_status"};
  Symbol joinIcons{"update_join_icons"}, names{"update_names"}, onlineEnabled{"update_online_enabled"};
  Symbol buttonPulse{"update_button_pulse"}, micMissing{"on_join_mic_is_missing"}, userJoined{"on_user_joined"};
  Symbol joinOnline{"on_join_online_required"}, joinGuest{"on_join_guest_not_first"}, joinFailed{"on_join_failed"};
  Symbol netOptions{"on_net_options"}, confirmAbandon{"on_confirm_abandon"}, onStart{"on_start"};
  Symbol noFailOn{"no_fail_enabled"}, noFailOff{"no_fail_disabled"}, padLost{"matchmaking_pad_lost"};
  Symbol instrumentMapping{"instrument_mapping"}, joypad{"joypad"}, bass{"part_bass.btn"};
};
// The table is built on the first call rather than at program start, so its symbols do not depend
// on the order in which static objects of different files are constructed.
const Keys& K() {
  static const Keys k;
  return k;
}

// The groups' property names, in the order of MatchmakingSlot::Group.
const char* const kGroupProps[MatchmakingSlot::kNumGroups] = {
    "ui_single_inst", "ui_multi_inst", "ui_top", "ui_bottom", "ui_remote_only", "ui_no_instrument",
    "ui_user_name_list", "ui_sign_in", "ui_guest_not_first", "ui_join", "ui_user_name_joined",
    "ui_bottom_choose_part", "ui_finding", "ui_mic_arrows"};

// Rows by option, columns: instrument icon, remote only, no instrument, user name list, sign in,
// guest not first, join, user name joined, bottom choose part, remote status.
constexpr int kNumColumns = 10;
// Rows 0 to 6 must stay in the order of the rows array in Update, which finds them by position;
// rows 7 to 9 are picked there by hand for ready. For sign_in, row 2 shows the instrument icon,
// the user name list and the sign-in group. Column 9 drives no group: it becomes the first
// argument of update_remote_status.
const bool kVisibility[10][kNumColumns] = {
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0},  // remote_only
    {1, 0, 1, 0, 0, 0, 0, 0, 0, 0},  // no_instrument
    {1, 0, 0, 1, 1, 0, 0, 0, 0, 0},  // sign_in
    {1, 0, 0, 1, 0, 1, 0, 0, 0, 0},  // guest_not_first
    {1, 0, 0, 1, 0, 0, 1, 0, 0, 0},  // join
    {1, 0, 0, 1, 0, 0, 0, 0, 0, 0},  // waiting
    {1, 0, 0, 0, 0, 0, 0, 1, 1, 0},  // choose_part
    {1, 0, 0, 0, 0, 0, 0, 1, 0, 0},  // ready, local or nobody
    {1, 0, 0, 0, 0, 0, 0, 1, 0, 0},  // ready, remote in net UI state 2
    {1, 0, 0, 0, 0, 0, 0, 1, 0, 1},  // ready, other remote
};
// The groups of columns 1 to 8.
const MatchmakingSlot::Group kColumnGroups[] = {
    MatchmakingSlot::kRemoteOnly,  MatchmakingSlot::kNoInstrument,  MatchmakingSlot::kUserNameList,
    MatchmakingSlot::kSignIn,      MatchmakingSlot::kGuestNotFirst, MatchmakingSlot::kJoin,
    MatchmakingSlot::kUserNameJoined, MatchmakingSlot::kBottomChoosePart};

bool InH2h() { return TheGameMode && TheGameMode->InMode(K().h2h); }
// Without a game mode each property reads as 0, so Online() is then true and Ranked() false.
int ModeInt(Symbol prop) { return TheGameMode ? TheGameMode->IntProperty(prop) : 0; }
bool Online() { return ModeInt(K().localNetwork) == 0; }
bool Ranked() { return ModeInt(K().ranked) != 0; }
bool SessionBusy() { return TheNetSession && TheNetSession->IsBusy(); }
BandUser* Leader() { return TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr; }
// Having no leader counts as a local leader, so the actions reserved for the leader's console are
// not held back before one is chosen.
bool LeaderLocal() {
  BandUser* leader = Leader();
  return !leader || leader->IsLocal();
}

void Play(const char* sfx) {
  if (TheSynth) TheSynth->Play(sfx);
}

}  // namespace

MatchmakingSlot::MatchmakingSlot(MatchmakingScreen* screen, int slotNum, PanelDir* dir)
    : mScreen(screen), mSlotNum(slotNum), mPanelDir(dir), mUserNames(this) {}

MatchmakingSlot::~MatchmakingSlot() {}

ObjectDir* MatchmakingSlot::DataDir() {
  return mPanelDir ? static_cast<ObjectDir*>(mPanelDir) : Cvn::Object::DataDir();
}

// A band user who sits in the slot but is not participating is reported as nobody, so the rest of
// the class treats that slot as empty.
BandUser* MatchmakingSlot::GetUser() const {
  BandUser* u = TheBandUserMgr ? TheBandUserMgr->GetUserFromSlot(mSlotNum) : nullptr;
  return u && u->IsParticipating() ? u : nullptr;
}

// The instrument comes from the slot's property, not from its holder. A missing property or one
// that is not a symbol gives kControllerNone, which the other methods take to mean that any
// instrument will do. The const_cast is there because Property is called on a non-const object.
ControllerType MatchmakingSlot::SlotControllerType() const {
  const DataNode* n = const_cast<MatchmakingSlot*>(this)->Property(K().slot, false);
  return n && n->Type() == kDataSymbol ? SymToControllerType(n->LiteralSym()) : kControllerNone;
}

void MatchmakingSlot::Enter() {
  BandUser* user = GetUser();
  // In h2h an occupied slot takes on its holder's instrument: this writes the property that
  // SlotControllerType reads later.
  if (user && InH2h()) SetProperty(K().slot, DataNode(user->GetControllerSym()));
  for (int g = 0; g < kNumGroups; g++) {
    // Clearing first means that a missing property, an empty name or an object that is not a group
    // leaves null, which ShowGroup skips, instead of a pointer from an earlier Enter.
    mGroups[g] = nullptr;
    const DataNode* n = Property(Symbol(kGroupProps[g]), false);
    if (!n || !mPanelDir) continue;
    const char* name = n->Type() == kDataString ? n->Str() : n->Type() == kDataSymbol ? n->LiteralSym().Str() : nullptr;
    if (name && *name) mGroups[g] = dynamic_cast<RndGroup*>(mPanelDir->FindObject(name, false));
  }
  // The script hears of the entry after the groups are looked up, so anything it sets off that
  // redraws the slot finds them in place.
  Tell(K().enter);
}

// An empty slot counts as ready, so it does not hold up the others. For an occupied one the
// deciding test is the ranked track, since GetUser has already dropped users who are not
// participating.
bool MatchmakingSlot::IsReady() const {
  BandUser* user = GetUser();
  if (!user) return true;
  if (Ranked() && user->GetTrackType() == kTrackNone) return false;
  return user->IsParticipating();
}

// Users are compared by GUID rather than by pointer; an empty slot or a missing leader gives
// false.
bool MatchmakingSlot::IsLeader() const {
  BandUser* user = GetUser();
  return user && Leader() && user->GetUserGuid() == Leader()->GetUserGuid();
}

bool MatchmakingSlot::IsLocal() const {
  BandUser* user = GetUser();
  return user && user->IsLocal();
}

bool MatchmakingSlot::IsUserState(Symbol option) { return option == K().choosePart || option == K().ready; }

void MatchmakingSlot::PopulateUserNameList(std::vector<LocalBandUser*>& out) const {
  if (!TheBandUserMgr) return;
  bool h2h = InH2h();
  bool online = Online();
  ControllerType type = SlotControllerType();
  if (type == kControllerNone) {
    TheBandUserMgr->GetLocalNonParticipantsWithAnyController(out);
  } else {
    TheBandUserMgr->GetLocalNonParticipantsWithControllerType(out, type);
  }
  // The split below concerns slots that draw on the same players: guitar slots, and in h2h also
  // slots open to any instrument. Other slots keep the full list.
  if (!(type == kControllerGuitar || (h2h && type == kControllerNone))) return;
  // Slot 0 is paired with slot 1 in h2h and with slot 3 otherwise; any other slot is paired with
  // slot 0.
  int partner = mSlotNum == 0 ? (h2h ? 1 : 3) : 0;
  // Once the partner slot is taken there is nobody to share with, so this slot offers every
  // candidate.
  if (out.empty() || TheBandUserMgr->IsSlotParticipating(partner)) return;
  bool lower = mSlotNum < partner;
  std::vector<LocalBandUser*> kept;
  for (size_t i = 0; i < out.size(); i++) {
    // Alternate candidates go to each slot, so that nobody is offered in both when the two start
    // from the same list. With three candidates, the lower slot keeps indexes 0 and 2 and the
    // higher keeps index 1; with one, the higher keeps none. In h2h online the lower slot keeps
    // everyone and the higher is left empty.
    bool keep = h2h && online ? lower : (i % 2 == 0) == lower;
    if (keep) kept.push_back(out[i]);
  }
  out.swap(kept);
}

// Candidates who may not join stay in the list with their reason, because GenerateCurrentOption
// and the confirm press both need it to say why. The old list is dropped entirely, so pointers or
// references into it do not survive this call.
void MatchmakingSlot::PopulateUserJoinFromUserNames(const std::vector<LocalBandUser*>& users) {
  bool onlineRequired = ModeInt(K().onlineRequired) != 0;
  bool guestNotFirst = ModeInt(K().guestNotFirstProp) != 0;
  std::vector<LocalBandUser*> participants;
  if (TheBandUserMgr) TheBandUserMgr->GetLocalParticipants(participants);
  bool nobodyYet = participants.empty();
  mJoinList.clear();
  for (LocalBandUser* u : users) {
    JoinState state = kJoinAllowed;
    // The privilege test comes first, so a guest who also lacks the online privilege is recorded
    // as kJoinNoPrivilege. The guest rule applies only while no local player is participating.
    if (onlineRequired && !ThePlatformMgr.UserHasOnlinePrivilege(u)) {
      state = kJoinNoPrivilege;
    } else if (guestNotFirst && nobodyYet && ThePlatformMgr.IsUserAGuest(u)) {
      state = kJoinGuestNotFirst;
    }
    mJoinList.push_back({u, state});
  }
}

// The result says whether the user is listed, not whether joining is allowed; that is in the
// state, which is left untouched when the result is false. Callers that only need membership pass
// null for it.
bool MatchmakingSlot::LookupUserInJoinList(const LocalBandUser* user, JoinState* state) const {
  if (!user) return false;
  for (const UserJoinEntry& e : mJoinList) {
    if (e.mUser == user) {
      if (state) *state = e.mState;
      return true;
    }
  }
  return false;
}

bool MatchmakingSlot::CanPadJoin(int pad) const {
  for (const UserJoinEntry& e : mJoinList) {
    if (e.mUser && e.mUser->GetPadNum() == pad) return e.mState == kJoinAllowed;
  }
  return false;
}

// Besides returning the option, this rebuilds mJoinList, but only for an empty slot that is not
// the remote side of h2h; the early returns leave the list as it was. PopulateAllowableActionsList
// reads both results, so it has to run afterwards.
Symbol MatchmakingSlot::GenerateCurrentOption() {
  if (BandUser* user = GetUser()) {
    return Ranked() && user->GetTrackType() == kTrackNone ? K().choosePart : K().ready;
  }
  if (InH2h() && Online() && mSlotNum == 1) return K().remoteOnly;
  std::vector<LocalBandUser*> candidates;
  PopulateUserNameList(candidates);
  PopulateUserJoinFromUserNames(candidates);
  if (mJoinList.empty()) return K().noInstrument;
  bool any0 = false, any1 = false;
  for (const UserJoinEntry& e : mJoinList) {
    // A single player who may join settles the option, whatever the entries before or after say. A
    // busy session that is being preserved turns join into waiting.
    if (e.mState == kJoinAllowed) return SessionBusy() && mm::IsPreservingSession() ? K().waiting : K().join;
    any0 |= e.mState == kJoinNoPrivilege;
    any1 |= e.mState == kJoinGuestNotFirst;
  }
  // When nobody may join, a missing privilege outranks the guest rule: one entry of each kind
  // gives sign_in.
  return any0 ? K().signIn : any1 ? K().guestNotFirst : K().noInstrument;
}

// Works from mOption and mJoinList, so both must be current. For a local player who is ready,
// online and unranked, with a local leader and a screen that is not full, it allows cancel, start
// and both extended actions, but not confirm.
void MatchmakingSlot::PopulateAllowableActionsList() {
  for (bool& a : mAllowed) a = false;
  BandUser* user = GetUser();
  if (!user) {
    // An empty slot takes confirm and cancel if somebody is listed, even somebody who may not
    // join, and if no search is running.
    bool can = !mJoinList.empty() && !(mScreen && mScreen->IsSearching());
    mAllowed[kActionConfirm] = mAllowed[kActionCancel] = can;
    return;
  }
  bool local = user->IsLocal();
  bool ready = mOption == K().ready;
  bool netOptions = local && Online() && ready && !Ranked();
  bool leaderLocal = LeaderLocal();
  mAllowed[kActionCancel] = local;
  mAllowed[kActionConfirm] = local && !ready;
  mAllowed[kActionStart] = local && leaderLocal && ready;
  mAllowed[kActionExtended1] = netOptions && leaderLocal && !(mScreen && mScreen->IsFull());
  mAllowed[kActionExtended2] = netOptions;
  // This depends on the mode and the leader, not on whether the slot's own player is local.
  mAllowed[kActionViewModify] = TheGameMode && TheGameMode->InMode(K().qpCoop) && leaderLocal;
}

bool MatchmakingSlot::UseButtonExtendedOptions() const { return mOption != K().choosePart; }

// An occupied slot listens to its holder alone. An empty one listens to everyone in the join list,
// including those who may not join, so that their press can be answered with the reason.
bool MatchmakingSlot::AllowButtonMsg(BandUser* user) const {
  if (!user) return false;
  BandUser* held = GetUser();
  if (held) return held->GetUserGuid() == user->GetUserGuid();
  return LookupUserInJoinList(user->GetLocalBandUser(), nullptr);
}

// Passes on the press that OnMsg last recorded; until there has been one, the user is null.
void MatchmakingSlot::PreserveLastButton() {
  if (mScreen) mScreen->RegisterButtonPress(mLastButtonUser, int(mLastButton), int(mLastAction));
}

DataNode MatchmakingSlot::Tell(Symbol message) { return Handle(Message(message), false); }

void MatchmakingSlot::ShowGroup(Group g, bool show) {
  if (mGroups[g]) mGroups[g]->SetShowing(show);
}

void MatchmakingSlot::UpdateUserNameProvider() {
  UIList* list = mPanelDir ? dynamic_cast<UIList*>(mPanelDir->FindObject("user_name.lst", false)) : nullptr;
  if (!list) return;
  list->SetProvider(&mUserNames);
  list->AutoScroll();
}

void MatchmakingSlot::Update() {
  Symbol option = GenerateCurrentOption();
  if (option != mOption) {
    Symbol old = mOption;
    // The option is stored before the message goes out, so a script that asks for "option" while
    // handling the change gets the new value.
    mOption = option;
    // The message is allocated once and kept for the life of the program, so both arguments must
    // be rewritten before every send. The other static messages in this method work the same way.
    static Message& sChanged = *new Message(K().stateChanged, DataNode(Symbol()), DataNode(Symbol()));
    sChanged.Arg(0) = DataNode(old);
    sChanged.Arg(1) = DataNode(option);
    Handle(sChanged, false);
  }
  // During an unfinished transition the option and its change message have already been dealt
  // with, but the allowed actions, groups and remaining script messages wait for a later update.
  if (TheUIEventMgr && TheUIEventMgr->HasActiveTransitionEvent() && !TheUIEventMgr->IsTransitionEventFinished()) return;
  BandUser* user = GetUser();
  bool h2h = InH2h();
  // The screen's h2h slot names follow the user in slot 0, or the one in slot 1 if slot 0 has
  // none. Either slot's update gives the same answer.
  if (h2h && mScreen && TheBandUserMgr) {
    BandUser* u0 = TheBandUserMgr->GetUserFromSlot(0);
    BandUser* u1 = TheBandUserMgr->GetUserFromSlot(1);
    BandUser* by = u0 ? u0 : u1;
    mScreen->UpdateH2hSlotNames(by ? by->GetControllerType() : kControllerNone);
  }
  UpdateUserNameProvider();
  PopulateAllowableActionsList();
  const Keys& k = K();
  // These are the options of a slot nobody holds. The finding group can replace the display only
  // for them, so a player already in a slot stays visible during a search.
  bool emptyOption = option == k.noInstrument || option == k.remoteOnly || option == k.signIn ||
                     option == k.guestNotFirst || option == k.join || option == k.waiting;
  bool finding = mm::IsFinding() && emptyOption;
  ShowGroup(kFinding, finding);

  // Row 1, no_instrument, also serves as the fallback for an option that matches nothing below.
  int row = 1;
  const Symbol rows[] = {k.remoteOnly, k.noInstrument, k.signIn, k.guestNotFirst, k.join, k.waiting, k.choosePart};
  for (int r = 0; r < 7; r++) {
    if (option == rows[r]) row = r;
  }
  // A remote player in net UI state 2 gets row 8 and one in any other state gets row 9, the only
  // row with the remote status column set. A local player gets row 7.
  if (option == k.ready) row = !user || user->IsLocal() ? 7 : user->GetNetUIState() == 2 ? 8 : 9;
  const bool* cols = kVisibility[row];
  ControllerType type = SlotControllerType();
  ShowGroup(kSingleInst, !finding && type != kControllerNone && cols[0]);
  ShowGroup(kMultiInst, !finding && type == kControllerNone && cols[0]);
  // Column 0 is left out because the two calls above split it between the single and multiple
  // instrument groups.
  for (int c = 1; c <= 8; c++) ShowGroup(kColumnGroups[c - 1], !finding && cols[c]);
  ShowGroup(kMicArrows, !finding && type == kControllerVocals && !cols[2] && user && user->IsLocal() && cols[7]);

  if (type != kControllerNone) {
    // Later choices override earlier ones: the holder's track in h2h, else the slot's controller
    // type, then the harmony icon for vocals outside h2h. Last, slot 1 of ranked h2h shows the
    // track of the first local participant, so both sides show the same part once it is chosen.
    const char* icon = nullptr;
    if (h2h && user && user->GetTrackType() != kTrackNone) {
      icon = GetFontCharFromTrackType(user->GetTrackType(), 0);
    } else {
      icon = GetFontCharFromControllerType(type, 0);
    }
    if (type == kControllerVocals && !h2h) icon = GetFontCharForHarmonyMics(3, 0);
    if (h2h && Ranked() && mSlotNum == 1 && TheBandUserMgr) {
      std::vector<LocalBandUser*> locals;
      TheBandUserMgr->GetLocalParticipants(locals);
      if (!locals.empty() && locals[0]->GetTrackType() != kTrackNone) icon = GetFontCharFromTrackType(locals[0]->GetTrackType(), 0);
    }
    static Message& sIcons = *new Message(k.instrumentIcons, DataNode(Symbol()), DataNode(0));
    sIcons.Arg(0) = DataNode(Symbol(icon ? icon : ""));
    sIcons.Arg(1) = DataNode(int(option != k.noInstrument));
    Handle(sIcons, false);
  }
  static Message& sRemote = *new Message(k.remoteStatus, DataNode(0), DataNode(0));
  sRemote.Arg(0) = DataNode(int(cols[9]));
  sRemote.Arg(1) = DataNode(user ? user->GetNetUIState() : 0);
  Handle(sRemote, false);
  // The hints go by the pad that is actually connected, not by the instrument the player is
  // registered for, and they count every listed player, including those who may not join.
  if (option == k.join) {
    bool guitar = false, drum = false, mic = false;
    for (const UserJoinEntry& e : mJoinList) {
      if (!e.mUser || !e.mUser->IsJoypadConnected()) continue;
      ControllerType t = e.mUser->ConnectedControllerType();
      guitar |= t == kControllerGuitar;
      drum |= t == kControllerDrum;
      mic |= t == kControllerVocals;
    }
    static Message& sJoin = *new Message(k.joinIcons, DataNode(0), DataNode(0), DataNode(0));
    sJoin.Arg(0) = DataNode(int(guitar));
    sJoin.Arg(1) = DataNode(int(drum));
    sJoin.Arg(2) = DataNode(int(mic));
    Handle(sJoin, false);
  }
  if (IsUserState(option) && user) {
    // In h2h without required online play the score is sent as 0 instead of being asked of the
    // user.
    int score = h2h && ModeInt(k.onlineRequired) == 0 ? 0 : user->GetCurrentInstrumentCareerScore();
    LocalBandUser* local = user->GetLocalBandUser();
    static Message& sNames = *new Message(k.names, DataNode(static_cast<Cvn::Object*>(nullptr)), DataNode(0), DataNode(0));
    sNames.Arg(0) = DataNode(static_cast<Cvn::Object*>(user));
    // Pads count from 0 but are sent counting from 1, so pad 2 goes out as 3 and 0 is left to mean
    // a player who is not local.
    sNames.Arg(1) = DataNode(local ? local->GetPadNum() + 1 : 0);
    sNames.Arg(2) = DataNode(score);
    Handle(sNames, false);
  }
  static Message& sOnline = *new Message(k.onlineEnabled, DataNode(0));
  Handle(sOnline, false);
}

// ---- Input, joining and leaving -----------------------------------------------------------------

void MatchmakingSlot::PlayUserSfx(LocalBandUser* user, const char* sfx, bool forceNet) {
  static const Symbol kPlay("play_instr_sfx"), kForce("play_instr_sfx_force_net");
  Symbol fn = forceNet ? kForce : kPlay;
  // The script function is preferred because it is given the player as well as the sound; without
  // one the sound is played directly on the synth.
  if (DataFindFunc(fn)) {
    DataArrayPtr call{DataNode(fn), DataNode(static_cast<Cvn::Object*>(user)), DataNode(sfx)};
    call->Execute();
  } else {
    Play(sfx);
  }
}

// The return value decides where the press goes next: 0 or 1 ends it here, while kDataUnhandled
// makes Handle offer it to the type script and then to the panel directory. The checks run from
// the broadest to the option's own branch, and an option without a branch, such as waiting, falls
// through to unhandled.
DataNode MatchmakingSlot::OnMsg(const ButtonDownMsg& msg) {
  const Keys& k = K();
  JoypadAction action = msg.GetAction();
  if (action == kActionSwallowed) return DataNode(1);
  // While the session is busy this comes before any look at who pressed, so cancel can stop the
  // search whatever the slot's option. Everything else is consumed, to keep the panel from acting
  // on it.
  if (mScreen && mScreen->IsSessionBusy()) {
    if (action == kActionConfirm) {
      Play("button_error");
    } else if (action == kActionCancel) {
      mm::CancelFind();
      mm::ClearSession();
      Play("button_back");
    }
    return DataNode(0);
  }
  BandUser* presser = TheBandUserMgr ? TheBandUserMgr->GetBandUser(msg.GetUser()) : nullptr;
  LocalBandUser* local = presser ? presser->GetLocalBandUser() : nullptr;
  if (!local) return DataNode(1);
  if (!InputMgr::IsValidButtonForShell(msg.GetButton(), local->ConnectedControllerType())) return DataNode(1);
  Tell(k.buttonPulse);
  // The pulse message has already gone out at this point, so a press that is refused here still
  // gets it.
  if (!IsAllowed(action)) return DataNode(kDataUnhandled, 0);
  if (mOption == k.remoteOnly || mOption == k.noInstrument) return DataNode(0);
  // Recorded only after the checks above, so PreserveLastButton does not pass on a press that was
  // refused or consumed by them.
  mLastButtonUser = presser;
  mLastButton = msg.GetButton();
  mLastAction = action;
  Cvn::Object* who = static_cast<Cvn::Object*>(local);
  if (mOption == k.join || mOption == k.signIn || mOption == k.guestNotFirst) {
    if (mm::IsFinding()) return DataNode(0);
    // Nobody holds the slot in these options, so there is no player to remove and cancel leaves
    // the screen instead.
    if (action == kActionCancel) {
      static const Symbol kSetInvite("set_invite_accepted");
      if (TheBandUI) TheBandUI->Handle(Message(kSetInvite, 0), false);
      PlayUserSfx(local, "button_back", false);
      if (mScreen) mScreen->GoBack();
      return DataNode(0);
    }
    if (action == kActionConfirm) {
      // In h2h on a local network the microphone check is told that two are needed.
      bool needTwo = InH2h() && !Online();
      if (TheGameConfig && TheGameConfig->IsMissingMic(local, needTwo)) {
        Tell(k.micMissing);
        return DataNode(0);
      }
      JoinState state;
      if (LookupUserInJoinList(local, &state)) {
        // No player is added here. The script is told who wants to join, and the slot is filled
        // once OnAddLocalUserResult is called with success.
        if (state == kJoinAllowed) {
          Handle(Message(k.userJoined, DataNode(who)), false);
          if (mScreen) mScreen->UpdateAll();
        } else {
          Handle(Message(state == kJoinNoPrivilege ? k.joinOnline : k.joinGuest, DataNode(who)), false);
        }
      } else {
        Handle(Message(k.joinFailed, DataNode(who)), false);
      }
      return DataNode(0);
    }
    return DataNode(kDataUnhandled, 0);
  }
  if (mOption == k.choosePart) {
    // Confirm is deliberately passed on: the panel's own components can then take it, and the part
    // choice comes back through OnComponentSelect.
    if (action != kActionCancel) return DataNode(kDataUnhandled, 0);
    PlayUserSfx(local, "button_back", false);
    BandUser* user = GetUser();
    // A guitar or bass track is given back first and the player stays in the slot. As choose_part
    // itself means no track, this applies when the track was set after the last update.
    if (user && Ranked() && (user->GetTrackType() == kTrackGuitar || user->GetTrackType() == kTrackBass)) {
      user->SetTrackType(kTrackNone);
      if (mScreen) mScreen->UpdateAll();
    } else if (WarnRemovePlayer()) {
      if (mScreen) mScreen->Handle(Message(k.confirmAbandon), false);
    } else {
      RemovePlayer();
    }
    return DataNode(0);
  }
  if (mOption == k.ready) {
    switch (action) {
      case kActionCancel:
        if (WarnRemovePlayer()) {
          if (mScreen) mScreen->Handle(Message(k.confirmAbandon), false);
        } else {
          RemovePlayer();
        }
        PlayUserSfx(local, "button_back", false);
        return DataNode(0);
      case kActionStart:
        // Start needs everyone ready, not just this player; otherwise the press stays unhandled.
        if (!mScreen || !mScreen->IsEveryoneReady()) return DataNode(kDataUnhandled, 0);
        PlayUserSfx(local, "button_select", true);
        mScreen->Handle(Message(k.onStart), false);
        return DataNode(0);
      case kActionExtended1:
        if (!Online()) return DataNode(kDataUnhandled, 0);
        // The same button starts and stops a search, so a running one is cancelled before the mode
        // is looked at.
        if (mm::IsFinding()) {
          Play("button_shortcut");
          mm::CancelFind();
          return DataNode(0);
        }
        if (TheGameMode && TheGameMode->InMode(k.story)) {
          // In story mode a search starts only when the story's mode is 2, and it passes true as
          // the first argument where other modes pass false.
          if (!TheStory || TheStory->GetMode() != 2) return DataNode(kDataUnhandled, 0);
          Play("button_shortcut");
          mm::FindPlayers(true, false);
          return DataNode(0);
        }
        Play("button_shortcut");
        mm::FindPlayers(false, false);
        return DataNode(0);
      case kActionExtended2:
        if (!Online()) return DataNode(kDataUnhandled, 0);
        Handle(Message(k.netOptions, DataNode(who)), false);
        return DataNode(0);
      case kActionViewModify: {
        MetaPerformer* set = MetaPerformer::Current();
        // The old state is read before the switch because it picks both the new setting and the
        // message: from off, no-fail is set on and no_fail_enabled is sent.
        bool was = set && set->IsNoFailActive();
        if (auto* qp = dynamic_cast<QuickplayPerformer*>(set)) qp->SetUseNoFail(!was);
        if (mScreen) {
          mScreen->Handle(Message(was ? k.noFailOff : k.noFailOn, DataNode(who)), false);
          mScreen->UpdateAll();
        }
        return DataNode(kDataUnhandled, 0);
      }
      default:
        return DataNode(kDataUnhandled, 0);
    }
  }
  return DataNode(kDataUnhandled, 0);
}

DataNode MatchmakingSlot::OnAddLocalUserResult(bool success, BandUser* user) {
  if (!success || !user || !TheBandUserMgr) return DataNode(0);
  TheBandUserMgr->SetSlot(user->GetUserGuid(), mSlotNum);
  mm::UpdateBandLeader();
  if (InH2h() && Ranked()) {
    ControllerType t = user->GetControllerType();
    // Drums and vocals lead to one track each, so it is set at once. A guitar can play two parts,
    // so it stays at kTrackNone, which makes GenerateCurrentOption return choose_part.
    user->SetTrackType(t == kControllerDrum ? kTrackDrum : t == kControllerVocals ? kTrackVocals : kTrackNone);
  }
  mm::UpdateBandLeader();
  if (TheGameConfig) TheGameConfig->SetJoiningAllowed(true);
  // The redraw comes last, so it sees the new slot, track and leader together.
  if (mScreen) mScreen->UpdateAll();
  return DataNode(0);
}

void MatchmakingSlot::RemovePlayer() {
  BandUser* user = GetUser();
  if (!user || !TheBandUserMgr) return;
  // Leadership has to be read before the removal: IsLeader looks the user up through the slot,
  // which is empty once cleared.
  bool leader = IsLeader();
  if (LocalBandUser* local = user->GetLocalBandUser()) mm::RemoveLocalUser(local);
  TheBandUserMgr->ClearSlot(user->GetUserGuid());
  if (leader) mm::UpdateBandLeader();
  if (mScreen) mScreen->UpdateAll();
}

// True when leaving would affect others: the mode requires online play, the holder is the leader
// or a local player on the host, and at least one remote user is participating. With two remote
// participants the host is asked; with none the player is removed straight away.
bool MatchmakingSlot::WarnRemovePlayer() const {
  if (ModeInt(K().onlineRequired) == 0) return false;
  BandUser* user = GetUser();
  if (!user) return false;
  bool host = TheNetSession && TheNetSession->IsHost() && user->IsLocal();
  if (!IsLeader() && !host) return false;
  return TheBandUserMgr && TheBandUserMgr->GetRemoteBandUsers(nullptr, BandUserMgr::kFilterRemote | BandUserMgr::kFilterParticipating) > 0;
}

bool MatchmakingSlot::IsLockedInstrument(Symbol padType) {
  static const Symbol kUsbGuitar("usb_guitar"), kUsbDrum("usb_drum");
  return padType == kUsbGuitar || padType == kUsbDrum;
}

// Gives -1 if the configuration, the mapping or the pad's entry is missing, or if the entry's
// second node is not an integer.
int MatchmakingSlot::MappedControllerType(Symbol padType) {
  DataArray* joypad = SystemConfig(K().joypad);
  DataArray* mapping = joypad ? joypad->FindArray(K().instrumentMapping, false) : nullptr;
  DataArray* entry = mapping ? mapping->FindArray(padType, false) : nullptr;
  return entry && entry->Size() > 1 && entry->Type(1) == kDataInt ? entry->Int(1) : -1;
}

// This is more than a query: it may trade pads between players to repair a mismatch. If a guitar
// player holds drums while a drummer holds an unlocked guitar, a first call with nothing armed
// arms the swap and returns true. The next call makes the swap, and returns false if the player's
// pad then reads as a guitar.
bool MatchmakingSlot::HasInvalidController() {
  if (SessionBusy()) return false;
  BandUser* user = GetUser();
  LocalBandUser* player = user ? user->GetLocalBandUser() : nullptr;
  if (!player || !TheBandUserMgr) return false;
  ControllerType wanted = player->GetControllerType();
  bool fits = player->IsJoypadConnected() && player->ConnectedControllerType() == wanted;
  if (fits || wanted == kControllerVocals) {
    // A connected pad cancels an armed swap, so a later mismatch has to be seen twice again.
    // Vocals end here whatever the pad, and take no part in the trades below.
    if (player->IsJoypadConnected()) {
      mSwapArmed = false;
    } else if (wanted != kControllerNone) {
      mSwapArmed = true;
    }
    return player->ConnectedControllerType() != wanted;
  }
  bool swapped = false, otherSeen = false, found = false;
  for (LocalBandUser* other : TheBandUserMgr->GetLocalBandUsers()) {
    if (other == player) continue;
    int pad = other->GetPadNum();
    if (other->ConnectedControllerType() == wanted) {
      // A pad of the right type is not taken from a player who needs it, nor if it is a locked
      // one.
      if (other->GetControllerType() == wanted || IsLockedInstrument(JoypadControllerTypePadNum(pad))) continue;
    } else {
      otherSeen = true;
      if (!JoypadIsConnectedPadNum(pad)) continue;
      Symbol padType = JoypadControllerTypePadNum(pad);
      // The other player's connected type did not match, so the pad type's configured mapping gets
      // a second say.
      if (MappedControllerType(padType) != wanted || IsLockedInstrument(padType)) continue;
    }
    found = true;
    if (mSwapArmed) {
      JoypadSwapUsers(player, other);
      mSwapArmed = false;
      swapped = true;
    } else {
      mSwapArmed = true;
    }
    break;
  }
  // Pads without a user are tried only if no player offered a match and at least one other local
  // player was seen with a different type of pad.
  if (!found && otherSeen && !swapped) {
    for (int pad = 0; pad < kNumJoypads; pad++) {
      JoypadData* data = JoypadGetPadData(pad);
      if (!data || data->mUser || !data->mConnected) continue;
      Symbol padType = JoypadControllerTypePadNum(pad);
      if (MappedControllerType(padType) != wanted || IsLockedInstrument(padType)) continue;
      if (mSwapArmed) {
        JoypadSwapPads(JoypadGetUsersPadNum(player), pad);
        mSwapArmed = false;
        swapped = true;
      } else {
        mSwapArmed = true;
      }
      break;
    }
  }
  // A mismatch with no candidate arms the swap too, so a suitable pad that turns up before the
  // next check is taken at once. After a swap it stays disarmed.
  if (!swapped && !mSwapArmed) mSwapArmed = true;
  // The type is read afresh because a swap may just have changed the player's pad.
  return player->ConnectedControllerType() != wanted;
}

// The argument must stay unread, because VerifyControllerTypes passes null.
DataNode MatchmakingSlot::OnVerifyControllerTypes(DataArray*) {
  if (!HasInvalidController()) return DataNode(0);
  if (!WarnRemovePlayer()) {
    RemovePlayer();
    return DataNode(0);
  }
  // The event is not raised again while it is already the current one, since this check can run
  // repeatedly with the same pad lost. The array is shared between calls, so both nodes are
  // refilled each time.
  if (TheUIEventMgr && TheUIEventMgr->CurrentEvent() != K().padLost) {
    static DataArray* sInit = nullptr;
    if (!sInit) sInit = new DataArray(2);
    sInit->Node(0) = DataNode(Symbol("init"));
    sInit->Node(1) = DataNode(static_cast<Cvn::Object*>(GetUser()));
    TheUIEventMgr->TriggerEvent(K().padLost, sInit);
  }
  return DataNode(0);
}

// ---- Messages -----------------------------------------------------------------------------------

DataNode MatchmakingSlot::OnComponentFocus(DataArray* msg) {
  // Mirroring to the other consoles is the synchroniser's; this console keeps its own focus.
  return DataNode(0);
}

DataNode MatchmakingSlot::OnNetComponentFocus(DataArray* msg) {
  mSendFocus = false;
  if (mPanelDir && msg->Size() > 3) {
    // The component's name may come as a string or a symbol; a name the panel does not know leaves
    // the focus where it was.
    const char* name = msg->Evaluate(3).Type() == kDataString ? msg->Str(3) : msg->Evaluate(3).Type() == kDataSymbol ? msg->Sym(3).Str() : "";
    if (UIComponent* c = mPanelDir->FindComponent(name)) mPanelDir->SetFocusComponent(c, Symbol());
  }
  mSendFocus = true;
  return DataNode(0);
}

DataNode MatchmakingSlot::OnComponentSelect(DataArray* msg) {
  if (mOption != K().choosePart) return DataNode(kDataUnhandled, 0);
  BandUser* user = GetUser();
  auto* c = msg->Size() > 2 && msg->Evaluate(2).Type() == kDataObject ? dynamic_cast<UIComponent*>(msg->GetObj(2)) : nullptr;
  // Only the bass button gives bass; any other component, or none, gives guitar.
  if (user) user->SetTrackType(c && c->Name() && Symbol(c->Name()) == K().bass ? kTrackBass : kTrackGuitar);
  if (mScreen) mScreen->UpdateAll();
  return DataNode(0);
}

DataNode MatchmakingSlot::OnButtonDown(DataArray* msg) { return OnMsg(ButtonDownMsg(msg)); }

DataNode MatchmakingSlot::OnAddLocalUserResultMsg(DataArray* msg) {
  // Arguments start at index 2. A missing or mistyped success value counts as failure, and a
  // missing user as null, and either makes OnAddLocalUserResult do nothing.
  bool success = msg->Size() > 2 && msg->Evaluate(2).Type() == kDataInt && msg->Int(2) != 0;
  BandUser* user = msg->Size() > 3 && msg->Evaluate(3).Type() == kDataObject ? dynamic_cast<BandUser*>(msg->GetObj(3)) : nullptr;
  return OnAddLocalUserResult(success, user);
}

// The queries and commands at the top answer at once and go no further. The four input handlers
// may decline by returning kDataUnhandled, and the message then travels on as if no handler had
// matched.
DataNode MatchmakingSlot::Handle(DataArray* _msg, bool _warn) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  static const Symbol kIsReady("is_ready"), kIsLeader("is_leader"), kIsLocal("is_local"), kRemove("remove_player");
  static const Symbol kVerify("verify_controller_types"), kAddResult("add_local_user_result_msg");
  static const Symbol kPreserve("preserve_last_button"), kUpdate("update"), kIsUserState("is_user_state");
  static const Symbol kFocus("component_focus"), kNetFocus("net_component_focus"), kButton("button_down");
  static const Symbol kSelect("component_select"), kOption("option");
  if (_sym == kIsReady) return DataNode(int(IsReady()));
  if (_sym == kIsLeader) return DataNode(int(IsLeader()));
  if (_sym == kIsLocal) return DataNode(int(IsLocal()));
  if (_sym == kRemove) {
    RemovePlayer();
    return DataNode(0);
  }
  if (_sym == kVerify) return OnVerifyControllerTypes(_msg);
  if (_sym == kAddResult) return OnAddLocalUserResultMsg(_msg);
  if (_sym == kPreserve) {
    PreserveLastButton();
    return DataNode(0);
  }
  if (_sym == kUpdate) {
    Update();
    return DataNode(0);
  }
  if (_sym == kIsUserState) return DataNode(int(_msg->Size() > 2 && _msg->Evaluate(2).Type() == kDataSymbol && IsUserState(_msg->Sym(2))));
  if (_sym == kOption) return DataNode(mOption);
  DataNode r(kDataUnhandled, 0);
  if (_sym == kFocus) r = OnComponentFocus(_msg);
  else if (_sym == kNetFocus) r = OnNetComponentFocus(_msg);
  else if (_sym == kButton) r = OnButtonDown(_msg);
  else if (_sym == kSelect) r = OnComponentSelect(_msg);
  if (r.Type() != kDataUnhandled) return r;
  // The slot's type script and the object messages (get, set) before the panel directory, which
  // answers many of the same names ("enter", "get") for itself.
  r = Cvn::Object::Handle(_msg, false);
  if (r.Type() != kDataUnhandled || !mPanelDir) return r;
  return mPanelDir->Handle(_msg, _warn);
}
