// MultiplayerAnalyzer: gem points per player, summed once the song is parsed.
#include "gameplay/MultiplayerAnalyzer.h"

#include <algorithm>

#include "gameplay/GameMode.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "songdata/BeatMatchUtl.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongDB.h"

namespace {
constexpr int kDefaultHeadPoints = 25;
constexpr int kDefaultTailPoints = 12;
}  // namespace

void MultiplayerAnalyzer::Configure(PlayerTrackConfigList* configs) {
  mConfigs = configs;
  int n = configs ? configs->NumConfigs() : 0;
  mPlayers.assign(size_t(n), Data());
  mUsers.SetSize(n);
  for (int i = 0; i < n; i++) mUsers.Set(configs->GetUserGuidByIndex(i), &mPlayers[size_t(i)]);
}

void MultiplayerAnalyzer::AddTrack(int track, Symbol name, Symbol instrument, bool isDrum) {
  static const Symbol kScoring("scoring"), kPoints("points"), kHead("head"), kTail("tail"), kBass("bass");
  mHeadPoints = kDefaultHeadPoints;
  mTailPoints = kDefaultTailPoints;
  if (DataArray* points = SystemConfig(kScoring, kPoints)) {
    if (DataArray* inst = points->FindArray(instrument, false)) {
      inst->FindData(kHead, mHeadPoints, false);
      inst->FindData(kTail, mTailPoints, false);
    }
  }
  mMaxMultiplier = instrument == kBass ? 6 : 4;
}

int MultiplayerAnalyzer::PlayerOfTrack(int track) const {
  if (!mConfigs) return -1;
  const UserGuid& user = mConfigs->TrackPlayer(track);
  if (user.IsNull()) return -1;
  for (int i = 0; i < mConfigs->NumConfigs(); i++) {
    if (mConfigs->GetUserGuidByIndex(i) == user) return i;
  }
  return -1;
}

void MultiplayerAnalyzer::AddMultiGem(int track, const GameGem& gem) {
  static const Symbol kSeparateParts("separate_parts");
  int p = PlayerOfTrack(track);
  if (p < 0 || size_t(p) >= mPlayers.size()) return;
  bool separate = TheGameMode && TheGameMode->IntProperty(kSeparateParts) != 0;
  int slot = mConfigs->GetConfig(p).GetBandSlot();
  if (separate && gem.GetPlayers() != 0 && !GemPlayableBy(gem.GetPlayers(), slot)) return;
  float sustain = gem.IgnoreDuration() ? 0.0f : float(mTailPoints) * float(gem.GetDurationTicks()) / 480;
  Data& d = mPlayers[size_t(p)];
  d.mMaxMultiplier = mMaxMultiplier;
  d.mGemScores.push_back({gem.GetTick(), (float(mHeadPoints) + sustain) * float(gem.NumSlots())});
}

void MultiplayerAnalyzer::PostLoad() {
  for (int p = 0; p < int(mPlayers.size()); p++) {
    Data& d = mPlayers[size_t(p)];
    // The coda's last fill is the player's to improvise: its gems score nothing.
    int start = -1, end = -1;
    int track = mConfigs ? mConfigs->GetConfig(p).GetCurrentTrack() : -1;
    DrumFillInfo* fills = mSongData->GetDrumFillInfo(track);
    if (TheSongDB && TheSongDB->GetCodaStartTick() != -1 && fills && !fills->Fills().empty()) {
      start = fills->Fills().back().mStart;
      end = fills->Fills().back().mEnd;
    }
    int n = 0;
    for (const GemScore& g : d.mGemScores) {
      if (start <= g.mTick && g.mTick < end) continue;
      n++;
      int multiplier = std::min(n / 10 + 1, d.mMaxMultiplier);
      d.mMaxPoints += g.mPoints;
      d.mMaxStreakPoints += float(multiplier) * g.mPoints;
    }
    std::vector<GemScore>().swap(d.mGemScores);
  }
}

const MultiplayerAnalyzer::Data* MultiplayerAnalyzer::Find(const UserGuid& user) const {
  return static_cast<const Data*>(mUsers.Get(user));
}

void MultiplayerAnalyzer::CorrectBasePoints(const UserGuid& user, int maxPoints, int maxStreakPoints, int bonusPoints) {
  Data* d = const_cast<Data*>(Find(user));
  if (!d) return;
  d->mMaxPoints = float(maxPoints);
  d->mMaxStreakPoints = float(maxStreakPoints);
  d->mBonusPoints = float(bonusPoints);
  d->mCodaPoints = 0;
}

int MultiplayerAnalyzer::GetMaxPoints(const UserGuid& user) const {
  const Data* d = Find(user);
  return d ? int(d->mMaxPoints) : 0;
}

int MultiplayerAnalyzer::GetMaxStreakPoints(const UserGuid& user) const {
  const Data* d = Find(user);
  return d ? int(d->mMaxStreakPoints) : 0;
}

int MultiplayerAnalyzer::GetBonusPoints(const UserGuid& user) const {
  const Data* d = Find(user);
  return d ? int(d->mBonusPoints + d->mCodaPoints) : 0;
}

float MultiplayerAnalyzer::GetNormalizationFactor() const {
  if (mPlayers.size() < 2 || !mConfigs) return 1.0f;
  const Data* bySlot[2] = {nullptr, nullptr};
  for (int i = 0; i < mConfigs->NumConfigs(); i++) {
    int slot = mConfigs->GetConfig(i).GetBandSlot();
    if (slot == 0 || slot == 1) bySlot[slot] = &mPlayers[size_t(i)];
  }
  if (!bySlot[0] || !bySlot[1]) return 0.0f;
  float a = bySlot[0]->mMaxStreakPoints + bySlot[0]->mBonusPoints;
  float b = bySlot[1]->mMaxStreakPoints + bySlot[1]->mBonusPoints;
  return b != 0 ? a / b : 1.0f;
}

int MultiplayerAnalyzer::TotalBasePoints() const {
  int total = 0;
  for (const Data& d : mPlayers) total += int(d.mMaxStreakPoints + d.mBonusPoints + d.mCodaPoints);
  return total;
}
