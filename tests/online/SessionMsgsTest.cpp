// The session's messages byte for byte: their codes, their round trips, and the refusal of
// counts and lengths past their bounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "online/DataArrayMsg.h"
#include "online/SessionMsgs.h"
#include "util/MemStream.h"

namespace {

// Saves session messages to memory streams and compares the bytes, then loads bytes, well formed
// or not, and checks the fields or the refusal. SavedMsg returns what Save wrote, which has no
// message code in front, and LoadedMsg feeds such bytes to a fresh message, so the two together
// make a round trip. Integers are expected high byte first. The codes are a separate matter, read
// only after SessionMsgsInit has run.
std::vector<uint8_t> SavedMsg(const NetMessage& m) {
  MemStream s(false);
  m.Save(s);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(s.Buffer());
  return std::vector<uint8_t>(b, b + s.BufferSize());
}

// Null means the stream failed without the message refusing anything. A refused message is still
// returned, even on a failed stream, so that the caller can ask Refused() about it.
template <class M>
std::unique_ptr<M> LoadedMsg(const std::vector<uint8_t>& bytes) {
  MemStream s(false);
  // An empty vector's data() may be null, so Write is skipped for it.
  if (!bytes.empty()) s.Write(bytes.data(), int(bytes.size()));
  s.Seek(0, BinStream::kSeekBegin);
  auto m = std::make_unique<M>();
  m->Load(s);
  if (s.Fail() && !m->Refused()) return nullptr;
  return m;
}

TEST(SessionMsgs, TakeTheCodesThreeToFifteenInTheirOrder) {
  SessionMsgsInit();
  const unsigned char codes[] = {JoinRequestMsg::StaticByteCode(),      JoinResponseMsg::StaticByteCode(),
                                 NewUserMsg::StaticByteCode(),          AddUserRequestMsg::StaticByteCode(),
                                 AddUserResponseMsg::StaticByteCode(),  UserLeftMsg::StaticByteCode(),
                                 UpdateUserDataMsg::StaticByteCode(),   BeginArbitrationMsg::StaticByteCode(),
                                 FinishedArbitrationMsg::StaticByteCode(), StartGameOnTimeMsg::StaticByteCode(),
                                 EndGameMsg::StaticByteCode(),          VoiceDataMsg::StaticByteCode(),
                                 DataArrayMsg::StaticByteCode()};
  // The array stands in the expected order, so the index gives the code: JoinRequestMsg at 0 must
  // be 3 and DataArrayMsg at 12 must be 15.
  for (int i = 0; i < 13; i++) EXPECT_EQ(codes[i], 3 + i) << i;
  EXPECT_TRUE(VoiceDataMsg().VoiceData());
  EXPECT_FALSE(EndGameMsg().VoiceData());
}

TEST(SessionMsgs, AJoinRequestCarriesEachPlayerInOrderThenTheModeLast) {
  JoinRequestMsg m;
  m.mGuids = {UserGuid(1, 2, 3, 4), UserGuid(5, 6, 7, 8)};
  m.mUserData = {{'a'}, {'b', 'c'}};
  m.mAuthentication = {'z'};
  m.mMode = 0x01020304;
  std::vector<uint8_t> b = SavedMsg(m);
  // A count byte, two guids of 20 bytes, three blobs each behind a four-byte length, and the mode:
  // 1 + 40 + 5 + 6 + 5 + 4 = 61.
  ASSERT_EQ(b.size(), 1u + 2 * 20 + (4 + 1) + (4 + 2) + (4 + 1) + 4);
  EXPECT_EQ(b[0], 2);
  // The guid was made from 1, 2, 3, 4, so two words of 1 in a row show a further word of 1 ahead
  // of its four values.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1, b.begin() + 9), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(std::vector<uint8_t>(b.end() - 4, b.end()), (std::vector<uint8_t>{1, 2, 3, 4}));
  auto back = LoadedMsg<JoinRequestMsg>(b);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->NumUsers(), 2);
  EXPECT_EQ(back->GetGuid(1), UserGuid(5, 6, 7, 8));
  EXPECT_EQ(back->GetUserData(1), (std::vector<char>{'b', 'c'}));
  EXPECT_EQ(back->GetAuthentication(), std::vector<char>{'z'});
  EXPECT_EQ(back->GetModeNumber(), 0x01020304);
}

TEST(SessionMsgs, TheSmallMessagesHaveTheirFormsAndReadBack) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"refused add", SavedMsg(AddUserResponseMsg(nullptr))},
      {"end", SavedMsg(EndGameMsg(-2, true))},
      {"start", SavedMsg(StartGameOnTimeMsg(0x0102030405060708ull))},
      {"finished", SavedMsg(FinishedArbitrationMsg(9))},
      {"response", SavedMsg(JoinResponseMsg(10, -1))},
      {"begin", SavedMsg(BeginArbitrationMsg())},
  };
  // Paired with cases by index, so a new row goes into both at the same place. A refused add is
  // its flag alone, -2 is FF FF FF FE in two's complement, and the arbitration message has no
  // body.
  std::vector<std::vector<uint8_t>> want = {
      {0},
      {0xFF, 0xFF, 0xFF, 0xFE, 1},
      {1, 2, 3, 4, 5, 6, 7, 8},
      {0, 0, 0, 9},
      {0, 0, 0, 10, 0xFF, 0xFF, 0xFF, 0xFF},
      {},
  };
  for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(cases[i].bytes, want[i]) << cases[i].what;
  // A flag byte of 2 is true; the response's fields and its printed verdict.
  auto end = LoadedMsg<EndGameMsg>({0, 0, 0, 5, 2});
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->mFlag);
  EXPECT_EQ(end->mResult, 5);
  // Row 4 serves as input here: code 10 means not joined, while the all-zero pair below means
  // joined.
  auto response = LoadedMsg<JoinResponseMsg>(want[4]);
  ASSERT_TRUE(response);
  EXPECT_FALSE(response->Joined());
  EXPECT_EQ(response->mCustomError, -1);
  EXPECT_TRUE(LoadedMsg<JoinResponseMsg>({0, 0, 0, 0, 0, 0, 0, 0})->Joined());
  // An added player's guid follows the flag.
  AddUserResponseMsg added;
  added.mAdded = true;
  added.mGuid = UserGuid(1, 1, 1, 1);
  auto back = LoadedMsg<AddUserResponseMsg>(SavedMsg(added));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->mAdded);
  EXPECT_EQ(back->mGuid, UserGuid(1, 1, 1, 1));
  UpdateUserDataMsg update;
  update.mGuid = UserGuid(2, 2, 2, 2);
  update.mMask = 6;
  update.mUserData = {'x', 'y'};
  auto updated = LoadedMsg<UpdateUserDataMsg>(SavedMsg(update));
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->mMask, 6u);
  EXPECT_EQ(updated->mUserData, (std::vector<char>{'x', 'y'}));
}

TEST(SessionMsgs, CountsAndLengthsPastTheirBoundsAreRefused) {
  // A four-byte length, high byte first, then that many filler bytes: blob(1) is 0 0 0 1 'q'. The
  // bytes are really there, so a refusal comes from the bound and not from a short stream.
  auto blob = [](uint32_t n) {
    std::vector<uint8_t> b = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    b.resize(4 + n, 'q');
    return b;
  };
  std::vector<uint8_t> guid = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  auto cat = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Nothing follows the count, so the count alone has to cause the refusal.
  EXPECT_NE(LoadedMsg<JoinRequestMsg>({uint8_t(kMaxJoinPlayers + 1)})->Refused(), nullptr) << "too many players";
  // Exactly kMaxUserDataBytes is still accepted; the next check adds one byte and is refused.
  EXPECT_EQ(LoadedMsg<JoinRequestMsg>(cat({{1}, guid, blob(kMaxUserDataBytes), blob(0), {0, 0, 0, 1}}))->Refused(),
            nullptr);
  EXPECT_NE(LoadedMsg<JoinRequestMsg>(cat({{1}, guid, blob(kMaxUserDataBytes + 1)}))->Refused(), nullptr);
  EXPECT_NE(LoadedMsg<NewUserMsg>(cat({guid, blob(kMaxUserDataBytes + 1)}))->Refused(), nullptr);
  // The one-byte user data is within its bound, which lets the load get as far as the
  // authentication.
  EXPECT_NE(LoadedMsg<AddUserRequestMsg>(cat({guid, blob(1), blob(kMaxAuthenticationBytes + 1)}))->Refused(), nullptr);
  EXPECT_NE(LoadedMsg<VoiceDataMsg>(cat({guid, blob(kMaxVoiceBytes + 1)}))->Refused(), nullptr);
  // A length that claims more than arrived fails the stream, with nothing kept.
  std::vector<uint8_t> lying = cat({guid, {0, 0, 0x0F, 0xFF}, {'a'}});
  // LoadedMsg would return null for this, so the load is done by hand to inspect both the stream
  // and the message. The length claims 0x0FFF, or 4095 bytes, and one arrives.
  MemStream s(false);
  s.Write(lying.data(), int(lying.size()));
  s.Seek(0, BinStream::kSeekBegin);
  NewUserMsg m;
  m.Load(s);
  EXPECT_TRUE(s.Fail());
  EXPECT_TRUE(m.mUserData.empty());
}

}  // namespace
