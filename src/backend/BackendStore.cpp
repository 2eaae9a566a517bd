// BackendStore: the schema and the statements.
#include "backend/BackendStore.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// The schema: plain SQL, made once, kept across runs.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
  pid INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  console INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS relationships (
  asker INTEGER NOT NULL,
  asked INTEGER NOT NULL,
  confirmed INTEGER NOT NULL,
  PRIMARY KEY (asker, asked)
);
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY,
  recipient INTEGER NOT NULL,
  sender INTEGER NOT NULL,
  sender_name TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  expires INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS accounts_by_lower_name ON accounts (lower(name));
CREATE INDEX IF NOT EXISTS messages_by_recipient ON messages (recipient, id);
CREATE TABLE IF NOT EXISTS scores (
  pid INTEGER NOT NULL,
  score_type INTEGER NOT NULL,
  song TEXT NOT NULL,
  score INTEGER NOT NULL,
  difficulty INTEGER NOT NULL,
  players INTEGER NOT NULL,
  submitted INTEGER NOT NULL,
  PRIMARY KEY (pid, score_type, song)
);
CREATE INDEX IF NOT EXISTS scores_by_board ON scores (score_type, song, score DESC, pid);
CREATE TABLE IF NOT EXISTS friend_lists (
  pid INTEGER NOT NULL,
  name TEXT NOT NULL,
  PRIMARY KEY (pid, name)
);
CREATE TABLE IF NOT EXISTS hardcore (
  pid INTEGER PRIMARY KEY,
  status INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS config (
  locale TEXT PRIMARY KEY,
  text TEXT NOT NULL
);
)SQL";

// The rows of a board, ranked: a song's best scores, or for the career (song '') each player's
// sum over songs. Ties go to the player with the lower id.
const char* const kBoard = R"SQL(
WITH board AS (
  SELECT pid, score, difficulty, players FROM scores WHERE score_type = ?1 AND song = ?2 AND ?2 <> ''
  UNION ALL
  SELECT pid, SUM(score), MAX(difficulty), MAX(players) FROM scores WHERE score_type = ?1 AND ?2 = ''
    GROUP BY pid
), ranked AS (
  SELECT board.*, ROW_NUMBER() OVER (ORDER BY score DESC, pid ASC) AS rank FROM board
)
SELECT ranked.pid, accounts.name, ranked.score, ranked.difficulty, ranked.players,
       COALESCE(hardcore.status, 0), ranked.rank
  FROM ranked JOIN accounts ON accounts.pid = ranked.pid
  LEFT JOIN hardcore ON hardcore.pid = ranked.pid
)SQL";

// A prepared statement, finalised when it goes.
class Stmt {
 public:
  // With a null db, or SQL that fails to prepare, mStmt stays null; Row and Run then return false,
  // so callers see no row or a failed write.
  Stmt(sqlite3* db, const char* sql) {
    if (db) sqlite3_prepare_v2(db, sql, -1, &mStmt, nullptr);
  }
  // Finalising a null statement is a no-op, so a failed prepare needs no special case here.
  ~Stmt() { sqlite3_finalize(mStmt); }
  bool Ok() const { return mStmt != nullptr; }
  // Parameter numbers start at 1, matching ?1, ?2 in the SQL, while Int and Text count columns
  // from 0. Returning *this lets the calls be chained.
  Stmt& Bind(int i, int64_t v) {
    sqlite3_bind_int64(mStmt, i, v);
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the statement
  // is stepped. The explicit length keeps any zero byte inside the text.
  Stmt& Bind(int i, const std::string& v) {
    sqlite3_bind_text(mStmt, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while a row came.
  bool Row() { return mStmt && sqlite3_step(mStmt) == SQLITE_ROW; }
  // True when it ran to its end.
  bool Run() { return mStmt && sqlite3_step(mStmt) == SQLITE_DONE; }
  int64_t Int(int col) const { return sqlite3_column_int64(mStmt, col); }
  // A NULL column comes back as an empty string. The byte count is asked for after the text so
  // that it measures the UTF-8 form just fetched.
  std::string Text(int col) const {
    const unsigned char* t = sqlite3_column_text(mStmt, col);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(mStmt, col))) : std::string();
  }

 private:
  sqlite3_stmt* mStmt = nullptr;
};

// Reads the columns by position, so kBoard and the SELECT in SongRow must both keep the order pid,
// name, score, difficulty, players, hardcore, rank. The type and song are not selected; they are
// filled in from what the caller asked for.
BackendStore::Score ScoreRow(const Stmt& s, int scoreType, const std::string& song) {
  BackendStore::Score r;
  r.pid = uint32_t(s.Int(0));
  r.name = s.Text(1);
  r.score = uint32_t(s.Int(2));
  r.difficulty = int(s.Int(3));
  r.players = int(s.Int(4));
  r.hardcore = int(s.Int(5));
  r.rank = uint32_t(s.Int(6));
  r.scoreType = scoreType;
  r.song = song;
  return r;
}

}  // namespace

BackendStore::~BackendStore() { Close(); }

bool BackendStore::Open(const std::string& path, std::string& why) {
  Close();
  if (sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. It carries the error text and
    // still has to be closed; it is null only when no memory could be had for it.
    why = mDb ? sqlite3_errmsg(mDb) : "no memory";
    Close();
    return false;
  }
  // A lock held by another connection is waited for up to 2 seconds before a statement fails as
  // busy.
  sqlite3_busy_timeout(mDb, 2000);
  // WAL with full syncs: an answered write is on the disk, and a kill at any moment leaves the
  // database whole.
  if (!Exec("PRAGMA journal_mode = WAL;") || !Exec("PRAGMA synchronous = FULL;") || !Exec(kSchema)) {
    // The message belongs to the connection, so it has to be copied before Close.
    why = sqlite3_errmsg(mDb);
    Close();
    return false;
  }
  if (!LoadBoards()) {
    why = "the scores could not be read";
    Close();
    return false;
  }
  return true;
}

// Rebuilds every song board from the table. Career rows are left out because RankRange, RankOf and
// BoardSize compute the career in SQL.
bool BackendStore::LoadBoards() {
  mBoards.clear();
  Stmt s(mDb, "SELECT score_type, song, score, pid FROM scores WHERE song <> '' ORDER BY score_type, song, score DESC, pid;");
  if (!s.Ok()) return false;
  RankIndex* board = nullptr;
  int type = -1;
  std::string song;
  while (s.Row()) {
    // The rows come sorted by type and song, so a change in either one starts the next board and
    // the map is searched once per board, not once per row. The pointer stays good because
    // std::map does not move its elements when others are added.
    if (!board || int(s.Int(0)) != type || s.Text(1) != song) {
      type = int(s.Int(0));
      song = s.Text(1);
      board = &Board(type, song);
    }
    board->Insert(RankIndex::Entry{uint32_t(s.Int(2)), uint32_t(s.Int(3))});
  }
  return true;
}

bool BackendStore::StoredScore(uint32_t pid, int scoreType, const std::string& song, uint32_t& score) {
  Stmt s(mDb, "SELECT score FROM scores WHERE pid = ?1 AND score_type = ?2 AND song = ?3;");
  s.Bind(1, pid).Bind(2, scoreType).Bind(3, song);
  if (!s.Row()) return false;
  score = uint32_t(s.Int(0));
  return true;
}

// The caller's rank is bound as ?4 and selected as the last column, which lets ScoreRow read this
// row just like one from kBoard. The inner join means a score without an account gives no row.
bool BackendStore::SongRow(uint32_t pid, int scoreType, const std::string& song, uint32_t rank, Score& out) {
  Stmt s(mDb,
         "SELECT scores.pid, accounts.name, scores.score, scores.difficulty, scores.players, "
         "COALESCE(hardcore.status, 0), ?4 FROM scores JOIN accounts ON accounts.pid = scores.pid "
         "LEFT JOIN hardcore ON hardcore.pid = scores.pid "
         "WHERE scores.pid = ?1 AND scores.score_type = ?2 AND scores.song = ?3;");
  s.Bind(1, pid).Bind(2, scoreType).Bind(3, song).Bind(4, rank);
  if (!s.Row()) return false;
  out = ScoreRow(s, scoreType, song);
  return true;
}

// May be called repeatedly, or before any open. SQLite refuses to close a connection that still
// has unfinalised statements; here each Stmt is local to its method and gone by then.
void BackendStore::Close() {
  if (mDb) sqlite3_close(mDb);
  mDb = nullptr;
}

// False on a closed store, which makes Begin and Commit fail there too.
bool BackendStore::Exec(const char* sql) { return mDb && sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// SQLite answers with a single "ok" row, or with one row for each problem found; those are joined
// with line breaks.
std::string BackendStore::IntegrityCheck() {
  Stmt s(mDb, "PRAGMA integrity_check;");
  std::string out;
  while (s.Row()) out += (out.empty() ? "" : "\n") + s.Text(0);
  return out.empty() ? "no answer" : out;
}

// ---- Accounts -----------------------------------------------------------------------------------

bool BackendStore::FindAccount(uint32_t pid, Account& out) {
  Stmt s(mDb, "SELECT pid, name, console FROM accounts WHERE pid = ?1;");
  s.Bind(1, pid);
  if (!s.Row()) return false;
  // The console id is unsigned 64-bit but SQLite integers are signed. CreateAccount casts it one
  // way and this casts it back, so an id with the top bit set is stored as a negative number and
  // returns unchanged.
  out = Account{uint32_t(s.Int(0)), s.Text(1), uint64_t(s.Int(2))};
  return true;
}

bool BackendStore::FindAccountByName(const std::string& name, Account& out) {
  // Names differ by more than their letters' case.
  Stmt s(mDb, "SELECT pid, name, console FROM accounts WHERE lower(name) = lower(?1);");
  // The expression lower(name) has to stay the same as in the index accounts_by_lower_name, or the
  // lookup turns into a scan of the table. SQLite's built-in lower() folds ASCII letters only.
  s.Bind(1, name);
  if (!s.Row()) return false;
  out = Account{uint32_t(s.Int(0)), s.Text(1), uint64_t(s.Int(2))};
  return true;
}

// The id is one above the highest in the table: with no accounts MAX is NULL, so the first is
// 100000 + 1 = 100001, the next 100002. A name already taken with the same spelling breaks the
// UNIQUE rule and gives 0; one differing only in case does not, so that has to be checked with
// FindAccountByName.
uint32_t BackendStore::CreateAccount(const std::string& name, uint64_t console) {
  // Ids start high enough that a friend code looks like one.
  Stmt s(mDb,
         "INSERT INTO accounts (pid, name, console) "
         "VALUES ((SELECT COALESCE(MAX(pid), 100000) + 1 FROM accounts), ?1, ?2);");
  s.Bind(1, name).Bind(2, int64_t(console));
  if (!s.Run()) return 0;
  return uint32_t(sqlite3_last_insert_rowid(mDb));
}

bool BackendStore::RenameAccount(uint32_t pid, const std::string& name) {
  Stmt s(mDb, "UPDATE accounts SET name = ?2 WHERE pid = ?1;");
  s.Bind(1, pid).Bind(2, name);
  // An UPDATE that matches no row still runs to its end, so the change count is what tells an
  // unknown pid from a rename.
  return s.Run() && sqlite3_changes(mDb) == 1;
}

std::vector<BackendStore::Account> BackendStore::Accounts() {
  std::vector<Account> out;
  Stmt s(mDb, "SELECT pid, name, console FROM accounts ORDER BY pid;");
  while (s.Row()) out.push_back(Account{uint32_t(s.Int(0)), s.Text(1), uint64_t(s.Int(2))});
  return out;
}

// ---- Relationships ------------------------------------------------------------------------------

BackendStore::Relation BackendStore::GetRelation(uint32_t a, uint32_t b) {
  Stmt s(mDb,
         "SELECT asker, confirmed FROM relationships WHERE (asker = ?1 AND asked = ?2) OR (asker = ?2 AND asked = ?1);");
  s.Bind(1, a).Bind(2, b);
  // A pair is looked up in both directions, since the row records who asked. If 7 asked 9 and it
  // is unconfirmed, GetRelation(7, 9) is kAsked and GetRelation(9, 7) is kAskedBy. Once confirmed,
  // both give kFriends.
  if (!s.Row()) return kNone;
  if (s.Int(1)) return kFriends;
  return uint32_t(s.Int(0)) == a ? kAsked : kAskedBy;
}

// Keeps one row per pair. The primary key alone would allow both (a, b) and (b, a), so a row is
// inserted only when GetRelation finds neither.
bool BackendStore::AddFriend(uint32_t a, uint32_t b) {
  switch (GetRelation(a, b)) {
    case kNone: {
      Stmt s(mDb, "INSERT INTO relationships (asker, asked, confirmed) VALUES (?1, ?2, 0);");
      s.Bind(1, a).Bind(2, b);
      return s.Run();
    }
    case kAskedBy: {
      // The parameters are crossed on purpose: b is the asker in the stored row, and a is the one
      // confirming it.
      Stmt s(mDb, "UPDATE relationships SET confirmed = 1 WHERE asker = ?2 AND asked = ?1;");
      s.Bind(1, a).Bind(2, b);
      return s.Run();
    }
    default:
      return false;
  }
}

bool BackendStore::ClearRelationship(uint32_t a, uint32_t b) {
  Stmt s(mDb, "DELETE FROM relationships WHERE (asker = ?1 AND asked = ?2) OR (asker = ?2 AND asked = ?1);");
  s.Bind(1, a).Bind(2, b);
  return s.Run() && sqlite3_changes(mDb) > 0;
}

// Picks the other player from whichever side of the row a is not on. Any value but kFriends
// selects unconfirmed rows, so kAsked and kAskedBy give the same list, with requests made and
// received together.
std::vector<uint32_t> BackendStore::Related(uint32_t a, Relation which) {
  Stmt s(mDb,
         "SELECT CASE WHEN asker = ?1 THEN asked ELSE asker END AS other FROM relationships "
         "WHERE (asker = ?1 OR asked = ?1) AND confirmed = ?2 ORDER BY other;");
  s.Bind(1, a).Bind(2, which == kFriends ? 1 : 0);
  std::vector<uint32_t> out;
  while (s.Row()) out.push_back(uint32_t(s.Int(0)));
  return out;
}

// ---- Messages -----------------------------------------------------------------------------------

uint32_t BackendStore::StoreMessage(const Message& m, uint32_t lifetime, int64_t now) {
  Stmt s(mDb,
         "INSERT INTO messages (recipient, sender, sender_name, subject, body, expires) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6);");
  s.Bind(1, m.recipient).Bind(2, m.sender).Bind(3, m.senderName).Bind(4, m.subject).Bind(5, m.body);
  // An expiry of 0 marks a message that does not lapse. With now 1000 and a lifetime of 60 the
  // stored value is 1060: the readers' test expires > now still finds it at 1059 and no longer at
  // 1060.
  s.Bind(6, lifetime ? now + lifetime : 0);
  if (!s.Run()) return 0;
  return uint32_t(sqlite3_last_insert_rowid(mDb));
}

std::vector<BackendStore::Message> BackendStore::Messages(uint32_t recipient, uint32_t offset, uint32_t count,
                                                          int64_t now) {
  Stmt s(mDb,
         "SELECT id, recipient, sender, sender_name, subject, body FROM messages "
         "WHERE recipient = ?1 AND (expires = 0 OR expires > ?2) ORDER BY id LIMIT ?3 OFFSET ?4;");
  // Expired rows are filtered out before LIMIT and OFFSET apply, so the offset counts live
  // messages only, oldest id first. An offset can therefore point at a different message once an
  // earlier one expires or is deleted.
  s.Bind(1, recipient).Bind(2, now).Bind(3, count).Bind(4, offset);
  std::vector<Message> out;
  while (s.Row()) {
    out.push_back(Message{uint32_t(s.Int(0)), uint32_t(s.Int(1)), uint32_t(s.Int(2)), s.Text(3), s.Text(4), s.Text(5)});
  }
  return out;
}

// The recipient is part of the condition, so another player's message id is simply not found.
bool BackendStore::FindMessage(uint32_t recipient, uint32_t id, Message& out, int64_t now) {
  Stmt s(mDb,
         "SELECT id, recipient, sender, sender_name, subject, body FROM messages "
         "WHERE recipient = ?1 AND id = ?2 AND (expires = 0 OR expires > ?3);");
  s.Bind(1, recipient).Bind(2, id).Bind(3, now);
  if (!s.Row()) return false;
  out = Message{uint32_t(s.Int(0)), uint32_t(s.Int(1)), uint32_t(s.Int(2)), s.Text(3), s.Text(4), s.Text(5)};
  return true;
}

int BackendStore::DeleteMessages(uint32_t recipient, const std::vector<uint32_t>& ids) {
  int n = 0;
  for (uint32_t id : ids) {
    Stmt s(mDb, "DELETE FROM messages WHERE recipient = ?1 AND id = ?2;");
    s.Bind(1, recipient).Bind(2, id);
    // An id that is unknown, repeated or belongs to someone else deletes nothing and adds 0. The
    // count is read only after a successful run, because otherwise it would still be that of an
    // earlier statement.
    if (s.Run()) n += sqlite3_changes(mDb);
  }
  return n;
}

// Counts live messages only, by the same expiry test as Messages. It does not apply
// kMaxWaitingMessages itself; that is left to the caller.
int BackendStore::WaitingMessages(uint32_t recipient, int64_t now) {
  Stmt s(mDb, "SELECT COUNT(*) FROM messages WHERE recipient = ?1 AND (expires = 0 OR expires > ?2);");
  s.Bind(1, recipient).Bind(2, now);
  return s.Row() ? int(s.Int(0)) : 0;
}

// ---- Scores -------------------------------------------------------------------------------------

bool BackendStore::RecordScore(uint32_t pid, int scoreType, const std::string& song, uint32_t score, int difficulty,
                               int players, int64_t now) {
  Stmt s(mDb,
         "INSERT INTO scores (pid, score_type, song, score, difficulty, players, submitted) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
         "ON CONFLICT (pid, score_type, song) DO UPDATE SET score = excluded.score, "
         "difficulty = excluded.difficulty, players = excluded.players, submitted = excluded.submitted "
         "WHERE excluded.score > scores.score;");
  s.Bind(1, pid).Bind(2, scoreType).Bind(3, song).Bind(4, score).Bind(5, difficulty).Bind(6, players).Bind(7, now);
  uint32_t before = 0;
  // The old best must be read before the statement runs, since the upsert overwrites it and the
  // board entry to erase is made of that old score.
  bool had = !song.empty() && StoredScore(pid, scoreType, song, before);
  // A score that does not beat the stored one still returns true; false means the write itself
  // failed.
  if (!s.Run()) return false;
  // The memory board follows only a row that really changed. With 500 stored, a 450 or another 500
  // changes no row and leaves the board alone; a 600 erases the entry {500, pid} and inserts {600,
  // pid}. Leaving out the erase would list the player twice.
  if (!song.empty() && sqlite3_changes(mDb) > 0 && (!had || score > before)) {
    RankIndex& board = Board(scoreType, song);
    if (had) board.Erase(RankIndex::Entry{before, pid});
    board.Insert(RankIndex::Entry{score, pid});
  }
  return true;
}

std::vector<BackendStore::Score> BackendStore::RankRange(int scoreType, const std::string& song, uint32_t first,
                                                         uint32_t last) {
  if (!song.empty()) {
    std::vector<Score> out;
    // Ranks start at 1, so a first of 0 or a reversed range gives an empty page.
    if (first == 0 || last < first) return out;
    uint32_t rank = first;
    for (const RankIndex::Entry& e : Board(scoreType, song).Range(first, last)) {
      Score r;
      if (SongRow(e.pid, scoreType, song, rank, r)) out.push_back(r);
      // Counts on even when a row could not be read, so the rows after it keep their own places on
      // the board.
      rank++;
    }
    return out;
  }
  // The rank filter sits outside the WITH part, so places are numbered over the whole career board
  // before the page is cut. A player with 300 and 200 on two songs is ranked by 500.
  std::string sql = std::string(kBoard) + " WHERE ranked.rank BETWEEN ?3 AND ?4 ORDER BY ranked.rank;";
  Stmt s(mDb, sql.c_str());
  s.Bind(1, scoreType).Bind(2, song).Bind(3, first).Bind(4, last);
  std::vector<Score> out;
  while (s.Row()) out.push_back(ScoreRow(s, scoreType, song));
  return out;
}

// For a song, the stored score and pid together form the entry whose place is looked up in memory.
// The career has no such index, so the whole board is summed and ranked to find one player.
uint32_t BackendStore::RankOf(uint32_t pid, int scoreType, const std::string& song) {
  if (!song.empty()) {
    uint32_t score = 0;
    return StoredScore(pid, scoreType, song, score) ? Board(scoreType, song).RankOf(RankIndex::Entry{score, pid}) : 0;
  }
  std::string sql = std::string(kBoard) + " WHERE ranked.pid = ?3;";
  Stmt s(mDb, sql.c_str());
  s.Bind(1, scoreType).Bind(2, song).Bind(3, pid);
  return s.Row() ? uint32_t(s.Int(6)) : 0;
}

uint32_t BackendStore::BoardSize(int scoreType, const std::string& song) {
  if (!song.empty()) return uint32_t(Board(scoreType, song).Size());
  // A career player has one row per song, hence DISTINCT: three songs by one player count as one
  // place.
  Stmt s(mDb, song.empty() ? "SELECT COUNT(DISTINCT pid) FROM scores WHERE score_type = ?1;"
                           : "SELECT COUNT(*) FROM scores WHERE score_type = ?1 AND song = ?2;");
  s.Bind(1, scoreType);
  if (!song.empty()) s.Bind(2, song);
  return s.Row() ? uint32_t(s.Int(0)) : 0;
}

std::vector<BackendStore::Score> BackendStore::RowsOfNames(int scoreType, const std::string& song,
                                                           const std::vector<std::string>& names) {
  // Only the named players are looked up here, so the cost follows the length of the list and not
  // the size of the board. Names match exactly, case included, unlike in FindAccountByName.
  if (!song.empty()) {
    // Each named player's row found by name and key, then put in board order.
    std::vector<Score> out;
    std::vector<uint32_t> seen;
    for (const std::string& name : names) {
      Stmt who(mDb, "SELECT pid FROM accounts WHERE name = ?1;");
      who.Bind(1, name);
      if (!who.Row()) continue;
      uint32_t pid = uint32_t(who.Int(0));
      // A name given twice must not give two rows.
      if (std::find(seen.begin(), seen.end(), pid) != seen.end()) continue;
      seen.push_back(pid);
      uint32_t rank = RankOf(pid, scoreType, song);
      Score r;
      if (rank && SongRow(pid, scoreType, song, rank, r)) out.push_back(r);
    }
    std::sort(out.begin(), out.end(), [](const Score& x, const Score& y) { return x.rank < y.rank; });
    return out;
  }
  // A career rank depends on every player's sum, so the full board is read in rank order and the
  // names are picked out of it.
  std::string sql = std::string(kBoard) + " ORDER BY ranked.rank;";
  Stmt s(mDb, sql.c_str());
  s.Bind(1, scoreType).Bind(2, song);
  std::vector<Score> out;
  while (s.Row()) {
    Score r = ScoreRow(s, scoreType, song);
    if (std::find(names.begin(), names.end(), r.name) != names.end()) out.push_back(r);
  }
  return out;
}

// Replaces the whole list or leaves the old one. A savepoint is used because it nests inside a
// transaction started by Begin, where a second BEGIN would fail; outside one it acts as a
// transaction of its own.
bool BackendStore::SetFriendList(uint32_t pid, const std::vector<std::string>& names) {
  if (!Exec("SAVEPOINT friend_list;")) return false;
  bool ok;
  {
    Stmt del(mDb, "DELETE FROM friend_lists WHERE pid = ?1;");
    del.Bind(1, pid);
    ok = del.Run();
  }
  for (const std::string& n : names) {
    // OR IGNORE lets a name repeated in the list pass without failing the upload.
    Stmt s(mDb, "INSERT OR IGNORE INTO friend_lists (pid, name) VALUES (?1, ?2);");
    s.Bind(1, pid).Bind(2, n);
    // After the first failure the remaining names are no longer run, and ok stays false.
    ok = ok && s.Run();
  }
  // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE below is needed
  // on both paths.
  if (!ok) Exec("ROLLBACK TO friend_list;");
  return Exec("RELEASE friend_list;") && ok;
}

std::vector<std::string> BackendStore::FriendList(uint32_t pid) {
  Stmt s(mDb, "SELECT name FROM friend_lists WHERE pid = ?1 ORDER BY name;");
  s.Bind(1, pid);
  std::vector<std::string> out;
  while (s.Row()) out.push_back(s.Text(0));
  return out;
}

// The status is kept apart from the scores and joined in when a board is read, so a change shows
// at once on every row the player has. Players without a status read as 0.
bool BackendStore::SetHardcore(uint32_t pid, int status) {
  Stmt s(mDb, "INSERT INTO hardcore (pid, status) VALUES (?1, ?2) ON CONFLICT (pid) DO UPDATE SET status = ?2;");
  s.Bind(1, pid).Bind(2, status);
  return s.Run();
}

bool BackendStore::SetConfig(const std::string& locale, const std::string& text) {
  Stmt s(mDb, "INSERT INTO config (locale, text) VALUES (?1, ?2) ON CONFLICT (locale) DO UPDATE SET text = ?2;");
  s.Bind(1, locale).Bind(2, text);
  return s.Run();
}

std::string BackendStore::GetConfig(const std::string& locale) {
  // The comparison locale = ?1 is 1 for the asked locale and 0 for the fallback, so descending
  // order puts the exact match first and LIMIT 1 keeps it. With only a 'default' row stored, that
  // one is returned.
  Stmt s(mDb, "SELECT text FROM config WHERE locale = ?1 OR locale = 'default' ORDER BY locale = ?1 DESC LIMIT 1;");
  s.Bind(1, locale);
  return s.Row() ? s.Text(0) : std::string();
}
