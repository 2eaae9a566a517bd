// MidiInstrument: presses, releases, glides and the per-frame step of its voices; its zones'
// properties, its messages and its saved form. NoteVoiceInst: one voice over a sample instance.
#include "audio/MidiInstrument.h"

#include <algorithm>

#include "audio/SceneParams.h"
#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "audio/SynthSample.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

namespace {
// The revision Save writes and the highest that Load accepts.
const int kMidiInstrumentRev = 2;
}  // namespace

// ---- NoteVoiceInst ------------------------------------------------------------------------------

NoteVoiceInst::NoteVoiceInst(MidiInstrument* instrument, const SampleZone* zone, unsigned char note,
                             unsigned char velocity, int glideId, float fineTune)
    : mSampleInst(zone->mSample ? zone->mSample->NewInst() : nullptr),
      mVolume(0.0f),
      mStartProgress(0.0f),
      mNote(note),
      mCentre((unsigned char)zone->mCentre),
      mStarted(false),
      mStopped(false),
      mGlideId(glideId),
      mGlideLength(0),
      mGlideTarget(0.0f),
      mGlideStart(0.0f),
      mGlideFramesLeft(-1),
      mFineTune(fineTune),
      mInstrument(instrument) {
  // A zone without a sample, or a sample that gave no instance, leaves the voice empty;
  // MakeNoteInst deletes such a voice, and the other methods test for it.
  if (!mSampleInst) return;
  // Velocity only chooses zones; the loudness is the zone's.
  mSampleInst->SetBankVolume(zone->mVolume * 0.5f);
  mSampleInst->SetBankPan(zone->mPan);
  mSampleInst->SetBankSpeed(getCalculatedSpeed(note));
  mSampleInst->SetFXCore(zone->mFXCore);
  mSampleInst->SetADSR(zone->mADSR);
  mSampleInst->SetSend(instrument->GetSend());
}

NoteVoiceInst::~NoteVoiceInst() { delete mSampleInst; }

// Allocation and release both go by size, so the sized form of delete is needed to hand the block
// back with the size it was asked for.
void* NoteVoiceInst::operator new(size_t size) { return MemOrPoolAlloc(int(size)); }

void NoteVoiceInst::operator delete(void* p, size_t size) { MemOrPoolFree(int(size), p); }

// The started mark lets MidiInstrument::Poll tell a voice that has finished from one that has not
// begun.
void NoteVoiceInst::Start() {
  mStarted = true;
  if (!mSampleInst) return;
  mSampleInst->SetStartProgress(mStartProgress);
  mSampleInst->Start();
}

// A stopped voice stays in the instrument's list until its sample no longer plays, but the mark
// keeps PressNote from gliding it.
void NoteVoiceInst::Stop() {
  mStopped = true;
  if (mSampleInst) mSampleInst->Stop();
}

bool NoteVoiceInst::IsRunning() { return mSampleInst && mSampleInst->IsPlaying(); }

// Transpose sets the instance's speed, while note, glide and fine tune set its bank speed, so
// neither overwrites the other.
void NoteVoiceInst::SetTranspose(float semitones) { SetSpeed(CalcSpeedFromTranspose(semitones)); }

// Both are in dB and add up: -6 for the voice and -3 from the instrument's faders give -9.
void NoteVoiceInst::UpdateVolume() {
  if (mSampleInst) mSampleInst->SetVolume(mVolume + mInstrument->Faders().GetVal());
}

void NoteVoiceInst::SetPan(float pan) {
  if (mSampleInst) mSampleInst->SetPan(pan);
}

void NoteVoiceInst::SetVolume(float db) {
  mVolume = db;
  UpdateVolume();
}

void NoteVoiceInst::SetSpeed(float speed) {
  if (mSampleInst) mSampleInst->SetSpeed(speed);
}

void NoteVoiceInst::SetSend(FxSend* send) {
  if (mSampleInst) mSampleInst->SetSend(send);
}

void NoteVoiceInst::Pause(bool pause) {
  if (mSampleInst) mSampleInst->Pause(pause);
}

// Fine tune is in cents, the rest in semitones: 50 cents on note 62 with centre 60 gives 0.5 + 62
// - 60 = 2.5 semitones.
float NoteVoiceInst::getCalculatedSpeed(float note) const {
  return CalcSpeedFromTranspose(mFineTune / 100.0f + note - float(mCentre));
}

// The voice counts as the new note from here on, so releasing the target stops it and releasing
// the old note does not. At least one frame is used because Poll divides by the length.
void NoteVoiceInst::GlideToNote(unsigned char note, int frames) {
  if (!mSampleInst) return;
  int length = std::max(frames, 1);
  mGlideTarget = note;
  mGlideStart = mNote;
  mNote = note;
  mGlideLength = length;
  mGlideFramesLeft = length;
}

// A glide from 60 to 64 over 4 frames gives 60, 61, 62, 63 and 64 in five polls: the frames left
// run from 4 to 0, and the -1 that follows means no glide.
void NoteVoiceInst::Poll() {
  if (mGlideFramesLeft < 0) return;
  float fraction = float(mGlideLength - mGlideFramesLeft) / float(mGlideLength);
  mGlideFramesLeft--;
  float pitch = mGlideStart + fraction * (mGlideTarget - mGlideStart);
  if (mSampleInst) mSampleInst->SetBankSpeed(getCalculatedSpeed(pitch));
}

void NoteVoiceInst::SetFineTune(float cents) {
  mFineTune = cents;
  // While a glide runs, its next Poll applies the new tuning; setting the speed here would jump to
  // the target note.
  if (mGlideFramesLeft > 0) return;
  if (mSampleInst) mSampleInst->SetBankSpeed(getCalculatedSpeed(mNote));
}

// ---- MidiInstrument -----------------------------------------------------------------------------

MidiInstrument::MidiInstrument()
    : mZones(this), mPatchNum(0), mSend(this), mVoices(this, kObjListDropDeleted), mFaders(this), mFineTune(0.0f) {
  if (TheSynth) {
    mFaders.Add(TheSynth->mMasterFader);
    mFaders.Add(TheSynth->mMidiInstrumentFader);
  }
}

// The voices point back to the instrument and read its faders, so they go while it is still whole.
MidiInstrument::~MidiInstrument() { KillAllVoices(); }

NoteVoiceInst* MidiInstrument::MakeNoteInst(const SampleZone* zone, unsigned char note, unsigned char velocity,
                                            int glideId) {
  NoteVoiceInst* voice = new NoteVoiceInst(this, zone, note, velocity, glideId, mFineTune);
  if (!voice->GetSampleInst()) {
    delete voice;
    return nullptr;
  }
  // The volume is set before the voice starts, so its first sound already has the faders' level.
  // The voice is not in the list yet: the caller has to add it.
  voice->UpdateVolume();
  return voice;
}

// A glide id other than -1 first looks for unstopped voices with that id and moves them all. They
// keep the sample they began with, even where the new note lies outside its zone. Only when none
// is found does the press start new voices.
void MidiInstrument::PressNote(unsigned char note, unsigned char velocity, int glideId, int glideFrames) {
  if (glideId != -1) {
    bool glided = false;
    for (NoteVoiceInst* v : mVoices) {
      if (v->GlideId() != glideId || v->Stopped()) continue;
      v->GlideToNote(note, glideFrames);
      // GlideToNote has just set at least one frame to go, so this only stores the tuning for the
      // glide to use.
      v->SetFineTune(mFineTune);
      glided = true;
    }
    if (glided) return;
  }
  // Every zone that covers the note sounds: overlapping zones layer.
  for (const SampleZone& zone : mZones) {
    if (!zone.Includes(note, velocity)) continue;
    NoteVoiceInst* v = MakeNoteInst(&zone, note, velocity, glideId);
    if (!v) continue;
    mVoices.push_back(v);
    v->Start();
  }
}

// Matches the note a voice has now, after any glide, and stops every layer of it. The voices are
// deleted later, in Poll.
void MidiInstrument::ReleaseNote(unsigned char note) {
  for (NoteVoiceInst* v : mVoices) {
    if (v->Note() == note) v->Stop();
  }
}

void MidiInstrument::KillAllVoices() {
  // Each voice leaves the list as it goes.
  while (!mVoices.empty()) delete mVoices.front();
}

void MidiInstrument::Pause(bool pause) {
  for (NoteVoiceInst* v : mVoices) v->Pause(pause);
}

void MidiInstrument::SetSend(FxSend* send) {
  // Kept for later voices too, which take it in their constructor.
  mSend = send;
  for (NoteVoiceInst* v : mVoices) v->SetSend(send);
}

void MidiInstrument::Poll() {
  if (mVoices.empty()) return;
  for (auto it = mVoices.begin(); it != mVoices.end();) {
    NoteVoiceInst* v = *it;
    // Stepped on before the voice can be deleted, since a deleted voice drops out of the list and
    // would take the iterator's place with it.
    ++it;
    v->Poll();
    if (v->Started() && !v->IsRunning()) delete v;
  }
  // The mark is never cleared here: a new group starts marked, so volumes go out every poll.
  if (mFaders.Dirty()) {
    for (NoteVoiceInst* v : mVoices) v->UpdateVolume();
  }
}

// ---- Messages and properties --------------------------------------------------------------------

DataNode MidiInstrument::OnAddMap(DataArray* msg) {
  // The new zone goes to the end; its fields are then set through the multisamplemaps property.
  mZones.push_back(mZones.MakeElem());
  return DataNode(0);
}

BEGIN_HANDLERS(MidiInstrument)
  HANDLE(add_map, OnAddMap)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// Names not listed are not passed on: typed values answer them.
BEGIN_PROPSYNCS(MidiInstrument)
  SYNC_PROP(multisamplemaps, mZones)
  SYNC_PROP_SET(send, static_cast<Cvn::Object*>(mSend.Ptr()), SetSend(dynamic_cast<FxSend*>(_val.GetObj())))
  {
    OBJ_NAME_MATCHES(faders) { return PropSync(mFaders, _val, _prop, _i + 1, _op); }
  }
  SYNC_PROP(patchnum, mPatchNum)
END_PROPSYNCS

bool PropSync(SampleZone& zone, DataNode& val, DataArray* path, int i, PropOp op) {
  // The path ends at the zone itself: it is accepted and val is left untouched.
  if (i == path->Size()) return true;
  static const Symbol kSample("sample"), kVolume("volume"), kPan("pan"), kCentre("centernote"), kMinNote("minnote"),
      kMaxNote("maxnote"), kMinVel("minvelo"), kMaxVel("maxvelo"), kFXCoreKey("fx_core"), kADSR("adsr");
  Symbol key = Cvn::PathKey(path, i);
  if (key == kSample) return PropSync(zone.mSample, val, path, i + 1, op);
  if (key == kVolume) return PropSync(zone.mVolume, val, path, i + 1, op);
  if (key == kPan) return PropSync(zone.mPan, val, path, i + 1, op);
  if (key == kCentre) return PropSync(zone.mCentre, val, path, i + 1, op);
  if (key == kMinNote) return PropSync(zone.mMinNote, val, path, i + 1, op);
  if (key == kMaxNote) return PropSync(zone.mMaxNote, val, path, i + 1, op);
  if (key == kMinVel) return PropSync(zone.mMinVel, val, path, i + 1, op);
  if (key == kMaxVel) return PropSync(zone.mMaxVel, val, path, i + 1, op);
  if (key == kFXCoreKey) {
    // The core is an enum, so it is synced through an int, and the zone changes only when that
    // succeeds.
    int core = zone.mFXCore;
    if (!PropSync(core, val, path, i + 1, op)) return false;
    zone.mFXCore = FXCore(core);
    return true;
  }
  if (key == kADSR) return PropSync(zone.mADSR, val, path, i + 1, op);
  return false;
}

// ---- Saved form and copy ------------------------------------------------------------------------

void MidiInstrument::Save(BinStream& s) {
  // Load reads in this same order: revision, object, zones with their count, send, patch number,
  // faders. A change here needs the same change there and a new revision.
  s << int32_t(kMidiInstrumentRev);
  Cvn::Object::Save(s);
  s << int32_t(mZones.size());
  for (const SampleZone& z : mZones) z.Save(s);
  s << mSend << int32_t(mPatchNum);
  mFaders.Save(s);
}

void MidiInstrument::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!SeqRevKnown(s, this, rev, kMidiInstrumentRev)) return;
  Cvn::Object::Load(s);
  // A static shared by all zones, so it is set before the first one is read.
  SampleZone::sRev = rev;
  int32_t count = 0;
  s >> count;
  if (count < 0) {
    SceneDamage(s, MakeString("%s: %d zones", Cvn::PathName(this), count));
    return;
  }
  // Zones are read in place one by one, so a damaged count costs no more than the stream holds.
  size_t n = 0;
  for (; n < size_t(count) && !s.Fail(); n++) {
    if (n == mZones.size()) mZones.push_back(mZones.MakeElem());
    mZones[n].Load(s);
  }
  // Zones already held are overwritten and the surplus is dropped: with 5 held and 3 in the file,
  // the first three are read over and the last two go.
  mZones.resize(n);
  CheckZones();
  mSend = ReadObjRef<FxSend>(s, this);
  int32_t patch = mPatchNum;
  s >> patch;
  mPatchNum = patch;
  mFaders.Load(s);
}

// The centre note has to fit 0 to 127 because each voice keeps it in an unsigned char. The effect
// core goes through an int for the clamp, as it is an enum.
void MidiInstrument::CheckZones() {
  for (SampleZone& z : mZones) {
    ClampParam(z.mCentre, 0, 127, this, "centre note");
    int core = z.mFXCore;
    ClampParam(core, kFXCoreNone, kFXCore1, this, "effect core");
    z.mFXCore = FXCore(core);
    CheckParam(z.mVolume, 0.0f, this, "zone volume");
    CheckParam(z.mPan, 0.0f, this, "zone pan");
  }
}

// A content-only copy keeps this instrument's own zones. The send is assigned directly, not
// through SetSend, so voices already sounding keep theirs. Faders and fine tune are not copied
// here.
void MidiInstrument::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const MidiInstrument* m = dynamic_cast<const MidiInstrument*>(from);
  if (!m) return;
  if (type != kCopyContentOnly && m != this) mZones = m->mZones;
  mSend = m->mSend.Ptr();
  mPatchNum = m->mPatchNum;
}
