// Faders: levels, fades along three curves, groups and their saved form, the fade tasks.
#include "audio/Faders.h"

#include <algorithm>

#include "math/Interp.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MemMgr.h"
#include "util/TextStream.h"

// ---- Fader ----------------------------------------------------------------------------------

Fader::Fader() : mVal(0.0f), mFaderTask(nullptr), mMode(kLinear) {}

// The task outlives the fader; marking it done keeps PollAll from polling it through a dead
// pointer.
Fader::~Fader() { CancelFade(); }

BEGIN_HANDLERS(Fader)
  HANDLE_ACTION(set_val, SetVal(_msg->Float(2)))
  HANDLE_ACTION(fade, DoFade(_msg->Float(2), _msg->Float(3)))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Fader)
  SYNC_PROP_MODIFY(level, mVal, SetVal(mVal))
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void Fader::Save(BinStream& s) {
  s << int32_t(0);
  Cvn::Object::Save(s);
  s << mVal;
}

// Every revision reads alike: there has only been one form.
void Fader::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  float level = mVal;
  s >> level;
  // Going through SetVal ends a running fade, which would otherwise overwrite the loaded level at
  // the next poll, and marks the groups dirty.
  SetVal(level);
}

void Fader::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  // Takes the level of this moment, even in the middle of a fade; the other fader's fade and curve
  // are not copied.
  if (const Fader* f = dynamic_cast<const Fader*>(from)) SetVal(f->mVal);
}

void Fader::SetVal(float db) {
  CancelFade();
  UpdateValue(db);
}

void Fader::DoFade(float targetDb, float ms) {
  // A fader has at most one live task. The new curve starts from mVal as it stands, so a linear
  // fade from 0 to -96 dB redirected halfway goes on from -48 without a jump.
  CancelFade();
  Interpolator* interp = nullptr;
  switch (mMode) {
    case kExp:
      interp = new ExpInterpolator(mVal, targetDb, 0.0f, ms, 2.0f);
      break;
    case kInvExp:
      interp = new InvExpInterpolator(mVal, targetDb, 0.0f, ms, 2.0f);
      break;
    default:
      interp = new LinearInterpolator(mVal, targetDb, 0.0f, ms);
      break;
  }
  // The task enters the static list in its constructor, and PollAll deletes it; mFaderTask is only
  // a link to the live one.
  mFaderTask = new FaderTask(this, interp);
}

void Fader::SetMode(Mode mode) {
  if (mode != kLinear && mode != kExp && mode != kInvExp) {
    TheDebug.Notify(kNoticeSynth, "%s: no fade curve %d; the curve stays %d", Cvn::PathName(this), int(mode),
                               int(mMode));
    return;
  }
  mMode = mode;
}

// Without a fade the target is the current level.
float Fader::GetTargetDb() const { return mFaderTask ? mFaderTask->TargetDb() : mVal; }

void Fader::CancelFade() {
  if (!mFaderTask) return;
  // The task is marked, not deleted, because its own Poll calls this at the end of a fade and
  // PollAll still holds it in the list.
  mFaderTask->mDone = true;
  mFaderTask = nullptr;
}

void Fader::AddClient(FaderGroup* group) {
  // Insertion at the lower bound keeps the set sorted and free of duplicates, which RemoveClient's
  // search relies on.
  auto it = std::lower_bound(mClients.begin(), mClients.end(), group);
  if (it == mClients.end() || *it != group) mClients.insert(it, group);
}

void Fader::RemoveClient(FaderGroup* group) {
  auto it = std::lower_bound(mClients.begin(), mClients.end(), group);
  if (it != mClients.end() && *it == group) mClients.erase(it);
}

void Fader::UpdateValue(float db) {
  mVal = db;
  // Groups are only flagged here; the sum is taken when GetVal is called, so several changes
  // between two polls cost one recomputation.
  for (FaderGroup* g : mClients) g->SetDirty();
}

// ---- FaderGroup -----------------------------------------------------------------------------

FaderGroup::FaderGroup(Cvn::Object* owner) : mFaders(owner, kObjListDropDeleted), mDirty(true) {}

FaderGroup::~FaderGroup() {
  while (!mFaders.empty()) {
    Fader* f = mFaders.front();
    // The entry leaves the list before the fader is touched, so the loop advances even over a null
    // entry and a deleted local fader is no longer listed.
    mFaders.erase(mFaders.begin());
    if (!f) continue;
    f->RemoveClient(this);
    if (!f->mLocalName.Null()) delete f;
  }
}

// Asking twice for one name returns the same fader, whose level is kept. The result is null when
// the factory makes no Fader.
Fader* FaderGroup::AddLocal(Symbol name) {
  for (Fader* f : mFaders) {
    if (f->mLocalName == name) return f;
  }
  Fader* f = dynamic_cast<Fader*>(Cvn::Object::NewObject(Fader::StaticClassName()));
  if (!f) return nullptr;
  f->mLocalName = name;
  f->AddClient(this);
  mFaders.push_back(f);
  mDirty = true;
  return f;
}

void FaderGroup::Add(Fader* f) {
  if (!f || mFaders.find(f) != mFaders.end()) return;
  f->AddClient(this);
  mFaders.push_back(f);
  mDirty = true;
}

void FaderGroup::Remove(Fader* f) {
  auto it = mFaders.find(f);
  if (it == mFaders.end()) return;
  mFaders.erase(it);
  f->RemoveClient(this);
}

// Decibels add: faders at -6 and -3 give -9, and an empty group gives 0.
float FaderGroup::GetVal() const {
  float sum = 0.0f;
  for (Fader* f : mFaders) sum += f->mVal;
  return sum;
}

Fader* FaderGroup::FindLocal(Symbol name, bool mustExist) const {
  if (name.Null()) return nullptr;
  for (Fader* f : mFaders) {
    if (f->mLocalName == name) return f;
  }
  return nullptr;
}

void FaderGroup::Print(TextStream& s) const {
  s << "FaderGroup (size " << int32_t(mFaders.size()) << ")\n";
  for (Fader* f : mFaders) {
    s << "  ";
    if (!f->mLocalName.Null()) {
      s << f->mLocalName << "(local)";
    } else if (*f->Name()) {
      s << f->Name();
    } else {
      s << "(anon)";
    }
    s << ": " << f->mVal << "\n";
  }
}

void FaderGroup::Save(BinStream& s) const {
  // The list is filtered into a temporary one, so local faders and those without a directory stay
  // out of the file but remain in the group.
  ObjPtrList<Fader> saved(nullptr);
  for (Fader* f : mFaders) {
    if (Saved(f)) saved.push_back(f);
  }
  s << int32_t(0) << saved;
}

void FaderGroup::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // Built with the group's owner, so that the saved names are looked up from there.
  ObjPtrList<Fader> loaded(mFaders.Owner());
  loaded.Load(s, false);
  SetSaved(loaded);
}

void FaderGroup::SetSaved(const ObjPtrList<Fader>& saved) {
  for (auto it = mFaders.begin(); it != mFaders.end();) {
    Fader* f = *it;
    // The iterator moves on first, since Remove erases the element it stood on.
    ++it;
    if (Saved(f)) Remove(f);
  }
  // With A, a local L and B held, a list of only B leaves L, B. Add skips nulls and duplicates.
  for (Fader* f : saved) Add(f);
}

bool PropSync(FaderGroup& group, DataNode& val, DataArray* path, int i, PropOp op) {
  ObjPtrList<Fader> saved(group.mFaders.Owner());
  for (Fader* f : group.mFaders) {
    if (FaderGroup::Saved(f)) saved.push_back(f);
  }
  bool handled = PropSync(saved, val, path, i, op);
  // The edited copy is put back whatever the operation was, so even a read re-adds the saved
  // faders and marks the group dirty if there are any.
  group.SetSaved(saved);
  return handled;
}

// ---- FaderTask ------------------------------------------------------------------------------

std::vector<FaderTask*>& FaderTask::sTasks = *new std::vector<FaderTask*>;

FaderTask::FaderTask(Fader* fader, Interpolator* interp) : mInterp(interp), mFader(fader), mDone(false) {
  mTimer.Start();
  sTasks.push_back(this);
}

FaderTask::~FaderTask() { delete mInterp; }

void* FaderTask::operator new(size_t size) { return MemOrPoolAlloc(int(size)); }

void FaderTask::operator delete(void* p, size_t size) { MemOrPoolFree(int(size), p); }

float FaderTask::TargetDb() const { return mInterp->mY1; }

void FaderTask::PollAll() {
  // Tasks are made only by DoFade, never while this walk polls, so the list can be compacted in
  // place.
  size_t kept = 0;
  // Live tasks slide down over deleted ones: with a done and b, c live, b moves to slot 0, c to
  // slot 1, and the list shrinks to 2.
  for (size_t i = 0; i < sTasks.size(); i++) {
    FaderTask* t = sTasks[i];
    if (t->mDone) {
      delete t;
      continue;
    }
    t->Poll();
    // A task that ends in this Poll is still kept and goes in the next call.
    sTasks[kept++] = t;
  }
  sTasks.resize(kept);
}

void FaderTask::Poll() {
  float t = mTimer.Ms();
  // A 1000 ms fade polled at 990 and 1010 ms is evaluated at 990, then set exactly to its target
  // and ended, so a late poll never overshoots.
  if (t <= mInterp->mX1) {
    mFader->UpdateValue(mInterp->Eval(t));
  } else {
    mFader->UpdateValue(mInterp->mY1);
    // The fader's link is still to this task, as a replaced one is already done and no longer
    // polled, so this marks the right one.
    mFader->CancelFade();
  }
}
