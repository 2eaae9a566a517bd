// CustomMatchMakingClient: the custom find.
#include "online/CustomMatchMaking.h"

// Asks the back end for open gatherings and collects its answer. CustomFind sends the bytes
// WriteCustomFind lays out and returns at once; the function it leaves with the call fills the
// list later, so the list must live until then.
void WriteCustomFind(netkit::KitWriter& w, const CustomMatchMakingClient::Query& q) {
  w.U32(uint32_t(q.queryID));
  w.U32(uint32_t(q.gameMode));
  w.Bool(q.ranked);
  w.U32(uint32_t(q.customValues.size()));
  for (int32_t v : q.customValues) w.U32(uint32_t(v));
  w.U32(q.offset);
  w.U32(q.size);
}

bool CustomMatchMakingClient::CustomFind(netkit::CallContext* ctx, const Query& query,
                                         std::vector<netkit::GatheringHolder>* found) {
  if (!Ready() || !found) return false;
  netkit::KitWriter w;
  WriteCustomFind(w, query);
  // Copied into the reply's function: a later SetPrototypes does not change a find under way, but
  // the prototypes themselves must still exist when it is answered.
  std::vector<const netkit::Gathering*> prototypes = mPrototypes;
  return mBackEnd->Call(ctx, kProtocolID, kMethodCustomFind, w.Data(),
                        [found, prototypes](uint16_t method, netkit::KitReader& r) {
                          if (method != kMethodCustomFind) return netkit::kResultUnknownMethod;
                          found->clear();
                          uint32_t n;
                          // More than 64 refuses the whole answer, and the list stays empty.
                          if (!r.Count(n, kMaxFound)) return netkit::kResultInvalidArgument;
                          for (uint32_t i = 0; i < n; i++) {
                            std::string type;
                            netkit::Gathering* g = netkit::ReadGathering(r, prototypes, &type);
                            // Null with a type name is a gathering no prototype reads: it is
                            // skipped and the next one read.
                            if (g) {
                              found->emplace_back();
                              found->back().Set(g);
                            } else if (type.empty()) {
                              // Not a holder at all: the answer does not read.
                              return netkit::kResultInvalidArgument;
                            }
                          }
                          return netkit::kResultSuccess;
                        });
}
