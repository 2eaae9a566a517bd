// BandTrack: the intro, failing, saving and re-enabling a player, and the stored block.
#include "bandobjects/BandTrack.h"

#include "bandobjects/MeterUtl.h"
#include "bandobjects/StreakMeter.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "render/Dir.h"
#include "render/EventTrigger.h"
#include "script/MessageTask.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "util/BinStream.h"

namespace {
// Revision 0 kept the star-power and streak meters after the intro card; revision 1 writes them
// ahead of it. A change to the layout needs a new number here and a matching branch in LoadTrack.
const int kBandTrackRev = 1;
}

// ---- The intro ----------------------------------------------------------------------------------

void BandTrack::PlayIntro() {
  // A player who failed at the start gets no intro card and is disabled straight away. One who has
  // disconnected gets the card's message first and is disabled after it.
  if (mParent && mParent->FailedAtStart()) {
    DisablePlayer(0);
  } else if (mPlayerIntro && mParent && !mParent->InGameMode(Symbol("practice"))) {
    static Message sIntro("intro"), sIntroRemote("intro_remote");
    SendHandle(mPlayerIntro, mSimulatedNet || mParent->HasNetPlayer() ? sIntroRemote : sIntro);
    if (mParent->PlayerDisconnected()) DisablePlayer(0);
  }
  // Runs in practice and after a disable as well, so the HUD is refreshed whichever branch was
  // taken.
  if (mParent) {
    mParent->RefreshPlayerHUD();
    mParent->SetPlayingIntro(1000);
  }
  mIntroPlayed = true;
}

void BandTrack::SetNetTalking(bool talking) {
  static Message sTalk("talk"), sTalkStop("talk_stop");
  if (mPlayerIntro) SendType(mPlayerIntro, talking ? sTalk : sTalkStop);
}

// ---- Failing, saving and re-enabling ------------------------------------------------------------

// A replaced pending task is cancelled: left running, a disable, enable and disable within the
// delay would deliver its message twice.
void BandTrack::DisablePlayer(int n) {
  const bool disconnected = mParent && mParent->PlayerDisconnected();
  // The player had already failed and has now dropped out too. The display is cleared and the
  // disconnected message follows with no delay, replacing any such message still waiting.
  if (mDisabled && disconnected && mFailedFeedback) {
    static Message sReset("reset");
    static Message sDisconnected("disconnected");
    SendType(mFailedFeedback, sReset);
    CancelTask(mDisconnectTask);
    MessageTask* task = new MessageTask(mFailedFeedback, sDisconnected);
    mDisconnectTask = task;
    TheTaskMgr.Start(task, kTaskSeconds, 0);
  }
  // A second failure stops here, so the triggers and the panel call are not repeated. A disconnect
  // or a failure at the start goes on.
  if (mDisabled && !disconnected && !(mParent && mParent->FailedAtStart())) return;
  Fire("bfb_failed.trig");
  static Message sReset("reset");
  if (mPlayerFeedback) SendType(mPlayerFeedback, sReset);
  // Hides the popup before the rest of the track is told that the player is out.
  ResetPopup();
  mDisabled = true;
  if (mParent) mParent->SetGemsEnabled(-1);
  if (TrackPanelDirBase* panel = MyTrackPanelDir()) {
    panel->DisablePlayer(mInstrument, mParent && mParent->PlayerDisconnectedAtStart());
  }
  RndDir* dir = ThisDir();
  // Without a directory there is nothing to receive the delayed message, but the track is already
  // marked as disabled by now.
  if (!dir) return;
  static Message sFailed("failed_task", 0, 0);
  // Arg(0) and Arg(1) arrive as nodes 2 and 3 of the message, which is where the failed_task
  // handler reads them.
  sFailed.Arg(0) = DataNode(int(disconnected));
  sFailed.Arg(1) = DataNode(n);
  CancelTask(mFailedTask);
  MessageTask* task = new MessageTask(dir, sFailed);
  mFailedTask = task;
  // The message comes back to this track after one second and runs FailedTask. SavePlayer and
  // EnablePlayer cancel it within that time, so a quick rescue never shows the failure.
  TheTaskMgr.Start(task, kTaskSeconds, 1.0f);
}

void BandTrack::FailedTask(bool disconnected, int n) {
  if (!mFailedFeedback) return;
  static const Symbol kVocals("vocals");
  // The icon is shown only for a local player who is not on vocals. SavePlayer hides it under the
  // same conditions, so the two tests must stay alike.
  if (mPlayerIntro && mInstrument != kVocals && mParent && mParent->HasLocalPlayer()) {
    static Message sIconShow("icon_show");
    SendHandle(mPlayerIntro, sIconShow);
  }
  if (disconnected) {
    static Message sDisconnected("disconnected");
    SendHandle(mFailedFeedback, sDisconnected);
  } else {
    static Message sFailed("failed", 0);
    sFailed.Arg(0) = DataNode(n);
    SendHandle(mFailedFeedback, sFailed);
  }
}

// Plays the rescue and turns the player's gems and the panel's track back on. mDisabled stays set,
// so EnablePlayer still has work to do when it is called afterwards.
void BandTrack::SavePlayer() {
  if (!mDisabled) return;
  CancelTask(mFailedTask);
  Fire("bfb_saved.trig");
  if (mFailedFeedback) {
    static const Symbol kVocals("vocals");
    if (mParent && mParent->HasLocalPlayer() && mInstrument != kVocals && mPlayerIntro) {
      static Message sIconHide("icon_hide");
      SendHandle(mPlayerIntro, sIconHide);
    }
    static Message sSaved("saved");
    SendHandle(mFailedFeedback, sSaved);
  }
  if (mParent) mParent->SetGemsEnabledByPlayer();
  if (TrackPanelDirBase* panel = MyTrackPanelDir()) panel->EnablePlayer(mInstrument);
}

void BandTrack::EnablePlayer() {
  if (!mDisabled) return;
  CancelTask(mFailedTask);
  Fire("bfb_reset.trig");
  // This is where the disabled state ends; until then a further plain failure is ignored by
  // DisablePlayer.
  mDisabled = false;
  if (TrackPanelDirBase* panel = MyTrackPanelDir()) panel->EnablePlayer(mInstrument);
}

void BandTrack::PlayerDisabled() {
  if (mParent) mParent->DTSPopup(true);
}

void BandTrack::PlayerSaved() {
  if (mParent) mParent->DTSPopup(false);
}

// ---- The stored block ---------------------------------------------------------------------------

void BandTrack::SaveTrack(BinStream& s, bool proxy, bool vocal) {
  // LoadTrack must read the fields in exactly this order under the same proxy and vocal
  // conditions. A vocal proxy stores only the revision, the network flag and the instrument.
  s << int32_t(kBandTrackRev) << uint8_t(mSimulatedNet) << mInstrument;
  if (!proxy) s << mStarPowerMeter << mStreakMeter;
  if (!proxy || !vocal) s << mPlayerIntro << mPopupObject << mPlayerFeedback << mFailedFeedback;
  if (!proxy) s << mRetractTrig << mResetTrig << mDeployTrig << mStopDeployTrig << mIntroTrig;
}

void BandTrack::LoadTrack(BinStream& s, bool proxy, bool proxyFromDisk, bool vocal) {
  int32_t word = 0;
  s >> word;
  // Only the low 16 bits are the revision: 0x00010001 gives 1.
  const int rev = int(word & 0xFFFF);
  if (!MeterRevOk(s, ThisDir(), "BandTrack", rev, 0, kBandTrackRev)) {
    return;
  }
  uint8_t simulated = 0;
  Symbol instrument;
  // Both values are read even when they are not used, since the references after them depend on
  // the stream's position.
  s >> simulated >> instrument;
  // An instance read from its own file keeps the values its owner gave it.
  if (!proxyFromDisk) {
    mSimulatedNet = simulated != 0;
    mInstrument = instrument;
  }
  if (rev >= 1 && !proxy) s >> mStarPowerMeter >> mStreakMeter;
  if (!proxy || !vocal) {
    s >> mPlayerIntro;
    // Revision 0 has the two meters at this point, and also for a proxy that is not vocal.
    if (rev < 1) s >> mStarPowerMeter >> mStreakMeter;
    s >> mPopupObject >> mPlayerFeedback >> mFailedFeedback;
  }
  if (!proxy) s >> mRetractTrig >> mResetTrig >> mDeployTrig >> mStopDeployTrig >> mIntroTrig;
}

// Copies the setup and the disabled flag, and refers to the same display objects as the other
// track. The parent, pending tasks, streak, surge and popup state stay this track's own.
void BandTrack::CopyTrack(const BandTrack* other) {
  if (!other) return;
  mDisabled = other->mDisabled;
  mSimulatedNet = other->mSimulatedNet;
  mInstrument = other->mInstrument;
  mPlayerIntro = other->mPlayerIntro.Ptr();
  mStarPowerMeter = other->mStarPowerMeter.Ptr();
  mStreakMeter = other->mStreakMeter.Ptr();
  mPopupObject = other->mPopupObject.Ptr();
  mPlayerFeedback = other->mPlayerFeedback.Ptr();
  mFailedFeedback = other->mFailedFeedback.Ptr();
  mRetractTrig = other->mRetractTrig.Ptr();
  mResetTrig = other->mResetTrig.Ptr();
  mDeployTrig = other->mDeployTrig.Ptr();
  mStopDeployTrig = other->mStopDeployTrig.Ptr();
  mIntroTrig = other->mIntroTrig.Ptr();
}
