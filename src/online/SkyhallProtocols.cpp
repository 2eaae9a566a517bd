// SkyhallProtocols: the requests as written and the replies as read.
#include "online/SkyhallProtocols.h"

using netkit::KitReader;
using netkit::KitWriter;

// Turns service calls into argument bytes and reply bytes into records. Each call operation fills
// a KitWriter in the order the method expects and hands it to SendCall with its method number and
// a reply reader. That reader first checks that the answer names the same method, then decodes
// into locals and copies them to the caller's destinations only once the whole reply has been
// read. The eight calls that answer with rows share Rows_ and ProtoReturn_Rows. Destinations are
// captured as raw pointers, so they must outlive the call.
TornwellDDLDeclarations g_ddlTornwell;

namespace {
constexpr size_t kMaxString = netkit::kMaxServiceString;

// Signed bytes travel as their unsigned bit pattern: -1 is written as 0xFF and the reader below
// turns it back into -1.
void S8(KitWriter& w, int8_t v) { w.U8(uint8_t(v)); }
bool S8(KitReader& r, int8_t& v) {
  uint8_t b;
  if (!r.U8(b)) return false;
  v = int8_t(b);
  return true;
}

// The count goes first, then the ids in the vector's order: two ids take 4 + 2 * 4 = 12 bytes, and
// an empty list is just a zero count.
void Ids(KitWriter& w, const std::vector<uint32_t>& ids) {
  w.U32(uint32_t(ids.size()));
  for (uint32_t id : ids) w.U32(id);
}

void Guids(KitWriter& w, const std::vector<TWPlatformGuid>& ids) {
  w.U32(uint32_t(ids.size()));
  for (const TWPlatformGuid& g : ids) _DDL_TWPlatformGuid::Add(w, g);
}
}  // namespace

// Name before id, the order Extract reads them back in. A name "abc" takes 2 + 4 bytes and the id
// 8, so 14 in all.
void _DDL_TWPlatformGuid::Add(KitWriter& w, const TWPlatformGuid& g) {
  w.String(g.name);
  w.U64(g.id);
}

bool _DDL_TWPlatformGuid::Extract(KitReader& r, TWPlatformGuid& g) { return r.String(g.name, kMaxString) && r.U64(g.id); }

bool _DDL_TWPresenceInfo::Extract(KitReader& r, TWPresenceInfo& p) {
  return _DDL_TWPlatformGuid::Extract(r, p.user) && r.Bool(p.present);
}

// The && chain fixes the read order, so reordering the terms would misread every later field. It
// stops at the first failed read and leaves the record partly filled, so a caller must drop the
// record on false. After the name, the fixed fields take 8 + 4 + 1 + 4 + 4 + 4 + 1 + 1 = 27 bytes.
bool _DDL_TWSoloResults::Extract(KitReader& r, TWSoloResults& s) {
  return r.String(s.name, kMaxString) && r.U64(s.platformId) && r.U32(s.playerId) && S8(r, s.difficultyId) &&
         r.U32(s.rank) && r.U32(s.secondValue) && r.U32(s.score) && S8(r, s.players) && S8(r, s.hardCore);
}

// ---- 103 ----------------------------------------------------------------------------------------

bool TWScoresClient::CallRecordSoloScore(netkit::CallContext* ctx, const std::vector<uint32_t>& playerIds,
                                         const int8_t& scoreType, const std::string& song, const uint32_t& score,
                                         const uint32_t& totalScore, const int8_t& difficultyId, const int8_t& players,
                                         const bool& second, const bool& first, std::string* instantRank) {
  KitWriter w;
  Ids(w, playerIds);
  S8(w, scoreType);
  w.String(song);
  w.U32(score);
  w.U32(totalScore);
  S8(w, difficultyId);
  S8(w, players);
  // The second flag is written ahead of the first, matching the parameter order. Both are bools,
  // so a swap would compile and go unnoticed.
  w.Bool(second);
  w.Bool(first);
  return SendCall(ctx, 1, w, [instantRank](uint16_t method, KitReader& r) {
    if (method != 1) return netkit::kResultUnknownMethod;
    std::string text;
    if (!r.String(text, kMaxString)) return netkit::kResultInvalidArgument;
    if (instantRank) *instantRank = text;
    return netkit::kResultSuccess;
  });
}

// ---- 104 ----------------------------------------------------------------------------------------

uint32_t TWLeaderboardsClient::ProtoReturn_Rows(KitReader& r, Rows* out) {
  uint32_t n;
  if (!r.Count(n, netkit::kMaxServiceList)) return netkit::kResultInvalidArgument;
  Rows rows;
  for (uint32_t i = 0; i < n; i++) {
    TWSoloResults s;
    if (!_DDL_TWSoloResults::Extract(r, s)) return netkit::kResultInvalidArgument;
    rows.push_back(std::move(s));
  }
  if (out) *out = std::move(rows);
  return netkit::kResultSuccess;
}

// Common path of the row calls. The method number is captured so that the reply is accepted only
// if it answers the method that was asked.
bool TWLeaderboardsClient::Rows_(netkit::CallContext* ctx, uint16_t method, const KitWriter& args, Rows* out) {
  // Cleared before sending, so a refused or failed call leaves an empty list rather than rows from
  // an earlier request.
  if (out) out->clear();
  return SendCall(ctx, method, args, [method, out](uint16_t answered, KitReader& r) {
    return answered == method ? ProtoReturn_Rows(r, out) : netkit::kResultUnknownMethod;
  });
}

bool TWLeaderboardsClient::CallGetSoloHighScoresByPlayer(netkit::CallContext* ctx, const uint32_t& playerId,
                                                         const int8_t& type, const std::string& song,
                                                         const int16_t& count, const int16_t& second, Rows* out) {
  KitWriter w;
  w.U32(playerId);
  S8(w, type);
  w.String(song);
  // The cast keeps the 16 bits as they are, so a negative count would go out as a large unsigned
  // value: -1 as 65535.
  w.U16(uint16_t(count));
  w.U16(uint16_t(second));
  return Rows_(ctx, 1, w, out);
}

bool TWLeaderboardsClient::CallGetSoloHighScoresByRankRange(netkit::CallContext* ctx, const int8_t& type,
                                                            const std::string& song, const uint32_t& firstRank,
                                                            const uint32_t& lastRank, Rows* out) {
  KitWriter w;
  S8(w, type);
  w.String(song);
  w.U32(firstRank);
  w.U32(lastRank);
  return Rows_(ctx, 2, w, out);
}

bool TWLeaderboardsClient::CallGetSoloHighScoresByFriends(netkit::CallContext* ctx,
                                                          const std::vector<TWPlatformGuid>& ids, const int8_t& type,
                                                          const std::string& song, Rows* out) {
  KitWriter w;
  Guids(w, ids);
  S8(w, type);
  w.String(song);
  return Rows_(ctx, 3, w, out);
}

// Same arguments as method 1 without the song. Methods 5 and 6 likewise match 2 and 3 with the
// song left out.
bool TWLeaderboardsClient::CallGetSoloCareerHighScoresByPlayer(netkit::CallContext* ctx, const uint32_t& playerId,
                                                               const int8_t& type, const int16_t& count,
                                                               const int16_t& second, Rows* out) {
  KitWriter w;
  w.U32(playerId);
  S8(w, type);
  w.U16(uint16_t(count));
  w.U16(uint16_t(second));
  return Rows_(ctx, 4, w, out);
}

bool TWLeaderboardsClient::CallGetSoloCareerHighScoresByRankRange(netkit::CallContext* ctx, const int8_t& type,
                                                                  const uint32_t& firstRank, const uint32_t& lastRank,
                                                                  Rows* out) {
  KitWriter w;
  S8(w, type);
  w.U32(firstRank);
  w.U32(lastRank);
  return Rows_(ctx, 5, w, out);
}

bool TWLeaderboardsClient::CallGetSoloCareerHighScoresByFriends(netkit::CallContext* ctx,
                                                                const std::vector<TWPlatformGuid>& ids,
                                                                const int8_t& type, Rows* out) {
  KitWriter w;
  Guids(w, ids);
  S8(w, type);
  return Rows_(ctx, 6, w, out);
}

bool TWLeaderboardsClient::CallGetMiniLeaderboardStats(netkit::CallContext* ctx, const uint32_t& playerId,
                                                       const int8_t& type, const std::string& song,
                                                       const int8_t& board, const int8_t& count, Rows* out) {
  KitWriter w;
  w.U32(playerId);
  S8(w, type);
  w.String(song);
  S8(w, board);
  S8(w, count);
  return Rows_(ctx, 7, w, out);
}

// Differs from method 7 only in its first argument, a counted list of player ids instead of a
// single id.
bool TWLeaderboardsClient::CallGetMiniLeaderboardStatsMU(netkit::CallContext* ctx,
                                                         const std::vector<uint32_t>& playerIds, const int8_t& type,
                                                         const std::string& song, const int8_t& board,
                                                         const int8_t& count, Rows* out) {
  KitWriter w;
  Ids(w, playerIds);
  S8(w, type);
  w.String(song);
  S8(w, board);
  S8(w, count);
  return Rows_(ctx, 8, w, out);
}

// Success of the call and the service's answer are separate: a reply holding false still completes
// as kResultSuccess, so the caller has to look at *ok too. Unlike the row calls, nothing is reset
// before sending, so *ok keeps its old value if the call fails.
bool TWLeaderboardsClient::CallUpdateFriendList(netkit::CallContext* ctx, const uint32_t& playerId,
                                                const std::vector<TWPlatformGuid>& ids, bool* ok) {
  KitWriter w;
  w.U32(playerId);
  Guids(w, ids);
  return SendCall(ctx, 9, w, [ok](uint16_t method, KitReader& r) {
    if (method != 9) return netkit::kResultUnknownMethod;
    bool v;
    if (!r.Bool(v)) return netkit::kResultInvalidArgument;
    if (ok) *ok = v;
    return netkit::kResultSuccess;
  });
}

bool TWLeaderboardsClient::CallSetHardcoreStatus(netkit::CallContext* ctx, const uint32_t& playerId,
                                                 const int8_t& status) {
  KitWriter w;
  w.U32(playerId);
  S8(w, status);
  // No value is read from the reply; the matching method number alone makes it a success.
  return SendCall(ctx, 10, w, [](uint16_t method, KitReader&) {
    return method == 10 ? netkit::kResultSuccess : netkit::kResultUnknownMethod;
  });
}

// ---- 105 ----------------------------------------------------------------------------------------

bool TWConfigClient::CallGetConfig(netkit::CallContext* ctx, const std::string& request, std::string* config,
                                   std::string* extra) {
  KitWriter w;
  w.String(request);
  return SendCall(ctx, 1, w, [config, extra](uint16_t method, KitReader& r) {
    if (method != 1) return netkit::kResultUnknownMethod;
    std::string a, b;
    // Both strings must be read before either destination is written, so a reply cut short after
    // the first one changes neither.
    if (!r.String(a, kMaxString) || !r.String(b, kMaxString)) return netkit::kResultInvalidArgument;
    if (config) *config = a;
    if (extra) *extra = b;
    return netkit::kResultSuccess;
  });
}

// ---- Declarations -------------------------------------------------------------------------------

namespace {
// The class the declarations' start-up numbers: it has no objects.
class TornwellBase : public netkit::DOClass {
 public:
  TornwellBase() : DOClass("TornwellBase") {}
  // Returns null and dispatches no calls, since the class is there only to be declared in Init.
  netkit::DuplicatedObject* Create() override { return nullptr; }
  void Delete(netkit::DuplicatedObject*) override {}
  bool DispatchRMCCall(netkit::DuplicatedObject*, uint16_t, netkit::KitReader&, uint32_t) override { return false; }
};
TornwellBase gTornwellBase;
}  // namespace

void TornwellDDLDeclarations::Init() {
  // On a library version mismatch nothing is declared, so TornwellBase takes no class id and the
  // classes declared afterwards are numbered without it.
  if (!netkit::LibraryVersionMatches(netkit::kVersionMajor, netkit::kVersionMinor, netkit::kVersionPatch)) return;
  netkit::DeclareClass(gTornwellBase);
}
