// BackendService: the requests, by protocol, and the control commands.
//
// Sections: the request's frame and the faults set by control; the login service; friends;
// messaging; station URLs; the online service's scores, leaderboards and configuration; control.
#include "backend/BackendService.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "sdk/netkit/Matchmaking.h"
#include "sdk/netkit/Services.h"

using namespace netkit;

namespace {

// The game's protocols.
enum : uint16_t { kEntities = 102, kScores = 103, kLeaderboards = 104, kConfig = 105, kCustomFind = 110, kTest = 116 };
// The game's gathering type, whose own fields the custom find reads.
constexpr const char* kGameGathering = "CorvaneGathering";
constexpr size_t kMaxGatheringsEach = 8;
constexpr uint32_t kMaxFound = 32;
// A name of 30 bytes still reads, because strings are read with the wider kMaxText bound, and is
// then turned down by ValidName. That gives the caller a result about the name instead of an
// invalid argument.
constexpr size_t kMaxName = 20, kMaxSong = 64, kMaxText = 256, kMaxUrl = 64;
constexpr uint32_t kMaxRows = 100, kMaxPlayers = 8, kMaxFriendList = 256, kMaxIds = 100;
constexpr size_t kMaxConfigText = 16 * 1024;

// The cast to unsigned char matters: std::tolower on a negative char, such as a byte above 127
// where char is signed, is undefined.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An empty song is refused here because the empty string is the key of the career boards. Requests
// for those boards skip this check and leave the song empty, so a request meant for one song
// cannot land on them by leaving it out.
bool ValidSong(const std::string& s) {
  if (s.empty() || s.size() > kMaxSong) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

bool ValidScoreType(int8_t t) { return t >= 0 && t <= 5; }

// "udp://a.b.c.d:port" or nothing.
bool ValidUrl(const std::string& url) {
  if (url.empty()) return true;
  // Searching backwards from index 0 can match at index 0 alone, so the rfind is a prefix test.
  // The substr(6) below then skips the six characters of that prefix.
  if (url.size() > kMaxUrl || url.rfind("udp://", 0) != 0) return false;
  for (char c : url.substr(6)) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != ':') return false;
  }
  return true;
}

// The order and widths here are the wire layout of a score row, so a field cannot be moved or
// dropped without changing the reader on the other end. The constant zeros hold the places of
// fields the store has no value for. Signed values travel as their two's complement byte, -1 as
// 255.
void WriteRow(KitWriter& w, const BackendStore::Score& s) {
  w.String(s.name);
  w.U64(0);
  w.U32(s.pid);
  w.U8(uint8_t(int8_t(s.difficulty)));
  w.U32(s.rank);
  w.U32(0);
  w.U32(s.score);
  w.U8(uint8_t(int8_t(s.players)));
  w.U8(uint8_t(int8_t(s.hardcore)));
}

void WriteRows(KitWriter& w, const std::vector<BackendStore::Score>& rows) {
  w.U32(uint32_t(rows.size()));
  for (const BackendStore::Score& s : rows) WriteRow(w, s);
}

// The id after each name is read to move the reader on to the next entry and is then dropped: the
// boards and friend lists are matched by name. On failure names may hold the entries read so far,
// so callers must give up on false.
bool ReadPlatformNames(KitReader& r, std::vector<std::string>& names) {
  uint32_t n;
  if (!r.Count(n, kMaxFriendList)) return false;
  for (uint32_t i = 0; i < n; i++) {
    std::string name;
    uint64_t id;
    if (!r.String(name, kMaxText) || !r.U64(id)) return false;
    names.push_back(name);
  }
  return true;
}

bool ReadIds(KitReader& r, std::vector<uint32_t>& ids, uint32_t max) {
  uint32_t n;
  // The count is checked against max before the vector is sized, so the length a request claims
  // does not decide how much memory is set aside.
  if (!r.Count(n, max)) return false;
  ids.resize(n);
  for (uint32_t& id : ids) {
    if (!r.U32(id)) return false;
  }
  return true;
}

// Reads the byte as two's complement, so 255 becomes -1. Callers need the sign for their range
// checks, such as the lower bound in ValidScoreType.
bool S8(KitReader& r, int8_t& v) {
  uint8_t b;
  if (!r.U8(b)) return false;
  v = int8_t(b);
  return true;
}

bool S16(KitReader& r, int16_t& v) {
  uint16_t b;
  if (!r.U16(b)) return false;
  v = int16_t(b);
  return true;
}

// A page of count rows with the player in its middle; from the top when the player is not on
// the board.
std::vector<BackendStore::Score> AroundPlayer(BackendStore& store, uint32_t pid, int type, const std::string& song,
                                              int count) {
  // The requested count is signed, so it is clamped before the cast: 0 or -5 gives one row, 500
  // gives 100.
  uint32_t rows = uint32_t(std::clamp(count, 1, int(kMaxRows)));
  uint32_t rank = store.RankOf(pid, type, song);
  // With 10 rows and rank 25, first is 20 and the page runs from 20 to 29. With rank 3 the
  // comparison fails and the page starts at 1, which also keeps the unsigned subtraction from
  // wrapping. A player without a row has rank 0 and takes the same branch.
  uint32_t first = rank > rows / 2 ? rank - rows / 2 : 1;
  return store.RankRange(type, song, first, first + rows - 1);
}

}  // namespace

BackendService::BackendService(BackendStore& store, const BackendSettings& settings)
    : mStore(store), mSettings(settings) {}

bool BackendService::ValidName(const std::string& name) {
  // The empty test has to come first, since front() and back() are undefined on an empty string.
  // Spaces are allowed inside a name but not at its ends.
  if (name.empty() || name.size() > kMaxName || name.front() == ' ' || name.back() == ' ') return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ' && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

// Matches a denied word anywhere in the name and in any case: with "bad" denied, "XBadger" is
// refused. The name alone is lowered here because the deny command stores its words in lower case
// already. Login asks this just for accounts it is about to create, so a name already registered
// keeps working after a word is denied.
bool BackendService::NameRefused(const std::string& name) const {
  std::string lower = Lower(name);
  for (const std::string& word : mDenied) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// Must run before the link's first packet, because OnPacket ignores links it does not find in
// mLinks. Assigning a fresh Link also clears the login and the login counter if the number was
// used before.
void BackendService::OnLinkUp(uint32_t link) { mLinks[link] = Link(); }

// Safe to call twice for a link: the second call finds nothing and returns. Login and the drop
// command rely on that, as they call it themselves and also list the link in out.drops. The pid is
// read from the entry to clean up mLinkOfPid and the gatherings, so the entry itself is erased
// last.
void BackendService::OnLinkDown(uint32_t link) {
  auto it = mLinks.find(link);
  if (it == mLinks.end()) return;
  if (it->second.pid) {
    mLinkOfPid.erase(it->second.pid);
    // A console gone takes its advertisements with it.
    DropGatherings(it->second.pid);
  }
  mLinks.erase(it);
}

// Takes the player out of the gatherings of others as well as removing those it hosts. erase()
// hands back the next iterator, so the loop steps forward only when nothing was erased; stepping
// in both cases would skip an entry.
void BackendService::DropGatherings(uint32_t pid) {
  for (auto it = mGatherings.begin(); it != mGatherings.end();) {
    it->second.participants.erase(pid);
    if (it->second.host == pid) {
      it = mGatherings.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- The frame ----------------------------------------------------------------------------------

void BackendService::OnPacket(uint32_t link, const uint8_t* data, size_t length, BackendOutbox& out) {
  auto lit = mLinks.find(link);
  if (lit == mLinks.end()) return;
  Link& l = lit->second;
  KitReader r(data, length);
  RmcHeader h;
  if (!ReadRmcHeader(r, h) || h.response || h.callId == 0) {
    // Not a call: nothing to answer it with.
    mRefused++;
    return;
  }
  // Handlers write into a buffer of their own because the response header, which goes first,
  // carries the result code known only when they are done. It also lets a handler fail after
  // writing part of its answer, since a failure sends the header alone.
  KitWriter results;
  uint32_t result;
  // Faults are looked up before the login check and the handlers, so a faulted call changes
  // nothing in the store. The first match in the order of entry is taken and spent: two fail
  // commands for 103.1 affect the next two calls of that method, and the third runs normally.
  auto fault = std::find_if(mFaults.begin(), mFaults.end(),
                            [&](const Fault& f) { return f.protocol == h.protocol && f.method == h.method; });
  if (fault != mFaults.end()) {
    uint32_t code = fault->code;
    mFaults.erase(fault);
    // Code 0 is what the hold command stores. The call gets no response at all, so the caller sees
    // a request that stays open, and mHeld counts it for the dump.
    if (code == 0) {
      mHeld++;
      return;
    }
    result = code;
  } else if (h.protocol == kProtocolLogin && h.method == 1) {
    // Login is the one call served without a pid, so it is tested ahead of the check below. Every
    // handler reached through the switch can therefore take l.pid as set.
    result = Login(link, l, r, results, out);
  } else if (!l.pid) {
    result = kResultNotLoggedIn;
  } else {
    switch (h.protocol) {
      case kProtocolLogin:
        if (h.method == 2) {
          // Both clean-ups need the pid, so it is zeroed after them. The link itself stays up and
          // may log in again.
          mLinkOfPid.erase(l.pid);
          DropGatherings(l.pid);
          l.pid = 0;
          result = r.Left() ? kResultInvalidArgument : kResultSuccess;
        } else if (h.method == 3) {
          result = Rename(l, r);
        } else {
          result = kResultUnknownMethod;
        }
        break;
      case kProtocolSecureConnection:
        result = h.method == 1 ? Urls(r, results) : kResultUnknownMethod;
        break;
      case kProtocolFriends:
        result = Friends(l, h.method, r, results);
        break;
      case kProtocolMessaging:
        result = Messaging(l, h.method, r, results, out);
        break;
      case kProtocolMatchMaking:
        result = Matchmaking(l, h.method, r, results);
        break;
      case kCustomFind:
        result = h.method == 1 ? CustomFind(l, r, results) : kResultUnknownMethod;
        break;
      case kEntities:
      case kTest: {
        // Nothing the game asks: an empty answer of the right form.
        result = h.method == 1 ? kResultSuccess : kResultUnknownMethod;
        // The body is written even when the method is unknown; that does no harm, because a failed
        // result drops it further down.
        if (h.protocol == kEntities) {
          results.U32(0);
        } else {
          results.String("");
        }
        break;
      }
      case kScores:
        result = Scores(l, h.method, r, results);
        break;
      case kLeaderboards:
        result = Leaderboards(l, h.method, r, results);
        break;
      case kConfig:
        result = h.method == 1 ? Config(r, results) : kResultUnknownMethod;
        break;
      default:
        result = kResultUnknownMethod;
        break;
    }
  }
  // A request with bytes left over did not read as its method's.
  if (!Failed(result) && r.Left() != 0) result = kResultInvalidArgument;
  // The comparisons add 0 or 1. Refusals of form or of right are counted, while ordinary outcomes
  // such as not found or too many requests are not.
  if (Failed(result) && result != kResultUnknownMethod) mRefused += result == kResultInvalidArgument ||
                                                                    result == kResultAccessDenied ||
                                                                    result == kResultNotLoggedIn;
  KitWriter w;
  WriteResponseHeader(w, h.protocol, h.method, h.callId, result);
  if (!Failed(result)) w.Raw(results.Data().data(), results.Data().size());
  out.packets.push_back({link, std::move(w.Out())});
}

// ---- The login service --------------------------------------------------------------------------

uint32_t BackendService::Login(uint32_t link, Link& l, Reader& r, Writer& w, BackendOutbox& out) {
  int64_t now = Now();
  // A fixed window per link, not a sliding one: the first attempt 60 seconds or more after
  // windowStart opens a new window and counts as its first. Attempts are counted before anything
  // is read, so malformed and refused ones use up the allowance too. With loginsPerMinute at 3,
  // the fourth attempt in a window is turned away.
  if (now - l.windowStart >= 60) {
    l.windowStart = now;
    l.logins = 0;
  }
  if (++l.logins > mSettings.loginsPerMinute) return kResultTooManyRequests;
  std::string name, key, password, url;
  uint64_t console;
  // The trailing bytes are tested here as well as in OnPacket, because OnPacket's test comes after
  // the handler has run. By then an account could have been made and the link bound for a request
  // that is answered as invalid.
  if (!r.String(name, kMaxText) || !r.String(key, kMaxText) || !r.String(password, kMaxText) || !r.U64(console) ||
      !r.String(url, kMaxText) || r.Left() != 0) {
    return kResultInvalidArgument;
  }
  if (l.pid) return kResultInvalidArgument;  // one login per link
  if (key != mSettings.accessKey) return kResultAccessDenied;
  if (password != mSettings.guestPassword) return kResultInvalidPassword;
  if (!ValidName(name) || console == 0 || !ValidUrl(url)) return kResultInvalidUsername;
  BackendStore::Account account;
  if (mStore.FindAccountByName(name, account)) {
    // A name is its console's: on another console it is taken.
    if (account.console != console) return kResultInvalidPassword;
  } else {
    // Reached only for a name with no account yet; a new account is tied to the console that first
    // used the name.
    if (NameRefused(name)) return kResultNameRefused;
    account.name = name;
    account.console = console;
    account.pid = mStore.CreateAccount(name, console);
    if (!account.pid) return kResultInvalidArgument;
  }
  auto old = mLinkOfPid.find(account.pid);
  // The old link is noted in out.drops first, because the call below erases the map entry that old
  // points to, after which old must not be read.
  if (old != mLinkOfPid.end() && old->second != link) {
    // The newer login of the account wins; the older link goes.
    out.drops.push_back(old->second);
    // Has to run before mLinkOfPid is set for the new link. It erases the entry of this pid, so in
    // the other order the fresh login would lose its own entry and count as offline. The
    // gatherings hosted from the older link go too.
    OnLinkDown(old->second);
  }
  l.pid = account.pid;
  l.url = url;
  mLinkOfPid[account.pid] = link;
  w.U32(account.pid);
  w.String(account.name);
  return kResultSuccess;
}

uint32_t BackendService::Rename(Link& l, Reader& r) {
  std::string password, oldName, newName;
  if (!r.String(password, kMaxText) || !r.String(oldName, kMaxText) || !r.String(newName, kMaxText)) {
    return kResultInvalidArgument;
  }
  BackendStore::Account self, other;
  if (password != mSettings.guestPassword) return kResultInvalidPassword;
  // The caller must name its current account, compared without regard to case. A request that
  // carries an outdated name is refused instead of renaming whatever the account is called now.
  if (!mStore.FindAccount(l.pid, self) || Lower(self.name) != Lower(oldName)) return kResultAccessDenied;
  if (!ValidName(newName)) return kResultInvalidUsername;
  // A hit on the caller's own account is let through, so a player can change just the case of its
  // name even where the lookup finds the existing one. A name held by someone else gets the same
  // result code as in Login.
  if (mStore.FindAccountByName(newName, other) && other.pid != self.pid) return kResultInvalidPassword;
  if (NameRefused(newName)) return kResultNameRefused;
  return mStore.RenameAccount(self.pid, newName) ? kResultSuccess : kResultInvalidArgument;
}

// ---- Friends ------------------------------------------------------------------------------------

uint32_t BackendService::Friends(Link& l, uint16_t method, Reader& r, Writer& w) {
  switch (method) {
    case 1: {
      uint32_t pid;
      std::string message;
      if (!r.U32(pid) || !r.String(message, kMaxText)) return kResultInvalidArgument;
      BackendStore::Account a;
      // Asking oneself gets the same answer as an unknown pid, so no relation from a player to
      // itself is stored.
      if (pid == l.pid || !mStore.FindAccount(pid, a)) return kResultNotFound;
      // A repeated request between friends succeeds without writing, so the caller can resend it.
      if (mStore.GetRelation(l.pid, pid) == BackendStore::kFriends) return kResultSuccess;
      mStore.AddFriend(l.pid, pid);
      return kResultSuccess;
    }
    case 2: {
      uint32_t pid;
      if (!r.U32(pid)) return kResultInvalidArgument;
      return mStore.ClearRelationship(l.pid, pid) ? kResultSuccess : kResultNotFound;
    }
    case 3: {
      uint8_t which;
      if (!r.U8(which) || (which != FriendsClient::kFriends && which != FriendsClient::kPending)) {
        return kResultInvalidArgument;
      }
      std::vector<uint32_t> pids =
          mStore.Related(l.pid, which == FriendsClient::kFriends ? BackendStore::kFriends : BackendStore::kAsked);
      // Cut before the count is written, so that the count and the rows after it agree.
      if (pids.size() > kMaxServiceList) pids.resize(kMaxServiceList);
      w.U32(uint32_t(pids.size()));
      for (uint32_t pid : pids) {
        // Declared inside the loop so that a pid whose account is not found gets an empty name and
        // not the one of the row before. The row is still written, because the count already sent
        // includes it.
        BackendStore::Account a;
        mStore.FindAccount(pid, a);
        w.String(a.name);
        w.U32(pid);
        w.String(Online(pid) ? "Online" : "Offline");
      }
      return kResultSuccess;
    }
    default:
      return kResultUnknownMethod;
  }
}

// ---- Messaging ----------------------------------------------------------------------------------

uint32_t BackendService::Messaging(Link& l, uint16_t method, Reader& r, Writer& w, BackendOutbox& out) {
  int64_t now = Now();
  switch (method) {
    case 1: {
      TextMessage m;
      uint32_t flags, lifetime;
      // The sizes are tested after the message is read because ReadTextMessage takes no limit from
      // here. The bound on flags leaves kInstant as the highest value accepted.
      if (!ReadTextMessage(r, m) || !r.U32(flags) || !r.U32(lifetime) || m.subject.size() > kMaxText ||
          m.body.size() > kMaxText || flags > MessagingClient::kInstant) {
        return kResultInvalidArgument;
      }
      BackendStore::Account sender, recipient;
      if (!mStore.FindAccount(m.recipient, recipient)) return kResultNotFound;
      mStore.FindAccount(l.pid, sender);
      // The sender is the caller, whatever the message says.
      m.senderId = l.pid;
      m.sender = sender.name;
      m.receptionTime = TextMessage::kNever;
      // An instant message is pushed to the recipient's link or lost: nothing is stored for a
      // player who is offline. The sender gets id 0 and success in both cases, so the answer does
      // not tell whether it arrived.
      if (flags == MessagingClient::kInstant) {
        auto to = mLinkOfPid.find(m.recipient);
        m.id = 0;
        if (to != mLinkOfPid.end()) {
          KitWriter push;
          // Call id 0 marks a request that expects no response. The push enters out.packets before
          // the sender's own answer, which OnPacket appends once this handler returns.
          WriteRequestHeader(push, kProtocolMessaging, kMethodInstantMessage, 0);
          WriteTextMessage(push, m);
          out.packets.push_back({to->second, std::move(push.Out())});
        }
        w.U32(0);
        return kResultSuccess;
      }
      // The limit concerns stored messages only; instant ones have returned above and take no
      // place in the recipient's box.
      if (mStore.WaitingMessages(m.recipient, now) >= BackendStore::kMaxWaitingMessages) {
        return kResultTooManyRequests;
      }
      BackendStore::Message stored{0, m.recipient, l.pid, m.sender, m.subject, m.body};
      uint32_t id = mStore.StoreMessage(stored, lifetime, now);
      if (!id) return kResultInvalidArgument;
      w.U32(id);
      return kResultSuccess;
    }
    case 2: {
      uint32_t offset, size;
      if (!r.U32(offset) || !r.U32(size)) return kResultInvalidArgument;
      // Lists headers without bodies, at most 100 per call whatever size asks for. The caller
      // pages with offset and fetches the texts by id through method 3.
      std::vector<BackendStore::Message> ms = mStore.Messages(l.pid, offset, std::min(size, kMaxIds), now);
      w.U32(uint32_t(ms.size()));
      for (const BackendStore::Message& m : ms) {
        w.U32(m.id);
        w.U32(m.sender);
        w.String(m.senderName);
        w.String(m.subject);
      }
      return kResultSuccess;
    }
    case 3: {
      std::vector<uint32_t> ids;
      if (!ReadIds(r, ids, kMaxIds)) return kResultInvalidArgument;
      std::vector<TextMessage> found;
      for (uint32_t id : ids) {
        BackendStore::Message m;
        // An id that is not among the caller's own messages is left out instead of failing the
        // request. The answer can thus be shorter than the list asked for, and the caller has to
        // match messages by id, not by position. This is also why the count is written after the
        // search.
        if (!mStore.FindMessage(l.pid, id, m, now)) continue;
        TextMessage t;
        t.id = m.id;
        t.recipient = m.recipient;
        t.senderId = m.sender;
        t.sender = m.senderName;
        t.subject = m.subject;
        t.body = m.body;
        t.receptionTime = uint64_t(now);
        found.push_back(t);
      }
      w.U32(uint32_t(found.size()));
      for (const TextMessage& t : found) WriteTextMessage(w, t);
      return kResultSuccess;
    }
    case 4: {
      std::vector<uint32_t> ids;
      if (!ReadIds(r, ids, kMaxIds)) return kResultInvalidArgument;
      // Success means that as many messages were deleted as ids were sent. With three ids and two
      // deletions the answer is not found, although the two are gone.
      return mStore.DeleteMessages(l.pid, ids) == int(ids.size()) ? kResultSuccess : kResultNotFound;
    }
    default:
      return kResultUnknownMethod;
  }
}

uint32_t BackendService::Urls(Reader& r, Writer& w) {
  uint32_t pid;
  if (!r.U32(pid)) return kResultInvalidArgument;
  auto it = mLinkOfPid.find(pid);
  // Indexing mLinks is sound because OnLinkDown removes a pid from mLinkOfPid together with its
  // link. If the two maps fell out of step, operator[] would quietly create a blank link here. A
  // player who logged in without a URL counts as not found.
  if (it == mLinkOfPid.end() || mLinks[it->second].url.empty()) return kResultNotFound;
  w.U32(1);
  w.String(mLinks[it->second].url);
  return kResultSuccess;
}

// ---- Matchmaking --------------------------------------------------------------------------------

bool BackendService::ReadGather(Reader& r, Gather& g, uint32_t& id) {
  const uint8_t* bytes;
  size_t length;
  if (!r.String(g.type, 64) || g.type.empty() || !r.Bytes(bytes, length, kMaxGatheringBytes)) return false;
  // The body gets a reader of its own, bounded by its stated length, so a short or overlong
  // gathering cannot eat into the arguments that follow it.
  KitReader body(bytes, length);
  // Both are read to keep the reader in step and then ignored. Matchmaking sets the host to the
  // caller, and the number of participants comes from the set the service keeps.
  uint32_t host, participants;
  if (!body.U32(id) || !body.U32(host) || !body.U16(g.minParticipants) || !body.U16(g.maxParticipants) ||
      !body.U32(g.state) || !body.U32(participants)) {
    return false;
  }
  // Everything after the common fields is kept as raw bytes and sent back unchanged by
  // WriteGather, including fields this code does not interpret. It must be copied before the
  // game's fields are read, since reading moves body.Here() past them.
  g.extra.assign(body.Here(), body.Here() + body.Left());
  g.game = g.type == kGameGathering;
  if (g.game) {
    // The game's fields: mode, ranked, public, nine custom values, then its search result.
    const uint8_t* result;
    size_t resultLength;
    if (!body.U32(g.mode) || !body.Bool(g.ranked) || !body.Bool(g.open)) return false;
    for (uint32_t& v : g.custom) {
      if (!body.U32(v)) return false;
    }
    // The game's own type has to end exactly here. For other types the remaining bytes are stored
    // without a look at their form.
    if (!body.Bytes(result, resultLength, kMaxGatheringBytes) || body.Left() != 0) return false;
  }
  return true;
}

// Mirrors the order in ReadGather, so the two must change together. The mode, flags and custom
// values are not written one by one because they are already inside extra; writing them again
// would double them. Host, state and participant count are the service's current values, not what
// the host once sent.
void BackendService::WriteGather(Writer& w, uint32_t id, const Gather& g) const {
  KitWriter body;
  body.U32(id);
  body.U32(g.host);
  body.U16(g.minParticipants);
  body.U16(g.maxParticipants);
  body.U32(g.state);
  body.U32(uint32_t(g.participants.size()));
  body.Raw(g.extra.data(), g.extra.size());
  w.String(g.type);
  w.Bytes(body.Data().data(), body.Data().size());
}

uint32_t BackendService::Matchmaking(Link& l, uint16_t method, Reader& r, Writer& w) {
  typedef MatchMakingClient M;
  // These two carry a whole gathering and are handled first; the methods further down begin with a
  // bare gathering id.
  if (method == M::kRegister || method == M::kUpdate) {
    Gather g;
    uint32_t id;
    if (!ReadGather(r, g, id)) return kResultInvalidArgument;
    if (method == M::kRegister) {
      size_t mine = std::count_if(mGatherings.begin(), mGatherings.end(),
                                  [&](const auto& e) { return e.second.host == l.pid; });
      if (mine >= kMaxGatheringsEach) return kResultTooManyRequests;
      // The host and state in the request are overwritten, so a caller can register for itself
      // alone. The participant set starts empty: the host is not in it until it sends
      // kParticipate.
      g.host = l.pid;
      g.state = Gathering::kStateOpen;
      uint32_t newId = mNextGathering++;
      mGatherings[newId] = g;
      w.U32(newId);
      return kResultSuccess;
    }
    auto it = mGatherings.find(id);
    if (it == mGatherings.end()) return kResultNotFound;
    if (it->second.host != l.pid) return kResultAccessDenied;
    // An update replaces the description but keeps who is in the gathering and its state. Those
    // two change through their own methods, and the values in the packet would otherwise wipe them
    // out.
    g.host = l.pid;
    g.state = it->second.state;
    g.participants = it->second.participants;
    it->second = g;
    return kResultSuccess;
  }
  uint32_t id;
  if (!r.U32(id)) return kResultInvalidArgument;
  auto it = mGatherings.find(id);
  if (it == mGatherings.end()) return kResultNotFound;
  Gather& g = it->second;
  std::string text;
  switch (method) {
    case M::kParticipate:
      if (!r.String(text, kMaxText)) return kResultInvalidArgument;
      // A maximum of 0 means no limit. A player already in the set passes even when it is full, so
      // with 4 of 4 places taken a repeat by one of the four succeeds and a fifth player is
      // refused.
      if (g.maxParticipants && g.participants.size() >= g.maxParticipants && !g.participants.count(l.pid)) {
        return kResultTooManyRequests;
      }
      g.participants.insert(l.pid);
      return kResultSuccess;
    case M::kCancelParticipation:
      if (!r.String(text, kMaxText)) return kResultInvalidArgument;
      return g.participants.erase(l.pid) ? kResultSuccess : kResultNotFound;
    case M::kLaunch:
      if (!r.String(text, kMaxText)) return kResultInvalidArgument;
      // Launching checks the right to do so and changes nothing here; the state moves when the
      // host sends kSetState.
      return g.host == l.pid ? kResultSuccess : kResultAccessDenied;
    case M::kSetState: {
      uint32_t state;
      if (!r.U32(state)) return kResultInvalidArgument;
      if (g.host != l.pid) return kResultAccessDenied;
      g.state = state;
      return kResultSuccess;
    }
    case M::kUnregister:
      if (g.host != l.pid) return kResultAccessDenied;
      // g refers into the erased entry, so nothing may use it after this line.
      mGatherings.erase(it);
      return kResultSuccess;
    case M::kFindByID:
      WriteGather(w, id, g);
      return kResultSuccess;
    case M::kUpdateSessionHost:
      // The new host is one who took part in it.
      if (!g.participants.count(l.pid) && g.host != l.pid) return kResultAccessDenied;
      g.host = l.pid;
      return kResultSuccess;
    default:
      return kResultUnknownMethod;
  }
}

uint32_t BackendService::CustomFind(Link& l, Reader& r, Writer& w) {
  int32_t query, mode;
  bool ranked;
  uint32_t count, offset, size;
  if (!r.U32(reinterpret_cast<uint32_t&>(query)) || !r.U32(reinterpret_cast<uint32_t&>(mode)) || !r.Bool(ranked) ||
      !r.Count(count, 16)) {
    return kResultInvalidArgument;
  }
  std::vector<uint32_t> values(count);
  for (uint32_t& v : values) {
    if (!r.U32(v)) return kResultInvalidArgument;
  }
  if (!r.U32(offset) || !r.U32(size)) return kResultInvalidArgument;
  // A size of 0 gives an empty answer, and anything above 32 is cut to 32.
  uint32_t limit = std::min(size, kMaxFound);
  std::vector<uint32_t> found;
  for (const auto& [id, g] : mGatherings) {
    if (found.size() >= limit) break;
    if (!g.game || !g.open || g.state == Gathering::kStateStarted || g.state == Gathering::kStateEnded) continue;
    // Leaves out the caller's own gatherings and those whose host has no link, since there would
    // be nobody to reach.
    if (g.mode != uint32_t(mode) || g.ranked != ranked || g.host == l.pid || !Online(g.host)) continue;
    if (g.maxParticipants && g.participants.size() >= g.maxParticipants) continue;
    bool match = true;
    // With query 0 and values 5, 2, 1, a gathering holding 5, 3, 1 matches because 3 is at least
    // 2, and one holding 5, 1, 1 does not. With any other query the first would fail too, as 3 is
    // not 2. Values left out put no condition on the gathering, and those past the ninth are
    // ignored because custom has nine.
    for (size_t i = 0; i < values.size() && i < 9 && match; i++) {
      // Query 0: the first value (the channel) equal, the player counts after it at least those
      // searched for; any other query: every value equal.
      match = query == 0 && i > 0 && i < 4 ? g.custom[i] >= values[i] : g.custom[i] == values[i];
    }
    if (match) found.push_back(id);
  }
  w.U32(uint32_t(found.size()));
  // The ids were collected first so that the count could go ahead of the entries. Nothing is
  // removed in between, so the lookup finds each of them.
  for (uint32_t id : found) WriteGather(w, id, mGatherings[id]);
  return kResultSuccess;
}

// ---- The online service -------------------------------------------------------------------------

uint32_t BackendService::Scores(Link& l, uint16_t method, Reader& r, Writer& w) {
  if (method != 1) return kResultUnknownMethod;
  std::vector<uint32_t> pids;
  int8_t type, difficulty, players;
  std::string song;
  uint32_t score, total;
  bool second, first;
  if (!ReadIds(r, pids, kMaxPlayers) || !S8(r, type) || !r.String(song, kMaxText) || !r.U32(score) ||
      !r.U32(total) || !S8(r, difficulty) || !S8(r, players) || !r.Bool(second) || !r.Bool(first)) {
    return kResultInvalidArgument;
  }
  if (pids.empty() || !ValidScoreType(type) || !ValidSong(song) || difficulty < 1 || difficulty > 4) {
    return kResultInvalidArgument;
  }
  // A console records only its own players' scores.
  for (uint32_t pid : pids) {
    if (pid != l.pid) return kResultAccessDenied;
  }
  // Has to be taken before RecordScore, which may replace the row. InstantRank needs the old best
  // to tell an equalled score from a new one.
  const uint32_t before = BestScore(l.pid, type, song);
  if (!mStore.RecordScore(l.pid, type, song, score, difficulty, players, Now())) return kResultInvalidArgument;
  w.String(InstantRank(l.pid, type, song, score, before, first));
  return kResultSuccess;
}

// Returns 0 when the player has no row, which InstantRank cannot tell from a best of 0. The pid is
// compared so that another player's row at that rank is not taken for this one.
uint32_t BackendService::BestScore(uint32_t pid, int type, const std::string& song) {
  uint32_t rank = mStore.RankOf(pid, type, song);
  std::vector<BackendStore::Score> row = rank ? mStore.RankRange(type, song, rank, rank) : std::vector<BackendStore::Score>();
  for (const BackendStore::Score& r : row) {
    if (r.pid == pid) return r.score;
  }
  return 0;
}

// Where the submitted score leaves the player, as the console's results screen reads it:
// "code|rank|name|score" with a the new best at that rank, c a new best at the top, b a score
// short of the best (whose rank and score follow), e the best equalled; among friends the rank
// counts only the player and its friends.
std::string BackendService::InstantRank(uint32_t pid, int type, const std::string& song, uint32_t score,
                                        uint32_t before, bool amongFriends) {
  std::vector<BackendStore::Score> board;
  uint32_t base = 0;  // the ranks above the board's first row
  if (amongFriends) {
    std::vector<std::string> names = mStore.FriendList(pid);
    uint32_t rank = mStore.RankOf(pid, type, song);
    // Adds the player's own name, which a friend list does not necessarily contain; without it the
    // player might be missing from its own ranking.
    for (const BackendStore::Score& r : mStore.RankRange(type, song, rank, rank)) names.push_back(r.name);
    board = mStore.RowsOfNames(type, song, names);
  } else {
    // Among everyone the player's own row at its rank is all it takes.
    uint32_t rank = mStore.RankOf(pid, type, song);
    board = mStore.RankRange(type, song, rank, rank);
    // The board holds one row here, so its index says nothing about the rank. For rank 7 base is
    // 6, and the row at index 0 gives position 7. Among friends base stays 0 and the position is
    // the place in the list.
    base = rank ? rank - 1 : 0;
  }
  uint32_t position = 0;
  const BackendStore::Score* own = nullptr;
  for (size_t i = 0; i < board.size() && !own; i++) {
    if (board[i].pid == pid) {
      own = &board[i];
      position = base + uint32_t(i + 1);
    }
  }
  // No row for the player on this board, so there is no rank or score to append.
  if (!own) return "d";
  // The order of the tests decides. With a previous best of 900, 800 gives b and reports 900, and
  // 900 again gives e even at the top. 1000 gives c at position 1 and a at position 3. Testing the
  // position first would report an equalled top score as a new best.
  char code = score < own->score ? 'b' : score == before ? 'e' : position == 1 ? 'c' : 'a';
  return std::string(1, code) + "|" + std::to_string(position) + "|" + own->name + "|" + std::to_string(own->score);
}

uint32_t BackendService::Leaderboards(Link& l, uint16_t method, Reader& r, Writer& w) {
  int8_t type = 0;
  std::string song;
  switch (method) {
    case 1:
    // Methods 1 to 3 ask for the board of a song and 4 to 6 are the same three requests for the
    // career board. The latter carry no song in the request, so it is not read and stays empty.
    // The chain of reads follows the order of the fields on the wire.
    case 4: {
      uint32_t pid;
      int16_t count, second;
      if (!r.U32(pid) || !S8(r, type) || (method == 1 && !r.String(song, kMaxText)) || !S16(r, count) ||
          !S16(r, second)) {
        return kResultInvalidArgument;
      }
      if (!ValidScoreType(type) || (method == 1 && !ValidSong(song))) return kResultInvalidArgument;
      WriteRows(w, AroundPlayer(mStore, pid, type, song, count));
      return kResultSuccess;
    }
    case 2:
    case 5: {
      uint32_t first, last;
      if (!S8(r, type) || (method == 2 && !r.String(song, kMaxText)) || !r.U32(first) || !r.U32(last)) {
        return kResultInvalidArgument;
      }
      if (!ValidScoreType(type) || (method == 2 && !ValidSong(song)) || first == 0 || last < first) {
        return kResultInvalidArgument;
      }
      // Ranks start at 1 and last is included, so a request for 1 to 500 returns 1 to 100.
      WriteRows(w, mStore.RankRange(type, song, first, std::min(last, first + kMaxRows - 1)));
      return kResultSuccess;
    }
    case 3:
    case 6: {
      std::vector<std::string> names;
      if (!ReadPlatformNames(r, names) || !S8(r, type) || (method == 3 && !r.String(song, kMaxText))) {
        return kResultInvalidArgument;
      }
      if (!ValidScoreType(type) || (method == 3 && !ValidSong(song))) return kResultInvalidArgument;
      std::vector<BackendStore::Score> rows = mStore.RowsOfNames(type, song, names);
      if (rows.size() > kMaxRows) rows.resize(kMaxRows);
      WriteRows(w, rows);
      return kResultSuccess;
    }
    case 7:
    case 8: {
      std::vector<uint32_t> pids(1);
      int8_t board, count;
      // Method 7 sends a single pid without a count, and method 8 a counted list of up to eight.
      // Both end up in pids, so the rest is shared.
      bool ok = method == 7 ? r.U32(pids[0]) : ReadIds(r, pids, kMaxPlayers);
      if (!ok || !S8(r, type) || !r.String(song, kMaxText) || !S8(r, board) || !S8(r, count)) {
        return kResultInvalidArgument;
      }
      if (!ValidScoreType(type) || !ValidSong(song) || pids.empty()) return kResultInvalidArgument;
      std::vector<BackendStore::Score> rows;
      if (board == 1) {
        // The players' friends (as they uploaded them) and the players themselves.
        std::vector<std::string> names;
        for (uint32_t pid : pids) {
          std::vector<std::string> f = mStore.FriendList(pid);
          names.insert(names.end(), f.begin(), f.end());
          BackendStore::Account a;
          if (mStore.FindAccount(pid, a)) names.push_back(a.name);
        }
        rows = mStore.RowsOfNames(type, song, names);
        // The count is signed and may be 0 or negative; the clamp turns that into one row before
        // the unsigned comparison.
        if (rows.size() > uint32_t(std::clamp<int>(count, 1, kMaxRows))) rows.resize(std::clamp<int>(count, 1, kMaxRows));
      } else {
        // A page can be centred on one player only, so the first pid is used and the others have
        // no effect on this board.
        rows = AroundPlayer(mStore, pids[0], type, song, count);
      }
      WriteRows(w, rows);
      return kResultSuccess;
    }
    case 9: {
      uint32_t pid;
      std::vector<std::string> names;
      if (!r.U32(pid) || !ReadPlatformNames(r, names)) return kResultInvalidArgument;
      if (pid != l.pid) return kResultAccessDenied;
      // The store's answer travels in the body while the call itself succeeds, unlike method 10,
      // which turns it into the result code.
      w.Bool(mStore.SetFriendList(pid, names));
      return kResultSuccess;
    }
    case 10: {
      uint32_t pid;
      int8_t status;
      if (!r.U32(pid) || !S8(r, status)) return kResultInvalidArgument;
      if (pid != l.pid) return kResultAccessDenied;
      return mStore.SetHardcore(pid, status) ? kResultSuccess : kResultInvalidArgument;
    }
    default:
      return kResultUnknownMethod;
  }
}

uint32_t BackendService::Config(Reader& r, Writer& w) {
  std::string request;
  if (!r.String(request, kMaxText)) return kResultInvalidArgument;
  // "((locale eng))": the word after "locale".
  std::string locale = "default";
  size_t at = request.find("locale");
  if (at != std::string::npos) {
    // For "((locale eng))" the word is found at 2, the search starts at 8, from is 9 and to is 12,
    // which gives "eng". If nothing follows the word, from is npos and so is to, and the default
    // is kept. So it is when no space or bracket closes the word, or when it is longer than 8
    // characters.
    size_t from = request.find_first_not_of(' ', at + 6);
    size_t to = request.find_first_of(" )", from);
    if (from != std::string::npos && to != std::string::npos && to - from <= 8) locale = request.substr(from, to - from);
  }
  w.String(mStore.GetConfig(locale));
  w.String("");
  return kResultSuccess;
}

// ---- Control ------------------------------------------------------------------------------------

std::string BackendService::Control(const std::string& line, BackendOutbox& out, bool& quit) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  auto method = [&](uint16_t& p, uint16_t& m) {
    std::string pm;
    in >> pm;
    unsigned a = 0, b = 0;
    // The range is tested on the wide values, before the casts to 16 bits could fold a number like
    // 65639 into a valid protocol. The comma expression assigns both outputs only once the tests
    // have passed.
    return std::sscanf(pm.c_str(), "%u.%u", &a, &b) == 2 && a < 65536 && b < 32768 && (p = uint16_t(a), m = uint16_t(b), true);
  };
  if (cmd == "fail" || cmd == "hold") {
    uint16_t p, m;
    if (!method(p, m)) return "error: fail P.M CODE, hold P.M";
    uint32_t code = 0;
    if (cmd == "fail") {
      std::string c;
      in >> c;
      // Base 0 accepts 0x and decimal forms alike. Text that is not a number gives 0, which the
      // next test refuses; without it the fault would be stored with code 0 and act as a hold.
      code = uint32_t(std::strtoul(c.c_str(), nullptr, 0));
      if (!Failed(code)) return "error: a failure code has bit 31 set";
    }
    mFaults.push_back(Fault{p, m, code});
    return "ok";
  }
  if (cmd == "drop") {
    std::string name;
    // Takes the rest of the line, so names with spaces inside can be dropped. The account, score
    // and friends commands read names with >> and so take single words.
    std::getline(in >> std::ws, name);
    BackendStore::Account a;
    if (!mStore.FindAccountByName(name, a) || !Online(a.pid)) return "error: no such player online";
    // Copied out first because OnLinkDown erases this map entry.
    uint32_t link = mLinkOfPid[a.pid];
    out.drops.push_back(link);
    OnLinkDown(link);
    return "ok";
  }
  if (cmd == "deny") {
    std::string word;
    std::getline(in >> std::ws, word);
    // An empty word would be found in every name, and no new name could be registered.
    if (word.empty()) return "error: deny WORD";
    mDenied.push_back(Lower(word));
    return "ok";
  }
  if (cmd == "config") {
    std::string locale, text;
    in >> locale;
    std::getline(in >> std::ws, text);
    if (locale.empty() || text.size() > kMaxConfigText) return "error: config LOCALE TEXT";
    // Text stored under the locale "default" is what Config looks up for requests that name no
    // usable locale.
    return mStore.SetConfig(locale, text) ? "ok" : "error: not stored";
  }
  if (cmd == "dump") {
    std::ostringstream o;
    for (const BackendStore::Account& a : mStore.Accounts()) {
      o << "account " << a.pid << " " << (Online(a.pid) ? "online" : "offline") << " " << a.name << "\n";
      for (uint32_t f : mStore.Related(a.pid, BackendStore::kFriends)) {
        // A friendship shows up under both players; printing it from the lower pid alone gives one
        // line for each pair.
        if (f > a.pid) o << "friends " << a.pid << " " << f << "\n";
      }
      for (uint32_t f : mStore.Related(a.pid, BackendStore::kAsked)) {
        if (mStore.GetRelation(a.pid, f) == BackendStore::kAsked) o << "request " << a.pid << " " << f << "\n";
      }
      o << "messages " << a.pid << " " << mStore.WaitingMessages(a.pid, Now()) << "\n";
    }
    for (const auto& [id, g] : mGatherings) {
      o << "gathering " << id << " " << g.host << " " << g.state << " " << g.participants.size() << " " << g.type
        << " mode " << g.mode << (g.ranked ? " ranked" : "") << (g.open ? " open" : "") << " custom";
      for (uint32_t v : g.custom) o << " " << v;
      o << "\n";
    }
    // The closing "end" line tells the reader of the control channel where an answer of many lines
    // stops; the scores command ends the same way.
    o << "held " << mHeld << "\nrefused " << mRefused << "\nend";
    return o.str();
  }
  if (cmd == "scores") {
    int type = 0;
    std::string song;
    in >> type >> song;
    // The career board has an empty song, which >> cannot read from a line, so this word stands
    // for it.
    if (song == "career") song.clear();
    std::ostringstream o;
    for (const BackendStore::Score& s : mStore.RankRange(type, song, 1, 1000)) {
      o << "score " << s.rank << " " << s.pid << " " << s.score << " " << s.difficulty << " " << s.name << "\n";
    }
    o << "end";
    return o.str();
  }
  if (cmd == "account") {
    // Makes a player's account on the given console (a number), as its first login there would.
    std::string name;
    unsigned long long console = 0;
    in >> name >> console;
    BackendStore::Account a;
    // A console that is missing or not a number leaves 0 and is refused here, as Login would
    // refuse it.
    if (!ValidName(name) || console == 0 || mStore.FindAccountByName(name, a)) return "error: account NAME CONSOLE";
    return mStore.CreateAccount(name, console) ? "ok" : "error: not stored";
  }
  if (cmd == "score") {
    // Seeds a board: the player (made when missing, on a console of its own) and its score.
    std::string name, song;
    int type = -1;
    // Extraction at the end of the line leaves the variable as it was, so a missing score stays -1
    // and is caught by the test below.
    long long score = -1;
    in >> name >> type >> song >> score;
    BackendStore::Account a;
    if (!ValidName(name) || !ValidScoreType(int8_t(type)) || type > 5 || !ValidSong(song) || score < 0) {
      return "error: score NAME TYPE SONG SCORE";
    }
    // The number of accounts is added to give each seeded account a different console: with five
    // accounts it is 0xC0000005. It is not 0, which Login does not accept. The friends command
    // does the same and asks for the size again for its second player.
    if (!mStore.FindAccountByName(name, a)) a.pid = mStore.CreateAccount(name, 0xC0000000ull + mStore.Accounts().size());
    if (!a.pid || !mStore.RecordScore(a.pid, type, song, uint32_t(score), 1, 1, Now())) return "error: not stored";
    return "ok";
  }
  if (cmd == "friends") {
    // Seeds a friendship, confirmed, between two players (made when missing).
    std::string names[2];
    in >> names[0] >> names[1];
    uint32_t pids[2] = {0, 0};
    for (int i = 0; i < 2; i++) {
      BackendStore::Account a;
      if (!ValidName(names[i])) return "error: friends NAME NAME";
      if (!mStore.FindAccountByName(names[i], a)) {
        a.pid = mStore.CreateAccount(names[i], 0xC0000000ull + mStore.Accounts().size());
      }
      pids[i] = a.pid;
    }
    // A pid of 0 means the account could not be stored. Equal pids are refused because a player
    // cannot be its own friend.
    if (!pids[0] || !pids[1] || pids[0] == pids[1]) return "error: friends NAME NAME";
    mStore.AddFriend(pids[0], pids[1]);
    // One call records a request from one side; the second, in the other direction, confirms it.
    // The relation is then read back, so the reply reflects what the store holds.
    mStore.AddFriend(pids[1], pids[0]);
    return mStore.GetRelation(pids[0], pids[1]) == BackendStore::kFriends ? "ok" : "error: not stored";
  }
  if (cmd == "quit") {
    // Only raises the flag; stopping is left to the caller, which can still send this reply first.
    quit = true;
    return "ok";
  }
  return "error: unknown command";
}
