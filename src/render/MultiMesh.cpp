// RndMultiMesh: the instance list and its proxies, bounds, drawing, the saved form, printing and
// the script messages; RndMultiMeshProxy. The arrangement operations are in UtlMultiMesh.cpp.
#include "render/MultiMesh.h"

#include <algorithm>
#include <iterator>

#include "math/Rot.h"
#include "platform/Debug.h"
#include "render/DefaultShaderOpts.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "script/DataFunc.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/TextStream.h"

// Draws one mesh many times, moving it to the transform of each instance in turn. The instances
// live in a std::list, so a proxy can hold an iterator that stays valid while other instances come
// and go. InstanceList knows its attached proxies and makes them let go before their instance is
// erased or spliced out. A proxy takes its instance's transform when attached, and afterwards
// writes its own world transform back whenever that is updated. Script messages name an instance
// by index, which InstanceArg turns into an iterator. The proxy pool is shared by the whole class
// and emptied by Terminate.
std::list<std::pair<RndMultiMeshProxy*, int>> RndMultiMesh::sProxyPool;

// ---- Instances --------------------------------------------------------------------------------

void RndMultiMesh::Instance::Save(BinStream& s) const { s << xfm << color; }

void RndMultiMesh::Instance::Load(BinStream& s) { s >> xfm >> color; }

// The proxies of the old instances let go before those are overwritten; the other list's proxies
// stay with that list. Without the self test, assigning a list to itself would detach its proxies
// for nothing.
RndMultiMesh::InstanceList& RndMultiMesh::InstanceList::operator=(const InstanceList& other) {
  if (this == &other) return *this;
  Erasing(begin(), end());
  mList = other.mList;
  return *this;
}

RndMultiMesh::InstanceList::~InstanceList() {
  // The multi-mesh is going: its proxies are left detached, as a deleted target leaves a pointer.
  std::vector<RndMultiMeshProxy*> proxies;
  // The proxies' fields are cleared directly below, not through LetGo, which would reach back
  // through mMultiMesh into the list being destroyed.
  proxies.swap(mProxies);
  for (RndMultiMeshProxy* p : proxies) {
    p->mMultiMesh = nullptr;
    p->mInstance = iterator();
  }
}

// Erasing has to run first: it finds the proxies by comparing iterators, and the erased one is
// invalid afterwards.
RndMultiMesh::InstanceList::iterator RndMultiMesh::InstanceList::erase(const_iterator pos) {
  Erasing(pos, std::next(pos));
  return mList.erase(pos);
}

RndMultiMesh::InstanceList::iterator RndMultiMesh::InstanceList::erase(const_iterator first, const_iterator last) {
  Erasing(first, last);
  return mList.erase(first, last);
}

// A negative count is taken as 0. Shrinking from 5 to 3 erases the last two through erase, so
// their proxies let go; growing appends default instances.
void RndMultiMesh::InstanceList::resize(int n) {
  n = std::max(n, 0);
  if (n < size()) {
    erase(std::next(begin(), n), end());
    return;
  }
  for (int i = size(); i < n; i++) mList.emplace_back();
}

// Compares positions, not values, so an equal instance elsewhere does not match and end() is not
// held. The search walks the list and takes time in proportion to its length.
bool RndMultiMesh::InstanceList::Holds(const_iterator it) const {
  for (const_iterator i = mList.begin(); i != mList.end(); ++i) {
    if (i == it) return true;
  }
  return false;
}

void RndMultiMesh::InstanceList::Detach(RndMultiMeshProxy* p) {
  auto it = std::find(mProxies.begin(), mProxies.end(), p);
  if (it != mProxies.end()) mProxies.erase(it);
}

// Moves the first n instances to the end of out, in order; an n of 10 on a list of 4 moves all 4.
// The nodes survive the splice, but they leave this multi-mesh, so their proxies must let go
// first.
void RndMultiMesh::InstanceList::SpliceFrontTo(int n, std::list<Instance>& out) {
  auto last = std::next(mList.begin(), std::clamp(n, 0, size()));
  Erasing(mList.begin(), last);
  out.splice(out.end(), mList, mList.begin(), last);
}

// Takes the last n of the given list and puts them in front, keeping their order: with n = 2, a
// list of 1, 2, 3 gives up 2 and 3. The source is a plain list without proxies, so nothing has to
// let go.
void RndMultiMesh::InstanceList::SpliceFrontFrom(std::list<Instance>& from, int n) {
  auto first = std::prev(from.end(), std::clamp(n, 0, int(from.size())));
  mList.splice(mList.begin(), from, first, from.end());
}

void RndMultiMesh::InstanceList::Erasing(const_iterator first, const_iterator last) {
  if (mProxies.empty()) return;
  for (const_iterator it = first; it != last; ++it) {
    // A copy, because LetGo calls Detach, which removes the proxy from mProxies while this loop
    // runs.
    const std::vector<RndMultiMeshProxy*> proxies = mProxies;
    for (RndMultiMeshProxy* p : proxies) {
      if (const_iterator(p->mInstance) == it) p->LetGo(true);
    }
  }
}

// ---- The multi-mesh ---------------------------------------------------------------------------

RndMultiMesh::RndMultiMesh() : mMesh(this), mModulateColor(false) {}

// The body runs before the members are destroyed, so the instance list still exists here.
RndMultiMesh::~RndMultiMesh() { InvalidateProxies(); }

void RndMultiMesh::SetMesh(RndMesh* mesh) { mMesh = mesh; }

void RndMultiMesh::Terminate() {
  std::list<std::pair<RndMultiMeshProxy*, int>> pool;
  // The shared pool is already empty when the first proxy's destructor runs, so nothing reached
  // from there can meet a half-deleted pool.
  pool.swap(sProxyPool);
  for (auto& entry : pool) delete entry.first;
}

// Without total it gives the stored sphere, where a radius of 0 means there is none. With total it
// grows a new sphere around all the instances and returns true, even without a mesh, when the
// sphere is the default one.
bool RndMultiMesh::MakeWorldSphere(Sphere& s, bool total) {
  if (!total) {
    if (GetSphere().radius == 0) return false;
    s = GetSphere();
    return true;
  }
  s = Sphere();
  if (!mMesh) return true;
  Sphere ms;
  mMesh->MakeWorldSphere(ms, true);
  // The mesh's sphere where the mesh stands; each instance carries it from there.
  const Sphere local = LocalSphere(ms, mMesh->WorldXfm());
  for (const Instance& i : mInstances) {
    Sphere one;
    Multiply(local.center, i.xfm, one.center);
    one.radius = ms.radius;
    s.GrowToContain(one);
  }
  return true;
}

void RndMultiMesh::UpdateSphere() {
  Sphere s;
  MakeWorldSphere(s, true);
  SetSphere(s);
}

void RndMultiMesh::Mats(std::list<RndMat*>& mats, bool) {
  if (!mMesh || !mMesh->Mat()) return;
  RndMat* mat = mMesh->Mat();
  // The options are set on the mesh's own material, not on a copy.
  mat->SetShaderOptions(GetDefaultMatShaderOpts(this, mat));
  mats.push_back(mat);
}

// The mesh is shared, and its world transform is not restored: it ends at the last instance.
void RndMultiMesh::DrawShowing() {
  if (!mMesh) return;
  for (const Instance& i : mInstances) {
    mMesh->SetWorldXfm(i.xfm);
    mMesh->DrawShowing();
  }
}

void RndMultiMesh::ListDrawChildren(std::list<RndDrawable*>& children) {
  if (mMesh) children.push_back(mMesh);
}

// ---- Copying, printing and the saved form -----------------------------------------------------

void RndMultiMesh::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndDrawable::Copy(from, type);
  const RndMultiMesh* mm = dynamic_cast<const RndMultiMesh*>(from);
  if (!mm) return;
  // A content-only copy keeps the mesh this one already has and takes just the instances and the
  // color flag.
  if (type != kCopyContentOnly) mMesh = mm->mMesh.Ptr();
  // Proxies attached to the old instances let go here, through the list's assignment.
  mInstances = mm->mInstances;
  mModulateColor = mm->mModulateColor;
}

void RndMultiMesh::Print() {
  TheDebug << "   mesh: " << (mMesh ? mMesh->Name() : "<null>") << "\n";
  TheDebug << "   instances: " << "(size:" << mInstances.size() << ")";
  int n = 0;
  for (const Instance& i : mInstances) TheDebug << "\n" << n++ << "\t" << i.xfm << "\n\t" << i.color;
  TheDebug << "\n";
  TheDebug << "   modulate color: " << mModulateColor << "\n";
}

void RndMultiMesh::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  RndDrawable::Save(s);
  s << mMesh;
  s << uint32_t(mInstances.size());
  for (const Instance& i : mInstances) i.Save(s);
  s << uint8_t(mModulateColor);
}

// Revision 0 has no object part. Revisions 0 and 1 have neither instance colors nor the modulate
// flag, so the colors stay at their default and the flag becomes false.
void RndMultiMesh::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > 0) Cvn::Object::Load(s);
  RndDrawable::Load(s);
  s >> mMesh;
  uint32_t count = 0;
  s >> count;
  // The list grows only with what the stream holds, whatever the count says.
  InstanceList loaded;
  for (uint32_t k = 0; k < count && !s.Fail(); k++) {
    Instance i;
    if (rev > 1) {
      i.Load(s);
    } else {
      s >> i.xfm;
    }
    if (!s.Fail()) loaded.push_back(i);
  }
  // The old instances are replaced even when the stream failed partway, by those that were read
  // whole.
  mInstances = loaded;
  uint8_t modulate = 0;
  if (rev > 1) s >> modulate;
  mModulateColor = modulate != 0;
}

// ---- Messages ---------------------------------------------------------------------------------

RndMultiMesh::InstanceList::iterator RndMultiMesh::InstanceArg(DataArray* msg, int i) {
  int n = msg->Int(i);
  // The end iterator stands for a bad index; callers must test for it before they use the result.
  if (!DataArgIndex(msg, n, mInstances.size(), "a multi-mesh of %d instances")) return mInstances.end();
  return std::next(mInstances.begin(), n);
}

namespace {
Vector3 VectorArg(DataArray* msg, int i) { return Vector3(msg->Float(i), msg->Float(i + 1), msg->Float(i + 2)); }

// The vector into the message's three variables from element i.
DataNode SetVars(DataArray* msg, int i, const Vector3& v) {
  *msg->Var(i) = DataNode(v.x);
  *msg->Var(i + 1) = DataNode(v.y);
  *msg->Var(i + 2) = DataNode(v.z);
  // The same 0 that a bad index returns, so the result does not tell a script whether its
  // variables were set.
  return DataNode(0);
}

// More instances than this in one "add_xfms" are refused.
constexpr int kMaxAddedInstances = 1 << 20;
}  // namespace

DataNode RndMultiMesh::OnGetPos(DataArray* msg) {
  auto it = InstanceArg(msg, 2);
  return it == mInstances.end() ? DataNode(0) : SetVars(msg, 3, it->xfm.v);
}

DataNode RndMultiMesh::OnSetPos(DataArray* msg) {
  auto it = InstanceArg(msg, 2);
  if (it != mInstances.end()) it->xfm.v = VectorArg(msg, 3);
  return DataNode(0);
}

DataNode RndMultiMesh::OnGetRot(DataArray* msg) {
  auto it = InstanceArg(msg, 2);
  if (it == mInstances.end()) return DataNode(0);
  Vector3 euler;
  MakeEuler(it->xfm.m, euler);
  // 57.2958 is 180/π, so the angles come out in degrees: 1.5708 gives 90. As set_rot takes
  // radians, a script has to convert before passing them back.
  return SetVars(msg, 3, euler * 57.2958f);
}

// The angles are taken as radians: whatever scale the matrix had is lost.
DataNode RndMultiMesh::OnSetRot(DataArray* msg) {
  auto it = InstanceArg(msg, 2);
  if (it != mInstances.end()) MakeRotMatrix(VectorArg(msg, 3), it->xfm.m, true);
  return DataNode(0);
}

DataNode RndMultiMesh::OnGetScale(DataArray* msg) {
  auto it = InstanceArg(msg, 2);
  if (it == mInstances.end()) return DataNode(0);
  Vector3 scale;
  MakeScale(it->xfm.m, scale);
  return SetVars(msg, 3, scale);
}

// Orthonormal again about the y row's direction, then each row scaled.
DataNode RndMultiMesh::OnSetScale(DataArray* msg) {
  auto it = InstanceArg(msg, 2);
  if (it == mInstances.end()) return DataNode(0);
  Cvn::Matrix3& m = it->xfm.m;
  // The old scale has to go first, or the new one would multiply it: a row of length 2 scaled by 3
  // would end at 6, not 3.
  MakeRotMatrix(m.y, m.z, m);
  Scale(VectorArg(msg, 3), m, m);
  return DataNode(0);
}

DataNode RndMultiMesh::OnAddXfm(DataArray* msg) {
  RndMultiMesh* from = msg->Obj<RndMultiMesh>(2);
  if (!from) {
    TheDebug.Notify(kNoticeRnd, "%s: add_xfm: no multi-mesh to take an instance from", Cvn::PathName(this));
    return DataNode(0);
  }
  int n = msg->Int(3);
  // Checked against the source's count, which is why InstanceArg, bound to this multi-mesh's own
  // list, does not serve here.
  if (!DataArgIndex(msg, n, from->mInstances.size(), "a multi-mesh of %d instances")) return DataNode(0);
  Instance copy = *std::next(from->mInstances.begin(), n);
  mInstances.push_back(copy);
  return DataNode(0);
}

DataNode RndMultiMesh::OnAddXfms(DataArray* msg) {
  int n = msg->Int(2);
  // The limit of 1048576 holds for one message, not for the total. A negative count passes the
  // test, but the loop then adds nothing.
  if (n > kMaxAddedInstances) {
    TheDebug.Notify(kNoticeRnd, "%s: add_xfms of %d instances is refused (at most %d)", Cvn::PathName(this), n,
                    kMaxAddedInstances);
    return DataNode(0);
  }
  for (int i = 0; i < n; i++) mInstances.push_back(Instance());
  return DataNode(0);
}

DataNode RndMultiMesh::OnRemoveXfm(DataArray* msg) {
  auto it = InstanceArg(msg, 2);
  // Later instances move down by one index: after removing 2, the former 3 is 2.
  if (it != mInstances.end()) mInstances.erase(it);
  return DataNode(0);
}

// The move, scale and sort messages take their vector from elements 2 to 4; set_pos, set_rot and
// set_scale have the index at 2 and the vector at 3 to 5.
BEGIN_HANDLERS(RndMultiMesh)
  HANDLE_ACTION(move_xfms, MoveXfms(this, VectorArg(_msg, 2)))
  HANDLE_ACTION(scale_xfms, ScaleXfms(this, VectorArg(_msg, 2)))
  HANDLE_ACTION(sort_xfms, SortXfms(this, VectorArg(_msg, 2)))
  HANDLE_ACTION(random_xfms, RandomXfms(this))
  HANDLE_ACTION(scramble_xfms, ScrambleXfms(this))
  HANDLE_ACTION(distribute, DistributeXfms(this, _msg->Int(2), _msg->Float(3)))
  HANDLE(get_pos, OnGetPos)
  HANDLE(set_pos, OnSetPos)
  HANDLE(get_rot, OnGetRot)
  HANDLE(set_rot, OnSetRot)
  HANDLE(get_scale, OnGetScale)
  HANDLE(set_scale, OnSetScale)
  HANDLE_EXPR(mesh, static_cast<Cvn::Object*>(mMesh.Ptr()))
  HANDLE(add_xfm, OnAddXfm)
  HANDLE(add_xfms, OnAddXfms)
  HANDLE(remove_xfm, OnRemoveXfm)
  HANDLE_EXPR(num_xfms, mInstances.size())
  HANDLE_ACTION(set_mesh, SetMesh(_msg->Obj<RndMesh>(2)))
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndMultiMesh)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- Proxies ----------------------------------------------------------------------------------

RndMultiMeshProxy::RndMultiMeshProxy() : mMultiMesh(this) {}

// Without this the list would keep a pointer to a deleted proxy, and Erasing would follow it. No
// instance was erased, so there is no notice.
RndMultiMeshProxy::~RndMultiMeshProxy() { LetGo(false); }

void RndMultiMeshProxy::LetGo(bool erased) {
  if (!mMultiMesh) return;
  if (erased) {
    TheDebug.Notify(kNoticeRnd, "%s: its instance of %s was erased; the proxy lets go of it", Cvn::PathName(this),
                    Cvn::PathName(mMultiMesh));
  }
  // Detach needs mMultiMesh, so the pointer is cleared after it. A second call returns at the top.
  mMultiMesh->mInstances.Detach(this);
  mMultiMesh = nullptr;
  mInstance = RndMultiMesh::InstanceList::iterator();
}

// The old instance is let go first, so passing a null multi-mesh is the way to detach.
void RndMultiMeshProxy::SetMultiMesh(RndMultiMesh* mm, RndMultiMesh::InstanceList::iterator it) {
  LetGo(false);
  if (!mm) return;
  if (!mm->mInstances.Holds(it)) {
    TheDebug.Notify(kNoticeRnd, "%s: the position given is no instance of %s; the proxy stays detached",
                    Cvn::PathName(this), Cvn::PathName(mm));
    return;
  }
  // While mMultiMesh is still null UpdatedWorldXfm does nothing, so this move cannot write back
  // into an instance.
  SetLocalXfm(it->xfm);
  mMultiMesh = mm;
  mInstance = it;
  mm->mInstances.Attach(this);
}

void RndMultiMeshProxy::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndTransformable::Replace(from, to);
  // The replacement is not taken even if it is a multi-mesh, because mInstance points into the old
  // one's list.
  if (mMultiMesh && from == mMultiMesh.TargetObj()) LetGo(false);
}

void RndMultiMeshProxy::UpdatedWorldXfm() {
  // The world transform, since DrawShowing passes an instance's transform to SetWorldXfm.
  if (mMultiMesh) mInstance->xfm = WorldXfm();
}

// Draws this one instance with the shared mesh, leaving the mesh at its transform.
void RndMultiMeshProxy::DrawShowing() {
  if (!mMultiMesh || !mMultiMesh->mMesh) return;
  RndMesh* mesh = mMultiMesh->mMesh;
  mesh->SetWorldXfm(mInstance->xfm);
  mesh->Draw();
}

// A proxy answers nothing itself, not even what its roles would.
BEGIN_HANDLERS(RndMultiMeshProxy)
END_HANDLERS

BEGIN_PROPSYNCS(RndMultiMeshProxy)
END_PROPSYNCS
