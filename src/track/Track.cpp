// Track: the player queries, the HUD refreshes, the crowd and streak watcher, the deploy-to-save
// popup, slot colours, the script messages, NewTrack and the start-up registration.
#include "track/Track.h"

#include <list>

#include "bandobjects/BandTrack.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GameplayOptions.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/Player.h"
#include "gameplay/Zora.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "render/Dir.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "track/GemTrack.h"
#include "track/TrackDir.h"
#include "track/TrackPanel.h"
#include "track/TrackWidget.h"
#include "track/VocalTrack.h"
#include "ui/UILabel.h"
#include "util/ServiceLog.h"

// ---- The configuration --------------------------------------------------------------------------

Symbol TrackConfig::Type() const { return mUser ? mUser->GetTrackSym() : Symbol(); }

bool TrackConfig::IsDrumTrack() const { return mUser && mUser->GetTrackType() == kTrackDrum; }

// The lane is mirrored before the range check, so a notice names the lane after mirroring. Without
// a user IsDrumTrack() is false and no lane is mirrored.
const char* TrackConfig::GetSlotColor(int slot) const {
  static const Symbol kGraphics("track_graphics"), kColors("slot_colors");
  DataArray* colors = SystemConfig(kGraphics, kColors);
  // Lanes 1 and 4 swap, as do 2 and 3, while lane 0 keeps its place: lane 1 becomes 5 - 1 = 4 and
  // reads element 5 below.
  if (IsDrumTrack() && UseLeftyGems() && slot >= 1 && slot <= 4) slot = 5 - slot;
  // Colours start at element 1 of the array, hence the + 1 here and in the read. An array of size
  // 6 serves lanes 0 to 4; lane 5 would need element 6 and is refused.
  if (!colors || slot < 0 || slot + 1 >= colors->Size()) {
    TheDebug.Notify(kNoticeTrack, "track_graphics: slot_colors has no colour for lane %d", slot);
    return "";
  }
  return colors->Str(slot + 1);
}

// ---- The player ---------------------------------------------------------------------------------

Track::Track(BandUser* user)
    : mConfig(user),
      mLastCrowdValue(-1.0f),
      mLastCrowdState(kCrowdMeterNoChange),
      mLastStreak(-1),
      mGameplayOptions(nullptr),
      mPlayingIntro(false),
      mIntroEndMs(-FLT_MAX) {}

// A non-null result proves that the user is non-null too. The queries below rely on this when they
// test only GetPlayer() and then dereference GetBandUser().
Player* Track::GetPlayer() const { return GetBandUser() ? GetBandUser()->GetPlayer() : nullptr; }

User* Track::GetUser() const { return GetBandUser(); }

bool Track::HasLocalPlayer() const { return GetPlayer() && !GetPlayer()->IsNet(); }

// Not the opposite of HasLocalPlayer(): a disconnected player who is not a net player answers true
// to both, and a track without a player answers false to both.
bool Track::HasNetPlayer() const {
  Player* p = GetPlayer();
  return p && (p->IsNet() || p->GetEnabledState() == kPlayerDisconnected);
}

bool Track::PlayerDisabled() const { return GetPlayer() && GetPlayer()->GetEnabledState() != kPlayerEnabled; }

bool Track::PlayerDisconnected() const {
  return GetPlayer() && GetPlayer()->GetEnabledState() == kPlayerDisconnected;
}

bool Track::PlayerDisconnectedAtStart() const { return GetPlayer() && GetPlayer()->DisconnectedAtStart(); }

// The players keep no failed-at-start flag: none of them has failed before the song.
bool Track::FailedAtStart() { return false; }

// 0 is also a real difficulty, so a caller cannot tell it from a missing player; HasPlayer() can.
int Track::GetPlayerDifficulty() const { return GetPlayer() ? int(GetBandUser()->GetDifficulty()) : 0; }

bool Track::ShouldDisablePopupHelp() const {
  Player* p = GetPlayer();
  return p && (GetBandUser()->GetDifficulty() >= 2 || p->IsNet());
}

String Track::GetTrackIcon() const { return GetPlayer() ? GetBandUser()->GetTrackIcon() : String(); }

// Gated on the player rather than the user: a user who has no player yet gives an empty string,
// although the name itself comes from the user.
String Track::GetPlayerName() const { return GetPlayer() ? GetBandUser()->IntroName() : String(); }

String Track::UserName() const { return GetPlayer() ? GetBandUser()->UserName() : String(); }

int Track::GetBandMultiplier() const {
  Player* p = GetPlayer();
  Zora* band = p ? p->GetBandPtr() : nullptr;
  return band ? band->EnergyMultiplier() : 1;
}

bool Track::IsDeployingSurge() const { return GetPlayer() && GetPlayer()->IsDeployingBandEnergy(); }

bool Track::IsNoFailActive() const { return SetIsNoFailActive(); }

bool Track::GetNoBackFromBrink() const { return SetHasNoBackFromBrink(); }

bool Track::InGame() const { return TheGame != nullptr; }

bool Track::IsGameOver() const { return TheGamePanel && TheGamePanel->IsGameOver(); }

bool Track::IsGamePaused() const { return TheGame && TheGame->IsPaused(); }

bool Track::InGameMode(Symbol mode) const { return TheGameMode && TheGameMode->InMode(mode); }

// ---- Actions ------------------------------------------------------------------------------------

void Track::PushGameplayOptions(VocalParam, int) {
  // Neither argument is read. Only the pointer to the user's options is kept, and the track does
  // not own it.
  mGameplayOptions = GetBandUser() ? GetBandUser()->GetGameplayOptions() : nullptr;
}

// Sends the present values whether or not they changed and leaves the watcher's last values alone,
// so the next Poll() can still report the same streak.
void Track::RefreshPlayerHUD() {
  BandTrack* hud = GetBandTrack();
  Player* p = GetPlayer();
  if (!hud || !p) return;
  hud->RefreshStreakMeter(p->GetCurrentStreak(), p->GetIndividualMultiplier(), p->GetNotesPerStreak());
  hud->RefreshSurge(p->GetEnergy(), p->CanDeployStarPower());
}

void Track::SetNoSurge() {
  if (BandTrack* hud = GetBandTrack()) hud->SetNoSurge();
}

void Track::StartPulseAnims(float value) {
  if (BandTrack* hud = GetBandTrack()) hud->StartPulseAnims(value);
}

void Track::SetPlayingIntro(float durationMs) {
  mPlayingIntro = true;
  // The end is an absolute time in milliseconds: at 12.5 s of video time a duration of 3000 gives
  // 15500. Poll() compares its songMs with this directly, so both must run on the same clock.
  mIntroEndMs = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) * 1000.0f + durationMs;
  if (TheGamePanel) TheGamePanel->SetPlayingTrackIntroUntil(mIntroEndMs);
}

void Track::SetUserNameLabel(ObjectDir* dir, const char* labelName) {
  UILabel* label = dir && labelName ? dir->Find<UILabel>(labelName, false) : nullptr;
  if (!label) return;
  if (BandUser* u = GetBandUser()) {
    label->SetDisplayText(u->IntroName().c_str());
  } else {
    label->SetTextToken(Symbol("<username>"));
  }
}

// Every active player is asked, not only this track's.
void Track::DTSPopup(bool enable) const {
  if (!TheGame) return;
  static const Symbol kPopup("deploy_to_save"), kLeftyPopup("deploy_to_save_lefty");
  const bool noBack = GetNoBackFromBrink();
  for (Player* p : TheGame->GetActivePlayers()) {
    if (!p) continue;
    Zora* band = p->GetBandPtr();
    bool lost = band && band->MainPerformer() && band->MainPerformer()->HasLost();
    // With enable false this is false for every player, so one call withdraws the popup from all
    // of them.
    bool show = enable && p->GetEnabledState() == kPlayerEnabled && p->CanDeployStarPower() && !lost && !noBack;
    BandUser* u = p->GetUser();
    TrackType type = u ? u->GetTrackType() : kTrackNone;
    // Drummers and singers have one more condition each: a drummer must be in a fill, a singer in
    // a freestyle section. Other track types stop at the test above.
    if (type == kTrackDrum) show = show && p->InFill();
    if (type == kTrackVocals) show = show && p->InFreestyleSection();
    GameplayOptions* options = u ? u->GetGameplayOptions() : nullptr;
    p->PopupHelp(options && options->GetLefty() ? kLeftyPopup : kPopup, show);
  }
}

// ---- The watcher --------------------------------------------------------------------------------

void Track::WatchCrowd(Player* p, BandTrack* hud) {
  CrowdRating* crowd = p->GetCrowd();
  if (!crowd) return;
  const float value = crowd->GetDisplayValue();
  // The state is worked out only when the displayed value moves; a change in state alone waits for
  // the next new value.
  if (value == mLastCrowdValue) return;
  CrowdMeterState state = kCrowdMeterNormal;
  // A player below the lose level falls through to the excitement test when no-fail is on or the
  // difficulty is 0, and so can still show a warning.
  if (crowd->IsBelowLoseLevel() && !IsNoFailActive() && GetBandUser()->GetDifficulty() != 0) {
    state = kCrowdMeterFailed;
  } else if (crowd->GetExcitement() <= 1) {
    state = kCrowdMeterWarning;
  }
  // A repeated state goes out as no change, while mLastCrowdState keeps the real one for the next
  // comparison. Normal, normal, warning is sent as normal, no change, warning. The member starts
  // as no change, which is never computed above, so the first report carries a real state.
  if (state == mLastCrowdState) {
    state = kCrowdMeterNoChange;
  } else {
    mLastCrowdState = state;
  }
  hud->SetCrowdRating(value, state);
  mLastCrowdValue = value;
}

void Track::WatchStreak(Player* p, BandTrack* hud) {
  const int streak = p->GetCurrentStreak();
  // While streaks are off mLastStreak stays as it was, so a change made meanwhile is reported once
  // they are on again.
  if (streak == mLastStreak || !TheGameMode || !TheGameMode->EnableStreak()) return;
  // The start value of -1 makes a first streak of 0 count as a rise, so the HUD gets an initial
  // count.
  if (streak > mLastStreak) {
    hud->SetStreak(streak, p->GetIndividualMultiplier(), p->GetNotesPerStreak(), false);
  } else if (mLastStreak > 0 && !IsGameOver()) {
    hud->BreakStreak(false);
  }
  mLastStreak = streak;
}

// A kind polled before it has its HUD half or its player skips the watching.
void Track::Poll(float songMs) {
  Player* p = GetPlayer();
  BandTrack* hud = GetBandTrack();
  if (p && hud) {
    WatchCrowd(p, hud);
    WatchStreak(p, hud);
  }
  // Outside the HUD test, so an intro also ends on a track without a HUD half. At exactly
  // mIntroEndMs it still counts as playing.
  if (mPlayingIntro && songMs > mIntroEndMs) {
    mPlayingIntro = false;
    mIntroEndMs = -FLT_MAX;
  }
}

// ---- Messages -----------------------------------------------------------------------------------

Cvn::Object* Track::GetObj(Symbol name) {
  RndDir* dir = GetDir();
  return dir ? dir->FindObject(name.Str(), false) : nullptr;
}

// The track's own selectors come first, then the base object's, then the scene directory's, so an
// earlier one hides a later one of the same name.
DataNode Track::Handle(DataArray* _msg, bool _warn) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  static const Symbol kGetDir("get_dir"), kGetObj("get_obj"), kPlayerConfig("get_player_config"), kPanel("panel"),
      kPlayer("player"), kRefresh("refresh_hud"), kIntro("set_playing_intro");
  if (_sym == kGetDir) return DataNode(static_cast<Cvn::Object*>(GetDir()));
  // Arguments of a message start at element 2.
  if (_sym == kGetObj) return DataNode(GetObj(_msg->Sym(2)));
  if (_sym == kPlayerConfig) return DataNode(static_cast<Cvn::Object*>(GetBandUser()));
  if (_sym == kPanel) return DataNode(static_cast<Cvn::Object*>(GetTrackPanel()));
  if (_sym == kPlayer) return DataNode(static_cast<Cvn::Object*>(GetPlayer()));
  if (_sym == kRefresh) {
    RefreshPlayerHUD();
    return DataNode(0);
  }
  if (_sym == kIntro) {
    SetPlayingIntro(_msg->Float(2));
    return DataNode(0);
  }
  // Asked without a warning, as is the directory below, so a message that either one declines is
  // reported at most once, at the end.
  DataNode r = Cvn::Object::Handle(_msg, false);
  if (r.Type() != kDataUnhandled) return r;
  // A track answers whatever its scene directory answers.
  if (RndDir* dir = GetDir()) {
    r = dir->Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  if (_warn) Cvn::ReportUnhandled(this, _msg);
  return DataNode(kDataUnhandled, 0);
}

// ---- Making tracks ------------------------------------------------------------------------------

Track* NewTrack(BandUser* user) {
  // A null user gets a gem track.
  if (user && user->GetTrackType() == kTrackVocals) return new VocalTrack(user);
  return new GemTrack(user);
}

// The track kinds are not registered here, since NewTrack() constructs them directly.
void TrackInit() {
  ServiceLog("TrackInit");
  REGISTER_OBJ_FACTORY(TrackDir);
  REGISTER_OBJ_FACTORY(TrackWidget);
  REGISTER_OBJ_FACTORY(TrackWidgetColored);
}
