// Player: band energy, its broadcast, its drain while deployed, and deploying it (which saves
// failed bandmates first).
#include <algorithm>

#include "audio/Synth.h"
#include "bandobjects/BandTrack.h"
#include "bandobjects/TqCrowdAudio.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/Zora.h"
#include "math/TimeConversion.h"
#include "render/Dir.h"
#include "script/DataArray.h"
#include "songdata/SongDB.h"
#include "track/Track.h"
#include "util/MakeString.h"

namespace {
bool EnergyStarPowerOn() { return TheGameMode && TheGameMode->EnableStarPower(); }
bool Tutorial() { return TheGameMode && TheGameMode->IsTutorial(); }
}  // namespace

bool Player::CanDeployStarPower() const {
  return mEnergy >= mParams.mDeployThreshold && !mDeploying && EnergyStarPowerOn();
}

void Player::SetEnergy(float energy) {
  static const Symbol kSetEnergy("set_energy");
  if (TheSongDBServices.noSurge && TheSongDBServices.noSurge()) return;
  if (mNet || !EnergyStarPowerOn()) return;
  float old = mEnergy;
  SetEnergyAutomatically(energy);
  if (mEnergy > old || mPollMs - mLastEnergySendMs >= 100 || mEnergy == 0.0f) {
    SendToSelf("send_update_energy");
    mLastEnergySendMs = mPollMs;
  }
  if (Tutorial()) HandleType(Message(kSetEnergy, energy));
}

// The HUD's meter follows every change, whoever makes it (a net update, a drain, a deploy).
void Player::SetEnergyAutomatically(float energy) {
  static const Symbol kDeploying("deploying"), kReady("ready"), kNone("none");
  static Message sEnergy("set_energy", 0.0f, kNone, kNone);
  const bool could = CanDeployStarPower();
  mEnergy = energy;
  const bool can = CanDeployStarPower();
  // A drummer deploys through a fill: the fills open as the energy becomes deployable and close
  // while it is not. The big ending's fills stay open whatever the energy does. This is play, not
  // display: it holds whatever the HUD has to show it on.
  if (mTrackType == kTrackDrum && !mInCoda) {
    if (can && !could) EnableDrumFills(true);
    if (!can) EnableDrumFills(false);
  }
  BandTrack* hud = GetBandTrack();
  if (RndDir* meter = hud ? hud->StarPowerMeter() : nullptr) {
    sEnergy.Arg(0) = DataNode(energy);
    sEnergy.Arg(1) = DataNode(mDeploying ? kDeploying : can ? kReady : kNone);
    sEnergy.Arg(2) = DataNode(mUser ? mUser->GetTrackSym() : kNone);
    meter->Handle(sEnergy, false);
  }
  if (can != could && mUser && mUser->GetTrack()) mUser->GetTrack()->SetCanDeploy(can);
}

void Player::SetEnergyFromNet(float energy, bool remoteDeploying) {
  SetEnergyAutomatically(energy);
  if (mDeploying && !remoteDeploying) StopDeployingBandEnergy(false);
}

void Player::AddEnergy(float energy) { SetEnergy(std::min(mEnergy + energy, 1.0f)); }

void Player::SubtractEnergy(float energy) { SetEnergy(std::max(mEnergy - energy, 0.0f)); }

void Player::UpdateEnergy(const SongPos& pos) {
  if (!EnergyStarPowerOn() || !mDeploying) return;
  if (ShouldDrainEnergy()) {
    float beats = TickToBeat(TruncateTick(pos.GetTotalTick())) - TickToBeat(TruncateTick(mSongPos.GetTotalTick()));
    // A jump back in the song does not give the energy back.
    SubtractEnergy(std::max(beats, 0.0f) * mParams.mDrainPerBeat);
  }
  if (mEnergy == 0.0f) StopDeployingBandEnergy(false);
}

bool Player::ShouldDrainEnergy() const {
  if (!TheGameMode || !TheGameMode->SeparateParts()) return true;
  int slot = GetSlot();
  if (slot == -1) return false;
  return TheSongDB && TheSongDB->IsActive(mPollMs, mTrack, slot);
}

bool Player::DeployBandEnergyIfPossible() {
  static const Symbol kSendDeploy("send_deploy");
  if (mNet || !EnergyStarPowerOn()) return false;
  if (mEnabledState != kPlayerEnabled || mReachedEnd) return false;
  if (mBand && mBand->MainPerformer()->IsGameOver()) return false;
  if (mDeploying && !(mBand && mBand->AnyoneSaveable())) return false;
  if (mEnergy < mParams.mDeployThreshold) {
    mStats.mFailedDeploy = true;
    return false;
  }
  int saved = LocalDeployBandEnergy();
  mPendingSaves = saved;
  mSavedTotal += saved;
  HandleType(Message(kSendDeploy, saved));
  return true;
}

int Player::LocalDeployBandEnergy() {
  int saved = mBand ? mBand->DeployBandEnergy(mUser) : 0;
  mStats.mSavedCount += saved;
  mStats.mDeployCount++;
  PerformDeployBandEnergy(saved, true);
  return saved;
}

void Player::PerformDeployBandEnergy(int saved, bool local) {
  if (!local && mBand) mBand->DeployBandEnergy(mUser);
  if (saved == 0) {
    mDeploying = true;
    if (mBand) mBand->UpdateBonusLevel(mPollMs);
    Deploy();
  } else {
    SubtractEnergy(mParams.mSaveEnergy);
  }
}

void Player::Deploy() {
  static const Symbol kDeploy("deploy");
  if (TheSynth && mUser) TheSynth->Play(MakeString("rp_deployed_%s.cue", mUser->GetTrackSym()));
  // A drummer deploys through a fill, which the deployment closes until the coda.
  if (mTrackType == kTrackDrum && !mInCoda) EnableDrumFills(false);
  if (Tutorial()) HandleType(Message(kDeploy));
  mDeployCount++;
  if (TheTqCrowdAudio) TheTqCrowdAudio->OnDeploy(true);
}

void Player::StopDeployingBandEnergy(bool silent) {
  // The crowd counts deploys: only one that was running ends.
  if (mDeploying && TheTqCrowdAudio) TheTqCrowdAudio->OnDeploy(false);
  mDeploying = false;
  if (mBand) mBand->UpdateBonusLevel(mPollMs);
  if (!silent && TheSynth && mUser) TheSynth->Play(MakeString("rp_depleted_%s.cue", mUser->GetTrackSym()));
  SetEnergyAutomatically(mEnergy);
  if (CanDeployStarPower() && mTrackType == kTrackDrum) EnableDrumFills(true);
}
