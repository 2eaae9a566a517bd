// BackendService: what the back end answers. Each request of a console's link is read whole,
// checked (lengths, counts, names, and that every player it acts for is the caller's own
// account) and answered with the result codes the consoles know; a request that does not read
// is refused and the link keeps being served. The service writes nothing itself: its answers,
// pushes and dropped links go into an outbox that the program sends once the batch's writes are
// committed. The control commands (for tests) fail or hold the next call of a method, drop a
// link, refuse names, set the configuration text and dump the state.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backend/BackendStore.h"
#include "sdk/netkit/BackEnd.h"

struct BackendSettings {
  // What every console presents at login (settings of the install, never checked in).
  std::string accessKey;
  std::string guestPassword;
  // Logins one link may try in a minute.
  int loginsPerMinute = 6;
};

struct BackendOutbox {
  struct Packet {
    uint32_t link;
    std::vector<uint8_t> bytes;
  };
  std::vector<Packet> packets;
  std::vector<uint32_t> drops;
};

class BackendService {
 public:
  BackendService(BackendStore& store, const BackendSettings& settings);

  // The clock of message lifetimes and the login limit, in seconds; tests set their own.
  void SetClock(std::function<int64_t()> now) { mNow = std::move(now); }

  void OnLinkUp(uint32_t link);
  void OnLinkDown(uint32_t link);
  void OnPacket(uint32_t link, const uint8_t* data, size_t length, BackendOutbox& out);

  // One control line; its answer (several lines for "dump", the last "end"). quit is set by
  // "quit".
  std::string Control(const std::string& line, BackendOutbox& out, bool& quit);
  // What was refused (requests that did not read, calls before a login, denied players).
  uint64_t Refused() const { return mRefused; }

  // A name the console may log in under: 1 to 20 letters, digits, spaces, '-', '_' or '.', not
  // starting or ending with a space.
  static bool ValidName(const std::string& name);

 private:
  struct Link {
    uint32_t pid = 0;
    std::string url;
    int logins = 0;
    int64_t windowStart = 0;
  };
  struct Fault {
    uint16_t protocol, method;
    uint32_t code;  // 0: hold the call (never answer it)
  };
  typedef netkit::KitReader Reader;
  typedef netkit::KitWriter Writer;

  // Each gives the call's result and writes its results on success.
  uint32_t Login(uint32_t link, Link& l, Reader& r, Writer& w, BackendOutbox& out);
  uint32_t Rename(Link& l, Reader& r);
  uint32_t Friends(Link& l, uint16_t method, Reader& r, Writer& w);
  uint32_t Messaging(Link& l, uint16_t method, Reader& r, Writer& w, BackendOutbox& out);
  uint32_t Scores(Link& l, uint16_t method, Reader& r, Writer& w);
  // The player's best on the board, 0 without one.
  uint32_t BestScore(uint32_t pid, int type, const std::string& song);
  std::string InstantRank(uint32_t pid, int type, const std::string& song, uint32_t score, uint32_t before,
                          bool amongFriends);
  uint32_t Leaderboards(Link& l, uint16_t method, Reader& r, Writer& w);
  uint32_t Config(Reader& r, Writer& w);
  uint32_t Urls(Reader& r, Writer& w);
  uint32_t Matchmaking(Link& l, uint16_t method, Reader& r, Writer& w);
  uint32_t CustomFind(Link& l, Reader& r, Writer& w);

  // A gathering as registered: its type, the kit's fields, the type's own bytes, and, for the
  // game's type, what the custom find matches on.
  struct Gather {
    std::string type;
    uint32_t host = 0;
    uint16_t minParticipants = 0, maxParticipants = 0;
    uint32_t state = 0;
    std::vector<uint8_t> extra;
    bool game = false;
    uint32_t mode = 0;
    bool ranked = false, open = false;
    uint32_t custom[9] = {};
    std::set<uint32_t> participants;
  };
  bool ReadGather(Reader& r, Gather& g, uint32_t& id);
  void WriteGather(Writer& w, uint32_t id, const Gather& g) const;
  void DropGatherings(uint32_t pid);
  bool NameRefused(const std::string& name) const;
  bool Online(uint32_t pid) const { return mLinkOfPid.count(pid) != 0; }
  int64_t Now() const { return mNow ? mNow() : 0; }

  BackendStore& mStore;
  BackendSettings mSettings;
  std::function<int64_t()> mNow;
  std::map<uint32_t, Link> mLinks;
  std::map<uint32_t, uint32_t> mLinkOfPid;
  std::vector<Fault> mFaults;
  std::map<uint32_t, Gather> mGatherings;
  uint32_t mNextGathering = 1;
  std::vector<std::string> mDenied;  // lower case
  uint64_t mRefused = 0;
  uint64_t mHeld = 0;
};
