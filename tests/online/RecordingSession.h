// RecordingSession: a network session for tests that records what the online layer tells it
// (the public flag set, advertisement updates, job ends, script messages) and answers as a host
// or not, alone or not, with the free places it is given.
#pragma once

#include <string>
#include <vector>

#include "gameplay/NetSession.h"
#include "script/DataArray.h"

class RecordingSession : public NetSession {
 public:
  bool HasUser(const User*) const override { return false; }
  void UpdateUserData(User*, unsigned int) override {}
  bool IsInGame() const override { return false; }
  bool IsLocal() const override { return mLocal; }
  bool IsHost() const override { return mHost; }
  void StartGame() override {}
  void EndGame(int, bool) override {}
  void SetInvitesAllowed(bool) override {}
  void SendMsg(const User*, NetMessage&, PacketType) override {}
  void SendMsgToAll(NetMessage&, PacketType) override {}
  void OnSetPublic() override { mPublicNotices++; }
  void UpdateSettings() override { mUpdates++; }
  int NumOpenSlots() const override { return mOpenSlots; }
  void OnRegisterSessionJobComplete(bool success) override { mHeard.push_back(success ? "registered" : "not registered"); }
  void OnConnectSessionJobComplete(bool success) override { mHeard.push_back(success ? "connected" : "not connected"); }
  DataNode Handle(DataArray* msg, bool) override {
    std::string text = Cvn::MsgSelector(msg).Str();
    if (msg->Size() > 2 && msg->Type(2) == kDataInt) text += " " + std::to_string(msg->Int(2));
    mHeard.push_back(text);
    return DataNode(0);
  }

  bool mLocal = false, mHost = true;
  int mPublicNotices = 0, mUpdates = 0, mOpenSlots = 0;
  std::vector<std::string> mHeard;
};

// Installs a session as the game's for the scope.
class ScopedNetSession {
 public:
  explicit ScopedNetSession(NetSession* s) : mSaved(TheNetSession) { TheNetSession = s; }
  ~ScopedNetSession() { TheNetSession = mSaved; }
  ScopedNetSession(const ScopedNetSession&) = delete;
  ScopedNetSession& operator=(const ScopedNetSession&) = delete;

 private:
  NetSession* mSaved;
};
