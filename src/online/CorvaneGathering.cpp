// CorvaneGathering: the session's advertisement on the wire, and its making and reading.
#include "online/CorvaneGathering.h"

#include <algorithm>

#include "online/MatchmakingSettings.h"
#include "online/SessionData.h"
#include "util/MemStream.h"

// Carries a session's advertisement between the session, the wire and a search result.
// FillGathering puts the settings and the session data into the fields, StreamIn writes them after
// the kit's own, StreamOut reads them back, and ResultFromGathering turns the carried bytes into a
// search result again. StreamIn and StreamOut must keep the same order of fields, since nothing on
// the wire names them.
void CorvaneGathering::StreamIn(netkit::KitWriter& w) const {
  Gathering::StreamIn(w);
  w.U32(mGameMode);
  w.Bool(mRanked);
  w.Bool(mPublic);
  for (uint32_t v : mCustomValues) w.U32(v);
  w.Bytes(mSearchResult.data(), mSearchResult.size());
}

bool CorvaneGathering::StreamOut(netkit::KitReader& r) {
  if (!Gathering::StreamOut(r) || !r.U32(mGameMode) || !r.Bool(mRanked) || !r.Bool(mPublic)) return false;
  for (uint32_t& v : mCustomValues) {
    if (!r.U32(v)) return false;
  }
  const uint8_t* bytes;
  size_t length;
  // Bytes past the limit (or a length that does not read) leave the result as it was.
  if (r.Bytes(bytes, length, kMaxSearchResultBytes)) mSearchResult.insert(mSearchResult.end(), bytes, bytes + length);
  return true;
}

void FillGathering(CorvaneGathering& g, const SessionSettings& settings, const RVSessionData& data) {
  g.mGameMode = uint32_t(settings.GetModeNumber());
  g.mRanked = settings.GetRanked();
  g.mPublic = settings.GetPublic();
  // With twelve custom settings the first nine are taken; with four, values 4 to 8 keep what the
  // gathering already held, zero in a new one.
  int n = std::min(settings.NumCustomSettings(), CorvaneGathering::kNumCustomValues);
  for (int i = 0; i < n; i++) g.mCustomValues[i] = uint32_t(settings.GetCustomValue(i));
  NetSearchResult result;
  data.CopyInto(result.GetSessionData());
  MemStream s(true);
  result.Write(s);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s.Buffer());
  g.mSearchResult.assign(bytes, bytes + s.BufferSize());
}

bool ResultFromGathering(const netkit::Gathering* g, NetSearchResult& result) {
  const CorvaneGathering* game = dynamic_cast<const CorvaneGathering*>(g);
  if (!game || !game->IsA(CorvaneGathering::kType)) return false;
  MemStream s(true);
  if (!game->mSearchResult.empty()) s.Write(game->mSearchResult.data(), int(game->mSearchResult.size()));
  // The write left the stream at its end; Load must start from the first byte.
  s.Seek(0, BinStream::kSeekBegin);
  result.Load(s);
  // Set after Load, so that the id and host come from the gathering itself, whatever the bytes
  // said.
  if (RVSessionData* data = dynamic_cast<RVSessionData*>(result.GetSessionData())) {
    data->mGatheringID = game->mID;
    data->mHostID = game->mHostPID;
  }
  return true;
}
