// Users: local users on their pads, remote users by the name their console sent, the sync record,
// and the user manager's questions.
#include <gtest/gtest.h>

#include "platform/JoypadTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/Locale.h"
#include "util/MemStream.h"

namespace {
// Builds a message and sends it straight to the object's handler. Node 0 is left unset and the
// selector goes into node 1, so a selector with one argument makes an array of three nodes.
DataNode UserSend(Cvn::Object* o, std::initializer_list<DataNode> args) {
  DataArrayPtr msg(nullptr);
  msg->Resize(int(args.size()) + 1);
  int i = 1;
  for (const DataNode& n : args) msg->Node(i++) = n;
  return o->Handle(msg.Ptr(), false);
}

// The name a pad's user goes by: the localized "player" and the pad counted from 1.
std::string PlayerName(int pad) { return std::string(Localize("player", nullptr)) + " " + std::to_string(pad + 1); }

// A sync record as another console would send it.
void WriteRecord(MemStream& s, int32_t machine, const std::string& name) {
  // The machine id comes first, then the name's length in bytes, then the bytes without a
  // terminator: "Alice" takes 4 + 4 + 5 = 13 bytes.
  s << machine;
  s << uint32_t(name.size());
  s.Write(name.data(), int(name.size()));
}
}  // namespace

TEST_F(JoypadTest, LocalUsersHaveTheirPadsAndTheManagerFindsThemByPad) {
  for (int p = 0; p < 4; p++) {
    EXPECT_EQ(mUsers.Local(p)->GetPadNum(), p);
    EXPECT_EQ(mUsers.GetLocalUserFromPadNum(p), mUsers.Local(p));
    EXPECT_EQ(UserSend(&mUsers, {Symbol("get_user_from_pad_num"), p}).GetObj(), mUsers.Local(p));
    EXPECT_EQ(UserSend(mUsers.Local(p), {Symbol("get_pad_num")}), DataNode(p));
  }
  // Pad 6 has no user and gives null without complaint being checked; the far larger 99 below
  // gives null too, and must also raise exactly one notice.
  EXPECT_EQ(UserSend(&mUsers, {Symbol("get_user_from_pad_num"), 6}).GetObj(), nullptr);
  {
    NoticeCatcher notices;
    EXPECT_EQ(UserSend(&mUsers, {Symbol("get_user_from_pad_num"), 99}).GetObj(), nullptr);
    EXPECT_EQ(notices.Count(), 1);
  }
  std::vector<LocalUser*> local;
  std::vector<RemoteUser*> remote;
  mUsers.GetLocalUsers(local);
  mUsers.GetRemoteUsers(remote);
  EXPECT_EQ(local.size(), 4u);
  EXPECT_EQ(remote.size(), 3u);
  EXPECT_EQ(remote[2], mUsers.Remote(2));
  EXPECT_EQ(TheUserMgr->Name(), std::string("user_mgr"));
  // A user's pad follows the joypad layer.
  EXPECT_FALSE(mUsers.Local(1)->IsJoypadConnected());
  // Connecting the remote is not enough by itself: the user is asked again after a frame has run
  // the joypad layer.
  Remote(1);
  Frame();
  EXPECT_TRUE(mUsers.Local(1)->IsJoypadConnected());
  // The sign-in state and the name are read after this update, which gives the user its id.
  mUsers.Local(1)->UpdateOnlineID();
  EXPECT_TRUE(mUsers.Local(1)->IsSignedIn());
  EXPECT_EQ(std::string(mUsers.Local(1)->UserName().c_str()), PlayerName(1));
}

TEST_F(JoypadTest, ALocalUserAnswersOnlyForItsPadWhileARemoteUserAnswersAsAUser) {
  LocalUser* local = mUsers.Local(0);
  RemoteUser* remote = mUsers.Remote(0);
  // A local user leaves these messages unhandled, though the same question asked in C++ through
  // IsLocal is answered. A script must therefore not rely on them for a local user.
  EXPECT_EQ(UserSend(local, {Symbol("is_local")}).Type(), kDataUnhandled);
  EXPECT_EQ(UserSend(local, {Symbol("get_player_name")}).Type(), kDataUnhandled);
  EXPECT_EQ(UserSend(remote, {Symbol("is_local")}), DataNode(0));
  EXPECT_TRUE(local->IsLocal());
  EXPECT_EQ(local->GetLocalUser(), local);
  EXPECT_EQ(remote->GetRemoteUser(), remote);
  EXPECT_EQ(remote->GetLocalUser(), nullptr);
  // Any id other than -1 would do here: reset must bring back -1, the value of a user with no
  // machine.
  remote->SetMachineID(4);
  EXPECT_EQ(UserSend(remote, {Symbol("reset")}), DataNode(0));
  EXPECT_EQ(remote->GetMachineID(), -1);
}

// The first differing word decides, so {2,0,0,0} does not come before {1,9,9,9}. As a signed value
// 0x80000000 is the lowest there is, and equal guids come before each other in neither direction.
TEST_F(JoypadTest, UsersOrderByTheirGuidsFirstWordFirstAsSignedValues) {
  struct Case {
    UserGuid a, b;
    bool before;
  } cases[] = {
      {{1, 0, 0, 0}, {2, 0, 0, 0}, true},
      {{2, 0, 0, 0}, {1, 9, 9, 9}, false},
      {{0x80000000u, 0, 0, 0}, {1, 0, 0, 0}, true},  // negative first
      {{5, 5, 5, 1}, {5, 5, 5, 2}, true},
      {{5, 5, 5, 2}, {5, 5, 5, 2}, false},
  };
  RemoteUser* a = mUsers.Remote(0);
  RemoteUser* b = mUsers.Remote(1);
  for (const Case& c : cases) {
    a->SetUserGuid(c.a);
    b->SetUserGuid(c.b);
    EXPECT_EQ(UserSend(a, {Symbol("comes_before"), DataNode(static_cast<Cvn::Object*>(b))}), DataNode(int(c.before)));
  }
}

TEST_F(JoypadTest, ASyncRecordCarriesALocalUsersIdentityToARemoteUser) {
  LocalUser* local = mUsers.Local(2);
  local->SetMachineID(3);
  MemStream s;
  local->SyncSave(s, 0);
  // Two four-byte fields and the name's bytes: the record holds no terminator and nothing else.
  EXPECT_EQ(s.Tell(), 4 + 4 + int(PlayerName(2).size()));
  // Writing and reading share one position, so the stream must be wound back before the load.
  s.Seek(0, BinStream::kSeekBegin);
  RemoteUser* remote = mUsers.Remote(0);
  EXPECT_FALSE(remote->GetOnlineID()->Received());
  remote->SyncLoad(s, 0);
  EXPECT_EQ(remote->GetMachineID(), 3);
  EXPECT_EQ(std::string(remote->UserName().c_str()), PlayerName(2));
  EXPECT_EQ(std::string(UserSend(remote, {Symbol("get_player_name")}).Str()), PlayerName(2));
  EXPECT_TRUE(remote->GetOnlineID()->Received());
  // An id that came in a record compares unequal even to itself, so this operator cannot be used
  // to recognise a remote user.
  EXPECT_FALSE(*remote->GetOnlineID() == *remote->GetOnlineID());
}

// Control bytes and malformed bytes each become one "?", and valid two-byte characters stay. The
// kept name is at most 64 bytes: 63 letters and a two-byte character make 65, so the character
// goes whole and 63 bytes remain.
TEST_F(JoypadTest, ARemoteUsersNameFromTheNetworkIsBoundedAndChecked) {
  struct Case {
    std::string sent;
    std::string kept;
    bool notice;
  } cases[] = {
      {"Alice", "Alice", false},
      {"Zo\xc3\xab", "Zo\xc3\xab", false},
      {"a\nb\x07" "c", "a?b?c", true},
      {"bad\xff\xfe", "bad??", true},
      {std::string(70, 'x'), std::string(64, 'x'), true},
      // A cut through a character drops the character.
      {std::string(63, 'y') + "\xc3\xab" + "zz", std::string(63, 'y'), true},
  };
  // One user serves all the cases, so the last case's machine id and name are what the cut-off
  // record below must leave in place.
  RemoteUser* remote = mUsers.Remote(1);
  for (const Case& c : cases) {
    NoticeCatcher notices;
    MemStream s;
    WriteRecord(s, 7, c.sent);
    s << int32_t(0x12345678);  // what follows the record stays in step
    s.Seek(0, BinStream::kSeekBegin);
    // The load must consume the whole name as sent, even the part it does not keep, or the number
    // read after it would come from the middle of the name.
    remote->SyncLoad(s, 0);
    EXPECT_EQ(std::string(remote->UserName().c_str()), c.kept);
    EXPECT_EQ(notices.Count() > 0, c.notice) << c.kept;
    int32_t after = 0;
    s >> after;
    EXPECT_EQ(after, 0x12345678);
  }
  // A record that ends early leaves the user as it was.
  MemStream cut;
  // The length promises 1000 bytes and three follow. The id 9 was readable, yet it must not be
  // stored, because the record is taken whole or not at all.
  cut << int32_t(9) << uint32_t(1000);
  cut.Write("abc", 3);
  cut.Seek(0, BinStream::kSeekBegin);
  remote->SyncLoad(cut, 0);
  EXPECT_EQ(remote->GetMachineID(), 7);
  EXPECT_EQ(std::string(remote->UserName().c_str()), std::string(63, 'y'));
}
