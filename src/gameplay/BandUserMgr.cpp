// BandUserMgr: the users, the slots, the filtered queries and the script iteration.
#include "gameplay/BandUserMgr.h"

#include "gameplay/BandUser.h"
#include "gameplay/Game.h"
#include "gameplay/GameConfig.h"
#include "gameplay/NetSession.h"
#include "platform/Debug.h"
#include "platform/Joypad.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "util/ServiceLog.h"

// Keeps one fixed set of users, created with the manager and destroyed with it, and seats them by
// writing their guids into four slots. A slot holds no user pointer, so each seat query that
// returns a user looks the guid up in the user lists again and can find nobody. SetSlot is the
// seating path that also marks the game config and tells the session manager; ResetSlots only
// empties the slots. The filtered queries and the script loops share one path: a mask goes through
// Collect to LocalPasses or RemotePasses, where a set bit removes users. The global pointer is
// valid only between BandUserMgrInit and BandUserMgrTerminate.
BandUserMgr* TheBandUserMgr = nullptr;

// Each user goes into two lists: mUsers, which owns it, and the list of its kind, which only
// borrows it. With 4 locals and 3 remotes, mUsers holds the locals at 0 to 3 and the remotes at 4
// to 6, so a search of mUsers meets local users first.
BandUserMgr::BandUserMgr(int locals, int remotes) {
  mUsers.reserve(size_t(locals + remotes));
  mLocalUsers.reserve(size_t(locals));
  mRemoteUsers.reserve(size_t(remotes));
  for (int i = 0; i < locals; i++) {
    LocalBandUser* u = BandUser::NewLocalBandUser();
    mUsers.push_back(u);
    mLocalUsers.push_back(u);
  }
  for (int i = 0; i < remotes; i++) {
    RemoteBandUser* u = BandUser::NewRemoteBandUser();
    mUsers.push_back(u);
    mRemoteUsers.push_back(u);
  }
  ResetSlots();
}

BandUserMgr::~BandUserMgr() {
  // The borrowed pointers are dropped first; deleting through mUsers alone destroys each user
  // once.
  mLocalUsers.clear();
  mRemoteUsers.clear();
  for (BandUser* u : mUsers) delete u;
  mUsers.clear();
}

// ---- The engine's user manager -------------------------------------------------------------------

void BandUserMgr::GetUsers(std::vector<User*>& users) const {
  // Appends without clearing, so whatever the caller's vector already holds stays in front.
  for (BandUser* u : mUsers) users.push_back(u);
}

User* BandUserMgr::GetUser(const UserGuid& guid, bool warn) const { return GetBandUser(guid, warn); }

LocalUser* BandUserMgr::GetLocalUser(const UserGuid& guid, bool warn) const { return GetLocalBandUser(guid, warn); }

RemoteUser* BandUserMgr::GetRemoteUser(const UserGuid& guid, bool warn) const {
  return GetRemoteBandUser(guid, warn);
}

// Counts i down over the occupied slots. With slots 0 and 2 held and i = 1, slot 0 takes i to 0,
// slot 1 is skipped and slot 2 is the answer. A negative i never reaches 0 and gives null. A slot
// whose guid nobody has still uses up an index, and gives null with a notice.
User* BandUserMgr::GetParticipantByIndex(int i) const {
  for (int s = 0; s < kNumSlots; s++) {
    if (mSlots[s].IsNull()) continue;
    if (i-- == 0) return GetBandUser(mSlots[s], true);
  }
  return nullptr;
}

// ---- Users ----------------------------------------------------------------------------------------

BandUser* BandUserMgr::GetBandUser(User* user) const { return dynamic_cast<BandUser*>(user); }

// LocalUser is a virtual base of LocalBandUser, so only dynamic_cast can go down to it; a null or
// a user of another kind gives null.
LocalBandUser* BandUserMgr::GetLocalBandUser(LocalUser* user) const { return dynamic_cast<LocalBandUser*>(user); }

namespace {
// A template so that each list returns its own user type without a cast. The scan is linear, over
// a handful of users.
template <class U>
U* FindByGuid(const std::vector<U*>& users, const UserGuid& guid, bool warn) {
  for (U* u : users) {
    if (u->GetUserGuid() == guid) return u;
  }
  if (warn) TheDebug.Notify(kNoticeUser, "no band user has the guid %s", guid.ToString());
  return nullptr;
}
}  // namespace

BandUser* BandUserMgr::GetBandUser(const UserGuid& guid, bool warn) const { return FindByGuid(mUsers, guid, warn); }

LocalBandUser* BandUserMgr::GetLocalBandUser(const UserGuid& guid, bool warn) const {
  return FindByGuid(mLocalUsers, guid, warn);
}

RemoteBandUser* BandUserMgr::GetRemoteBandUser(const UserGuid& guid, bool warn) const {
  return FindByGuid(mRemoteUsers, guid, warn);
}

// ---- Slots ----------------------------------------------------------------------------------------

void BandUserMgr::ResetSlots() {
  // Clears the slots directly: no sync mark, no call to the matchmaker, and the users keep their
  // original slots.
  for (UserGuid& g : mSlots) g.Clear();
}

int BandUserMgr::GetSlot(const UserGuid& guid) const {
  for (int s = 0; s < kNumSlots; s++) {
    if (mSlots[s] == guid) return s;
  }
  return -1;
}

void BandUserMgr::SetSlot(const UserGuid& guid, int slot) {
  // Refused before anything changes, so a bad number neither marks the config nor reaches the
  // session manager.
  if (slot < -1 || slot >= kNumSlots) {
    TheDebug.Notify(kNoticeUser, "slot %d is not a band slot (0 to 3); the seating stays", slot);
    return;
  }
  // Moving a user takes two calls, first -1 and then the new slot. If a guid in slot 1 is only set
  // to slot 3, both hold it and GetSlot still answers 1. Emptying leaves the user's original slot
  // alone, so the user still remembers the last seat.
  if (slot == -1) {
    int held = GetSlot(guid);
    if (held != -1) mSlots[held].Clear();
  } else {
    mSlots[slot] = guid;
    // A guid nobody has keeps the slot, with no user to remember it.
    if (BandUser* user = GetBandUser(guid, false)) user->SetOriginalSlot(slot);
  }
  // Runs after both branches, even when the guid to remove held no slot. ~0u sets every dirty bit.
  // Either global may be null, and then its step is skipped.
  if (TheGameConfig && TheGameConfig->HasSyncPermission()) TheGameConfig->SetSyncDirty(~0u);
  if (TheSessionMgr) TheSessionMgr->UpdateMatchmakingSettings();
}

// An out of range slot counts as empty here, without the notice GetUserFromSlot gives.
bool BandUserMgr::IsSlotParticipating(int slot) const { return !GetUserGuidFromSlot(slot).IsNull(); }

// The reference points into mSlots, so a later SetSlot or ResetSlots can change what the caller
// sees; copy the guid to keep it across a reseating.
const UserGuid& BandUserMgr::GetUserGuidFromSlot(int slot) const {
  return slot >= 0 && slot < kNumSlots ? mSlots[slot] : gNullUserGuid;
}

BandUser* BandUserMgr::GetUserFromSlot(int slot) const {
  if (slot < 0 || slot >= kNumSlots) {
    TheDebug.Notify(kNoticeUser, "slot %d is not a band slot (0 to 3): nobody sits there", slot);
    return nullptr;
  }
  // An empty slot is ordinary and gives a silent null; a guid without a user gives null with a
  // notice.
  return mSlots[slot].IsNull() ? nullptr : GetBandUser(mSlots[slot], true);
}

// Counts occupied slots, not users. With a local user, a remote user, a guid nobody has and an
// empty slot, this gives 3 while GetNumLocalPlayers gives 1.
int BandUserMgr::GetNumParticipants() const {
  int n = 0;
  for (const UserGuid& g : mSlots) n += !g.IsNull();
  return n;
}

int BandUserMgr::GetNumLocalPlayers() const {
  int n = 0;
  for (const UserGuid& g : mSlots) {
    if (g.IsNull()) continue;
    BandUser* u = GetBandUser(g, false);
    n += u && u->IsLocal();
  }
  return n;
}

void BandUserMgr::ListParticipantConfigs(std::list<BandUser*>& users) const {
  for (const UserGuid& g : mSlots) {
    // The lookup result is appended unchecked: a guid nobody has adds a null entry, which callers
    // must expect.
    if (!g.IsNull()) users.push_back(GetBandUser(g, true));
  }
}

void BandUserMgr::GetLocalParticipantGuids(std::vector<UserGuid>& guids) const {
  // Unlike the list queries that append, this starts from an empty vector. The guids come in user
  // order, not slot order.
  guids.clear();
  for (LocalBandUser* u : mLocalUsers) {
    if (u->IsParticipating()) guids.push_back(u->GetUserGuid());
  }
}

// ---- Filtered queries ---------------------------------------------------------------------------

bool BandUserMgr::LocalPasses(const LocalBandUser* u, int mask) const {
  // Both bits of an opposite pair together leave nobody. Each group of bits is tested only when
  // asked for, so an unfiltered query makes no joypad, platform or session calls.
  if (mask & (kFilterParticipating | kFilterNotParticipating)) {
    bool seated = u->IsParticipating();
    if ((mask & kFilterParticipating) && seated) return false;
    if ((mask & kFilterNotParticipating) && !seated) return false;
  }
  if (mask & (kFilterCanSave | kFilterCannotSave)) {
    bool canSave = u->CanSaveData(false);
    if ((mask & kFilterCanSave) && canSave) return false;
    if ((mask & kFilterCannotSave) && !canSave) return false;
  }
  if (mask & (kFilterJoypadConnected | kFilterNoJoypad)) {
    bool connected = u->IsJoypadConnected();
    if ((mask & kFilterJoypadConnected) && connected) return false;
    if ((mask & kFilterNoJoypad) && !connected) return false;
  }
  if (mask & (kFilterGuitar | kFilterVocals | kFilterDrum)) {
    ControllerType c = u->ConnectedControllerType();
    if ((mask & kFilterGuitar) && c == kControllerGuitar) return false;
    if ((mask & kFilterVocals) && c == kControllerVocals) return false;
    if ((mask & kFilterDrum) && c == kControllerDrum) return false;
  }
  if ((mask & kFilterNotSignedIn) && !ThePlatformMgr.IsUserSignedIn(u)) return false;
  if ((mask & kFilterNoOnlinePrivilege) && !ThePlatformMgr.UserHasOnlinePrivilege(u)) return false;
  if (mask & (kFilterInSession | kFilterNotInSession)) {
    // Without a session nobody is a member, so kFilterNotInSession removes everybody and
    // kFilterInSession nobody.
    bool member = TheNetSession && TheNetSession->HasUser(u);
    if ((mask & kFilterInSession) && member) return false;
    if ((mask & kFilterNotInSession) && !member) return false;
  }
  return true;
}

bool BandUserMgr::RemotePasses(const RemoteBandUser* u, int mask) const {
  // A remote user cannot save, has no joypad, is not signed in here and has no privilege here.
  if (mask & (kFilterCannotSave | kFilterNoJoypad | kFilterNotSignedIn | kFilterNoOnlinePrivilege)) return false;
  if (mask & (kFilterParticipating | kFilterNotParticipating)) {
    bool seated = u->IsParticipating();
    if ((mask & kFilterParticipating) && seated) return false;
    if ((mask & kFilterNotParticipating) && !seated) return false;
  }
  if (mask & (kFilterInSession | kFilterNotInSession)) {
    bool member = TheNetSession && TheNetSession->HasUser(u);
    if ((mask & kFilterInSession) && member) return false;
    if ((mask & kFilterNotInSession) && !member) return false;
  }
  return true;
}

namespace {
// The users of the list that pass, appended to out when it is given.
template <class U, class Out, class Pass>
int Collect(const std::vector<U*>& users, std::vector<Out*>* out, Pass passes) {
  // The count covers this call only, while out may already hold users from an earlier one;
  // GetBandUsers relies on that to append remotes after locals.
  int n = 0;
  for (U* u : users) {
    if (!passes(u)) continue;
    n++;
    if (out) out->push_back(u);
  }
  return n;
}
}  // namespace

int BandUserMgr::GetLocalBandUsers(std::vector<LocalBandUser*>* out, int mask) const {
  return Collect(mLocalUsers, out, [&](const LocalBandUser* u) { return LocalPasses(u, mask); });
}

int BandUserMgr::GetRemoteBandUsers(std::vector<RemoteBandUser*>* out, int mask) const {
  return Collect(mRemoteUsers, out, [&](const RemoteBandUser* u) { return RemotePasses(u, mask); });
}

int BandUserMgr::GetBandUsers(std::vector<BandUser*>* out, int mask) const {
  int n = 0;
  // The local and remote bits are read only here, where they skip a whole list; the two Passes
  // methods ignore them.
  if (!(mask & kFilterLocal)) {
    n += Collect(mLocalUsers, out, [&](const LocalBandUser* u) { return LocalPasses(u, mask); });
  }
  if (!(mask & kFilterRemote)) {
    n += Collect(mRemoteUsers, out, [&](const RemoteBandUser* u) { return RemotePasses(u, mask); });
  }
  return n;
}

// The bits name who is left out: without remotes and without those not signed in, the signed-in
// local users remain.
int BandUserMgr::GetNumSignedInUsers() const { return CountBandUsers(kFilterRemote | kFilterNotSignedIn); }

void BandUserMgr::GetParticipatingBandUsers(std::vector<BandUser*>& users) const {
  GetBandUsers(&users, kFilterNotParticipating);
}

void BandUserMgr::GetBandUsersInSession(std::vector<BandUser*>& users) const {
  GetBandUsers(&users, kFilterNotInSession);
}

void BandUserMgr::GetLocalParticipants(std::vector<LocalBandUser*>& users) const {
  GetLocalBandUsers(&users, kFilterNotParticipating);
}

void BandUserMgr::GetLocalBandUsers(std::vector<LocalBandUser*>& users) const {
  GetLocalBandUsers(&users, kFilterRemote);
}

void BandUserMgr::GetLocalBandUsersInSession(std::vector<LocalBandUser*>& users) const {
  GetLocalBandUsers(&users, kFilterNotInSession);
}

void BandUserMgr::GetLocalNonParticipantsWithAnyController(std::vector<LocalBandUser*>& users) const {
  GetLocalBandUsers(&users, kFilterRemote | kFilterParticipating | kFilterNoJoypad);
}

void BandUserMgr::GetLocalNonParticipantsWithControllerType(std::vector<LocalBandUser*>& users,
                                                            ControllerType type) const {
  // Asks for one type by leaving out the other two: for drums the mask becomes 0x86 | 0x300 =
  // 0x386. A user with a joypad of type none passes too. Any other type adds no bits, which gives
  // the same result as GetLocalNonParticipantsWithAnyController.
  int mask = kFilterRemote | kFilterParticipating | kFilterNoJoypad;
  switch (type) {
    case kControllerDrum:
      mask |= kFilterGuitar | kFilterVocals;
      break;
    case kControllerGuitar:
      mask |= kFilterVocals | kFilterDrum;
      break;
    case kControllerVocals:
      mask |= kFilterGuitar | kFilterDrum;
      break;
    default:
      break;
  }
  GetLocalBandUsers(&users, mask);
}

// ---- Script -----------------------------------------------------------------------------------------

void ForEachObject(const DataArray* msg, const std::vector<Cvn::Object*>& objects) {
  DataNode* var = msg->Var(2);
  // The old value is copied before the first pass and put back at the end, so loops nested on the
  // same variable do not disturb each other.
  DataNode saved = *var;
  for (Cvn::Object* obj : objects) {
    *var = DataNode(obj);
    for (int i = 3; i < msg->Size(); i++) msg->Evaluate(i);
  }
  *var = std::move(saved);
}

void BandUserMgr::ForEachUser(const DataArray* msg, int mask) {
  // The users are collected before any body runs, so a body that changes seats or the session does
  // not change who is visited.
  std::vector<BandUser*> users;
  GetBandUsers(&users, mask);
  ForEachObject(msg, std::vector<Cvn::Object*>(users.begin(), users.end()));
}

DataNode BandUserMgr::OnSetSlot(DataArray* msg) {
  BandUser* user = dynamic_cast<BandUser*>(msg->GetObj(2));
  if (!user) {
    TheDebug.Notify(kNoticeUser, "%s: set_slot takes a band user", PathName(this));
    return DataNode(0);
  }
  // The script's number goes on unchecked because SetSlot does the range check; -1 empties the
  // user's slot. The result is 0 on success and on refusal alike.
  SetSlot(user->GetUserGuid(), msg->Int(3));
  return DataNode(0);
}

// The two is_any and does_any queries need one user who passes all their bits at once: one user
// signed in and another with a joypad do not add up to 1. Both foreach commands visit session
// members only, hence nobody without a session.
BEGIN_HANDLERS(BandUserMgr)
  HANDLE(set_slot, OnSetSlot)
  HANDLE_ACTION(reset_slots, ResetSlots())
  HANDLE_EXPR(get_user_from_slot, static_cast<Cvn::Object*>(GetUserFromSlot(_msg->Int(2))))
  HANDLE_EXPR(get_num_participants, GetNumParticipants())
  HANDLE_EXPR(is_any_user_signed_in_and_connected,
              CountBandUsers(kFilterRemote | kFilterNoJoypad | kFilterNotSignedIn) > 0 ? 1 : 0)
  HANDLE_EXPR(does_any_user_have_online_privilege,
              CountBandUsers(kFilterRemote | kFilterNoOnlinePrivilege) > 0 ? 1 : 0)
  HANDLE_ACTION(foreach_user, ForEachUser(_msg, kFilterNotInSession))
  HANDLE_ACTION(foreach_local_user, ForEachUser(_msg, kFilterNotInSession | kFilterRemote))
  HANDLE_SUPERCLASS(UserMgr)
END_HANDLERS

BEGIN_PROPSYNCS(BandUserMgr)
  SYNC_SUPERCLASS(UserMgr)
END_PROPSYNCS

// ---- Start-up ---------------------------------------------------------------------------------------

void BandUserMgrInit() {
  ServiceLog("BandUserMgrInit");
  TheBandUserMgr = new BandUserMgr(BandUserMgr::kNumLocalUsers, BandUserMgr::kNumRemoteUsers);
  // Installed only once the constructor has made the users, since installing hands the local ones
  // to the pads.
  SetTheUserMgr(TheBandUserMgr);
  TheDebug.AddExitCallback(BandUserMgrTerminate);
}

void BandUserMgrTerminate() {
  // Removed first, so that an explicit call before the exit is not followed by a second one from
  // the callback.
  TheDebug.RemoveExitCallback(BandUserMgrTerminate);
  if (!TheBandUserMgr) return;
  // A program that ends mid-song ends the song first: its players hold these users.
  GameEndRunningSong();
  // Another manager installed in the meantime stays in place. The engine's pointer and the pads
  // are dealt with before the delete, while the users still exist.
  if (TheUserMgr == TheBandUserMgr) {
    TheUserMgr = nullptr;
    ResetAllUsersPads();
  }
  delete TheBandUserMgr;
  TheBandUserMgr = nullptr;
}
