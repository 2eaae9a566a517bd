// Doubles of what gameplay asks of the layers above: a network session whose members tests
// choose, a session manager with a leader and matchmaker counts, and a set list.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gameplay/BandUserMgr.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "util/MemStream.h"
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
  // As the session's host the end reaches this console's sinks at once; as another console's
  // (mDeferEnds) it waits for DeliverEnds, as the host's answer would.
  void EndGame(int result, bool flag) override {
    mEndings++;
    mInGame = false;
    if (mDeferEnds) {
      mPendingEnds.push_back(result);
      return;
    }
    DeliverEnd(result);
  }
  void DeliverEnd(int result) {
    static const Symbol kGameEnded("game_ended");
    Export(Message(kGameEnded, result), true);
  }
  void DeliverEnds() {
    std::vector<int> ends = std::move(mPendingEnds);
    mPendingEnds.clear();
    for (int r : ends) DeliverEnd(r);
  }
  void SetInvitesAllowed(bool allowed) override {
    mInvites = allowed;
    mInviteCalls++;
  }
  // Every message sent is kept as its class, its bytes and to whom (null: to all).
  struct Sent {
    const User* to;
    std::string name;
    PacketType type;
    std::vector<char> bytes;
  };
  void SendMsg(const User* to, NetMessage& msg, PacketType type) override { Keep(to, msg, type); }
  void SendMsgToAll(NetMessage& msg, PacketType type) override { Keep(nullptr, msg, type); }
  void Keep(const User* to, NetMessage& msg, PacketType type) {
    MemStream s(false);
    msg.Save(s);
    mSent.push_back(Sent{to, msg.Name(), type, std::vector<char>(s.Buffer(), s.Buffer() + s.BufferSize())});
  }
  // The sent message read back into a message of its class.
  template <class T>
  static T Read(const Sent& sent) {
    T msg;
    MemStream s(false);
    s.Write(sent.bytes.data(), int(sent.bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    msg.Load(s);
    return msg;
  }

  std::set<const User*> mMembers;
  std::map<const User*, int> mUpdates;
  std::map<const User*, unsigned int> mMasks;
  bool mInGame = false;
  int mEndings = 0;
  bool mDeferEnds = false;
  std::vector<int> mPendingEnds;
  bool mInvites = false;
  int mInviteCalls = 0;
  std::vector<Sent> mSent;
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
  bool IsFirstSong() const override { return mFirstSong; }
  PersistentGameData* GetPersistentGameData() const override { return mPersistent; }

  Symbol mSong = Symbol("song");
  std::set<Symbol> mParts;
  bool mHarmony = false;
  bool mNoCrowdMeter = false;
  bool mNoBackFromBrink = false;
  bool mNoFail = false;
  bool mFirstSong = true;
  PersistentGameData* mPersistent = nullptr;
};
