// TrackPanelDirBase: gem tracks, scroll speed, modifiers, configurations, the score difference
// and the stored form.
#include "bandobjects/TrackPanelDirBase.h"

#include "bandobjects/MeterUtl.h"
#include "render/Dir.h"
#include "render/Draw.h"
#include "render/Group.h"
#include "render/Trans.h"
#include "script/DataFunc.h"
#include "script/MessageTask.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "track/GemTrack.h"
#include "track/TrackPanelInterface.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
const int kTrackPanelDirBaseRev = 0;

// Absent objects, absent properties and values that are not integers all give 0, so callers can
// treat the result as a flag without further tests.
int TrackPanelIntProperty(Cvn::Object* obj, Symbol name) {
  const DataNode* n = obj ? obj->Property(name, false) : nullptr;
  return n && n->Type() == kDataInt ? n->LiteralInt() : 0;
}
}  // namespace

TrackPanelDirBase::TrackPanelDirBase()
    : mViewTimeEasy(0),
      mViewTimeExpert(0),
      mNetTrackAlpha(0),
      mConfiguration(this),
      mConfigurableObjects(this),
      mGemTracks(this),
      mThreeTracks(false),
      mTrackPanel(nullptr),
      mScoreDiffDisplay(this),
      mGlowTask(this),
      mGlowFirst(this),
      mGlowSecond(this),
      mPerformanceMode(false) {}

// A pending glow message targets this object, so it is cancelled before the object goes.
TrackPanelDirBase::~TrackPanelDirBase() { BandTrack::CancelTask(mGlowTask); }

// ---- Stored form --------------------------------------------------------------------------------

void TrackPanelDirBase::Save(BinStream& s) {
  s << int32_t(kTrackPanelDirBaseRev);
  PanelDir::Save(s);
  // These fields are stored only when this object is its own directory. PostLoad makes the same
  // test; if the two differed, the reader would lose its place in the stream.
  if (Dir() == this) s << mViewTimeEasy << mViewTimeExpert << mNetTrackAlpha << mConfigurableObjects;
}

void TrackPanelDirBase::PreLoad(BinStream& s) {
  int32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  if (!MeterRevOk(s, this, "TrackPanelDirBase", rev, 0, kTrackPanelDirBaseRev)) {
    // The -1 tells PostLoad to skip both this part and PanelDir's, which was not preloaded either.
    PushRev(-1);
    return;
  }
  PanelDir::PreLoad(s);
  PushRev(rev);
}

void TrackPanelDirBase::PostLoad(BinStream& s) {
  if (PopRev() < 0) return;
  PanelDir::PostLoad(s);
  if (Dir() == this) s >> mViewTimeEasy >> mViewTimeExpert >> mNetTrackAlpha >> mConfigurableObjects;
}

// The current configuration, the gem track list and any pending glow are not copied; they belong
// to the running panel rather than to its stored settings.
void TrackPanelDirBase::Copy(const Cvn::Object* from, CopyType type) {
  PanelDir::Copy(from, type);
  const TrackPanelDirBase* d = dynamic_cast<const TrackPanelDirBase*>(from);
  if (!d) return;
  mViewTimeEasy = d->mViewTimeEasy;
  mViewTimeExpert = d->mViewTimeExpert;
  mNetTrackAlpha = d->mNetTrackAlpha;
  mConfigurableObjects = d->mConfigurableObjects;
}

// ---- Configurations and modifiers ---------------------------------------------------------------

void TrackPanelDirBase::SetConfiguration(Cvn::Object* config) {
  // Null keeps the previous configuration, which is what happens when ConfigureTracks finds no
  // object of the built name.
  if (!config) return;
  // Stored before the message goes out, so a script that reads the configuration property while
  // applying sees the new one.
  mConfiguration = config;
  static Message sApply("apply");
  config->Handle(sApply, true);
}

bool TrackPanelDirBase::ModifierActive(Symbol modifier) {
  static const Symbol kAlwaysShowHud("always_show_hud"), kIsPractice("is_practice");
  Cvn::Object* mode = FindObject("gamemode", true);
  if (!mode) return false;
  // Practice, and modes that always show the display, switch off every modifier asked for here,
  // whatever the profile says.
  if (TrackPanelIntProperty(mode, kAlwaysShowHud) || TrackPanelIntProperty(mode, kIsPractice)) return false;
  Cvn::Object* profiles = FindObject("profile_mgr", true);
  if (!profiles) return false;
  static Message sGet("get_");
  // The one static message is renamed at each call: hyperspeed asks the profile manager for
  // get_hyperspeed. A reply that is not an integer counts as off.
  sGet.SetType(Symbol(MakeString("get_%s", modifier.Str())));
  DataNode r = profiles->Handle(sGet, true);
  return r.Type() == kDataInt && r.LiteralInt() != 0;
}

// The speed lies between the easy and expert view times by average difficulty, with 3 as the top
// value. Difficulties 3 and 1 give 4 / 6, about 0.67; with view times of 3.0 and 1.5 that makes
// 2.0, and hyperspeed divides it to about 1.33. All gem tracks get the same speed.
void TrackPanelDirBase::UpdateTrackSpeed() {
  if (!mTrackPanel || !mTrackPanel->ShouldUpdateScrollSpeed()) return;
  int sum = 0, count = 0;
  for (GemTrackDir* g : mGemTracks) {
    BandTrack* t = g ? g->GetBandTrack() : nullptr;
    if (t && !t->HasNetPlayer()) {
      sum += t->GetPlayerDifficulty();
      count++;
    }
  }
  // Reached when no listed track has a local player; then all tracks are averaged, one without a
  // band track counting as difficulty 0. An empty list leaves count at 0, which the division below
  // guards against.
  if (count == 0) {
    for (GemTrackDir* g : mGemTracks) {
      BandTrack* t = g ? g->GetBandTrack() : nullptr;
      sum += t ? t->GetPlayerDifficulty() : 0;
      count++;
    }
  }
  const float level = count ? float(sum) / float(3 * count) : 0.0f;
  float speed = mViewTimeEasy + level * (mViewTimeExpert - mViewTimeEasy);
  static const Symbol kHyperspeed("hyperspeed");
  if (ModifierActive(kHyperspeed)) speed /= 1.5f;
  for (GemTrackDir* g : mGemTracks) {
    if (g) g->SetScrollSpeed(speed);
  }
}

// ---- Showing ------------------------------------------------------------------------------------

void TrackPanelDirBase::SetShowing(bool showing) {
  // Showing is passed to these two groups instead of the directory itself, and a missing one does
  // not keep the other from being set.
  for (const char* name : {"draw_order.grp", "aspect_ratio.grp"}) {
    if (RndGroup* g = Find<RndGroup>(name, false)) {
      g->SetShowing(showing);
    } else {
      TheDebug.Notify(kNoticeTrack, "%s: no group %s", Cvn::PathName(this), name);
    }
  }
}

bool TrackPanelDirBase::Showing() {
  RndGroup* g = Find<RndGroup>("draw_order.grp", false);
  if (!g) TheDebug.Notify(kNoticeTrack, "%s: no group draw_order.grp", Cvn::PathName(this));
  // Only draw_order.grp is asked, and a scene without it counts as hidden.
  return g && g->Showing();
}

void TrackPanelDirBase::ToggleSurface() {
  static const Symbol kSurfaceMesh("surface_mesh");
  for (GemTrackDir* g : mGemTracks) {
    const DataNode* n = g ? g->Property(kSurfaceMesh, false) : nullptr;
    // The property must hold an object that is drawable; a track where it does not is passed over.
    RndDrawable* mesh = n && n->Type() == kDataObject ? dynamic_cast<RndDrawable*>(n->GetObj()) : nullptr;
    if (mesh) mesh->SetShowing(!mesh->Showing());
  }
}

void TrackPanelDirBase::ToggleNowbar() {
  for (GemTrackDir* g : mGemTracks) {
    if (!g) continue;
    if (RndGroup* bar = g->Find<RndGroup>("now_bar.grp", false)) {
      bar->SetShowing(!bar->Showing());
    } else {
      TheDebug.Notify(kNoticeTrack, "%s: no group now_bar.grp", Cvn::PathName(g));
    }
  }
}

void TrackPanelDirBase::SetPlayerLocal(BandTrack* track) {
  if (track) track->SetPlayerLocal(mNetTrackAlpha);
}

// ---- Score difference ---------------------------------------------------------------------------

void TrackPanelDirBase::SetScoreDiff(int diff, int* trend) {
  if (!mScoreDiffDisplay) return;
  static const Symbol kWinner("winner"), kDiff("diff");
  // Read before the message is sent, because the display's script may change the winner while
  // handling it.
  const int oldWinner = TrackPanelIntProperty(mScoreDiffDisplay, kWinner);
  // Without a given trend, the change since the display's stored difference is used: 500 stored
  // and 800 now gives 300.
  const int t = trend ? *trend : diff - TrackPanelIntProperty(mScoreDiffDisplay, kDiff);
  static Message sTrend("set_score_diff_trend", 0, 0);
  sTrend.Arg(0) = DataNode(diff);
  sTrend.Arg(1) = DataNode(t);
  mScoreDiffDisplay->Handle(sTrend, true);
  // The display's script may have let it go.
  if (!mScoreDiffDisplay) return;
  const int winner = TrackPanelIntProperty(mScoreDiffDisplay, kWinner);
  if (winner == oldWinner) return;
  // A glow still waiting is dropped first, so if the lead changes twice within 0.1 seconds only
  // the latest winner is lit. The new task is kept in mGlowTask for the next change or the
  // destructor to cancel.
  BandTrack::CancelTask(mGlowTask);
  static Message sGlow("set_winning_glow", 0);
  sGlow.Arg(0) = DataNode(winner);
  MessageTask* task = new MessageTask(this, sGlow);
  mGlowTask = task;
  TheTaskMgr.Start(task, kTaskSeconds, 0.1f);
}

DataNode TrackPanelDirBase::OnSetWinningGlow(DataArray* msg) {
  // Arguments follow the target and the message name, so the winner sent as argument 0 arrives at
  // index 2.
  if (mTrackPanel) mTrackPanel->SetWinningGlow(msg->Int(2), mGlowFirst, mGlowSecond);
  return DataNode(0);
}

void TrackPanelDirBase::StartPauseCountIn() {
  static Message sStart("start");
  if (RndDir* d = Find<RndDir>("count_in", false)) d->HandleType(sStart);
}

void TrackPanelDirBase::ResetPauseCountIn() {
  static Message sReset("reset");
  if (RndDir* d = Find<RndDir>("count_in", false)) d->HandleType(sReset);
}

DataNode TrackPanelDirBase::DataForEachConfigObj(DataArray* msg) { return BandForEachObj(msg, mConfigurableObjects); }

// ---- Script -------------------------------------------------------------------------------------

DataNode TrackPanelDirBase::OnGetGemTrack(DataArray* msg) {
  const int index = msg->Int(2);
  // The unsigned comparison rejects negative indexes too: -1 becomes a very large number. A bad
  // index gives script a null object.
  if (unsigned(index) >= unsigned(mGemTracks.size())) return DataNode(static_cast<Cvn::Object*>(nullptr));
  auto it = mGemTracks.begin();
  // The list is stepped through one entry at a time to reach the index.
  for (int i = 0; i < index; i++) ++it;
  return DataNode(static_cast<Cvn::Object*>(*it));
}

// Script arguments start at index 2. The set_score_diff action passes no trend, so SetScoreDiff
// works it out from the display.
BEGIN_HANDLERS(TrackPanelDirBase)
  HANDLE_EXPR(gem_tracks_size, mGemTracks.size())
  HANDLE(get_gem_track, OnGetGemTrack)
  HANDLE_ACTION(configure_tracks, ConfigureTracks())
  HANDLE_ACTION(set_configuration, SetConfiguration(_msg->GetObj(2)))
  HANDLE_ACTION(enter, Enter())
  HANDLE_ACTION(reset, Reset())
  HANDLE_ACTION(set_multiplier, SetMultiplier(_msg->Int(2)))
  HANDLE_ACTION(play_intro, PlayIntro())
  HANDLE_ACTION(game_over, GameOver())
  HANDLE_ACTION(coda, Coda())
  HANDLE_ACTION(set_showing, SetShowing(_msg->Int(2) != 0))
  HANDLE_EXPR(showing, int(Showing()))
  HANDLE_ACTION(toggle_surface, ToggleSurface())
  HANDLE_ACTION(toggle_nowbar, ToggleNowbar())
  HANDLE(set_winning_glow, OnSetWinningGlow)
  HANDLE_ACTION(set_score_diff, SetScoreDiff(_msg->Int(2), nullptr))
  HANDLE(foreach_configurable_object, DataForEachConfigObj)
  HANDLE_SUPERCLASS(PanelDir)
END_HANDLERS

BEGIN_PROPSYNCS(TrackPanelDirBase)
  SYNC_PROP(view_time_easy, mViewTimeEasy)
  SYNC_PROP(view_time_expert, mViewTimeExpert)
  SYNC_PROP(net_track_alpha, mNetTrackAlpha)
  SYNC_PROP(configuration, mConfiguration)
  SYNC_PROP(configurable_objects, mConfigurableObjects)
  SYNC_SUPERCLASS(PanelDir)
END_PROPSYNCS
