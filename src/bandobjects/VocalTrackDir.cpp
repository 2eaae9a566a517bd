// VocalTrackDir: binding, the band track half, the messages and properties.
#include "bandobjects/VocalTrackDir.h"

#include "bandobjects/BandLabel.h"
#include "bandobjects/MeterUtl.h"
#include "bandobjects/PitchArrow.h"
#include "bandobjects/StreakMeter.h"
#include "platform/Debug.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Mesh.h"
#include "render/TransAnim.h"
#include "script/PropSync.h"
#include "track/VocalTrack.h"
#include "util/MakeString.h"

namespace {
// Only a null pointer is looked up, so a reference that is already set wins over the object of
// that name, and repeated SyncObjects calls search again just for what is still unbound. A name
// the scene lacks leaves the pointer null, which is why the users of these pointers test them
// first.
template <class T>
void VocalDirBind(ObjPtr<T>& p, ObjectDir* dir, const char* name) {
  if (!p) p = dir->Find<T>(name, false);
}

// Takes null, so a trigger the scene does not have is simply skipped.
void VocalDirFire(EventTrigger* t) {
  if (t) t->Trigger();
}

// A null directory or an unknown name changes nothing, so callers can name optional parts of a
// scene without checking for them.
void VocalDirShow(ObjectDir* dir, const char* name, bool show) {
  if (RndDrawable* d = dir ? dir->Find<RndDrawable>(name, false) : nullptr) d->SetShowing(show);
}

// Sets the animation's frame directly instead of playing it; as above, a null directory or an
// unknown name is passed over.
void VocalDirFrame(ObjectDir* dir, const char* name, float frame) {
  if (RndAnimatable* a = dir ? dir->Find<RndAnimatable>(name, false) : nullptr) a->SetFrame(frame, 1);
}
}  // namespace

VocalTrackDir::VocalTrackDir()
    : BandTrack(this),
      mConfigurableObjects(this),
      mConfiguration(this),
      mPhraseFeedbackLabel(this),
      mPhraseFeedbackTrig(this),
      mSparklesOnlyTrig(this),
      mSpotlightSuccessTrig(this),
      mPitchWindowMesh(this),
      mPitchWindowOverlay(this),
      mLeadLyricMesh(this),
      mHarmonyLyricMesh(this),
      mLeftDecoMesh(this),
      mRightDecoMesh(this),
      mNowBarMesh(this),
      mPitchGuides("harmonic"),
      mTubeStyle(this),
      mArrowStyle(this),
      mFontStyle(this),
      mLeadText(this),
      mHarmonyText(this),
      mLeadPhonemeText(this),
      mHarmonyPhonemeText(this),
      mRangeScaleAnim(this),
      mRangeOffsetAnim(this),
      mVocalsGroup(this),
      mScroller(this),
      mLeadLyricScroller(this),
      mHarmonyLyricScroller(this),
      mLeadDeployMat(this),
      mHarmonyDeployMat(this),
      mArrowFxDrawGroup(this),
      mScrollingDeployGroup(this),
      mLeadDeployGroup(this),
      mHarmonyDeployGroup(this) {
  // The three pointer arrays are absent from the initialiser list, so each element is given a
  // pointer constructed with this object here. An array of object pointers added later needs the
  // same loop.
  for (auto& g : mTubeGroups) g = ObjPtr<RndGroup>(this);
  for (auto& m : mTubeMats) m = ObjPtr<RndMat>(this);
  for (auto& g : mScrollGroups) g = ObjPtr<RndGroup>(this);
}

VocalTrackDir::~VocalTrackDir() {}

// Null until SetTrack has been called. The HUD also runs without a track, so each use tests the
// result.
Track* VocalTrackDir::OwnTrack() const { return mTrack; }

// ---- Binding ------------------------------------------------------------------------------------

void VocalTrackDir::SyncObjects() {
  // Reset and TrackReset call this method again, so everything below must stand repetition: slots
  // that are filled are kept, and just the pulse group is looked up anew each time.
  RndDir::SyncObjects();
  // The order must match the BoundTrans enum, because the loop uses the position in this table as
  // the slot index: "pitch_mid.trans" is entry 6, which is kPitchMidTrans. A name added here needs
  // an enumerator at the same place.
  static const char* const kTrans[kNumBoundTrans] = {"track_left.trans", "track_right.trans",  "track_bottom.trans",
                                                     "track_top.trans",  "pitch_bottom.trans", "pitch_top.trans",
                                                     "pitch_mid.trans",  "now_bar.trans"};
  for (int i = 0; i < kNumBoundTrans; i++) {
    if (!mBoundTrans[i]) mBoundTrans[i] = Find<RndTransformable>(kTrans[i], false);
  }
  // The order must match TubeGroup, where the per-part groups start at a base and add the part
  // number. The front group of part 1 is kFrontGrp + 1 = 6, which is "front1.grp" in this table.
  // Moving a name would send a part's tubes to another group without any error.
  static const char* const kGroups[kNumTubeGroups] = {
      "tubes.grp",  "spotlight.grp", "back0.grp", "back1.grp", "back2.grp",    "front0.grp",   "front1.grp",
      "front2.grp", "glow0.grp",     "glow1.grp", "glow2.grp", "phoneme0.grp", "phoneme1.grp", "phoneme2.grp"};
  for (int i = 0; i < kNumTubeGroups; i++) VocalDirBind(mTubeGroups[i], this, kGroups[i]);
  VocalDirBind(mVocalsGroup, this, "vocals.grp");
  VocalDirBind(mScroller, this, "scroller.trans");
  VocalDirBind(mLeadLyricScroller, this, "lead_lyric_scroller.trans");
  VocalDirBind(mHarmonyLyricScroller, this, "harmony_lyric_scroller.trans");
  // Slot 0 scrolls the pitch tubes, slot 1 the lead lyrics and slot 2 the harmony lyrics.
  static const char* const kScrolls[3] = {"pitch_scroll.grp", "lead_lyric_scroll.grp", "harmony_lyric_scroll.grp"};
  for (int i = 0; i < 3; i++) VocalDirBind(mScrollGroups[i], this, kScrolls[i]);
  VocalDirBind(mArrowFxDrawGroup, this, "arrow_fx_draw.grp");
  VocalDirBind(mScrollingDeployGroup, this, "deploy.grp");
  VocalDirBind(mLeadDeployGroup, this, "lead_deploy.grp");
  VocalDirBind(mHarmonyDeployGroup, this, "harmony_deploy.grp");
  // Without such a group in the scene this passes null, replacing the group set before.
  SetPulseGroup(Find<RndGroup>("beat_anims.grp", false));
}

// Index 0 to 2 maps to names that count from 1, so part 0 is "pitch_arrow_1". Any other index, or
// an arrow missing from the scene, gives null, and callers must test for it. The arrow is searched
// for by name at each call rather than kept.
PitchArrow* VocalTrackDir::GetPitchArrow(int i) const {
  static const char* const kArrows[3] = {"pitch_arrow_1", "pitch_arrow_2", "pitch_arrow_3"};
  if (i < 0 || i > 2) return nullptr;
  return const_cast<VocalTrackDir*>(this)->Find<PitchArrow>(kArrows[i], false);
}

RndDir* VocalTrackDir::StreakMeterDir() const { return GetStreakMeter(); }

// ---- The band track half ------------------------------------------------------------------------

void VocalTrackDir::Reset() {
  // Binding comes first because the steps below use the bound objects, such as the draw group
  // handed to the arrows.
  SyncObjects();
  BandTrack::Reset();
  // Falls back to the scene's "vocals_bottom" when no configuration has been chosen. If the scene
  // has none either, the pointer stays null and the panel layout below is skipped.
  if (!mConfiguration) SetConfiguration(FindObject("vocals_bottom", false));
  if (mConfiguration) {
    // The stored configuration is sent again at each reset, even if unchanged, and the panels are
    // laid out after it because it supplies the alignment and the settings they are built from.
    SetConfiguration(mConfiguration);
    ConfigPanels();
  }
  for (int i = 0; i < 3; i++) {
    PitchArrow* a = GetPitchArrow(i);
    if (!a) continue;
    // The arrows are scenes of their own, which name no place in this one: they stand in the
    // track's plane, where the track moves them.
    if (!a->TransParent()) a->SetTransParent(this, false);
    a->Reset(mArrowFxDrawGroup);
  }
  // So are the meters the configuration chose.
  for (RndTransformable* m : {static_cast<RndTransformable*>(GetStreakMeter()), static_cast<RndTransformable*>(StarPowerMeter())}) {
    // Done after the configuration has been applied, since that is what picks the meters. A meter
    // that already has a parent keeps it.
    if (m && !m->TransParent()) m->SetTransParent(this, false);
  }
  VocalDirShow(this, "tubes_vesk.grp", false);
  // Comes last, so that the track refreshes a HUD whose layout, arrows and meters are already in
  // place.
  if (Track* t = OwnTrack()) t->RefreshPlayerHUD();
}

// Clears what the last song left on the HUD, the lyric text and the arrows, without laying out the
// panels again as Reset does.
void VocalTrackDir::TrackReset() {
  SyncObjects();
  if (OwnTrack()) {
    for (RndText* t : {mLeadText.Ptr(), mHarmonyText.Ptr(), mLeadPhonemeText.Ptr(), mHarmonyPhonemeText.Ptr()}) {
      if (t) t->SetText("");
    }
    for (int i = 0; i < 3; i++) {
      if (PitchArrow* a = GetPitchArrow(i)) a->Clear();
    }
  }
  if (PlayerFeedback()) FireIn(PlayerFeedback(), "setup_vocal.trig");
  UpdateFade();
  // A player who had already failed at the start stays disabled. With no track bound the test is
  // false inside the negation, so the player is enabled.
  if (!(OwnTrack() && OwnTrack()->FailedAtStart())) EnablePlayer();
  // Only raises the flag that IsolationPending reports; the isolated part itself is neither
  // changed nor applied here.
  mIsolationPending = true;
}

// Both forms do a full Reset first, and that happens even when the scene has no intro animation.
// The immediate form then jumps to the animation's last frame, the other plays it from start to
// end in its own units.
void VocalTrackDir::Extend(bool immediate) {
  Reset();
  RndTransAnim* intro = Find<RndTransAnim>("intro.tnm", false);
  if (!intro) return;
  if (immediate) {
    intro->SetFrame(intro->EndFrame(), 1);
  } else {
    intro->Animate(intro->StartFrame(), intro->EndFrame(), intro->Units(), 0, 0);
  }
}

void VocalTrackDir::Retract(bool immediate) {
  BandTrack::Retract(immediate);
  // Arrow particles are cleared only when the track goes at once; in the gradual form they are
  // left alone.
  if (!immediate) return;
  for (int i = 0; i < 3; i++) {
    if (PitchArrow* a = GetPitchArrow(i)) a->ClearParticles();
  }
}

void VocalTrackDir::PlayIntro() {
  // A player who failed at the start gets no intro trigger and keeps the arrow particles, but the
  // shared band track intro below still runs.
  if (!(OwnTrack() && OwnTrack()->FailedAtStart())) {
    VocalDirFire(IntroTrig());
    for (int i = 0; i < 3; i++) {
      if (PitchArrow* a = GetPitchArrow(i)) a->ClearParticles();
    }
  }
  BandTrack::PlayIntro();
}

void VocalTrackDir::Deploy() {
  BandTrack::Deploy();
  static const Symbol kDeploy("deploy");
  PopupHelp(kDeploy, false);
}

void VocalTrackDir::SpotlightPhraseSuccess() {
  // Without a star-power meter neither trigger fires. With one, a phrase completed while the surge
  // is being deployed fires the sparkles-only trigger instead of the full success trigger. The
  // band track half is told in either case.
  if (StarPowerMeter()) {
    VocalDirFire(OwnTrack() && OwnTrack()->IsDeployingSurge() ? mSparklesOnlyTrig : mSpotlightSuccessTrig);
  }
  BandTrack::SpotlightPhraseSuccess();
}

// The alpha argument is unused here. A network or simulated network player takes the network setup
// and returns early, so the two fade settings below apply to local players alone.
void VocalTrackDir::SetPlayerLocal(float) {
  if ((OwnTrack() && OwnTrack()->HasNetPlayer()) || SimulatedNet()) {
    SetupNetVocals();
    return;
  }
  static const Symbol kFadeMax("fade_max");
  if (RndEnviron* env = Find<RndEnviron>("track.env", false)) env->SetProperty(kFadeMax, DataNode(1));
  if (RndDir* feedback = PlayerFeedback()) {
    if (RndEnviron* env = feedback->Find<RndEnviron>("environ.env", false)) env->SetProperty(kFadeMax, DataNode(1));
  }
}

void VocalTrackDir::SetupNetVocals() {
  Track* t = OwnTrack();
  // With no track, nothing is set up and the configuration is left as it was.
  if (!t) return;
  t->Init();
  t->SetVocalStyle(1);
  // Comes after the track's setup because it selects the configuration partly by network play, and
  // it ends in a reset of the HUD.
  UpdateConfiguration();
}

void VocalTrackDir::CanChat(bool show) {
  if (RndDir* chat = Find<RndDir>("chat", false)) FireIn(chat, show ? "show.trig" : "hide.trig");
}

void VocalTrackDir::RefreshCrowdRating(float value, CrowdMeterState state) {
  // Only the warning state is refreshed; a call with any other state leaves the meter untouched.
  // The old warning is cleared before the same state is set again.
  if (state != kCrowdMeterWarning) return;
  ClearCrowdWarning();
  BandTrack::SetCrowdRating(value, state);
}

void VocalTrackDir::SetPerformanceMode(bool on) {
  // The groups are hidden when performance mode is on, hence the negation, and shown again when it
  // goes off.
  for (const char* g : {"main.grp", "lyrics.grp", "lyrics_harmony.grp"}) VocalDirShow(this, g, !on);
  BandTrack::SetPerformanceMode(on);
}

void VocalTrackDir::TutorialReset() {
  VocalDirFrame(this, "freestyle_wave_show.anim", 0);
  VocalDirFrame(this, "spotlight_phrase_success.grp", 2000);
  // The meter is found by its fixed name, not through GetStreakMeter, so a scene whose current
  // meter is another one has only the named one put back.
  if (RndDir* meter = Find<RndDir>("streak_meter_vox_top", false)) {
    VocalDirFrame(meter, "flash.anim", 11);
    VocalDirFrame(meter, "star_power.panim", 10);
    if (Cvn::Object* part = meter->FindObject("star_power.part", false)) {
      static Message sFree("free_particles");
      part->Handle(sFree, false);
    }
  }
}

void VocalTrackDir::UpdateVocalMeters(bool part0, bool part1, bool part2, bool fadeNow) {
  StreakMeter* m = GetStreakMeter();
  if (!m) return;
  // All three part states are set before the forced fade, which acts on whichever parts are
  // inactive by then.
  m->SetPartActive(0, part0);
  m->SetPartActive(1, part1);
  m->SetPartActive(2, part2);
  if (fadeNow) m->ForceFadeInactiveParts();
}

void VocalTrackDir::SetStreakPct(float pct) {
  if (StreakMeter* m = GetStreakMeter()) m->SetWipe(pct);
}

int VocalTrackDir::NumVocalParts() { return OwnTrack() ? OwnTrack()->GetNumVocalParts() : 0; }

// A rating outside 0 to 6 gives an empty symbol rather than reading past the table.
Symbol VocalTrackDir::GetRating(int rating) {
  if (rating < 0 || rating > 6) return Symbol();
  static const Symbol kRatings[7] = {"vox_rating_0", "vox_rating_1", "vox_rating_2", "vox_rating_3",
                                     "vox_rating_4", "vox_rating_5", "vox_rating_6"};
  return kRatings[rating];
}

// ---- Script -------------------------------------------------------------------------------------

BEGIN_HANDLERS(VocalTrackDir)
  HANDLE_ACTION(set_vox_configuration, SetConfiguration(_msg->GetObj(2)))
  HANDLE_ACTION(update_configuration, UpdateConfiguration())
  {
    // Both messages are forwarded whole to the vocal track. With no track, or when the track does
    // not handle them, the script gets "invalid" instead of an unhandled result, and the
    // superclass handlers below never see these two messages.
    static const Symbol kDisplayMode("display_mode"), kSetDisplayMode("set_display_mode");
    if (_sym == kDisplayMode || _sym == kSetDisplayMode) {
      DataNode r = mTrack ? mTrack->Handle(_msg, false) : DataNode(kDataUnhandled, 0);
      return r.Type() == kDataUnhandled ? DataNode("invalid") : r;
    }
  }
  HANDLE_ACTION(update_fade, UpdateFade())
  HANDLE_ACTION(set_feedback_state, ShowPhraseFeedback(_msg->Int(2), _msg->Int(3), _msg->Int(4), false))
  HANDLE_ACTION(set_phrase_meter, SetStreakPct(_msg->Float(2)))
  HANDLE_ACTION(spotlight_phrase_success, SpotlightPhraseSuccess())
  HANDLE_ACTION(set_enable_vocals_options, SetEnableVocalsOptions(_msg->Int(2) != 0))
  HANDLE(foreach_configurable_object, DataForEachConfigObj)
  HANDLE_ACTION(rebuild_hud, if (mTrack) mTrack->RebuildVocalHUD())
  HANDLE_ACTION(apply_font_style, ApplyFontStyle(_msg->GetObj(2)))
  HANDLE_ACTION(apply_arrow_style, ApplyArrowStyle(_msg->GetObj(2)))
  HANDLE(set_lyric_color, OnSetLyricColor)
  HANDLE_ACTION(track_in, Extend(false))
  HANDLE_ACTION(track_in_now, Extend(true))
  HANDLE_ACTION(track_out, Retract(false))
  HANDLE_ACTION(track_out_now, Retract(true))
  HANDLE_EXPR(toggle_phoneme_tubes, int(TogglePhonemeTubes()))
  HANDLE_EXPR(toggle_phoneme_pull_arrow, int(TogglePhonemePullArrow()))
  HANDLE(isolate_vocal_part, OnIsolatePart)
  HANDLE_ACTION(show_all_parts, SetIsolatedPart(-1))
  HANDLE_EXPR(num_vocal_parts, NumVocalParts())
  HANDLE_ACTION(set_range, SetRange(_msg->Float(2), _msg->Float(3), _msg->Int(4)))
  HANDLE_SUPERCLASS(BandTrack)
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

namespace {
// The colour and alpha properties and their table keys.
struct VocalDirKeyName {
  const char* name;
  int key;
};
// Each key is a sum of LyricState bits: timing 1 to 3 for coming, now and past, plus 4 for the
// lead row, 8 for static and 16 for surge. So lead_static_od_now is 2 + 4 + 8 + 16 = 30, and
// harmony_coming is just 1. Scrolling previews have no entry because GetLyricColor gives them a
// fixed transparent colour without reading the table.
const VocalDirKeyName kVocalDirColorNames[] = {
    {"lead_coming", 5},
    {"lead_now", 6},
    {"lead_past", 7},
    {"lead_od_coming", 21},
    {"lead_od_now", 22},
    {"lead_od_past", 23},
    {"lead_static_preview", 12},
    {"lead_static_coming", 13},
    {"lead_static_now", 14},
    {"lead_static_past", 15},
    {"lead_static_od_preview", 28},
    {"lead_static_od_coming", 29},
    {"lead_static_od_now", 30},
    {"lead_static_od_past", 31},
    {"harmony_coming", 1},
    {"harmony_now", 2},
    {"harmony_past", 3},
    {"harmony_od_coming", 17},
    {"harmony_od_now", 18},
    {"harmony_od_past", 19},
    {"harmony_static_preview", 8},
    {"harmony_static_coming", 9},
    {"harmony_static_now", 10},
    {"harmony_static_past", 11},
    {"harmony_static_od_preview", 24},
    {"harmony_static_od_coming", 25},
    {"harmony_static_od_now", 26},
    {"harmony_static_od_past", 27},
};
// Alphas depend on timing and the static bit alone, so lead and harmony, with or without surge,
// share an entry. State 30 (lead, static, surge, now) masked with 11 gives 10, static_now_alpha.
const VocalDirKeyName kVocalDirAlphaNames[] = {
    {"scrolling_coming_alpha", 1}, {"scrolling_now_alpha", 2}, {"scrolling_past_alpha", 3},
    {"static_preview_alpha", 8},   {"static_coming_alpha", 9}, {"static_now_alpha", 10},
    {"static_past_alpha", 11},
};

// A table entry as a property: a read of a missing key reports the default and adds nothing, so
// that looking at a scene does not change what it saves.
template <class V>
bool VocalDirSyncEntry(std::map<int, V>& table, int key, const V& missing, DataNode& val, DataArray* path, int i,
                       PropOp op) {
  auto it = table.find(key);
  // An entry that exists is read or written in place.
  if (it != table.end()) return PropSync(it->second, val, path, i, op);
  V v = missing;
  // Works on a copy of the default, so an operation that fails leaves the table without a new
  // entry.
  if (!PropSync(v, val, path, i, op)) return false;
  if (op != kPropGet) table[key] = v;
  return true;
}
}  // namespace

// Plain entries read and write the field itself and lay nothing out again. Setting
// vox_configuration, for instance, only stores the object, which takes effect at the next Reset,
// while the set_vox_configuration message goes through SetConfiguration.
BEGIN_PROPSYNCS(VocalTrackDir)
  SYNC_PROP(hidden_part_alpha, mHiddenPartAlpha)
  SYNC_PROP(is_top, mIsTop)
  SYNC_PROP(feedback_state_lead, mFeedbackState[0])
  SYNC_PROP(feedback_state_harm_1, mFeedbackState[1])
  SYNC_PROP(feedback_state_harm_2, mFeedbackState[2])
  SYNC_PROP(min_pitch_range, mMinPitchRange)
  SYNC_PROP(pitch_display_margin, mPitchDisplayMargin)
  SYNC_PROP(arrow_smoothing, mArrowSmoothing)
  SYNC_PROP(configurable_objects, mConfigurableObjects)
  SYNC_PROP(side_fade_length, mSideFadeLength)
  SYNC_PROP(vox_configuration, mConfiguration)
  SYNC_PROP(phrase_feedback_trig, mPhraseFeedbackTrig)
  SYNC_PROP(spotlight_sparkles_only_trig, mSparklesOnlyTrig)
  SYNC_PROP(spotlight_phrase_success_trig, mSpotlightSuccessTrig)
  SYNC_PROP(pitch_window, mPitchWindow)
  SYNC_PROP(pitch_window_height, mPitchWindowHeight)
  SYNC_PROP(pitch_window_mesh, mPitchWindowMesh)
  SYNC_PROP(pitch_window_overlay, mPitchWindowOverlay)
  SYNC_PROP(lead_lyrics, mLeadLyrics)
  SYNC_PROP(lead_lyric_height, mLeadLyricHeight)
  SYNC_PROP(lead_lyric_mesh, mLeadLyricMesh)
  SYNC_PROP(harmony_lyrics, mHarmonyLyrics)
  SYNC_PROP(harmony_lyric_height, mHarmonyLyricHeight)
  SYNC_PROP(harmony_lyric_mesh, mHarmonyLyricMesh)
  SYNC_PROP(left_deco_mesh, mLeftDecoMesh)
  SYNC_PROP(right_deco_mesh, mRightDecoMesh)
  SYNC_PROP(now_bar_width, mNowBarWidth)
  SYNC_PROP(now_bar_mesh, mNowBarMesh)
  SYNC_PROP(remote, mRemote)
  SYNC_PROP(track_left, mTrackLeft)
  SYNC_PROP(track_right, mTrackRight)
  SYNC_PROP(track_bottom, mTrackBottom)
  SYNC_PROP(track_top, mTrackTop)
  SYNC_PROP(pitch_bottom, mPitchBottom)
  SYNC_PROP(pitch_top, mPitchTop)
  SYNC_PROP(now_bar, mNowBar)
  SYNC_PROP(pitch_guides, mPitchGuides)
  SYNC_PROP(tube_style, mTubeStyle)
  SYNC_PROP(arrow_style, mArrowStyle)
  SYNC_PROP(font_style, mFontStyle)
  SYNC_PROP(last_min, mLastMin)
  SYNC_PROP(last_max, mLastMax)
  SYNC_PROP(middle_c_z_pos, mMiddleCZ)
  SYNC_PROP(tonic, mTonic)
  SYNC_PROP(range_scale_anim, mRangeScaleAnim)
  SYNC_PROP(range_offset_anim, mRangeOffsetAnim)
  SYNC_PROP(lead_deploy_mat, mLeadDeployMat)
  SYNC_PROP(harmony_deploy_mat, mHarmonyDeployMat)
  SYNC_PROP_SET(surge_meter, static_cast<Cvn::Object*>(StarPowerMeter()),
                SetProperty(Symbol("star_power_meter"), _val))
  for (const VocalDirKeyName& c : kVocalDirColorNames) {
    // The path index moves on by one because this name has been consumed; whatever follows it in
    // the path addresses the value inside the table entry.
    if (_sym == Symbol(c.name)) return VocalDirSyncEntry(mLyricColors, c.key, Cvn::Color(1, 1, 1, 1), _val, _prop, _i + 1, _op);
  }
  for (const VocalDirKeyName& a : kVocalDirAlphaNames) {
    if (_sym == Symbol(a.name)) return VocalDirSyncEntry(mLyricAlphas, a.key, 0.0f, _val, _prop, _i + 1, _op);
  }
  SYNC_SUPERCLASS(BandTrack)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS
