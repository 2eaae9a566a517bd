// TrackPanelDir: laying out the tracks at every game reset, the band-wide events, the band
// multiplier and the stored form.
#include "bandobjects/TrackPanelDir.h"

#include "bandobjects/BandCrowdMeter.h"
#include "bandobjects/CrowdMeterIcon.h"
#include "bandobjects/EndingBonus.h"
#include "bandobjects/GemTrackDir.h"
#include "bandobjects/MeterUtl.h"
#include "bandobjects/VocalTrackDir.h"
#include "platform/Debug.h"
#include "render/Cam.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/Rnd.h"
#include "render/TransAnim.h"
#include "script/MessageTask.h"
#include "script/ObjClass.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "track/TrackPanelInterface.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Save writes this number and PreLoad hands it to MeterRevOk as the upper bound of the accepted
// range, so the two move together when the stored form changes.
const int kTrackPanelDirRev = 0;

// The named part of the panel's scene; a miss is told with the directory's path.
template <class T>
T* TrackPanelDirRequired(ObjectDir* dir, const char* name) {
  // The false argument asks for a null result on a miss, so a scene without the part still loads;
  // callers must test what they get.
  T* t = dir->Find<T>(name, false);
  if (!t) TheDebug.Notify(kNoticeTrack, "%s: the scene has no %s \"%s\"", Cvn::PathName(dir), T::StaticClassName().Str(), name);
  return t;
}

Cvn::Object* TrackPanelDirRequiredAny(ObjectDir* dir, const char* name) {
  Cvn::Object* o = dir->FindObject(name, false);
  if (!o) TheDebug.Notify(kNoticeTrack, "%s: the scene has no \"%s\"", Cvn::PathName(dir), name);
  return o;
}

void TrackPanelDirFire(ObjectDir* dir, const char* name) {
  if (EventTrigger* t = TrackPanelDirRequired<EventTrigger>(dir, name)) t->Trigger();
}

// A null object, a missing property and a property of another type all read as 0, so a mode flag
// that is not defined counts as off. A float 1.0 also reads as 0, since only kDataInt is accepted.
int TrackPanelDirIntProp(Cvn::Object* obj, Symbol name) {
  const DataNode* n = obj ? obj->Property(name, false) : nullptr;
  return n && n->Type() == kDataInt ? n->LiteralInt() : 0;
}

void TrackPanelDirSetShowing(RndDrawable* d, bool on) {
  if (d) d->SetShowing(on);
}
}  // namespace

TrackPanelDir::TrackPanelDir()
    : mTestMultiplier(1),
      mBass(0),
      mDrum(0),
      mGuitar(0),
      mVocals(0),
      mVocalTrack(this),
      mGuitarTrack(this),
      mDrumTrack(this),
      mBassTrack(this),
      mCrowdMeter(this),
      mStarMeter(this),
      mStarMultiplierTrig(this),
      mEndingBonus(this),
      mBeatAnims(this),
      mDefaultOffsetsKept(false),
      mDrumDefaultOffset(0),
      mGuitarDefaultOffset(0),
      mDisableModeLooked(false),
      mDisableMode(this),
      mEnableModeLooked(false),
      mEnableMode(this) {}

TrackPanelDir::~TrackPanelDir() {}

void TrackPanelDir::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

// ---- Stored form --------------------------------------------------------------------------------

void TrackPanelDir::Save(BinStream& s) {
  s << int32_t(kTrackPanelDirRev);
  TrackPanelDirBase::Save(s);
  s << int32_t(mBass) << int32_t(mGuitar) << int32_t(mDrum) << int32_t(mVocals);
}

// The revision is pushed only after the base has pushed its own, and PostLoad pops in the reverse
// order: this class first, then the base. When the revision is refused, the base is not read at
// all and a single -1 is pushed, which PostLoad pops before it returns, so pushes and pops stay
// paired.
void TrackPanelDir::PreLoad(BinStream& s) {
  int32_t word = 0;
  s >> word;
  // Only the low 16 bits are the revision: a word of 0x00050000 gives revision 0.
  const int rev = int(word & 0xFFFF);
  if (!MeterRevOk(s, this, "TrackPanelDir", rev, 0, kTrackPanelDirRev)) {
    PushRev(-1);
    return;
  }
  TrackPanelDirBase::PreLoad(s);
  PushRev(rev);
}

void TrackPanelDir::PostLoad(BinStream& s) {
  if (PopRev() < 0) return;
  TrackPanelDirBase::PostLoad(s);
  // The flags are read into locals in the order Save wrote them (bass, guitar, drum, vocals), so a
  // stream that fails partway leaves all four members as they were.
  int32_t flags[4] = {0, 0, 0, 0};
  s >> flags[0] >> flags[1] >> flags[2] >> flags[3];
  if (s.Fail()) return;
  mBass = flags[0];
  mGuitar = flags[1];
  mDrum = flags[2];
  mVocals = flags[3];
}

// Only the four flags are taken over here. The bound tracks and displays, the kept streak meter
// offsets and the looked-up game modes stay this panel's own. A source of another class still goes
// through the base's copy.
void TrackPanelDir::Copy(const Cvn::Object* from, CopyType type) {
  TrackPanelDirBase::Copy(from, type);
  const TrackPanelDir* d = dynamic_cast<const TrackPanelDir*>(from);
  if (!d) return;
  mBass = d->mBass;
  mGuitar = d->mGuitar;
  mDrum = d->mDrum;
  mVocals = d->mVocals;
}

void TrackPanelDir::SyncObjects() {
  TrackPanelDirBase::SyncObjects();
  // A part that is already bound is kept, so a repeated call looks up only those that are null,
  // and gives a notice again for each one still missing.
  if (!mStarMeter) mStarMeter = TrackPanelDirRequired<RndDir>(this, "star_meter_multiplier");
  if (!mStarMultiplierTrig) mStarMultiplierTrig = TrackPanelDirRequired<EventTrigger>(this, "star_multiplier_number.trig");
  if (!mCrowdMeter) mCrowdMeter = TrackPanelDirRequired<BandCrowdMeter>(this, "crowd_meter");
  if (!mEndingBonus) mEndingBonus = TrackPanelDirRequired<EndingBonus>(this, "ending_bonus");
  if (!mDrumTrack) mDrumTrack = TrackPanelDirRequired<GemTrackDir>(this, "drum");
  if (!mBassTrack) mBassTrack = TrackPanelDirRequired<GemTrackDir>(this, "bass");
  if (!mGuitarTrack) mGuitarTrack = TrackPanelDirRequired<GemTrackDir>(this, "guitar");
  if (!mVocalTrack) mVocalTrack = TrackPanelDirRequired<VocalTrackDir>(this, "vocals");
  if (!mBeatAnims) mBeatAnims = TrackPanelDirRequired<RndGroup>(this, "beat_anims.grp");
}

void TrackPanelDir::Enter() {
  TrackPanelDirBase::Enter();
  if (!mCrowdMeter) return;
  mCrowdMeter->Reset();
  // Without a panel the meter keeps whatever panel it had; null is not passed on.
  if (GetTrackPanel()) mCrowdMeter->SetTrackPanel(GetTrackPanel());
}

// ---- Tracks -------------------------------------------------------------------------------------

bool TrackPanelDir::Flag(TrackInstrument i) const {
  switch (i) {
    case kInstGuitar: return mGuitar != 0;
    case kInstDrum: return mDrum != 0;
    case kInstBass: return mBass != 0;
    case kInstVocals: return mVocals != 0;
  }
  return false;
}

void TrackPanelDir::SetFlag(TrackInstrument i, bool on) {
  switch (i) {
    case kInstGuitar: mGuitar = on; break;
    case kInstDrum: mDrum = on; break;
    case kInstBass: mBass = on; break;
    case kInstVocals: mVocals = on; break;
  }
}

GemTrackDir* TrackPanelDir::GemTrack(TrackInstrument i) const {
  switch (i) {
    case kInstGuitar: return mGuitarTrack;
    case kInstDrum: return mDrumTrack;
    case kInstBass: return mBassTrack;
    default: return nullptr;
  }
}

BandTrack* TrackPanelDir::GetTrack(TrackInstrument i) const {
  // The two halves are reached differently: the vocal track through a runtime cast, which gives
  // null when unbound, and the gem tracks through an ordinary upcast.
  if (i == kInstVocals) return dynamic_cast<BandTrack*>(mVocalTrack.Ptr());
  GemTrackDir* g = GemTrack(i);
  return g ? static_cast<BandTrack*>(g) : nullptr;
}

// f is called only for an instrument that is flagged and also has a bound track, so it need not
// test for null.
template <class F>
void TrackPanelDir::ForEachFlagged(F f) {
  for (TrackInstrument i : {kInstVocals, kInstGuitar, kInstBass, kInstDrum}) {
    if (!Flag(i)) continue;
    if (BandTrack* t = GetTrack(i)) f(t);
  }
}

Cvn::Object* TrackPanelDir::GameMode() { return FindObject("gamemode", true); }

int TrackPanelDir::GameModeInt(const char* prop) { return TrackPanelDirIntProp(GameMode(), Symbol(prop)); }

// Call this after the gem track list is filled, as the number of tracks decides the offset. The
// defaults are read once, before the first SetStreakMeterOffset below; read later, the drum
// track's value could already be the guitar's offset, and its own would be lost.
void TrackPanelDir::PlaceDrumStreakMeter(const std::vector<TrackInstrument>& order) {
  static const Symbol kOffset("streak_meter_offset");
  if (!mDefaultOffsetsKept) {
    mDefaultOffsetsKept = true;
    mDrumDefaultOffset = mDrumTrack ? mDrumTrack->StreakMeterOffset() : 0;
    mGuitarDefaultOffset = mGuitarTrack ? mGuitarTrack->StreakMeterOffset() : 0;
  }
  if (!mDrumTrack) return;
  const int n = GemTrackList().size();
  // With two gem tracks, one of them the drums, the drum meter takes the guitar's offset. With
  // three it does so unless the drums are second in the order: guitar, bass, drum gives the
  // guitar's offset, while guitar, drum, bass keeps the drum's own. A lone drum track also keeps
  // its own.
  const bool guitarPlace = (n == 2 && mDrum) || (n == 3 && order.size() > 1 && order[1] != kInstDrum);
  mDrumTrack->SetStreakMeterOffset(guitarPlace ? mGuitarDefaultOffset : mDrumDefaultOffset);
}

// The steps build on each other: first the flags and the gem track list, then the numbered
// displays, the configuration and overlays chosen from the track count, and last the settings
// passed to each flagged track. The list is cleared first because both branches below append to
// it.
void TrackPanelDir::ConfigureTracks() {
  GemTrackList().clear();
  static const Symbol kIsPractice("is_practice"), kIsTutorial("is_tutorial"), kPerformance("performance_mode");
  Cvn::Object* mode = GameMode();
  const bool practice = TrackPanelDirIntProp(mode, kIsPractice) != 0;
  // Set before SetupOverlays, which reads it to choose the overlay frame, and before the loop near
  // the end that passes it to the tracks.
  SetPerformanceMode(ModifierActive(kPerformance));
  TrackPanelInterface* panel = GetTrackPanel();
  if (panel && !practice) {
    // The instruments in play, the vocals with them, are the panel's players.
    std::vector<TrackInstrument> order;
    // The first request, made with false, only decides the flags; the second, made with true,
    // gives the order of the gem tracks. ResetPlayers runs in between so that an instrument no
    // longer in play loses its flag.
    panel->GetTrackOrder(&order, false);
    ResetPlayers();
    for (TrackInstrument i : order) SetFlag(i, true);
    order.clear();
    panel->GetTrackOrder(&order, true);
    for (TrackInstrument i : order) {
      BandTrack* t = GetTrack(i);
      // Entries without a bound track, or whose AsGemTrackDir gives null, take no slot, so the
      // list can be shorter than the order.
      if (GemTrackDir* g = t ? t->AsGemTrackDir() : nullptr) GemTrackList().push_back(g);
    }
    PlaceDrumStreakMeter(order);
  } else {
    // In practice or without a panel the flags are left as they were loaded or set, and the gem
    // tracks take the fixed order guitar, drum, bass.
    for (TrackInstrument i : {kInstGuitar, kInstDrum, kInstBass}) {
      if (Flag(i) && GemTrack(i)) GemTrackList().push_back(GemTrack(i));
    }
  }
  const int n = GemTrackList().size();
  // The copy allows access by slot number in the loop below.
  std::vector<GemTrackDir*> slots(GemTrackList().begin(), GemTrackList().end());
  static Message sReset("reset");
  static const Symbol kIntro("player_intro"), kPopup("popup_object"), kFeedback("player_feedback"),
      kFailed("failed_feedback");
  // All three sets of displays are reset, even those no track will use, so nothing from a previous
  // layout stays up. With two gem tracks the third set is reset and then skipped. Scene names
  // count from 01 while track indexes count from 0, so track 0 gets player_intro_01.
  for (int i = 0; i < 3; i++) {
    RndDir* intro = TrackPanelDirRequired<RndDir>(this, MakeString("player_intro_%02d", i + 1));
    RndDir* popup = TrackPanelDirRequired<RndDir>(this, MakeString("popup_help_%02d", i + 1));
    RndDir* feedback = TrackPanelDirRequired<RndDir>(this, MakeString("player_feedback_%02d", i + 1));
    RndDir* failed = TrackPanelDirRequired<RndDir>(this, MakeString("failed_feedback_%02d", i + 1));
    for (RndDir* d : {intro, popup, feedback, failed}) {
      if (d) d->HandleType(sReset);
    }
    if (i >= n) continue;
    GemTrackDir* g = slots[size_t(i)];
    if (!g) continue;
    g->SetGemTrackIndex(i);
    g->SetNumTracks(n);
    // The intro display is handed over before SetupPlayerIntro, so the property already names the
    // new slot's display when that call runs.
    g->SetProperty(kIntro, DataNode(static_cast<Cvn::Object*>(intro)));
    g->SetupPlayerIntro();
    g->SetProperty(kPopup, DataNode(static_cast<Cvn::Object*>(popup)));
    g->SetProperty(kFeedback, DataNode(static_cast<Cvn::Object*>(feedback)));
    g->SetProperty(kFailed, DataNode(static_cast<Cvn::Object*>(failed)));
  }
  if (RndCam* cam = TrackPanelDirRequired<RndCam>(this, "Cam.cam")) {
    cam->SetLocalPos(Vector3(0, 0, 0));
    cam->SetLocalRot(Vector3(0, 0, 0));
  }
  // The tutorial uses the regular layout whatever the screen's aspect.
  const bool regular = (TheRnd && TheRnd->GetAspect() == Rnd::kRegular) || TrackPanelDirIntProp(mode, kIsTutorial) != 0;
  const char* layout = regular ? "regular" : "wide";
  // No gem tracks on a regular screen gives vocal_only_regular; two on a wide one give
  // 2_player_wide. Renaming these scene objects breaks the lookup, and SetConfiguration ignores
  // the null that results.
  const char* configName = n == 0 ? MakeString("vocal_only_%s", layout) : MakeString("%1d_player_%s", n, layout);
  SetConfiguration(TrackPanelDirRequiredAny(this, configName));
  // Vocals alone do not share the screen; at least one gem track must be laid out too.
  const bool vocalsShare = mVocals && n >= 1;
  if (mVocals) {
    // Looked up again at each layout, even when already bound, so the track is the one the scene
    // holds now.
    mVocalTrack = TrackPanelDirRequired<VocalTrackDir>(this, "vocals");
    static const Symbol kIsTop("is_top");
    if (mVocalTrack) mVocalTrack->SetProperty(kIsTop, DataNode(int(vocalsShare)));
  }
  SetupOverlays(practice, vocalsShare);
  static const Symbol kEffectSelector("effect_selector");
  if (mGuitarTrack) mGuitarTrack->SetEffectSelector(nullptr);
  if (mBassTrack) mBassTrack->SetEffectSelector(nullptr);
  SetThreeTrackLayout(n > 2);
  // Showing follows the flags, which hides the tracks of instruments that ResetPlayers cleared
  // above.
  TrackPanelDirSetShowing(mBassTrack, mBass);
  TrackPanelDirSetShowing(mGuitarTrack, mGuitar);
  TrackPanelDirSetShowing(mDrumTrack, mDrum);
  TrackPanelDirSetShowing(mVocalTrack, mVocals);
  SetupCrowdMeter(practice);
  for (TrackInstrument i : {kInstBass, kInstGuitar, kInstDrum}) {
    // A flagged instrument may have no bound track; SetPlayerLocal ignores the null.
    if (Flag(i)) TrackPanelDirBase::SetPlayerLocal(GetTrack(i));
  }
  if (mVocals && mVocalTrack) {
    // A head-to-head panel may have had this track before.
    mVocalTrack->SetHeadToHead(false);
    TrackPanelDirBase::SetPlayerLocal(GetTrack(kInstVocals));
    mVocalTrack->UpdateConfiguration();
  }
  if (panel) {
    // Multipliers are combined only for a lone player. Without a panel the tracks keep their
    // setting.
    const bool combine = panel->GetNumPlayers() == 1;
    ForEachFlagged([combine](BandTrack* t) { t->CombineStreakMultipliers(combine); });
  }
  const bool performance = PerformanceMode();
  ForEachFlagged([performance](BandTrack* t) { t->SetPerformanceMode(performance); });
  // Must come after the list is filled, since the speed depends on the difficulties of the listed
  // gem tracks.
  UpdateTrackSpeed();
}

void TrackPanelDir::SetupOverlays(bool practice, bool vocalsShare) {
  RndTransAnim* brelt = TrackPanelDirRequired<RndTransAnim>(this, "brelt_overlay_to_top.tnm");
  RndGroup* scoreboard = TrackPanelDirRequired<RndGroup>(this, "scoreboard.grp");
  RndGroup* applause = TrackPanelDirRequired<RndGroup>(this, "applause_meter.grp");
  // Practice hides the scoreboard and the applause meter, parks the overlay animation at frame 0.1
  // and leaves the other animations where they are.
  if (practice) {
    TrackPanelDirSetShowing(scoreboard, false);
    TrackPanelDirSetShowing(applause, false);
    if (brelt) brelt->SetFrame(0.1f, 1);
    return;
  }
  // Vocals with a gem track, outside performance mode, give frame 0; vocals alone, gem tracks
  // alone or performance mode give frame 1.
  const float frame = vocalsShare && !PerformanceMode() ? 0 : 1;
  for (RndTransAnim* a : {TrackPanelDirRequired<RndTransAnim>(this, "scoreboard_to_top.tnm"),
                          TrackPanelDirRequired<RndTransAnim>(this, "applause_meter_to_top.tnm"), brelt}) {
    if (a) a->SetFrame(frame, 1);
  }
  // The band's stars and multiplier stand beside the score, which may be a scene of its own: they
  // move with it.
  for (const char* name : {"star_meter_to_top.tnm", "multiplier_to_top.tnm"}) {
    // Found with a plain Find instead of the notifying helper, as a scene may rightly lack these
    // animations.
    if (RndTransAnim* beside = Find<RndTransAnim>(name, false)) beside->SetFrame(frame, 1);
  }
  TrackPanelDirSetShowing(scoreboard, true);
  TrackPanelDirSetShowing(applause, true);
}

void TrackPanelDir::SetupCrowdMeter(bool practice) {
  // Tried again here in case SyncObjects found no meter when it ran.
  if (!mCrowdMeter) mCrowdMeter = TrackPanelDirRequired<BandCrowdMeter>(this, "crowd_meter");
  if (!mCrowdMeter) return;
  static const Symbol kShowCrowd("show_crowd_meter");
  const bool showCrowd = TrackPanelDirIntProp(GameMode(), kShowCrowd) != 0;
  TrackPanelInterface* panel = GetTrackPanel();
  // A meter that is not wanted is both disabled and hidden, and its icons are left alone.
  if (practice || (panel && panel->GetNoCrowdMeter())) {
    mCrowdMeter->Disable();
    mCrowdMeter->SetShowing(false);
    return;
  }
  mCrowdMeter->Reset();
  mCrowdMeter->Enable();
  for (TrackInstrument i : {kInstBass, kInstGuitar, kInstDrum, kInstVocals}) {
    // Each icon follows its instrument's flag, so the flags must be settled before this runs.
    TrackPanelDirSetShowing(mCrowdMeter->Icon(i), Flag(i));
  }
  // With show_crowd_meter at 0 the meter is still reset and enabled, only not shown.
  mCrowdMeter->SetShowing(showCrowd);
}

// The ending bonus must be bound; Reset tests it before calling. The bonus's own list is refilled
// in place, from the panel's order or, without a panel, from the flags in a fixed order.
void TrackPanelDir::FillEndingBonusOrder() {
  std::vector<TrackInstrument>& order = mEndingBonus->Instruments();
  order.clear();
  if (TrackPanelInterface* panel = GetTrackPanel()) {
    panel->GetTrackOrder(&order, false);
    return;
  }
  for (TrackInstrument i : {kInstGuitar, kInstDrum, kInstVocals, kInstBass}) {
    if (Flag(i)) order.push_back(i);
  }
}

void TrackPanelDir::Reset() {
  ResetAll();
  SetMultiplier(1);
  static Message sReset("reset");
  if (mStarMeter) mStarMeter->HandleType(sReset);
  if (mCrowdMeter) mCrowdMeter->Reset();
  // The instrument list is refilled before the bonus is reset, so its Reset runs with the current
  // players; the icon texts are set afterwards, for flagged instruments with a bound track.
  if (mEndingBonus) {
    FillEndingBonusOrder();
    mEndingBonus->Reset();
    for (TrackInstrument i : {kInstGuitar, kInstBass, kInstDrum, kInstVocals}) {
      BandTrack* t = Flag(i) ? GetTrack(i) : nullptr;
      if (t) mEndingBonus->SetIconText(i, t->GetTrackIcon().c_str());
    }
  }
  UpdateTrackSpeed();
  if (RndDir* countIn = TrackPanelDirRequired<RndDir>(this, "count_in")) countIn->HandleType(sReset);
}

// ---- Band-wide events ---------------------------------------------------------------------------

void TrackPanelDir::SetMultiplier(int m) {
  if (!mStarMeter) return;
  static const Symbol kLast("last_multiplier");
  // A repeated value is dropped here, so the trigger does not fire again for it. A meter without
  // last_multiplier reads as 0, and a first call with 1 therefore goes through and hides it.
  if (m == TrackPanelDirIntProp(mStarMeter, kLast)) return;
  TrackPanelInterface* panel = GetTrackPanel();
  // A multiplier of 4 with two players, or with no panel, is sent to the meter through the task
  // manager and shown. The same 4 with one player falls through to the hiding branch.
  if (m > 1 && (!panel || panel->GetNumPlayers() > 1)) {
    static Message sSet("set_multiplier", 0);
    sSet.Arg(0) = DataNode(m);
    TheTaskMgr.Start(new MessageTask(mStarMeter, sSet), kTaskSeconds, 0);
    mStarMeter->SetShowing(true);
    if (mStarMultiplierTrig) mStarMultiplierTrig->Trigger();
    return;
  }
  mStarMeter->SetShowing(false);
  // No message is sent when hiding, so the value is recorded directly for the comparison at the
  // next call.
  mStarMeter->SetProperty(kLast, DataNode(m));
}

void TrackPanelDir::StartPulseAnims(float delay) {
  static const Symbol kLoop("loop");
  // The panel's own group and the crowd meter's get the same delay, rate and range, so that they
  // pulse together. Either one may be missing without stopping the other.
  if (mBeatAnims) mBeatAnims->Animate(0, false, delay, RndAnimatable::k480_fpb, 0, 960, 0, 1, kLoop);
  if (!mCrowdMeter) return;
  if (RndGroup* g = TrackPanelDirRequired<RndGroup>(mCrowdMeter, "beat_anims.grp")) {
    g->Animate(0, false, delay, RndAnimatable::k480_fpb, 0, 960, 0, 1, kLoop);
  }
}

void TrackPanelDir::DisablePlayer(Symbol instrument, bool atStart) {
  const TrackInstrument i = GetTrackInstrument(instrument);
  // Losing a gem player ends a running unison phrase; losing the singer does not.
  if (i != kInstVocals) UnisonEnd();
  // A separate flag, not a null test, marks the lookup as done, so a missing mode is remembered
  // too and then reads update_crowd_meter as 0.
  if (!mDisableModeLooked) {
    mDisableModeLooked = true;
    mDisableMode = GameMode();
  }
  static const Symbol kUpdate("update_crowd_meter");
  if (mCrowdMeter && TrackPanelDirIntProp(mDisableMode, kUpdate) != 0) {
    // A player already out at the start stays enabled on the meter with a failed icon; one who
    // drops out later is disabled on it.
    if (atStart) {
      mCrowdMeter->EnablePlayer(i);
      if (CrowdMeterIcon* icon = mCrowdMeter->Icon(i)) icon->SetState(kCrowdMeterFailed);
    } else {
      mCrowdMeter->DisablePlayer(i);
    }
  }
  // The ending bonus is told whatever the mode says about the crowd meter.
  if (mEndingBonus) mEndingBonus->SetDisabled(i, true);
}

void TrackPanelDir::EnablePlayer(Symbol instrument) {
  const TrackInstrument i = GetTrackInstrument(instrument);
  // This lookup is kept apart from DisablePlayer's, so neither method depends on the other having
  // run first.
  if (!mEnableModeLooked) {
    mEnableModeLooked = true;
    mEnableMode = GameMode();
  }
  static const Symbol kUpdate("update_crowd_meter");
  if (mCrowdMeter && TrackPanelDirIntProp(mEnableMode, kUpdate) != 0) mCrowdMeter->EnablePlayer(i);
  if (mEndingBonus) mEndingBonus->SetDisabled(i, false);
}

void TrackPanelDir::ResetAll() {
  TrackPanelDirFire(this, "reset_all.trig");
  ForEachFlagged([](BandTrack* t) { t->Retract(true); });
}

void TrackPanelDir::ResetPlayers() { mGuitar = mBass = mDrum = mVocals = 0; }

void TrackPanelDir::PlayIntro() {
  TrackPanelDirFire(this, "intro.trig");
  ForEachFlagged([](BandTrack* t) { t->PlayIntro(); });
}

void TrackPanelDir::GameOver() {
  ForEachFlagged([](BandTrack* t) { t->GameOver(); });
}

// Script reaches this through both game_won and game_won_finale. The vocal track is called first
// through its BandTrack half, then the gem tracks through their GemTrackDir pointers, which is why
// ForEachFlagged is not used.
void TrackPanelDir::GameWon() {
  TrackPanelDirFire(this, "game_won.trig");
  if (BandTrack* v = mVocals ? GetTrack(kInstVocals) : nullptr) v->GameWon();
  for (TrackInstrument i : {kInstGuitar, kInstBass, kInstDrum}) {
    if (Flag(i) && GemTrack(i)) GemTrack(i)->GameWon();
  }
}

// Deployed tracks are stopped and a unison phrase is ended before the lost trigger fires and the
// tracks get GameOver. Setting the multiplier to 1 then hides the star meter, unless it already
// reads 1.
void TrackPanelDir::GameLost() {
  ForEachFlagged([](BandTrack* t) { t->StopDeploy(); });
  UnisonEnd();
  TrackPanelDirFire(this, "game_lost.trig");
  GameOver();
  SetMultiplier(1);
}

void TrackPanelDir::SetCrowdRating(float rating) {
  if (mCrowdMeter) mCrowdMeter->SetCrowd(rating);
}

void TrackPanelDir::Coda() {
  TrackPanelInterface* panel = GetTrackPanel();
  // A vocals-only band gets no coda. Once a gem instrument is flagged, though, the loop below also
  // sends the vocal track into it.
  if (!panel || panel->IsGameOver() || !(mGuitar || mDrum || mBass)) return;
  TrackPanelDirFire(this, "bre_start.trig");
  ForEachFlagged([](BandTrack* t) { t->EnterCoda(); });
}

void TrackPanelDir::CodaEnd() {
  // The same gem instrument test as in Coda, but without asking the panel, so the end still
  // reaches the bonus when the game is already over.
  if ((mGuitar || mDrum || mBass) && mEndingBonus) mEndingBonus->CodaEnd();
}

void TrackPanelDir::SetCodaScore(int score) {
  if ((mGuitar || mDrum || mBass) && mEndingBonus) mEndingBonus->SetScore(score);
}

void TrackPanelDir::CodaSuccess() { TrackPanelDirFire(this, "bre_success.trig"); }

void TrackPanelDir::SoloEnd(BandTrack* track, int score, Symbol rating) {
  if (track) track->SoloEnd(score, rating);
}

void TrackPanelDir::UnisonStart() {
  // The three unison calls do nothing in performance mode, which ConfigureTracks sets from the
  // modifier at each layout.
  if (!PerformanceMode() && mEndingBonus) mEndingBonus->UnisonStart();
}

void TrackPanelDir::UnisonEnd() {
  if (!PerformanceMode() && mEndingBonus) mEndingBonus->UnisonEnd();
}

void TrackPanelDir::UnisonSucceed() {
  if (!PerformanceMode() && mEndingBonus) mEndingBonus->UnisonSucceed();
}

EndingBonus* TrackPanelDir::GetEndingBonus() { return mEndingBonus; }

BandCrowdMeter* TrackPanelDir::GetCrowdMeter() { return mCrowdMeter; }

// ---- Script -------------------------------------------------------------------------------------

BEGIN_HANDLERS(TrackPanelDir)
  HANDLE_ACTION(game_won, GameWon())
  HANDLE_ACTION(game_lost, GameLost())
  HANDLE_ACTION(set_crowd_rating, SetCrowdRating(_msg->Float(2)))
  HANDLE_ACTION(game_won_finale, GameWon())
  HANDLE_SUPERCLASS(TrackPanelDirBase)
END_HANDLERS

BEGIN_PROPSYNCS(TrackPanelDir)
  SYNC_PROP(bass, mBass)
  SYNC_PROP(drum, mDrum)
  SYNC_PROP(guitar, mGuitar)
  SYNC_PROP(vocals, mVocals)
  SYNC_PROP(test_multiplier, mTestMultiplier)
  SYNC_SUPERCLASS(TrackPanelDirBase)
END_PROPSYNCS
