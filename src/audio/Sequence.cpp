// Sequence: triggering, the per-frame poll of the instances, messages, properties and the saved
// form; SeqInst; WaitSeq and its instances.
#include "audio/Sequence.h"

#include "audio/GroupSeq.h"
#include "math/Rand.h"
#include "platform/Debug.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

namespace {
const int kSequenceRev = 2;
const int kWaitSeqRev = 2;
// MakeInst calls under way at once, over all sequences. A sequence's own mMakingInst catches a
// loop; this bounds a long chain of different ones.
int gNesting = 0;
}  // namespace

// An average of -6 with a spread of 2 asks for a value between -8 and -4. Without a spread no
// random number is drawn.
float RandomVal(float avg, float spread) {
  if (spread == 0.0f) return avg;
  return RandomFloat(avg - spread, avg + spread);
}

// After false the caller must read no more of the object, since the layout of what follows is not
// known.
bool SeqRevKnown(BinStream& s, Cvn::Object* obj, int rev, int highest) {
  if (rev >= 0 && rev <= highest) return true;
  SceneDamage(s, MakeString("%s: %s revision %d is not one this program reads (0 to %d)", Cvn::PathName(obj),
                            obj->ClassName(), rev, highest));
  return false;
}

// ---- Sequence -------------------------------------------------------------------------------

Sequence::Sequence()
    : mAvgVol(0.0f),
      mVolSpread(0.0f),
      mAvgTranspose(0.0f),
      mTransposeSpread(0.0f),
      mAvgPan(0.0f),
      mPanSpread(0.0f),
      mCanStop(true),
      mInsts(this, kObjListDropDeleted),
      mFaders(this),
      mMakingInst(false) {}

Sequence::~Sequence() {
  while (!mInsts.empty()) delete mInsts.front();
}

void Sequence::Init() {
  REGISTER_OBJ_FACTORY(SfxSeq);
  REGISTER_OBJ_FACTORY(WaitSeq);
  REGISTER_OBJ_FACTORY(RandomGroupSeq);
  REGISTER_OBJ_FACTORY(SerialGroupSeq);
  REGISTER_OBJ_FACTORY(ParallelGroupSeq);
}

const char* Sequence::GetSoundDisplayName() { return MakeString("Sequence: %s", Name()); }

// The settings go in before Start, so the sound begins with them. The instance stays in mInsts,
// and SynthPoll deletes it once it has finished.
void Sequence::Play(float volume, float pan, float transpose) {
  SeqInst* inst = MakeInst();
  if (!inst) return;
  inst->SetVolume(volume);
  inst->SetPan(pan);
  inst->SetTranspose(transpose);
  inst->Start();
}

// Deletes nothing: a stopped instance stays in the list until SynthPoll finds it no longer
// running. With can_stop off, only a forced stop gets through.
void Sequence::Stop(bool force) {
  if (!mCanStop && !force) return;
  for (SeqInst* inst : mInsts) inst->Stop();
}

SeqInst* Sequence::MakeInst() {
  if (mMakingInst) {
    TheDebug.Notify(kNoticeSynth, "%s contains itself; the sound it makes stops here", Cvn::PathName(this));
    return nullptr;
  }
  if (gNesting >= kMaxNesting) {
    TheDebug.Notify(kNoticeSynth, "%s: sound groups nest deeper than %d; the sound stops here", Cvn::PathName(this),
                               kMaxNesting);
    return nullptr;
  }
  // Both marks stand only while MakeInstImpl runs. A sequence can therefore be played again while
  // earlier instances sound, and is refused only when making its instance leads back to itself.
  mMakingInst = true;
  gNesting++;
  SeqInst* inst = MakeInstImpl();
  gNesting--;
  mMakingInst = false;
  if (!inst) return nullptr;
  mInsts.push_back(inst);
  // SynthPoll cancels the polling when the list runs empty, so each new instance has to ask for it
  // again.
  StartPolling();
  return inst;
}

void Sequence::SynthPoll() {
  for (auto it = mInsts.begin(); it != mInsts.end();) {
    SeqInst* inst = *it;
    // Stepped on before the poll, because deleting the instance takes its entry out of the list
    // and would leave the iterator on a removed entry.
    ++it;
    inst->Poll();
    // An instance that was made but not yet started is not running either; without the Started
    // test it would be deleted before its maker could start it.
    if (inst->Started() && !inst->IsRunning()) delete inst;
  }
  // The mark is never cleared here: a new group starts marked, so volumes go out every poll.
  if (mFaders.Dirty()) {
    for (SeqInst* inst : mInsts) inst->UpdateVolume();
  }
  if (mInsts.empty()) CancelPolling();
}

DataNode Sequence::OnPlay(DataArray* msg) {
  float volume = 0.0f, pan = 0.0f, transpose = 0.0f;
  msg->FindData("volume", volume, false);
  msg->FindData("pan", pan, false);
  msg->FindData("transpose", transpose, false);
  Play(volume, pan, transpose);
  return DataNode(0);
}

// Only a message of exactly four elements is read for the flag, from its fourth: the form the
// synth's "stop" passes on, (synth stop name flag).
DataNode Sequence::OnStop(DataArray* msg) {
  // The size test comes first, so the fourth element is read only when there is one. Other sizes
  // give an unforced stop, which can_stop may turn down.
  Stop(msg->Size() == 4 && msg->Int(3) != 0);
  return DataNode(0);
}

DataNode Sequence::OnAddFader(DataArray* msg) {
  // The cast gives null for an object that is not a Fader, and the message then does nothing.
  if (Fader* f = dynamic_cast<Fader*>(msg->GetObj(2))) mFaders.Add(f);
  return DataNode(0);
}

BEGIN_HANDLERS(Sequence)
  HANDLE(play, OnPlay)
  HANDLE(stop, OnStop)
  HANDLE(add_fader, OnAddFader)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// Names not listed are not passed on: typed values answer them.
BEGIN_PROPSYNCS(Sequence)
  SYNC_PROP(avg_volume, mAvgVol)
  SYNC_PROP(volume_spread, mVolSpread)
  SYNC_PROP(avg_transpose, mAvgTranspose)
  SYNC_PROP(transpose_spread, mTransposeSpread)
  SYNC_PROP(avg_pan, mAvgPan)
  SYNC_PROP(pan_spread, mPanSpread)
  SYNC_PROP(can_stop, mCanStop)
END_PROPSYNCS

void Sequence::Save(BinStream& s) {
  s << int32_t(kSequenceRev) << mAvgVol << mVolSpread << mAvgTranspose << mTransposeSpread << mAvgPan
    << mPanSpread << mCanStop;
}

void Sequence::Load(BinStream& s) { LoadSequence(s); }

// Tells a derived class whether the base part was read, so that it can stop before taking its own
// fields from the wrong place in the stream.
bool Sequence::LoadSequence(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!SeqRevKnown(s, this, rev, kSequenceRev)) return false;
  s >> mAvgVol >> mVolSpread >> mAvgTranspose >> mTransposeSpread >> mAvgPan >> mPanSpread;
  // Older revisions leave the flag as it was, which is true in a new sequence.
  if (rev >= 2) s >> mCanStop;
  return true;
}

void Sequence::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const Sequence* seq = dynamic_cast<const Sequence*>(from);
  if (!seq || seq->ClassName() != ClassName() || type == kCopyContentOnly) return;
  // Only the settings are copied; the instances under way and the fader group stay with their own
  // sequence.
  mAvgVol = seq->mAvgVol;
  mVolSpread = seq->mVolSpread;
  mAvgTranspose = seq->mAvgTranspose;
  mTransposeSpread = seq->mTransposeSpread;
  mAvgPan = seq->mAvgPan;
  mPanSpread = seq->mPanSpread;
  mCanStop = seq->mCanStop;
}

// ---- SeqInst --------------------------------------------------------------------------------

SeqInst::SeqInst(Sequence* owner)
    : mOwner(owner),
      mRandVol(RandomVal(owner->GetAvgVolume(), owner->GetVolSpread())),
      mRandPan(RandomVal(owner->GetAvgPan(), owner->GetPanSpread())),
      mRandTp(RandomVal(owner->GetAvgTranspose(), owner->GetTransposeSpread())),
      mVolume(0.0f),
      mStarted(false) {}

// From here on SynthPoll deletes the instance at the first poll that finds it not running, so
// StartImpl must leave it running for as long as it is to live.
void SeqInst::Start() {
  mStarted = true;
  StartImpl();
}

void SeqInst::SetVolume(float db) {
  // Stored first, as UpdateVolume takes no argument and has to find the new level in the field.
  mVolume = db;
  UpdateVolume();
}

// Paired with the delete below: both pass on the object's size, which for a derived instance is
// the size of that class.
void* SeqInst::operator new(size_t size) { return MemOrPoolAlloc(int(size)); }

void SeqInst::operator delete(void* p, size_t size) { MemOrPoolFree(int(size), p); }

// ---- WaitSeq --------------------------------------------------------------------------------

SeqInst* WaitSeq::MakeInstImpl() { return new WaitSeqInst(this); }

BEGIN_HANDLERS(WaitSeq)
  HANDLE_SUPERCLASS(Sequence)
END_HANDLERS

BEGIN_PROPSYNCS(WaitSeq)
  SYNC_PROP(avg_wait_seconds, mAvgWaitSecs)
  SYNC_PROP(wait_spread, mWaitSpread)
  SYNC_SUPERCLASS(Sequence)
END_PROPSYNCS

void WaitSeq::Save(BinStream& s) {
  // The wait's revision and the one Sequence::Save writes next are separate numbers, so either
  // form can change without the other.
  s << int32_t(kWaitSeqRev);
  Sequence::Save(s);
  s << mAvgWaitSecs << mWaitSpread;
}

void WaitSeq::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // The order of the tests is the order in the stream: this class's revision, then the base part.
  // If either fails, the wait settings keep their values.
  if (!SeqRevKnown(s, this, rev, kWaitSeqRev) || !LoadSequence(s)) return;
  s >> mAvgWaitSecs;
  if (rev >= 2) s >> mWaitSpread;
}

void WaitSeq::Copy(const Cvn::Object* from, CopyType type) {
  Sequence::Copy(from, type);
  const WaitSeq* w = dynamic_cast<const WaitSeq*>(from);
  if (!w || type == kCopyContentOnly) return;
  mAvgWaitSecs = w->mAvgWaitSecs;
  mWaitSpread = w->mWaitSpread;
}

namespace {
// StartImpl and IsRunning must both use this clock, as the end time is compared with it directly.
float NowMs() { return TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) * 1000.0f; }
}  // namespace

// The wait is drawn once, here: an average of 2 s with a spread of 0.5 gives 1500 to 2500 ms.
// Until StartImpl sets it, the end of -1 makes the instance read as not running at any clock time
// from 0 on.
WaitSeqInst::WaitSeqInst(WaitSeq* owner)
    : SeqInst(owner), mWaitMs(RandomVal(owner->mAvgWaitSecs, owner->mWaitSpread) * 1000.0f), mEnd(-1.0f) {}

// Started at 10000 with a wait of 1500, it runs until the clock reaches 11500. A spread larger
// than the average can draw a negative wait, which is over at once, like a wait of zero.
void WaitSeqInst::StartImpl() { mEnd = NowMs() + mWaitMs; }

bool WaitSeqInst::IsRunning() { return NowMs() < mEnd; }
