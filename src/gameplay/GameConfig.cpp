// GameConfig: seating, track assignment, controllers, the synchronised form and the script
// messages.
#include "gameplay/GameConfig.h"

#include <cmath>

#include "audio/Synth.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "gameplay/SongMgr.h"
#include "math/Rand.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "platform/Joypad.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/UIManager.h"
#include "util/BinStream.h"

// Answers who plays what in a session and carries that answer to the other consoles. Most queries
// start from the participating users held by the band user manager, while AssignTracks turns their
// seats into track configurations for a song and RestoreOriginalUserSlots seats again those who
// had to step aside. The leader's console changes roster, seed or seats and marks the object
// dirty. SyncSave then writes the form, and SyncLoad on another console checks all of it before
// applying it. Scripts reach the same methods through the handler table at the end, whose
// arguments start at index 2.
GameConfig* TheGameConfig = nullptr;

namespace {
// The story mode in which joining is not passed to the session.
constexpr int kStoryModeNoInvites = 4;
// The ending bonus is not wanted this close to the end of the practised range.
constexpr float kCodaMarginMs = 3000.0f;

// Returns a separate list, so a caller may reset or unseat users while walking it. Without a
// manager the list is empty, which spares the callers that only loop over it a null check.
std::vector<BandUser*> Participants() {
  std::vector<BandUser*> users;
  if (TheBandUserMgr) TheBandUserMgr->GetParticipatingBandUsers(users);
  return users;
}

// Uses TheBandUserMgr unchecked, so the manager must exist before this is called.
bool SlotFree(int slot) { return !TheBandUserMgr->IsSlotParticipating(slot); }

// The settings are updated before the matchmaking UI. With ui false only the settings are touched.
void UpdateMatchmaking(bool ui) {
  if (!TheSessionMgr) return;
  TheSessionMgr->UpdateMatchmakingSettings();
  if (ui) TheSessionMgr->UpdateMatchmakingUI();
}
}  // namespace

TrackInstrument GetTrackInstrument(Symbol track) {
  static const Symbol kDrum("drum"), kBass("bass"), kVocals("vocals");
  if (track == kDrum) return kInstDrum;
  if (track == kBass) return kInstBass;
  if (track == kVocals) return kInstVocals;
  return kInstGuitar;
}

// The seed is drawn here so that it has a value before any form arrives from a leader. The
// leaderboards exist only when a factory for them is registered; otherwise the pointer stays null
// and the destructor's delete does nothing.
GameConfig::GameConfig()
    : Synchronizable("gamecfg"), mTrackConfigs(kMaxPlayers), mNetRandomSeed(RandomInt()), mLeaderboards(nullptr) {
  static const Symbol kLeaderboards("LeaderboardsMgr");
  if (Cvn::Object::RegisteredFactory(kLeaderboards)) mLeaderboards = Cvn::Object::NewObject(kLeaderboards);
  TheGameConfig = this;
}

GameConfig::~GameConfig() {
  delete mLeaderboards;
  // The global is cleared only if it still points here, so destroying an older instance does not
  // detach a newer one.
  if (TheGameConfig == this) TheGameConfig = nullptr;
}

// Seats, track configurations, practice sections and the random seed are left as they were.
void GameConfig::Reset() {
  mSongLimitMs = FLT_MAX;
  mRosterActive = false;
}

// ---- Queries ------------------------------------------------------------------------------------

bool GameConfig::IsMultiplayerVs() const {
  return TheBandUserMgr && TheBandUserMgr->IsMultiplayerGame() && TheGameMode && TheGameMode->IsH2H();
}

// Reads the configurations AssignTracks built, so a user who was given none, or any user before
// the first assignment, yields -1.
int GameConfig::GetTrackNum(const UserGuid& user) const {
  const PlayerTrackConfig* c = mTrackConfigs.GetConfigByUserGuid(user);
  if (!c) return -1;
  return c->GetCurrentTrack();
}

int GameConfig::GetOriginalTrackNum(const UserGuid& user) const {
  // An unknown guid or an absent manager becomes a null user, which the overload below answers
  // with -1.
  return GetOriginalTrackNum(TheBandUserMgr ? TheBandUserMgr->GetBandUser(user, false) : nullptr);
}

// Looks up the song of the current performer by the user's track symbol, without regard to any
// reassignment. AssignTracks uses the result as the track it records.
int GameConfig::GetOriginalTrackNum(BandUser* user) const {
  MetaPerformer* mp = MetaPerformer::Current();
  if (!user || !mp || !TheSongMgr) return -1;
  return TheSongMgr->TrackNumOfInstrument(mp->Song(), user->GetTrackSym());
}

int GameConfig::GetAverageDifficulty() const {
  std::vector<BandUser*> users = Participants();
  // This also keeps the division below from dividing by zero.
  if (users.empty()) return 0;
  int sum = 0;
  for (BandUser* u : users) sum += u->GetDifficulty();
  // Integer division drops the fraction: difficulties 3, 2 and 2 sum to 7 and give 2.
  return sum / int(users.size());
}

int GameConfig::GetMaxDifficulty() const {
  int most = 0;
  for (BandUser* u : Participants()) most = u->GetDifficulty() > most ? u->GetDifficulty() : most;
  return most;
}

// Turns the pad type into a controller symbol by way of the configuration. A mapping entry holds
// either one symbol for everybody or a pair, of which a lefty takes index 0 and others index 1. A
// null user or an unusable entry gives the empty symbol.
Symbol GameConfig::GetController(BandUser* user) const {
  static const Symbol kJoypad("joypad"), kControllerMapping("controller_mapping");
  if (!user) return Symbol();
  bool lefty = user->GetGameplayOptions() && user->GetGameplayOptions()->GetLefty();
  LocalBandUser* local = user->GetLocalBandUser();
  // A user who is not local has no pad here and is looked up as pad -1.
  Symbol type = JoypadControllerTypePadNum(local ? local->GetPadNum() : -1);
  // A local drummer without a controller (an automatic player of this host's) is judged as on a
  // drum kit, its fills and their crashes and all, not as whatever a missing controller maps to.
  static const Symbol kNone("none"), kDrum("drum");
  // The type is replaced only if the mapping really has a drum entry; otherwise the lookup below
  // goes on with "none".
  if (local && type == kNone && TrackTypeToControllerType(user->GetTrackType()) == kControllerDrum) {
    DataArray* mapping = SystemConfig(kJoypad, kControllerMapping);
    if (mapping && mapping->FindArray(kDrum, false)) type = kDrum;
  }
  DataArray* entry = RequiredSystemConfig(kJoypad, kControllerMapping, type);
  // The entry's first element is its key, so a usable entry needs at least two elements, with the
  // value at index 1.
  if (!entry || entry->Size() < 2) return Symbol();
  const DataNode& value = entry->Evaluate(1);
  if (value.Type() == kDataSymbol) return value.LiteralSym();
  if (value.Type() == kDataArray) {
    DataArray* pair = value.LiteralArray();
    int i = lefty ? 0 : 1;
    if (pair->Size() > i && pair->Type(i) == kDataSymbol) return pair->LiteralSym(i);
  }
  TheDebug.Notify(kNoticeGame, "joypad controller_mapping %s is neither a controller nor a pair of them", type.Str());
  return Symbol();
}

// Concerns only users whose connected controller is of the vocals type; for others, and for a null
// user, nothing is missing. Without a synth the number of microphones counts as 0, so a vocalist
// is then reported as missing one.
bool GameConfig::IsMissingMic(LocalBandUser* user, bool needTwo) const {
  if (!user || user->ConnectedControllerType() != kControllerVocals) return false;
  int mics = TheSynth ? TheSynth->GetNumConnectedMics() : 0;
  return mics < (needTwo ? 2 : 1);
}

bool GameConfig::IsInstrumentUsed(Symbol track) const {
  for (BandUser* u : Participants()) {
    if (u->GetTrackSym() == track) return true;
  }
  return false;
}

// With nobody participating the loop finds no exception and the answer is true, whereas
// IsInstrumentUsed answers false in that case.
bool GameConfig::IsOnlyInstrumentUsed(Symbol track) const {
  for (BandUser* u : Participants()) {
    if (u->GetTrackSym() != track) return false;
  }
  return true;
}

// Considers only local users with a joypad. The type is compared with the controller actually
// connected, not with the part the user has chosen. A state outside the three enumerated values
// matches nobody.
bool GameConfig::IsControllerConnected(ControllerType type, int state) const {
  if (!TheBandUserMgr) return false;
  std::vector<LocalBandUser*> users;
  TheBandUserMgr->GetLocalBandUsers(&users, BandUserMgr::kFilterRemote | BandUserMgr::kFilterNoJoypad);
  for (LocalBandUser* u : users) {
    if (u->ConnectedControllerType() != type) continue;
    bool seated = u->IsParticipating();
    if (state == kControllerAnyone || (state == kControllerParticipating && seated) ||
        (state == kControllerNotParticipating && !seated)) {
      return true;
    }
  }
  return false;
}

// Counts the users left after filtering and compares that with the limit for the type. The masks
// name the kinds to leave out, so for guitar both vocals and drum are filtered away. With one
// guitarist seated, 1 is below the limit of 2 and another fits; one seated drummer already reaches
// the limit of 1.
bool GameConfig::IsControllerAvailable(ControllerType type) const {
  if (!TheBandUserMgr) return false;
  int mask = BandUserMgr::kFilterRemote | BandUserMgr::kFilterNotParticipating | BandUserMgr::kFilterNoJoypad;
  switch (type) {
    case kControllerGuitar:
      mask |= BandUserMgr::kFilterVocals | BandUserMgr::kFilterDrum;
      break;
    case kControllerVocals:
      mask |= BandUserMgr::kFilterGuitar | BandUserMgr::kFilterDrum;
      break;
    case kControllerDrum:
      mask |= BandUserMgr::kFilterGuitar | BandUserMgr::kFilterVocals;
      break;
    default:
      break;
  }
  return TheBandUserMgr->CountBandUsers(mask) < MaxNumControllers(type);
}

bool GameConfig::HasParticipatingGuitarController() const {
  for (BandUser* u : Participants()) {
    if (u->GetControllerType() == kControllerGuitar) return true;
  }
  return false;
}

// Outside a game the answer is false whatever the leader. A leader the session does not have also
// gives false, even if that user is local.
bool GameConfig::CanEndGame() const {
  if (!TheNetSession || !TheNetSession->IsInGame()) return false;
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  if (!leader) return true;
  if (!TheNetSession->HasUser(leader)) return false;
  return leader->IsLocal();
}

// ---- Seating ------------------------------------------------------------------------------------

void GameConfig::AssignTracks() {
  // Old configurations go first, so a user who drops out for this song does not keep a track from
  // the previous one.
  mTrackConfigs.Reset();
  MetaPerformer* mp = MetaPerformer::Current();
  for (BandUser* u : Participants()) {
    int slot = u->GetSlot();
    // Without a current performer no part counts as playing, so every participant takes the other
    // branch and loses the slot.
    if (mp && mp->PartPlaysInSong(u->GetTrackSym())) {
      mTrackConfigs.AddConfig(u->GetUserGuid(), GetOriginalTrackNum(u), u->GetTrackSym(), u->GetDifficulty(), slot,
                              !u->IsLocal());
    } else {
      // Slot -1 means no seat. RestoreOriginalUserSlots later uses the user's original slot to
      // undo this.
      TheBandUserMgr->SetSlot(u->GetUserGuid(), -1);
    }
  }
  if (mp) mTrackConfigs.SetUseVocalHarmony(mp->IsNowUsingVocalHarmony());
}

void GameConfig::RestoreOriginalUserSlots() {
  if (!TheBandUserMgr) return;
  std::vector<BandUser*> members;
  // Session members are walked rather than participants, because the users to bring back hold no
  // slot and so do not participate at this point.
  TheBandUserMgr->GetBandUsersInSession(members);
  for (BandUser* u : members) {
    // Users already seated are not moved, and an original slot of -1 means there is nothing to
    // return to.
    if (!u->IsParticipating() && u->GetOriginalSlot() != -1) {
      TheBandUserMgr->SetSlot(u->GetUserGuid(), u->GetOriginalSlot());
    }
  }
}

// Slots have fixed parts outside head-to-head: 0 and 3 for guitar, 1 for drums, 2 for vocals.
// Head-to-head uses 0 and 1 whatever the instrument. Each user is seated before the next is
// considered, so two guitarists get 0 and then 3, and a third finds neither free and stays
// unseated.
void GameConfig::AutoAssignMissingSlots() {
  if (!TheBandUserMgr) return;
  std::vector<LocalBandUser*> users;
  TheBandUserMgr->GetLocalBandUsers(&users, BandUserMgr::kFilterNotInSession | BandUserMgr::kFilterParticipating);
  bool h2h = TheGameMode && TheGameMode->InMode(Symbol("h2h"));
  for (LocalBandUser* u : users) {
    // The chosen track decides first, then the user's controller type, and the controller
    // physically connected only when both say none.
    ControllerType kind = TrackTypeToControllerType(u->GetTrackType());
    if (kind == kControllerNone) kind = u->GetControllerType();
    if (kind == kControllerNone) kind = u->ConnectedControllerType();
    int slot = -1;
    if (h2h) {
      slot = SlotFree(0) ? 0 : SlotFree(1) ? 1 : -1;
    } else if (kind == kControllerDrum) {
      slot = SlotFree(1) ? 1 : -1;
    } else if (kind == kControllerVocals) {
      slot = SlotFree(2) ? 2 : -1;
    } else if (kind == kControllerGuitar) {
      slot = SlotFree(0) ? 0 : SlotFree(3) ? 3 : -1;
    }
    if (slot != -1) TheBandUserMgr->SetSlot(u->GetUserGuid(), slot);
  }
}

// Entries are appended, so the caller must pass an empty vector to get just this order. Slot 1
// always yields drums and slot 2 vocals; only slots 0 and 3 ask the user's track, since either may
// hold guitar or bass.
void GameConfig::GetInstrumentTrackOrder(std::vector<TrackInstrument>* order, bool withoutVocals) const {
  if (!order || !TheBandUserMgr) return;
  BandUser* s[BandUserMgr::kNumSlots];
  for (int i = 0; i < BandUserMgr::kNumSlots; i++) {
    s[i] = TheBandUserMgr->IsSlotParticipating(i) ? TheBandUserMgr->GetUserFromSlot(i) : nullptr;
  }
  TrackInstrument i0 = s[0] ? GetTrackInstrument(s[0]->GetTrackSym()) : kInstGuitar;
  TrackInstrument i3 = s[3] ? GetTrackInstrument(s[3]->GetTrackSym()) : kInstGuitar;
  bool vocals = s[2] && !withoutVocals;
  // Example: a local guitar in slot 0, a remote bass in slot 3 and a remote drummer give bass,
  // guitar, then vocals if wanted, then drums.
  if (s[0] && s[3] && s[1] && !s[1]->IsLocal() && s[0]->IsLocal() != s[3]->IsLocal()) {
    // A remote drummer between a local and a remote guitar part: the remote part first.
    bool firstLocal = s[0]->IsLocal();
    order->push_back(firstLocal ? i3 : i0);
    order->push_back(firstLocal ? i0 : i3);
    if (vocals) order->push_back(kInstVocals);
    order->push_back(kInstDrum);
  } else if (vocals && s[0] && s[1] && !s[3]) {
    order->push_back(i0);
    order->push_back(kInstVocals);
    order->push_back(kInstDrum);
  } else {
    if (s[0]) order->push_back(i0);
    if (s[1]) order->push_back(kInstDrum);
    if (vocals) order->push_back(kInstVocals);
    if (s[3]) order->push_back(i3);
  }
}

// Only the console with sync permission may change the roster; elsewhere the call does nothing and
// the value arrives through SyncLoad. Deactivating also resets participants the session no longer
// has, such as those OnRemoteUserLeft kept while the roster was active. Without a session every
// participant is reset.
void GameConfig::SetActiveRoster(bool active) {
  if (!HasSyncPermission()) return;
  if (!active) {
    for (BandUser* u : Participants()) {
      if (TheNetSession && TheNetSession->HasUser(u)) continue;
      u->Reset();
      UpdateMatchmaking(false);
    }
  }
  mRosterActive = active;
  SetSyncDirty(~0u);
}

// The local flag is stored in any case, so IsJoiningAllowed can differ from what the session was
// told when the leader is not a local member or the story mode is the excluded one.
void GameConfig::SetJoiningAllowed(bool allowed) {
  mJoiningAllowed = allowed;
  int story = TheFrontEndServices.storyMode ? TheFrontEndServices.storyMode() : 0;
  if (IsLeaderLocalMember() && story != kStoryModeNoInvites) TheNetSession->SetInvitesAllowed(allowed);
}

// Consoles without permission must not draw their own number, or their seeds would differ from the
// leader's.
void GameConfig::ChangeRandomSeed() {
  if (!HasSyncPermission()) return;
  mNetRandomSeed = RandomInt();
  SetSyncDirty(~0u);
}

bool GameConfig::WantCoda() const {
  if (TheGameMode && TheGameMode->HasSongSections()) {
    // The second practice section is the last of the range, so its end is the end of practice.
    // With an end at 60000 ms and the time at 57500 ms the gap is 2500 ms and no ending bonus is
    // wanted. The absolute value applies the same margin just after the end.
    float end = mSectionProvider.GetSectionEndMs(mPracticeSections[1]);
    float now = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) * 1000.0f;
    if (std::fabs(end - now) < kCodaMarginMs) return false;
  }
  // One participant on something other than vocals is enough; a band of vocalists only, or an
  // empty one, gets false.
  for (BandUser* u : Participants()) {
    if (u->GetTrackType() != kTrackVocals) return true;
  }
  return false;
}

void GameConfig::GetSectionBounds(int section, float& startMs, float& endMs) const {
  // The conversion from ticks needs the tempo map, so both outputs are set to 0 when it or the
  // game is absent.
  if (!TheGame || !TheTempoMap) {
    startMs = endMs = 0.0f;
    return;
  }
  int start, end;
  GetSectionBoundsTick(section, start, end);
  startMs = TickToMs(float(start));
  endMs = TickToMs(float(end));
}

// Has no check for a running game, unlike GetSectionBounds; the script handler for ticks tests
// that before calling.
void GameConfig::GetSectionBoundsTick(int section, int& startTick, int& endTick) const {
  const PracticeSection& s = mSectionProvider.GetSection(section);
  startTick = s.mStartTick;
  endTick = s.mEndTick;
}

// The player objects are gathered before the message goes out, so a script that changes seats does
// not alter the list being walked. With localOnly, remote users are left out.
void GameConfig::ForEach(const DataArray* msg, bool localOnly) {
  std::vector<Cvn::Object*> players;
  for (BandUser* u : Participants()) {
    if (!localOnly || u->IsLocal()) players.push_back(u->GetPlayerObj());
  }
  ForEachObject(msg, players);
}

// ---- Synchronised form ---------------------------------------------------------------------------

bool GameConfig::HasSyncPermission() const { return IsLeaderLocal(); }

// The order and widths of the fields must match SyncLoad exactly, since the form carries no tags.
void GameConfig::SyncSave(BinStream& s, unsigned int bits) const {
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  s << (leader ? leader->GetUserGuid() : gNullUserGuid);
  // The reader takes exactly this many pairs, so the count must equal the number of occupied slots
  // the loop below writes. Without a manager it is 0 and the loop does not run.
  int count = TheBandUserMgr ? TheBandUserMgr->GetNumParticipants() : 0;
  s << int32_t(count);
  for (int slot = 0; TheBandUserMgr && slot < BandUserMgr::kNumSlots; slot++) {
    if (!TheBandUserMgr->IsSlotParticipating(slot)) continue;
    s << TheBandUserMgr->GetUserGuidFromSlot(slot) << uint8_t(slot);
  }
  s << uint8_t(mRosterActive ? 1 : 0) << int32_t(mNetRandomSeed);
}

// A negative sender station is refused, and so is any form when this console hosts the leader,
// because its own state is then the source. With a known leader the form must come from that
// user's machine.
bool GameConfig::SenderMaySync(const UserGuid& newLeader) const {
  int station = SyncSender();
  if (station < 0 || IsLeaderLocal()) return false;
  if (BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr) {
    return leader->GetMachineID() == station;
  }
  // Without a leader, a console may only name one of its own users.
  BandUser* named = TheBandUserMgr ? TheBandUserMgr->GetBandUser(newLeader, false) : nullptr;
  return named && !named->IsLocal() && named->GetMachineID() == station;
}

// Everything is read into locals first and applied only after the last check, so a refused form
// changes nothing.
void GameConfig::SyncLoad(BinStream& s, unsigned int bits) {
  struct Entry {
    UserGuid guid;
    uint8_t slot = 0;
  } entries[BandUserMgr::kNumSlots];
  UserGuid leader;
  int32_t count = 0;
  s >> leader >> count;
  // The count must be checked before the loop because the array holds only kNumSlots entries.
  if (s.Fail() || count < 0 || count > BandUserMgr::kNumSlots) {
    TheDebug.Notify(kNoticeGame, "%s: a configuration form with %d entries is refused", PathName(this), int(count));
    return;
  }
  for (int i = 0; i < count; i++) {
    s >> entries[i].guid >> entries[i].slot;
    if (!s.Fail() && entries[i].slot >= BandUserMgr::kNumSlots) {
      TheDebug.Notify(kNoticeGame, "%s: a configuration form seats a user in slot %d; it is refused", PathName(this),
                      int(entries[i].slot));
      return;
    }
  }
  uint8_t roster = 0;
  int32_t seed = 0;
  s >> roster >> seed;
  if (s.Fail()) {
    TheDebug.Notify(kNoticeGame, "%s: a configuration form ended early; it is refused", PathName(this));
    return;
  }
  // This has to come before SetLeader, since permission is judged by the leader known so far and
  // not by the one the form names.
  if (!SenderMaySync(leader)) {
    TheDebug.Notify(kNoticeGame,
                    "%s: a configuration form from station %d, which does not hold the band's sync permission, is "
                    "refused",
                    PathName(this), SyncSender());
    return;
  }
  if (TheSessionMgr) TheSessionMgr->SetLeader(leader);
  if (TheBandUserMgr) {
    // Clearing the slots first removes users the form does not list and keeps old seats from
    // clashing with new ones, as when two users swap places.
    TheBandUserMgr->ResetSlots();
    for (int i = 0; i < count; i++) TheBandUserMgr->SetSlot(entries[i].guid, entries[i].slot);
  }
  mRosterActive = roster != 0;
  mNetRandomSeed = seed;
}

void GameConfig::OnSynchronized(unsigned int bits) {
  static const Symbol kGameChanged("game_changed");
  if (TheUI) TheUI->Handle(Message(kGameChanged), false);
}

// ---- Script --------------------------------------------------------------------------------------

DataNode GameConfig::OnIsInstrumentConnected(DataArray* msg) {
  const DataNode& t = msg->Evaluate(2);
  ControllerType type = kControllerNone;
  if (t.Type() == kDataInt) {
    type = ControllerType(t.LiteralInt());
  } else if (t.Type() == kDataSymbol || t.Type() == kDataString) {
    type = SymToControllerType(Symbol(t.LiteralStr()));
  }
  int state = msg->Size() > 3 ? msg->Int(3) : kControllerAnyone;
  return DataNode(IsControllerConnected(type, state) ? 1 : 0);
}

DataNode GameConfig::OnGetSectionBounds(DataArray* msg) {
  float start, end;
  GetSectionBounds(msg->Int(2), start, end);
  *msg->Var(3) = DataNode(start);
  *msg->Var(4) = DataNode(end);
  return DataNode(0);
}

DataNode GameConfig::OnGetSectionBoundsTick(DataArray* msg) {
  // Without a game the script receives the range 0 to 1 instead of an empty one.
  float start = 0.0f, end = 1.0f;
  if (TheGame) {
    int s, e;
    GetSectionBoundsTick(msg->Int(2), s, e);
    start = float(s);
    end = float(e);
  }
  *msg->Var(3) = DataNode(start);
  *msg->Var(4) = DataNode(end);
  return DataNode(0);
}

// Only a console whose local member leads chooses the seat, and it marks the form dirty so that
// the others learn of it. The matchmaking update and the front end callback happen on every
// console.
DataNode GameConfig::OnNewRemoteUser(DataArray* msg) {
  BandUser* user = dynamic_cast<BandUser*>(msg->GetObj(2));
  if (user && IsLeaderLocalMember()) {
    int slot;
    if (TheGameMode && TheGameMode->IsBandArrangement()) {
      ControllerType c = user->GetControllerType();
      // The arrangement matches AutoAssignMissingSlots: vocals 2, drums 1, the rest 0 or else 3.
      slot = c == kControllerVocals ? 2 : c == kControllerDrum ? 1 : SlotFree(0) ? 0 : 3;
    } else {
      slot = SlotFree(0) ? 0 : 1;
    }
    TheBandUserMgr->SetSlot(user->GetUserGuid(), slot);
    SetSyncDirty(~0u);
  }
  UpdateMatchmaking(false);
  if (TheFrontEndServices.newRemoteUser) TheFrontEndServices.newRemoteUser(msg);
  return DataNode(1);
}

DataNode GameConfig::OnRemoteUserLeft(DataArray* msg) {
  // The front end is told before the reset, while the user's data is still there to be read.
  if (TheFrontEndServices.remoteUserLeft) TheFrontEndServices.remoteUserLeft(msg);
  User* user = dynamic_cast<User*>(msg->GetObj(2));
  // With an active roster the user's data is kept; SetActiveRoster(false) does the reset later if
  // the user still participates.
  if (user && !mRosterActive) user->Reset();
  UpdateMatchmaking(true);
  return DataNode(1);
}

// Index 0 is the first section of the practice range and 1 the last. Another index returns -1,
// which is also the value both sections start with.
DataNode GameConfig::OnGetSection(DataArray* msg) {
  int which = msg->Int(2);
  if (which != 0 && which != 1) {
    TheDebug.Notify(kNoticeGame, "%s: get_section takes 0 or 1, not %d", PathName(this), which);
    return DataNode(-1);
  }
  return DataNode(mPracticeSections[which]);
}

DataNode GameConfig::OnSetSection(DataArray* msg) {
  int which = msg->Int(2);
  // The check guards the two-element array; a bad index is reported and nothing is stored.
  if (which != 0 && which != 1) {
    TheDebug.Notify(kNoticeGame, "%s: set_section takes 0 or 1, not %d", PathName(this), which);
    return DataNode(0);
  }
  mPracticeSections[which] = msg->Int(3);
  return DataNode(0);
}

// Song limits come from scripts in seconds and are stored in milliseconds, so 90 becomes 90000.
BEGIN_HANDLERS(GameConfig)
  {
    OBJ_NAME_MATCHES(is_missing_mic) {
      // The cast gives null for an object that is not a local band user, and IsMissingMic then
      // answers false.
      LocalBandUser* user = dynamic_cast<LocalBandUser*>(_msg->GetObj(2));
      return DataNode(IsMissingMic(user, _msg->Int(3) != 0) ? 1 : 0);
    }
  }
  HANDLE(is_instrument_connected, OnIsInstrumentConnected)
  HANDLE_EXPR(get_num_participants, TheBandUserMgr ? TheBandUserMgr->GetNumParticipants() : 0)
  HANDLE_EXPR(get_num_local_players, TheBandUserMgr ? TheBandUserMgr->GetNumLocalPlayers() : 0)
  HANDLE_EXPR(multiplayer, TheBandUserMgr && TheBandUserMgr->IsMultiplayerGame() ? 1 : 0)
  HANDLE_EXPR(is_instrument_available, IsControllerAvailable(SymToControllerType(_msg->ForceSym(2))) ? 1 : 0)
  HANDLE_EXPR(has_participating_guitar_controller, HasParticipatingGuitarController() ? 1 : 0)
  HANDLE_ACTION(auto_assign_missing_slots, AutoAssignMissingSlots())
  HANDLE_ACTION(set_active_roster, SetActiveRoster(_msg->Int(2) != 0))
  HANDLE_EXPR(get_participant_config,
              TheBandUserMgr ? static_cast<Cvn::Object*>(TheBandUserMgr->GetParticipantByIndex(_msg->Int(2)))
                             : static_cast<Cvn::Object*>(nullptr))
  HANDLE_ACTION(set_song_limit, SetSongLimitMs(_msg->Float(2) * 1000.0f))
  // The gameplay messages to other consoles are not built yet; the local session has no other
  // console to reach.
  HANDLE_ACTION(set_remote_user_track_type, (void)0)
  HANDLE_ACTION(set_remote_user_difficulty, (void)0)
  HANDLE_ACTION(reassign_user_track_type, (void)0)
  HANDLE_ACTION(send_h2h_set_tracks_msg, (void)0)
  HANDLE_ACTION(foreach_player, ForEach(_msg, false))
  HANDLE_ACTION(foreach_local_player, ForEach(_msg, true))
  HANDLE(new_remote_user, OnNewRemoteUser)
  HANDLE(remote_user_left, OnRemoteUserLeft)
  HANDLE(get_section_bounds, OnGetSectionBounds)
  HANDLE(get_section_bounds_tick, OnGetSectionBoundsTick)
  HANDLE(get_section, OnGetSection)
  HANDLE(set_section, OnSetSection)
  HANDLE_EXPR(want_coda, WantCoda() ? 1 : 0)
  HANDLE_ACTION(set_joining_allowed, SetJoiningAllowed(_msg->Int(2) != 0))
  HANDLE_EXPR(is_joining_allowed, mJoiningAllowed ? 1 : 0)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(GameConfig)
  SYNC_PROP(net_random_seed, mNetRandomSeed)
  SYNC_PROP(practice_speed, mPracticeSpeed)
  SYNC_PROP(practice_mode, mPracticeMode)
END_PROPSYNCS
