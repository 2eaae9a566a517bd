// WorldInstance and SharedGroup: the shared load of the instance file, the copies, the shared
// group polled once for every instance and drawn at each, and the stored form.
#include "world/Instance.h"

#include <algorithm>
#include <utility>

#include "math/Rot.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/EventTrigger.h"
#include "render/Utl.h"
#include "script/DirLoader.h"
#include "script/Msg.h"
#include "script/ObjectUtl.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/LoadMgr.h"

// Fills an instance with clones of the objects in one loaded scene file. Setting the file, loading
// and finishing a save all go through SyncDir, which deletes the previous clones, makes new ones
// and turns references among them from source to clone. Objects under "shared.grp" stay in the
// file behind a SharedGroup that SyncDir finds in sGroups or creates; drawing, collision and total
// bounds move that one group to the instance's transform before using it. sInstances lets a dying
// SharedGroup clear the pointers that instances hold to it.
std::vector<SharedGroup*> SharedGroup::sGroups;
std::vector<WorldInstance*> WorldInstance::sInstances;

// ---- The shared group -----------------------------------------------------------------------

SharedGroup::SharedGroup(RndGroup* group) : mGroup(this, group) {}

SharedGroup::~SharedGroup() {
  sGroups.erase(std::remove(sGroups.begin(), sGroups.end(), this), sGroups.end());
  // Instances hold plain pointers, so they must drop this group before it is gone; they go without
  // one until their next SyncDir.
  WorldInstance::ForgetSharedGroup(this);
  mPolls.clear();
}

void SharedGroup::Poll() {
  for (RndPollable* p : mPolls) p->Poll();
}

void SharedGroup::Replace(Cvn::Object* from, Cvn::Object* to) {
  if (from != mGroup.TargetObj()) return;
  // The destructor does all the unlinking; no member may be touched after this line.
  delete this;
}

void SharedGroup::AddPolls(RndGroup* group) {
  for (Cvn::Object* o : group->Objects()) {
    // The pollable test comes first, so a group that can itself be polled is added whole and not
    // searched. The g != group check keeps a group that lists itself from recursing without end.
    if (RndPollable* p = dynamic_cast<RndPollable*>(o)) {
      mPolls.push_back(p);
    } else if (RndGroup* g = dynamic_cast<RndGroup*>(o); g && g != group) {
      AddPolls(g);
    }
  }
}

// ---- The instance ---------------------------------------------------------------------------

WorldInstance::WorldInstance() : mSharedGroup(nullptr) { sInstances.push_back(this); }

WorldInstance::~WorldInstance() {
  sInstances.erase(std::remove(sInstances.begin(), sInstances.end(), this), sInstances.end());
  mSharedGroup = nullptr;
  // The copies go before the file they point into.
  DeleteObjects();
  mDir = nullptr;
}

void WorldInstance::ForgetSharedGroup(SharedGroup* g) {
  for (WorldInstance* i : sInstances) {
    if (i->mSharedGroup == g) i->mSharedGroup = nullptr;
  }
}

FilePath& WorldInstance::ProxyFile() {
  mFile = mDir.GetFile();
  return mFile;
}

bool WorldInstance::Loadable(const FilePath& file) {
  if (file.empty()) return false;
  // A file whose load is under way is one of the scenes loading around this call: waiting for
  // it here would wait for the very load that is reading this instance, or load it again inside
  // itself without end.
  if (DirLoader* l = DirLoader::Find(file); l && !l->IsLoaded()) {
    TheDebug.Notify(kNoticeWorld, "%s: %s is still loading (it would hold itself); the instance stays empty",
                    Cvn::PathName(this), file.c_str());
    return false;
  }
  return true;
}

bool WorldInstance::LoadInstanceFile(const FilePath& file) {
  // Both are cleared before the test, so a refused or empty path leaves no file and SyncDir then
  // makes no clones. Callers delete the old clones first, because dropping mDir may release what
  // those point into.
  mSharedGroup = nullptr;
  mDir = nullptr;
  if (!Loadable(file)) return false;
  mDir.LoadFile(file, false, true, kLoadFront);
  return true;
}

void WorldInstance::SetProxyFile(const FilePath& file, bool) {
  // The copies point into the file: they go before it may.
  DeleteObjects();
  LoadInstanceFile(file);
  SyncDir();
  if (mDir) Cvn::Object::Copy(mDir.Ptr(), kCopyShared);
}

void WorldInstance::SyncDir() {
  // An instance that is its own directory keeps its objects untouched; PreSave makes the same test
  // before deleting.
  if (Dir() == this) return;
  DeleteObjects();
  mSharedGroup = nullptr;
  RndDir* src = mDir.Ptr();
  if (!src) {
    SyncObjects();
    return;
  }
  Sphere sphere = src->GetSphere();
  Vector3 scale;
  MakeScale(WorldXfm().m, scale);
  // The radius follows the largest axis and never shrinks: scales 2, 1 and 3 give s = 3, so a
  // radius of 5 becomes 15, while 0.5 on each axis leaves it at 5.
  float s = std::max({scale.x, scale.y, scale.z});
  if (s > 1) sphere.radius *= s;
  SetSphere(sphere);

  RndGroup* g = dynamic_cast<RndGroup*>(src->FindObject("shared.grp", false));
  if (g) {
    // The group pointer is the key: instances of the same loaded directory find the same group, so
    // only the first builds a SharedGroup and enters its pollables.
    for (SharedGroup* sg : SharedGroup::sGroups) {
      if (sg->Group() == g) mSharedGroup = sg;
    }
    if (!mSharedGroup) {
      SharedGroup* sg = new SharedGroup(g);
      SharedGroup::sGroups.push_back(sg);
      sg->AddPolls(g);
      for (RndPollable* p : sg->Polls()) p->Enter();
      MsgSource* outer = dynamic_cast<MsgSource*>(Dir());
      MsgSource* inner = dynamic_cast<MsgSource*>(g->Dir());
      if (outer && inner && outer != inner) inner->ChainSource(outer);
      // Done only on creation, in the first instance's directory; adding it for each instance
      // would poll the group several times.
      if (RndDir* d = dynamic_cast<RndDir*>(Dir())) d->AddCustomPoll(sg);
      mSharedGroup = sg;
    }
  }

  static const Symbol kShared[] = {Symbol("Tex"), Symbol("CubeTex"), Symbol("SynthSample"), Symbol("Movie")};
  static const Symbol kGroup("Group");
  std::vector<std::pair<Cvn::Object*, Cvn::Object*>> pairs;
  // Pairing the file's directory with this instance turns the clones' references to the directory
  // into references to the instance. The naming loop starts at 1 to pass over this pair.
  pairs.push_back({src, this});
  for (ObjDirItr<Cvn::Object> it(src, true); it; ++it) {
    Cvn::Object* o = it;
    if (o == src) continue;
    // Whatever is skipped from here on gets no pair, so a clone's reference to it still leads into
    // the file.
    if (g && (o == g || GroupedUnder(g, o))) continue;
    Symbol cls = o->ClassName();
    if (std::find(std::begin(kShared), std::end(kShared), cls) != std::end(kShared)) continue;
    if (EventTrigger* t = dynamic_cast<EventTrigger*>(o); t && !t->TriggerEvents().empty()) continue;
    Cvn::Object* copy = Cvn::Object::NewObject(cls);
    if (!copy) continue;
    CopyObject(o, copy, cls == kGroup ? kCopyFull : kCopyShared, true);
    pairs.push_back({o, copy});
  }
  // The copies refer to one another where their sources did.
  for (auto& [from, to] : pairs) {
    // Replace may change from->Refs() while it runs, so the references are gathered first and each
    // is checked to be still listed before use.
    std::vector<ObjRef*> moving;
    for (ObjRef* r : from->Refs()) {
      Cvn::Object* owner = r->RefOwner();
      // A new clone has no directory until SetName gives it one below, and that marks it here.
      // Naming the clones before this loop would leave their references pointing at the file.
      if (owner && !owner->Dir() && owner != this) moving.push_back(r);
    }
    for (ObjRef* r : moving) {
      const std::vector<ObjRef*>& still = from->Refs();
      if (std::find(still.begin(), still.end(), r) != still.end()) r->Replace(from, to);
    }
  }
  Reserve(src->HashTable().Size(), src->Strings().Size());
  for (size_t i = 1; i < pairs.size(); i++) pairs[i].second->SetName(pairs[i].first->Name(), this);
  if (s > 1) {
    for (ObjDirItr<RndTransformable> t(this, true); t; ++t) {
      RndDrawable* d = dynamic_cast<RndDrawable*>(static_cast<RndTransformable*>(t));
      if (!d || static_cast<RndTransformable*>(t) == this) continue;
      bool below = false;
      for (RndTransformable* p = t->TransParent(); p && !below; p = p->TransParent()) below = p == this;
      if (!below) continue;
      Sphere ds = d->GetSphere();
      ds.radius *= s;
      d->SetSphere(ds);
    }
  }
  SyncObjects();
}

void WorldInstance::MoveSharedGroup() {
  // The group stays where its last user put it, so each draw, collision or measurement must move
  // it again first.
  if (mSharedGroup && mSharedGroup->Group()) mSharedGroup->Group()->SetWorldXfm(WorldXfm());
}

void WorldInstance::DrawShowing() {
  RndDir::DrawShowing();
  if (!mSharedGroup || !mSharedGroup->Group()) return;
  MoveSharedGroup();
  mSharedGroup->Group()->Draw();
}

RndDrawable* WorldInstance::CollideShowing(const Segment& seg, float& dist, Plane& plane) {
  if (RndDir::CollideShowing(seg, dist, plane)) return this;
  if (!mSharedGroup || !mSharedGroup->Group()) return nullptr;
  MoveSharedGroup();
  return mSharedGroup->Group()->Collide(seg, dist, plane) ? this : nullptr;
}

bool WorldInstance::MakeWorldSphere(Sphere& s, bool total) {
  if (total) {
    RndDir::MakeWorldSphere(s, true);
    if (mSharedGroup) {
      Sphere gs;
      if (RndGroup* g = mSharedGroup->Group()) {
        MoveSharedGroup();
        g->MakeWorldSphere(gs, true);
      }
      s.GrowToContain(gs);
    }
    return true;
  }
  const Sphere& mine = GetSphere();
  if (mine.radius == 0) return false;
  Multiply(mine.center, WorldXfm(), s.center);
  // SyncDir has already put a scale above 1 into the radius, so only the centre is transformed.
  s.radius = mine.radius;
  return true;
}

// ---- Stored form ------------------------------------------------------------------------------

void WorldInstance::PreSave(BinStream& s) {
  if (Dir() != this) DeleteObjects();
  RndDir::PreSave(s);
}

void WorldInstance::PostSave(BinStream& s) {
  RndDir::PostSave(s);
  SyncDir();
}

void WorldInstance::Save(BinStream& s) {
  s << int32_t(kRev);
  FilePath& file = ProxyFile();
  s << FileRelativePath(FilePath::sRoot.c_str(), file.c_str());
  SaveInlined(file);
  RndDir::Save(s);
}

void WorldInstance::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void WorldInstance::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  char path[256];
  s.ReadString(path, sizeof(path));
  FilePath file;
  if (path[0]) file = FilePath(path);
  // Whether an inlined directory was asked for, so that PostLoad takes back only its own.
  bool inlined = false;
  if (rev >= 1) {
    inlined = Loadable(file);
    if (inlined) PreLoadInlined(file, true);
  } else {
    DeleteObjects();
    LoadInstanceFile(file);
  }
  RndDir::PreLoad(s);
  // PostLoad pops these in reverse, inlined first.
  Cvn::Object::PushRev(rev);
  Cvn::Object::PushRev(inlined);
}

void WorldInstance::PostLoad(BinStream& s) {
  bool inlined = Cvn::Object::PopRev() != 0;
  int rev = Cvn::Object::PopRev();
  RndDir::PostLoad(s);
  if (rev >= 1 && !inlined) {
    mSharedGroup = nullptr;
    mDir = nullptr;
  } else if (rev >= 1) {
    ObjDirPtr<ObjectDir> inlined = PostLoadInlined();
    inlined.Settle();
    mSharedGroup = nullptr;
    mDir = dynamic_cast<RndDir*>(inlined.Ptr());
  } else {
    mDir.Settle();
  }
  SyncDir();
}

BEGIN_HANDLERS(WorldInstance)
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

BEGIN_PROPSYNCS(WorldInstance)
  {
    static const Symbol kFile("instance_file");
    if (_sym == kFile) {
      if (_i + 1 != _prop->Size()) return false;
      if (_op == kPropGet) {
        _val = DataNode(ProxyFile().c_str());
        return true;
      }
      if (_op != kPropSet) return false;
      DeleteObjects();
      const char* p = _val.Str();
      // A null or empty string becomes an empty path, which leaves the instance with neither file
      // nor clones.
      LoadInstanceFile(p && p[0] ? FilePath(p) : FilePath());
      SyncDir();
      return true;
    }
  }
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS
