// VocalGuidePitch: loading the guide's instrument, and the frame: the song's tuning, then the
// guided part's note at the time the player hears, pressed, glided to or let go.
#include "gameplay/VocalGuidePitch.h"

#include <cmath>

#include "audio/Faders.h"
#include "audio/MidiInstrument.h"
#include "audio/MidiInstrumentMgr.h"
#include "audio/Synth.h"
#include "gameplay/ConfigKeys.h"
#include "gameplay/ProfileMgr.h"
#include "gameplay/SongMgr.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "songdata/SongData.h"
#include "songdata/SongDB.h"
#include "songdata/VocalNoteList.h"
#include "util/FilePath.h"

namespace {
// Half a semitone either way; Poll ignores an offset beyond it and keeps the tuning it had.
constexpr float kMaxTuningCents = 50.0f;
constexpr unsigned char kVelocity = 127;
constexpr int kGlideId = 1;
// Given as the glide frames for a note that starts at its own pitch instead of being slid to.
constexpr int kNoGlide = -1;

MidiInstrumentMgr* InstrumentMgr() { return TheSynth ? TheSynth->GetMidiInstrumentMgr() : nullptr; }
}  // namespace

VocalGuidePitch::VocalGuidePitch() {}

VocalGuidePitch::~VocalGuidePitch() { mDir = nullptr; }

void VocalGuidePitch::Load() {
  static const Symbol kSound("sound"), kInstruments("instruments"), kGuideKeys("guide_keys");
  DataArray* entry = RequiredArray(RequiredArray(RequiredConfig(kSound), kInstruments, "sound"), kGuideKeys,
                                   "sound instruments");
  // Dropped before the entry is checked, so an unusable entry leaves no directory instead of the
  // previous one.
  mDir = nullptr;
  if (!entry || entry->Size() < 2 || (entry->Type(1) != kDataString && entry->Type(1) != kDataSymbol)) {
    if (entry) TheDebug.Notify(kNoticeGame, "(sound instruments guide_keys) names no scene; the guide is silent");
    return;
  }
  mDir.LoadFile(FilePath(".", entry->Str(1)), true, true, kLoadBack);
}

bool VocalGuidePitch::IsLoaded() const { return mDir.Ptr() || mDir.IsLoaded(); }

void VocalGuidePitch::FinishLoad() { mDir.Settle(); }

void VocalGuidePitch::Unload() {
  mDir.Settle();
  mDir = nullptr;
}

void VocalGuidePitch::Init() {
  if (MidiInstrumentMgr* mgr = InstrumentMgr()) {
    mgr->LoadInstrument("GuideKeys.inst");
    mInstrument = mgr->Instrument();
  }
  mGuidePart = -1;
  mHeldKey = 0;
  mFineTune = 0;
  mLastNote = nullptr;
  mPaused = false;
  mTranspose = kOctaveDown;
}

void VocalGuidePitch::Terminate() {
  // The instrument belongs to the synth's manager, so the pointer goes before the unload; Press,
  // ReleaseHeld and Poll test it and then leave the instrument alone.
  mInstrument = nullptr;
  if (MidiInstrumentMgr* mgr = InstrumentMgr()) mgr->UnloadInstrument();
}

void VocalGuidePitch::SetSong(Symbol song) {
  if (!TheSongMgr || !TheSongMgr->HasSong(song)) return;
  UpdateTuning(TheSongMgr->TuningOffset(song));
  SetVolume(TheSongMgr->GetSongGuidePitchVolume(song));
}

void VocalGuidePitch::UpdateTuning(float cents) {
  if (mInstrument) mInstrument->SetFineTune(cents);
}

void VocalGuidePitch::SetVolume(float db) {
  if (TheSynth && TheSynth->mMidiInstrumentFader) TheSynth->mMidiInstrumentFader->SetVal(db);
}

void VocalGuidePitch::Press(int key, int glideFrames) {
  // The transposition is added only here and in ReleaseHeld; mHeldKey stays at written pitch so
  // that Poll can compare it with the notes. A written 60 sounds as 48 by default.
  if (mInstrument) mInstrument->PressNote((unsigned char)(key + mTranspose), kVelocity, kGlideId, glideFrames);
}

void VocalGuidePitch::ReleaseHeld() {
  if (mInstrument && mHeldKey != 0) mInstrument->ReleaseNote((unsigned char)(mHeldKey + mTranspose));
  mHeldKey = 0;
}

void VocalGuidePitch::EnableGuideTrack(int part) {
  if (part == mGuidePart) return;
  ReleaseHeld();
  mGuidePart = part;
  // Forgetting the last note makes the next Poll press the new part's note even when it is already
  // under way.
  mLastNote = nullptr;
}

void VocalGuidePitch::Poll(float ms) {
  // The guide sounds when the player hears the song.
  const float t = ms - (TheProfileMgr ? TheProfileMgr->GetSongToTaskMgrMs(0) : 0.0f);
  if (TheSongDB && TheSongDB->GetSongData()) {
    const int tick = TruncateTick(MsToTick(t));
    // A negative tick, before the song's start, is tested as 0. With no offset at or before it,
    // the tuning stays as it was.
    if (TheSongDB->GetSongData()->PitchOffsets().IndexAtOrBefore(tick < 0 ? 0 : tick) >= 0) {
      const float cents = TheSongDB->GetPitchOffsetForTick(tick);
      if (cents >= -kMaxTuningCents && cents <= kMaxTuningCents) mFineTune = cents;
    }
  }
  // The tuning above is followed even while the guide is off or paused, so it is up to date as
  // soon as the guide sounds again.
  if (mGuidePart == -1 || mPaused) return;
  if (mInstrument) mInstrument->SetFineTune(mFineTune);
  const VocalNoteList* notes = TheSongDB ? TheSongDB->GetVocalNoteList(mGuidePart) : nullptr;
  if (!notes) return;
  const VocalNote* note = notes->NoteAt(t);
  // Notes are told apart by address, so each is handled once, when it becomes current, and not
  // pressed again every frame.
  if (note == mLastNote) return;
  // A slide glides over the note's length, in sixtieths of a second.
  auto glide = [](const VocalNote& n) { return int(std::round(n.mDurationMs / 1000.0f * 60.0f)); };
  if (!note || note->mUnpitched) {
    ReleaseHeld();
  } else if (note->mStartPitch != mHeldKey) {
    // Pressed under the guide's glide id, a key still sounding moves to the new note.
    mHeldKey = note->mStartPitch;
    Press(mHeldKey, kNoGlide);
    if (note->mEndPitch != note->mStartPitch) {
      mHeldKey = note->mEndPitch;
      // A slide from 60 to 64 lasting 500 ms presses 60 at once, then 64 with 0.5 * 60 = 30 frames
      // of glide; 64 is then the held key.
      Press(mHeldKey, glide(*note));
    }
  } else if (note->mEndPitch != mHeldKey) {
    // The note starts on the key already held, so only the slide's end is pressed. A level note on
    // the held pitch takes no branch, and the key simply sounds on.
    mHeldKey = note->mEndPitch;
    Press(mHeldKey, glide(*note));
  }
  mLastNote = note;
}

void VocalGuidePitch::Pause(bool paused) {
  if (mInstrument) mInstrument->Pause(paused);
  // Poll returns early while this is set and leaves the held key and last note alone, so a note
  // still current after the pause is not pressed twice.
  mPaused = paused;
}

void VocalGuidePitch::ModifyPitch(int semitones) {
  // Must come before the change, because ReleaseHeld adds the current transposition. A held 60 was
  // pressed as 48; with mTranspose already at -10 the release would go to 50 and leave 48
  // sounding.
  ReleaseHeld();
  // Counted from the octave below, not from the last value: 2 and then 3 gives -9. The current
  // note stays silent, since mLastNote still names it; the new pitch is heard from the next note
  // on.
  mTranspose = semitones + kOctaveDown;
}
