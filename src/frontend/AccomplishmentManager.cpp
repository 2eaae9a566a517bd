// AccomplishmentManager: the definitions, earning, the checks and the relay.
#include "frontend/AccomplishmentManager.h"

#include "frontend/Accomplishment.h"
#include "frontend/ProfileMgr.h"
#include "frontend/shell/PassiveMessenger.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/NetSession.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "util/Locale.h"
#include "util/ServiceLog.h"

namespace {
AccomplishmentManager gAccomplishmentMgr;

// Remote users, users not taking part, users without a connected controller, users not signed in.
constexpr int kParticipantsMask = BandUserMgr::kFilterRemote | BandUserMgr::kFilterNotParticipating |
                                  BandUserMgr::kFilterNoJoypad | BandUserMgr::kFilterNotSignedIn;
}  // namespace

// Code elsewhere reaches the manager through this pointer; the object itself is local to this file
// and, being static, deletes its definitions when the program ends.
AccomplishmentManager* TheAccomplishmentMgr = &gAccomplishmentMgr;

AccomplishmentManager::~AccomplishmentManager() { ClearDefinitions(); }

// The map owns the definitions as raw pointers, so they are deleted before it is cleared. Both
// containers are emptied together because mNames and mDefinitions must hold the same names. A
// pointer obtained from GetAccomplishment is dead after this.
void AccomplishmentManager::ClearDefinitions() {
  for (auto& [name, def] : mDefinitions) delete def;
  mDefinitions.clear();
  mNames.clear();
}

void AccomplishmentManager::Init() {
  ServiceLog("AccomplishmentManager::Init");
  if (ObjectDir::sMainDir) SetName("acc_mgr", ObjectDir::sMainDir);
  // A repeated Init has to start from an empty table; otherwise the first name read would already
  // be present and would end the reading as a duplicate.
  ClearDefinitions();
  ConfigureAccomplishmentData(SystemConfig("accomplishments"));
  ConfigureAccomplishmentRewardData(SystemConfig("accomplishment_rewards"));
}

void AccomplishmentManager::Poll() {
  ServiceLog("AccomplishmentManager::Poll");
  if (!TheProfileMgr) return;
  for (Profile* p : TheProfileMgr->GetSignedIn()) {
    if (auto* fe = dynamic_cast<FrontEndProfile*>(p)) fe->AccessAccomplishmentProgress().Poll();
  }
}

Accomplishment* AccomplishmentManager::FactoryCreateAccomplishment(DataArray* def, int index) {
  int type = -1;
  def->FindData(Symbol("accomplishment_type"), type, false);
  switch (type) {
    case Accomplishment::kPlain:
    case Accomplishment::kPlainStory:
      return new Accomplishment(def, index);
    case Accomplishment::kSongList:
      return new AccomplishmentSongListConditional(def, index);
    case Accomplishment::kPlayer:
      return new AccomplishmentPlayerConditional(def, index);
    case Accomplishment::kTrainerList:
      return new AccomplishmentTrainerListConditional(def, index);
    default:
      return nullptr;
  }
}

void AccomplishmentManager::ConfigureAccomplishmentData(DataArray* config) {
  if (!config) return;
  // Definitions start at element 1, and i doubles as the index by which AccomplishmentCmp later
  // orders the list.
  for (int i = 1; i < config->Size(); i++) {
    // An element that is not an array reaches DefinitionFault as null, so that function has to
    // accept null.
    DataArray* def = config->Type(i) == kDataArray ? config->Array(i) : nullptr;
    const char* why = Accomplishment::DefinitionFault(def);
    if (why) {
      TheDebug.Notify(kNoticeSystem, "accomplishment %d (%s) is refused: %s", i,
                      def && def->Size() > 0 && def->Type(0) == kDataSymbol ? def->Sym(0).Str() : "?", why);
      continue;
    }
    Accomplishment* acc = FactoryCreateAccomplishment(def, i);
    if (!acc) continue;
    // Tested before the insertion: storing over an existing key would lose the first definition's
    // pointer and put the name into mNames twice. The new object is not in the table yet, so it is
    // deleted here. If element 3 of 5 repeats the name of element 1, elements 1 and 2 stay and 3
    // to 5 are left out.
    if (HasAccomplishment(acc->GetName())) {
      TheDebug.Notify(kNoticeSystem, "accomplishment %s is defined twice; the definitions from %d on are not read",
                      acc->GetName().Str(), i);
      delete acc;
      return;
    }
    mDefinitions[acc->GetName()] = acc;
    mNames.push_back(acc->GetName());
  }
}

void AccomplishmentManager::ConfigureAccomplishmentRewardData(DataArray* rewards) {
  if (!rewards) return;
  // Element 1 of the rewards fills the leaderboard thresholds and element 2 the icon thresholds.
  // Indexes are shifted by one at both depths, so the icon threshold of level 3 comes from element
  // 4 of element 2.
  int (*blocks[2])[4] = {&mLeaderboardThresholds, &mIconThresholds};
  for (int b = 0; b < 2; b++) {
    DataArray* block = rewards->Size() > b + 1 && rewards->Type(b + 1) == kDataArray ? rewards->Array(b + 1) : nullptr;
    for (int k = 0; k < 4; k++) {
      DataArray* pair = block && block->Size() > k + 1 && block->Type(k + 1) == kDataArray ? block->Array(k + 1) : nullptr;
      // A missing pair leaves its threshold at the value it had, 0 on a first reading, and the
      // remaining levels are still read.
      if (!pair || pair->Size() < 2) {
        TheDebug.Notify(kNoticeSystem, "accomplishment_rewards lacks the threshold of level %d", k);
        continue;
      }
      (*blocks[b])[k] = pair->Int(1);
    }
  }
}

Accomplishment* AccomplishmentManager::GetAccomplishment(Symbol name) const {
  auto it = mDefinitions.find(name);
  return it == mDefinitions.end() ? nullptr : it->second;
}

// The thresholds have to ascend, since the walk ends at the first one above the count. With 0, 10,
// 25 and 40, a count of 30 passes three, stops at 40 and gives 2. A count below the first
// threshold also gives 0, so the result stays within the 0 to 3 that GetIconNameForHardCoreStatus
// accepts.
HardCoreStatus AccomplishmentManager::LevelOf(const int (&thresholds)[4], int count) {
  HardCoreStatus level = 0;
  for (int k = 0; k < 4; k++) {
    if (count < thresholds[k]) break;
    level = k;
  }
  return level;
}

String AccomplishmentManager::GetIconNameForHardCoreStatus(HardCoreStatus level) const {
  static const char* const kTokens[4] = {"hardcore_icon_normal", "hardcore_icon_silver", "hardcore_icon_gold",
                                         "hardcore_icon_psychedelic"};
  if (level < 0 || level > 3) return String();
  return String(Localize(Symbol(kTokens[level]), nullptr));
}

// ---- Earning -----------------------------------------------------------------------------------

void AccomplishmentManager::EarnAccomplishment(LocalBandUser* user, Symbol name) {
  FrontEndProfile* profile = TheFrontEndProfileMgr.GetSaveData(user, true);
  // Granting a name again ends here silently, before the notices below, so callers may repeat a
  // grant without checking first.
  if (!profile || profile->HasAccomplishment(name)) return;
  // A name no definition has would only fill the profile's 50 places and move its levels.
  if (!HasAccomplishment(name)) {
    TheDebug.Notify(kNoticeFrontEnd, "the accomplishment %s is not configured; it is not earned", name.Str());
    return;
  }
  profile->EarnAccomplishment(name);
  if (ThePassiveMessenger) ThePassiveMessenger->TriggerAccomplishmentNotificationMsg(name);
}

void AccomplishmentManager::EarnAccomplishmentForAllParticipants(Symbol name) {
  if (!TheBandUserMgr) return;
  std::vector<LocalBandUser*> users;
  TheBandUserMgr->GetLocalBandUsers(&users, kParticipantsMask);
  for (LocalBandUser* u : users) EarnAccomplishment(u, name);
}

void AccomplishmentManager::EarnAccomplishmentForAllRemoteParticipants(Symbol name) {
  if (!TheNetSession) return;
  AccomplishmentMsg msg(name);
  TheNetSession->SendMsgToAll(msg, kReliablePacket);
}

void AccomplishmentManager::CheckForFinishedAccomplishmentsForUser(LocalBandUser* user) {
  FrontEndProfile* profile = TheFrontEndProfileMgr.GetSaveData(user, true);
  if (!profile) return;
  for (Symbol name : mNames) {
    // The definition is not tested for null because each name in mNames was stored together with
    // its entry in mDefinitions.
    if (!profile->HasAccomplishment(name) && GetAccomplishment(name)->IsFulfilled(profile)) {
      EarnAccomplishment(user, name);
    }
  }
}

void EarnRelayedAccomplishment(const char* name) {
  if (!TheAccomplishmentMgr || !name) return;
  // Looked up among the configured names by text: a peer's text is not made a symbol.
  Symbol sym;
  for (Symbol n : TheAccomplishmentMgr->Names()) {
    if (n == name) sym = n;
  }
  if (sym.Null()) {
    TheDebug.Notify(kNoticeNet, "another console granted the accomplishment %s, which is not configured; refused",
                    name);
    return;
  }
  // This grants to the local participants and does not relay again, so two consoles do not pass
  // one grant back and forth.
  TheAccomplishmentMgr->EarnAccomplishmentForAllParticipants(sym);
}

DataNode AccomplishmentManager::OnEarnAccomplishment(DataArray* msg) {
  // The arguments start at element 2. A first argument that is not a local user leaves this null,
  // and EarnAccomplishment is still called with it. The script gets 0 back whether or not anything
  // was granted.
  LocalBandUser* user = nullptr;
  if (msg->Size() > 2 && msg->Type(2) == kDataObject) user = dynamic_cast<LocalBandUser*>(msg->Obj<Cvn::Object>(2));
  if (msg->Size() > 3 && msg->Type(3) == kDataSymbol) EarnAccomplishment(user, msg->Sym(3));
  return DataNode(0);
}

BEGIN_HANDLERS(AccomplishmentManager)
  HANDLE(earn_accomplishment, OnEarnAccomplishment)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(AccomplishmentManager)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
