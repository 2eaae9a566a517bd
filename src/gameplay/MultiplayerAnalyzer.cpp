// MultiplayerAnalyzer: gem points per player, summed once the song is parsed, with the solos'
// and the coda's bonuses.
#include "gameplay/MultiplayerAnalyzer.h"

#include <algorithm>

#include "gameplay/ConfigKeys.h"
#include "gameplay/GameMode.h"
#include "gameplay/Scoring.h"
#include "math/TempoMap.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "util/MakeString.h"
#include "songdata/BeatMatchUtl.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongDB.h"

// Adds up what each configured player can earn from the song. Configure sizes the players first;
// AddTrack then leaves one instrument's values in shared members that the AddMultiGem calls after
// it read, so a track's gems must follow its own AddTrack. PostLoad turns the stored gem scores
// into totals, and the getters look a player up by user. The user map keeps addresses into
// mPlayers, so that vector must not change size unless the map is filled again.
void MultiplayerAnalyzer::Configure(PlayerTrackConfigList* configs) {
  mConfigs = configs;
  int n = configs ? configs->NumConfigs() : 0;
  mPlayers.assign(size_t(n), Data());
  mUsers.SetSize(n);
  for (int i = 0; i < n; i++) mUsers.Set(configs->GetUserGuidByIndex(i), &mPlayers[size_t(i)]);
}

void MultiplayerAnalyzer::AddTrack(int track, Symbol name, Symbol instrument, bool isDrum) {
  static const Symbol kPoints("points"), kHead("head"), kTail("tail"), kBass("bass");
  DataArray* points = RequiredArray(SystemConfig("scoring"), kPoints, "scoring");
  DataArray* inst = RequiredArray(points, instrument, "scoring points");
  const char* path = MakeString("scoring points %s", instrument);
  mHeadPoints = RequiredInt(inst, kHead, path);
  mTailPoints = RequiredInt(inst, kTail, path);
  mMaxMultiplier = instrument == kBass ? 6 : 4;
}

// The index follows the order of the configs, which is also the order of mPlayers; -1 when the
// track has no user or the user has no config.
int MultiplayerAnalyzer::PlayerOfTrack(int track) const {
  if (!mConfigs) return -1;
  const UserGuid& user = mConfigs->TrackPlayer(track);
  if (user.IsNull()) return -1;
  for (int i = 0; i < mConfigs->NumConfigs(); i++) {
    if (mConfigs->GetUserGuidByIndex(i) == user) return i;
  }
  return -1;
}

int MultiplayerAnalyzer::TrackOf(int player) const {
  return mConfigs ? mConfigs->GetConfig(player).GetCurrentTrack() : -1;
}

// Only separate-parts modes look at the gem's marks, and a gem with no marks is for everyone. That
// path reads mConfigs untested, so a caller needs a valid player, which exists only once configs
// were given.
bool MultiplayerAnalyzer::PlaysGem(int player, const GameGem& gem) const {
  static const Symbol kSeparateParts("separate_parts");
  bool separate = TheGameMode && TheGameMode->IntProperty(kSeparateParts) != 0;
  if (!separate || gem.GetPlayers() == 0) return true;
  return GemPlayableBy(gem.GetPlayers(), mConfigs->GetConfig(player).GetBandSlot());
}

void MultiplayerAnalyzer::AddMultiGem(int track, const GameGem& gem) {
  int p = PlayerOfTrack(track);
  if (p < 0 || size_t(p) >= mPlayers.size() || !PlaysGem(p, gem)) return;
  // The tail pays per beat held. With 25 for a head and 12 for a tail beat, a two-slot chord held
  // two beats stores (25 + 24) * 2 = 98.
  float sustain = gem.IgnoreDuration() ? 0.0f : float(mTailPoints) * float(gem.GetDurationTicks()) / kTicksPerBeat;
  Data& d = mPlayers[size_t(p)];
  // The cap is copied to the player because the next AddTrack overwrites the member.
  d.mMaxMultiplier = mMaxMultiplier;
  d.mGemScores.push_back({gem.GetTick(), (float(mHeadPoints) + sustain) * float(gem.NumSlots())});
}

// The steps add to totals that Configure set to 0, so a second run without Configure would count
// the solos and codas twice.
void MultiplayerAnalyzer::PostLoad() {
  AddGuitarSolos();
  AddGems();
  AddCodas();
}

void MultiplayerAnalyzer::AddGuitarSolos() {
  for (int p = 0; p < int(mPlayers.size()); p++) {
    int track = TrackOf(p);
    GameGemList* gems = mSongData->GetGemList(track);
    if (!gems || !TheSongDB) continue;
    int run = 0;
    for (int i = 0; i < gems->NumGems(); i++) {
      // Another player's gem is passed over before the phrase test, so it neither counts in the
      // solo nor ends the run. The index i still counts the whole track's gems, as IsInPhrase is
      // asked by it.
      if (!PlaysGem(p, gems->GetGem(i))) continue;
      if (TheSongDB->IsInPhrase(kSoloPhrase, track, i)) {
        run++;
      } else if (run > 0) {
        AddSolo(p, run);
        run = 0;
      }
    }
    // A solo that lasts to the final gem has no later gem to close it, so its run is paid here.
    if (run > 0) AddSolo(p, run);
  }
}

void MultiplayerAnalyzer::AddSolo(int player, int notes) {
  static const Symbol kGuitar("guitar");
  int perNote = 0;
  Symbol award;
  // The guitar's award is used for whatever instrument the player has. Without a scoring object
  // perNote stays 0 and the solo adds nothing; the award's name is not used.
  if (TheScoring) TheScoring->GetSoloAward(100, kGuitar, perNote, award);
  mPlayers[size_t(player)].mBonusPoints += float(notes * perNote);
}

void MultiplayerAnalyzer::GetCodaExtents(int player, int& start, int& end) const {
  // With start and end both -1 the range is empty, so the test in AddGems leaves out no gem on its
  // account.
  start = end = -1;
  if (!TheSongDB || TheSongDB->GetCodaStartTick() == -1) return;
  DrumFillInfo* fills = mSongData->GetDrumFillInfo(TrackOf(player));
  if (!fills || fills->Fills().empty()) return;
  start = fills->Fills().back().mStart;
  end = fills->Fills().back().mEnd;
}

void MultiplayerAnalyzer::AddGems() {
  // A hit in the big ending goes to the ending, not to the score (GemPlayer::CodaHit): its gems
  // pay nothing, in the freestyle or before it.
  int coda = TheSongDB ? TheSongDB->GetCodaStartTick() : -1;
  for (int p = 0; p < int(mPlayers.size()); p++) {
    Data& d = mPlayers[size_t(p)];
    int start, end;
    GetCodaExtents(p, start, end);
    int n = 0;
    for (const GemScore& g : d.mGemScores) {
      // A gem left out does not advance n either, so it does not build the streak.
      if ((start <= g.mTick && g.mTick < end) || (coda >= 0 && g.mTick >= coda)) continue;
      n++;
      // n already includes this gem: the 9th gives 9 / 10 + 1 = 1, the 10th gives 2, and a cap of
      // 4 is reached at the 30th. A chord counts once, being one stored score. The count relies on
      // gems having been added in song order.
      int multiplier = std::min(n / 10 + 1, d.mMaxMultiplier);
      d.mMaxPoints += g.mPoints;
      d.mMaxStreakPoints += float(multiplier) * g.mPoints;
    }
  }
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  for (Data& d : mPlayers) std::vector<GemScore>().swap(d.mGemScores);
}

void MultiplayerAnalyzer::AddCodas() {
  static const Symbol kCoda("coda"), kPointRate("point_rate");
  int codaStart = TheSongDB ? TheSongDB->GetCodaStartTick() : -1;
  if (codaStart == -1) return;
  float rate = RequiredFloat(RequiredArray(SystemConfig("scoring"), kCoda, "scoring"), kPointRate, "scoring coda");
  const TempoMap* tempo = mSongData->GetTempoMap();
  for (int p = 0; p < int(mPlayers.size()); p++) {
    DrumFillInfo* fills = mSongData->GetDrumFillInfo(TrackOf(p));
    if (!fills) continue;
    for (const auto& fill : fills->Fills()) {
      if (fill.mStart < codaStart) continue;
      // Both ends go through the tempo map, so tempo changes inside the fill are counted.
      float ms = tempo->TickToTime(float(fill.mEnd)) - tempo->TickToTime(float(fill.mStart));
      // The rate is in points a second: at 150, a fill of 4000 ms adds 600, with no multiplier.
      mPlayers[size_t(p)].mCodaPoints += rate * ms / 1000;
    }
  }
}

const MultiplayerAnalyzer::Data* MultiplayerAnalyzer::Find(const UserGuid& user) const {
  return static_cast<const Data*>(mUsers.Get(user));
}

void MultiplayerAnalyzer::CorrectBasePoints(const UserGuid& user, int maxPoints, int maxStreakPoints, int bonusPoints) {
  Data* d = const_cast<Data*>(Find(user));
  if (!d) return;
  d->mMaxPoints = float(std::max(maxPoints, 0));
  d->mMaxStreakPoints = float(std::max(maxStreakPoints, 0));
  d->mBonusPoints = float(std::max(bonusPoints, 0));
  // GetBonusPoints adds the coda to the bonus, so a coda left here would be counted twice.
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
    // Seats are matched by band slot, not by config order, and players in other slots are ignored.
    // Indexing mPlayers by config needs the list to be no longer than it was in Configure.
    if (slot == 0 || slot == 1) bySlot[slot] = &mPlayers[size_t(i)];
  }
  // Balancing against an empty seat would take half of the other player's points.
  if (!bySlot[0] || !bySlot[1]) return 1.0f;
  float a = bySlot[0]->mMaxStreakPoints + bySlot[0]->mBonusPoints;
  float b = bySlot[1]->mMaxStreakPoints + bySlot[1]->mBonusPoints;
  // Totals of 60000 and 40000 give 1.5. The coda is left out of both, unlike in TotalBasePoints,
  // and the zero test avoids a factor of 0 as well as a division by 0.
  return a == 0 || b == 0 ? 1.0f : a / b;
}

int MultiplayerAnalyzer::TotalBasePoints() const {
  int total = 0;
  // Each player's sum is cut to a whole number before it is added, so 10.6 and 10.6 make 20.
  for (const Data& d : mPlayers) total += int(d.mMaxStreakPoints + d.mBonusPoints + d.mCodaPoints);
  return total;
}
