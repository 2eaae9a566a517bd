// RndDir: building its lists, drawing with its environment, collision, frames and polls, the
// saved form of every revision with the old proxy lists, messages and properties.
#include "render/Dir.h"

#include <algorithm>
#include <vector>

#include "platform/Debug.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/PostProc.h"
#include "render/Utl.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
const int32_t kRndDirRev = 10;
}  // namespace

RndDir::RndDir() : mCustomPolls(this), mEnv(this) {}

RndDir::~RndDir() {
  mEnv = nullptr;
  mCustomPolls.clear();
  mDraws.clear();
  mAnims.clear();
  mPolls.clear();
}

void RndDir::SetType(Symbol type) { Cvn::Object::SetType(type); }

void RndDir::SetSubDir() {
  ObjectDir::SetSubDir();
  mDraws.clear();
  mPolls.clear();
  mAnims.clear();
}

void RndDir::RemovingObject(Cvn::Object* obj) {
  ObjectDir::RemovingObject(obj);
  mDraws.RemoveFirst(obj);
  mPolls.RemoveFirst(obj);
  mAnims.RemoveFirst(obj);
}

void RndDir::Replace(Cvn::Object* from, Cvn::Object* to) {
  MsgSource::Replace(from, to);
  RndTransformable::Replace(from, to);
}

void RndDir::SetEnv(RndEnviron* env) { mEnv = env; }

void RndDir::AddCustomPoll(RndPollable* p) {
  if (p && mCustomPolls.find(p) == mCustomPolls.end()) mCustomPolls.push_back(p);
}

// ---- The lists ---------------------------------------------------------------------------------

namespace {
// Every T of the directory's tree but the directory itself, less what they report as their
// children (first entries only: an object listed twice by its parents loses two).
template <class T, class Children>
void ListTop(RndDir* dir, RoleList<T>& out, Children children) {
  std::list<T*> kids;
  const T* self = dir;
  for (ObjDirItr<Cvn::Object> it(dir, true); it; ++it) {
    T* t = RoleCast<T>(it);
    if (!t || t == self) continue;
    out.push_back(t);
    children(t, kids);
  }
  out.RemoveFirstOfEach(kids);
}
}  // namespace

void RndDir::SyncDrawables() {
  mDraws.clear();
  if (IsSubDir()) return;
  // Pre-clear registrations follow the directory's contents.
  ListTop(this, mDraws, [](RndDrawable* d, std::list<RndDrawable*>& kids) {
    d->ListDrawChildren(kids);
    d->UpdatePreClearState();
  });
  SortDrawList(mDraws);
}

void RndDir::SyncObjects() {
  mAnims.clear();
  mPolls.clear();
  if (IsSubDir()) return;
  SyncDrawables();
  ListTop(this, mAnims, [](RndAnimatable* a, std::list<RndAnimatable*>& kids) { a->ListAnimChildren(kids); });
  ListTop(this, mPolls, [](RndPollable* p, std::list<RndPollable*>& kids) { p->ListPollChildren(kids); });
  SortPollList(mPolls);
  // The owner's exported messages reach this directory's subscribers.
  ObjectDir* owner = Dir();
  if (owner && owner != this) {
    if (MsgSource* source = dynamic_cast<MsgSource*>(owner)) ChainSource(source);
  }
  ObjectDir::SyncObjects();
}

void RndDir::ListDrawChildren(std::list<RndDrawable*>& children) {
  if (Dir() == this) mDraws.AppendTo(children);
}

void RndDir::ListAnimChildren(std::list<RndAnimatable*>& children) const {
  if (Dir() == this) mAnims.AppendTo(children);
}

void RndDir::ListPollChildren(std::list<RndPollable*>& children) const {
  if (Dir() == this) mPolls.AppendTo(children);
}

// ---- Drawing and collision ----------------------------------------------------------------------

// By position: a drawable may delete others as it draws, which leave the list.
void RndDir::DrawShowing() {
  if (mDraws.empty()) return;
  EnvironScope env(mEnv, &WorldXfm().v);
  for (int i = 0; i < mDraws.size(); i++) mDraws[i]->Draw();
}

bool RndDir::MakeWorldSphere(Sphere& s, bool total) {
  if (total) {
    MakeTotalWorldSphere(mDraws, s);
    return true;
  }
  return MakeOwnWorldSphere(this, WorldXfm(), s);
}

void RndDir::UpdateSphere() {
  Sphere world;
  MakeWorldSphere(world, true);
  SetSphere(LocalSphere(world, WorldXfm()));
}

RndDrawable* RndDir::CollideShowing(const Segment& seg, float& dist, Plane& plane) {
  return CollideDraws(mDraws, seg, dist, plane, IsProxy() ? this : nullptr);
}

int RndDir::CollidePlane(const Plane& plane) { return CollidePlaneDraws(mDraws, plane); }

void RndDir::CollideList(const Segment& seg, std::list<Collision>& hits) {
  if (IsProxy()) {
    RndDrawable::CollideList(seg, hits);
  } else if (CollideSphere(seg)) {
    for (int i = 0; i < mDraws.size(); i++) mDraws[i]->CollideList(seg, hits);
  }
}

// ---- Frames and polls -------------------------------------------------------------------------

void RndDir::SetFrame(float frame, float blend) {
  if (!Showing()) return;
  RndAnimatable::SetFrame(frame, blend);
  for (int i = 0; i < mAnims.size(); i++) mAnims[i]->SetFrame(frame, blend);
}

float RndDir::EndFrame() { return LastEndFrame(mAnims); }

void RndDir::Poll() {
  if (!Showing()) return;
  for (int i = 0; i < mPolls.size(); i++) mPolls[i]->Poll();
  for (auto it = mCustomPolls.begin(); it != mCustomPolls.end();) {
    RndPollable* p = *it;
    ++it;
    if (p) p->Poll();
  }
}

void RndDir::Enter() {
  for (int i = 0; i < mPolls.size(); i++) mPolls[i]->Enter();
  RndPollable::Enter();
}

void RndDir::Exit() {
  for (int i = 0; i < mPolls.size(); i++) mPolls[i]->Exit();
  RndPollable::Exit();
}

// ---- Messages ----------------------------------------------------------------------------------

void RndDir::Export(DataArray* msg, bool toType) {
  MsgSource::Export(msg, toType);
  for (ObjDirPtr<ObjectDir>& sub : SubDirs()) {
    if (sub) sub->Export(msg, false);
  }
}

DataNode RndDir::OnShowObjects(DataArray* msg) {
  DataArray* objects = msg->Array(2);
  bool show = msg->Int(3) != 0;
  for (int i = 0; objects && i < objects->Size(); i++) {
    if (RndDrawable* d = dynamic_cast<RndDrawable*>(objects->GetObj(i))) d->SetShowing(show);
  }
  return DataNode(0);
}

// Triggers of one kind share one array, which is reported once. The array is fixed in size:
// events past its end are left out, with a notice.
DataNode RndDir::OnSupportedEvents(DataArray*) {
  DataArrayPtr events;
  events->Resize(kMaxSupportedEvents);
  events->Node(0) = DataNode(Symbol());
  int n = 1;
  int dropped = 0;
  std::vector<DataArray*> seen;
  for (ObjDirItr<EventTrigger> t(this, true); t; ++t) {
    DataArray* a = t->SupportedEvents();
    if (!a || std::find(seen.begin(), seen.end(), a) != seen.end()) continue;
    seen.push_back(a);
    for (int i = 0; i < a->Size(); i++) {
      if (n < kMaxSupportedEvents) {
        events->Node(n++) = a->Node(i);
      } else {
        dropped++;
      }
    }
  }
  if (dropped > 0) {
    TheDebug.Notify(kNoticeRnd, "%s: its event triggers support more than %d events; %d are left out",
                    Cvn::PathName(this), kMaxSupportedEvents - 1, dropped);
  }
  events->Resize(n);
  return DataNode(events);
}

BEGIN_HANDLERS(RndDir)
  HANDLE(show_objects, OnShowObjects)
  HANDLE(supported_events, OnSupportedEvents)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(ObjectDir)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

// The poll list itself, as a list property: its size, and an entry by index to get, set, insert
// or remove. A null entry is refused: the list holds objects to poll.
bool RndDir::SyncPolls(DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) {
    val = DataNode(mPolls.size());
    return true;
  }
  if (i + 1 != path->Size() || path->Type(i) != kDataInt) return false;
  int n = path->Node(i).LiteralInt();
  int size = mPolls.size();
  if (n < 0 || n > size || (n == size && op != kPropInsert)) return false;
  switch (op) {
    case kPropGet:
      val = DataNode(static_cast<Cvn::Object*>(mPolls[n]));
      return true;
    case kPropSet:
    case kPropInsert: {
      RndPollable* p = PropSyncObj<RndPollable>(val);
      if (!p) return false;
      if (op == kPropSet) {
        mPolls.set(n, p);
      } else {
        mPolls.insert(n, p);
      }
      return true;
    }
    case kPropRemove:
      mPolls.erase(n);
      return true;
    default:
      return false;
  }
}

BEGIN_PROPSYNCS(RndDir)
  SYNC_PROP(environ, mEnv)
  {
    OBJ_NAME_MATCHES(polls) {
      return SyncPolls(_val, _prop, _i + 1, _op);
    }
  }
  SYNC_PROP(test_event, mTestEvent)
  SYNC_SUPERCLASS(ObjectDir)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(RndAnimatable)
END_PROPSYNCS

// ---- Saved form and copy ----------------------------------------------------------------------

void RndDir::Save(BinStream& s) {
  s << kRndDirRev;
  ObjectDir::Save(s);
  RndAnimatable::Save(s);
  RndDrawable::Save(s);
  RndTransformable::Save(s);
  s << mEnv << mTestEvent;
}

void RndDir::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  ObjectDir::PreLoad(s);
  if (rev > kRndDirRev) {
    TheDebug.Notify(kNoticeRnd, "%s: render directory revision %d is newer than %d; it is read as %d",
                    Cvn::PathName(this), int(rev), int(kRndDirRev), int(kRndDirRev));
    rev = kRndDirRev;
  }
  // On top of what the directory's part keeps for its PostLoad.
  PushRev(rev);
}

void RndDir::PostLoad(BinStream& s) {
  int rev = PopRev();
  ObjectDir::PostLoad(s);
  RndAnimatable::Load(s);
  RndDrawable::Load(s);
  if (rev >= 1) RndTransformable::Load(s);
  if (rev >= 2) {
    // A proxy read from its own file keeps the environment its owner gave it.
    RndEnviron* env = ReadObjRef<RndEnviron>(s, this);
    if (!gLoadingProxyFromDisk) mEnv = env;
  }
  if (rev >= 3 && rev != 9) s >> mTestEvent;
  if (rev >= 4 && rev <= 8) {
    Symbol unused;
    s >> unused >> unused;
  }
  if (rev >= 5 && rev <= 7) {
    RndPostProc unused;
    unused.LoadRev(s, rev);
  }
}

void RndDir::OldLoadProxies(BinStream& s, int) {
  int32_t count = 0;
  s >> count;
  // Nothing is allocated by the count: entries are read until it is used up or the stream ends.
  for (int32_t k = 0; k < count && !s.Fail(); k++) {
    FilePath file;
    ReadFilePath(s, file);
    char name[128], parent[128], env[128];
    s.ReadString(name, sizeof(name));
    Transform xfm;
    s >> xfm;
    s.ReadString(parent, sizeof(parent));
    s.ReadString(env, sizeof(env));
    float order = 0;
    bool showing = true;
    s >> order >> showing;
    if (s.Fail()) break;
    // A file loading now (this one, or one that holds it) would load itself over and over.
    if (DirLoader::Find(file)) {
      TheDebug.Notify(kNoticeScene, "%s: the proxy %s names %s, which is loading; it is left out",
                      Cvn::PathName(this), name, file.c_str());
      continue;
    }
    ObjectDir* loaded = DirLoader::LoadObjects(file, nullptr, nullptr);
    RndDir* proxy = dynamic_cast<RndDir*>(loaded);
    if (!proxy) {
      if (loaded) {
        TheDebug.Notify(kNoticeScene, "%s: the proxy %s's file %s holds no render directory", Cvn::PathName(this),
                        name, file.c_str());
      }
      DeleteUnheldDir(loaded);
      continue;
    }
    proxy->SetName(name, this);
    proxy->SetLocalXfm(xfm);
    proxy->SetTransParent(Find<RndTransformable>(parent, false), false);
    proxy->SetOrder(order);
    proxy->SetShowing(showing);
    proxy->mEnv = Find<RndEnviron>(env, false);
    proxy->SetProxyFile(file, true);
  }
}

void RndDir::Copy(const Cvn::Object* from, CopyType type) {
  ObjectDir::Copy(from, type);
  RndAnimatable::Copy(from, type);
  RndDrawable::Copy(from, type);
  RndTransformable::Copy(from, type);
  const RndDir* d = dynamic_cast<const RndDir*>(from);
  if (!d || type == kCopyContentOnly) return;
  mEnv = d->mEnv.Ptr();
  mTestEvent = d->mTestEvent;
}
