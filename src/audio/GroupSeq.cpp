// GroupSeq: the children and their saved forms (with the older forms of SfxSeq), the refusal of
// groups that contain themselves, and the rules of the serial, parallel and random instances.
#include "audio/GroupSeq.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "math/Rand.h"
#include "platform/Debug.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
const int kGroupSeqRev = 3;
const int kRandomGroupSeqRev = 2;
const int kSerialGroupSeqRev = 1;
const int kParallelGroupSeqRev = 1;
const int kSfxSeqRev = 4;
}  // namespace

// ---- GroupSeq -------------------------------------------------------------------------------

// Level by level, each sequence once, so a wide web of shared children costs its size, not its
// paths, and no deeper than a sound can nest: a longer loop is stopped when it plays.
bool GroupSeq::Reaches(Sequence* from, Sequence* target) {
  std::vector<Sequence*> level{from};
  std::unordered_set<Sequence*> seen{from};
  for (int depth = 0; !level.empty() && depth <= Sequence::kMaxNesting; depth++) {
    std::vector<Sequence*> next;
    for (Sequence* s : level) {
      if (s == target) return true;
      GroupSeq* g = dynamic_cast<GroupSeq*>(s);
      if (!g) continue;
      for (Sequence* c : g->mChildren) {
        if (c && seen.insert(c).second) next.push_back(c);
      }
    }
    level.swap(next);
  }
  return false;
}

bool GroupSeq::AddChild(Sequence* child) {
  if (!child) return false;
  if (Reaches(child, this)) {
    TheDebug.Notify(kNoticeSynth, "%s: the child %s would make the group contain itself; it is not added",
                               Cvn::PathName(this), Cvn::SafeName(child));
    return false;
  }
  mChildren.push_back(child);
  return true;
}

void GroupSeq::DropCycles(BinStream* s) {
  for (auto it = mChildren.begin(); it != mChildren.end();) {
    Sequence* child = *it;
    if (!child || !Reaches(child, this)) {
      ++it;
      continue;
    }
    const char* why = MakeString("%s: the child %s makes the group contain itself; it is dropped", Cvn::PathName(this),
                                 Cvn::SafeName(child));
    if (s) {
      SceneDamage(*s, why);
    } else {
      TheDebug.Notify(kNoticeSynth, "%s", why);
    }
    it = mChildren.erase(it);
  }
}

BEGIN_HANDLERS(GroupSeq)
  HANDLE_SUPERCLASS(Sequence)
END_HANDLERS

BEGIN_PROPSYNCS(GroupSeq)
  SYNC_PROP_MODIFY(children, mChildren, DropCycles(nullptr))
  SYNC_SUPERCLASS(Sequence)
END_PROPSYNCS

void GroupSeq::Save(BinStream& s) {
  s << int32_t(kGroupSeqRev);
  Sequence::Save(s);
  s << mChildren;
}

void GroupSeq::Load(BinStream& s) { LoadGroup(s); }

bool GroupSeq::LoadGroup(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!SeqRevKnown(s, this, rev, kGroupSeqRev)) return false;
  if (rev >= 2 && !LoadSequence(s)) return false;
  // Names that do not resolve to a sequence are dropped, in every revision.
  mChildren.Load(s, false);
  DropCycles(&s);
  return true;
}

void GroupSeq::SaveWithRev(BinStream& s, int rev) {
  s << int32_t(rev);
  GroupSeq::Save(s);
}

void GroupSeq::LoadWithRev(BinStream& s, int highest) {
  int32_t rev = 0;
  s >> rev;
  if (SeqRevKnown(s, this, rev, highest)) LoadGroup(s);
}

void GroupSeq::Copy(const Cvn::Object* from, CopyType type) {
  Sequence::Copy(from, type);
  const GroupSeq* g = dynamic_cast<const GroupSeq*>(from);
  if (!g || g == this || g->ClassName() != ClassName() || type == kCopyContentOnly) return;
  mChildren = g->mChildren;
  DropCycles(nullptr);
}

// ---- RandomGroupSeq -------------------------------------------------------------------------

SeqInst* RandomGroupSeq::MakeInstImpl() { return new RandomGroupSeqInst(this); }

BEGIN_HANDLERS(RandomGroupSeq)
  HANDLE_SUPERCLASS(GroupSeq)
END_HANDLERS

BEGIN_PROPSYNCS(RandomGroupSeq)
  SYNC_PROP(num_simul, mNumSimul)
  SYNC_PROP(allow_repeats, mAllowRepeats)
  SYNC_SUPERCLASS(GroupSeq)
END_PROPSYNCS

void RandomGroupSeq::Save(BinStream& s) {
  s << int32_t(kRandomGroupSeqRev);
  GroupSeq::Save(s);
  s << int32_t(mNumSimul) << mAllowRepeats;
}

void RandomGroupSeq::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!SeqRevKnown(s, this, rev, kRandomGroupSeqRev) || !LoadGroup(s)) return;
  int32_t simul = mNumSimul;
  s >> simul;
  mNumSimul = simul;
  if (rev >= 2) s >> mAllowRepeats;
}

void RandomGroupSeq::Copy(const Cvn::Object* from, CopyType type) {
  GroupSeq::Copy(from, type);
  const RandomGroupSeq* r = dynamic_cast<const RandomGroupSeq*>(from);
  if (!r || type == kCopyContentOnly) return;
  mNumSimul = r->mNumSimul;
  mAllowRepeats = r->mAllowRepeats;
}

// ---- SerialGroupSeq, ParallelGroupSeq, SfxSeq -----------------------------------------------

SeqInst* SerialGroupSeq::MakeInstImpl() { return new SerialGroupSeqInst(this); }

BEGIN_HANDLERS(SerialGroupSeq)
  HANDLE_SUPERCLASS(GroupSeq)
END_HANDLERS

BEGIN_PROPSYNCS(SerialGroupSeq)
  SYNC_SUPERCLASS(GroupSeq)
END_PROPSYNCS

void SerialGroupSeq::Save(BinStream& s) { SaveWithRev(s, kSerialGroupSeqRev); }

void SerialGroupSeq::Load(BinStream& s) { LoadWithRev(s, kSerialGroupSeqRev); }

SeqInst* ParallelGroupSeq::MakeInstImpl() { return new ParallelGroupSeqInst(this); }

BEGIN_HANDLERS(ParallelGroupSeq)
  HANDLE_SUPERCLASS(GroupSeq)
END_HANDLERS

BEGIN_PROPSYNCS(ParallelGroupSeq)
  SYNC_SUPERCLASS(GroupSeq)
END_PROPSYNCS

void ParallelGroupSeq::Save(BinStream& s) { SaveWithRev(s, kParallelGroupSeqRev); }

void ParallelGroupSeq::Load(BinStream& s) { LoadWithRev(s, kParallelGroupSeqRev); }

BEGIN_HANDLERS(SfxSeq)
  HANDLE_SUPERCLASS(SerialGroupSeq)
END_HANDLERS

BEGIN_PROPSYNCS(SfxSeq)
  SYNC_SUPERCLASS(SerialGroupSeq)
END_PROPSYNCS

void SfxSeq::Save(BinStream& s) {
  s << int32_t(kSfxSeqRev);
  SerialGroupSeq::Save(s);
}

// Revision 4 is a serial group. Before it the sequence held one child: revision 3 after the
// sequence block, earlier after the object part, revision 2 with the six floats after the name.
void SfxSeq::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!SeqRevKnown(s, this, rev, kSfxSeqRev)) return;
  if (rev == 4) {
    SerialGroupSeq::Load(s);
    return;
  }
  if (rev == 3) {
    if (!LoadSequence(s)) return;
  } else {
    Cvn::Object::Load(s);
  }
  mChildren.clear();
  char name[128];
  if (Sequence* child = dynamic_cast<Sequence*>(ReadObjRefName(s, this, name))) mChildren.push_back(child);
  DropCycles(&s);
  if (rev == 2) s >> mAvgVol >> mVolSpread >> mAvgTranspose >> mTransposeSpread >> mAvgPan >> mPanSpread;
}

// ---- Group instances ------------------------------------------------------------------------

GroupSeqInst::GroupSeqInst(GroupSeq* owner) : SeqInst(owner), mSeqs(this, kObjListKeepNull) {
  for (Sequence* child : owner->Children()) mSeqs.push_back(child ? child->MakeInst() : nullptr);
}

GroupSeqInst::~GroupSeqInst() {
  // Each deletion empties its entry here; the nodes stay, so the walk goes on.
  for (auto it = mSeqs.begin(); it != mSeqs.end(); ++it) {
    SeqInst* child = *it;
    delete child;
  }
}

void GroupSeqInst::UpdateVolume() {
  float db = mVolume + mRandVol + mOwner->Faders().GetVal();
  for (SeqInst* child : mSeqs) {
    if (child) child->SetVolume(db);
  }
}

void GroupSeqInst::SetPan(float pan) {
  for (SeqInst* child : mSeqs) {
    if (child) child->SetPan(pan + mRandPan);
  }
}

void GroupSeqInst::SetTranspose(float transpose) {
  for (SeqInst* child : mSeqs) {
    if (child) child->SetTranspose(transpose + mRandTp);
  }
}

void GroupSeqInst::SkipFinished(Itr& it, const Itr& end) {
  while (it != end && !(*it && (*it)->IsRunning())) ++it;
}

void SerialGroupSeqInst::StartImpl() {
  mIt = mSeqs.begin();
  if (mIt != mSeqs.end() && *mIt) (*mIt)->Start();
}

void SerialGroupSeqInst::Poll() {
  while (mIt != mSeqs.end()) {
    if (*mIt && (*mIt)->IsRunning()) break;
    ++mIt;
    if (mIt != mSeqs.end() && *mIt) (*mIt)->Start();
  }
}

// The current child is stopped and the unplayed ones deleted; the next poll runs the cursor to
// the end once the current one has finished.
void SerialGroupSeqInst::Stop() {
  if (mIt == mSeqs.end()) return;
  if (*mIt) (*mIt)->Stop();
  Itr it = mIt;
  for (++it; it != mSeqs.end(); ++it) {
    SeqInst* child = *it;
    delete child;
  }
}

void ParallelGroupSeqInst::StartImpl() {
  for (SeqInst* child : mSeqs) {
    if (child) child->Start();
  }
  mIt = mSeqs.begin();
  SkipFinished(mIt, mSeqs.end());
}

void ParallelGroupSeqInst::Stop() {
  for (Itr it = mIt; it != mSeqs.end(); ++it) {
    if (*it) (*it)->Stop();
  }
}

RandomGroupSeqInst::RandomGroupSeqInst(RandomGroupSeq* owner)
    : GroupSeqInst(owner), mChosen(this, kObjListKeepNull), mIt(mChosen.end()), mNumSimul(owner->GetNumSimul()) {}

void RandomGroupSeqInst::Drop(Itr it) {
  SeqInst* child = *it;
  delete child;
}

void RandomGroupSeqInst::StartImpl() {
  RandomGroupSeq* owner = static_cast<RandomGroupSeq*>(mOwner);
  int n = mSeqs.size();
  int count = std::min(n, mNumSimul);
  if (count == 1) {
    int index = RandomInt(0, n);
    if (n > 1 && !owner->AllowRepeats()) {
      while (index == owner->mLastChosen) index = RandomInt(0, n);
    }
    owner->mLastChosen = index;
    int j = 0;
    for (Itr it = mSeqs.begin(); it != mSeqs.end(); ++it, ++j) {
      if (j != index) {
        Drop(it);
        continue;
      }
      mChosen.push_back(*it);
      if (*it) (*it)->Start();
    }
  } else if (count > 1) {
    // Selection sampling: each child in order is picked with the chance still to pick over the
    // candidates left, so exactly count are picked; those after the last pick stay unstarted.
    int left = count;
    int candidates = n;
    for (Itr it = mSeqs.begin(); left != 0 && it != mSeqs.end(); ++it, --candidates) {
      if (candidates == left || RandomFloat() <= float(left) / float(candidates)) {
        mChosen.push_back(*it);
        if (*it) (*it)->Start();
        left--;
      } else {
        Drop(it);
      }
    }
  }
  mIt = mChosen.begin();
}

void RandomGroupSeqInst::Stop() {
  for (Itr it = mIt; it != mChosen.end(); ++it) {
    if (*it) (*it)->Stop();
  }
}
