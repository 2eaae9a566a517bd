// FreestylePanel: the drummer's own controller, the kit's samples by velocity, the metronome.
#include "frontend/trainer/FreestylePanel.h"

#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameplayOptions.h"
#include "platform/Debug.h"
#include "platform/Joypad.h"
#include "platform/JoypadMsgs.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "songdata/BeatMatchController.h"
#include "songdata/BeatMatchUtl.h"
#include "ui/UIManager.h"

namespace {
// A null user, or a user without options, counts as right-handed.
bool Lefty(BandUser* user) {
  GameplayOptions* options = user ? user->GetGameplayOptions() : nullptr;
  return options && options->GetLefty();
}
}  // namespace

FreestylePanel::~FreestylePanel() {
  delete mController;
  if (mDrumKit) mDrumKit->Release();
}

void FreestylePanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

// The new kit gains its reference before the old one loses its own, so passing the array already
// held cannot free it in between. Null just drops the kit, after which Swing ignores hits.
void FreestylePanel::SetDrumKit(DataArray* kit) {
  if (kit) kit->AddRef();
  if (mDrumKit) mDrumKit->Release();
  mDrumKit = kit;
}

// Stores seconds per beat: 120 gives 0.5, the period the panel starts with. Poll adds this period
// until its timer is no longer negative, so a zero or negative one would keep that loop from
// ending. A click already counting down keeps its old length.
void FreestylePanel::SetBpm(int bpm) {
  if (bpm <= 0) {
    TheDebug.Notify(kNoticeFrontEnd, "free drumming: set_bpm %d: a tempo must be positive", bpm);
    return;
  }
  mBeatPeriod = 60.0f / float(bpm);
}

// Clears mUser and returns the candidate without storing it; CreateController does the storing.
BandUser* FreestylePanel::GetFreestyleUser() {
  mUser = nullptr;
  if (!TheBandUserMgr) return nullptr;
  for (BandUser* u : TheBandUserMgr->GetBandUsers()) {
    if (u && u->IsParticipating()) return u;
  }
  return nullptr;
}

// Replaces any earlier controller, and leaves none when nobody participates. A missing config
// entry is not fatal here: NewController is then handed a null definition.
void FreestylePanel::CreateController() {
  static const Symbol kBeatmatcher("beatmatcher"), kController("controller");
  delete mController;
  mController = nullptr;
  mUser = GetFreestyleUser();
  if (!mUser) return;
  DataArray* cfg = SystemConfig(kBeatmatcher);
  DataArray* controllers = cfg ? cfg->FindArray(kController, false) : nullptr;
  const Symbol type = TheGameConfig ? TheGameConfig->GetController(mUser) : Symbol();
  DataArray* def = controllers && !type.Null() ? controllers->FindArray(type, false) : nullptr;
  mController = NewController(mUser, def, this, false, Lefty(mUser));
  if (mController) mController->UseAlternateMapping(true);
}

void FreestylePanel::OnMsg(const JoypadConnectionMsg& msg) {
  BandUser* u = GetFreestyleUser();
  LocalUser* who = msg.GetUser();
  if (u && who && u->GetLocalUser() == who->GetLocalUser() && msg.Connected()) CreateController();
}

bool FreestylePanel::Focused() const { return TheUI && TheUI->FocusPanel() == this; }

void FreestylePanel::Enter() {
  DrumTrainerPanelBase::Enter();
  CreateController();
  JoypadSubscribe(this);
}

// Undoes Enter in reverse: the subscription goes first, so no connection message can build a
// controller after this one is deleted.
void FreestylePanel::Exit() {
  DrumTrainerPanelBase::Exit();
  JoypadUnsubscribe(this);
  delete mController;
  mController = nullptr;
  mUser = nullptr;
}

// Maps the raw slot to a virtual drum, which indexes the kit array. A mapping of -1 is dropped
// silently, while an index beyond the kit is reported.
bool FreestylePanel::Swing(int slot, bool, bool, bool) {
  static const Symbol kPadHit("pad_hit");
  if (!mDrumKit || !mController || !Focused()) return false;
  const int v = mController->GetVirtualSlot(slot);
  if (v == -1) return false;
  if (v < 0 || v >= mDrumKit->Size()) {
    TheDebug.Notify(kNoticeFrontEnd, "free drumming: the drum kit has no sample for drum %d", v);
    return false;
  }
  const float db = VelocityBucketToDb(mController->GetVelocityBucket(slot));
  const DataNode& name = mDrumKit->Evaluate(v);
  const char* sample = name.Type() == kDataSymbol || name.Type() == kDataString ? name.LiteralStr() : "";
  if (Sequence* seq = TheSynth && *sample ? TheSynth->Find<Sequence>(sample) : nullptr) seq->Play(db, 0, 0);
  // Sent even when no sample was found or there is no synth, so script still sees the hit.
  Handle(Message(kPadHit, v), false);
  return false;
}

void FreestylePanel::Poll() {
  UIPanel::Poll();
  if (!Focused()) return;
  if (mMetronome) {
    // The menus' clock: the task manager's seconds are the song's, which stand still in the menus.
    mMetronomeTimer -= TheTaskMgr.DeltaUISeconds();
    // The timer starts at 0, so the first click comes on the first poll with time elapsed. The
    // overshoot carries over to avoid drift: at a period of 0.5, -0.02 becomes 0.48, and -1.2
    // becomes 0.3 after a single click. The beat sent runs 0 to 3.
    if (mMetronomeTimer < 0) {
      static const Symbol kMetronome("play_metronome");
      Handle(Message(kMetronome, mMetronomeBeat), false);
      mMetronomeBeat = (mMetronomeBeat + 1) % 4;
      // One click after a long frame, however many beats it spanned.
      while (mMetronomeTimer < 0) mMetronomeTimer += mBeatPeriod;
    }
  }
  // Picks up a change of the left-handed option while the panel is open, without rebuilding the
  // controller.
  if (mUser && mController && mController->IsLefty() != Lefty(mUser)) mController->SetLefty(Lefty(mUser));
}

BEGIN_HANDLERS(FreestylePanel)
  HANDLE_ACTION(set_drum_kit, SetDrumKit(_msg->Array(2)))
  HANDLE_ACTION(set_bpm, SetBpm(_msg->Int(2)))
  HANDLE_ACTION(create_controller, CreateController())
  {
    static const Symbol kConnect("joypad_connect");
    // Seen here and left unhandled for the other handlers.
    if (_sym == kConnect) OnMsg(JoypadConnectionMsg(_msg));
  }
  HANDLE_SUPERCLASS(DrumTrainerPanelBase)
END_HANDLERS

BEGIN_PROPSYNCS(FreestylePanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
