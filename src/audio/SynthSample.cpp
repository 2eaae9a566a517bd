// SynthSample: loading from the file or the scene, the loop check, properties and the saved
// form; SampleInst's levels, pans and speeds.
#include "audio/SynthSample.h"

#include <algorithm>
#include <cmath>

#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "math/Decibel.h"
#include "platform/Debug.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/BufStream.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

namespace {
// Keeps a sample's data, its loop and the instances playing it in step. Data arrives either inside
// a cached scene or from the file, and Sync is where a file is loaded and the loop checked again.
// Loading has two halves: PreLoad reads the fields and may start a file loader, then PostLoad
// finishes through Sync, with the revision passed between them by PushRev and PopRev. Sample and
// instance point at each other, so whichever goes first must undo the link.
const int kSynthSampleRev = 5;
}  // namespace

// An octave up, 12, gives 2; an octave down, -12, gives 0.5; 0 leaves the speed at 1.
float CalcSpeedFromTranspose(float semitones) { return std::pow(2.0f, semitones / 12.0f); }

SynthSample* SynthSample::sLoadingSample = nullptr;
Loader* SynthSample::sLoader = nullptr;

// ---- SynthSample ----------------------------------------------------------------------------

SynthSample::SynthSample() : mLooped(false), mLoopStartSample(0), mLoopEndSample(-1), mLoopOk(true) {}

SynthSample::~SynthSample() {
  // True only between this sample's PreLoad and PostLoad; the loader it started is then deleted
  // with it.
  if (sLoadingSample == this) {
    delete sLoader;
    sLoader = nullptr;
    sLoadingSample = nullptr;
  }
  DropInsts();
}

void SynthSample::Init() {
  REGISTER_OBJ_FACTORY(SynthSample);
  SampleData::SetAllocator(nullptr, nullptr);
}

void SynthSample::Adopt(SampleInst* inst) const {
  inst->mSample = this;
  mInsts.push_back(inst);
}

void SynthSample::DropInsts() {
  std::vector<SampleInst*> insts;
  // The list is emptied and each back pointer cleared before DropData runs, so an instance
  // destroyed from there on finds no sample and does not edit the list during the walk.
  insts.swap(mInsts);
  for (SampleInst* inst : insts) {
    inst->mSample = nullptr;
    inst->DropData();
  }
}

void SynthSample::Sync(SyncType type) {
  if (type == kSyncFile) {
    // Instances let go before the data is reset. With no file, or one that gives no buffer, the
    // data stays reset and Playable is false.
    DropInsts();
    mSampleData.Reset();
    if (!mFile.empty()) {
      Loader* l = TheLoadMgr.GetLoader(mFile, true);
      int size = 0;
      char* buffer = nullptr;
      if (auto* fl = dynamic_cast<FileLoader*>(l)) buffer = fl->GetBuffer(&size);
      // The buffer outlives its loader: GetBuffer handed it over, so it is freed here once the
      // data has been read from it.
      delete l;
      if (buffer) {
        BufStream s(buffer, size, false);
        mSampleData.Load(s, mFile);
        MemFree(buffer);
      }
    }
  }
  CheckLoop();
}

void SynthSample::CheckLoop() {
  mLoopOk = true;
  // With no loop or no data there is nothing to check, and mLoopOk stays true; Playable tests for
  // the data separately.
  if (!mLooped || !mSampleData.mData) return;
  int n = mSampleData.mNumSamples;
  // The end is inclusive, and any negative value means the last sample. For 1000 samples a loop of
  // 200 to 999 passes, while 200 to 1000 fails.
  bool endOk = mLoopEndSample < 0 || (mLoopEndSample >= mLoopStartSample && mLoopEndSample < n);
  if (mLoopStartSample >= 0 && mLoopStartSample < n && endOk) return;
  mLoopOk = false;
  TheDebug.Notify(kNoticeSynth, "%s: its loop (%d to %d) lies outside its %d samples; it is not played",
                             Cvn::PathName(this), mLoopStartSample, mLoopEndSample, n);
}

int SynthSample::GetPlatformSize(Platform platform) const {
  return mSampleData.SizeAs(platform == kPlatformPS2 ? SampleData::kFormatPS2ADPCM : SampleData::kFormatPCM);
}

const char* SynthSample::OnBankSize(bool kb, Platform platform) {
  if (!Dir()) return "0";
  int bytes = TheSynth ? TheSynth->GetSampleMem(Dir(), platform) : 0;
  // Both units round up: 1025 bytes show as 2 kB, and 65 bytes as 2 blocks.
  if (kb) return MakeString("%i kB", (bytes + 1023) / 1024);
  return MakeString("%i blocks", (bytes + 63) / 64);
}

BEGIN_HANDLERS(SynthSample)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(SynthSample)
  SYNC_PROP_MODIFY(file, mFile, Sync(kSyncFile))
  SYNC_PROP_MODIFY(looped, mLooped, Sync(kSyncLoop))
  SYNC_PROP_MODIFY(loop_start_sample, mLoopStartSample, Sync(kSyncLoop))
  SYNC_PROP_MODIFY(loop_end_sample, mLoopEndSample, Sync(kSyncLoop))
  // Read only: a write is accepted and changes nothing.
  SYNC_PROP_SET(sample_rate, GetSampleRate(), (void)0)
  {
    OBJ_NAME_MATCHES(size_ps2) {
      if (_i + 1 != _prop->Size() || _op != kPropGet) return false;
      _val = DataNode(GetPlatformSize(kPlatformPS2));
      return true;
    }
  }
  {
    OBJ_NAME_MATCHES(bank_size_kb_ps2) {
      if (_i + 1 != _prop->Size() || _op != kPropGet) return false;
      _val = DataNode(OnBankSize(true, kPlatformPS2));
      return true;
    }
  }
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void SynthSample::Save(BinStream& s) {
  s << int32_t(kSynthSampleRev);
  Cvn::Object::Save(s);
  WriteFilePath(s, mFile);
  s << mLooped << int32_t(mLoopStartSample) << int32_t(mLoopEndSample);
  if (s.Cached()) mSampleData.Save(s);
}

void SynthSample::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const SynthSample* f = dynamic_cast<const SynthSample*>(from);
  // Copying onto itself stops here, before Sync would drop the instances and reload the file for
  // nothing.
  if (!f || f == this) return;
  mFile = f->mFile;
  mLooped = f->mLooped;
  mLoopStartSample = f->mLoopStartSample;
  mLoopEndSample = f->mLoopEndSample;
  // The data itself is not copied; it is loaded again from the file just taken over.
  Sync(kSyncFile);
}

void SynthSample::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void SynthSample::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!SeqRevKnown(s, this, rev, kSynthSampleRev)) {
    // PostLoad pops a revision in every case, so one is pushed even on refusal; -1 tells it to do
    // nothing.
    PushRev(-1);
    return;
  }
  if (rev >= 2) Cvn::Object::Load(s);
  ReadFilePath(s, mFile);
  // Starting from the current values means a record before revision 3, which has no loop end,
  // leaves the end unchanged.
  int32_t start = mLoopStartSample, end = mLoopEndSample;
  s >> mLooped >> start;
  if (rev >= 3) s >> end;
  mLoopStartSample = start;
  mLoopEndSample = end;
  if (s.Cached() && rev >= 5) {
    // Sync will not drop the instances on this path, so it must happen here, before the data under
    // them is replaced.
    DropInsts();
    mSampleData.Load(s, mFile);
  } else if (rev >= 4 && !mFile.empty()) {
    // Read ahead of the rest of the scene; PostLoad takes the loaded file.
    sLoader = TheLoadMgr.AddLoader(mFile, kLoadFront);
    sLoadingSample = this;
  }
  PushRev(rev);
}

// The data read with the scene needs no file; otherwise the file (read ahead or not) is taken
// now, so a read-ahead loader never outlives its sample's load.
void SynthSample::PostLoad(BinStream& s) {
  int rev = PopRev();
  // Cleared before Sync, which deletes the loader it gets; the destructor must not find a stale
  // pointer to it.
  sLoadingSample = nullptr;
  sLoader = nullptr;
  if (rev < 0) return;
  // This condition must match the one in PreLoad that read the data: kSyncStream keeps that data
  // and only checks the loop, while kSyncFile would throw it away.
  Sync(s.Cached() && rev >= 5 ? kSyncStream : kSyncFile);
}

// ---- SampleInst -----------------------------------------------------------------------------

SampleInst::SampleInst()
    : mVolume(1.0f),
      mBankVolume(1.0f),
      mPan(0.0f),
      mBankPan(0.0f),
      mSpeed(1.0f),
      mBankSpeed(1.0f),
      mSend(this),
      mSample(nullptr) {}

SampleInst::~SampleInst() {
  // Null once the sample has dropped its instances, and then there is no list to leave.
  if (mSample) std::erase(mSample->mInsts, this);
}

void SampleInst::Start() {
  Stop();
  StartImpl();
}

void SampleInst::Stop() {
  if (IsPlaying()) StopImpl();
}

void SampleInst::SetVolume(float db) {
  mVolume = DbToRatio(db);
  UpdateVolume();
}

void SampleInst::SetBankVolume(float db) {
  mBankVolume = DbToRatio(db);
  UpdateVolume();
}

void SampleInst::UpdateVolume() { SetVolumeImpl(mVolume * mBankVolume); }

void SampleInst::SetPan(float pan) {
  mPan = pan;
  SetPanImpl(mPan + mBankPan);
}

void SampleInst::SetBankPan(float pan) {
  mBankPan = pan;
  SetPanImpl(mPan + mBankPan);
}

void SampleInst::SetSpeed(float speed) {
  mSpeed = speed;
  SetSpeedImpl(mSpeed * mBankSpeed);
}

void SampleInst::SetBankSpeed(float speed) {
  mBankSpeed = speed;
  SetSpeedImpl(mSpeed * mBankSpeed);
}

void SampleInst::SetSend(FxSend* send) {
  // The pointer is assigned only on a change, but SetSendImpl runs every time, so setting the same
  // send again still reaches the implementation.
  if (send != mSend.Ptr()) mSend = send;
  SetSendImpl(send);
}
