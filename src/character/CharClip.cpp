// CharClip: flags and setters, the transition block, frame events, group relations, the saved
// form of every revision, messages and properties.
#include "character/CharClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "character/CharBoneDir.h"
#include "character/CharClipGroup.h"
#include "platform/Debug.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

namespace {
// The console's record sizes, which the stored form and the "nodes_size" property give.
constexpr int kClipHeadBytes = 8;
constexpr int kClipNodeBytes = 8;

// Ascending with NaN after every number, so that data a file brings still sorts (and sorts the
// same again).
bool ClipBeatBefore(float a, float b) {
  if (std::isnan(a)) return false;
  return std::isnan(b) || a < b;
}
bool ClipNodeBefore(const CharGraphNode& a, const CharGraphNode& b) { return ClipBeatBefore(a.curBeat, b.curBeat); }
}  // namespace

const char* BeatAlignString(int playFlags) {
  switch (playFlags & kPlayBeatAlignMask) {
    case kPlayRealTime: return "RealTime";
    case kPlayUserTime: return "UserTime";
    case kPlayBeatAlign1: return "BeatAlign1";
    case kPlayBeatAlign2: return "BeatAlign2";
    case kPlayBeatAlign4: return "BeatAlign4";
    case kPlayBeatAlign8: return "BeatAlign8";
    default: return "NoAlign";
  }
}

CharClip::CharClip()
    : mNodes(nullptr),
      mNodeBytes(0),
      mStartBeat(0),
      mEndBeat(0),
      mBeatsPerSec(1),
      mFlags(0),
      mPlayFlags(0),
      mBlendWidth(0),
      mRange(0),
      mRelative(this),
      mDirty(true),
      mTypeVersion(-1),
      mDoNotCompress(false) {}

CharClip::~CharClip() {
  ClearAllNodes();
  MemFree(mNodes);
}

// ---- Time and flags ---------------------------------------------------------------------------

void CharClip::SetStart(float beat) {
  if (beat != mStartBeat) mStartBeat = beat, mDirty = true;
}
void CharClip::SetEnd(float beat) {
  if (beat != mEndBeat) mEndBeat = beat, mDirty = true;
}
void CharClip::SetBeatsPerSec(float bps) {
  if (bps != mBeatsPerSec) mBeatsPerSec = bps, mDirty = true;
}
void CharClip::SetFlags(int flags) {
  if (flags != mFlags) mFlags = flags, mDirty = true;
}
void CharClip::SetPlayFlags(int flags) {
  if (flags != mPlayFlags) mPlayFlags = flags, mDirty = true;
}
void CharClip::SetBlendWidth(float beats) {
  if (beats != mBlendWidth) mBlendWidth = beats, mDirty = true;
}
void CharClip::SetDefaultBlend(int mode) { SetPlayFlags((mPlayFlags & ~kPlayBlendMask) | mode); }
void CharClip::SetDefaultLoop(int mode) { SetPlayFlags((mPlayFlags & ~kPlayLoopMask) | mode); }
void CharClip::SetBeatAlignMode(int mode) { SetPlayFlags((mPlayFlags & ~kPlayBeatAlignMask) | mode); }

void CharClip::SetTypeDef(DataArray* def) {
  Cvn::Object::SetTypeDef(def);
  mDirty = true;
}

CharBoneDir* CharClip::GetResource() const {
  DataArray* entry = TypeDef() ? TypeDef()->FindArray(Symbol("resource"), false) : nullptr;
  if (!entry || entry->Size() < 2) return nullptr;
  return CharBoneDir::FindResource(entry->ForceSym(1).Str());
}

int CharClip::GetContext() const {
  DataArray* entry = TypeDef() ? TypeDef()->FindArray(Symbol("resource"), false) : nullptr;
  if (!entry || entry->Size() < 3) return 0;
  DataArray* macro = DataGetMacro(entry->ForceSym(2));
  return macro && macro->Size() > 0 ? macro->Int(0) : 0;
}

void CharClip::StuffBones(CharBones& bones) {
  std::list<CharBones::Bone> list;
  ListBones(list);
  bones.AddBones(list);
}

int CharClip::TypeVersion() {
  if (!TypeDef() || Type().Null()) return -1;
  const DataNode* v = Property(Symbol("version"), false);
  return v ? v->Int() : -1;
}

// ---- Transitions ------------------------------------------------------------------------------

int CharClip::NumNodeVectors() const {
  int n = 0;
  for (int off = 0; off < mNodeBytes; n++) off += reinterpret_cast<const NodeVector*>(mNodes + off)->Bytes();
  return n;
}

int CharClip::NodesSize() const {
  int bytes = 0;
  for (int off = 0; off < mNodeBytes;) {
    const NodeVector* nv = reinterpret_cast<const NodeVector*>(mNodes + off);
    bytes += kClipHeadBytes + nv->size * kClipNodeBytes;
    off += nv->Bytes();
  }
  return bytes;
}

const CharClip::NodeVector* CharClip::NodeVectorAt(int k) const {
  for (int off = 0; off < mNodeBytes; k--) {
    const NodeVector* nv = reinterpret_cast<const NodeVector*>(mNodes + off);
    if (k == 0) return nv;
    off += nv->Bytes();
  }
  return nullptr;
}

CharClip::NodeVector* CharClip::FindNodesMutable(CharClip* target) {
  for (int off = 0; target && off < mNodeBytes;) {
    NodeVector* nv = reinterpret_cast<NodeVector*>(mNodes + off);
    if (nv->clip == target) return nv;
    off += nv->Bytes();
  }
  return nullptr;
}

const CharClip::NodeVector* CharClip::FindNodes(CharClip* target) const {
  return const_cast<CharClip*>(this)->FindNodesMutable(target);
}

const CharGraphNode* CharClip::FindFirstNode(CharClip* target, float beat) const {
  const NodeVector* nv = FindNodes(target);
  for (int i = 0; nv && i < nv->size; i++) {
    if (nv->Nodes()[i].curBeat >= beat) return nv->Nodes() + i;
  }
  return nullptr;
}

const CharGraphNode* CharClip::FindLastNode(CharClip* target, float beat) const {
  const NodeVector* nv = FindNodes(target);
  if (!nv || nv->size == 0) return nullptr;
  const CharGraphNode* last = nv->Nodes() + nv->size - 1;
  return last->curBeat >= beat ? last : nullptr;
}

bool CharClip::FindNode(CharClip* target, float beat, int playFlags, CharGraphNode& node) const {
  if (!target) return false;
  const int mode = playFlags & kPlayBlendMask;
  if (mode == 2) return false;
  const CharGraphNode* found = mode == 3 ? FindFirstNode(target, beat) : mode == 4 ? FindLastNode(target, beat) : nullptr;
  if (found) {
    node = *found;
    return true;
  }
  node.curBeat = beat;
  if (mode == 4) {
    const float late = mEndBeat - target->mBlendWidth * 0.5f;
    if (beat < late) node.curBeat = late;
  }
  node.nextBeat = target->mStartBeat;
  // The target is entered at the phase of its alignment at which this clip is left.
  const float a = float(target->BeatAlignPeriod());
  if (a > 0) {
    float p = std::fmod(node.curBeat, a), q = std::fmod(node.nextBeat, a);
    if (p < 0) p += a;
    if (q < 0) q += a;
    node.nextBeat += p - q;
    if (p - q < 0) node.nextBeat += a;
  }
  return true;
}

CharClip::NodeVector* CharClip::ResizeNodes(int bytes, int offset) {
  if (bytes > 0) {
    mNodes = static_cast<char*>(MemRealloc(mNodes, bytes, 0));
  } else {
    MemFree(mNodes);
    mNodes = nullptr;
  }
  mNodeBytes = bytes;
  return offset < bytes ? reinterpret_cast<NodeVector*>(mNodes + offset) : nullptr;
}

void CharClip::AppendNodes(CharClip* target, const std::vector<CharGraphNode>& nodes) {
  const int off = mNodeBytes;
  NodeVector* nv = ResizeNodes(off + int(sizeof(NodeVector) + nodes.size() * sizeof(CharGraphNode)), off);
  nv->clip = target;
  nv->obj = target;
  nv->size = int32_t(nodes.size());
  nv->pad = 0;
  if (!nodes.empty()) std::memcpy(nv->Nodes(), nodes.data(), nodes.size() * sizeof(CharGraphNode));
  target->AddRef(this);
}

// The target's nodes with these added after any of the same beat, kept sorted.
void CharClip::MergeNodes(CharClip* target, std::vector<CharGraphNode> nodes) {
  std::stable_sort(nodes.begin(), nodes.end(), ClipNodeBefore);
  NodeVector* nv = FindNodesMutable(target);
  if (!nv) {
    AppendNodes(target, nodes);
    return;
  }
  if (nodes.empty()) return;
  std::vector<CharGraphNode> all(nv->Nodes(), nv->Nodes() + nv->size);
  const size_t had = all.size();
  all.insert(all.end(), nodes.begin(), nodes.end());
  std::inplace_merge(all.begin(), all.begin() + long(had), all.end(), ClipNodeBefore);
  // The record grows in place; the records after it move up.
  const int off = int(reinterpret_cast<char*>(nv) - mNodes);
  const int oldBytes = nv->Bytes();
  const int grow = int(nodes.size() * sizeof(CharGraphNode));
  const int tail = mNodeBytes - off - oldBytes;
  nv = ResizeNodes(mNodeBytes + grow, off);
  std::memmove(mNodes + off + oldBytes + grow, mNodes + off + oldBytes, size_t(tail));
  nv->size = int32_t(all.size());
  std::memcpy(nv->Nodes(), all.data(), all.size() * sizeof(CharGraphNode));
}

void CharClip::AddNode(CharClip* target, const CharGraphNode& node) {
  if (target) MergeNodes(target, {node});
}

void CharClip::RemoveNodes(CharClip* target) {
  NodeVector* nv = FindNodesMutable(target);
  if (!nv) return;
  Cvn::Object* obj = nv->obj;
  const int off = int(reinterpret_cast<char*>(nv) - mNodes);
  const int bytes = nv->Bytes();
  std::memmove(mNodes + off, mNodes + off + bytes, size_t(mNodeBytes - off - bytes));
  ResizeNodes(mNodeBytes - bytes, 0);
  obj->Release(this);
}

void CharClip::ClearAllNodes() {
  for (int off = 0; off < mNodeBytes;) {
    NodeVector* nv = reinterpret_cast<NodeVector*>(mNodes + off);
    nv->obj->Release(this);
    off += nv->Bytes();
  }
  ResizeNodes(0, 0);
}

void CharClip::Replace(Cvn::Object* from, Cvn::Object* to) {
  for (int off = 0; off < mNodeBytes;) {
    NodeVector* nv = reinterpret_cast<NodeVector*>(mNodes + off);
    if (nv->obj != from) {
      off += nv->Bytes();
      continue;
    }
    CharClip* clip = dynamic_cast<CharClip*>(to);
    if (!clip) {
      RemoveNodes(nv->clip);
    } else if (FindNodes(clip)) {
      // The new target has a record already: the two become one.
      std::vector<CharGraphNode> nodes(nv->Nodes(), nv->Nodes() + nv->size);
      RemoveNodes(nv->clip);
      MergeNodes(clip, nodes);
    } else {
      nv->clip = clip;
      nv->obj = clip;
      from->Release(this);
      clip->AddRef(this);
    }
    return;
  }
}

// ---- Frame events -----------------------------------------------------------------------------

void CharClip::AddFrameEvent(Symbol event, float frame) {
  mFrameEvents.push_back({event, frame});
  SortEvents();
}

void CharClip::SortEvents() {
  std::stable_sort(mFrameEvents.begin(), mFrameEvents.end(),
                   [](const FrameEvent& a, const FrameEvent& b) { return ClipBeatBefore(a.frame, b.frame); });
}

bool PropSync(CharClip::FrameEvent& e, DataNode& val, DataArray* path, int i, PropOp op) {
  // An inserted event starts empty at frame 0.
  if (i == path->Size()) return op == kPropSet;
  static const Symbol kFrame("frame"), kEvent("event");
  const Symbol field = Cvn::PathKey(path, i);
  if (field == kFrame) return PropSync(e.frame, val, path, i + 1, op);
  if (field == kEvent) return PropSync(e.event, val, path, i + 1, op);
  return false;
}

// ---- Groups -----------------------------------------------------------------------------------

std::vector<Cvn::Object*> CharClip::Groups() {
  std::vector<Cvn::Object*> groups;
  for (ObjRef* r : Refs()) {
    Cvn::Object* owner = r ? r->RefOwner() : nullptr;
    if (dynamic_cast<CharClipGroup*>(owner)) groups.push_back(owner);
  }
  return groups;
}

int CharClip::InGroups() { return int(Groups().size()); }

bool CharClip::InGroup(Cvn::Object* group) {
  for (ObjRef* r : Refs()) {
    if (r && group && r->RefOwner() == group) return true;
  }
  return false;
}

bool CharClip::SharesGroups(CharClip* clip) {
  for (Cvn::Object* g : Groups()) {
    if (dynamic_cast<CharClipGroup*>(g)->HasClip(clip)) return true;
  }
  return false;
}

void CharClip::MakeMRU() {
  std::vector<Cvn::Object*> groups = Groups();
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) dynamic_cast<CharClipGroup*>(*it)->MakeMRU(this);
}

void CharClip::LockAndDelete(CharClip** clips, int count, int keep) {
  if (!clips || count <= 0) return;
  int n = std::min(count, keep);
  int unlocked = count;
  // Clips locked before count against keep; the unlocked ones end up first.
  for (int i = 0; i < unlocked;) {
    CharClip* c = clips[i];
    if (c && (c->mPlayFlags & kPlayLocked)) {
      std::swap(clips[i], clips[unlocked - 1]);
      unlocked--;
      n--;
    } else {
      i++;
    }
  }
  for (; n > 0 && unlocked > 0; unlocked--) {
    if (CharClip* c = clips[unlocked - 1]) {
      c->SetPlayFlags(c->mPlayFlags | kPlayLocked);
      n--;
    }
  }
  // A clip the array lists twice is deleted once.
  std::vector<CharClip*> deleted;
  for (int i = unlocked - 1; i >= 0; i--) {
    CharClip* c = clips[i];
    if (!c || std::find(deleted.begin(), deleted.end(), c) != deleted.end()) continue;
    deleted.push_back(c);
    delete c;
  }
}

// ---- Saved form -------------------------------------------------------------------------------

void CharClip::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  s << mStartBeat << mEndBeat << mBeatsPerSec << int32_t(mFlags) << int32_t(mPlayFlags) << mBlendWidth << mRange;
  s << mRelative << int32_t(mTypeVersion) << mDoNotCompress;
  s << int32_t(NodesSize()) << int32_t(NumNodeVectors());
  for (int off = 0; off < mNodeBytes;) {
    const NodeVector* nv = reinterpret_cast<const NodeVector*>(mNodes + off);
    s << nv->clip->Name() << nv->size;
    for (int i = 0; i < nv->size; i++) s << nv->Nodes()[i].curBeat << nv->Nodes()[i].nextBeat;
    off += nv->Bytes();
  }
  s << int32_t(mFrameEvents.size());
  for (const FrameEvent& e : mFrameEvents) s << e.event << e.frame;
}

// Records are read as they arrive and kept only for targets found in the clip's directory;
// what the stored size says is checked against what was read.
void CharClip::LoadNodes(BinStream& s, int rev) {
  ClearAllNodes();
  int32_t storedBytes = 0, records = 0;
  if (rev >= 8) s >> storedBytes;
  s >> records;
  int64_t readBytes = 0;
  for (int32_t r = 0; r < records && !s.Fail(); r++) {
    char name[256];
    name[0] = 0;
    s.ReadString(name, sizeof(name));
    int32_t n = 0;
    s >> n;
    if (n < 0) {
      SceneDamage(s, MakeString("%s: a transition record of %d nodes", Cvn::PathName(this), n));
      return;
    }
    std::vector<CharGraphNode> nodes;
    for (int32_t k = 0; k < n && !s.Fail(); k++) {
      CharGraphNode node;
      s >> node.curBeat >> node.nextBeat;
      nodes.push_back(node);
    }
    readBytes += kClipHeadBytes + int64_t(nodes.size()) * kClipNodeBytes;
    if (s.Fail()) return;
    Cvn::Object* o = name[0] && Dir() ? Dir()->FindObject(name, false) : nullptr;
    if (CharClip* target = dynamic_cast<CharClip*>(o)) MergeNodes(target, nodes);
  }
  if (rev >= 8 && !s.Fail() && readBytes != storedBytes) {
    TheDebug.Notify(kNoticeChar, "%s: its transitions take %d bytes, not the %d stored; the records read are kept",
                    Cvn::PathName(this), int(readBytes), int(storedBytes));
  }
}

void CharClip::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  if (rev > kRev) {
    SceneDamage(s, MakeString("%s: clip revision %d is not one this program reads (0 to %d)", Cvn::PathName(this), rev, kRev));
    return;
  }
  Cvn::Object::Load(s);
  int32_t flags = 0, playFlags = 0;
  s >> mStartBeat >> mEndBeat >> mBeatsPerSec >> flags >> playFlags >> mBlendWidth;
  mFlags = flags;
  mPlayFlags = playFlags;
  if (rev > 3) s >> mRange;
  if (rev > 5) {
    char name[128];
    mRelative = dynamic_cast<CharClip*>(ReadObjRefName(s, this, name));
  } else if (rev == 5) {
    bool self = false;
    s >> self;
    mRelative = self ? this : nullptr;
  } else {
    mRelative = nullptr;
  }
  if (rev == 9 || rev == 10) {
    uint8_t unused = 0;
    s >> unused;
  }
  int32_t storedVersion = mTypeVersion;
  if (rev > 9) s >> storedVersion;
  if (rev > 11) s >> mDoNotCompress;
  LoadNodes(s, rev);
  if (rev < 3) {
    int32_t n = 0;
    s >> n;
    for (int32_t k = 0; k < n && !s.Fail(); k++) {
      String unused;
      s >> unused;
    }
  }
  mFrameEvents.clear();
  if (rev > 6) {
    int32_t n = 0;
    s >> n;
    for (int32_t k = 0; k < n && !s.Fail(); k++) {
      FrameEvent e;
      s >> e.event >> e.frame;
      if (!s.Fail()) mFrameEvents.push_back(e);
    }
    // Kept in frame order, as the drivers fire them.
    SortEvents();
  } else {
    String enter, exit;
    int32_t n = 0;
    s >> enter >> exit >> n;
    for (int32_t k = 0; k < n && !s.Fail(); k++) {
      int32_t unusedInt = 0;
      String unusedText;
      s >> unusedInt >> unusedText;
    }
  }
  mDirty = false;
  mTypeVersion = storedVersion;
  const int version = TypeVersion();
  if (version != mTypeVersion) {
    mTypeVersion = version;
    mDirty = true;
  }
}

void CharClip::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharClip* c = dynamic_cast<const CharClip*>(from);
  if (!c) return;
  mStartBeat = c->mStartBeat;
  mEndBeat = c->mEndBeat;
  mBeatsPerSec = c->mBeatsPerSec;
  if (type != kCopyContentOnly) {
    mFlags = c->mFlags;
    mPlayFlags = c->mPlayFlags;
    mBlendWidth = c->mBlendWidth;
    mRange = c->mRange;
    mRelative = c->mRelative.Ptr();
    mFrameEvents = c->mFrameEvents;
    mDoNotCompress = c->mDoNotCompress;
  }
  mDirty = true;
}

// ---- Messages and properties ------------------------------------------------------------------

DataNode CharClip::OnGroups(DataArray* msg) {
  std::vector<Cvn::Object*> groups = Groups();
  DataArrayPtr list;
  list->Resize(int(groups.size()));
  for (size_t i = 0; i < groups.size(); i++) list->Node(int(i)) = DataNode(groups[i]);
  return DataNode(list);
}

DataNode CharClip::OnHasGroup(DataArray* msg) {
  const char* name = msg->Str(2);
  for (Cvn::Object* g : Groups()) {
    if (g->Name() && std::strcmp(g->Name(), name) == 0) return DataNode(1);
  }
  return DataNode(0);
}

BEGIN_HANDLERS(CharClip)
  HANDLE_EXPR(in_groups, InGroups())
  HANDLE(groups, OnGroups)
  HANDLE_EXPR(shares_groups, SharesGroups(_msg->Obj<CharClip>(2)) ? 1 : 0)
  HANDLE(has_group, OnHasGroup)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharClip)
  SYNC_PROP_SET(start_beat, mStartBeat, SetStart(_val.Float()))
  SYNC_PROP_SET(end_beat, mEndBeat, SetEnd(_val.Float()))
  SYNC_PROP_SET(length, LengthBeats(), (void)0)
  SYNC_PROP_SET(beats_per_sec, mBeatsPerSec, SetBeatsPerSec(_val.Float()))
  SYNC_PROP_SET(samples_per_beat, SamplesPerBeat(), (void)0)
  SYNC_PROP_SET(length_seconds, LengthSeconds(), (void)0)
  SYNC_PROP_SET(blend_width, mBlendWidth, SetBlendWidth(_val.Float()))
  SYNC_PROP_SET(flags, mFlags, SetFlags(_val.Int()))
  SYNC_PROP_SET(default_blend, mPlayFlags & kPlayBlendMask, SetDefaultBlend(_val.Int()))
  SYNC_PROP_SET(default_loop, mPlayFlags & kPlayLoopMask, SetDefaultLoop(_val.Int()))
  SYNC_PROP_SET(beat_align, mPlayFlags & kPlayBeatAlignMask, SetBeatAlignMode(_val.Int()))
  SYNC_PROP(range, mRange)
  SYNC_PROP_SET(relative, static_cast<Cvn::Object*>(mRelative.Ptr()), SetRelative(_val.Obj<CharClip>()))
  SYNC_PROP_MODIFY(events, mFrameEvents, SortEvents())
  SYNC_PROP_SET(nodes_size, NodesSize(), (void)0)
  SYNC_PROP_SET(dirty, mDirty ? 1 : 0, (void)0)
  SYNC_PROP_SET(size, AllocSize(), (void)0)
  SYNC_PROP_SET(do_not_compress, mDoNotCompress ? 1 : 0, mDoNotCompress = _val.Int() != 0)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
