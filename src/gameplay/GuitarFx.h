// GuitarFx: the effect chain a guitar or bass player's own stem plays through. The chain lives in
// a scene file of effect sends and triggers ("sfx/guitar_fx.vesk", "sfx/bass_fx.vesk"); the song's
// "fx_params" set its sends' properties. Every frame the player's effects switch picks one of
// four presets, band energy and solos open the gain and reverb stages, the song's tempo and beat
// drive the tempo-synced sends, and the whammy sweeps the filter, handing it to an automatic wah
// once the bar has rested for 120 frames. The program only fires triggers by name and sets a
// fixed set of properties; everything else is the scene's.
#pragma once

#include "gameplay/GameplayTypes.h"
#include "script/Dir.h"
#include "script/Object.h"

class FxSend;

class GuitarFx : public virtual Cvn::Object {
  OBJ_CLASS_NAME(GuitarFx)
  // Polls with the whammy exactly at rest before the wah runs by itself.
  static constexpr int kIdleFramesForAutoWah = 120;

  explicit GuitarFx(TrackType type);
  ~GuitarFx() override;

  // The object's saved form is not the chain's.
  using Cvn::Object::Load;
  using Cvn::Object::PostLoad;
  // Picks the scene and the settings of the player's instrument (null, or without that child:
  // no settings) and starts loading the scene; other instruments load none.
  void Load(DataArray* fxParams);
  // Finishes the load, resets the chain and applies the settings.
  void PostLoad();
  // Once a frame: the switch position (0 to 3 give presets 3 to 0, 4 resets), band energy
  // deployed, a solo under way, beats a minute, the place within the current pair of beats
  // (0 to 1) and the whammy; the last two are not used.
  void Poll(int fxSwitch, bool deploying, bool solo, float tempo, float beatFrac, float whammy, bool, bool);
  // The chain's first send (stage 0), for the stem to play into; null without one.
  FxSend* GetFxSend();

  int GetPreset() const { return mPreset; }
  bool GainsOn() const { return mGainsOn; }
  bool ReverbOn() const { return mReverbOn; }
  int IdleFrames() const { return mIdleFrames; }
  ObjectDir* GetDir() const { return mDir; }

 private:
  void Trigger(const char* name);

  int mPreset = -1;
  bool mGainsOn = false;
  bool mReverbOn = false;
  TrackType mTrackType;
  int mIdleFrames = kIdleFramesForAutoWah;
  DataArray* mSettings = nullptr;  // one reference held
  ObjDirPtr<ObjectDir> mDir;
  bool mWahManual = true;
  float mLastWhammy = -1;
};
