// Sfx: its maps, messages, properties and saved form; SfxInst: the sample instances of one
// trigger and how the instance's volume, pan and transpose reach them.
#include "audio/Sfx.h"

#include "audio/Synth.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// The revision Save writes and the highest Load accepts; a field added to Save needs a higher
// number here and a test on it in Load.
const int kSfxRev = 9;

// The object of that name in the owner's directory when it is a T; reported nowhere.
template <class T>
T* ReadQuietRef(BinStream& s, Cvn::Object* owner) {
  char name[128];
  return dynamic_cast<T*>(ReadObjRefName(s, owner, name));
}
}  // namespace

// A map in the file carries no revision of its own, so Sfx::Load sets this before it reads the
// first one.
int SfxMap::sRev = 0;

// ---- SfxMap ---------------------------------------------------------------------------------

void SfxMap::Save(BinStream& s) const {
  s << mSample << mVolume << mPan << mTranspose << int32_t(mFXCore) << mADSR;
}

void SfxMap::Load(BinStream& s) {
  mSample = ReadQuietRef<SynthSample>(s, mSample.Owner());
  // A map of revision 2 or lower is the sample's name alone; the envelope joins at 4.
  if (sRev >= 3) {
    int32_t core = mFXCore;
    s >> mVolume >> mPan >> mTranspose >> core;
    mFXCore = FXCore(core);
  }
  if (sRev >= 4) s >> mADSR;
}

bool PropSync(SfxMap& map, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  static const Symbol kSample("sample"), kVolume("volume"), kPan("pan"), kTranspose("transpose"),
      kFXCoreKey("fx_core"), kADSR("adsr");
  Symbol key = Cvn::PathKey(path, i);
  if (key == kSample) return PropSync(map.mSample, val, path, i + 1, op);
  if (key == kVolume) return PropSync(map.mVolume, val, path, i + 1, op);
  if (key == kPan) return PropSync(map.mPan, val, path, i + 1, op);
  if (key == kTranspose) return PropSync(map.mTranspose, val, path, i + 1, op);
  if (key == kFXCoreKey) {
    int core = map.mFXCore;
    if (!PropSync(core, val, path, i + 1, op)) return false;
    map.mFXCore = FXCore(core);
    return true;
  }
  if (key == kADSR) return PropSync(map.mADSR, val, path, i + 1, op);
  return false;
}

// ---- Sfx ------------------------------------------------------------------------------------

Sfx::Sfx() : mMaps(this), mSend(this), mSfxInsts(this, kObjListDropDeleted) {
  if (TheSynth) {
    Faders().Add(TheSynth->mMasterFader);
    Faders().Add(TheSynth->mSfxFader);
  }
}

SeqInst* Sfx::MakeInstImpl() {
  SfxInst* inst = new SfxInst(this);
  mSfxInsts.push_back(inst);
  return inst;
}

void Sfx::Pause(bool pause) {
  for (SfxInst* inst : mSfxInsts) inst->Pause(pause);
}

bool Sfx::IsPlaying() {
  for (SeqInst* inst : Insts()) {
    // A finished instance stays in the list until the sequence's next poll, so a list that is not
    // empty proves nothing.
    if (inst->IsRunning()) return true;
  }
  return false;
}

void Sfx::SetSend(FxSend* send) {
  // Kept for later triggers, which read it as they are built; the loop then moves the live ones.
  mSend = send;
  for (SfxInst* inst : mSfxInsts) inst->SetSend(send);
}

DataNode Sfx::OnAddMap(DataArray* msg) {
  mMaps.push_back(mMaps.MakeElem());
  return DataNode(0);
}

BEGIN_HANDLERS(Sfx)
  HANDLE(add_map, OnAddMap)
  HANDLE_SUPERCLASS(Sequence)
END_HANDLERS

BEGIN_PROPSYNCS(Sfx)
  SYNC_PROP(sfxmaps, mMaps)
  {
    OBJ_NAME_MATCHES(send) {
      if (_i + 1 != _prop->Size()) return false;
      if (_op == kPropSet) {
        // Goes through SetSend so that live instances move too; null or an object of another class
        // clears the send.
        SetSend(dynamic_cast<FxSend*>(_val.GetObj()));
      } else {
        _val = DataNode(static_cast<Cvn::Object*>(mSend.Ptr()));
      }
      return true;
    }
  }
  {
    OBJ_NAME_MATCHES(faders) { return PropSync(Faders(), _val, _prop, _i + 1, _op); }
  }
  SYNC_SUPERCLASS(Sequence)
END_PROPSYNCS

void Sfx::Save(BinStream& s) {
  s << int32_t(kSfxRev);
  Sequence::Save(s);
  s << int32_t(mMaps.size());
  for (const SfxMap& m : mMaps) m.Save(s);
  s << mSend;
  Faders().Save(s);
}

void Sfx::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!SeqRevKnown(s, this, rev, kSfxRev)) return;
  // Revisions 2 to 5 hold only the object part here, and 0 and 1 go straight on to the maps.
  if (rev >= 6) {
    if (!LoadSequence(s)) return;
  } else if (rev >= 2) {
    Cvn::Object::Load(s);
  }
  SfxMap::sRev = rev;
  int32_t count = 0;
  s >> count;
  // As a size_t a negative count would become a huge one, and the loop would run until the stream
  // failed.
  if (count < 0) {
    SceneDamage(s, MakeString("%s: %d sample maps", Cvn::PathName(this), count));
    return;
  }
  // Maps are read in place one by one, so a damaged count costs no more than the stream holds.
  size_t n = 0;
  for (; n < size_t(count) && !s.Fail(); n++) {
    // Maps already there are loaded over and the resize drops the rest: with three maps and a
    // count of 2, two are reread and the third goes.
    if (n == mMaps.size()) mMaps.push_back(mMaps.MakeElem());
    mMaps[n].Load(s);
  }
  mMaps.resize(n);
  if (rev >= 5) mSend = ReadQuietRef<FxSend>(s, this);
  // Revisions 5 to 7 store an integer here; it is read only to move the stream past it.
  if (rev >= 5 && rev <= 7) {
    int32_t unused = 0;
    s >> unused;
  }
  if (rev >= 9) Faders().Load(s);
}

void Sfx::Copy(const Cvn::Object* from, CopyType type) {
  Sequence::Copy(from, type);
  const Sfx* f = dynamic_cast<const Sfx*>(from);
  if (!f) return;
  if (type != kCopyContentOnly && f != this) mMaps = f->mMaps;
  mSend = f->mSend.Ptr();
}

// ---- SfxInst --------------------------------------------------------------------------------

SfxInst::SfxInst(Sfx* owner) : SeqInst(owner), mStartProgress(0.0f) {
  // The values are taken from the maps now, so a map changed later is heard from the next trigger
  // on. One draw serves all the samples: with mRandVol at 2, maps at -6 and -10 dB give -4 and -8,
  // and their balance holds.
  for (SfxMap& map : owner->Maps()) {
    // Skipped maps leave no gap, so an index into mSamples need not be the map's index.
    if (!map.mSample) continue;
    SampleInst* inst = map.mSample->NewInst();
    if (!inst) continue;
    inst->SetBankVolume(map.mVolume + mRandVol);
    inst->SetBankPan(map.mPan + mRandPan);
    inst->SetBankSpeed(CalcSpeedFromTranspose(map.mTranspose + mRandTp));
    inst->SetFXCore(map.mFXCore);
    inst->SetADSR(map.mADSR);
    inst->SetSend(owner->GetSend());
    mSamples.push_back(inst);
  }
}

SfxInst::~SfxInst() {
  for (SampleInst* inst : mSamples) delete inst;
}

void SfxInst::StartImpl() {
  for (SampleInst* inst : mSamples) {
    inst->SetStartProgress(mStartProgress);
    inst->Start();
  }
}

void SfxInst::Stop() {
  for (SampleInst* inst : mSamples) inst->Stop();
}

bool SfxInst::IsRunning() {
  // Stop alone does not finish the instance; it runs until its last sample no longer plays, and
  // without samples it never runs.
  for (SampleInst* inst : mSamples) {
    if (inst->IsPlaying()) return true;
  }
  return false;
}

void SfxInst::UpdateVolume() {
  // Decibels add: a trigger at -3 with faders at -6 sets -9, apart from the bank volume set at
  // construction.
  float db = mVolume + mOwner->Faders().GetVal();
  for (SampleInst* inst : mSamples) inst->SetVolume(db);
}

void SfxInst::SetPan(float pan) {
  for (SampleInst* inst : mSamples) inst->SetPan(pan);
}

void SfxInst::SetTranspose(float transpose) {
  // Sets the same sample speed as SetSpeed, so whichever is called last holds.
  float speed = CalcSpeedFromTranspose(transpose);
  for (SampleInst* inst : mSamples) inst->SetSpeed(speed);
}

void SfxInst::Pause(bool pause) {
  for (SampleInst* inst : mSamples) inst->Pause(pause);
}

void SfxInst::SetSend(FxSend* send) {
  for (SampleInst* inst : mSamples) inst->SetSend(send);
}

void SfxInst::SetSpeed(float speed) {
  for (SampleInst* inst : mSamples) inst->SetSpeed(speed);
}
