// CustomMatchMakingClient: the game's own matchmaking protocol (110) beside the kit's: its one
// method, the custom find, asks the back end for the open gatherings that match a query.
//   request: query id (i32), game mode (i32), ranked (bool), the custom values (u32 count, i32
//   each), the range of results (u32 offset, u32 most)
//   reply (method 1 only): the gatherings found, a u32 count and each in its holder form
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/netkit/Matchmaking.h"

class CustomMatchMakingClient : public netkit::ServiceClient {
 public:
  static constexpr uint16_t kProtocolID = 110;
  static constexpr uint16_t kMethodCustomFind = 1;
  // The most gatherings one answer is read with.
  static constexpr uint32_t kMaxFound = 64;

  struct Query {
    int32_t queryID = 0;
    int32_t gameMode = 0;
    bool ranked = false;
    std::vector<int32_t> customValues;
    uint32_t offset = 0xFFFFFFFFu;
    uint32_t size = 8;
  };

  using netkit::ServiceClient::ServiceClient;
  // The types read back (not owned); gatherings of other types are left out of the answer.
  void SetPrototypes(const std::vector<const netkit::Gathering*>& prototypes) { mPrototypes = prototypes; }
  // The list is emptied when the answer arrives, then filled in its order.
  bool CustomFind(netkit::CallContext* ctx, const Query& query, std::vector<netkit::GatheringHolder>* found);

 private:
  std::vector<const netkit::Gathering*> mPrototypes;
};

// The request's bytes (for tests of the form).
void WriteCustomFind(netkit::KitWriter& w, const CustomMatchMakingClient::Query& query);
