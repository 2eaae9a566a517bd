// EndingBonus: the coda's and the unison phrases' sequences of triggers, the bonus text, the
// instrument icons' layout and states, and the check that decides the coda two seconds after
// its end.
#include "bandobjects/EndingBonus.h"

#include "bandobjects/BandLabel.h"
#include "bandobjects/MeterUtl.h"
#include "platform/Debug.h"
#include "render/EventTrigger.h"
#include "render/PropAnim.h"
#include "render/Text.h"
#include "script/MessageTask.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "util/Locale.h"

namespace {
// Runs the coda and unison displays by firing named triggers and placing the instrument labels.
// Reset fills the label list and animation bindings that the icon methods index by instrument, so
// it has to run before icons can be shown or lit. Start opens a coda, SetScore updates the text
// until Success freezes it, and CodaEnd schedules a message whose handler fires the failure
// trigger if no success has come. The unison methods share mUnisonActive, which stops a phrase
// from being started twice.
const char* const kEndingBonusLabels[EndingBonus::kNumInstruments] = {"guitar.lbl", "drum.lbl", "bass.lbl",
                                                                       "vocals.lbl"};
// Both tables are indexed by TrackInstrument, so their order must follow that enum. The order on
// screen is separate and comes from mInstruments.
const char* const kEndingBonusAnims[EndingBonus::kNumInstruments] = {"guitar.anim", "drum.anim", "bass.anim",
                                                                      "vocals.anim"};

bool EndingBonusValid(int i) { return i >= 0 && i < EndingBonus::kNumInstruments; }
}  // namespace

EndingBonus::EndingBonus()
    : mUnisonActive(false),
      mScore(0),
      mSucceeded(false),
      mCodaEndTask(this),
      mIconAnims{ObjPtr<RndPropAnim>(this), ObjPtr<RndPropAnim>(this), ObjPtr<RndPropAnim>(this),
                 ObjPtr<RndPropAnim>(this)},
      mGameMode(this),
      mGameModeLooked(false) {
  for (int i = 0; i < kNumInstruments; i++) {
    mDisabled[i] = false;
  }
}

EndingBonus::~EndingBonus() {}

template <class T>
T* EndingBonus::Required(const char* name) {
  T* t = Find<T>(name, false);
  if (!t) {
    TheDebug.Notify(kNoticeTrack, "%s: no %s named \"%s\"", Cvn::PathName(this), T::StaticClassName().Str(), name);
  }
  return t;
}

void EndingBonus::Fire(const char* trigger) {
  if (EventTrigger* t = Required<EventTrigger>(trigger)) t->Trigger();
}

int EndingBonus::GameModeProperty(const char* prop) {
  // The flag, not the pointer, records that the lookup was made, so an absent game mode is not
  // searched for on each call.
  if (!mGameModeLooked) {
    mGameMode = FindObject("gamemode", true);
    mGameModeLooked = true;
  }
  if (!mGameMode) return 0;
  const DataNode* n = mGameMode->Property(Symbol(prop), false);
  // A property that is missing or not an integer counts as 0.
  return n && n->Type() == kDataInt ? n->LiteralInt() : 0;
}

void EndingBonus::SetDisabled(TrackInstrument i, bool disabled) {
  if (EndingBonusValid(i)) mDisabled[i] = disabled;
}

bool EndingBonus::IsDisabled(TrackInstrument i) const { return EndingBonusValid(i) && mDisabled[i]; }

BandLabel* EndingBonus::IconLabel(TrackInstrument i) const {
  // Bounded by the list's size and not by kNumInstruments, because the list is empty until Reset
  // fills it.
  return i >= 0 && i < int(mIconLabels.size()) ? mIconLabels[size_t(i)].Ptr() : nullptr;
}

void EndingBonus::SetIconFrame(TrackInstrument i, float frame) {
  if (!EndingBonusValid(i) || !mIconAnims[i]) return;
  // Start and end are the same frame, so the icon goes to a single pose: 0 from Reset, 1 for
  // success, 2 for failure.
  mIconAnims[i]->Animate(frame, frame, mIconAnims[i]->Units(), 0, 0);
}

void EndingBonus::Reset() {
  Fire("reset.trig");
  const bool sections = GameModeProperty("has_song_sections") != 0;
  // Overwrites earlier SetDisabled calls, so those belong after Reset. With song sections every
  // instrument starts disabled and SetIconOrder leaves it out.
  for (bool& d : mDisabled) d = sections;
  mIconLabels.clear();
  mIconLabels.reserve(kNumInstruments);
  // A label that is not found still gets a null entry, which keeps index i meaning instrument i.
  for (const char* name : kEndingBonusLabels) mIconLabels.emplace_back(this, Find<BandLabel>(name, false));
  for (int i = 0; i < kNumInstruments; i++) {
    if (!mIconAnims[i]) mIconAnims[i] = Required<RndPropAnim>(kEndingBonusAnims[i]);
    SetIconFrame(TrackInstrument(i), 0);
  }
  mUnisonActive = false;
}

void EndingBonus::SetIconText(TrackInstrument i, const char* text) {
  if (BandLabel* l = IconLabel(i)) l->SetIcon(text ? text[0] : 0);
}

void EndingBonus::Start() {
  Fire("reset.trig");
  // Lets SetScore accept scores again, and makes the coda's end a failure unless Success is
  // called.
  mSucceeded = false;
  Fire("start.trig");
  SetupEnding();
  mScore = 0;
  // Written here and not through SetScore, which would return early when mScore is already 0.
  if (RndText* t = Required<RndText>("score.txt")) t->SetText(LocalizeSeparatedInt(0));
  mUnisonActive = false;
}

void EndingBonus::Success() {
  mSucceeded = true;
  Fire("success.trig");
}

void EndingBonus::PlayerSuccess(TrackInstrument i) { SetIconFrame(i, 1); }

void EndingBonus::PlayerFailure(TrackInstrument i) { SetIconFrame(i, 2); }

void EndingBonus::CodaEnd() {
  static const Symbol kCodaEndScript("coda_end_script");
  MessageTask* task = new MessageTask(this, Message(kCodaEndScript));
  mCodaEndTask = task;
  // The message comes back through the handler table to OnCodaEndScript. A Success that arrives
  // during the delay still prevents the failure trigger.
  TheTaskMgr.Start(task, kTaskSeconds, kCodaEndDelay);
}

DataNode EndingBonus::OnCodaEndScript(DataArray*) {
  if (!mSucceeded) Fire("failure.trig");
  return DataNode(0);
}

void EndingBonus::UnisonStart() {
  // A second start during a phrase would fire the reset trigger again and restart the display.
  if (mUnisonActive) return;
  Fire("reset.trig");
  Fire("unison_start.trig");
  SetupUnison();
  mUnisonActive = true;
}

void EndingBonus::UnisonEnd() {
  if (!mUnisonActive) return;
  Fire("unison_end.trig");
  mUnisonActive = false;
}

void EndingBonus::UnisonSucceed() {
  Fire("unison_succeed.trig");
  // Clearing the flag makes a following UnisonEnd do nothing, so unison_end.trig is not fired
  // after a success.
  mUnisonActive = false;
}

void EndingBonus::SetScore(int score) {
  if (mSucceeded || score == mScore) return;
  mScore = score;
  if (RndText* t = Required<RndText>("score.txt")) t->SetText(LocalizeSeparatedInt(score));
}

void EndingBonus::HideIcons() {
  for (BandLabel* l : mIconLabels) {
    if (l) l->SetShowing(false);
  }
}

void EndingBonus::SetupEnding() {
  HideIcons();
  // Without a band arrangement the icons stay hidden through the coda.
  if (GameModeProperty("is_band_arrangement") != 0) SetIconOrder(true);
}

void EndingBonus::SetupUnison() { SetIconOrder(false); }

void EndingBonus::SetIconOrder(bool withVocals) {
  HideIcons();
  std::vector<TrackInstrument> shown;
  for (TrackInstrument i : mInstruments) {
    // Filtering keeps the order of mInstruments, so the row closes up around a disabled
    // instrument.
    if (!EndingBonusValid(i) || mDisabled[i] || (!withVocals && i == kInstVocals)) continue;
    shown.push_back(i);
  }
  const int n = int(shown.size());
  // A lone icon is not shown; HideIcons has already run, so the row stays empty.
  if (n < 2) return;
  for (int j = 0; j < n; j++) {
    BandLabel* l = IconLabel(shown[size_t(j)]);
    if (!l) continue;
    l->SetShowing(true);
    // Centres the row on x = 0. Four icons stand at -2.25, -0.75, 0.75 and 2.25, three at -1.5, 0
    // and 1.5. A null label keeps its slot, since j still counts it.
    l->SetLocalPos(Vector3(kIconSpacing * (float(j) - float(n - 1) / 2), 0, 0));
    l->SetDirty();
  }
}

DataNode EndingBonus::OnReset(DataArray*) {
  mInstruments = {kInstGuitar, kInstDrum, kInstVocals, kInstBass};
  Reset();
  // The texts must follow Reset, which rebuilds the label list they are written to.
  SetIconText(kInstGuitar, "G");
  SetIconText(kInstDrum, "D");
  SetIconText(kInstBass, "B");
  SetIconText(kInstVocals, "V");
  return DataNode(0);
}

BEGIN_HANDLERS(EndingBonus)
  HANDLE(coda_end_script, OnCodaEndScript)
  HANDLE_ACTION(start, Start())
  HANDLE(reset, OnReset)
  HANDLE_ACTION(success, Success())
  HANDLE_ACTION(coda_end, CodaEnd())
  HANDLE_ACTION(set_score, SetScore(_msg->Int(2)))
  HANDLE_ACTION(unison_start, UnisonStart())
  HANDLE_ACTION(unison_end, UnisonEnd())
  HANDLE_ACTION(unison_succeed, UnisonSucceed())
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

BEGIN_PROPSYNCS(EndingBonus)
  SYNC_PROP(score, mScore)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS
