// SkyhallProtocols: the online service's five protocols (102 entities, 103 scores, 104
// leaderboards, 105 configuration, 116 test), their records and their clients. Everything on
// the wire is little-endian in the kit's forms: strings with a u16 length counting the closing
// zero, lists with a u32 count. A call operation writes the method's arguments in order and
// returns false when the kit refuses the call (nothing is sent); its reply reader fills the
// destinations given (a null one is read and dropped) before the context reports success, and
// fails the call with 0x80010002 for a method it does not know.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/netkit/NetKit.h"
#include "sdk/netkit/Services.h"

struct TWPlatformGuid {
  std::string name;
  uint64_t id = 0;
};

struct TWPresenceInfo {
  TWPlatformGuid user;
  bool present = false;
};

struct TWSoloResults {
  std::string name;
  uint64_t platformId = 0;
  uint32_t playerId = 0;
  int8_t difficultyId = 0;
  uint32_t rank = 0;
  uint32_t secondValue = 0;
  uint32_t score = 0;
  int8_t players = 0;
  int8_t hardCore = 0;
};

struct _DDL_TWPlatformGuid {
  static void Add(netkit::KitWriter& w, const TWPlatformGuid& g);
  static bool Extract(netkit::KitReader& r, TWPlatformGuid& g);
};
struct _DDL_TWPresenceInfo {
  static bool Extract(netkit::KitReader& r, TWPresenceInfo& p);
};
struct _DDL_TWSoloResults {
  static bool Extract(netkit::KitReader& r, TWSoloResults& s);
};

enum SkyhallProtocolID : uint16_t {
  kTWEntities = 102,
  kTWScores = 103,
  kTWLeaderboards = 104,
  kTWConfig = 105,
  kTWTest = 116,
};

class TWEntitiesClient : public netkit::Protocol {
 public:
  explicit TWEntitiesClient(netkit::BackEnd* b) : Protocol(b, kTWEntities) {}
};

class TWTestClient : public netkit::Protocol {
 public:
  explicit TWTestClient(netkit::BackEnd* b) : Protocol(b, kTWTest) {}
};

class TWScoresClient : public netkit::Protocol {
 public:
  explicit TWScoresClient(netkit::BackEnd* b) : Protocol(b, kTWScores) {}
  bool CallRecordSoloScore(netkit::CallContext* ctx, const std::vector<uint32_t>& playerIds, const int8_t& scoreType,
                           const std::string& song, const uint32_t& score, const uint32_t& totalScore,
                           const int8_t& difficultyId, const int8_t& players, const bool& second, const bool& first,
                           std::string* instantRank);
};

class TWLeaderboardsClient : public netkit::Protocol {
 public:
  typedef std::vector<TWSoloResults> Rows;
  explicit TWLeaderboardsClient(netkit::BackEnd* b) : Protocol(b, kTWLeaderboards) {}
  bool CallGetSoloHighScoresByPlayer(netkit::CallContext* ctx, const uint32_t& playerId, const int8_t& type,
                                     const std::string& song, const int16_t& count, const int16_t& second, Rows* out);
  bool CallGetSoloHighScoresByRankRange(netkit::CallContext* ctx, const int8_t& type, const std::string& song,
                                        const uint32_t& firstRank, const uint32_t& lastRank, Rows* out);
  bool CallGetSoloHighScoresByFriends(netkit::CallContext* ctx, const std::vector<TWPlatformGuid>& ids,
                                      const int8_t& type, const std::string& song, Rows* out);
  bool CallGetSoloCareerHighScoresByPlayer(netkit::CallContext* ctx, const uint32_t& playerId, const int8_t& type,
                                           const int16_t& count, const int16_t& second, Rows* out);
  bool CallGetSoloCareerHighScoresByRankRange(netkit::CallContext* ctx, const int8_t& type, const uint32_t& firstRank,
                                              const uint32_t& lastRank, Rows* out);
  bool CallGetSoloCareerHighScoresByFriends(netkit::CallContext* ctx, const std::vector<TWPlatformGuid>& ids,
                                            const int8_t& type, Rows* out);
  bool CallGetMiniLeaderboardStats(netkit::CallContext* ctx, const uint32_t& playerId, const int8_t& type,
                                   const std::string& song, const int8_t& board, const int8_t& count, Rows* out);
  bool CallGetMiniLeaderboardStatsMU(netkit::CallContext* ctx, const std::vector<uint32_t>& playerIds,
                                     const int8_t& type, const std::string& song, const int8_t& board,
                                     const int8_t& count, Rows* out);
  bool CallUpdateFriendList(netkit::CallContext* ctx, const uint32_t& playerId, const std::vector<TWPlatformGuid>& ids,
                            bool* ok);
  bool CallSetHardcoreStatus(netkit::CallContext* ctx, const uint32_t& playerId, const int8_t& status);

  // The reply reader of a method's rows (every method but 9 and 10 answers rows).
  static uint32_t ProtoReturn_Rows(netkit::KitReader& r, Rows* out);

 private:
  bool Rows_(netkit::CallContext* ctx, uint16_t method, const netkit::KitWriter& args, Rows* out);
};

class TWConfigClient : public netkit::Protocol {
 public:
  explicit TWConfigClient(netkit::BackEnd* b) : Protocol(b, kTWConfig) {}
  bool CallGetConfig(netkit::CallContext* ctx, const std::string& request, std::string* config, std::string* extra);
};

// The online service's declarations, registered before the game's; their start-up takes one
// class id, so every console numbers the classes after them alike.
class TornwellDDLDeclarations : public netkit::DDLDeclarations {
 public:
  void Init() override;
};
extern TornwellDDLDeclarations g_ddlTornwell;
