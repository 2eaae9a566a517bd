// VocalGuidePitch: plays the melody of one vocal part on a sampled keyboard while the song runs,
// so that a singer hears the notes to sing. Practice and the vocals tutorial own one; ordinary
// performances play none. It follows the part's notes one at a time: a new note presses its key,
// a slide glides to its end pitch over the note's length, a rest or a spoken note lets the key
// go. It keeps to the song's tuning, and sounds an octave below the written notes.
//
// The instrument is the synth's MIDI instrument "GuideKeys.inst"; its scene directory is named
// by the configuration "sound" "instruments" "guide_keys". Owner's order: Load, FinishLoad,
// Init, SetSong, then Poll every frame; EnableGuideTrack to choose the part; Pause with the game;
// Terminate and Unload at the end.
#pragma once

#include "script/Dir.h"
#include "script/ObjDirPtr.h"
#include "util/Symbol.h"

class MidiInstrument;
struct VocalNote;

class VocalGuidePitch {
 public:
  // Notes sound this far below their written pitch, before ModifyPitch.
  static constexpr int kOctaveDown = -12;

  VocalGuidePitch();
  virtual ~VocalGuidePitch();
  VocalGuidePitch(const VocalGuidePitch&) = delete;
  VocalGuidePitch& operator=(const VocalGuidePitch&) = delete;

  // The instrument's scene directory, loaded asynchronously.
  void Load();
  bool IsLoaded() const;
  void FinishLoad();
  void Unload();
  // Makes "GuideKeys.inst" the synth's current instrument and starts silent on no part.
  void Init();
  void Terminate();

  // The song's tuning and guide volume from the song library.
  void SetSong(Symbol song);
  void UpdateTuning(float cents);
  void SetVolume(float db);
  // -1 switches the guide off; another part lets the held key go.
  void EnableGuideTrack(int part);
  int GetGuideTrack() const { return mGuidePart; }
  void Poll(float ms);
  void Pause(bool paused);
  // The held key goes; the guide sounds n semitones off its octave below.
  void ModifyPitch(int semitones);

  // What the guide does, for its owner's display and for tests.
  int HeldKey() const { return mHeldKey; }
  int Transpose() const { return mTranspose; }
  float FineTune() const { return mFineTune; }
  bool IsPaused() const { return mPaused; }
  MidiInstrument* Instrument() const { return mInstrument; }
  ObjectDir* InstrumentDir() const { return mDir; }

 private:
  void Press(int key, int glideFrames);
  void ReleaseHeld();

  int mGuidePart = -1;
  const VocalNote* mLastNote = nullptr;
  int mHeldKey = 0;  // before the transposition; 0: none
  MidiInstrument* mInstrument = nullptr;  // the synth's, not owned
  ObjDirPtr<ObjectDir> mDir;
  float mFineTune = 0;  // cents
  bool mPaused = false;
  int mTranspose = kOctaveDown;
};
