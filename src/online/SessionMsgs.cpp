// The session's messages: their forms and bounds.
#include "online/SessionMsgs.h"

#include <cstdio>

#include "gameplay/NetSession.h"
#include "online/DataArrayMsg.h"
#include "online/Net.h"
#include "online/NetGameData.h"
#include "platform/User.h"
#include "util/BinStream.h"
#include "util/MemStream.h"
#include "util/TextStream.h"

namespace {

// Builds, writes and reads the session's messages. The sending constructors copy a user's data and
// the authentication into byte vectors, Save writes the fields in a fixed order, and Load reads
// them back in that order, so the two must change together. Load holds the player count and blob
// lengths to their bounds and calls Refuse past them. Dispatch passes the message to
// TheNetSession, and SessionMsgsInit enters the types in the factory.
constexpr unsigned int kAllData = 0xFFFFFFFFu;

// The bytes are copied out because the stream dies with the function. A null user gives an empty
// vector.
std::vector<char> UserData(const User* user, unsigned int mask) {
  MemStream s(false);
  if (user) user->SyncSave(s, mask);
  return std::vector<char>(s.Buffer(), s.Buffer() + s.BufferSize());
}

// The user may be null: a join request asks for authentication without naming a user, an add
// request names the one to be added. Without game data the result is empty.
std::vector<char> Authentication(const User* user) {
  MemStream s(false);
  if (NetGameData* data = TheNet.GetGameData()) data->AuthenticationData(s, user);
  return std::vector<char>(s.Buffer(), s.Buffer() + s.BufferSize());
}

// A blob of 3 bytes takes 7 in the stream, 4 of them the length; an empty one is just the length
// 0.
void WriteBlob(BinStream& s, const std::vector<char>& b) {
  s << uint32_t(b.size());
  if (!b.empty()) s.Write(b.data(), int(b.size()));
}

}  // namespace

void SessionMsg::Dispatch() {
  // Without a session the message is dropped.
  if (TheNetSession) TheNetSession->HandleSessionMsg(this);
}

// ---- JoinRequestMsg -----------------------------------------------------------------------------

JoinRequestMsg::JoinRequestMsg(const std::vector<User*>& users, int mode) : mMode(mode) {
  for (const User* u : users) {
    // A null user is skipped for both lists, so that mGuids[i] and mUserData[i] stay the same
    // player's.
    if (!u) continue;
    mGuids.push_back(u->GetUserGuid());
    mUserData.push_back(UserData(u, kAllData));
  }
  mAuthentication = Authentication(nullptr);
}

// One leading count serves both lists: all the guids follow, then all the data blobs, so the lists
// must be of equal length.
void JoinRequestMsg::Save(BinStream& s) const {
  s << uint8_t(mGuids.size());
  for (const UserGuid& g : mGuids) s << g;
  for (const std::vector<char>& d : mUserData) WriteBlob(s, d);
  WriteBlob(s, mAuthentication);
  s << int32_t(mMode);
}

void JoinRequestMsg::Load(BinStream& s) {
  uint8_t n = 0;
  s >> n;
  // Tested before the lists are sized from it: 8 players pass, 9 are refused.
  if (n > kMaxJoinPlayers) return Refuse("it brings more players than a session holds");
  mGuids.assign(n, UserGuid());
  mUserData.assign(n, {});
  for (UserGuid& g : mGuids) s >> g;
  for (std::vector<char>& d : mUserData) {
    // ReadNetBytes can also give false because the stream ran out. Only a stream that has not
    // failed means a length past the bound; otherwise the failure stays in the stream and no
    // refusal is made here.
    if (!ReadNetBytes(s, d, kMaxUserDataBytes) && !s.Fail()) return Refuse("a player's data is too long");
  }
  if (!ReadNetBytes(s, mAuthentication, kMaxAuthenticationBytes) && !s.Fail()) {
    return Refuse("its authentication is too long");
  }
  int32_t mode = 0;
  s >> mode;
  mMode = mode;
}

// ---- JoinResponseMsg ----------------------------------------------------------------------------

void JoinResponseMsg::Save(BinStream& s) const { s << int32_t(mError) << int32_t(mCustomError); }

void JoinResponseMsg::Load(BinStream& s) {
  int32_t e = 0, c = 0;
  s >> e >> c;
  mError = e;
  mCustomError = c;
}

void JoinResponseMsg::Print(TextStream& s) const {
  char text[96];
  if (Joined()) {
    s << "Join Request Accepted\n";
  } else {
    // With two 32-bit numbers of 11 characters each the line takes at most 67 bytes with its
    // terminator, so 96 hold it. A longer text needs a new count.
    std::snprintf(text, sizeof(text), "Join Request Rejected, Error=%i, CustomError=%i\n", mError, mCustomError);
    s << text;
  }
}

// ---- The players --------------------------------------------------------------------------------

NewUserMsg::NewUserMsg(const User* user) : mUserData(UserData(user, kAllData)) {
  // Without a user the guid keeps its default and the data blob is empty.
  if (user) mGuid = user->GetUserGuid();
}

void NewUserMsg::Save(BinStream& s) const {
  s << mGuid;
  WriteBlob(s, mUserData);
}

void NewUserMsg::Load(BinStream& s) {
  s >> mGuid;
  if (!ReadNetBytes(s, mUserData, kMaxUserDataBytes) && !s.Fail()) Refuse("the player's data is too long");
}

AddUserRequestMsg::AddUserRequestMsg(const User* user)
    : mUserData(UserData(user, kAllData)), mAuthentication(Authentication(user)) {
  if (user) mGuid = user->GetUserGuid();
}

void AddUserRequestMsg::Save(BinStream& s) const {
  s << mGuid;
  WriteBlob(s, mUserData);
  WriteBlob(s, mAuthentication);
}

void AddUserRequestMsg::Load(BinStream& s) {
  s >> mGuid;
  if (!ReadNetBytes(s, mUserData, kMaxUserDataBytes) && !s.Fail()) return Refuse("the player's data is too long");
  if (!ReadNetBytes(s, mAuthentication, kMaxAuthenticationBytes) && !s.Fail()) {
    Refuse("its authentication is too long");
  }
}

AddUserResponseMsg::AddUserResponseMsg(User* user) : mAdded(user != nullptr) {
  if (user) mGuid = user->GetUserGuid();
}

void AddUserResponseMsg::Save(BinStream& s) const {
  s << uint8_t(mAdded ? 1 : 0);
  // A refusal is the single byte 0. Load has to make the same choice, or it would read a guid that
  // was never written.
  if (mAdded) s << mGuid;
}

void AddUserResponseMsg::Load(BinStream& s) {
  uint8_t added = 0;
  s >> added;
  // Any value but 0 counts as added, so a guid must follow it.
  mAdded = added != 0;
  if (mAdded) s >> mGuid;
}

UserLeftMsg::UserLeftMsg(User* user) {
  if (user) mGuid = user->GetUserGuid();
}

void UserLeftMsg::Save(BinStream& s) const { s << mGuid; }

void UserLeftMsg::Load(BinStream& s) { s >> mGuid; }

// The mask is kept and sent beside the data, since the bytes hold only the parts that were saved
// under it.
UpdateUserDataMsg::UpdateUserDataMsg(const User* user, unsigned int mask)
    : mMask(mask), mUserData(UserData(user, mask)) {
  if (user) mGuid = user->GetUserGuid();
}

void UpdateUserDataMsg::Save(BinStream& s) const {
  s << mGuid << uint32_t(mMask);
  WriteBlob(s, mUserData);
}

void UpdateUserDataMsg::Load(BinStream& s) {
  uint32_t mask = 0;
  s >> mGuid >> mask;
  mMask = mask;
  if (!ReadNetBytes(s, mUserData, kMaxUserDataBytes) && !s.Fail()) Refuse("the player's data is too long");
}

// ---- The game -----------------------------------------------------------------------------------

void FinishedArbitrationMsg::Save(BinStream& s) const { s << uint32_t(mStation); }

void FinishedArbitrationMsg::Load(BinStream& s) {
  uint32_t station = 0;
  s >> station;
  mStation = station;
}

void StartGameOnTimeMsg::Save(BinStream& s) const { s << uint64_t(mStartTime); }

void StartGameOnTimeMsg::Load(BinStream& s) {
  uint64_t t = 0;
  s >> t;
  mStartTime = t;
}

void EndGameMsg::Save(BinStream& s) const { s << int32_t(mResult) << uint8_t(mFlag ? 1 : 0); }

void EndGameMsg::Load(BinStream& s) {
  int32_t result = 0;
  uint8_t flag = 0;
  s >> result >> flag;
  mResult = result;
  mFlag = flag != 0;
}

void VoiceDataMsg::Save(BinStream& s) const {
  s << mGuid;
  WriteBlob(s, mVoice);
}

void VoiceDataMsg::Load(BinStream& s) {
  s >> mGuid;
  // The bound is 8 * 1024, so 8192 bytes of voice pass and 8193 are refused.
  if (!ReadNetBytes(s, mVoice, kMaxVoiceBytes) && !s.Fail()) Refuse("its voice data is too long");
}

// ---- Registration -------------------------------------------------------------------------------

void SessionMsgsInit() {
  // The join request stands for the whole set: once it is registered, a repeated call does
  // nothing. A new message type has to be added below this test.
  if (TheNetMessageFactory.IsRegistered(JoinRequestMsg::StaticByteCode())) return;
  JoinRequestMsg::Register();
  JoinResponseMsg::Register();
  NewUserMsg::Register();
  AddUserRequestMsg::Register();
  AddUserResponseMsg::Register();
  UserLeftMsg::Register();
  UpdateUserDataMsg::Register();
  BeginArbitrationMsg::Register();
  FinishedArbitrationMsg::Register();
  StartGameOnTimeMsg::Register();
  EndGameMsg::Register();
  VoiceDataMsg::Register();
  // Tested on its own, since this message may have been registered apart from the others.
  if (!TheNetMessageFactory.IsRegistered(DataArrayMsg::StaticByteCode())) DataArrayMsg::Register();
}
