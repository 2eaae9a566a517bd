// The table of message codes, and the gameplay messages as bytes on the wire: what each writes,
// that it reads back what it wrote, and how damaged bytes are refused.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/NetMessage.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "gameplay/NetBytes.h"
#include "support/NoticeCatcher.h"
#include "util/Compress.h"
#include "util/MemStream.h"

namespace {

// Four different words with sixteen different bytes, so a swapped word or a reversed byte order
// changes the hex. The expected text shows the layout: a word of 1 first, then the four words with
// the high byte first, 20 bytes in all.
const UserGuid kGuid(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
const char* const kGuidHex = "00000001" "01020304" "05060708" "090a0b0c" "0d0e0f10";

// The inverse of HexBytes, taking two digits at a time. Testing i + 1 against the size keeps the
// empty string out of the loop without an unsigned underflow, and an odd last digit is dropped.
// Text that does not start with a hex digit makes std::stoi throw.
std::string Bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Every class of the protocol in the order the start-up registers them: the sync store's, the
// session's, the song sort's, the session manager's, the front end's, gameplay's, the screen
// synchroniser's, the lock-step manager's, then the synchronised start's.
const char* const kStartUpOrder[] = {
    "SyncObjMsg", "SyncUserMsg", "SyncAllMsg",
    "JoinRequestMsg", "JoinResponseMsg", "NewUserMsg", "AddUserRequestMsg", "AddUserResponseMsg", "UserLeftMsg",
    "UpdateUserDataMsg", "BeginArbitrationMsg", "FinishedArbitrationMsg", "StartGameOnTimeMsg", "EndGameMsg",
    "VoiceDataMsg", "DataArrayMsg",
    "SyncSortMsg", "SyncHighlightMsg", "SyncSetlistModeMsg",
    "KickPlayerMsg",
    "CoattailsAchievementMsg", "BandEventPreviewMsg", "TriggerBackSoundMsg", "VerifyBuildVersionMsg",
    "PlayerGameplayMsg", "RestartGameMsg", "PlayerStatsMsg", "SetUserTrackTypeMsg", "SetUserDifficultyMsg",
    "ReassignUserTrackTypeMsg", "H2HSetTrackTypesMsg", "ReadyForSongsMsg", "LocalSongsMsg", "SharedSongsMsg",
    "ChapterSelectMsg", "AccomplishmentMsg", "SetUpMicsMsg",
    "ComponentFocusNetMsg", "ComponentSelectNetMsg", "ComponentScrollNetMsg", "NetGotoScreenMsg",
    "NetPushScreenMsg", "NetPopScreenMsg", "NetSyncScreenMsg",
    "BasicStartLockMsg", "LockResponseMsg", "EndLockMsg",
    "StartGameReadyMsg",
};

// A maker to register where only the entry and its code matter. It returns null, so the test asks
// IsRegistered, not CreateNetMessage, whether the registration took.
NetMessage* NewNothing() { return nullptr; }

TEST(NetMessageFactoryTest, RegistrationInStartUpOrderGivesCodes0To47AndCodesNeverShift) {
  // The loops below index this list by code up to kNumCodes, so a list of another length has to
  // stop the build before it is read past its end.
  static_assert(std::size(kStartUpOrder) == NetMessageFactory::kNumCodes);
  NetMessageFactory factory;
  // Every place is held by name before anything registers: no code waits on another's class.
  for (int code = 0; code < NetMessageFactory::kNumCodes; code++) {
    EXPECT_STREQ(factory.EntryName(code), kStartUpOrder[code]);
    EXPECT_EQ(factory.GetNetMessageByteCode(kStartUpOrder[code]), code);
    EXPECT_FALSE(factory.IsRegistered(code));
    // A reserved name is not yet a class: the lookup by name already works while creation still
    // gives null.
    EXPECT_EQ(factory.CreateNetMessage((unsigned char)code), nullptr);
  }
  // Registered out of start-up order (gameplay's before the front end's, say), every code stays
  // where it is.
  for (int code = NetMessageFactory::kNumCodes - 1; code >= 0; code--) {
    // Going backwards makes the check bite: if codes were handed out in the order of registration,
    // StartGameReadyMsg would get 0 and SyncObjMsg 47.
    factory.RegisterNetMessage(kStartUpOrder[code], NewNothing);
  }
  for (int code = 0; code < NetMessageFactory::kNumCodes; code++) {
    EXPECT_EQ(factory.GetNetMessageByteCode(kStartUpOrder[code]), code) << kStartUpOrder[code];
    EXPECT_TRUE(factory.IsRegistered(code));
  }
  // The synchronised start's panel registers again when made again: a second entry, the same code.
  factory.RegisterNetMessage("StartGameReadyMsg", NewNothing);
  // The 48 places of the table and the repeated StartGameReadyMsg, which sits at index 48. The
  // lookup by name still gives the first of the two, 47.
  EXPECT_EQ(factory.NumEntries(), 49);
  EXPECT_EQ(factory.GetNetMessageByteCode("StartGameReadyMsg"), 47);
  // An unknown name has code 0; a code past the entries makes nothing.
  EXPECT_EQ(factory.GetNetMessageByteCode("NoSuchMsg"), 0);
  // Code 0 is also SyncObjMsg's own, so the number alone does not tell an unknown name from that
  // class.
  EXPECT_EQ(factory.GetNetMessageByteCode("startgamereadymsg"), 0) << "names are case-sensitive";
  // The entries now run from 0 to 48, so 49 is the first code past them and 255 the largest that
  // an unsigned char holds.
  EXPECT_EQ(factory.CreateNetMessage(49), nullptr);
  EXPECT_EQ(factory.CreateNetMessage(255), nullptr);
  // A class outside the table is told of and appended.
  NoticeCatcher notices;
  factory.RegisterNetMessage("StrayMsg", NewNothing);
  // The repeated entry used up 48, so the next free place is 49, the code that made nothing a
  // moment ago.
  EXPECT_EQ(factory.GetNetMessageByteCode("StrayMsg"), 49);
  EXPECT_TRUE(notices.Saw("StrayMsg"));
}

TEST(NetMessageFactoryTest, GameplayMessagesTakeCodes24To36AndMakeTheirOwnClass) {
  GameplayNetMsgsInit();
  for (int code = 24; code <= 36; code++) {
    std::unique_ptr<NetMessage> msg(TheNetMessageFactory.CreateNetMessage((unsigned char)code));
    // An assertion that ends the test, because the lines below dereference the message.
    ASSERT_TRUE(msg) << code;
    EXPECT_STREQ(msg->Name(), kStartUpOrder[code]);
    EXPECT_EQ(msg->ByteCode(), code);
    EXPECT_FALSE(msg->VoiceData());
  }
}

// One row of the table: a maker for a fresh message of its class, and the bytes Save must give for
// it. The hex is the body alone. The byte code is not in it, which is why a message without fields
// expects an empty string.
struct Golden {
  const char* name;
  std::function<NetMessage*()> make;
  std::string hex;
};

TEST(GameplayNetMsgsTest, EachMessageWritesItsGoldenBytesAndReadsThemBack) {
  // Integers take four bytes with the high byte first, negatives in two's complement, so -2 is
  // fffffffe. Text is a four-byte length and then its characters with no terminator: "guitar" is
  // 00000006 and six bytes. Flags take one byte each. The opcode 0x1FF keeps only ff.
  const Golden cases[] = {
      // The opcode travels as its low 8 bits.
      {"PlayerGameplayMsg", [] { return new PlayerGameplayMsg(nullptr, 0x1FF, 1, -2, 3); },
       std::string(kGuidHex) + "ff" "00000001" "fffffffe" "00000003"},
      {"RestartGameMsg", [] { return new RestartGameMsg; }, ""},
      {"SetUserTrackTypeMsg", [] { return new SetUserTrackTypeMsg(nullptr, "guitar"); },
       std::string(kGuidHex) + "00000006" "677569746172"},
      {"SetUserDifficultyMsg", [] { return new SetUserDifficultyMsg(nullptr, "expert"); },
       std::string(kGuidHex) + "00000006" "657870657274"},
      {"ReassignUserTrackTypeMsg", [] { return new ReassignUserTrackTypeMsg(nullptr, 2); },
       std::string(kGuidHex) + "00000002"},
      {"H2HSetTrackTypesMsg", [] { return new H2HSetTrackTypesMsg; }, ""},
      {"ReadyForSongsMsg", [] { return new ReadyForSongsMsg; }, ""},
      {"ChapterSelectMsg", [] { return new ChapterSelectMsg(7); }, "00000007"},
      {"AccomplishmentMsg", [] { return new AccomplishmentMsg(Symbol("acc_x")); }, "00000005" "6163635f78"},
      {"SetUpMicsMsg", [] { return new SetUpMicsMsg(true, false, true); }, "010001"},
  };
  for (const Golden& c : cases) {
    std::unique_ptr<NetMessage> msg(c.make());
    // The guid of the user is set directly: these messages are made without a console's users.
    if (auto* m = dynamic_cast<PlayerGameplayMsg*>(msg.get())) m->mUser = kGuid;
    // The cast gives null for every other class, so each of these lines touches only the rows of
    // its own type.
    if (auto* m = dynamic_cast<SetUserTrackTypeMsg*>(msg.get())) m->mUser = kGuid;
    if (auto* m = dynamic_cast<SetUserDifficultyMsg*>(msg.get())) m->mUser = kGuid;
    if (auto* m = dynamic_cast<ReassignUserTrackTypeMsg*>(msg.get())) m->mUser = kGuid;
    EXPECT_STREQ(msg->Name(), c.name);
    EXPECT_EQ(SavedHex(*msg), c.hex) << c.name;
    // The reading side is made from the byte code, not by c.make, so the row also proves that the
    // factory's class for that code understands these bytes.
    std::unique_ptr<NetMessage> back(TheNetMessageFactory.CreateNetMessage(msg->ByteCode()));
    ASSERT_TRUE(back) << c.name;
    EXPECT_TRUE(LoadsWhole(*back, Bytes(c.hex))) << c.name;
    // Saving the loaded message again compares all it writes without a comparison for each class.
    // A field that was read but not kept would show here.
    EXPECT_EQ(SavedHex(*back), c.hex) << c.name;
  }
}

TEST(GameplayNetMsgsTest, PlayerStatsCarryTheGuidTheScoreAndTheEndOfSongBlock) {
  Stats stats;
  stats.mHitCount = 321;
  stats.mLongestStreak = 45;
  PlayerStatsMsg msg(nullptr, 98765, stats);
  msg.mUser = kGuid;
  MemStream block(false);
  stats.SaveForEndGame(block);
  std::string hex = SavedHex(msg);
  // 98765 is 0x000181cd. The statistics are compared with what SaveForEndGame writes by itself, so
  // this test need not change when the layout of that block does.
  EXPECT_EQ(hex, std::string(kGuidHex) + "000181cd" + HexBytes(block.Buffer(), block.BufferSize()));
  PlayerStatsMsg back;
  ASSERT_TRUE(LoadsWhole(back, Bytes(hex)));
  EXPECT_EQ(back.mUser, kGuid);
  EXPECT_EQ(back.mScore, 98765);
  EXPECT_EQ(back.mStats.mHitCount, 321);
  EXPECT_EQ(back.mStats.mLongestStreak, 45);
}

// A song list: the body's length, the compressed length, then the raw deflate of the body.
std::string Inflated(const std::string& hex, int& bodyLength) {
  std::string bytes = Bytes(hex);
  // Each byte goes through uint8_t first, since a signed char of 0x80 or more would widen to a
  // negative number and spoil the bits above it.
  bodyLength = int(uint8_t(bytes[0])) << 24 | int(uint8_t(bytes[1])) << 16 | int(uint8_t(bytes[2])) << 8 | uint8_t(bytes[3]);
  int packed = int(uint8_t(bytes[4])) << 24 | int(uint8_t(bytes[5])) << 16 | int(uint8_t(bytes[6])) << 8 | uint8_t(bytes[7]);
  // The packed length counts only what follows the two length words, hence the 8.
  EXPECT_EQ(size_t(packed), bytes.size() - 8);
  // Sixteen bytes more than the stated length, so a body that inflates to slightly more than it
  // claims still fits and shows up in the comparison.
  std::vector<char> body(size_t(bodyLength) + 16);
  // Goes in as the room in the buffer and comes back as the number of bytes inflated.
  int got = int(body.size());
  EXPECT_TRUE(DecompressMem(bytes.data() + 8, packed, body.data(), got));
  return HexBytes(body.data(), got);
}

TEST(GameplayNetMsgsTest, SongListsTravelDeflatedAndReadBackWhole) {
  struct Case {
    std::vector<UserGuid> users;
    std::vector<int> songs;
    const char* body;
  };
  // The body is one byte for the number of users, 20 bytes for each guid, a four-byte song count
  // and four bytes for each song. The first case is 1 + 20 + 4 + 2 × 4 = 33 bytes.
  const Case local[] = {
      {{kGuid}, {5, 1000}, "01" "00000001" "01020304" "05060708" "090a0b0c" "0d0e0f10" "00000002" "00000005" "000003e8"},
      // No songs: the user count, the guids and a count of 0.
      {{kGuid}, {}, "01" "00000001" "01020304" "05060708" "090a0b0c" "0d0e0f10" "00000000"},
      {{}, {}, "00" "00000000"},
  };
  for (const Case& c : local) {
    LocalSongsMsg msg;
    msg.mUsers = c.users;
    msg.mSongs = c.songs;
    int bodyLength = 0;
    std::string hex = SavedHex(msg);
    // This call has to come before the check of bodyLength, which it fills in.
    EXPECT_EQ(Inflated(hex, bodyLength), c.body);
    // Two hex digits stand for a byte: the case with no users and no songs has 10 digits and so a
    // length of 5.
    EXPECT_EQ(size_t(bodyLength) * 2, std::string(c.body).size());
    LocalSongsMsg back;
    ASSERT_TRUE(LoadsWhole(back, Bytes(hex))) << c.body;
    EXPECT_EQ(back.mUsers, c.users);
    EXPECT_EQ(back.mSongs, c.songs);
  }
  // The shared list has no users in front; its body starts at the four-byte song count.
  SharedSongsMsg shared;
  shared.mSongs = {5, 1000};
  int bodyLength = 0;
  std::string hex = SavedHex(shared);
  EXPECT_EQ(Inflated(hex, bodyLength), "00000002" "00000005" "000003e8");
  SharedSongsMsg back;
  ASSERT_TRUE(LoadsWhole(back, Bytes(hex)));
  EXPECT_EQ(back.mSongs, (std::vector<int>{5, 1000}));
}

// A deflated body of the given bytes, framed with the lengths given (-1: the true ones).
std::string Framed(const std::string& body, int bodyLength = -1, int packedLength = -1) {
  // CompressBound gives room for the worst case, as a short body can grow when deflated.
  // CompressMem then lowers n from that room to the bytes really used.
  std::vector<char> packed(size_t(CompressBound(int(body.size()))));
  int n = int(packed.size());
  EXPECT_TRUE(CompressMem(body.data(), int(body.size()), packed.data(), n));
  auto be = [](int v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  // A length given here replaces only the number in the header, never the data behind it. Framed
  // with four zero bytes and 8 claims eight bytes for a body that inflates to four.
  return be(bodyLength < 0 ? int(body.size()) : bodyLength) + be(packedLength < 0 ? n : packedLength) +
         std::string(packed.data(), size_t(n));
}

TEST(GameplayNetMsgsTest, DamagedBytesAreRefusedBeforeAnythingLargeIsAllocated) {
  // A whole guid goes in front of the damaged user messages, so the load gets past the user and
  // meets the damage in the field meant.
  const std::string guid = Bytes(kGuidHex);
  Stats crowded;
  crowded.mSingerCount = 99;
  crowded.mVocalPartCount = 1;
  PlayerStatsMsg tooMany(nullptr, 0, crowded);
  struct Case {
    const char* what;
    std::function<NetMessage*()> make;
    // Bytes with zeros in them are built with an explicit length, as a plain literal would end at
    // the first zero. Literals are split before letters such as "abc" because a hex escape would
    // otherwise take those letters as more digits.
    std::string bytes;
  };
  // The damage is in numbers that disagree with the data. 0x7fffffff characters are promised with
  // three present; 0x100 is 256 characters that are all there, so only the limit on length can
  // refuse them. The song count of 9 has one song behind it, and the user count of 5 has four
  // bytes.
  const Case cases[] = {
      {"a gameplay event cut short", [] { return new PlayerGameplayMsg; }, guid + "\x05"},
      {"a track type two gigabytes long", [] { return new SetUserTrackTypeMsg; }, guid + "\x7f\xff\xff\xff" "abc"},
      {"a difficulty longer than a symbol", [] { return new SetUserDifficultyMsg; }, guid + std::string("\x00\x00\x01\x00", 4) + std::string(256, 'x')},
      {"a track type with a terminator inside", [] { return new SetUserTrackTypeMsg; }, guid + std::string("\x00\x00\x00\x03" "a\0b", 7)},
      {"statistics of 99 singers", [] { return new PlayerStatsMsg; }, Bytes(SavedHex(tooMany))},
      {"a song list of a gigabyte", [] { return new SharedSongsMsg; }, std::string("\x40\x00\x00\x00\x00\x00\x00\x10", 8)},
      {"a compressed length past any body", [] { return new SharedSongsMsg; }, std::string("\x00\x00\x00\x08\x7f\x00\x00\x00", 8)},
      {"a body that inflates short", [] { return new SharedSongsMsg; }, Framed(std::string("\x00\x00\x00\x00", 4), 8)},
      {"a body that is not deflate", [] { return new SharedSongsMsg; }, std::string("\x00\x00\x00\x04\x00\x00\x00\x04\xff\xff\xff\xff", 12)},
      {"a song count past its body", [] { return new SharedSongsMsg; }, Framed(std::string("\x00\x00\x00\x09\x00\x00\x00\x01", 8))},
      {"a negative song count", [] { return new SharedSongsMsg; }, Framed(std::string("\xff\xff\xff\xff", 4))},
      {"users past the body", [] { return new LocalSongsMsg; }, Framed(std::string("\x05\x00\x00\x00\x00", 5))},
      {"a chapter cut short", [] { return new ChapterSelectMsg; }, std::string("\x00\x00", 2)},
      {"an accomplishment cut short", [] { return new AccomplishmentMsg; }, std::string("\x00\x00\x00\x09" "acc", 7)},
  };
  NoticeCatcher notices;
  for (const Case& c : cases) {
    std::unique_ptr<NetMessage> msg(c.make());
    // LoadsWhole is false for a failed stream, a refusal or bytes left over, so a case does not
    // say which of the three stopped it.
    EXPECT_FALSE(LoadsWhole(*msg, c.bytes)) << c.what;
  }
  // Any byte but 0 is a flag that is set.
  SetUpMicsMsg mics;
  ASSERT_TRUE(LoadsWhole(mics, std::string("\x02\x00\xff", 3)));
  EXPECT_TRUE(mics.mFlags[0]);
  EXPECT_FALSE(mics.mFlags[1]);
  EXPECT_TRUE(mics.mFlags[2]);
  // Loading turned 2 and 0xff into plain flags, so saving writes 01 for both and not the bytes
  // received.
  EXPECT_EQ(SavedHex(mics), "010001");
}

// Keeps the messages it is sent.
class Delegator : public Cvn::Object {
 public:
  // Turns a message into one line of text: the selector, then the arguments from node 2 on. An
  // object becomes "user" or, when null, "nobody"; anything else is read as an integer, so this
  // suits only messages with such arguments.
  DataNode Handle(DataArray* msg, bool) override {
    std::string text = Cvn::MsgSelector(msg).Str();
    for (int i = 2; i < msg->Size(); i++) {
      text += " ";
      text += msg->Type(i) == kDataObject ? (msg->GetObj(i) ? "user" : "nobody") : std::to_string(msg->Int(i));
    }
    mSeen.push_back(text);
    return DataNode(0);
  }
  std::vector<std::string> mSeen;
};

TEST(GameplayNetMsgsTest, AGameplayEventReachesTheDelegatorOrIsDroppedWithANotice) {
  PlayerGameplayMsg msg(nullptr, 300, 7, 8, 9);
  {
    // Nothing has the delegator's name yet, so this dispatch has nobody to reach. The catcher ends
    // with the block, before the real delivery below.
    NoticeCatcher notices;
    msg.Dispatch();
    EXPECT_TRUE(notices.Saw("net_gameplay_delegator"));
  }
  Delegator delegator;
  // Dispatch finds its receiver by this name in the main directory, so the naming must come before
  // the dispatches.
  delegator.SetName("net_gameplay_delegator", ObjectDir::sMainDir);
  PlayerGameplayMsg back;
  ASSERT_TRUE(LoadsWhole(back, Bytes(SavedHex(msg))));
  back.Dispatch();
  // Dispatching does not use the message up: the second call delivers the same line again. The
  // opcode 300 was cut to 300 & 255 = 44 when it was saved.
  back.Dispatch();
  // Its opcode as the wire carried it; a guid naming no user gives the null object.
  EXPECT_EQ(delegator.mSeen, (std::vector<std::string>(2, "incoming_msg 44 nobody 7 8 9")));
  // Gives the name up while the object is still alive, so the main directory does not go on naming
  // a local that is about to end.
  delegator.SetName(nullptr, nullptr);
}

}  // namespace
