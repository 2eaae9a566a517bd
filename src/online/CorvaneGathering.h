// CorvaneGathering: the game's own type of gathering, the advertisement of a session this console
// hosts. After the kit's fields it carries the session's mode number, ranked and public flags,
// nine custom values and the bytes of a search result describing the session (little-endian),
// which a searching console reads back into its result. On the wire: mode (u32), ranked, public
// (a byte each), the nine values (u32 each), then the result's length (u32) and bytes; bytes
// longer than kMaxSearchResultBytes are not taken (the result stays as it was and the bytes are
// not read past).
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/netkit/Matchmaking.h"

class NetSearchResult;
class RVSessionData;
class SessionSettings;

class CorvaneGathering : public netkit::Gathering {
 public:
  static constexpr const char* kType = "CorvaneGathering";
  static constexpr size_t kMaxSearchResultBytes = 4096;
  static constexpr int kNumCustomValues = 9;

  CorvaneGathering() { mSearchResult.reserve(1024); }
  std::string GetGatheringType() const override { return kType; }
  bool IsA(const std::string& type) const override { return type == kType; }
  bool IsAKindOf(const std::string& type) const override { return IsA(type) || Gathering::IsAKindOf(type); }
  Gathering* Clone() const override { return new CorvaneGathering; }
  void StreamIn(netkit::KitWriter& w) const override;
  bool StreamOut(netkit::KitReader& r) override;

  uint32_t mGameMode = 0;
  bool mRanked = false;
  bool mPublic = false;
  uint32_t mCustomValues[kNumCustomValues] = {};
  std::vector<uint8_t> mSearchResult;
};

// The advertisement of the session: the settings' mode number and flags, their first nine custom
// values (in setting order), and a fresh search result whose session data is a copy of data.
void FillGathering(CorvaneGathering& g, const SessionSettings& settings, const RVSessionData& data);
// The result a search or an invitation reads from the gathering: its search result's bytes, then
// the gathering's id and host as the result's session data. False for another type of gathering.
bool ResultFromGathering(const netkit::Gathering* g, NetSearchResult& result);
