// The back end's answers, in process over a database in memory: logins and their refusals,
// friends, messages, scores and boards, the configuration, and requests that do not read.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "backend/BackendService.h"
#include "backend/BackendStore.h"
#include "sdk/netkit/Services.h"

using namespace netkit;

namespace {

constexpr const char* kKey = "access-1";
constexpr const char* kPassword = "guest-1";

// Plays the network for a BackendService. Call frames a request, Raw hands it to the service and
// sorts the outbox into the caller's answer, the pushes and the dropped links. Pushes and drops
// are replaced with each packet, so a test has to look at them before its next call. Every test
// gets a fixture of its own with an empty store, which is why ids can be predicted.
class BackendServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(mStore.Open(":memory:", why)) << why;
    BackendSettings s;
    s.accessKey = kKey;
    s.guestPassword = kPassword;
    mService = std::make_unique<BackendService>(mStore, s);
    // The service reads its time from mNow, so a test lets time pass by adding seconds to it,
    // without waiting.
    mService->SetClock([this] { return mNow; });
  }

  // Without a response, result stays 0 and answered stays false, so a test that expects silence
  // must look at answered.
  struct Answer {
    uint32_t result = 0;
    std::vector<uint8_t> results;
    bool answered = false;
  };

  // The arguments follow the header directly, with no length before them. Each request takes a new
  // call id, the first being 1.
  Answer Call(uint32_t link, uint16_t protocol, uint16_t method, const KitWriter& args) {
    KitWriter w;
    WriteRequestHeader(w, protocol, method, ++mCallId);
    w.Raw(args.Data().data(), args.Data().size());
    return Raw(link, w.Data());
  }
  // Takes bytes as they are, so a test can also send what is not a request. An answer must go to
  // the link that asked, while a push may go to another one and is kept with its link.
  Answer Raw(uint32_t link, const std::vector<uint8_t>& bytes) {
    BackendOutbox out;
    mService->OnPacket(link, bytes.data(), bytes.size(), out);
    mPushes.clear();
    Answer a;
    for (const BackendOutbox::Packet& p : out.packets) {
      KitReader r(p.bytes.data(), p.bytes.size());
      RmcHeader h;
      // EXPECT rather than ASSERT, as ASSERT may only be used in functions that return void.
      EXPECT_TRUE(ReadRmcHeader(r, h));
      if (!h.response) {
        mPushes.push_back(p);
        continue;
      }
      EXPECT_EQ(p.link, link);
      a.answered = true;
      a.result = h.result;
      // What the header leaves unread is the method's results, kept as bytes for the test to
      // decode.
      a.results.assign(r.Here(), r.Here() + r.Left());
    }
    mDrops = out.drops;
    return a;
  }
  Answer Login(uint32_t link, const std::string& name, uint64_t console = 7, const std::string& key = kKey,
               const std::string& password = kPassword) {
    // The link is announced just once, however many logins a test makes on it. A test that calls
    // OnLinkDown also has to erase the link from mUp, or a later login on it would come
    // unannounced.
    if (mUp.insert(link).second) mService->OnLinkUp(link);
    KitWriter w;
    w.String(name);
    w.String(key);
    w.String(password);
    w.U64(console);
    w.String("udp://127.0.0.1:4000");
    return Call(link, kProtocolLogin, 1, w);
  }
  // Reads the first number of the results and gives 0 if there is none, as after a refusal. The
  // gathering tests use it for a new gathering's id, which stands in the same place.
  uint32_t Pid(const Answer& a) {
    KitReader r(a.results.data(), a.results.size());
    uint32_t pid = 0;
    r.U32(pid);
    return pid;
  }
  // The player is given apart from the link, so a test can send a score for someone other than the
  // player logged in there.
  Answer Score(uint32_t link, uint32_t pid, const std::string& song, uint32_t score) {
    KitWriter w;
    w.U32(1);
    w.U32(pid);
    w.U8(0);
    w.String(song);
    w.U32(score);
    w.U32(score);
    w.U8(2);
    w.U8(1);
    w.Bool(false);
    w.Bool(true);
    return Call(link, 103, 1, w);
  }
  // Gives an empty list when the answer has no row count.
  std::vector<std::pair<uint32_t, uint32_t>> Rows(const Answer& a) {  // (rank, score)
    KitReader r(a.results.data(), a.results.size());
    uint32_t n = 0;
    std::vector<std::pair<uint32_t, uint32_t>> out;
    if (!r.U32(n)) return out;
    for (uint32_t i = 0; i < n; i++) {
      std::string name;
      uint64_t platform;
      uint32_t pid, rank, second, score;
      uint8_t diff, players, hard;
      // The chain of && reads the fields from left to right in their order on the wire. Rows have
      // no length of their own, so every field must be read, even unused ones, for the next row to
      // start in the right place.
      EXPECT_TRUE(r.String(name, 100) && r.U64(platform) && r.U32(pid) && r.U8(diff) && r.U32(rank) &&
                  r.U32(second) && r.U32(score) && r.U8(players) && r.U8(hard));
      out.push_back({rank, score});
    }
    return out;
  }

  // Declared before the service that is built on it, so that it is destroyed after it.
  BackendStore mStore;
  std::unique_ptr<BackendService> mService;
  int64_t mNow = 1000;
  uint32_t mCallId = 0;
  std::vector<BackendOutbox::Packet> mPushes;
  std::vector<uint32_t> mDrops;
  std::set<uint32_t> mUp;
};

// The cases build on each other: Alice belongs to console 7 from the first login, and Bob is still
// free at the end because the refused attempts took no name. That is why two accounts are expected
// after ten cases.
TEST_F(BackendServiceTest, LoginsAreAnsweredWithTheConsolesCodes) {
  BackendOutbox out;
  bool quit = false;
  // Any name with this word in it is refused from here on, as "my badword" is below.
  mService->Control("deny badword", out, quit);
  ASSERT_EQ(Login(1, "Alice", 7).result, kResultSuccess);
  struct Case {
    const char* name;
    uint64_t console;
    const char* key;
    const char* password;
    uint32_t result;
  } cases[] = {
      {"Alice", 7, kKey, kPassword, kResultSuccess},           // the same console again
      {"alice", 8, kKey, kPassword, kResultInvalidPassword},   // the name is another console's
      {"Bob", 8, "wrong", kPassword, kResultAccessDenied},     // not this install's key
      {"Bob", 8, kKey, "wrong", kResultInvalidPassword},
      {"", 8, kKey, kPassword, kResultInvalidUsername},
      {"abcdefghijklmnopqrstu", 8, kKey, kPassword, kResultInvalidUsername},  // 21 characters
      {"a/b", 8, kKey, kPassword, kResultInvalidUsername},
      {" Bob", 8, kKey, kPassword, kResultInvalidUsername},
      {"my badword", 8, kKey, kPassword, kResultNameRefused},
      {"Bob", 8, kKey, kPassword, kResultSuccess},
  };
  // Each case has a link of its own. Ten logins on one link would run into the limit of six that
  // the next test shows.
  uint32_t link = 10;
  for (const Case& c : cases) {
    Answer a = Login(link++, c.name, c.console, c.key, c.password);
    EXPECT_TRUE(a.answered) << c.name;
    EXPECT_EQ(a.result, c.result) << "'" << c.name << "' " << c.console;
  }
  // The second login of Alice took her account over: the first link went.
  EXPECT_EQ(mStore.Accounts().size(), 2u);
}

// Attempts count even when they fail: the name is empty each time, yet after six of them the
// answer changes to too many requests.
TEST_F(BackendServiceTest, AFloodOfLoginsOnALinkIsRefusedWhileOthersAreServed) {
  int refused = 0;
  for (int i = 0; i < 20; i++) {
    if (Login(1, "", 7).result == kResultTooManyRequests) refused++;
  }
  // The first six get another refusal, the remaining 14 this one.
  EXPECT_EQ(refused, 20 - 6);
  // The count belongs to the link, so another link is served at the same moment.
  EXPECT_EQ(Login(2, "Carol", 9).result, kResultSuccess);
  // A minute later the link may try again.
  mNow += 60;
  EXPECT_EQ(Login(1, "Dave", 10).result, kResultSuccess);
}

TEST_F(BackendServiceTest, RequestsThatDoNotReadAreRefusedAndTheLinkKeepsBeingServed) {
  uint32_t pid = Pid(Login(1, "Alice"));
  ASSERT_NE(pid, 0u);
  // Each writer breaks one rule of reading. The long string begins like a proper score upload and
  // goes wrong only at the song's name; the list claims 100000 entries and brings none.
  KitWriter empty, longString, bigList, trailing;
  longString.U32(1);
  longString.U32(pid);
  longString.U8(0);
  longString.String(std::string(40000, 'a'));
  bigList.U32(100000);
  // The friends list request takes a single byte, so five of these six are left over.
  trailing.U32(0);
  trailing.U8(1);
  trailing.U8(99);
  struct Case {
    uint16_t protocol, method;
    const KitWriter* args;
    uint32_t result;
  } cases[] = {
      {999, 1, &empty, kResultUnknownMethod},
      {104, 77, &empty, kResultUnknownMethod},
      {104, 2, &empty, kResultInvalidArgument},        // cut short
      {103, 1, &longString, kResultInvalidArgument},   // an oversized string
      {104, 3, &bigList, kResultInvalidArgument},      // an oversized list
      {kProtocolFriends, 3, &trailing, kResultInvalidArgument},  // bytes after its fields
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(1, c.protocol, c.method, *c.args).result, c.result) << c.protocol << "." << c.method;
  }
  // Not a request at all: nothing to answer.
  EXPECT_FALSE(Raw(1, {1, 2, 3}).answered);
  // Six calls were refused above. The looser bound leaves open whether each kind of refusal is
  // counted.
  EXPECT_GE(mService->Refused(), 5u);
  // A proper upload on the same link shows that the refusals did not cost the player the login.
  EXPECT_EQ(Score(1, pid, "song1", 100).result, kResultSuccess);
}

TEST_F(BackendServiceTest, CallsBeforeALoginAndPlayersNotTheCallersAreRefused) {
  // Brought up by hand, since the Login helper would also log in. The entry in mUp keeps the
  // fixture in step with what the service was told.
  mService->OnLinkUp(1);
  mUp.insert(1);
  KitWriter w;
  w.U8(1);
  EXPECT_EQ(Call(1, kProtocolFriends, 3, w).result, kResultNotLoggedIn);
  uint32_t alice = Pid(Login(2, "Alice", 1));
  uint32_t bob = Pid(Login(3, "Bob", 2));
  // Link 2 is Alice's, so a score for Bob is refused, although Bob is logged in himself. The two
  // calls after it try the same with other methods that name a player.
  EXPECT_EQ(Score(2, bob, "song1", 100).result, kResultAccessDenied);
  KitWriter upload;
  upload.U32(bob);
  upload.U32(0);
  EXPECT_EQ(Call(2, 104, 9, upload).result, kResultAccessDenied);
  KitWriter hard;
  hard.U32(bob);
  hard.U8(1);
  EXPECT_EQ(Call(2, 104, 10, hard).result, kResultAccessDenied);
  // The same upload with her own id goes through, so it was the player that was refused and not
  // the request.
  EXPECT_EQ(Score(2, alice, "song1", 100).result, kResultSuccess);
}

TEST_F(BackendServiceTest, ScoresKeepTheBestAndBoardsRankThem) {
  std::vector<uint32_t> pids;
  for (int i = 0; i < 20; i++) {
    uint32_t link = uint32_t(i + 1);
    pids.push_back(Pid(Login(link, "p" + std::to_string(i), uint64_t(100 + i))));
    // Scores run from 1000 for p0 to 1190 for p19, so the order of the ranks is the reverse of the
    // order of the logins: rank r has 1000 + (20 - r) × 10.
    ASSERT_EQ(Score(link, pids.back(), "song1", uint32_t(1000 + i * 10)).result, kResultSuccess);
  }
  // A worse score does not replace the best.
  Answer worse = Score(1, pids[0], "song1", 5);
  KitReader r(worse.results.data(), worse.results.size());
  std::string rank;
  ASSERT_TRUE(r.String(rank, 100));
  // The instant rank among friends: short of the best, which is first, the player having no
  // friends.
  EXPECT_EQ(rank, "b|1|p0|1000");

  KitWriter range;
  range.U8(0);
  range.String("song1");
  // Both ends count: 10 to 14 is five rows, with scores from 1100 down to 1060.
  range.U32(10);
  range.U32(14);
  auto rows = Rows(Call(1, 104, 2, range));
  ASSERT_EQ(rows.size(), 5u);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(rows[size_t(i)].first, uint32_t(10 + i));
    EXPECT_EQ(rows[size_t(i)].second, uint32_t(1000 + (19 - 9 - i) * 10));
  }
  // A page round a player: the player in its middle.
  KitWriter byPlayer;
  // Nine players, p11 to p19, have more than p10's 1100.
  byPlayer.U32(pids[10]);  // rank 10
  byPlayer.U8(0);
  byPlayer.String("song1");
  byPlayer.U16(5);
  byPlayer.U16(0);
  rows = Rows(Call(1, 104, 1, byPlayer));
  ASSERT_EQ(rows.size(), 5u);
  // Five rows with rank 10 in the middle are ranks 8 to 12.
  EXPECT_EQ(rows.front().first, 8u);
  // The career board sums a player's songs.
  ASSERT_EQ(Score(1, pids[0], "song2", 5000).result, kResultSuccess);
  KitWriter career;
  career.U8(0);
  career.U32(1);
  career.U32(1);
  rows = Rows(Call(1, 104, 5, career));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].second, 6000u);
}

TEST_F(BackendServiceTest, FriendsAskConfirmListAndClear) {
  uint32_t alice = Pid(Login(1, "Alice", 1));
  uint32_t bob = Pid(Login(2, "Bob", 2));
  // Serves both for asking and for confirming: the second add, in the other direction, makes the
  // friendship.
  auto add = [&](uint32_t link, uint32_t pid) {
    KitWriter w;
    w.U32(pid);
    w.String("");
    return Call(link, kProtocolFriends, 1, w).result;
  };
  // Tests pass 1 for confirmed friends and 2 for requests received. If the call is refused, n
  // stays 0 and the list is empty.
  auto list = [&](uint32_t link, uint8_t which) {
    KitWriter w;
    w.U8(which);
    Answer a = Call(link, kProtocolFriends, 3, w);
    KitReader r(a.results.data(), a.results.size());
    std::vector<std::string> out;
    uint32_t n = 0;
    r.U32(n);
    for (uint32_t i = 0; i < n; i++) {
      std::string name, status;
      uint32_t pid;
      r.String(name, 100);
      r.U32(pid);
      r.String(status, 100);
      out.push_back(name + ":" + status);
    }
    return out;
  };
  EXPECT_EQ(add(1, bob), kResultSuccess);
  // Not yet a friend: until Bob adds Alice too, the request shows only in his list of requests.
  EXPECT_EQ(list(1, 1), std::vector<std::string>{});
  EXPECT_EQ(list(2, 2), std::vector<std::string>{"Alice:Online"});
  EXPECT_EQ(add(2, alice), kResultSuccess);
  EXPECT_EQ(list(1, 1), std::vector<std::string>{"Bob:Online"});
  EXPECT_EQ(add(1, alice), kResultNotFound);  // oneself
  EXPECT_EQ(add(1, 424242), kResultNotFound);
  mService->OnLinkDown(2);
  mUp.erase(2);
  // Losing the link changes the status and leaves the friendship as it is.
  EXPECT_EQ(list(1, 1), std::vector<std::string>{"Bob:Offline"});
  KitWriter clear;
  clear.U32(bob);
  EXPECT_EQ(Call(1, kProtocolFriends, 2, clear).result, kResultSuccess);
  // The first clear removed the friendship, so a second one finds nothing to remove.
  EXPECT_EQ(Call(1, kProtocolFriends, 2, clear).result, kResultNotFound);
}

TEST_F(BackendServiceTest, MessagesAreStoredOrPushedUnderTheSendersOwnName) {
  uint32_t alice = Pid(Login(1, "Alice", 1));
  uint32_t bob = Pid(Login(2, "Bob", 2));
  TextMessage m;
  m.recipient = bob;
  m.sender = "Mallory";  // whatever it says, the sender is the caller
  m.subject = "Alice";
  m.body = "band;42";
  // Sends from Alice's link each time. It holds m by reference, so it sends the message as it
  // stands at the call.
  auto deliver = [&](uint32_t flags, uint32_t lifetime) {
    KitWriter w;
    WriteTextMessage(w, m);
    w.U32(flags);
    w.U32(lifetime);
    return Call(1, kProtocolMessaging, 1, w);
  };
  ASSERT_EQ(deliver(MessagingClient::kInstant, 0).result, kResultSuccess);
  // The push went out during Alice's own call, so it has to be checked before the next call clears
  // mPushes.
  ASSERT_EQ(mPushes.size(), 1u);
  EXPECT_EQ(mPushes[0].link, 2u);
  {
    // The block keeps these names local, since r and h are used again below for the stored
    // message.
    KitReader r(mPushes[0].bytes.data(), mPushes[0].bytes.size());
    RmcHeader h;
    TextMessage got;
    ASSERT_TRUE(ReadRmcHeader(r, h) && ReadTextMessage(r, got));
    EXPECT_EQ(h.method, kMethodInstantMessage);
    EXPECT_EQ(got.sender, "Alice");
    EXPECT_EQ(got.senderId, alice);
    EXPECT_EQ(got.body, "band;42");
  }
  ASSERT_EQ(deliver(MessagingClient::kStored, 900).result, kResultSuccess);
  KitWriter headers;
  headers.U32(0);
  headers.U32(100);
  Answer h = Call(2, kProtocolMessaging, 2, headers);
  KitReader r(h.results.data(), h.results.size());
  uint32_t n = 0, id = 0;
  // The list holds a count and then the messages, each beginning with its id. Only the id is
  // needed here, for the deletion.
  ASSERT_TRUE(r.U32(n) && n == 1 && r.U32(id));
  // Past its lifetime it is gone.
  mNow += 901;
  // Four zero bytes are a count of 0 with nothing after it.
  EXPECT_EQ(Call(2, kProtocolMessaging, 2, headers).results, std::vector<uint8_t>(4, 0));
  KitWriter del;
  del.U32(1);
  del.U32(id);
  // Having sent the message gives Alice no hold on it, and the answer is the same as for an id
  // that does not exist.
  EXPECT_EQ(Call(1, kProtocolMessaging, 4, del).result, kResultNotFound);  // not Alice's to delete
  // Bob's deletion still succeeds, although the lifetime has run out and his list came back empty.
  EXPECT_EQ(Call(2, kProtocolMessaging, 4, del).result, kResultSuccess);
}

TEST_F(BackendServiceTest, TheConfigurationIsTheLocalesElseTheDefault) {
  Login(1, "Alice");
  BackendOutbox out;
  bool quit = false;
  EXPECT_EQ(mService->Control("config default (motd \"hello\")", out, quit), "ok");
  EXPECT_EQ(mService->Control("config fre (motd \"salut\")", out, quit), "ok");
  // French has a configuration of its own. None was set for English, so that request gets the
  // default.
  for (auto [request, text] : {std::pair{"((locale fre))", "(motd \"salut\")"}, {"((locale eng))", "(motd \"hello\")"}}) {
    KitWriter w;
    w.String(request);
    Answer a = Call(1, 105, 1, w);
    KitReader r(a.results.data(), a.results.size());
    std::string got, extra;
    // The answer carries two strings. Both must be readable, but only the first is compared.
    ASSERT_TRUE(r.String(got, 1000) && r.String(extra, 1000));
    EXPECT_EQ(got, text);
  }
}

// Each order is used up by one call, the failure before the hold: the first score gets the given
// code, the second no answer, and the third is handled normally.
TEST_F(BackendServiceTest, ControlFailsAndHoldsTheNextCallOfAMethod) {
  uint32_t pid = Pid(Login(1, "Alice"));
  BackendOutbox out;
  bool quit = false;
  EXPECT_EQ(mService->Control("fail 103.1 0x80030065", out, quit), "ok");
  EXPECT_EQ(mService->Control("hold 103.1", out, quit), "ok");
  // The refused order leaves nothing behind, or one of the three calls below would get a different
  // outcome.
  EXPECT_EQ(mService->Control("fail 103.1 5", out, quit), "error: a failure code has bit 31 set");
  EXPECT_EQ(Score(1, pid, "song1", 1).result, kResultInvalidPassword);
  EXPECT_FALSE(Score(1, pid, "song1", 1).answered);
  EXPECT_EQ(Score(1, pid, "song1", 1).result, kResultSuccess);
  EXPECT_EQ(mService->Control("drop Alice", out, quit), "ok");
  // Control writes to the outbox passed to it, so the drop is found here and not in mDrops, which
  // only Raw fills.
  EXPECT_EQ(out.drops, std::vector<uint32_t>{1});
  // The account is offline as soon as it is dropped, without OnLinkDown having been called.
  EXPECT_NE(mService->Control("dump", out, quit).find("account " + std::to_string(pid) + " offline Alice"),
            std::string::npos);
}

// A gathering of the game's type as a console registers it.
KitWriter GameGathering(uint32_t id, uint32_t mode, bool ranked, bool open, std::vector<uint32_t> custom,
                        uint16_t max = 4) {
  // Built apart from the rest, because it travels as a block of bytes with a length, behind the
  // name of its type.
  KitWriter body;
  body.U32(id);
  body.U32(0);
  body.U16(0);
  body.U16(max);
  body.U32(0);
  body.U32(0);
  body.U32(mode);
  body.Bool(ranked);
  body.Bool(open);
  // Brings the list to exactly nine values, padding with zeros: {7} goes out as 7 and eight zeros.
  custom.resize(9);
  for (uint32_t v : custom) body.U32(v);
  body.Bytes(reinterpret_cast<const uint8_t*>("result"), 6);
  KitWriter w;
  w.String("CorvaneGathering");
  w.Bytes(body.Data().data(), body.Data().size());
  return w;
}

TEST_F(BackendServiceTest, TheCustomFindMatchesOpenSessionsOfOthersByModeRankedAndValues) {
  uint32_t host = Pid(Login(1, "Host", 1));
  uint32_t seeker = Pid(Login(2, "Seeker", 2));
  ASSERT_NE(host, seeker);
  struct Advert {
    uint32_t mode;
    bool ranked, open;
    std::vector<uint32_t> custom;
    uint16_t max;
  };
  // The numbers in the comments are the ids the service gives in the order of registration, and
  // the expected finds refer to them. Moving or adding an entry shifts them.
  const Advert adverts[] = {
      {5, false, true, {7, 2, 1}, 4},  // 1
      {5, false, true, {7, 4, 3}, 4},  // 2
      {5, true, true, {7, 4, 3}, 4},   // 3: ranked
      {5, false, false, {7, 4, 3}, 4}, // 4: not public
      {5, false, true, {8, 4, 3}, 4},  // 5: another channel
      {5, false, true, {7, 4, 3}, 1},  // 6: full once the host takes part
  };
  for (const Advert& a : adverts) {
    Answer r = Call(1, kProtocolMatchMaking, 1, GameGathering(0, a.mode, a.ranked, a.open, a.custom, a.max));
    ASSERT_EQ(r.result, kResultSuccess);
    // Registering alone does not fill a place. The host takes part by this second call, which is
    // what makes the sixth, with room for one, full.
    KitWriter take;
    take.U32(Pid(r));
    take.String("");
    ASSERT_EQ(Call(1, kProtocolMatchMaking, 2, take).result, kResultSuccess);
  }
  auto find = [&](uint32_t link, int32_t query, bool ranked, std::vector<uint32_t> values) {
    KitWriter w;
    w.U32(uint32_t(query));
    w.U32(5);
    w.Bool(ranked);
    w.U32(uint32_t(values.size()));
    for (uint32_t v : values) w.U32(v);
    w.U32(0xFFFFFFFFu);
    w.U32(8);
    Answer a = Call(link, 110, 1, w);
    EXPECT_EQ(a.result, kResultSuccess);
    KitReader r(a.results.data(), a.results.size());
    uint32_t n = 0;
    std::vector<uint32_t> ids;
    EXPECT_TRUE(r.U32(n));
    for (uint32_t i = 0; i < n; i++) {
      std::string type;
      const uint8_t* bytes;
      size_t length;
      EXPECT_TRUE(r.String(type, 64) && r.Bytes(bytes, length, 65536));
      // The block has the layout GameGathering writes, so its first number is the id and the rest
      // can stay unread.
      KitReader body(bytes, length);
      uint32_t id = 0;
      body.U32(id);
      ids.push_back(id);
    }
    return ids;
  };
  // Query 1 wants the given values equal, and those not given do not matter: {7, 4, 3} finds only
  // 2, {7} finds 1 and 2. Query 0 takes the second value as a minimum: asking for 3 rules out
  // advert 1, which has 2, and keeps advert 2, which has 4. Asking for 2 finds both.
  struct Case {
    const char* what;
    uint32_t link;
    int32_t query;
    bool ranked;
    std::vector<uint32_t> values;
    std::vector<uint32_t> found;
  } cases[] = {
      {"values equal", 2, 1, false, {7, 4, 3}, {2}},
      {"channel only", 2, 1, false, {7}, {1, 2}},
      {"query 0: at least the players", 2, 0, false, {7, 3, 1}, {2}},
      {"query 0: fewer asked", 2, 0, false, {7, 2, 1}, {1, 2}},
      {"ranked", 2, 1, true, {7}, {3}},
      {"the host's own", 1, 1, false, {7}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(find(c.link, c.query, c.ranked, c.values), c.found) << c.what;
  // Only the host changes its gathering's state; a started one is not found; the host gone, none.
  KitWriter start;
  // The first number is the gathering, the second its new state. Link 2 tries it first and is
  // refused, then the host succeeds, and only gathering 1 is still found.
  start.U32(2);
  start.U32(2);
  EXPECT_EQ(Call(2, kProtocolMatchMaking, 5, start).result, kResultAccessDenied);
  EXPECT_EQ(Call(1, kProtocolMatchMaking, 5, start).result, kResultSuccess);
  EXPECT_EQ(find(2, 1, false, {7}), std::vector<uint32_t>{1});
  mService->OnLinkDown(1);
  EXPECT_EQ(find(2, 1, false, {7}), std::vector<uint32_t>{});
  BackendOutbox out;
  bool quit = false;
  // The host's gatherings have gone from the service altogether, not just from what a search
  // gives.
  EXPECT_EQ(mService->Control("dump", out, quit).find("gathering"), std::string::npos);
}

TEST_F(BackendServiceTest, GatheringsThatDoNotReadOrAreNotOneselfsAreRefused) {
  Login(1, "Host", 1);
  Login(2, "Other", 2);
  Answer r = Call(1, kProtocolMatchMaking, 1, GameGathering(0, 5, false, true, {7}));
  ASSERT_EQ(r.result, kResultSuccess);
  uint32_t id = Pid(r);
  KitWriter cut = GameGathering(0, 5, false, true, {7});
  // Takes the end off an otherwise good gathering, so the lengths written in it promise more bytes
  // than follow.
  std::vector<uint8_t> shorter(cut.Data().begin(), cut.Data().end() - 3);
  KitWriter unknownType;
  unknownType.String("");
  unknownType.U32(0);
  KitWriter id99;
  // Only one gathering is registered in this test, so there is none with this id.
  id99.U32(99);
  KitWriter idOnly;
  idOnly.U32(id);
  // Arguments are held as copied bytes, since some come from writers that are gone once the table
  // is built. The order counts: "found by id" comes after the refused removal and shows that the
  // gathering is still there.
  struct Case {
    const char* what;
    uint32_t link;
    uint16_t method;
    std::vector<uint8_t> args;
    uint32_t result;
  } cases[] = {
      {"cut short", 1, 1, shorter, kResultInvalidArgument},
      {"no type", 1, 1, unknownType.Data(), kResultInvalidArgument},
      {"update of another's", 2, 6, GameGathering(id, 5, false, true, {7}).Data(), kResultAccessDenied},
      {"unregister another's", 2, 7, idOnly.Data(), kResultAccessDenied},
      {"unknown gathering", 2, 8, id99.Data(), kResultNotFound},
      {"found by id", 2, 8, idOnly.Data(), kResultSuccess},
      {"host moved to one who took no part", 2, 9, idOnly.Data(), kResultAccessDenied},
  };
  for (const Case& c : cases) {
    KitWriter w;
    w.Raw(c.args.data(), c.args.size());
    EXPECT_EQ(Call(c.link, kProtocolMatchMaking, c.method, w).result, c.result) << c.what;
  }
}

}  // namespace
