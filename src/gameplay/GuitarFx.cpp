// GuitarFx: loading the chain, its settings and the per-frame changes.
#include "gameplay/GuitarFx.h"

#include "audio/FxSend.h"
#include "audio/Synth.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "util/MakeString.h"

// Runs one player's effect chain, a scene steered through named triggers and the properties of its
// FxSend objects. Load picks the scene and settings by track type and starts the loading; PostLoad
// then resets the chain and applies the settings, and Poll changes it each frame. Other track
// types than guitar and bass get no scene, and the later calls then leave the sends alone.
GuitarFx::GuitarFx(TrackType type) : mTrackType(type) {}

GuitarFx::~GuitarFx() {
  mDir.Settle();
  mDir = nullptr;
  if (mSettings) mSettings->Release();
}

void GuitarFx::Load(DataArray* fxParams) {
  static const Symbol kGuitar("guitar"), kBass("bass");
  const char* file = nullptr;
  Symbol key;
  if (mTrackType == kTrackGuitar) {
    file = "sfx/guitar_fx.vesk";
    key = kGuitar;
  } else if (mTrackType == kTrackBass) {
    file = "sfx/bass_fx.vesk";
    key = kBass;
  }
  // Gives back the array of an earlier Load, so loading again does not leak it. The new one is
  // retained below because it is used in PostLoad, after the caller may have let go of fxParams.
  if (mSettings) mSettings->Release();
  mSettings = fxParams && file ? fxParams->FindArray(key, false) : nullptr;
  if (mSettings) mSettings->AddRef();
  mDir = nullptr;
  // Each player its own chain: two guitarists never share presets.
  if (file) mDir.LoadFile(file, true, false, kLoadFront);
}

void GuitarFx::Trigger(const char* name) {
  static const Symbol kTrigger("trigger");
  ObjectDir* dir = mDir;
  // The triggers are the scene's event triggers; a missing one is skipped.
  if (Cvn::Object* trigger = dir ? dir->FindObject(name, false) : nullptr) trigger->Handle(Message(kTrigger), false);
}

// The reset triggers fire before the settings are written, so the configured values are the ones
// that remain.
void GuitarFx::PostLoad() {
  mDir.Settle();
  Trigger("fx_reset.trig");
  Trigger("gains_off.trig");
  Trigger("reverb_off.trig");
  ObjectDir* dir = mDir;
  if (!dir || !mSettings) return;
  for (ObjDirItr<FxSend> send(dir, true); send; ++send) {
    // An entry is a send's name followed by one array of (property value) pairs. Entries or pairs
    // of another shape are skipped, and the rest still apply.
    DataArray* entry = mSettings->FindArray(Symbol(send->Name()), false);
    if (!entry || entry->Size() < 2 || entry->Type(1) != kDataArray) continue;
    DataArray* pairs = entry->Array(1);
    for (int i = 0; i < pairs->Size(); i++) {
      if (pairs->Type(i) != kDataArray) continue;
      DataArray* pair = pairs->Array(i);
      if (pair->Size() < 2 || pair->Type(0) != kDataSymbol) continue;
      send->SetProperty(pair->LiteralSym(0), pair->Node(1));
    }
  }
}

void GuitarFx::Poll(int fxSwitch, bool deploying, bool solo, float tempo, float beatFrac, float whammy, bool, bool) {
  static const Symbol kTempoSync("tempo_sync"), kTempo("tempo"), kBeatFrac("beat_frac"), kAutoWah("auto_wah"),
      kFrequency("frequency");
  FxParamAutoLock lock;
  // Positions 0 to 3 are presets 3 to 0; any other position resets the chain.
  int preset = 3 - fxSwitch;
  if (preset < 0 || preset > 3) preset = -1;
  // Triggers fire only on a change from the previous frame, so the old state must not be
  // overwritten before these three comparisons. A solo turns on the gains alone; deploying turns
  // on gains and reverb.
  if (preset != mPreset) Trigger(preset == -1 ? "fx_reset.trig" : MakeString("fx_%d.trig", preset));
  bool gains = deploying || solo;
  if (gains != mGainsOn) Trigger(gains ? "gains_on.trig" : "gains_off.trig");
  if (deploying != mReverbOn) Trigger(deploying ? "reverb_on.trig" : "reverb_off.trig");
  mPreset = preset;
  mGainsOn = gains;
  mReverbOn = deploying;
  // Counts frames with the whammy at exactly 0. Once there are kIdleFramesForAutoWah of them the
  // wah runs by itself, and the first movement returns it to manual.
  mIdleFrames = whammy == 0 ? mIdleFrames + 1 : 0;
  bool manual = mIdleFrames < kIdleFramesForAutoWah;
  if (ObjectDir* dir = mDir) {
    for (ObjDirItr<FxSend> send(dir, true); send; ++send) {
      // Updates are held back while the properties change and enabled again only if the send can
      // push its parameters.
      send->EnableUpdates(false);
      const DataNode* sync = send->Property(kTempoSync, false);
      if (sync && sync->Type() == kDataInt && sync->LiteralInt() != 0) send->SetProperty(kTempo, DataNode(tempo));
      if (send->Property(kBeatFrac, false)) send->SetProperty(kBeatFrac, DataNode(beatFrac));
      if (manual != mWahManual && send->Property(kAutoWah, false)) send->SetProperty(kAutoWah, DataNode(manual ? 0 : 1));
      if (whammy != mLastWhammy && send->Property(kFrequency, false)) send->SetProperty(kFrequency, DataNode(-whammy));
      if (send->CanPushParameters()) send->EnableUpdates(true);
    }
  }
  // Stored after the loop, since every send compares against the previous frame's values.
  mWahManual = manual;
  mLastWhammy = whammy;
}

FxSend* GuitarFx::GetFxSend() {
  ObjectDir* dir = mDir;
  if (!dir) return nullptr;
  for (ObjDirItr<FxSend> send(dir, true); send; ++send) {
    if (send->Stage() == 0) return send;
  }
  return nullptr;
}

BEGIN_HANDLERS(GuitarFx)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(GuitarFx)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
