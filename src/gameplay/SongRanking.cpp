// SongRanking: the difficulty tiers of each part, cut when a content refresh ends. The songs of
// the game's own data are sorted by the part's rank (ties by short name, so the order is strict
// and the same on every console with the same library) and split into the configured number of
// tiers of equal size, the last ones one song larger; any song, downloaded or not, then falls
// into the first tier whose highest rank reaches its own.
#include <algorithm>
#include <cstring>

#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"

namespace {
DataArray* ConfiguredTiers() {
  static const Symbol kGroupings("song_groupings"), kRank("rank");
  return RequiredSystemConfig(kGroupings, kRank);
}
}  // namespace

void SongMgr::BuildRankings() {
  static const Symbol kParts[] = {"band", "guitar", "vocals", "drum", "bass"};
  mRankings.clear();
  std::vector<Symbol> ranked;
  for (int i = 0; i < NumSongs(); i++) {
    if (IsRanked(Song(i))) ranked.push_back(Song(i));
  }
  int tiers = -1;
  for (Symbol part : kParts) {
    SongRanking r;
    r.mPart = part;
    struct Ranked {
      Symbol song;
      float rank;
      bool disc;
    };
    std::vector<Ranked> order;
    order.reserve(ranked.size());
    for (Symbol s : ranked) order.push_back({s, SongPartRank(s, part), !IsDownload(s)});
    std::sort(order.begin(), order.end(), [](const Ranked& a, const Ranked& b) {
      if (a.rank != b.rank) return a.rank < b.rank;
      return std::strcmp(a.song.Str(), b.song.Str()) < 0;
    });
    std::vector<float> discRanks;
    for (const Ranked& o : order) {
      r.mSongs.push_back(o.song);
      if (!o.disc) continue;
      r.mDiscSongs.push_back(o.song);
      discRanks.push_back(o.rank);
    }
    int n = int(r.mDiscSongs.size());
    if (n > 0) {
      if (tiers < 0) tiers = std::max(ConfiguredTiers()->Size() - 1, 0);
      int q = tiers ? n / tiers : 0, rest = tiers ? n % tiers : 0;
      for (int k = 0, next = 0; k < tiers; k++) {
        int take = q + (k >= tiers - rest ? 1 : 0);
        if (take == 0) continue;
        r.mTierBounds.push_back({discRanks[size_t(next)], discRanks[size_t(next + take - 1)]});
        next += take;
      }
    }
    mRankings.push_back(std::move(r));
  }
}

const SongMgr::SongRanking* SongMgr::Ranking(Symbol part) const {
  for (const SongRanking& r : mRankings) {
    if (r.mPart == part) return &r;
  }
  return nullptr;
}

int SongMgr::RankTier(float rank, Symbol part) const {
  const SongRanking* r = Ranking(part);
  if (!r) return -1;
  int n = int(r->mTierBounds.size());
  for (int i = 0; i < n; i++) {
    if (r->mTierBounds[size_t(i)].second >= rank) return i;
  }
  return n - 1;
}

int SongMgr::RankTier(Symbol song, Symbol part) const { return RankTier(SongPartRank(song, part), part); }

int SongMgr::NumRankTiers(Symbol part) const {
  const SongRanking* r = Ranking(part);
  return r ? int(r->mTierBounds.size()) : 0;
}

Symbol SongMgr::RankTierToken(int tier) const {
  static const Symbol kBand("band");
  DataArray* tiers = ConfiguredTiers();
  if (tier < 0 || tier + 1 >= tiers->Size() || tiers->Type(tier + 1) != kDataArray) {
    TheDebug.Notify(kNoticeSongs, "there is no rank tier %d", tier);
    return Symbol();
  }
  DataArray* token = tiers->Array(tier + 1)->FindArray(kBand, false);
  if (!token || token->Size() < 2 || token->Type(1) != kDataSymbol) {
    TheDebug.Notify(kNoticeSongs, "rank tier %d has no band token", tier);
    return Symbol();
  }
  return token->LiteralSym(1);
}
