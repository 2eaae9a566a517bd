// BandNetGameData: the band's rules for joining, results and leaderboards.
#include "online/BandNetGameData.h"

#include "frontend/shell/BandUI.h"
#include "frontend/shell/InputMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "frontend/MetaPerformer.h"
#include "gameplay/Player.h"
#include "gameplay/Zora.h"
#include "online/Invitations.h"
#include "online/MatchmakingSettings.h"
#include "online/Net.h"
#include "online/RVSession.h"
#include "online/SessionData.h"
#include "platform/Debug.h"
#include "util/BinStream.h"
#include "frontend/shell/ShellNet.h"
#include "script/Msg.h"

namespace {
// Decides who may join a session, who won and which leaderboard a result goes to, from the game
// mode's integer properties and the global managers. The object installs itself in TheNet for its
// lifetime. AuthenticationData writes what AuthenticateJoin reads: an invited byte, a 32-bit count
// and one controller byte per player, so the two must change together. GetEndGameStats collects
// the results of a match, while a remote user leaving a ranked game leads to DefaultRankedMatch,
// which writes them itself. A missing mode reads as 0 for every property.
int GdModeInt(const char* name) { return TheGameMode ? TheGameMode->IntProperty(Symbol(name)) : 0; }

RVSession* GdSession() { return TheNet.GetSession(); }

// Open places per controller type (0, 1, 2) the host offers a joiner.
struct Places {
  int open[3] = {0, 0, 0};
};
}  // namespace

BandNetGameData::BandNetGameData() {
  TheNet.SetGameData(this);
  if (TheNetSession) TheNetSession->AddSink(this, Symbol("removing_remote_user"));
}

BandNetGameData::~BandNetGameData() {
  if (TheNetSession) TheNetSession->RemoveSink(this, Symbol("removing_remote_user"));
  // Also at the program's exit, after the symbols have gone: nothing is built anew.
  TheNet.ForgetGameData(this);
}

void BandNetGameData::Reset() {
  if (TheSessionMgr) TheSessionMgr->SetLeader(UserGuid());
  if (TheBandUserMgr) TheBandUserMgr->ResetSlots();
  if (TheGameConfig) TheGameConfig->Reset();
  if (TheNetSync) TheNetSync->Disable();
  if (TheInputMgr) TheInputMgr->Reset();
  // The cast gives null for no performer as well as for another kind, so only a quickplay
  // performer is cleared.
  if (auto* performer = dynamic_cast<QuickplayPerformer*>(MetaPerformer::Current())) performer->Clear();
}

int BandNetGameData::GetNumPlayersAllowed() const { return GdModeInt("max_players"); }

bool BandNetGameData::IsRanked() const { return GdModeInt("ranked") != 0; }

bool BandNetGameData::IsLocalNetwork() const { return GdModeInt("local_network") != 0; }

void BandNetGameData::AuthenticationData(BinStream& s, const User* user) const {
  bool invited = user || (TheBandUI && TheBandUI->InviteAccepted());
  s << uint8_t(invited ? 1 : 0);
  // A given user is sent alone and always marked invited; one with no band user goes out as
  // kControllerNone. Null sends every local participant instead.
  if (user) {
    BandUser* u = TheBandUserMgr ? TheBandUserMgr->GetBandUser(const_cast<User*>(user)) : nullptr;
    s << uint32_t(1) << uint8_t(u ? u->GetControllerType() : kControllerNone);
    return;
  }
  std::vector<BandUser*> players;
  if (TheBandUserMgr) TheBandUserMgr->GetParticipatingBandUsers(players);
  std::vector<BandUser*> local;
  for (BandUser* u : players) {
    if (u->IsLocal()) local.push_back(u);
  }
  s << uint32_t(local.size());
  for (BandUser* u : local) s << uint8_t(u->GetControllerType());
}

// Each refusal sets customError before returning false; a join that is admitted leaves it
// untouched.
bool BandNetGameData::AuthenticateJoin(BinStream& s, int& customError, int players) const {
  // The joiner's own word on whether it was invited: read past, never taken.
  uint8_t invited = 0;
  s >> invited;
  if (!TheGameConfig || !TheGameConfig->IsJoiningAllowed()) {
    customError = kJoiningNotAllowed;
    return false;
  }
  SessionSettings* settings = CurrentSessionSettings();
  const bool needsInvitation = settings && !settings->GetPublic();
  Places places;
  if (IsRanked()) {
    std::vector<LocalBandUser*> local;
    if (TheBandUserMgr) TheBandUserMgr->GetLocalParticipants(local);
    int type = local.empty() ? kControllerNone : local.front()->GetControllerType();
    // A ranked joiner must bring the same controller type as the first local participant; with no
    // such type all places stay 0.
    if (type >= 0 && type < 3) places.open[type] = 1;
  } else if (settings) {
    places.open[kControllerDrum] = settings->GetCustomValueByID(kOpenDrums);
    places.open[kControllerGuitar] = settings->GetCustomValueByID(kOpenGuitars);
    places.open[kControllerVocals] = settings->GetCustomValueByID(kOpenVocals);
  }
  // A negative players counts as 0 below, because cast directly to unsigned, −1 would become
  // 4294967295 and let any count pass.
  uint32_t count = 0;
  s >> count;
  // The joiner says what its seated players bring: no more than the players it asks to seat,
  // each with a controller this game knows.
  if (s.Fail() || count > uint32_t(players < 0 ? 0 : players)) {
    TheDebug.Notify(kNoticeNet, "a join declaring %u controllers for %d players is refused", count, players);
    customError = kNoPlaceForController;
    return false;
  }
  for (uint32_t i = 0; i < count; i++) {
    uint8_t type = 0;
    s >> type;
    if (s.Fail() || type >= kNumControllerTypes) {
      TheDebug.Notify(kNoticeNet, "a join declaring controller type %d is refused", int(type));
      customError = kNoPlaceForController;
      return false;
    }
    if (type == kControllerNone) continue;
    // The test sees the value before the decrement: with one place open, the first guitar finds 1
    // and passes, the second finds 0 and is refused. places is a local copy, so the settings stay
    // as they are.
    if (places.open[type]-- <= 0) {
      customError = kNoPlaceForController;
      return false;
    }
  }
  // A private session admits a console only on an invitation this one sent (each spent by one
  // join), checked last so that a join refused for its places spends none.
  RVSession* session = TheNet.GetSession();
  auto* data = session ? dynamic_cast<RVSessionData*>(session->GetSessionData()) : nullptr;
  // needsInvitation comes first so that a public session never touches the invitations; without
  // session data the ID asked for is 0.
  if (needsInvitation && !TheInvitations.TakeInvitation(data ? data->mGatheringID : 0)) {
    customError = kNotInvited;
    return false;
  }
  return true;
}

User* BandNetGameData::WinningUser() const {
  RVSession* session = GdSession();
  // A user left alone in the session wins whatever the score.
  if (session && session->NumUsers() == 1) {
    std::vector<User*> users;
    session->GetUserList(users);
    return users.empty() ? nullptr : users.front();
  }
  if (!TheGame) return nullptr;
  auto userOf = [](Zora* band) -> User* {
    Player* p = band && band->NumActivePlayers() > 0 ? band->GetActivePlayer(0) : nullptr;
    return p ? p->GetUser() : nullptr;
  };
  switch (TheGame->GetResult(true)) {
    case 3:
      return userOf(TheGame->GetBand(0));
    case 4:
      return userOf(TheGame->GetBand(1));
    default:
      return nullptr;
  }
}

int BandNetGameData::LeaderboardID() const {
  bool separate = GdModeInt("separate_parts") != 0;
  // Unranked boards ignore the track type. Ranked ones go by the first participant's type: type 1
  // gives 0xFFFF0008 when separate and 0xFFFF0004 when together.
  if (!IsRanked()) return int(separate ? 0xFFFE0002u : 0xFFFE0003u);
  User* first = TheBandUserMgr ? TheBandUserMgr->GetParticipantByIndex(0) : nullptr;
  BandUser* u = first && TheBandUserMgr ? TheBandUserMgr->GetBandUser(first) : nullptr;
  static const unsigned kSeparate[] = {0xFFFF000Au, 0xFFFF0008u, 0xFFFF0009u, 0xFFFF000Bu};
  static const unsigned kTogether[] = {0xFFFF0006u, 0xFFFF0004u, 0xFFFF0005u, 0xFFFF0007u};
  int type = u ? int(u->GetTrackType()) : -1;
  // All ones, −1 as an int, stands for no known track type.
  if (type < 0 || type > 3) return int(0xFFFFFFFFu);
  return int(separate ? kSeparate[type] : kTogether[type]);
}

void BandNetGameData::GetEndGameStats(std::vector<UserStat>& stats) const {
  User* winner = WinningUser();
  for (int slot = 0; slot < 2; slot++) {
    BandUser* u = TheBandUserMgr ? TheBandUserMgr->GetUserFromSlot(slot) : nullptr;
    // Without the test of u, an empty slot would equal a null winner and count as won.
    stats.push_back(UserStat{u, slot, u && u == winner, LeaderboardID()});
  }
}

void BandNetGameData::DefaultRankedMatch(bool remoteWins) {
  std::vector<UserStat> stats;
  for (int slot = 0; slot < 2; slot++) {
    BandUser* u = TheBandUserMgr ? TheBandUserMgr->GetUserFromSlot(slot) : nullptr;
    // The winner is chosen by side, not score: with a local user in slot 0 and a remote one in
    // slot 1, remoteWins false gives slot 0 the win.
    bool won = u && (remoteWins ? !u->IsLocal() : u->IsLocal());
    stats.push_back(UserStat{u, slot, won, LeaderboardID()});
  }
  if (RVSession* session = GdSession()) session->WriteStats(stats);
}

void BandNetGameData::OnRemovingRemoteUser(User*) {
  if (TheNetSession && TheNetSession->IsInGame() && IsRanked()) DefaultRankedMatch(false);
}

// Both messages carry their argument at index 2, and the removed user may be absent. The comma
// expressions let a void call yield the reply, 1 or 0.
BEGIN_HANDLERS(BandNetGameData)
  HANDLE_EXPR(removing_remote_user,
              (OnRemovingRemoteUser(_msg->Size() > 2 ? dynamic_cast<User*>(_msg->GetObj(2)) : nullptr), 1))
  HANDLE_EXPR(default_ranked_match, (DefaultRankedMatch(_msg->Int(2) != 0), 0))
  // Nothing else: the session manager passes its messages on.
  return DataNode(kDataUnhandled, 0);
END_HANDLERS

BEGIN_PROPSYNCS(BandNetGameData)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
