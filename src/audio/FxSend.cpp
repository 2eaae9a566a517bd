// FxSend: the chain rules, rebuilding, the microphone test, messages, properties, the saved form
// and copying.
#include "audio/FxSend.h"

#include <unordered_set>
#include <vector>

#include "audio/Mic.h"
#include "audio/SceneParams.h"
#include "audio/Sequence.h"
#include "audio/Sfx.h"
#include "audio/Synth.h"
#include "math/Decibel.h"
#include "platform/Debug.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Save writes this number and LoadSend refuses a higher one, so a new saved field needs it raised
// and a matching rev test in LoadSend.
const int kFxSendRev = 6;
}  // namespace

// The link is built with this send as its owner, which is how CheckChain and RebuildChain find
// upstream sends through RefOwner.
FxSend::FxSend()
    : mNextSend(this),
      mStage(0),
      mBypass(false),
      mDryGain(-96.0f),
      mWetGain(0.0f),
      mInputGain(0.0f),
      mEnableUpdates(true),
      mChannels(0) {}

// ---- The chain ----------------------------------------------------------------------------------

// Two walkers, one twice as fast: a loop that does not pass this send still ends the walk.
bool FxSend::Loops(FxSend* next) {
  FxSend* slow = next;
  FxSend* fast = next;
  // A null next ends the walk at once. For a loop beyond this send, say B to C to B, both walkers
  // start at B; after one round fast is at B and slow at C, after two both are at B and the answer
  // is true.
  while (fast) {
    if (fast == this) return true;
    fast = fast->mNextSend;
    if (!fast) return false;
    if (fast == this) return true;
    fast = fast->mNextSend;
    // slow only follows links that fast has already passed, so it is not null here.
    slow = slow->mNextSend;
    if (fast && fast == slow) return true;
  }
  return false;
}

FxSend* FxSend::Unlooped(FxSend* next, const char* how) {
  if (!next || !Loops(next)) return next;
  TheDebug.Notify(kNoticeSynth, "%s: %s as its next send %s would close a loop; it has none", Cvn::PathName(this), how,
                  Cvn::PathName(next));
  return nullptr;
}

bool FxSend::CheckChain(FxSend* next, int stage) {
  // Stages must rise strictly: at stage 2 a next send of stage 2 is refused and one of stage 3
  // passes. A null next passes this test, since it only unlinks.
  if (next && (Loops(next) || next->mStage <= stage)) return false;
  bool ok = true;
  VisitRefs([&](ObjRef* r) {
    FxSend* up = dynamic_cast<FxSend*>(r->RefOwner());
    // The stage must also stay above that of each send feeding this one: with an upstream stage of
    // 1, a stage of 1 is refused and 2 is allowed. Other references held by a send do not count.
    if (up && up->mNextSend == this && up->mStage >= stage) ok = false;
  });
  return ok;
}

void FxSend::SetNextSend(FxSend* next) {
  if (next == mNextSend || !CheckChain(next, mStage)) return;
  mNextSend = next;
  RebuildChain();
}

void FxSend::SetStage(int stage) {
  if (stage == mStage || !CheckChain(mNextSend, stage)) return;
  mStage = stage;
  RebuildChain();
}

void FxSend::SetChannels(SendChannels channels) {
  if (channels == mChannels) return;
  mChannels = channels;
  RebuildChain();
}

void FxSend::SetInputGain(float db) {
  mInputGain = db;
  UpdateMix();
}

void FxSend::EnableUpdates(bool enable) {
  mEnableUpdates = enable;
  // The hook runs on every call with true, even when updates were already on.
  if (enable) OnParametersChanged();
}

// Upstream sends form a tree over this one; it is walked with a list rather than by recursion,
// since a scene file may chain sends by the thousand.
void FxSend::RebuildChain() {
  std::vector<FxSend*> todo{this};
  std::unordered_set<FxSend*> seen;
  while (!todo.empty()) {
    FxSend* send = todo.back();
    todo.pop_back();
    // A send reached twice is recreated once, which also ends the walk should the links form a
    // loop.
    if (!seen.insert(send).second) continue;
    send->Recreate();
    std::vector<FxSend*> upstream;
    send->VisitRefs([&](ObjRef* r) {
      Cvn::Object* owner = r->RefOwner();
      if (FxSend* up = dynamic_cast<FxSend*>(owner)) {
        if (up->mNextSend == send) upstream.push_back(up);
      } else if (Sfx* sfx = dynamic_cast<Sfx*>(owner)) {
        sfx->Stop(false);
      }
    });
    // Added in reverse because the list is taken from its back: for upstream sends A and B, A and
    // all that feeds it are done before B.
    todo.insert(todo.end(), upstream.rbegin(), upstream.rend());
  }
}

void FxSend::Replace(Cvn::Object* from, Cvn::Object* to) {
  if (from != mNextSend.TargetObj()) return;
  // A null, or an object that is not a send, casts to null and so empties the link.
  mNextSend = Unlooped(dynamic_cast<FxSend*>(to), "taking the replacement");
  RebuildChain();
}

void FxSend::TestWithMic() {
  Mic* mic = TheSynth ? TheSynth->GetMic(0) : nullptr;
  if (!mic) return;
  mic->Start();
  mic->StartPlayback();
  mic->SetFxSend(this);
}

// ---- Messages and properties --------------------------------------------------------------------

BEGIN_HANDLERS(FxSend)
  HANDLE_ACTION(test_with_mic, TestWithMic())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(FxSend)
  SYNC_PROP_SET(next_send, static_cast<Cvn::Object*>(mNextSend.Ptr()),
                SetNextSend(dynamic_cast<FxSend*>(_val.GetObj())))
  SYNC_PROP_SET(stage, mStage, SetStage(_val.Int()))
  SYNC_PROP_MODIFY(dry_gain, mDryGain, UpdateMix())
  SYNC_PROP_MODIFY(wet_gain, mWetGain, UpdateMix())
  SYNC_PROP_MODIFY(input_gain, mInputGain, UpdateMix())
  SYNC_PROP_MODIFY(channels, mChannels, RebuildChain())
  SYNC_PROP_MODIFY(bypass, mBypass, UpdateMix())
END_PROPSYNCS

// ---- Saved form and copy ------------------------------------------------------------------------

void FxSend::Save(BinStream& s) {
  s << int32_t(kFxSendRev);
  Cvn::Object::Save(s);
  s << mNextSend << int32_t(mStage) << int32_t(mChannels) << mDryGain << mWetGain << mInputGain << mBypass;
}

void FxSend::Load(BinStream& s) { LoadSend(s); }

bool FxSend::LoadSendPart(BinStream& s, int highest, int& rev) {
  int32_t r = 0;
  s >> r;
  rev = r;
  return SeqRevKnown(s, this, rev, highest) && LoadSend(s);
}

bool FxSend::LoadSend(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!SeqRevKnown(s, this, rev, kFxSendRev)) return false;
  FxSend* oldNext = mNextSend;
  int oldStage = mStage;
  SendChannels oldChannels = mChannels;
  Cvn::Object::Load(s);
  FxSend* next = ReadObjRef<FxSend>(s, this);
  int32_t stage = mStage;
  s >> stage;
  mStage = stage;
  if (rev >= 2 && rev <= 4) {
    // Older sends kept the wet share in percent.
    float share = 0.0f;
    // A share of 25 becomes ratios of 0.75 dry and 0.25 wet. When the read reports failure both
    // gains keep their values, as they do for revision 1, which stores none.
    if (ReadPercent(s, share, this, "wet share")) {
      mDryGain = RatioToDb((100.0f - share) / 100.0f);
      mWetGain = RatioToDb(share / 100.0f);
    }
    if (rev >= 3) s >> mBypass;
  }
  if (rev >= 4) {
    int32_t channels = mChannels;
    s >> channels;
    mChannels = channels;
  }
  if (rev >= 5) {
    ReadParam(s, mDryGain, this, "dry gain");
    ReadParam(s, mWetGain, this, "wet gain");
    ReadParam(s, mInputGain, this, "input gain");
  }
  // The place of the bypass depends on the revision: 3 and 4 store it before the channels, 5 not
  // at all, 6 after the gains.
  if (rev >= 6) s >> mBypass;
  mNextSend = Unlooped(next, "the scene file's link");
  // A reload that brings the same link, stage and channels skips the rebuild, so it does not stop
  // the sound effects; the mix is updated either way.
  if (mNextSend != oldNext || mStage != oldStage || mChannels != oldChannels) RebuildChain();
  UpdateMix();
  return true;
}

void FxSend::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const FxSend* f = dynamic_cast<const FxSend*>(from);
  if (!f || f == this) return;
  // Copying from a send whose next is this one would link this send to itself; the check leaves
  // the link empty instead.
  mNextSend = Unlooped(f->mNextSend, "the copy's link");
  mStage = f->mStage;
  mWetGain = f->mWetGain;
  mDryGain = f->mDryGain;
  mInputGain = f->mInputGain;
  mChannels = f->mChannels;
  mBypass = f->mBypass;
}
