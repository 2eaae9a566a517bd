// BandCrowdMeter: icons following their values and stacking at the peak, the excitement's gauge
// colour, deployment and dropped players, reset, and the stored forms of revisions 0 to 2.
#include "bandobjects/BandCrowdMeter.h"

#include <algorithm>

#include "bandobjects/CrowdMeterIcon.h"
#include "bandobjects/MeterUtl.h"
#include "platform/Debug.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Utl.h"
#include "script/PropSync.h"
#include "track/TrackPanelInterface.h"

namespace {
// Save writes this number and PreLoad and PostLoad take it as the highest they accept. A new
// stored field needs a higher number and a test of the revision around its read, as the colours
// and the peak value have.
const int32_t kCrowdMeterRev = 2;
// Entry k names the object that SyncObjects puts in mIcons[k], and Icon() indexes that list by
// instrument, so the order has to agree with the TrackInstrument values.
const char* const kCrowdMeterIconNames[BandCrowdMeter::kNumInstruments] = {"guitar", "drum", "bass", "vocals"};

void CrowdMeterFire(EventTrigger* t) {
  if (t) t->Trigger();
}
}  // namespace

BandCrowdMeter::BandCrowdMeter()
    : mSlotAnims{ObjPtr<RndGroup>(this), ObjPtr<RndGroup>(this), ObjPtr<RndGroup>(this), ObjPtr<RndGroup>(this)},
      mMaxed(false),
      mPeakMask(0),
      mPeakValue(1.0f),
      mDisabled(false),
      mLevelColors(kNumExcitementLevels, Cvn::Color(0, 0, 0, 1)),
      mExcitement(2),
      mTrackPanel(nullptr),
      mPeakGroups(this, kObjListDropDeleted),
      mDeployTrig(this),
      mStopTrig(this),
      mDisabledStartTrig(this),
      mDisabledStopTrig(this),
      mShowPeakArrowTrig(this),
      mHidePeakArrowTrig(this),
      mMeterMat(this),
      mMeterAnim(this),
      mValue(0.5f),
      mReportedLevel(-1) {
  for (int i = 0; i < kNumInstruments; i++) {
    mVals[i] = 0;
    mDraining[i] = false;
    mDeploying[i] = false;
  }
}

BandCrowdMeter::~BandCrowdMeter() {}

// ---- Lookups ------------------------------------------------------------------------------------

CrowdMeterIcon* BandCrowdMeter::Icon(TrackInstrument i) const {
  // The size test matters before the first SyncObjects, when the icon list is still empty.
  return ValidInstrument(i) && size_t(i) < mIcons.size() ? mIcons[size_t(i)] : nullptr;
}

float BandCrowdMeter::Val(TrackInstrument i) const { return ValidInstrument(i) ? mVals[i] : 0; }

RndGroup* BandCrowdMeter::SlotAnim(TrackInstrument i) const {
  return ValidInstrument(i) ? mSlotAnims[i].Ptr() : nullptr;
}

void BandCrowdMeter::SyncObjects() {
  // Sized once only, so icons already bound survive later syncs.
  if (mIcons.size() != size_t(kNumInstruments)) {
    mIcons.assign(size_t(kNumInstruments), nullptr);
    mIconObjects.assign(size_t(kNumInstruments), nullptr);
  }
  // Those still unbound are looked up again: a meter read from its own file syncs once before
  // the icons that follow its record are read.
  for (size_t k = 0; k < size_t(kNumInstruments); k++) {
    if (mIcons[k]) continue;
    CrowdMeterIcon* icon = Find<CrowdMeterIcon>(kCrowdMeterIconNames[k], false);
    mIcons[k] = icon;
    mIconObjects[k] = icon;
  }
  struct Binding {
    ObjPtr<EventTrigger>* ptr;
    const char* name;
  };
  const Binding triggers[] = {
      {&mDeployTrig, "band_energy_deploy.trig"}, {&mStopTrig, "band_energy_stop.trig"},
      {&mDisabledStartTrig, "disabled_start.trig"}, {&mDisabledStopTrig, "disabled_stop.trig"},
      {&mShowPeakArrowTrig, "show_peak_arrow.trig"}, {&mHidePeakArrowTrig, "hide_peak_arrow.trig"},
  };
  for (const Binding& b : triggers) {
    // A trigger that is already bound is kept; one the scene lacks stays null, which
    // CrowdMeterFire accepts.
    if (!*b.ptr) *b.ptr = Find<EventTrigger>(b.name, false);
  }
  if (!mMeterMat) mMeterMat = Find<RndMat>("crowd_meter.mat", false);
  if (!mMeterAnim) mMeterAnim = Find<RndMatAnim>("crowd_meter.mnm", false);
  RndDir::SyncObjects();
}

void BandCrowdMeter::RemovingObject(Cvn::Object* obj) {
  RndDir::RemovingObject(obj);
  for (size_t k = 0; k < mIconObjects.size(); k++) {
    // Both entries go together. The null in mIcons also makes the next SyncObjects look for the
    // icon again.
    if (mIconObjects[k] == obj) mIcons[k] = nullptr, mIconObjects[k] = nullptr;
  }
}

// ---- Values and the peak ------------------------------------------------------------------------

void BandCrowdMeter::SetVal(TrackInstrument i, float v) {
  if (ValidInstrument(i)) mVals[i] = v;
}

void BandCrowdMeter::SetPlayerIconState(TrackInstrument i, CrowdMeterState s) {
  if (CrowdMeterIcon* icon = Icon(i)) icon->SetState(s);
}

// The first icon must reach 1.0 to enter the peak; while someone is there and some value is still
// at least 1.0, the bar drops to mPeakValue. With mPeakValue 0.9, guitar 1.0 and drum 0.92, guitar
// joins on one poll and drum on the next. If guitar then falls to 0.95, no value reaches 1.0, the
// bar is 1.0 again and both leave.
float BandCrowdMeter::GetPeakValue() const {
  if (mPeakGroups.empty()) return 1.0f;
  for (float v : mVals) {
    if (v >= 1.0f) return mPeakValue;
  }
  return 1.0f;
}

void BandCrowdMeter::Poll() {
  RndDir::Poll();
  // The directory part is still polled while the meter is disabled; values, stack and arrow stand
  // still.
  if (mDisabled) return;
  const int before = mPeakGroups.size();
  // Read once, before the list changes, so all four instruments are judged by the same bar and an
  // arrival affects it only from the next poll.
  const float peak = GetPeakValue();
  for (int i = 0; i < kNumInstruments; i++) {
    RndGroup* slot = mSlotAnims[i];
    CrowdMeterIcon* icon = Icon(TrackInstrument(i));
    const int bit = 1 << i;
    // The mask bit keeps an instrument that stays at the peak from being added to the list on
    // every poll.
    if (mVals[i] >= peak && !(mPeakMask & bit)) {
      mPeakMask |= bit;
      mPeakGroups.push_back(slot);
      if (icon) icon->ArrowShow(false);
    } else if (mVals[i] < peak && mPeakMask != 0) {
      // The branch tests the whole mask, so it also runs for instruments that were not at the peak
      // while another is; clearing a clear bit changes nothing.
      mPeakMask &= ~bit;
      for (auto it = mPeakGroups.begin(); it != mPeakGroups.end();) {
        // Erasing invalidates the iterator, so the walk goes on from the one erase returns.
        it = *it == slot ? mPeakGroups.erase(it) : ++it;
      }
      if (icon) icon->ArrowShow(true);
    }
    // The frame follows the value until the stacking below has carried it past the peak; from then
    // on only the stacking moves it. Without this test each poll would pull the icon back to its
    // value. A value that falls below the peak takes the frame back at once.
    if (slot && (slot->GetFrame() <= peak || mVals[i] < peak)) slot->SetFrame(mVals[i], 1.0f);
  }
  // Icons at the peak stand in a row of frames from 2, in arrival order: each moves a tenth of
  // its distance a poll (at least 0.1 frames) and never overshoots.
  int k = 0;
  for (RndGroup* g : mPeakGroups) {
    // The place is counted before the null test, so an empty entry still holds its position. When
    // the first icon leaves, the second one's target goes from 3 to 2 and it slides down.
    const float target = float(2 + k++);
    if (!g) continue;
    float f = g->GetFrame();
    if (f < target) {
      // An icon at 1.0 bound for 5 goes to 1.4, then 1.76; one bound for 2 goes to 1.1, then 1.2,
      // as the distance counts as at least 1.
      f = std::min(target, f + 0.1f * std::max(target - f, 1.0f));
    } else if (f > target) {
      f = std::max(target, f - 0.1f * std::max(f - target, 1.0f));
    }
    g->SetFrame(f, 1.0f);
  }
  SortDrawList(DrawList());
  // Fires on any change in the count, so a second arrival fires the show trigger again, while one
  // icon leaving as another arrives in the same poll fires nothing.
  if (mPeakGroups.size() != before) ShowPeakArrow(mPeakGroups.size() != 0);
}

void BandCrowdMeter::ShowPeakArrow(bool show) { CrowdMeterFire(show ? mShowPeakArrowTrig : mHidePeakArrowTrig); }

// ---- The gauge ----------------------------------------------------------------------------------

void BandCrowdMeter::SetCrowd(float v) {
  // The gauge moves even while the meter is disabled; only the excitement update is held back
  // then.
  if (mMeterAnim) mMeterAnim->SetFrame(v, 1.0f);
  UpdateExcitement();
}

void BandCrowdMeter::SetMaxed(bool maxed) {
  mMaxed = maxed;
  if (mTrackPanel) mTrackPanel->PushCrowdReaction(maxed);
}

void BandCrowdMeter::ApplyLevelColor() {
  if (!mMeterMat) return;
  // The list is tested as well as the level range, since a file or a property can leave fewer than
  // five colours.
  if (mExcitement < 0 || mExcitement >= kNumExcitementLevels || mExcitement >= int(mLevelColors.size())) {
    // Said once per level, as the gauge is coloured every frame; the gauge keeps its colour.
    if (mReportedLevel != mExcitement) {
      TheDebug.Notify(kNoticeTrack, "%s: no colour for excitement %d (levels run 0 to %d; level_colors has %d)",
                      Cvn::PathName(this), mExcitement, kNumExcitementLevels - 1, int(mLevelColors.size()));
      mReportedLevel = mExcitement;
    }
    return;
  }
  mMeterMat->SetColor(mLevelColors[size_t(mExcitement)]);
}

void BandCrowdMeter::UpdateExcitement() {
  if (mDisabled) return;
  // Without a track panel the excitement keeps its last level, which starts at 2.
  if (mTrackPanel) mExcitement = mTrackPanel->GetGameExcitement();
  const bool maxed = mExcitement == 4;
  // Only a change is passed on, so the panel hears once on reaching level 4 and once on leaving
  // it, not on each update.
  if (maxed != mMaxed) SetMaxed(maxed);
  if (!Draining()) ApplyLevelColor();
}

// ---- Deployment and dropped players -------------------------------------------------------------

bool BandCrowdMeter::Deploying() const {
  return std::any_of(mDeploying, mDeploying + kNumInstruments, [](bool b) { return b; });
}

bool BandCrowdMeter::Draining() const {
  return std::any_of(mDraining, mDraining + kNumInstruments, [](bool b) { return b; });
}

void BandCrowdMeter::Deploy(TrackInstrument i) {
  if (mDisabled || !ValidInstrument(i)) return;
  // Tested before the flag is set, so only the first player to deploy fires the trigger. If guitar
  // and then drum deploy, it fires once; StopDeploy clears its flag before testing, so the stop
  // trigger waits for the last of them.
  if (!Deploying()) CrowdMeterFire(mDeployTrig);
  if (CrowdMeterIcon* icon = Icon(i)) icon->Deploy();
  mDeploying[i] = true;
}

void BandCrowdMeter::StopDeploy(TrackInstrument i) {
  if (mDisabled || !ValidInstrument(i)) return;
  mDeploying[i] = false;
  if (!Deploying()) CrowdMeterFire(mStopTrig);
  if (CrowdMeterIcon* icon = Icon(i)) icon->StopDeploy();
}

void BandCrowdMeter::DisablePlayer(TrackInstrument i) {
  // A player already draining is ignored, so repeated calls do not fire the trigger again. Unlike
  // Deploy, this also works while the meter is disabled.
  if (!ValidInstrument(i) || mDraining[i]) return;
  if (!Draining()) CrowdMeterFire(mDisabledStartTrig);
  mDraining[i] = true;
}

void BandCrowdMeter::EnablePlayer(TrackInstrument i) {
  if (!ValidInstrument(i) || !mDraining[i]) return;
  mDraining[i] = false;
  if (!Draining()) {
    CrowdMeterFire(mDisabledStopTrig);
    // Has to follow the clearing of the flag: UpdateExcitement leaves the gauge colour alone while
    // anyone drains, so this brings it up to the current level.
    UpdateExcitement();
  }
}

// ---- Reset --------------------------------------------------------------------------------------

void BandCrowdMeter::SetGroupFrame(const char* name, float frame) {
  if (RndGroup* g = Find<RndGroup>(name, false)) g->SetFrame(frame, 1.0f);
}

void BandCrowdMeter::Reset() {
  static const Symbol kEasy("easy");
  // Mask and list are cleared together; a bit left set would keep its instrument from joining the
  // peak again.
  mPeakMask = 0;
  mPeakGroups.clear();
  for (int i = 0; i < kNumInstruments; i++) {
    mVals[i] = 0;
    mDraining[i] = false;
  }
  for (CrowdMeterIcon* icon : mIcons) {
    if (!icon) continue;
    icon->Reset();
    icon->ArrowShow(true);
  }
  // Poll compares counts within one poll and would not notice the list emptied here, so the arrow
  // is hidden directly.
  ShowPeakArrow(false);
  const float start = mTrackPanel ? mTrackPanel->CrowdRatingDefaultVal(kEasy) : 0.5f;
  for (const char* name : {"guitar.grp", "bass.grp", "drum.grp", "vocals.grp"}) SetGroupFrame(name, start);
  for (bool& d : mDeploying) d = false;
  // Fired whether or not anyone was draining. The gauge takes its colour again at the next
  // UpdateExcitement.
  CrowdMeterFire(mDisabledStopTrig);
}

// Puts guitar, drum and bass at 3, 4 and 5, the later places of the peak row, and vocals at 0.
// Only frames are set; the crowd values stay as they were.
DataNode BandCrowdMeter::OnWorstCase(DataArray*) {
  SetGroupFrame("guitar.grp", 3);
  SetGroupFrame("bass.grp", 5);
  SetGroupFrame("drum.grp", 4);
  SetGroupFrame("vocals.grp", 0);
  return DataNode(0);
}

// ---- Messages and properties --------------------------------------------------------------------

BEGIN_HANDLERS(BandCrowdMeter)
  HANDLE_EXPR(get_peak_value, GetPeakValue())
  HANDLE_ACTION(reset_crowd_meter, Reset())
  HANDLE_EXPR(is_enabled, mDisabled ? 0 : 1)
  HANDLE_ACTION(update_excitement, UpdateExcitement())
  HANDLE_ACTION(set_player_icon_state,
                SetPlayerIconState(GetTrackInstrument(_msg->Sym(2)), CrowdMeterState(_msg->Int(3))))
  HANDLE_ACTION(deploy, Deploy(GetTrackInstrument(_msg->Sym(2))))
  HANDLE_ACTION(stop_deploy, StopDeploy(GetTrackInstrument(_msg->Sym(2))))
  HANDLE_ACTION(enable_player, EnablePlayer(GetTrackInstrument(_msg->Sym(2))))
  HANDLE_ACTION(disable_player, DisablePlayer(GetTrackInstrument(_msg->Sym(2))))
  HANDLE_ACTION(show_peak_arrow, ShowPeakArrow(true))
  HANDLE_ACTION(hide_peak_arrow, ShowPeakArrow(false))
  HANDLE_ACTION(reset, Reset())
  HANDLE(worst_case, OnWorstCase)
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

BEGIN_PROPSYNCS(BandCrowdMeter)
  SYNC_PROP(guitar_slot_anim, mSlotAnims[kInstGuitar])
  SYNC_PROP(drum_slot_anim, mSlotAnims[kInstDrum])
  SYNC_PROP(bass_slot_anim, mSlotAnims[kInstBass])
  SYNC_PROP(vocals_slot_anim, mSlotAnims[kInstVocals])
  SYNC_PROP(peak_value, mPeakValue)
  SYNC_PROP_MODIFY(value, mValue, SetCrowd(mValue))
  SYNC_PROP(guitar, mVals[kInstGuitar])
  SYNC_PROP(drum, mVals[kInstDrum])
  SYNC_PROP(bass, mVals[kInstBass])
  SYNC_PROP(vocals, mVals[kInstVocals])
  SYNC_PROP_SET(maxed, mMaxed, SetMaxed(_val.Int() != 0))
  SYNC_PROP(level_colors, mLevelColors)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS

// ---- Copy and the saved form --------------------------------------------------------------------

void BandCrowdMeter::Copy(const Cvn::Object* from, CopyType type) {
  RndDir::Copy(from, type);
  const BandCrowdMeter* m = dynamic_cast<const BandCrowdMeter*>(from);
  // Another kind of object gives only its directory part. From a meter the settings are taken,
  // while values, peak, draining and deploying stay this meter's own.
  if (!m || m == this) return;
  for (int i = 0; i < kNumInstruments; i++) mSlotAnims[i] = m->mSlotAnims[i].Ptr();
  mPeakValue = m->mPeakValue;
  mLevelColors = m->mLevelColors;
}

void BandCrowdMeter::Save(BinStream& s) {
  s << kCrowdMeterRev;
  // PreLoad makes the same test, so both sides must agree on when these lists are present. The
  // peak value is written either way.
  if (Dir() == this) {
    s << int32_t(kNumInstruments);
    for (const ObjPtr<RndGroup>& g : mSlotAnims) s << g;
    s << int32_t(mLevelColors.size());
    for (const Cvn::Color& c : mLevelColors) s << c;
  }
  s << mPeakValue;
  RndDir::Save(s);
}

void BandCrowdMeter::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // A refused revision still goes on the stack, for PostLoad to take off and read nothing.
  if (!MeterRevOk(s, this, "BandCrowdMeterDir", rev, 0, kCrowdMeterRev)) {
    PushRev(rev);
    return;
  }
  if (Dir() == this) {
    int32_t count = 0;
    s >> count;
    // Entries past the four instruments are read and dropped; missing ones stay null.
    for (int32_t k = 0; k < count && !s.Fail(); k++) {
      // Read even when there is no slot for it, as the stream must move past each entry before the
      // colours can be read.
      RndGroup* g = ReadObjRef<RndGroup>(s, this);
      if (k < kNumInstruments) mSlotAnims[k] = g;
    }
    if (rev >= 2) {
      s >> count;
      std::vector<Cvn::Color> colors;
      for (int32_t k = 0; k < count && !s.Fail(); k++) {
        Cvn::Color c;
        s >> c;
        // A colour cut short by a failed stream is not kept.
        if (!s.Fail()) colors.push_back(c);
      }
      if (int(colors.size()) < kNumExcitementLevels) {
        TheDebug.Notify(kNoticeTrack, "%s: level_colors has %d colours, not one for each of the %d excitement levels",
                        Cvn::PathName(this), int(colors.size()), kNumExcitementLevels);
      }
      // A short list is still used; ApplyLevelColor checks its size for each level.
      mLevelColors = colors;
    }
  }
  // A revision 0 record has no peak value, so the present one stays, 1.0 on a new meter.
  if (rev >= 1) s >> mPeakValue;
  RndDir::PreLoad(s);
  // Pushed after the directory part has loaded, since PostLoad pops this revision before it calls
  // RndDir::PostLoad.
  PushRev(rev);
}

void BandCrowdMeter::PostLoad(BinStream& s) {
  int rev = PopRev();
  // The refused case: PreLoad stopped before RndDir::PreLoad, so the directory's second half must
  // not run either.
  if (rev < 0 || rev > kCrowdMeterRev) return;
  RndDir::PostLoad(s);
}
