// BackendStore: the back end's state in SQLite: accounts, friends and requests, stored messages,
// scores (each song board's order also kept in memory, so pages and ranks need no walk over the
// board), the players' uploaded friends lists and hard-core status, and the configuration text.
// The database runs in WAL mode with synchronous writes, so an answered request survives the
// process being killed; the schema and every statement are plain SQL that a server database
// runs as well. Gatherings live with their hosts' links and are not stored.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "backend/RankIndex.h"

struct sqlite3;
struct sqlite3_stmt;

class BackendStore {
 public:
  BackendStore() {}
  ~BackendStore();
  BackendStore(const BackendStore&) = delete;
  BackendStore& operator=(const BackendStore&) = delete;

  // Opens (making it when missing) the database; false with why set.
  bool Open(const std::string& path, std::string& why);
  void Close();
  bool IsOpen() const { return mDb != nullptr; }
  // The writes between the two are committed together (one sync for a batch of requests).
  bool Begin() { return Exec("BEGIN;"); }
  bool Commit() { return Exec("COMMIT;"); }
  // "ok" when the database checks whole.
  std::string IntegrityCheck();

  struct Account {
    uint32_t pid = 0;
    std::string name;
    uint64_t console = 0;
  };
  bool FindAccount(uint32_t pid, Account& out);
  bool FindAccountByName(const std::string& name, Account& out);
  // The new account's id, 0 when it could not be stored.
  uint32_t CreateAccount(const std::string& name, uint64_t console);
  bool RenameAccount(uint32_t pid, const std::string& name);
  std::vector<Account> Accounts();

  // Relationships between two players: none, friends, or a request one of them made.
  enum Relation { kNone = 0, kFriends = 1, kAsked = 2, kAskedBy = 3 };
  Relation GetRelation(uint32_t a, uint32_t b);
  // a asks b, or confirms b's request; false when nothing changed (already friends or asked).
  bool AddFriend(uint32_t a, uint32_t b);
  // False when there was no relationship.
  bool ClearRelationship(uint32_t a, uint32_t b);
  // The players a is friends with (kFriends) or has a request with either way (kAsked).
  std::vector<uint32_t> Related(uint32_t a, Relation which);

  struct Message {
    uint32_t id = 0;
    uint32_t recipient = 0;
    uint32_t sender = 0;
    std::string senderName, subject, body;
  };
  // lifetime seconds from now (0: kept until deleted); the new id, 0 when not stored.
  uint32_t StoreMessage(const Message& m, uint32_t lifetime, int64_t now);
  std::vector<Message> Messages(uint32_t recipient, uint32_t offset, uint32_t count, int64_t now);
  bool FindMessage(uint32_t recipient, uint32_t id, Message& out, int64_t now);
  // The recipient's messages among the ids; how many went.
  int DeleteMessages(uint32_t recipient, const std::vector<uint32_t>& ids);
  // At most this many messages wait for one player.
  static constexpr int kMaxWaitingMessages = 100;
  int WaitingMessages(uint32_t recipient, int64_t now);

  struct Score {
    uint32_t pid = 0;
    std::string name;
    int scoreType = 0;
    std::string song;
    uint32_t score = 0;
    int difficulty = 0;
    int players = 0;
    int hardcore = 0;
    uint32_t rank = 0;
  };
  // Keeps the better of the stored score and this one for (pid, type, song).
  bool RecordScore(uint32_t pid, int scoreType, const std::string& song, uint32_t score, int difficulty,
                   int players, int64_t now);
  // The rows of a board by rank (1 first); song empty: the career board (the sum over songs).
  std::vector<Score> RankRange(int scoreType, const std::string& song, uint32_t first, uint32_t last);
  // The player's rank on the board, 0 when not on it; how many are on it.
  uint32_t RankOf(uint32_t pid, int scoreType, const std::string& song);
  uint32_t BoardSize(int scoreType, const std::string& song);
  // The rows of the players named, by rank.
  std::vector<Score> RowsOfNames(int scoreType, const std::string& song, const std::vector<std::string>& names);

  bool SetFriendList(uint32_t pid, const std::vector<std::string>& names);
  std::vector<std::string> FriendList(uint32_t pid);
  bool SetHardcore(uint32_t pid, int status);

  bool SetConfig(const std::string& locale, const std::string& text);
  // The locale's text, else the "default" one, else empty.
  std::string GetConfig(const std::string& locale);

 private:
  bool Exec(const char* sql);
  // A song board's order in memory, built when the database opens and kept with each score.
  RankIndex& Board(int scoreType, const std::string& song) { return mBoards[{scoreType, song}]; }
  bool LoadBoards();
  // The stored best of (pid, type, song); false when none.
  bool StoredScore(uint32_t pid, int scoreType, const std::string& song, uint32_t& score);
  // The player's row on a song board, with the rank given.
  bool SongRow(uint32_t pid, int scoreType, const std::string& song, uint32_t rank, Score& out);
  sqlite3* mDb = nullptr;
  std::map<std::pair<int, std::string>, RankIndex> mBoards;
};
