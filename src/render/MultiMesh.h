// RndMultiMesh: one mesh drawn many times, each copy (an instance) with its own world transform
// and colour, without a scene object per copy. The crowd, spotlights, track widgets and
// generators fill the instance list directly; scene files store it. The console back-end's class
// takes this one's name ("MultiMesh") and draws the instances itself from the mesh, its material
// and each instance's transform; this class keeps the data, the saved form, the script interface
// and the generic drawing.
//
// RndMultiMeshProxy stands for one instance as an ordinary transformable and drawable: moving the
// proxy moves the instance, drawing it draws the mesh at the instance. Proxies are made by code at
// run time and never saved.
#pragma once

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "math/Color.h"
#include "math/Mtx.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class RndMesh;
class RndMultiMeshProxy;

class RndMultiMesh : public RndDrawable {
  OBJ_CLASS_NAMED("MultiMesh")
  static Cvn::Object* NewObject() { return new RndMultiMesh; }
  static constexpr uint32_t kRev = 2;

  // One copy: 16 floats.
  struct Instance {
    Instance() { xfm.Reset(); }
    explicit Instance(const Transform& t) : xfm(t) {}
    // Matrix rows x, y, z, the position, then r, g, b, a.
    void Save(BinStream& s) const;
    void Load(BinStream& s);

    Transform xfm;                   // world space
    Cvn::Color color{1, 1, 1, 1};    // kept with the instance; the generic drawing ignores it
  };

  // The instances in drawing order: a linked list, so that a position stays valid while its
  // instance lives and inserting or reordering moves no other instance. Taking an instance out
  // (erase, clear, pop, resize, a whole new list assigned) detaches the proxies standing for it,
  // with a notice, so no proxy is left on a dead instance. Reordering (sort, splice) keeps every
  // position.
  class InstanceList {
    using List = std::list<Instance>;

   public:
    using value_type = Instance;
    using iterator = List::iterator;
    using const_iterator = List::const_iterator;

    InstanceList() = default;
    // The instances only: proxies stay with the list they were attached in.
    InstanceList(const InstanceList& other) : mList(other.mList) {}
    InstanceList& operator=(const InstanceList& other);
    ~InstanceList();

    iterator begin() { return mList.begin(); }
    iterator end() { return mList.end(); }
    const_iterator begin() const { return mList.begin(); }
    const_iterator end() const { return mList.end(); }
    int size() const { return int(mList.size()); }
    bool empty() const { return mList.empty(); }
    Instance& front() { return mList.front(); }
    Instance& back() { return mList.back(); }
    const Instance& front() const { return mList.front(); }
    const Instance& back() const { return mList.back(); }

    void push_back(const Instance& i) { mList.push_back(i); }
    void push_front(const Instance& i) { mList.push_front(i); }
    iterator insert(const_iterator pos, const Instance& i) { return mList.insert(pos, i); }
    iterator erase(const_iterator pos);
    iterator erase(const_iterator first, const_iterator last);
    void pop_front() { erase(begin()); }
    void pop_back() { erase(std::prev(end())); }
    void clear() { erase(begin(), end()); }
    // New instances are Instance().
    void resize(int n);
    // Stable; every position stays valid.
    template <class Less>
    void sort(Less less) {
      mList.sort(less);
    }
    // Moves the instance at it before pos, in this list.
    void splice(const_iterator pos, const_iterator it) { mList.splice(pos, mList, it); }
    // Whether it is the position of one of the instances (end() is none).
    bool Holds(const_iterator it) const;
    // Moves the first n instances (at most all) to the end of out, in order, without copying
    // them; their proxies are let go, as for an erase.
    void SpliceFrontTo(int n, std::list<Instance>& out);
    // Moves the last n instances of from (at most all) to the front of this list, in order: the
    // inverse of SpliceFrontTo.
    void SpliceFrontFrom(std::list<Instance>& from, int n);

   private:
    friend class RndMultiMeshProxy;
    // The proxies attached to instances of this list.
    void Attach(RndMultiMeshProxy* p) { mProxies.push_back(p); }
    void Detach(RndMultiMeshProxy* p);
    // Lets go of the proxies of the instances in [first, last).
    void Erasing(const_iterator first, const_iterator last);

    List mList;
    std::vector<RndMultiMeshProxy*> mProxies;
  };

  RndMultiMesh();
  // InvalidateProxies, then the instances (detaching their proxies) and the mesh go.
  ~RndMultiMesh() override;

  // Revision 2: the object and drawable parts, the mesh, the instances (16 floats each), modulate
  // color. Revisions 0 and 1 stored transforms only (12 floats): they load as white instances.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The object and drawable parts; from a multi-mesh its mesh (not for kCopyContentOnly), its
  // instances and modulate color.
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Print() override;

  // Each instance's copy of the mesh's own total sphere (its radius as it is), merged; a zero
  // sphere without a mesh. Not total: the drawable's sphere, when it has a radius.
  bool MakeWorldSphere(Sphere& s, bool total) override;
  void UpdateSphere() override;
  // The mesh's material, with the multi-mesh's shader options stored in it.
  void Mats(std::list<RndMat*>& mats, bool children) override;
  // The mesh at each instance's transform, in list order; no culling per instance, no colour.
  void DrawShowing() override;
  void ListDrawChildren(std::list<RndDrawable*>& children) override;
  // Multi-meshes are not collidable.
  void CollideList(const Segment& seg, std::list<Collision>& hits) override {}
  void Highlight() override { RndDrawable::Highlight(); }

  // Nothing changes for the mesh it has.
  void SetMesh(RndMesh* mesh);
  RndMesh* Mesh() const { return mMesh; }
  bool ModulateColor() const { return mModulateColor; }
  void SetModulateColor(bool on) { mModulateColor = on; }

  // Called by whoever reorders or rebuilds the instance list, and when the multi-mesh dies. The
  // list detaches the proxies of the instances it drops itself, so there is nothing left to do.
  void InvalidateProxies() {}
  // Deletes the proxies of the pool; the renderer's end calls it.
  static void Terminate();

  // What callers read and edit in place: the mesh drawn for every instance, and the instances.
  ObjPtr<RndMesh> mMesh;
  InstanceList mInstances;

  // Proxies handed out for instances, with a number of their holder's choosing; Terminate deletes
  // them. Nothing in the engine fills it yet.
  static std::list<std::pair<RndMultiMeshProxy*, int>> sProxyPool;

 private:
  // The instance at element i of the message; end(), with a notice, when there is none.
  InstanceList::iterator InstanceArg(DataArray* msg, int i);
  DataNode OnGetPos(DataArray* msg);
  DataNode OnSetPos(DataArray* msg);
  DataNode OnGetRot(DataArray* msg);
  DataNode OnSetRot(DataArray* msg);
  DataNode OnGetScale(DataArray* msg);
  DataNode OnSetScale(DataArray* msg);
  DataNode OnAddXfm(DataArray* msg);
  DataNode OnAddXfms(DataArray* msg);
  DataNode OnRemoveXfm(DataArray* msg);
  DataNode OnDistribute(DataArray* msg);

  bool mModulateColor;
};

class RndMultiMeshProxy : public RndTransformable, public RndDrawable {
  OBJ_CLASS_NAMED("RndMultiMeshProxy")
  static Cvn::Object* NewObject() { return new RndMultiMeshProxy; }

  RndMultiMeshProxy();
  ~RndMultiMeshProxy() override;

  // Stands for the instance at it of mm: the proxy's local transform becomes the instance's.
  // With mm null the proxy is detached and keeps its transform. A position that is not one of
  // mm's instances (end() among them) is refused with a notice and leaves the proxy detached.
  void SetMultiMesh(RndMultiMesh* mm, RndMultiMesh::InstanceList::iterator it);
  RndMultiMesh* MultiMesh() const { return mMultiMesh; }
  // The instance stood for; null when detached.
  RndMultiMesh::Instance* GetInstance() const { return mMultiMesh ? &*mInstance : nullptr; }

  // The proxy's world transform goes to the instance: this is how moving the proxy moves it.
  void UpdatedWorldXfm() override;
  // The mesh at the instance's transform, through the culling draw.
  void DrawShowing() override;
  void Highlight() override { RndDrawable::Highlight(); }
  // A proxy has nothing to keep or copy.
  void Save(BinStream&) override {}
  void Load(BinStream&) override {}
  void Copy(const Cvn::Object*, CopyType) override {}
  // A multi-mesh replaced or deleted is let go of: its position means nothing in another list.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

 private:
  friend class RndMultiMesh::InstanceList;
  // Out of the list's proxies, detached; with a notice when its instance was erased.
  void LetGo(bool erased);

  ObjOwnerPtr<RndMultiMesh> mMultiMesh;
  RndMultiMesh::InstanceList::iterator mInstance;
};
