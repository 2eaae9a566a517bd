// GemTrackDir: the stored form, copying, binding by name, the track's life (reset, intro, extend,
// retract, coda, deploy, remote players) and the script side.
#include "bandobjects/GemTrackDir.h"

#include "bandobjects/MeterUtl.h"
#include "bandobjects/StreakMeter.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "platform/Debug.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/PropAnim.h"
#include "render/Tex.h"
#include "script/DataArray.h"
#include "script/MessageTask.h"
#include "script/ObjClass.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "script/TypeProps.h"
#include "track/TrackWidget.h"
#include "util/BinStream.h"

namespace {
// Stores and binds a track's scene objects and drives the track through reset, intro, coda, deploy
// and retract. Save and PreLoad walk the same fields in the same order, and SyncObjects finds a
// few more objects by name. TrackReset arranges the scene for the current instrument, after which
// Extend and Retract bring the track in and out. Steps that must happen later are sent as message
// tasks, and the pending intro is kept so that Retract or DisablePlayer can cancel it.
const int kGemTrackDirRev = 3;

// The message task that sends msg to target after delay on the timeline.
Task* GemTrackDirSendLater(Cvn::Object* target, DataArray* msg, TaskUnits units, float delay) {
  MessageTask* task = new MessageTask(target, msg);
  TheTaskMgr.Start(task, units, delay);
  return task;
}
}  // namespace

// The defaults matter for older files: the streak meter offset of 2.25 stands for revisions below
// 2, which carry no offset, and the tilt of 0 for those below 3.
GemTrackDir::GemTrackDir()
    : BandTrack(this),
      mGemTrackIndex(0),
      mNumTracks(1),
      mMultiplier(1),
      mKickPassCounter(0),
      mStreakMeterOffset(2.25f),
      mStreakMeterTilt(0),
      mTrackPitch(0),
      mEffectSelector(this),
      mRotater(this),
      mSurfaceTexture(this),
      mSurfaceMesh(this),
      mSurfaceMat(this),
      mTrackEnv(this),
      mMissGemsEnv(this),
      mGameCam(this),
      mSuperStreakOnTrig(this),
      mSuperStreakOffTrig(this),
      mSuperStreakOffNowTrig(this),
      mKickDrummerTrig(this),
      mSpotlightSuccessTrig(this),
      mSoloHitTrig(this),
      mGemMash{ObjPtr<RndPropAnim>(this), ObjPtr<RndPropAnim>(this), ObjPtr<RndPropAnim>(this),
               ObjPtr<RndPropAnim>(this), ObjPtr<RndPropAnim>(this)},
      mDrumMash{ObjPtr<RndPropAnim>(this), ObjPtr<RndPropAnim>(this), ObjPtr<RndPropAnim>(this),
                ObjPtr<RndPropAnim>(this), ObjPtr<RndPropAnim>(this)},
      mFillHits{ObjPtr<EventTrigger>(this), ObjPtr<EventTrigger>(this), ObjPtr<EventTrigger>(this)},
      mDrumFillResetTrig(this),
      mSecondPassAnim(this),
      mDrumMashHitGroup(this),
      mFillColorsGroup(this),
      mLodAnim(this),
      mSmasherPlate(this),
      mGlowWidgets(this),
      mEffectHideTask(this),
      mClearTask(this),
      mGemUpdateTask(this),
      mIntroTask(this) {}

// Pending tasks are let go, not cancelled: each ends itself once its target is gone.
GemTrackDir::~GemTrackDir() {}

void GemTrackDir::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

// ---- Stored form --------------------------------------------------------------------------------

void GemTrackDir::Save(BinStream& s) {
  const bool root = IsRoot();
  s << int32_t(kGemTrackDirRev) << int32_t(mMultiplier) << mEffectSelector;
  // PreLoad makes the same IsRoot test. If the two disagreed, the reader would take the wrong
  // bytes for each field that follows.
  if (root) {
    s << mSurfaceMesh << mSurfaceMat << mTrackEnv << mGameCam << mSuperStreakOnTrig << mSuperStreakOffTrig
      << mKickDrummerTrig << mSpotlightSuccessTrig << mSoloHitTrig << mDrumFillResetTrig << mSecondPassAnim
      << mDrumMashHitGroup << mFillColorsGroup << mLodAnim << mRotater << mGlowWidgets;
    for (const ObjPtr<RndPropAnim>& a : mGemMash) s << a;
    // Entry 0 is not stored, and PreLoad starts at 1 as well. Writing it would shift everything
    // after it in the stream.
    for (int i = 1; i < kNumDrumMash; i++) s << mDrumMash[i];
    for (const ObjPtr<EventTrigger>& t : mFillHits) s << t;
  }
  s << mStreakMeterOffset;
  if (root) s << mStreakMeterTilt;
  // The BandTrack part goes before the directory's, the order in which PreLoad reads them.
  SaveTrack(s, !root, false);
  TrackDir::Save(s);
}

void GemTrackDir::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void GemTrackDir::PreLoad(BinStream& s) {
  const bool root = IsRoot();
  int32_t word = 0;
  s >> word;
  // The revision is the low 16 bits of the word, so 0x00010003 reads as revision 3.
  const int rev = int(word & 0xFFFF);
  int32_t multiplier = 1;
  s >> multiplier >> mEffectSelector;
  // After a failed read the multiplier already held is kept, not the local default of 1.
  if (!s.Fail()) mMultiplier = multiplier;
  if (rev < 1) {
    // Revision 0 files hold a texture reference here. It is read even when a proxy is loading from
    // disk and its value is dropped, because the stream must move past it.
    RndTex* tex = ReadObjRef<RndTex>(s, this);
    if (!gLoadingProxyFromDisk) mSurfaceTexture = tex;
  }
  if (root) {
    s >> mSurfaceMesh >> mSurfaceMat >> mTrackEnv >> mGameCam >> mSuperStreakOnTrig >> mSuperStreakOffTrig >>
        mKickDrummerTrig >> mSpotlightSuccessTrig >> mSoloHitTrig >> mDrumFillResetTrig >> mSecondPassAnim >>
        mDrumMashHitGroup >> mFillColorsGroup >> mLodAnim >> mRotater;
    MeterReadRefs(s, mGlowWidgets, this);
    for (ObjPtr<RndPropAnim>& a : mGemMash) s >> a;
    for (int i = 1; i < kNumDrumMash; i++) s >> mDrumMash[i];
    for (ObjPtr<EventTrigger>& t : mFillHits) s >> t;
  }
  if (rev >= 2) {
    float offset = 0;
    s >> offset;
    // As with the texture, a proxy loading from disk reads the offset but keeps the value it has.
    if (!gLoadingProxyFromDisk && !s.Fail()) mStreakMeterOffset = offset;
  }
  if (rev >= 3 && root) s >> mStreakMeterTilt;
  LoadTrack(s, !root, gLoadingProxyFromDisk, false);
  TrackDir::PreLoad(s);
  // Pushed after the base's PreLoad and popped before its PostLoad, so a revision the base pushes
  // for itself stays beneath this one. Changing either order would hand one class the other's
  // number.
  PushRev(rev);
}

void GemTrackDir::PostLoad(BinStream& s) {
  PopRev();
  TrackDir::PostLoad(s);
}

void GemTrackDir::Copy(const Cvn::Object* from, CopyType type) {
  TrackDir::Copy(from, type);
  const GemTrackDir* g = dynamic_cast<const GemTrackDir*>(from);
  // Another kind of source still gives its directory part through the base call, but none of the
  // fields below.
  if (!g) return;
  mGemTrackIndex = g->mGemTrackIndex;
  mNumTracks = g->mNumTracks;
  mMultiplier = g->mMultiplier;
  // Pointers are assigned from here on, so the copy refers to the same objects as the source; none
  // of them is cloned by these lines.
  mSurfaceTexture = g->mSurfaceTexture.Ptr();
  mSurfaceMesh = g->mSurfaceMesh.Ptr();
  mEffectSelector = g->mEffectSelector.Ptr();
  mSurfaceMat = g->mSurfaceMat.Ptr();
  mTrackEnv = g->mTrackEnv.Ptr();
  mMissGemsEnv = g->mMissGemsEnv.Ptr();
  mGameCam = g->mGameCam.Ptr();
  mSuperStreakOnTrig = g->mSuperStreakOnTrig.Ptr();
  mSuperStreakOffTrig = g->mSuperStreakOffTrig.Ptr();
  mKickDrummerTrig = g->mKickDrummerTrig.Ptr();
  mSpotlightSuccessTrig = g->mSpotlightSuccessTrig.Ptr();
  mSoloHitTrig = g->mSoloHitTrig.Ptr();
  for (int i = 0; i < kNumGemMash; i++) mGemMash[i] = g->mGemMash[i].Ptr();
  for (int i = 0; i < kNumDrumMash; i++) mDrumMash[i] = g->mDrumMash[i].Ptr();
  for (int i = 0; i < kNumFillHits; i++) mFillHits[i] = g->mFillHits[i].Ptr();
  mDrumFillResetTrig = g->mDrumFillResetTrig.Ptr();
  mSecondPassAnim = g->mSecondPassAnim.Ptr();
  mDrumMashHitGroup = g->mDrumMashHitGroup.Ptr();
  mFillColorsGroup = g->mFillColorsGroup.Ptr();
  mSmasherPlate = g->mSmasherPlate.Ptr();
  mLodAnim = g->mLodAnim.Ptr();
  mGlowWidgets = g->mGlowWidgets;
  mStreakMeterOffset = g->mStreakMeterOffset;
  mStreakMeterTilt = g->mStreakMeterTilt;
  CopyTrack(g);
}

void GemTrackDir::SyncObjects() {
  TrackDir::SyncObjects();
  // Looked up on every sync, unlike the two below, so the pulse group follows the scene's current
  // contents.
  SetPulseGroup(Find<RndGroup>("beat_anims.grp", false));
  // This trigger and the environment below are not in the saved form, so they are found by name. A
  // binding already made is kept.
  if (!mSuperStreakOffNowTrig) mSuperStreakOffNowTrig = Find<EventTrigger>("BassSuperStreak_OFF_immediate.trig", false);
  if (!mMissGemsEnv) mMissGemsEnv = Find<RndEnviron>("track_miss_gems.env", false);
}

// ---- The track's life ---------------------------------------------------------------------------

void GemTrackDir::TrackReset() {
  UpdateSurfaceTexture();
  // Comes before the track rebuilds its beats and updates its gems; run later, it would clear any
  // widgets they had filled.
  ClearAllWidgets();
  TrackInterface* track = Parent();
  if (track) {
    track->RebuildBeats();
    static Message sReset("reset");
    for (int lane = 0; lane < 5; lane++) {
      if (RndTransformable* smasher = track->GetSmasher(lane)) smasher->HandleType(sReset);
    }
    track->UpdateGems();
  }
  static const Symbol kBass("bass"), kDrum("drum"), kGuitar("guitar");
  const Symbol inst = Instrument();
  // The frame picks the instrument's layout: 0 for bass, 1 for drum, 2 for guitar. Another
  // instrument leaves the frame where it was.
  if (RndPropAnim* setup = Find<RndPropAnim>("instrument_setup.anim", false)) {
    if (inst == kBass) setup->SetFrame(0, 1);
    if (inst == kDrum) setup->SetFrame(1, 1);
    if (inst == kGuitar) setup->SetFrame(2, 1);
  }
  if (inst == kBass) SetMaxMultiplier(6);
  if (PlayerFeedback() && mEffectSelector) {
    // Parented to the feedback directory so that the effects move with it, and hidden here so that
    // a reset track starts with none on show.
    mEffectSelector->SetTransParent(PlayerFeedback(), false);
    mEffectSelector->SetShowing(false);
  }
  const bool drum = inst == kDrum;
  // The plate, lanes and effects come in a drum and a guitar set, and whatever is not drum, bass
  // included, takes the guitar set. They are looked up on each reset because the instrument can
  // differ from the last one.
  mSmasherPlate = Find<RndDir>(drum ? "smasher_plate_drum" : "smasher_plate_guitar", false);
  RndGroup* lanes = Find<RndGroup>(drum ? "track_lanes_drum.grp" : "track_lanes_guitar.grp", false);
  if (RndGroup* other = Find<RndGroup>(drum ? "track_lanes_guitar.grp" : "track_lanes_drum.grp", false)) {
    // Both sets live in the same scene, so the unused one has to be hidden or it would show
    // together with the chosen one.
    other->SetShowing(false);
  }
  RndGroup* fx = Find<RndGroup>(drum ? "smasher_fx_drum.grp" : "smasher_fx_guitar.grp", false);
  if (RndGroup* other = Find<RndGroup>(drum ? "smasher_fx_guitar.grp" : "smasher_fx_drum.grp", false)) {
    other->SetShowing(false);
  }
  if (mSmasherPlate) {
    static Message sDrawOrder("setup_draworder", 0);
    mSmasherPlate->Handle(sDrawOrder, true);
    // The plate's script may have let it go.
    if (RndDir* plate = mSmasherPlate) {
      RndGroup* after = plate->Find<RndGroup>("after_gems.grp", false);
      if (fx) fx->AddObject(after);
      RndGroup* smasherLanes = plate->Find<RndGroup>("smasher_lanes.grp", false);
      // Makes the plate's smasher lanes part of the track's lanes group, which also brings them
      // within reach of the material swap below.
      if (lanes) lanes->AddObject(smasherLanes);
    }
  }
  if (fx) fx->SetShowing(true);
  if (lanes) lanes->SetShowing(true);
  if (RndDir* plate = mSmasherPlate) {
    if (RndGroup* hide = plate->Find<RndGroup>("after_hide.grp", false)) hide->SetShowing(false);
  }
  // Has to follow the AddObject calls above, since it walks the group's members. On a repeated
  // reset the meshes already changed no longer carry the first material and are passed over.
  ReplaceMatsInGroup(lanes, Find<RndMat>("track_lanes.mat", false), Find<RndMat>("track_lanes_local.mat", false));
  if (mLodAnim) {
    // Frame 1 is the three-track layout and frame 0 any other. Without a panel the frame is left
    // alone.
    if (TrackPanelDirBase* panel = MyTrackPanelDir()) mLodAnim->SetFrame(panel->ThreeTrackLayout() ? 1 : 0, 1);
  }
  SetupWidgetLOD();
  // A player who failed at the start is not enabled again by a reset. With no parent track the
  // player is enabled.
  if (!(track && track->FailedAtStart())) EnablePlayer();
  mKickPassCounter = 0;
}


// Walks the group and its nested groups, changing a mesh only if its material is exactly the one
// being replaced. Any missing argument, or the same material given twice, makes it do nothing, so
// callers can pass lookups straight in.
void ReplaceMatsInGroup(RndGroup* group, RndMat* from, RndMat* to) {
  if (!group || !from || !to || from == to) return;
  for (Cvn::Object* o : group->Objects()) {
    if (RndMesh* mesh = dynamic_cast<RndMesh*>(o)) {
      if (mesh->Mat() == from) mesh->SetMat(to);
    } else if (RndGroup* inner = dynamic_cast<RndGroup*>(o)) {
      // A group listed among its own members is not entered again, which would recurse without
      // end.
      if (inner != group) ReplaceMatsInGroup(inner, from, to);
    }
  }
}

void GemTrackDir::UpdateSurfaceTexture() {
  // The texture is an override: with none bound, the material keeps the diffuse texture it already
  // has.
  if (!mSurfaceMat || !mSurfaceTexture) return;
  static const Symbol kDiffuseTex("diffuse_tex");
  mSurfaceMat->SetProperty(kDiffuseTex, DataNode(static_cast<Cvn::Object*>(mSurfaceTexture.Ptr())));
}

void GemTrackDir::SetupWidgetLOD() {
  TrackPanelDirBase* panel = MyTrackPanelDir();
  // Glow is dropped only when a panel reports the three-track layout; a track without a panel
  // keeps it.
  const bool glow = !(panel && panel->ThreeTrackLayout());
  for (TrackWidget* w : mGlowWidgets) SetWidgetGlow(w, glow);
}

void GemTrackDir::SetWidgetGlow(TrackWidget* widget, bool glow) {
  // Glow is switched through the widget's mesh limit, two with it and one without.
  if (widget) widget->SetMaxMeshes(glow ? 2 : 1);
}

void GemTrackDir::PlayIntro() {
  if (EventTrigger* t = ResetTrig()) t->Trigger();
  BandTrack::PlayIntro();
  TrackInterface* track = Parent();
  // A disconnected player, or one failed at the start, gets the reset and the BandTrack intro
  // above but no intro trigger.
  if (track && (track->PlayerDisconnected() || track->FailedAtStart())) return;
  static const Symbol kPlayMode("game.play_mode"), kCoop("coop");
  const DataNode* mode = DataVariable(kPlayMode);
  const bool coop = mode && mode->Type() == kDataSymbol && mode->LiteralSym() == kCoop;
  // In coop the tracks come in one after another: index 0 after 0.05 seconds, 1 after 0.30, 2
  // after 0.55 and 3 after 0.80. Other modes, or a mode variable that is not a symbol, use 0.55
  // whatever the index.
  const float delay = coop ? 0.05f + 0.25f * float(mGemTrackIndex) : 0.55f;
  if (!IntroTrig()) return;
  static Message sTrigger("trigger");
  // Timed in UI seconds, where the other delayed messages use kTaskSeconds. The task is kept so
  // that it can be cancelled before the trigger fires.
  mIntroTask = GemTrackDirSendLater(IntroTrig(), sTrigger, kTaskUISeconds, delay);
}

void GemTrackDir::Extend(bool immediate) {
  Reset();
  if (RndGroup* intro = Find<RndGroup>("intro_anim.grp", false)) {
    if (immediate) {
      // The immediate form jumps to the end pose that the animation would otherwise play up to.
      intro->SetFrame(intro->EndFrame(), 1);
    } else {
      intro->Animate(intro->StartFrame(), intro->EndFrame(), intro->Units(), 0, 0);
    }
  }
  if (TrackWidget* mask = Find<TrackWidget>("guitar_solo_mask.wid", false)) mask->Clear();
}

void GemTrackDir::Retract(bool immediate) {
  BandTrack::Retract(immediate);
  // An intro still waiting would otherwise fire its trigger on a track that is already leaving.
  CancelTask(mIntroTask);
  if (!immediate) {
    static Message sClear("clear_all");
    // The widgets are cleared one second later, which leaves them in place while the track goes
    // out. The immediate form sends no such message and puts the intro animation back at its start
    // frame.
    mClearTask = GemTrackDirSendLater(this, sClear, kTaskSeconds, 1.0f);
  } else if (RndGroup* intro = Find<RndGroup>("intro_anim.grp", false)) {
    intro->SetFrame(intro->StartFrame(), 1);
  }
  if (mEffectSelector) mEffectSelector->SetShowing(false);
}

void GemTrackDir::GameWon() {
  if (EventTrigger* t = Find<EventTrigger>("win_retract.trig", false)) t->Trigger();
  BandTrack::GameWon();
}

void GemTrackDir::DisablePlayer(int n) {
  // Asked before BandTrack::DisablePlayer, which may change the answer. A player already disabled
  // does not end the panel's unison again.
  if (!Disabled() && Dir()) {
    if (TrackPanelDirBase* panel = MyTrackPanelDir()) panel->UnisonEnd();
  }
  CancelTask(mIntroTask);
  BandTrack::DisablePlayer(n);
}

void GemTrackDir::EnterCoda() {
  BandTrack::EnterCoda();
  static Message sReset("reset");
  if (RndDir* feedback = PlayerFeedback()) feedback->HandleType(sReset);
  TrackInterface* track = Parent();
  if (!track) return;
  static const Symbol kIsPractice("is_practice");
  Cvn::Object* mode = FindObject("gamemode", true);
  const DataNode* practice = mode ? mode->Property(kIsPractice, false) : nullptr;
  // In practice mode the coda leaves the gems as they are. A missing game mode, or a property that
  // is not an integer, counts as not practising.
  if (practice && practice->Type() == kDataInt && practice->LiteralInt() != 0) return;
  // Converts the video-referenced time from seconds to milliseconds, so 12.5 seconds is passed as
  // 12500.
  track->SetGemsEnabled(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) * 1000.0f);
}

void GemTrackDir::Deploy() {
  BandTrack::Deploy();
  static const Symbol kDrum("drum");
  TrackInterface* track = Parent();
  if (Instrument() != kDrum || !track) return;
  static Message sUpdate("update_gems");
  // Only the drum track asks for its gems to be updated on deploy. The request goes through the
  // task manager with zero delay and not as a direct UpdateGems call.
  mGemUpdateTask = GemTrackDirSendLater(track, sUpdate, kTaskSeconds, 0);
}

void GemTrackDir::SetPerformanceMode(bool on) {
  // The sense is inverted: performance mode on hides the track.
  SetShowing(!on);
  BandTrack::SetPerformanceMode(on);
}

void GemTrackDir::SetPlayerLocal(float alpha) {
  TrackInterface* track = Parent();
  // A simulated net session counts as remote too, even without a parent track.
  const bool remote = (track && track->HasNetPlayer()) || SimulatedNet();
  static const Symbol kFadeMax("fade_max");
  // The alpha given applies to remote players only; a local player's track gets the full 1.0,
  // which also undoes an earlier remote fade.
  const float fade = remote ? alpha : 1.0f;
  if (mTrackEnv) mTrackEnv->SetProperty(kFadeMax, DataNode(fade));
  if (mMissGemsEnv) mMissGemsEnv->SetProperty(kFadeMax, DataNode(fade));
  static Message sFade("set_fade", 1.0f);
  if (RndDir* feedback = PlayerFeedback()) {
    // The feedback uses a fixed 0.4 for remote players, whatever alpha is. The message is static
    // and keeps its last argument, so the value has to be written on each call.
    sFade.Arg(0) = DataNode(remote ? 0.4f : 1.0f);
    feedback->HandleType(sFade);
  }
}

// ---- Script -------------------------------------------------------------------------------------

DataNode GemTrackDir::OnGetSmasherPlate(DataArray* msg) {
  return DataNode(static_cast<Cvn::Object*>(mSmasherPlate.Ptr()));
}

// The track_in_now and track_out_now forms pass true for immediate, so they set the intro
// animation's frame directly and do not play or schedule anything for it. Operands are read from
// index 2 of the message.
BEGIN_HANDLERS(GemTrackDir)
  HANDLE_ACTION(set_pitch, SetPitch(_msg->Float(2)))
  HANDLE_ACTION(set_fade, SetFade(_msg->Float(2), _msg->Float(3)))
  HANDLE_ACTION(set_fov, SetFOV(_msg->Float(2)))
  HANDLE_ACTION(set_cam_pos, SetCamPos(_msg->Float(2), _msg->Float(3), _msg->Float(4)))
  HANDLE_ACTION(set_screen_rect_x, SetScreenRectX(_msg->Float(2)))
  HANDLE_ACTION(set_track_offset, SetTrackOffset(_msg->Float(2)))
  HANDLE_ACTION(set_side_angle, SetSideAngle(_msg->Float(2)))
  HANDLE_ACTION(track_in, Extend(false))
  HANDLE_ACTION(track_in_now, Extend(true))
  HANDLE_ACTION(track_out, Retract(false))
  HANDLE_ACTION(track_out_now, Retract(true))
  HANDLE_ACTION(spotlight_phrase_success, SpotlightPhraseSuccess())
  HANDLE_ACTION(mash, Mash(_msg->Int(2)))
  HANDLE_ACTION(crash_fill, CrashFill())
  HANDLE(get_smasher_plate, OnGetSmasherPlate)
  HANDLE_SUPERCLASS(BandTrack)
  HANDLE_SUPERCLASS(TrackDir)
END_HANDLERS

BEGIN_PROPSYNCS(GemTrackDir)
  SYNC_PROP(gem_track_index, mGemTrackIndex)
  SYNC_PROP(num_tracks, mNumTracks)
  SYNC_PROP(multiplier, mMultiplier)
  SYNC_PROP(kick_pass_counter, mKickPassCounter)
  SYNC_PROP(surface_texture, mSurfaceTexture)
  SYNC_PROP(surface_mesh, mSurfaceMesh)
  SYNC_PROP(effect_selector, mEffectSelector)
  SYNC_PROP(surface_mat, mSurfaceMat)
  SYNC_PROP(track_env, mTrackEnv)
  SYNC_PROP(game_cam, mGameCam)
  SYNC_PROP(super_streak_on_trig, mSuperStreakOnTrig)
  SYNC_PROP(super_streak_off_trig, mSuperStreakOffTrig)
  SYNC_PROP(kick_drummer_trig, mKickDrummerTrig)
  SYNC_PROP(spotlight_phrase_success_trig, mSpotlightSuccessTrig)
  SYNC_PROP(solo_hit_trig, mSoloHitTrig)
  SYNC_PROP(gem_mash_0_anim, mGemMash[0])
  SYNC_PROP(gem_mash_1_anim, mGemMash[1])
  SYNC_PROP(gem_mash_2_anim, mGemMash[2])
  SYNC_PROP(gem_mash_3_anim, mGemMash[3])
  SYNC_PROP(gem_mash_4_anim, mGemMash[4])
  SYNC_PROP(drum_mash_1_anim, mDrumMash[1])
  SYNC_PROP(drum_mash_2_anim, mDrumMash[2])
  SYNC_PROP(drum_mash_3_anim, mDrumMash[3])
  SYNC_PROP(drum_mash_4_anim, mDrumMash[4])
  SYNC_PROP(fill_hit_1_trig, mFillHits[0])
  SYNC_PROP(fill_hit_2_trig, mFillHits[1])
  SYNC_PROP(fill_hit_3_trig, mFillHits[2])
  SYNC_PROP(drum_fill_reset_trig, mDrumFillResetTrig)
  SYNC_PROP(drum_mash_2nd_pass_activate_anim, mSecondPassAnim)
  SYNC_PROP(drum_mash_hit_anim_grp, mDrumMashHitGroup)
  SYNC_PROP(fill_colors_grp, mFillColorsGroup)
  SYNC_PROP(rotater, mRotater)
  SYNC_PROP(lod_anim, mLodAnim)
  SYNC_PROP(glow_widgets, mGlowWidgets)
  SYNC_PROP(streak_meter_offset, mStreakMeterOffset)
  SYNC_PROP(streak_meter_tilt, mStreakMeterTilt)
  SYNC_PROP(track_pitch, mTrackPitch)
  SYNC_SUPERCLASS(BandTrack)
  SYNC_SUPERCLASS(TrackDir)
END_PROPSYNCS
