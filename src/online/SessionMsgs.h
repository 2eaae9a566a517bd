// The session's messages between consoles (codes 3 to 14; DataArrayMsg, 15, has a file of its
// own): the join handshake, the player list, player data, arbitration, the start and end of a
// game and voice. Integers are big-endian; a guid is its stream form (version, four words); a blob
// is a u32 length and the bytes. Everything read comes from another console: counts and blob
// lengths have bounds, and a message past one is refused. Dispatch hands the message to the
// session (NetSession::HandleSessionMsg).
#pragma once

#include <cstdint>
#include <vector>

#include "gameplay/NetMessage.h"
#include "util/CvGuid.h"

class User;

// The most players a join brings, and the bounds of the blobs.
inline constexpr int kMaxJoinPlayers = 8;
inline constexpr uint32_t kMaxUserDataBytes = 4 * 1024;
inline constexpr uint32_t kMaxAuthenticationBytes = 1024;
inline constexpr uint32_t kMaxVoiceBytes = 8 * 1024;

class SessionMsg : public NetMessage {
 public:
  void Dispatch() override;
};

class JoinRequestMsg : public SessionMsg {
  NET_MESSAGE(JoinRequestMsg)
  JoinRequestMsg() {}
  // Each user's guid and all of its data; the game data's authentication; the mode number.
  JoinRequestMsg(const std::vector<User*>& users, int mode);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;

  int NumUsers() const { return int(mGuids.size()); }
  const UserGuid& GetGuid(int i) const { return mGuids[size_t(i)]; }
  const std::vector<char>& GetUserData(int i) const { return mUserData[size_t(i)]; }
  const std::vector<char>& GetAuthentication() const { return mAuthentication; }
  int GetModeNumber() const { return mMode; }

  std::vector<UserGuid> mGuids;
  std::vector<std::vector<char>> mUserData;
  std::vector<char> mAuthentication;
  int mMode = 0;
};

class JoinResponseMsg : public SessionMsg {
  NET_MESSAGE(JoinResponseMsg)
  JoinResponseMsg() {}
  JoinResponseMsg(int error, int customError) : mError(error), mCustomError(customError) {}
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  void Print(TextStream& s) const override;
  bool Joined() const { return mError == 0; }

  int mError = 0;
  int mCustomError = 0;
};

class NewUserMsg : public SessionMsg {
  NET_MESSAGE(NewUserMsg)
  NewUserMsg() {}
  explicit NewUserMsg(const User* user);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;

  UserGuid mGuid;
  std::vector<char> mUserData;
};

class AddUserRequestMsg : public SessionMsg {
  NET_MESSAGE(AddUserRequestMsg)
  AddUserRequestMsg() {}
  explicit AddUserRequestMsg(const User* user);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;

  UserGuid mGuid;
  std::vector<char> mUserData;
  std::vector<char> mAuthentication;
};

class AddUserResponseMsg : public SessionMsg {
  NET_MESSAGE(AddUserResponseMsg)
  AddUserResponseMsg() {}
  // No user: the refusal.
  explicit AddUserResponseMsg(User* user);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;

  bool mAdded = false;
  UserGuid mGuid;
};

class UserLeftMsg : public SessionMsg {
  NET_MESSAGE(UserLeftMsg)
  UserLeftMsg() {}
  explicit UserLeftMsg(User* user);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;

  UserGuid mGuid;
};

class UpdateUserDataMsg : public SessionMsg {
  NET_MESSAGE(UpdateUserDataMsg)
  UpdateUserDataMsg() {}
  // The parts of the user's data the mask names.
  UpdateUserDataMsg(const User* user, unsigned int mask);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;

  UserGuid mGuid;
  unsigned int mMask = 0;
  std::vector<char> mUserData;
};

class BeginArbitrationMsg : public SessionMsg {
  NET_MESSAGE(BeginArbitrationMsg)
  void Save(BinStream&) const override {}
  void Load(BinStream&) override {}
};

class FinishedArbitrationMsg : public SessionMsg {
  NET_MESSAGE(FinishedArbitrationMsg)
  FinishedArbitrationMsg() {}
  explicit FinishedArbitrationMsg(unsigned int station) : mStation(station) {}
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;

  unsigned int mStation = 0;
};

class StartGameOnTimeMsg : public SessionMsg {
  NET_MESSAGE(StartGameOnTimeMsg)
  StartGameOnTimeMsg() {}
  // On the kit's session clock.
  explicit StartGameOnTimeMsg(unsigned long long time) : mStartTime(time) {}
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;

  unsigned long long mStartTime = 0;
};

class EndGameMsg : public SessionMsg {
  NET_MESSAGE(EndGameMsg)
  EndGameMsg() {}
  EndGameMsg(int result, bool flag) : mResult(result), mFlag(flag) {}
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;

  int mResult = 0;
  bool mFlag = false;
};

class VoiceDataMsg : public SessionMsg {
  NET_MESSAGE(VoiceDataMsg)
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  bool VoiceData() const override { return true; }

  UserGuid mGuid;
  std::vector<char> mVoice;
};
