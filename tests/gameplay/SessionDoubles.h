// Doubles of what gameplay asks of the layers above: a network session whose members tests
// choose, a session manager with a leader and matchmaker counts, and a set list.
#pragma once

#include <map>
#include <set>

#include "gameplay/BandUserMgr.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "util/Symbol.h"

// Members are the users a test adds; every hand-over of user data is counted.
class SessionDouble : public NetSession {
 public:
  bool HasUser(const User* user) const override { return mMembers.count(user) != 0; }
  void UpdateUserData(User* user, unsigned int mask) override {
    mUpdates[user]++;
    mMasks[user] |= mask;
  }
  bool IsInGame() const override { return mInGame; }
  bool IsLocal() const override { return true; }
  void StartGame() override { mInGame = true; }
  void EndGame(int result, bool flag) override { mInGame = false; }
  void SetInvitesAllowed(bool allowed) override {
    mInvites = allowed;
    mInviteCalls++;
  }

  std::set<const User*> mMembers;
  std::map<const User*, int> mUpdates;
  std::map<const User*, unsigned int> mMasks;
  bool mInGame = false;
  bool mInvites = false;
  int mInviteCalls = 0;
};

class SessionMgrDouble : public SessionMgr {
 public:
  BandUser* GetLeaderUser() const override {
    return mLeader.IsNull() ? nullptr : TheBandUserMgr->GetBandUser(mLeader, false);
  }
  void SetLeader(const UserGuid& guid) override { mLeader = guid; }
  void UpdateMatchmakingSettings() override { mSettingsUpdates++; }
  void UpdateMatchmakingUI() override { mUIUpdates++; }

  UserGuid mLeader;
  int mSettingsUpdates = 0;
  int mUIUpdates = 0;
};

// The current song, which of its parts play, and the set's rules.
class PerformerDouble : public MetaPerformer {
 public:
  Symbol Song() const override { return mSong; }
  bool PartPlaysInSong(Symbol part) const override { return mParts.count(part) != 0; }
  bool IsNowUsingVocalHarmony() const override { return mHarmony; }
  bool GetNoSurge() const override { return false; }
  bool GetNoCrowdMeter() const override { return mNoCrowdMeter; }
  bool GetNoBackFromBrink() const override { return mNoBackFromBrink; }
  bool IsNoFailActive() const override { return mNoFail; }

  Symbol mSong = Symbol("song");
  std::set<Symbol> mParts;
  bool mHarmony = false;
  bool mNoCrowdMeter = false;
  bool mNoBackFromBrink = false;
  bool mNoFail = false;
};
