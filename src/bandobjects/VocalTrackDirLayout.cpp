// VocalTrackDir layout: the configuration object, the stacked panels, the stretched meshes, the
// shown pitch range, the lyric heights and the side fade.
#include <algorithm>
#include <cmath>

#include "bandobjects/BandLabel.h"
#include "bandobjects/MeterUtl.h"
#include "bandobjects/PitchArrow.h"
#include "bandobjects/StreakMeter.h"
#include "bandobjects/VocalTrackDir.h"
#include "platform/Debug.h"
#include "render/Env.h"
#include "render/Mesh.h"
#include "render/Rnd.h"
#include "script/Msg.h"
#include "track/VocalTrack.h"
#include "util/MakeString.h"

namespace {
// This is the greatest length of one segment in a strip built by ConfigMesh. A strip 120 long gets
// three segments of 40.
constexpr float kVocalLayoutSegment = 50;
constexpr float kVocalLayoutBorder = 0.05f;
// SetRange widens a narrower pitch span to this minimum and crops a wider one to the maximum
// below, around the same centre in both cases.
constexpr float kVocalLayoutMinSpan = 18;
constexpr float kVocalLayoutMaxSpan = 48;

bool VocalLayoutEditor() { return ObjectDir::sMainDir && ObjectDir::sMainDir->FindObject("vesk", false); }

void VocalLayoutShow(RndDrawable* d, bool show) {
  if (d) d->SetShowing(show);
}

void VocalLayoutPlace(RndTransformable* t, float z) {
  // The whole position is set, so x and y become 0; use it only for transforms that carry nothing
  // but a height.
  if (t) t->SetLocalPos(Vector3(0, 0, z));
}

int VocalLayoutInt(Cvn::Object* o, const char* name) {
  const DataNode* n = o ? o->Property(Symbol(name), false) : nullptr;
  // A float is cut towards zero, so 0.5 reads as 0 and counts as false in the callers' tests. A
  // missing property or one of another type also gives 0.
  return n && n->Type() == kDataInt ? n->LiteralInt() : n && n->Type() == kDataFloat ? int(n->LiteralFloat()) : 0;
}

Symbol VocalLayoutSym(Cvn::Object* o, const char* name) {
  const DataNode* n = o ? o->Property(Symbol(name), false) : nullptr;
  return n && n->Type() == kDataSymbol ? n->LiteralSym() : Symbol();
}

// The game mode, looked up here, in the owning directories and in the main directory.
Cvn::Object* VocalLayoutGameMode(ObjectDir* dir) { return dir->FindObject("gamemode", true); }
}  // namespace

void VocalTrackDir::SetConfiguration(Cvn::Object* config) {
  mConfiguration = config;
  if (config) {
    static Message sApply("apply");
    // The handler runs before UpdateFade, so that any edges or fade length it sets are the ones
    // passed to the environment.
    config->Handle(sApply, false);
  }
  UpdateFade();
  // A null configuration is stored and the fade refreshed, but the alignment, the remote flag and
  // the meters stay as the last configuration left them.
  if (!config) return;
  mRemote = VocalLayoutInt(config, "remote") != 0;
  mAlignedTop = VocalLayoutSym(config, "align") == Symbol("top");
  // The meters sit on the side away from the alignment: a track aligned to the top uses the bottom
  // set.
  const char* meter = mAlignedTop ? "streak_meter_vox_bot" : "streak_meter_vox_top";
  const char* power = mAlignedTop ? "band_power_vox__meter_bottom" : "band_power_vox__meter_top";
  const char* label = mAlignedTop ? "lead_phrase_feedback_bottom.lbl" : "lead_phrase_feedback_top.lbl";
  StreakMeter* sm = Find<StreakMeter>(meter, false);
  RndDir* spm = Find<RndDir>(power, false);
  // The property is set even when the lookup gave null, so a meter of the earlier configuration
  // doesn't linger. The cast gives DataNode the object base it is built from.
  SetProperty(Symbol("streak_meter"), DataNode(static_cast<Cvn::Object*>(sm)));
  SetProperty(Symbol("star_power_meter"), DataNode(static_cast<Cvn::Object*>(spm)));
  mPhraseFeedbackLabel = Find<BandLabel>(label, false);
  if (sm) {
    if (RndAnimatable* a = sm->Find<RndAnimatable>("top_bottom.anim", false)) a->SetFrame(mAlignedTop ? 1 : 0, 1);
  }
  if (spm) {
    // This meter's animation runs the opposite way from the streak meter's: aligned to the top,
    // the streak meter takes frame 1 and this one frame 0.
    if (RndAnimatable* a = spm->Find<RndAnimatable>("top_bottom.anim", false)) a->SetFrame(mAlignedTop ? 0 : 1, 1);
  }
  if (mHeadToHead && PlayerIntro()) {
    if (RndTransformable* at = Find<RndTransformable>("h2h_player_intro_trans.grp", false)) {
      PlayerIntro()->SetLocalPos(at->LocalXfm().v);
    }
  }
}

void VocalTrackDir::UpdateConfiguration() {
  const bool wide = TheRnd && TheRnd->GetAspect() == Rnd::kWidescreen;
  Cvn::Object* mode = VocalLayoutGameMode(this);
  const bool tutorial = mode && VocalLayoutInt(mode, "is_tutorial") != 0;
  // Both conditions are needed: a player over the net and a mode that calls itself a band
  // arrangement. Without a track or a mode this is false.
  const bool arrangement = mTrack && mTrack->HasNetPlayer() && mode && VocalLayoutInt(mode, "is_band_arrangement") != 0;
  String name;
  if (SimulatedNet() || arrangement) {
    // The object's name is put together from the state: at the bottom on a wide screen it becomes
    // "vocals_remote_bottom_wide".
    name = MakeString("vocals_remote%s%s", mIsTop ? "" : "_bottom", wide ? "_wide" : "");
    for (const char* g : {"guide.grp", "tambourine.grp", "markers.grp"}) VocalLayoutShow(Find<RndDrawable>(g, false), false);
  } else {
    const char* place = mIsTop ? "_top" : "_bottom";
    // The tutorial has a layout of its own on wide screens only. At the top this gives
    // "vocals_top_tutorial_wide", while a tutorial on a narrow screen uses plain "vocals_top".
    name = MakeString("vocals%s%s", place, tutorial && wide ? "_tutorial_wide" : wide ? "_wide" : "");
    for (const char* g : {"guide.grp", "markers.grp"}) VocalLayoutShow(Find<RndDrawable>(g, false), true);
  }
  SetConfiguration(FindObject(name.c_str(), false));
  // Reset and the rebuilding of the HUD come after the new configuration, so that both work from
  // its values.
  Reset();
  if (mTrack) mTrack->RebuildVocalHUD();
}

void VocalTrackDir::ConfigPanels() {
  // The font style goes first because it can swap the text objects, and AlignPanel shows or hides
  // whichever ones the members hold at that time.
  if (mFontStyle) ApplyFontStyle(mFontStyle);
  static const Symbol kLead("lead"), kPitch("pitch"), kHarmony("harmony");
  // This is the running edge of the stack. Aligned to the top it starts at 0 and goes down:
  // harmony 4, pitch 20 and lead 6 high give 0, -4, -24 and -30, which becomes the track's bottom.
  // Otherwise it climbs from 0 to 30 in the reverse order, so the lead row is the lowest either
  // way.
  float pos = 0;
  if (mAlignedTop) {
    VocalLayoutPlace(mBoundTrans[kTrackTopTrans], 0);
    pos = AlignPanel(kHarmony, pos);
    pos = AlignPanel(kPitch, pos);
    pos = AlignPanel(kLead, pos);
    VocalLayoutPlace(mBoundTrans[kTrackBottomTrans], pos);
  } else {
    VocalLayoutPlace(mBoundTrans[kTrackBottomTrans], 0);
    pos = AlignPanel(kLead, pos);
    pos = AlignPanel(kPitch, pos);
    pos = AlignPanel(kHarmony, pos);
    VocalLayoutPlace(mBoundTrans[kTrackTopTrans], pos);
  }
  // The edges are read back from the transforms just placed, and a missing transform leaves its
  // member unchanged. The meshes below are sized from these members, so this has to come first.
  if (RndTransformable* t = mBoundTrans[kTrackBottomTrans]) mTrackBottom = t->LocalXfm().v.z;
  if (RndTransformable* t = mBoundTrans[kTrackTopTrans]) mTrackTop = t->LocalXfm().v.z;
  if (RndTransformable* t = mBoundTrans[kNowBarTrans]) mNowBar = t->LocalXfm().v.x;
  if (RndTransformable* t = mBoundTrans[kPitchBottomTrans]) mPitchBottom = t->LocalXfm().v.z;
  if (RndTransformable* t = mBoundTrans[kPitchTopTrans]) mPitchTop = t->LocalXfm().v.z;
  const float h = mTrackTop - mTrackBottom;
  // The decorations frame the pitch window: reshaping them must not show them without it.
  for (RndMesh* deco : {mLeftDecoMesh.Ptr(), mRightDecoMesh.Ptr()}) {
    if (!deco) continue;
    const bool shown = deco->Showing();
    // Each decoration is as wide as the track is high. The left one runs inwards from mTrackLeft
    // and the right one, spanning -h to 0, ends at mTrackRight.
    ConfigMesh(deco, deco == mLeftDecoMesh ? mTrackLeft : mTrackRight, mTrackBottom, h, deco == mLeftDecoMesh ? 0 : -h,
               deco == mLeftDecoMesh ? h : 0);
    if (!shown) deco->SetShowing(false);
  }
  // The bar reaches mNowBarWidth to either side of x = 0, so its full width is twice that value.
  if (mNowBarMesh) ConfigMesh(mNowBarMesh, 0, mTrackBottom, h, -mNowBarWidth, mNowBarWidth);
  if (RndMesh* m = Find<RndMesh>("Background_border_top.mesh", false)) {
    ConfigMesh(m, 0, mTrackTop, kVocalLayoutBorder, mTrackLeft, mTrackRight);
  }
  if (RndMesh* m = Find<RndMesh>("Background_border_bottom.mesh", false)) {
    // A strip grows upwards from its z, so the lower border starts one thickness below the track.
    // Both borders thus lie just outside the panels.
    ConfigMesh(m, 0, mTrackBottom - kVocalLayoutBorder, kVocalLayoutBorder, mTrackLeft, mTrackRight);
  }
  if (VocalLayoutEditor()) {
    // The arrows are spread at three quarters, half and one quarter of the window: with edges at 0
    // and 8 they stand at 6, 4 and 2.
    const float z[3] = {(mPitchBottom + 3 * mPitchTop) / 4, (mPitchBottom + mPitchTop) / 2,
                        (3 * mPitchBottom + mPitchTop) / 4};
    for (int i = 0; i < 3; i++) {
      if (PitchArrow* a = GetPitchArrow(i)) a->SetLocalPos(Vector3(0, 0, z[i]));
    }
  }
}

float VocalTrackDir::AlignPanel(Symbol panel, float pos) {
  static const Symbol kLead("lead"), kPitch("pitch"), kHarmony("harmony");
  bool enabled = false;
  RndMesh* mesh = nullptr;
  RndText* texts[2] = {nullptr, nullptr};
  float height = 0;
  float base = pos;
  if (panel == kLead) {
    mesh = mLeadLyricMesh;
    enabled = mLeadLyrics && mesh;
    texts[0] = mLeadText, texts[1] = mLeadPhonemeText;
    height = mLeadLyricHeight;
    // The base is the panel's lower edge. In a stack that goes down, pos is the upper edge, so the
    // height comes off first.
    base = mAlignedTop ? pos - height : pos;
  } else if (panel == kHarmony) {
    mesh = mHarmonyLyricMesh;
    // Without a track the panel goes by its own flag and mesh; with one, the track must also be
    // using harmony.
    enabled = mHarmonyLyrics && mesh && (!mTrack || mTrack->UseVocalHarmony());
    texts[0] = mHarmonyText, texts[1] = mHarmonyPhonemeText;
    height = mHarmonyLyricHeight;
    base = mAlignedTop ? pos - height : pos;
    VocalLayoutShow(Find<RndDrawable>("spotlight_fx_remote_harmony.grp", false), enabled);
    VocalLayoutShow(Find<RndDrawable>("spotlight_fx_remote_solo.grp", false), !enabled);
  } else if (panel == kPitch) {
    mesh = mPitchWindowMesh;
    enabled = mPitchWindow && mesh && !mRemote;
    // A disabled pitch window has no height, so its top and bottom meet at pos and PitchToZ gives
    // that one height for any pitch.
    height = enabled ? mPitchWindowHeight : 0;
    base = mAlignedTop ? pos - height : pos;
    VocalLayoutShow(mPitchWindowOverlay, false);
    VocalLayoutShow(mLeftDecoMesh, enabled);
    VocalLayoutShow(mRightDecoMesh, enabled);
    for (int i = 0; i < 3; i++) VocalLayoutShow(GetPitchArrow(i), enabled);
    VocalLayoutPlace(mBoundTrans[kPitchBottomTrans], base);
    VocalLayoutPlace(mBoundTrans[kPitchTopTrans], base + height);
    VocalLayoutPlace(mBoundTrans[kPitchMidTrans], base + height / 2);
    mPitchBottom = base;
    mPitchTop = base + height;
  }
  if (!enabled) {
    VocalLayoutShow(mesh, false);
    for (RndText* t : texts) VocalLayoutShow(t, false);
    // A disabled panel returns pos unchanged, so it takes no room and the next one closes the gap.
    return pos;
  }
  const bool editor = VocalLayoutEditor();
  // ConfigMesh returns at once for meshes that aren't of the configurable type, so the mesh is
  // shown here rather than left to that call.
  mesh->SetShowing(true);
  // The texts are visible in the editor only; elsewhere they stay hidden even when their panel is
  // enabled.
  for (RndText* t : texts) VocalLayoutShow(t, editor);
  ConfigMesh(mesh, 0, base, height, mTrackLeft, mTrackRight);
  return mAlignedTop ? pos - height : pos + height;
}

void VocalTrackDir::ConfigMesh(RndMesh* mesh, float x, float z, float height, float x0, float x1) {
  static const Symbol kConfigurable("configurable_mesh");
  if (!mesh || mesh->Type() != kConfigurable) return;
  // The tests are written in the negative so that a NaN size fails them too and hides the mesh.
  if (!(height > 0) || !(x1 > x0)) {
    mesh->SetShowing(false);
    return;
  }
  mesh->SetShowing(true);
  mesh->SetLocalPos(Vector3(x, 0, z));
  const double segments = std::ceil(double(x1 - x0) / kVocalLayoutSegment);
  // Far more segments than any screen holds: the mesh is left as it is.
  if (!(segments >= 1) || segments > 4096) {
    TheDebug.Notify(kNoticeTrack, "%s: a strip from %g to %g is too long to build", Cvn::PathName(mesh), x0, x1);
    return;
  }
  // The limit of 4096 segments gives at most 8194 vertices, which keeps the 16-bit face indices
  // below in range.
  const int n = int(segments);
  Vector2 uvA, uvB;
  if (!mesh->Verts().empty()) {
    // The first and last vertices hold the opposite corners of the texture area. They must be read
    // before the resize, and the loop below writes the same corners back to those places, so
    // building the strip again keeps its mapping.
    uvA = mesh->Verts()[0].uv;
    uvB = mesh->Verts()[mesh->Verts().size() - 1].uv;
  }
  // There are n + 1 columns of two vertices and two triangles to a segment: three segments take 8
  // vertices and 6 faces.
  mesh->SetNumVerts(2 * n + 2);
  mesh->SetNumFaces(2 * n);
  RndMesh::VertVector& verts = mesh->Verts();
  for (int i = 0; i <= 2 * n; i += 2) {
    const float t = float(i) / float(2 * n);
    const float vx = x0 + (x1 - x0) * t;
    const float u = uvA.x + (uvB.x - uvA.x) * t;
    // Even vertices form the upper edge and odd ones the lower. Heights are local, because z
    // already went into the mesh's position.
    verts[i].pos = Vector3(vx, 0, height);
    verts[i].uv = Vector2(u, uvA.y);
    verts[i].norm = Vector3(0, -1, 0);
    verts[i + 1].pos = Vector3(vx, 0, 0);
    verts[i + 1].uv = Vector2(u, uvB.y);
    verts[i + 1].norm = Vector3(0, -1, 0);
  }
  std::vector<RndMesh::Face>& faces = mesh->Faces();
  for (int j = 0; j < 2 * n; j++) {
    if (j % 2 == 0) {
      faces[j].Set(uint16_t(j), uint16_t(j + 1), uint16_t(j + 2));
    } else {
      // Every second triangle of a strip would turn the other way, so its corners are listed
      // backwards to keep all faces on the same side.
      faces[j].Set(uint16_t(j + 2), uint16_t(j + 1), uint16_t(j));
    }
  }
  mesh->Sync(RndMesh::kSyncAll);
}

void VocalTrackDir::SetRange(float low, float high, int tonic) {
  if (low == mLastMin && high == mLastMax && tonic == mTonic) return;
  // The negated test turns away empty, reversed and NaN ranges; the next two catch infinities. A
  // refused range leaves the shown one in place.
  if (!(low < high) || !std::isfinite(low) || !std::isfinite(high)) return;
  if (!mPitchWindowMesh || !mRangeScaleAnim || !mRangeOffsetAnim) return;
  float span = high - low;
  const float offset = (high + low) / 2 - float(tonic);
  if (span < kVocalLayoutMinSpan) {
    const float d = (kVocalLayoutMinSpan - span) / 2;
    // A range of 60 to 72 spans 12, so 3 is added on each side and 57 to 75 is shown. In the other
    // branch 40 to 100 loses 6 on each side and becomes 46 to 94.
    low -= d, high += d, span = kVocalLayoutMinSpan;
  } else if (span > kVocalLayoutMaxSpan) {
    const float d = (span - kVocalLayoutMaxSpan) / 2;
    low += d, high -= d, span = kVocalLayoutMaxSpan;
  }
  mRangeScaleAnim->SetFrame(span, 1);
  mRangeOffsetAnim->SetFrame(offset, 1);
  if (RndMat* mat = mPitchWindowMesh->Mat()) {
    // The window's texture scrolls with the range by its own rate: the offset is taken back into
    // one repeat, so that a whole song of range changes cannot walk it off to huge values.
    Transform xfm = mat->TexXfm();
    // With v.y at 0.75 and v.z at 0.5 the sum of 1.25 wraps to 0.25. fmod keeps the sign, so a
    // negative sum ends between -1 and 0.
    xfm.v.y = std::fmod(xfm.v.y + xfm.v.z, 1.0f);
    if (!std::isfinite(xfm.v.y)) xfm.v.y = 0;
    mat->SetTexXfm(xfm);
  }
  // This is the height of pitch 60, even when that lies outside the range. With 57 to 75 over a
  // window from 0 to 36 it is 3 * 36 / 18 = 6. The span is at least 18 by now, so the division
  // can't be by zero.
  mMiddleCZ = mPitchBottom + (60 - low) * (mPitchTop - mPitchBottom) / (high - low);
  if (RndGroup* tubes = mTubeGroups[kTubesGrp]) {
    Vector3 pos = tubes->LocalXfm().v;
    pos.z = mMiddleCZ;
    tubes->SetLocalPos(pos);
  }
  // The adjusted limits are stored, not the ones asked for, because PitchToZ has to measure
  // against what is on screen.
  mLastMin = low;
  mLastMax = high;
}

float VocalTrackDir::PitchToZ(float pitch, bool clamp) const {
  const float range = mLastMax - mLastMin;
  // No range shown yet: everything sits on the window's floor.
  if (!(range > 0) || !std::isfinite(pitch)) return mPitchBottom;
  float f = (pitch - mLastMin) / range;
  if (clamp) {
    f = std::clamp(f, 0.0f, 1.0f);
  } else if (f < 0 || f > 1) {
    // Whole ranges off, in one step rather than a walk.
    const float whole = f > 1 ? std::ceil(f - 1) : std::floor(f);
    // A position of 2.25 drops 2 and a position of -0.25 gains 1, giving 0.25 and 0.75. An exact 2
    // drops only 1, so it lands on the window's ceiling rather than its floor.
    f -= whole;
  }
  return mPitchBottom + f * (mPitchTop - mPitchBottom);
}

void VocalTrackDir::RecalculateLyricZ(bool* leadChanged, bool* harmonyChanged) {
  auto z = [](RndTransformable* t) { return t ? t->LocalXfm().v.z : 0.0f; };
  // The row's mesh gives the height when there is one; otherwise the remembered row height stands
  // in.
  const float leadRow = mLeadLyricMesh ? z(mLeadLyricMesh) : mLeadRowZ;
  const float harmonyRow = mHarmonyLyricMesh ? z(mHarmonyLyricMesh) : mHarmonyRowZ;
  // A text's z is relative to its row, so the two are added. The order of the four sums must match
  // the kLeadZ, kHarmonyZ and phoneme indices used on mLyricZ.
  const float next[4] = {z(mLeadText) + leadRow, z(mHarmonyText) + harmonyRow, z(mLeadPhonemeText) + leadRow,
                         z(mHarmonyPhonemeText) + harmonyRow};
  // The flags are only raised, never cleared, so the caller must start them at false. The
  // comparison has to come before the copy at the end, which overwrites the old heights.
  if (leadChanged && (next[kLeadZ] != mLyricZ[kLeadZ] || next[kLeadPhonemeZ] != mLyricZ[kLeadPhonemeZ])) {
    *leadChanged = true;
  }
  if (harmonyChanged &&
      (next[kHarmonyZ] != mLyricZ[kHarmonyZ] || next[kHarmonyPhonemeZ] != mLyricZ[kHarmonyPhonemeZ])) {
    *harmonyChanged = true;
  }
  std::copy(next, next + 4, mLyricZ);
}

void VocalTrackDir::UpdateFade() {
  RndEnviron* env = Find<RndEnviron>("track.env", false);
  if (!env) return;
  static const Symbol kLeftOut("left_out"), kLeftOpaque("left_opaque"), kRightOpaque("right_opaque"),
      kRightOut("right_out");
  // With edges at -100 and 100 and a fade of 20, the four values are -100, -80, 80 and 100. They
  // are handed over once, so a later change of an edge or of the fade length needs another call.
  env->SetProperty(kLeftOut, DataNode(mTrackLeft));
  env->SetProperty(kLeftOpaque, DataNode(mTrackLeft + mSideFadeLength));
  env->SetProperty(kRightOpaque, DataNode(mTrackRight - mSideFadeLength));
  env->SetProperty(kRightOut, DataNode(mTrackRight));
}

DataNode VocalTrackDir::DataForEachConfigObj(DataArray* msg) { return BandForEachObj(msg, mConfigurableObjects); }
