// AccomplishmentManager: every accomplishment definition of the run (read once from
// "accomplishments"), granting them to players' profiles, the check after gameplay of which goals
// a profile now meets, the relay of a grant to the other consoles of a session, and the levels the
// number earned reaches (for the online leaderboards and the player's icon). The object "acc_mgr".
//
// Only configured names are granted: a grant of a name no definition has is refused with a
// notice, whoever asks (a script, the story, another console), so nothing unknown reaches a save.
#pragma once

#include <map>
#include <vector>

#include "script/Object.h"
#include "util/String.h"
#include "util/Symbol.h"

class Accomplishment;
class DataArray;
class LocalBandUser;

// A level 0 to 3 that the number of earned accomplishments reaches, for the online leaderboards
// and for the player's icon.
typedef int HardCoreStatus;

class AccomplishmentManager : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("AccomplishmentManager")

 public:
  AccomplishmentManager() {}
  // Deletes every definition.
  ~AccomplishmentManager() override;

  // Names itself "acc_mgr", then reads "accomplishments" and "accomplishment_rewards".
  void Init();
  // The (empty) poll of every signed-in profile's progress record.
  void Poll();

  // A new definition of the kind its type names (null for a type outside 0 to 4).
  static Accomplishment* FactoryCreateAccomplishment(DataArray* def, int index);
  // Element i (from 1) is a definition of index i. A definition that cannot be read is refused
  // with a notice and the reading goes on; a name defined twice stops the reading there.
  void ConfigureAccomplishmentData(DataArray* config);
  // The two blocks of "accomplishment_rewards": four pairs each, of which the second element is
  // the count at which that level begins.
  void ConfigureAccomplishmentRewardData(DataArray* rewards);
  // Deletes every definition.
  void ClearDefinitions();

  bool HasAccomplishment(Symbol name) const { return mDefinitions.count(name) != 0; }
  Accomplishment* GetAccomplishment(Symbol name) const;
  // The names in the table's order (the order they were read).
  const std::vector<Symbol>& Names() const { return mNames; }

  // Grants the accomplishment to the user's profile and queues its notice; a user without a
  // profile that saves, a name already earned or a name no definition has earns nothing.
  virtual void EarnAccomplishment(LocalBandUser* user, Symbol name);
  // To every local participant signed in with a controller.
  virtual void EarnAccomplishmentForAllParticipants(Symbol name);
  // Sent to the other consoles of the session, which grant it to their participants.
  virtual void EarnAccomplishmentForAllRemoteParticipants(Symbol name);
  // Grants every configured accomplishment the user's profile now fulfils, in the table's order.
  virtual void CheckForFinishedAccomplishmentsForUser(LocalBandUser* user);

  // The level of a count: the walk stops at the first threshold the count falls short of.
  HardCoreStatus GetLeaderboardHardcoreStatus(int count) const { return LevelOf(mLeaderboardThresholds, count); }
  HardCoreStatus GetIconHardCoreStatus(int count) const { return LevelOf(mIconThresholds, count); }
  // The localised name of an icon level; empty outside 0 to 3.
  String GetIconNameForHardCoreStatus(HardCoreStatus level) const;

 private:
  static HardCoreStatus LevelOf(const int (&thresholds)[4], int count);
  DataNode OnEarnAccomplishment(DataArray* msg);

  std::map<Symbol, Accomplishment*> mDefinitions;
  std::vector<Symbol> mNames;
  int mLeaderboardThresholds[4] = {};
  int mIconThresholds[4] = {};
};

extern AccomplishmentManager* TheAccomplishmentMgr;

// A grant another console relayed: refused with a notice unless the name is configured.
void EarnRelayedAccomplishment(const char* name);
