// BandTrack: reset, streaks, surge, the crowd meter, the coda, solos and the script side.
#include "bandobjects/BandTrack.h"

#include <cctype>

#include "bandobjects/BandCrowdMeter.h"
#include "bandobjects/CrowdMeterIcon.h"
#include "bandobjects/EndingBonus.h"
#include "bandobjects/StreakMeter.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "render/Dir.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/UILabel.h"

namespace {
// A meter shows the players' icons once one of them is in its scene.
bool BandTrackHasIcons(const BandCrowdMeter* meter) {
  // A slot in the meter's icon list may hold null, so each one is tested. An empty list, or one
  // with nothing but nulls, counts as having no icons.
  for (CrowdMeterIcon* icon : meter->Icons()) {
    if (icon) return true;
  }
  return false;
}

// "solo_percent.lbl" of the feedback display shows the percentage through "me_percent_format".
void BandTrackShowPercent(RndDir* feedback, int percent) {
  // One array serves every track and every call. Node 0, the format's token, is set once on the
  // first call, and only node 1, the number, changes afterwards.
  static DataArray* sFmt = nullptr;
  if (!sFmt) {
    sFmt = new DataArray(2);
    sFmt->Node(0) = Symbol("me_percent_format");
  }
  sFmt->Node(1) = percent;
  if (UILabel* l = feedback->Find<UILabel>("solo_percent.lbl", false)) l->SetTokenFmt(sFmt);
}
}  // namespace

// The references belong to owner, the derived directory, except mPulseGroup, which belongs to this
// object. The multiplier limit of 4 is the same one that Reset puts back.
BandTrack::BandTrack(Cvn::Object* owner)
    : mDisabled(false),
      mSimulatedNet(false),
      mMaxMultiplier(4),
      mSuperStreak(false),
      mNoSurge(false),
      mCrowdWarning(false),
      mIntroPlayed(false),
      mPerformanceMode(false),
      mPlayerIntro(owner),
      mStarPowerMeter(owner),
      mStreakMeter(owner),
      mPopupObject(owner),
      mPlayerFeedback(owner),
      mFailedFeedback(owner),
      mPopupShowing(false),
      mParent(owner),
      mOwnDir(owner),
      mRetractTrig(owner),
      mResetTrig(owner),
      mDeployTrig(owner),
      mStopDeployTrig(owner),
      mIntroTrig(owner),
      mDisconnectTask(owner),
      mFailedTask(owner),
      mPulseGroup(this),
      mGameMode(owner) {}

// Both tasks are started on the task manager and could still be waiting when the track goes, so
// they are cancelled rather than left to deliver for a track that no longer exists.
BandTrack::~BandTrack() {
  CancelTask(mFailedTask);
  CancelTask(mDisconnectTask);
}

void BandTrack::SetPulseGroup(RndGroup* group) { mPulseGroup = group; }

void BandTrack::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

// ---- Helpers ------------------------------------------------------------------------------------

void BandTrack::CancelTask(ObjPtr<Task>& ref) {
  // The reference is cleared before anything else, so on both ways out the track has forgotten the
  // task, whether it is deleted here or left to finish by itself.
  Task* task = ref;
  ref = nullptr;
  if (!task) return;
  // The task may be on any unit's timeline, so all of them are checked. Deleting a task from
  // inside its own message would destroy it while its poll is still on the stack.
  for (int u = 0; u < kNumTaskUnits; u++) {
    TaskTimeline* line = TheTaskMgr.Timeline(TaskUnits(u));
    // A task delivering its message right now ends itself when its poll returns.
    if (line && line->mCurrentTask == task) return;
  }
  delete task;
}

// A null target is accepted here and in SendHandle, so optional displays can be passed without a
// check.
void BandTrack::SendType(Cvn::Object* to, DataArray* msg) {
  if (to) to->HandleType(msg);
}

void BandTrack::SendHandle(Cvn::Object* to, DataArray* msg) {
  if (to) to->Handle(msg, true);
}

void BandTrack::FireIn(ObjectDir* dir, const char* name) {
  if (!dir) dir = ThisDir();
  if (!dir) return;
  if (EventTrigger* t = dir->Find<EventTrigger>(name, false)) t->Trigger();
}

// The panel is the directory that holds this track's directory. The result is null when there is
// no track directory or its holder is of another type, so callers test it before use.
TrackPanelDirBase* BandTrack::MyTrackPanelDir() {
  RndDir* dir = ThisDir();
  return dir ? dynamic_cast<TrackPanelDirBase*>(dir->Dir()) : nullptr;
}

const char* BandTrack::ThisName() const {
  // mOwnDir is filled by Init. Before that the name comes from ThisDir, and with neither the
  // result is an empty string, not null.
  const Cvn::Object* dir = mOwnDir ? static_cast<const Cvn::Object*>(mOwnDir.Ptr()) : ThisDir();
  return dir ? dir->Name() : "";
}

bool BandTrack::HasNetPlayer() const { return mParent && mParent->HasNetPlayer(); }

bool BandTrack::HasLocalPlayer() const { return mParent && mParent->HasLocalPlayer(); }

int BandTrack::GetPlayerDifficulty() const { return mParent ? mParent->GetPlayerDifficulty() : 0; }

String BandTrack::UserName() const { return mParent ? mParent->UserName() : String(); }

String BandTrack::GetTrackIcon() const { return mParent ? mParent->GetTrackIcon() : String("G"); }

// ---- Reset --------------------------------------------------------------------------------------

void BandTrack::Init(Cvn::Object* track) {
  // A null track leaves the present parent in place, whereas an object that is not a track
  // replaces it with null. The parent has to be bound before Reset, which asks it about the
  // player, the icon and the game.
  if (track) mParent = dynamic_cast<TrackInterface*>(track);
  if (!mOwnDir) mOwnDir = ThisDir();
  Reset();
}

// Brings each display that exists back to its starting state. The order matters in places:
// StopDeploy can write the parent's band multiplier to the streak meter, and the popup is hidden
// before its help setting is refreshed. TrackReset is the hook for derived tracks and runs after
// the reset trigger.
void BandTrack::Reset() {
  static Message sReset("reset");
  if (mStarPowerMeter) {
    SendType(mStarPowerMeter, sReset);
    // The meter is only ever turned on here, not off. With no player, or once SetNoSurge has been
    // called, its visibility is left as it was.
    if (mParent && mParent->HasPlayer() && !mNoSurge) mStarPowerMeter->SetShowing(true);
    if (mParent) mParent->SetCanDeploy(false);
  }
  if (mStreakMeter) {
    mStreakMeter->Reset();
    if (mParent && mParent->HasPlayer()) {
      mStreakMeter->SetShowing(true);
      SetMaxMultiplier(4);
    }
  }
  if (mPlayerFeedback) SendType(mPlayerFeedback, sReset);
  if (mFailedFeedback) {
    SendType(mFailedFeedback, sReset);
    static const Symbol kNoSaving("no_saving");
    // Set after the display's own reset message. The property is only ever raised here; nothing is
    // written when the parent does not ask for it.
    if (mParent && mParent->GetNoBackFromBrink()) mFailedFeedback->SetProperty(kNoSaving, DataNode(1));
    CancelTask(mFailedTask);
  }
  if (mParent) {
    mParent->SetBonusGems(false);
    FillReset();
  }
  // The trigger is looked up by name only while the reference is empty, so one assigned by a file
  // or a script takes precedence over "reset.trig".
  if (!mResetTrig && ThisDir()) mResetTrig = ThisDir()->Find<EventTrigger>("reset.trig", false);
  if (mResetTrig) mResetTrig->Trigger();
  TrackReset();
  StopDeploy();
  // This must follow StopDeploy, which sets the multiplier from the parent when there is a player.
  // Done earlier, the 1 would be overwritten with the band's current value.
  if (mStreakMeter) {
    mStreakMeter->SetBandMultiplier(1);
    mStreakMeter->EndSurge();
  }
  if (mPopupObject) {
    ResetPopup();
    static const Symbol kPopupDisabled("popup_help_disabled");
    if (mParent) {
      mPopupObject->SetProperty(kPopupDisabled, DataNode(int(mParent->ShouldDisablePopupHelp() || mPerformanceMode)));
    }
  }
  SetupPlayerIntro();
  if (mParent && mParent->InGame()) SetupCrowdMeter();
}

void BandTrack::SetupPlayerIntro() {
  if (!mPlayerIntro) return;
  static Message sReset("reset");
  // Kept for the whole run: its text argument must not go at exit after the script's storage.
  static Message* sSetIcon = new Message(Symbol("set_icon"), "G");
  // The reset goes out before the name and icon are filled in, so the card is cleared first and
  // then given this player's details.
  SendType(mPlayerIntro, sReset);
  if (mParent) {
    sSetIcon->Arg(0) = DataNode(mParent->GetTrackIcon().c_str());
    mParent->SetUserNameLabel(mPlayerIntro, "player_name.lbl");
  }
  SendType(mPlayerIntro, *sSetIcon);
}

BandCrowdMeter* BandTrack::GetCrowdMeter() {
  static const Symbol kUpdateCrowdMeter("update_crowd_meter");
  // The lookup is cached in mGameMode, but a failed one is repeated on the next call. The property
  // must be a nonzero integer; if it is missing, of another type or 0, the callers see no meter
  // and skip their work.
  if (!mGameMode && ThisDir()) mGameMode = ThisDir()->FindObject("gamemode", true);
  if (!mGameMode) return nullptr;
  const DataNode* n = mGameMode->Property(kUpdateCrowdMeter, false);
  if (!n || n->Type() != kDataInt || n->LiteralInt() == 0) return nullptr;
  TrackPanelDirBase* panel = MyTrackPanelDir();
  return panel ? panel->GetCrowdMeter() : nullptr;
}

void BandTrack::SetupCrowdMeter() {
  BandCrowdMeter* meter = GetCrowdMeter();
  if (!meter || meter->Disabled() || !BandTrackHasIcons(meter)) return;
  // The slot for this instrument can be null even though another player's icon is there, hence the
  // second check.
  CrowdMeterIcon* icon = meter->Icon(InstrumentNum());
  if (!icon) return;
  String text = GetTrackIcon();
  // Without the front end's icon glyphs, the instrument's letter (the icon is named after it).
  if (text.empty() && icon->Name() && icon->Name()[0]) {
    // For example, an icon named "drums" gives "D". The cast to unsigned char is needed because
    // toupper is undefined for negative char values, and the trailing 0 ends the string.
    const char letter[2] = {char(std::toupper(static_cast<unsigned char>(icon->Name()[0]))), 0};
    text = letter;
  }
  icon->SetIcon(text.c_str());
}

// The value goes to the meter on each call that finds one with icons, and the icon state unless it
// is kCrowdMeterNoChange. The warning triggers fire only when the warning state flips: going from
// no warning to kCrowdMeterWarning fires the first trigger once, and repeated warnings fire
// nothing until another state has turned it off.
void BandTrack::SetCrowdRating(float value, CrowdMeterState state) {
  BandCrowdMeter* meter = GetCrowdMeter();
  if (!meter || meter->Disabled() || !BandTrackHasIcons(meter)) return;
  meter->SetVal(InstrumentNum(), value);
  if (state == kCrowdMeterNoChange) return;
  meter->SetPlayerIconState(InstrumentNum(), state);
  const bool warning = state == kCrowdMeterWarning;
  // A failed state changes the icon but fires no "off" trigger and leaves mCrowdWarning as it was.
  if (warning == mCrowdWarning || state == kCrowdMeterFailed || !mParent || mParent->IsNoFailActive()) return;
  static const Symbol kTutorial("tutorial");
  // Difficulty 0 gets no individual warning except in the tutorial. mCrowdWarning is not updated
  // on this path, so it keeps recording what was last fired.
  if (mParent->GetPlayerDifficulty() == 0 && !mParent->InGameMode(kTutorial)) return;
  Fire(warning ? "indv_player_warning.trig" : "indv_player_warning_off.trig");
  mCrowdWarning = warning;
}

// The limit is stored here as well as in the meter because SetStreak compares against it, even
// when there is no meter.
void BandTrack::SetMaxMultiplier(int m) {
  mMaxMultiplier = m;
  if (mStreakMeter) mStreakMeter->SetMaxMultiplier(m);
}

// An immediate retract resets the whole track and then fires its own trigger. The ordinary one
// fires "retract.trig" and clears only the solo feedback, leaving the other displays to the
// caller, as GameOver does. Both allow the intro to count as not yet played.
void BandTrack::Retract(bool immediate) {
  if (immediate) {
    Reset();
    Fire("immediate_retract.trig");
  } else {
    if (!mRetractTrig && ThisDir()) mRetractTrig = ThisDir()->Find<EventTrigger>("retract.trig", false);
    if (mRetractTrig) mRetractTrig->Trigger();
    static Message sReset("reset");
    if (mPlayerFeedback) SendType(mPlayerFeedback, sReset);
  }
  mIntroPlayed = false;
}

void BandTrack::GameWon() {
  static Message sReset("reset");
  if (mPlayerFeedback) SendType(mPlayerFeedback, sReset);
  GameOver();
}

void BandTrack::GameOver() {
  static Message sReset("reset");
  if (mPlayerIntro) SendType(mPlayerIntro, sReset);
  ResetPopup();
  if (mFailedFeedback) SendType(mFailedFeedback, sReset);
  Retract(false);
  // A player who failed less than a second before the end still has a task waiting. Without this
  // the failed display would come up after the game is over.
  CancelTask(mFailedTask);
}

void BandTrack::SpotlightFail(bool guilty) { Fire(guilty ? "spotlight_fail_guilty.trig" : "spotlight_fail.trig"); }

void BandTrack::SpotlightPhraseSuccess() {
  TrackPanelDirBase* panel = MyTrackPanelDir();
  // The panel may be absent and may have no ending bonus; either way the phrase is ignored.
  if (EndingBonus* bonus = panel ? panel->GetEndingBonus() : nullptr) bonus->PlayerSuccess(InstrumentNum());
}

void BandTrack::FillReset() { Fire("solo_reset.trig"); }

// ---- Streaks and surge --------------------------------------------------------------------------

bool BandTrack::SetMultiplier(int m) { return m > 0 && mStreakMeter ? mStreakMeter->SetMultiplier(m) : false; }

void BandTrack::CombineStreakMultipliers(bool on) {
  if (mStreakMeter) mStreakMeter->SetShowBandMultiplier(on);
}

void BandTrack::SetStreak(int, int multiplier, int, bool show) {
  SetMultiplier(multiplier);
  // With a limit of 4, a multiplier of 3 does nothing more and 4 starts the super streak. With a
  // limit of 6, 5 starts it too. A lower multiplier does not end it; BreakStreak does that.
  if (multiplier == mMaxMultiplier || multiplier >= 5) SuperStreak(true, show);
}

void BandTrack::BreakStreak(bool show) {
  // SetMultiplier's result is handed on to the meter. Without a meter it is false.
  const bool changed = SetMultiplier(1);
  if (mStreakMeter) mStreakMeter->BreakStreak(changed);
  SuperStreak(false, show);
  // SuperStreak is virtual, so the flag is cleared here whatever an override does with it.
  mSuperStreak = false;
}

void BandTrack::SuperStreak(bool on, bool) {
  // Only a change gets past this, so the glow is started once per super streak and not on every
  // note that keeps the multiplier up.
  if (on == mSuperStreak) return;
  if (on && mStreakMeter) mStreakMeter->GlowBlue();
  mSuperStreak = on;
}

void BandTrack::RefreshStreakMeter(int streak, int multiplier, int notesPerStep) {
  if (!mStreakMeter) return;
  // The meter is first taken back to nothing: band multiplier 1, streak broken, super streak off.
  // Because the flag is cleared, SetStreak can start the glow again when the multiplier calls for
  // it.
  mStreakMeter->SetBandMultiplier(1);
  BreakStreak(true);
  SetStreak(streak, multiplier, notesPerStep, true);
}

void BandTrack::Deploy() {
  if (mDeployTrig) mDeployTrig->Trigger();
  if (BandCrowdMeter* meter = GetCrowdMeter()) meter->Deploy(InstrumentNum());
  if (mStreakMeter) {
    // The band multiplier is put on the meter before the surge starts. Without a player the meter
    // keeps the value it has.
    if (mParent && mParent->HasPlayer()) mStreakMeter->SetBandMultiplier(mParent->GetBandMultiplier());
    mStreakMeter->Surge();
  }
  // The star power is now in use, so deploying is blocked until RefreshSurge reports ready again.
  if (mParent) mParent->SetCanDeploy(false);
}

void BandTrack::StopDeploy() {
  if (mStopDeployTrig) mStopDeployTrig->Trigger();
  if (BandCrowdMeter* meter = GetCrowdMeter()) meter->StopDeploy(InstrumentNum());
  if (mStreakMeter) {
    // The multiplier is read from the parent again, as ending the surge may have changed it. Reset
    // also comes through here and then forces the value to 1.
    if (mParent && mParent->HasPlayer()) mStreakMeter->SetBandMultiplier(mParent->GetBandMultiplier());
    mStreakMeter->EndSurge();
  }
}

// From here on RefreshSurge returns early, so it can neither move the meter nor allow deploying,
// and Reset no longer shows the meter. Reset does not lift this.
void BandTrack::SetNoSurge() {
  mNoSurge = true;
  static Message sNoSurge("set_no_surge");
  SendHandle(mStarPowerMeter, sNoSurge);
  if (mParent) mParent->SetCanDeploy(false);
}

void BandTrack::RefreshSurge(float energy, bool ready) {
  if (!mStarPowerMeter || mNoSurge) return;
  static const Symbol kReady("ready"), kNone("none");
  // One message is reused, so all three arguments are written on each call: the energy, "ready" or
  // "none", and the instrument.
  static Message sEnergy("force_set_energy", 0.0f, kNone, kNone);
  sEnergy.Arg(0) = DataNode(energy);
  sEnergy.Arg(1) = DataNode(ready ? kReady : kNone);
  sEnergy.Arg(2) = DataNode(mInstrument);
  SendHandle(mStarPowerMeter, sEnergy);
  if (mParent) mParent->SetCanDeploy(ready);
}

void BandTrack::StartPulseAnims(float delay) {
  static const Symbol kLoop("loop");
  // Both pulse groups get the same delay and loop, though over different frame ranges and rates.
  // Either may be absent without affecting the other.
  if (mPulseGroup) mPulseGroup->Animate(0, false, delay, RndAnimatable::k480_fpb, 0, 960, 0, 1, kLoop);
  if (mStarPowerMeter) {
    if (RndGroup* g = mStarPowerMeter->Find<RndGroup>("pulse_anim.grp", false)) {
      g->Animate(0, false, delay, RndAnimatable::k1_fpb, 0, 1, 0, 1, kLoop);
    }
  }
}

void BandTrack::SetPerformanceMode(bool on) {
  if (mParent && mPopupObject) {
    static const Symbol kPopupDisabled("popup_help_disabled");
    mPopupObject->SetProperty(kPopupDisabled, DataNode(int(mParent->ShouldDisablePopupHelp() || mPerformanceMode)));
  }
  mPerformanceMode = on;
}

// ---- The coda and popups ------------------------------------------------------------------------

void BandTrack::EnterCoda() {
  Fire("enter_coda.trig");
  static Message sReset("reset");
  if (mPlayerIntro) SendType(mPlayerIntro, sReset);
  if (mFailedFeedback) SendType(mFailedFeedback, sReset);
  // Both meters stay hidden through the coda. Reset shows them again if the track has a player.
  if (mStarPowerMeter) mStarPowerMeter->SetShowing(false);
  if (mStreakMeter) mStreakMeter->SetShowing(false);
}

void BandTrack::CodaFail(bool guilty) {
  SpotlightFail(guilty);
  if (guilty) PopupHelp(Symbol("big_ending"), false);
}

void BandTrack::CodaSuccess() {
  if (TrackPanelDirBase* panel = MyTrackPanelDir()) {
    static const Symbol kPlayMode("game.play_mode"), kCoop("coop");
    // A missing variable, or one that is not a symbol, is treated like any mode other than co-op.
    // In co-op the panel handles the success for the whole band; otherwise this track's own bonus
    // is credited before the panel is told which track succeeded.
    const DataNode* mode = DataVariable(kPlayMode);
    if (mode && mode->Type() == kDataSymbol && mode->LiteralSym() == kCoop) {
      panel->CodaSuccess();
    } else {
      if (EndingBonus* bonus = panel->GetIndivEndingBonus(this)) bonus->Success();
      panel->H2HCodaSuccess(this);
    }
  }
  Fire("bre_success.trig");
  PopupHelp(Symbol("big_ending"), false);
}

void BandTrack::PopupHelp(Symbol name, bool show) {
  // Repeating the last request sends nothing. The first request to hide a different popup is still
  // sent, because the name is compared too.
  if (name == mCurrentPopup && show == mPopupShowing) return;
  // A refused request leaves mCurrentPopup and mPopupShowing alone, so they describe the last
  // message that was really sent.
  if (!mPopupObject || !mParent || mParent->PlayerDisabled()) return;
  static Message sHelp("help", Symbol(), 0, Symbol());
  sHelp.Arg(0) = DataNode(name);
  sHelp.Arg(1) = DataNode(int(show));
  sHelp.Arg(2) = DataNode(mInstrument);
  SendHandle(mPopupObject, sHelp);
  mCurrentPopup = name;
  mPopupShowing = show;
}

void BandTrack::ResetPopup() {
  if (!mPopupObject) return;
  // PopupHelp refuses this while the parent reports the player disabled. That is why the trigger
  // is fired and both fields are cleared here regardless.
  if (mPopupShowing) PopupHelp(mCurrentPopup, false);
  FireIn(mPopupObject, "reset.trig");
  mCurrentPopup = Symbol();
  mPopupShowing = false;
}

// ---- Solos --------------------------------------------------------------------------------------

void BandTrack::SoloStart() {
  if (mPerformanceMode) return;
  if (RndDir* fb = mPlayerFeedback) {
    // The display is reset first, then started and put at 0 percent, so that nothing from an
    // earlier solo shows. The track's own trigger fires even without a feedback display.
    FireIn(fb, "reset.trig");
    FireIn(fb, "solo_start.trig");
    BandTrackShowPercent(fb, 0);
    if (RndAnimatable* a = fb->Find<RndAnimatable>("percent_growth.tnm", false)) a->SetFrame(0, 1);
    if (RndAnimatable* a = fb->Find<RndAnimatable>("pop.tnm", false)) a->Animate(0, false, 0);
  }
  Fire("guitar_solo_start.trig");
}

void BandTrack::SoloHit(int percent) {
  if (mPerformanceMode) return;
  RndDir* fb = mPlayerFeedback;
  if (!fb) return;
  BandTrackShowPercent(fb, percent);
  // Ten percent is one frame, so 50 percent stands at frame 5 and 100 percent at frame 10.
  if (RndAnimatable* a = fb->Find<RndAnimatable>("percent_growth.tnm", false)) a->SetFrame(float(percent) / 10.0f, 1);
  if (RndAnimatable* a = fb->Find<RndAnimatable>("pop.tnm", false)) a->Animate(0, false, 0);
}

void BandTrack::SoloEnd(int score, Symbol rating) {
  if (mPerformanceMode) return;
  if (RndDir* fb = mPlayerFeedback) {
    // The labels are filled before "solo_end.trig" fires, so the ending never opens on the
    // previous solo's rating or score.
    if (UILabel* l = fb->Find<UILabel>("solo_rating.lbl", false)) l->SetTextToken(rating);
    if (UILabel* l = fb->Find<UILabel>("score.lbl", false)) l->SetInt(score, true);
    FireIn(fb, "solo_end.trig");
  }
  Fire("guitar_solo_stop.trig");
}

void BandTrack::SoloHide() {
  if (!mPlayerFeedback) return;
  // Jumps to the last frame instead of playing the animation, so the solo is hidden at once.
  // Unlike the other solo calls, this also works in performance mode.
  if (RndAnimatable* a = mPlayerFeedback->Find<RndAnimatable>("hide_solo.anim", false)) a->SetFrame(a->EndFrame(), 1);
}

// ---- Script -------------------------------------------------------------------------------------

BEGIN_HANDLERS(BandTrack)
  HANDLE_ACTION(disable_player, DisablePlayer(_msg->Int(2)))
  HANDLE_ACTION(init, Init(_msg->GetObj(2)))
  HANDLE_ACTION(reset, Reset())
  HANDLE_ACTION(tut_reset, TutorialReset())
  HANDLE_ACTION(setup_player_intro, SetupPlayerIntro())
  HANDLE_ACTION(setup_crowd_meter, SetupCrowdMeter())
  HANDLE_ACTION(track_reset, TrackReset())
  HANDLE_ACTION(retract, Retract(false))
  HANDLE_ACTION(immediate_retract, Retract(true))
  HANDLE_ACTION(game_won, GameWon())
  HANDLE_ACTION(game_won_finale, GameWon())
  HANDLE_ACTION(game_over, GameOver())
  HANDLE_ACTION(spotlight_fail, SpotlightFail(false))
  HANDLE_ACTION(spotlight_fail_guilty, SpotlightFail(true))
  HANDLE_ACTION(fill_reset, FillReset())
  HANDLE_ACTION(set_streak, SetStreak(_msg->Int(2), _msg->Int(3), _msg->Int(4), false))
  HANDLE_ACTION(streak_broken, BreakStreak(false))
  HANDLE_ACTION(enable_player, EnablePlayer())
  HANDLE_ACTION(save_player, SavePlayer())
  HANDLE_ACTION(super_streak, SuperStreak(_msg->Int(2) != 0, false))
  HANDLE_ACTION(deploy, Deploy())
  HANDLE_ACTION(stop_deploy, StopDeploy())
  HANDLE_ACTION(play_intro, PlayIntro())
  HANDLE_ACTION(set_multiplier, SetMultiplier(_msg->Int(2)))
  HANDLE_ACTION(enter_coda, EnterCoda())
  HANDLE_ACTION(coda_blown, CodaFail(false))
  HANDLE_ACTION(coda_fail, CodaFail(true))
  HANDLE_ACTION(coda_success, CodaSuccess())
  HANDLE_ACTION(popup_help, PopupHelp(_msg->Sym(2), _msg->Int(3) != 0))
  HANDLE_ACTION(player_disabled, PlayerDisabled())
  HANDLE_ACTION(player_saved, PlayerSaved())
  HANDLE_ACTION(failed_task, FailedTask(_msg->Int(2) != 0, _msg->Int(3)))
  HANDLE_EXPR(has_net_player, int(HasNetPlayer()))
  HANDLE_EXPR(has_local_player, int(HasLocalPlayer()))
  HANDLE_EXPR(get_player_difficulty, GetPlayerDifficulty())
  HANDLE_ACTION(set_player_local, SetPlayerLocal(_msg->Float(2)))
  HANDLE_ACTION(set_tambourine, SetTambourine(_msg->Int(2) != 0))
END_HANDLERS

BEGIN_PROPSYNCS(BandTrack)
  SYNC_PROP_SET(instrument, mInstrument, mInstrument = Symbol(_val.Str()))
  SYNC_PROP_SET(disabled, int(mDisabled), mDisabled = _val.Int() != 0)
  SYNC_PROP_SET(simulated_net, int(mSimulatedNet), mSimulatedNet = _val.Int() != 0)
  SYNC_PROP(player_intro, mPlayerIntro)
  SYNC_PROP(star_power_meter, mStarPowerMeter)
  SYNC_PROP(streak_meter, mStreakMeter)
  SYNC_PROP(popup_object, mPopupObject)
  SYNC_PROP(player_feedback, mPlayerFeedback)
  SYNC_PROP(failed_feedback, mFailedFeedback)
  SYNC_PROP(parent, mParent)
  SYNC_PROP(retract_trig, mRetractTrig)
  SYNC_PROP(reset_trig, mResetTrig)
  SYNC_PROP(deploy_trig, mDeployTrig)
  SYNC_PROP(stop_deploy_trig, mStopDeployTrig)
  SYNC_PROP(intro_trig, mIntroTrig)
END_PROPSYNCS
