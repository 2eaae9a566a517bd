// Zora: the band's players, its bonus level, the ending and its script messages.
#include "gameplay/Zora.h"

#include <algorithm>

#include "bandobjects/BandTrack.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/CommonPhraseCapturer.h"
#include "gameplay/ConfigKeys.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/Player.h"
#include "gameplay/VocalPlayer.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "songdata/SongDB.h"
#include "track/TrackPanel.h"

// Runs one band through a song. Each Poll advances the players, then the band performer, then
// tests whether the ending can be settled, and last recounts the deploying players, whose number
// picks the shared multiplier from the scoring bonuses. Gem results for the ending come in through
// DealWithCodaGem, which marks the player and, on a miss, the whole band; CheckCoda reads those
// marks and settles the ending once, until Restart. The band owns its players, performer and
// capturer, and the performer must exist before AddPlayer, which takes its lose level.
Zora::Zora(bool headToHead, int index)
    : mBonuses(RequiredArray(SystemConfig("scoring"), Symbol("bonuses"), "scoring")), mHeadToHead(headToHead) {
  if (mBonuses) mBonuses->AddRef();
  SetName(MakeString("band_%d", index), ObjectDir::sMainDir);
  mBandPerformer = new BandPerformer(this, nullptr);
  mCapturer = new CommonPhraseCapturer;
}

Zora::~Zora() {
  for (Player* p : mPlayers) {
    // The user may have been given another player since, so the link is cleared just when it still
    // points at the one being deleted.
    if (p->GetUser() && p->GetUser()->GetPlayer() == p) p->GetUser()->SetPlayer(nullptr);
    delete p;
  }
  delete mBandPerformer;
  delete mCapturer;
  if (mBonuses) mBonuses->Release();
}

Zora::Zora(bool headToHead, int index, BandUser* user, BeatMaster* clock) : Zora(headToHead, index) {
  std::vector<BandUser*> users;
  if (TheBandUserMgr) TheBandUserMgr->GetParticipatingBandUsers(users);
  for (BandUser* u : users) {
    if (headToHead && u != user) continue;
    if (Player* p = NewPlayer(clock, u)) AddPlayer(p, false);
  }
  // A second pass, so that mPlayers is already complete when the first ConfigureBehavior runs.
  for (Player* p : mPlayers) p->ConfigureBehavior();
}

Player* Zora::NewPlayer(BeatMaster* clock, BandUser* user) {
  // Without a game configuration the player gets track 0, and a vocal player gets one singer.
  int track = TheGameConfig ? TheGameConfig->GetTrackNum(user->GetUserGuid()) : 0;
  if (user->GetTrackType() == kTrackVocals) {
    int singers = 1;
    if (!(TheGameMode && TheGameMode->InMode(Symbol("h2h"))) && TheGameConfig) {
      singers = TheGameConfig->GetTrackConfigs()->NumSingers();
    }
    return new VocalPlayer(user, clock, this, track, mBandPerformer, singers);
  }
  return new GemPlayer(user, clock, this, track, mBandPerformer);
}

void Zora::AddPlayer(Player* player, bool configure) {
  if (BandUser* u = player->GetUser()) {
    player->SetName(MakeString("player_%s", u->UserName()), ObjectDir::sMainDir);
    u->SetPlayer(player);
  }
  mPlayers.push_back(player);
  player->GetCrowd()->SetLoseLevel(mBandPerformer->GetCrowd()->GetLoseLevel());
  if (configure) player->ConfigureBehavior();
}

bool Zora::HasPlayer(const Player* player) const {
  return std::find(mPlayers.begin(), mPlayers.end(), player) != mPlayers.end();
}

int Zora::GetLongestStreak() const {
  int longest = mLongestStreak;
  for (Player* p : mPlayers) longest = std::max(longest, p->GetLongestStreak());
  return longest;
}

void Zora::ForceStars(int stars) {
  for (Player* p : mPlayers) p->ForceStars(stars);
}

int Zora::GetInstrumentBitfield() const {
  int mask = 0;
  // Track types 0 and 3 give 1 | 8 = 9; two players of one type share a bit.
  for (Player* p : mPlayers) mask |= 1 << p->GetTrackType();
  return mask;
}

void Zora::Poll(float songMs, const SongPos& pos) {
  for (Player* p : mPlayers) p->Poll(songMs, pos);
  mBandPerformer->Poll(songMs, pos);
  CheckCoda(pos);
  UpdateBonusLevel(songMs);
}

// The score, stars and streak carried from earlier songs are kept. The players restart before the
// closing recount, so that it sees their new state and replaces the deploying count left from the
// run before.
void Zora::Restart() {
  for (Player* p : mPlayers) p->Restart();
  mBandPerformer->Restart();
  mBestBandMultiplier = 1;
  mLongestBonusMs = 0;
  mBonusStartMs = 0;
  mCodaSettled = false;
  mCodaState = kCodaUndecided;
  mCapturer->Reset();
  UpdateBonusLevel(0);
}

void Zora::SetMultiplierActive(bool on) {
  mMultiplierActive = on;
  if (!on) {
    mBestBandMultiplier = 1;
    mLongestBonusMs = 0;
    mBonusStartMs = 0;
  }
  for (Player* p : mPlayers) p->SetMultiplierActive(on);
  mBandPerformer->SetMultiplierActive(on);
}

void Zora::SetCrowdMeterActive(bool on) {
  for (Player* p : mPlayers) p->SetCrowdMeterActive(on);
  mBandPerformer->SetCrowdMeterActive(on);
}

int Zora::BonusEntry(DataArray* list, const char* key, int n, int fallback) const {
  // The list has its key as element 0 and an array of values as element 1, indexed by the number
  // of deploying players. With (multiplier (1 2 4)), n = 2 gives 4, while n = 3 is past the end
  // and gives the fallback. A null list is accepted.
  DataArray* values = list && list->Size() > 1 && list->Type(1) == kDataArray ? list->Array(1) : nullptr;
  if (!values || n < 0 || n >= values->Size()) {
    TheDebug.Notify(kNoticeGame, "scoring bonuses %s has no entry for %d players deploying%s", key, n,
                    DataWhere(list ? list : mBonuses));
    return fallback;
  }
  return values->Int(n);
}

int Zora::EnergyCrowdBoost() const {
  static const Symbol kCrowdBoost("crowd_boost");
  // Uses the count stored by the last UpdateBonusLevel and does not ask the players again.
  return BonusEntry(RequiredArray(mBonuses, kCrowdBoost, "scoring bonuses"), "crowd_boost", mPlayersDeploying, 0);
}

void Zora::UpdateBonusLevel(float songMs) {
  static const Symbol kMultiplier("multiplier"), kMaxBonus("max_bonus");
  if (!mMultiplierActive) return;
  int n = 0;
  for (Player* p : mPlayers) n += p->IsDeployingBandEnergy();
  // The bonuses are looked up just when the count changes, which also keeps a missing entry from
  // being reported on each frame.
  if (n != mPlayersDeploying) {
    // Must come before the stored count is overwritten: a period starts when the count leaves 0,
    // and a player joining later does not restart it. One deploying from 1000 ms, another from
    // 3000, the last still at 6000, make one period of 5000 ms.
    if (mPlayersDeploying == 0) mBonusStartMs = songMs;
    mPlayersDeploying = n;
    mBandMultiplier = BonusEntry(RequiredArray(mBonuses, kMultiplier, "scoring bonuses"), "multiplier", n, 1);
    mBestBandMultiplier = std::max(mBestBandMultiplier, mBandMultiplier);
    RequiredArray(mBonuses, kMaxBonus, "scoring bonuses");
  }
  if (n > 0) mLongestBonusMs = std::max(mLongestBonusMs, songMs - mBonusStartMs);
}

bool Zora::AnyoneSaveable() const {
  if (mBandPerformer->HasLost()) return false;
  for (Player* p : mPlayers) {
    if (p->Saveable()) return true;
  }
  return false;
}

// Does not ask whether the band has lost, as AnyoneSaveable does; a caller to whom that matters
// must ask first.
int Zora::DeployBandEnergy(BandUser* deployer) {
  int saved = 0;
  for (Player* p : mPlayers) {
    if (p->Saveable()) {
      p->Save(deployer);
      saved++;
    }
  }
  return saved;
}

// ---- The ending ------------------------------------------------------------------------------

void Zora::CheckCoda(const SongPos& pos) {
  // A singer playing alone has no ending to settle here.
  if (mPlayers.size() == 1 && mPlayers[0]->GetTrackType() == kTrackVocals) return;
  int tick = TruncateTick(pos.GetTotalTick());
  int coda = TheSongDB ? TheSongDB->GetCodaStartTick() : -1;
  // A start tick of 0 or less means no ending. With the start at 9600 and the last gem at 10080,
  // ticks up to 10079 return here and 10080 goes on.
  if (mCodaSettled || coda <= 0 || tick <= coda || !IsEndOfCoda(tick)) return;
  // A singer who has not finished the ending by its end has blown it; only the first is asked.
  for (Player* p : mPlayers) {
    if (p->GetTrackType() != kTrackVocals) continue;
    // For a singer on another console BlowCoda does nothing; the loop below then holds the ending
    // open until the relayed result has been applied.
    if (!HasResolvedCoda(p)) BlowCoda(p);
    break;
  }
  for (Player* p : mPlayers) {
    // Returning with mCodaSettled still false makes the next Poll try again.
    if (!HasResolvedCoda(p)) return;
  }
  // A blown ending skips the win but still goes on to CodaEnd and is settled.
  if (EveryoneFinishedCoda()) WinCoda();
  if (TheGameMode && TheGameMode->HasTrack()) {
    if (TrackPanelDirBase* dir = GetTrackPanelDir()) dir->CodaEnd();
  }
  mCodaSettled = true;
}

bool Zora::IsEndOfCoda(int tick) const {
  if (mCodaSettled) return false;
  for (Player* p : mPlayers) {
    int n = TheSongDB ? TheSongDB->GetTotalGems(p->GetTrackNum()) : 0;
    // A track without gems holds nothing back, and a null song database gives n = 0, so it is not
    // dereferenced here.
    if (n > 0 && tick < TheSongDB->GetGem(p->GetTrackNum(), n - 1).GetTick()) return false;
  }
  return true;
}

void Zora::DealWithCodaGem(Player* player, int gem, bool hit, bool allCodaGemsHit) {
  if (!hit) {
    BlowCoda(player);
  } else if (allCodaGemsHit) {
    FinishedCoda(player);
  }
}

// A remote player is left to its own console. For a local one the result is applied first and then
// sent on through the player.
void Zora::BlowCoda(Player* player) {
  static const Symbol kSendBlowCoda("send_blow_coda");
  if (player->IsNet()) return;
  LocalBlowCoda(player);
  player->Handle(Message(kSendBlowCoda), true);
}

void Zora::LocalBlowCoda(Player* player) {
  static const Symbol kCodaBlownMsg("coda_blown");
  // Repeated misses by one player are ignored, but a first miss by another player runs all of this
  // again, with that player as the one at fault.
  if (player->mBlewCoda) return;
  if (TheGamePanel) TheGamePanel->Handle(Message(kCodaBlownMsg), false);
  for (Player* q : mPlayers) {
    if (BandTrack* track = q->GetBandTrack()) track->CodaFail(q == player);
    // Everyone loses the coda points, not just the player who missed.
    q->ResetCodaPoints();
    if (TheGameMode && TheGameMode->IsTutorial()) q->Handle(Message(kCodaBlownMsg), false);
  }
  // The others are not marked: each must still finish or miss before CheckCoda can settle,
  // although the band's state is already blown.
  player->mBlewCoda = true;
  mCodaState = kCodaBlown;
}

void Zora::FinishedCoda(Player* player) {
  static const Symbol kSendHitLastCodaGem("send_hit_last_coda_gem");
  if (player->IsNet()) return;
  LocalFinishedCoda(player);
  player->Handle(Message(kSendHitLastCodaGem, player->GetCodaPoints()), true);
}

void Zora::LocalFinishedCoda(Player* player) {
  // A player who has missed can no longer finish.
  if (player->mBlewCoda) return;
  player->mFinishedCoda = true;
  if (TheGameMode && TheGameMode->HasTrack()) {
    if (TrackPanel* panel = GetTrackPanel()) panel->UnisonPlayerSuccess(player);
  }
}

// Nothing here guards against adding the points twice; CheckCoda calls it once because it marks
// the ending settled right after.
void Zora::WinCoda() {
  static const Symbol kCodaSuccess("coda_success");
  if (TheGamePanel) TheGamePanel->Handle(Message(kCodaSuccess), false);
  for (Player* p : mPlayers) {
    if (BandTrack* track = p->GetBandTrack()) track->CodaSuccess();
    p->AddCodaPoints();
    if (TheGameMode && TheGameMode->IsTutorial()) p->Handle(Message(kCodaSuccess), false);
  }
  mCodaState = kCodaWon;
}

// A player whose ending plays itself counts as finished from the start, so it cannot hold up the
// band.
bool Zora::HasFinishedCoda(const Player* player) const { return player->AutoplaysCoda() || player->mFinishedCoda; }

bool Zora::HasBlownCoda(const Player* player) const { return player->mBlewCoda; }

bool Zora::EveryoneFinishedCoda() const {
  // Needed because the player loop alone could pass: a player who had finished before another's
  // miss keeps its mark.
  if (mCodaState == kCodaBlown) return false;
  for (Player* p : mPlayers) {
    if (!HasFinishedCoda(p)) return false;
  }
  return true;
}

// The first script argument is element 2 of the message. In active_player the unsigned cast turns
// a negative index into a huge one, so a single comparison rejects both ends and answers null.
BEGIN_HANDLERS(Zora)
  HANDLE_EXPR(band_performer, static_cast<Cvn::Object*>(mBandPerformer))
  HANDLE_EXPR(num_active_players, NumActivePlayers())
  HANDLE_EXPR(active_player, unsigned(_msg->Int(2)) < mPlayers.size()
                                 ? static_cast<Cvn::Object*>(mPlayers[size_t(_msg->Int(2))])
                                 : static_cast<Cvn::Object*>(nullptr))
  HANDLE_EXPR(main_performer, static_cast<Cvn::Object*>(mBandPerformer))
  HANDLE_EXPR(get_multiplier_active, int(mMultiplierActive))
  HANDLE_ACTION(set_multiplier_active, SetMultiplierActive(_msg->Int(2) != 0))
  HANDLE_ACTION(set_crowd_meter_active, SetCrowdMeterActive(_msg->Int(2) != 0))
  HANDLE_EXPR(multiplier, mBandMultiplier)
  HANDLE_EXPR(max_multiplier, mBestBandMultiplier)
  HANDLE_EXPR(longest_multiplier_ms, mLongestBonusMs)
  HANDLE_EXPR(longest_streak, GetLongestStreak())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Zora)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
