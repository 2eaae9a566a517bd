// PropKeys: the value lookups of each key type and interpolation code, the routing of tracks
// past SetProperty (transforms, events, handlers, macros), keys taken from the target, and the
// track's stored record at every revision.
#include "render/PropKeys.h"

#include <cmath>
#include <cstring>

#include "math/Rot.h"
#include "math/Spline.h"
#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/DataContext.h"
#include "script/DataBinary.h"
#include "script/Dir.h"
#include "script/PropSync.h"

// Evaluates keyframe tracks and applies them to their targets. For a frame, each key class looks
// up the keys around it, picks or blends a value by the interpolation code, and sends it to a
// property, the local transform or a handler message. That route rests on mPropExceptionID,
// decided again whenever path, target or handler changes. mLastKeyFrameIndex carries over between
// frames, so most step tracks write only when the shown key changes. Two statics steer reading:
// sRev must hold the stored revision before a record is loaded, and sOwner the animation while
// object keys are made.
Cvn::Object* ObjectStage::sOwner = nullptr;
int PropKeys::sRev = 0;

// ---- Object keys ------------------------------------------------------------------------------

BinStream& operator<<(BinStream& s, const ObjectStage& o) {
  Cvn::Object* obj = o.Ptr();
  ObjectDir* dir = obj ? obj->Dir() : nullptr;
  // Both strings go out even for a null object, since a reader at revision 9 or later takes two
  // strings per key and would lose its place otherwise.
  s << (dir ? dir->Name() : "") << (obj ? obj->Name() : "");
  return s;
}

BinStream& operator>>(BinStream& s, ObjectStage& o) {
  char name[128];
  Cvn::Object* owner = ObjectStage::sOwner;
  ObjectDir* ownerDir = owner ? owner->Dir() : nullptr;
  ObjectDir* dir = nullptr;
  // Older records hold one string per key, the object's name. Reading a directory name there would
  // swallow that name and shift everything after it.
  if (PropKeys::PropKeysRev() >= 9) {
    s.ReadString(name, sizeof(name));
    if (ownerDir && name[0]) dir = dynamic_cast<ObjectDir*>(ownerDir->FindObject(name, false));
  }
  s.ReadString(name, sizeof(name));
  // The owner's directory serves when the stored directory name was absent, empty, not found or
  // not a directory.
  if (!dir) dir = ownerDir;
  // No directory to search, an empty name or a failed read all give null, so a partly filled
  // buffer is not looked up.
  o = dir && name[0] && !s.Fail() ? dir->FindObject(name, false) : nullptr;
  return s;
}

TextStream& operator<<(TextStream& s, const ObjectStage& o) {
  s << (o.Ptr() ? o.Ptr()->Name() : "<null>");
  return s;
}

void Interp(const ObjectStage& a, const ObjectStage& b, float r, Cvn::Object*& out) {
  out = r >= 1.0f ? b.Ptr() : a.Ptr();
}

ObjKeys& ObjKeys::operator=(const ObjKeys& from) {
  // Without this test clear() would empty the source before the loop read it.
  if (this == &from) return *this;
  clear();
  ObjectStageOwner owner(mOwner);
  // Each reference is made anew from the bare pointer while sOwner is this list's owner, so the
  // copies belong to this animation and not to the source's.
  for (const Key<ObjectStage>& k : from) push_back(Key<ObjectStage>{ObjectStage(k.value.Ptr()), k.frame});
  return *this;
}

int ObjKeys::Add(Cvn::Object* obj, float frame, bool unique) {
  // The scope must open before ObjectStage(obj) is built, because its constructor takes the owner
  // from sOwner.
  ObjectStageOwner owner(mOwner);
  return Keys::Add(ObjectStage(obj), frame, unique);
}

BinStream& operator>>(BinStream& s, ObjKeys& k) {
  // Reading makes ObjectStage values and resolves their names from sOwner's directory, so the
  // list's owner has to be in place for the whole read.
  ObjectStageOwner owner(k.Owner());
  return s >> static_cast<Keys<ObjectStage, Cvn::Object*>&>(k);
}

// ---- PropKeys ---------------------------------------------------------------------------------

PropKeys::PropKeys(Cvn::Object* owner, Cvn::Object* target)
    : mTarget(owner, target),
      mProp(nullptr),
      mKeysType(kFloat),
      mInterpolation(kLinear),
      mPropExceptionID(kNoException),
      mTrans(nullptr),
      mLastKeyFrameIndex(-1) {}

PropKeys::~PropKeys() {
  if (mProp) mProp->Release();
}

void PropKeys::SetProp(const DataNode& path) {
  if (path.Type() == kDataArray) {
    // Cloned before the old path is released, so a node holding the track's own path can be passed
    // in. A node that is not an array leaves the path as it was.
    DataArray* copy = path.LiteralArray()->Clone(true, false);
    if (mProp) mProp->Release();
    mProp = copy;
  }
  SetPropExceptionID();
}

void PropKeys::SetTarget(Cvn::Object* target) {
  if (target == mTarget.Ptr()) return;
  if (mProp) {
    // Judged with the exception id of the old target, so this has to come before the new target is
    // stored. Handler and macro tracks are outside the range: they keep the path only if the new
    // target has the property. A track that loses its path is no longer Ready(), and its SetFrame
    // does nothing.
    bool keep = target && (GetPropertyVal(target, mProp, false) ||
                           (mPropExceptionID >= kTransQuat && mPropExceptionID <= kDirEvent));
    if (!keep) {
      mProp->Release();
      mProp = nullptr;
    }
  }
  mTarget = target;
  SetPropExceptionID();
}

void PropKeys::SetInterpHandler(Symbol handler) {
  mInterpHandler = handler;
  SetPropExceptionID();
}

int PropKeys::PropExceptionID(Cvn::Object* target, DataArray* path) {
  // Longer paths stay ordinary properties: a two-element path starting with position does not make
  // a transform track.
  if (!target || !path || path->Size() != 1) return kNoException;
  // The path as compact script text: only a one-element path of plain text can match.
  const DataNode& n = path->Node(0);
  // A node that is neither symbol nor string becomes empty text, which matches none of the names
  // below.
  const char* text = n.Type() == kDataSymbol ? n.LiteralSym().Str() : n.Type() == kDataString ? n.LiteralStr() : "";
  if (dynamic_cast<RndTransformable*>(target)) {
    if (!std::strcmp(text, "rotation")) return kTransQuat;
    if (!std::strcmp(text, "scale")) return kTransScale;
    if (!std::strcmp(text, "position")) return kTransPos;
  }
  // Reached by transformables too when no transform name matched, so a target that is both
  // transformable and directory can still have an event track.
  if (dynamic_cast<ObjectDir*>(target) && !std::strcmp(text, "event")) return kDirEvent;
  return kNoException;
}

void PropKeys::SetPropExceptionID() {
  // A handler outranks every other route. kMacro is kept as it stands because neither target nor
  // path reveals it; the other ids are worked out afresh.
  if (!mInterpHandler.Null()) {
    mPropExceptionID = kHandleInterp;
  } else if (mPropExceptionID != kMacro) {
    mPropExceptionID = PropExceptionID(mTarget.Ptr(), mProp);
    if (mPropExceptionID >= kTransQuat && mPropExceptionID <= kTransPos) Trans();
  }
}

RndTransformable* PropKeys::Trans() {
  mTrans = dynamic_cast<RndTransformable*>(mTarget.Ptr());
  return mTrans;
}

void PropKeys::SendInterpHandler(const DataNode& prev, const DataNode& next, float r) {
  // One message for every track, refilled before each send.
  static Message sInterpMessage(Symbol(), 0, 0, 0);
  // Node 1 is the message's type, built empty above, so each track puts its own handler there
  // before sending.
  sInterpMessage->Node(1) = mInterpHandler;
  sInterpMessage.Arg(0) = prev;
  sInterpMessage.Arg(1) = next;
  sInterpMessage.Arg(2) = DataNode(r);
  mTarget->Handle(sInterpMessage, true);
  // The static message outlives the call, so both value slots go back to 0 and do not hold on to
  // the last track's values.
  sInterpMessage.Arg(0) = DataNode(0);
  sInterpMessage.Arg(1) = DataNode(0);
}

// Finds the first key within the tolerance, or inserts a default one, then overwrites it through
// SetToCurrentVal. With keys at 0 and 10, frame 10.00005 reuses key 1, while 10.01 adds a key. If
// the target yields no value, a new key keeps its type's default.
int PropKeys::SetKey(float frame) {
  if (!Ready()) return -1;
  const int n = NumKeys();
  int i = 0;
  for (; i < n; i++) {
    float f;
    if (FrameFromIndex(i, f) && std::fabs(frame - f) < 0.0001f) break;
  }
  if (i == n) i = InsertDefaultKey(frame);
  SetToCurrentVal(i);
  return i;
}

// Target, path and keys type stay this track's own. PropKeysOf::Copy calls this first and then
// deals with the keys.
void PropKeys::Copy(const PropKeys* from) {
  mInterpolation = from->mInterpolation;
  mInterpHandler = from->mInterpHandler;
  mPropExceptionID = from->mPropExceptionID;
}

void PropKeys::Save(BinStream& s) {
  // Load reads these fields in this same order, so a change here needs a new revision and a
  // matching branch there.
  s << uint32_t(mKeysType) << (mTarget ? mTarget->Name() : "") << static_cast<const DataArray*>(mProp)
    << uint32_t(mInterpolation) << mInterpHandler << uint32_t(mPropExceptionID);
  SaveKeys(s);
}

void PropKeys::Load(BinStream& s) {
  const int rev = sRev;
  // The class was chosen by the copy of the type before the record.
  uint32_t type = 0;
  // Read only to move the stream past it; mKeysType is not changed.
  s >> type;
  char name[128];
  s.ReadString(name, sizeof(name));
  ObjectDir* dir = mTarget.Owner() ? mTarget.Owner()->Dir() : nullptr;
  // Assigned directly and not through SetTarget, which would test the track's old path against the
  // new target; the path that belongs to it is read next.
  mTarget = dir && name[0] && !s.Fail() ? dir->FindObject(name, false) : nullptr;
  DataArray* path = nullptr;
  s >> path;
  if (mProp) mProp->Release();
  mProp = path;
  // Used for records before revision 8, which store no code. Symbol tracks get kLinear here, so
  // they write at every SetFrame.
  int interp = mKeysType == kObject || mKeysType == kBool ? kStep : kLinear;
  if (rev >= 8) {
    uint32_t i = 0;
    s >> i;
    interp = int(i);
  }
  // Before revision 11 code 4 named a macro track.
  if (rev < 11 && interp == kEase) {
    mPropExceptionID = kMacro;
    mInterpolation = kStep;
  } else {
    mInterpolation = interp;
  }
  if (rev >= 10) {
    Symbol handler;
    s >> handler;
    if (!handler.Null()) SetInterpHandler(handler);
  }
  if (rev >= 11) {
    uint32_t id = 0;
    s >> id;
    mPropExceptionID = int(id);
  }
  // Runs after target, path and handler are known. Of the id just read only kMacro can survive,
  // and only without a handler; any other value is replaced by what the track itself implies.
  SetPropExceptionID();
  if (!s.Fail()) LoadKeys(s);
}

void PropKeys::Print() {
  TheDebug << "      target: " << (mTarget ? mTarget->Name() : "<null>") << "\n";
  TheDebug << "      property: " << static_cast<const DataArray*>(mProp) << "\n";
  TheDebug << "      interpolation: " << int32_t(mInterpolation) << "\n";
  PrintKeys();
}

template <class List>
void PropKeysOf<List>::PrintKeys() {
  for (const auto& k : *this) TheDebug << "      " << k.frame << " -> " << k.value << "\n";
}
// PrintKeys is declared in the header but defined here, so these instantiations give other source
// files something to link against. A new list type needs its own line.
template class PropKeysOf<Keys<float, float>>;
template class PropKeysOf<Keys<Cvn::Color, Cvn::Color>>;
template class PropKeysOf<ObjKeys>;
template class PropKeysOf<Keys<bool, bool>>;
template class PropKeysOf<Keys<Cvn::Quat, Cvn::Quat>>;
template class PropKeysOf<Keys<Vector3, Vector3>>;
template class PropKeysOf<Keys<Symbol, Symbol>>;

// The caller owns the result. The constructor sets mKeysType to kFloat whichever class is made, so
// the caller must follow with SetKeysType: Save, Load and Copy go by that field.
PropKeys* NewPropKeys(int type, Cvn::Object* owner, Cvn::Object* target) {
  switch (type) {
    case PropKeys::kFloat: return new FloatKeys(owner, target);
    case PropKeys::kColor: return new ColorKeys(owner, target);
    case PropKeys::kObject: return new ObjectKeys(owner, target);
    case PropKeys::kBool: return new BoolKeys(owner, target);
    case PropKeys::kQuat: return new QuatKeys(owner, target);
    case PropKeys::kVector3: return new Vector3Keys(owner, target);
    case PropKeys::kSymbol: return new SymbolKeys(owner, target);
    default: return nullptr;
  }
}

namespace {
// y-led orthonormal basis of m (a zero row stays zero).
void Orthonormal(Cvn::Matrix3& m) { MakeRotMatrix(m.y, m.z, m); }

// 3r² − 2r³.
float Ease(float r) { return r * r * (3 - 2 * r); }

// The node holds its own reference to the array, so releasing the creator's leaves the node as
// sole holder.
DataNode NewArrayNode(std::initializer_list<float> values) {
  DataArray* a = new DataArray(int(values.size()));
  int i = 0;
  for (float v : values) a->Node(i++) = DataNode(v);
  DataNode n(a, kDataArray);
  a->Release();
  return n;
}
}  // namespace

// ---- Floats -----------------------------------------------------------------------------------

float FloatKeys::FloatAt(float frame, int& index) {
  const Key<float>* p;
  const Key<float>* q;
  float r;
  int i = Lookup(frame, p, q, r);
  switch (mInterpolation) {
    case kStep:
      index = i;
      return p ? p->value : 0.0f;
    case kLinear:
      return p ? p->value + r * (q->value - p->value) : 0.0f;
    case kSpline: {
      const int n = int(size());
      // The curve needs at least three keys and a frame inside their range. Otherwise the spline
      // falls back to the straight line that kLinear uses.
      if (n <= 2 || frame < front().frame || frame > back().frame) {
        index = i;
        return p ? p->value + r * (q->value - p->value) : 0.0f;
      }
      const Key<float>* k = data();
      int lo = 0, hi = n - 1;
      // Halves the range until lo and hi are neighbours around the frame. An exact hit on an inner
      // key returns its value at once and leaves index as the caller set it.
      while (hi > lo + 1) {
        int mid = (lo + hi) / 2;
        if (frame == k[mid].frame) return k[mid].value;
        if (frame > k[mid].frame) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      float span = k[hi].frame - k[lo].frame;
      // Two keys on one frame give a zero span; t is then 0 instead of a division by zero.
      float t = span == 0 ? 0 : (frame - k[lo].frame) / span;
      // At either end the missing outer neighbour is replaced by the end key itself.
      float p0 = k[lo > 0 ? lo - 1 : lo].value, p1 = k[lo].value, p2 = k[hi].value;
      float p3 = k[hi < n - 1 ? hi + 1 : hi].value;
      index = hi;
      // Catmull-Rom curve: t 0 gives p1 and t 1 gives p2, so it passes through the keys. With
      // values 0, 10, 20 at frames 0, 10, 20, frame 5 has p0 = p1 = 0, p2 = 10, p3 = 20 and t 0.5,
      // giving 4.375 where a line gives 5.
      return 0.5f * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                     (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
    }
    case kEase:
      index = i;
      // The eased fraction starts and ends flat: r 0.25 becomes 0.15625, so a move from 0 to 8
      // stands at 1.25 there instead of 2.
      return p ? p->value + Ease(r) * (q->value - p->value) : 0.0f;
    default:
      return 0.0f;
  }
}

void FloatKeys::SetFrame(float frame, float blend) {
  if (!Ready() || empty()) return;
  int index = 0;
  float v = FloatAt(frame, index);
  // Written at every call, even for step tracks, unlike the object, bool and symbol tracks below.
  mTarget->SetProperty(mProp, DataNode(v));
  mLastKeyFrameIndex = index;
}

void FloatKeys::SetToCurrentVal(int i) {
  if (!Ready()) return;
  // A property that cannot be found leaves the key's value unchanged.
  if (const DataNode* v = mTarget->Property(mProp, true)) (*this)[i].value = v->Float();
}

// ---- Colours ----------------------------------------------------------------------------------

Cvn::Color ColorKeys::ColorAt(float frame, int& index) {
  const Key<Cvn::Color>* p;
  const Key<Cvn::Color>* q;
  float r;
  int i = Lookup(frame, p, q, r);
  switch (mInterpolation) {
    case kStep:
      index = i;
      return p ? p->value : Cvn::Color(0, 0, 0, 1);
    case kLinear: {
      index = i;
      if (!p) return Cvn::Color(0, 0, 0, 1);
      Cvn::Color c;
      Interp(p->value, q->value, r, c);
      return c;
    }
    default:
      return Cvn::Color(0, 0, 0, 1);
  }
}

void ColorKeys::SetFrame(float frame, float blend) {
  if (!Ready() || empty()) return;
  int index = 0;
  Cvn::Color c = ColorAt(frame, index);
  mTarget->SetProperty(mProp, DataNode(PackColor(c)));
  mLastKeyFrameIndex = index;
}

void ColorKeys::SetToCurrentVal(int i) {
  if (!Ready()) return;
  if (const DataNode* v = mTarget->Property(mProp, true)) (*this)[i].value = UnpackColor(v->Int());
}

namespace {
// A step track's value at frame comes from one key: the one before the frame between two keys,
// the one hit exactly, the nearer end outside the range. Its index tells a step track when to
// write: a frame landing exactly on the next key shows that key's value, though Lookup answers
// the same index for it as for the frames before it.
template <class K>
int ShownKeyIndex(const K& keys, float frame) {
  const typename K::KeyType* p;
  const typename K::KeyType* q;
  float r;
  keys.Lookup(frame, p, q, r);
  if (!p) return -1;
  // Subtracting data() turns the chosen key back into its index. With keys at 0 and 10, frame 4
  // has r 0.4 and gives 0; landing on 10 with r 1 gives 1.
  return int((r < 1.0f ? p : q) - keys.data());
}
}  // namespace

// ---- Objects ----------------------------------------------------------------------------------

Cvn::Object* ObjectKeys::ObjectAt(float frame, int& index) {
  Cvn::Object* out = nullptr;
  index = AtFrame(frame, out);
  return out;
}

void ObjectKeys::SetFrame(float frame, float blend) {
  if (!Ready() || empty()) return;
  int index = 0;
  if (mPropExceptionID == kDirEvent) {
    // The animation fires the triggers; the keys write nothing.
  } else if (mPropExceptionID == kHandleInterp) {
    const Key<ObjectStage>* p;
    const Key<ObjectStage>* q;
    float r;
    index = Lookup(frame, p, q, r);
    // p and q are read untested, relying on the empty() return at the top.
    SendInterpHandler(DataNode(p->value.Ptr()), DataNode(q->value.Ptr()), r);
  } else {
    Cvn::Object* obj = ObjectAt(frame, index);
    if (mInterpolation == kStep) index = ShownKeyIndex(*this, frame);
    // A step track writes once per shown key. With keys at 0, 10 and 20, frames 3 and 7 both show
    // key 0 and write once, and frame 10 writes key 1. In between, a value set by other code
    // stays. ResetLastKeyIndex forces the next write.
    if (mInterpolation != kStep || index != mLastKeyFrameIndex) mTarget->SetProperty(mProp, DataNode(obj));
  }
  mLastKeyFrameIndex = index;
}

void ObjectKeys::SetToCurrentVal(int i) {
  if (!Ready() || mPropExceptionID == kDirEvent) return;
  if (const DataNode* v = mTarget->Property(mProp, true)) (*this)[i].value = v->GetObj();
}

// ---- Bools ------------------------------------------------------------------------------------

bool BoolKeys::BoolAt(float frame, int& index) {
  const Key<bool>* p;
  const Key<bool>* q;
  float r;
  index = Lookup(frame, p, q, r);
  if (!p) return false;
  return r < 1.0f ? p->value : q->value;
}

void BoolKeys::SetFrame(float frame, float blend) {
  // Bool tracks have no special route: with a handler or any other exception id nothing is
  // applied.
  if (!Ready() || empty() || mPropExceptionID != kNoException) return;
  int index = 0;
  bool v = BoolAt(frame, index);
  if (mInterpolation == kStep) index = ShownKeyIndex(*this, frame);
  if (mInterpolation != kStep || index != mLastKeyFrameIndex) mTarget->SetProperty(mProp, DataNode(v ? 1 : 0));
  mLastKeyFrameIndex = index;
}

void BoolKeys::SetToCurrentVal(int i) {
  if (!Ready()) return;
  if (const DataNode* v = mTarget->Property(mProp, true)) (*this)[i].value = v->Int() != 0;
}

// ---- Rotations --------------------------------------------------------------------------------

void QuatKeys::QuatAt(float frame, Cvn::Quat& out, int& index) {
  const Key<Cvn::Quat>* p;
  const Key<Cvn::Quat>* q;
  float r;
  index = Lookup(frame, p, q, r);
  // Without keys out is left as it came.
  if (!p) return;
  switch (mInterpolation) {
    case kStep: out = p->value; break;
    case kLinear: FastInterp(p->value, q->value, r, out); break;
    // Frames outside the keys extrapolate the end segments.
    case kSpline: QuatSpline(*this, frame, out); break;
    case kSlerp: Interp(p->value, q->value, r, out); break;
    default: break;
  }
}

void QuatKeys::SetFrame(float frame, float blend) {
  if (!Ready() || empty() || mPropExceptionID != kTransQuat) return;
  RndTransformable* t = Trans();
  int index = 0;
  if (t && mInterpolation >= kStep && mInterpolation <= kSlerp) {
    Cvn::Quat q;
    QuatAt(frame, q, index);
    Vector3 s;
    // The row lengths must be read before the matrix is replaced. The quaternion yields a pure
    // rotation, and without Scale putting the lengths back a scaled object would snap to unit
    // size.
    MakeScale(t->LocalXfm().m, s);
    Cvn::Matrix3 m;
    MakeRotMatrix(q, m);
    Scale(s, m, m);
    t->DirtyLocalXfm().m = m;
  }
  mLastKeyFrameIndex = index;
}

void QuatKeys::SetToCurrentVal(int i) {
  if (!Ready() || mPropExceptionID != kTransQuat) return;
  if (RndTransformable* t = Trans()) {
    Cvn::Matrix3 m = t->LocalXfm().m;
    // A quaternion holds rotation only, so the scale is taken out of a copy first; the target's
    // own matrix is not changed.
    Orthonormal(m);
    (*this)[i].value.Set(m);
  }
}

// ---- Vectors ----------------------------------------------------------------------------------

void Vector3Keys::Vector3At(float frame, Vector3& out, int& index) {
  const Key<Vector3>* p;
  const Key<Vector3>* q;
  float r;
  int i = Lookup(frame, p, q, r);
  if (!p) return;
  switch (mInterpolation) {
    case kStep:
      out = p->value;
      index = i;
      break;
    case kLinear:
      Interp(p->value, q->value, r, out);
      index = i;
      break;
    case kSpline:
      index = i;
      InterpVector(*this, true, frame, out, nullptr);
      break;
    case kEase:
      // Same blend as kLinear, with the fraction passed through Ease first.
      Interp(p->value, q->value, Ease(r), out);
      index = i;
      break;
    default:
      break;
  }
}

void Vector3Keys::SetFrame(float frame, float blend) {
  if (!Ready() || empty()) return;
  // A vector track on an ordinary property writes nothing, since only these two routes have code
  // here.
  if (mPropExceptionID != kTransScale && mPropExceptionID != kTransPos) return;
  RndTransformable* t = Trans();
  int index = 0;
  const int c = mInterpolation;
  // kSlerp is left out because Vector3At has no case for it and would leave v without a value.
  if (t && (c == kStep || c == kLinear || c == kSpline || c == kEase)) {
    Vector3 v;
    Vector3At(frame, v, index);
    if (mPropExceptionID == kTransScale) {
      Cvn::Matrix3 m = t->LocalXfm().m;
      // The old scale is stripped and the rotation rebuilt from its Euler angles before the key's
      // scale goes on, so scales replace each other and do not multiply: an old (2, 2, 2) and a
      // key of (3, 1, 1) give (3, 1, 1), not (6, 2, 2).
      Orthonormal(m);
      Vector3 euler;
      MakeEuler(m, euler);
      MakeRotMatrix(euler, m, false);
      Scale(v, m, m);
      t->DirtyLocalXfm().m = m;
    } else {
      t->DirtyLocalXfm().v = v;
    }
  }
  mLastKeyFrameIndex = index;
}

void Vector3Keys::SetToCurrentVal(int i) {
  if (!Ready()) return;
  // For any other route t is null and the key keeps its value.
  RndTransformable* t = mPropExceptionID == kTransScale || mPropExceptionID == kTransPos ? Trans() : nullptr;
  if (!t) return;
  if (mPropExceptionID == kTransScale) {
    MakeScale(t->LocalXfm().m, (*this)[i].value);
  } else {
    (*this)[i].value = t->LocalXfm().v;
  }
}

// ---- Symbols ----------------------------------------------------------------------------------

Symbol SymbolKeys::SymbolAt(float frame, int& index) {
  const Key<Symbol>* p;
  const Key<Symbol>* q;
  float r;
  index = Lookup(frame, p, q, r);
  if (!p) return Symbol();
  // Symbols cannot be blended, so the earlier key's holds until the fraction reaches 1.
  return r < 1.0f ? p->value : q->value;
}

void SymbolKeys::SetFrame(float frame, float blend) {
  if (!Ready() || empty()) return;
  int index = 0;
  if (mPropExceptionID == kHandleInterp) {
    const Key<Symbol>* p;
    const Key<Symbol>* q;
    float r;
    index = Lookup(frame, p, q, r);
    SendInterpHandler(DataNode(p->value), DataNode(q->value), r);
  } else if (mPropExceptionID == kMacro) {
    Symbol sym = SymbolAt(frame, index);
    if (mInterpolation == kStep) index = ShownKeyIndex(*this, frame);
    if (mInterpolation != kStep || index != mLastKeyFrameIndex) {
      // A step track looks the macro up only when the shown key changes, so a macro redefined
      // meanwhile takes effect at the next change. The index is stored below even when the lookup
      // fails, which limits the notice to once per shown key.
      DataArray* macro = DataGetMacro(sym);
      if (macro && macro->Size() > 0) {
        mTarget->SetProperty(mProp, DataNode(macro->Int(0)));
      } else {
        // Nothing is written: the property keeps the value it has.
        TheDebug.Notify(kNoticeAnim, "%s: the key names no macro '%s'", Cvn::PathName(mTarget.Owner()), sym);
      }
    }
  } else if (mInterpolation == kStep || mInterpolation == kLinear) {
    // Spline, slerp and ease codes do not get here and write nothing.
    Symbol sym = SymbolAt(frame, index);
    if (mInterpolation == kStep) index = ShownKeyIndex(*this, frame);
    // With kLinear the shown symbol is written again at every call, overriding values set from
    // elsewhere.
    if (mInterpolation == kLinear || index != mLastKeyFrameIndex) mTarget->SetProperty(mProp, DataNode(sym));
  }
  mLastKeyFrameIndex = index;
}

void SymbolKeys::SetToCurrentVal(int i) {
  if (!Ready()) return;
  if (mPropExceptionID == kMacro) {
    // The property holds the macro's integer, which does not tell the macro's name, so the key
    // repeats the symbol before it. Key 0 has none before it and stays as it is.
    if (i > 0) (*this)[i].value = (*this)[i - 1].value;
  } else if (const DataNode* v = mTarget->Property(mProp, true)) {
    (*this)[i].value = v->Sym();
  }
}

// ---- Values for scripts -----------------------------------------------------------------------

DataNode KeyValueNode(PropKeys* keys, int i) {
  // An index outside the keys gives integer 0, which a script cannot tell from a false bool key.
  if (i < 0 || i >= keys->NumKeys()) return DataNode(0);
  if (FloatKeys* k = keys->AsFloatKeys()) return DataNode((*k)[i].value);
  if (ColorKeys* k = keys->AsColorKeys()) return DataNode(PackColor((*k)[i].value));
  if (ObjectKeys* k = keys->AsObjectKeys()) return DataNode((*k)[i].value.Ptr());
  if (BoolKeys* k = keys->AsBoolKeys()) return DataNode((*k)[i].value ? 1 : 0);
  if (QuatKeys* k = keys->AsQuatKeys()) {
    const Cvn::Quat& q = (*k)[i].value;
    // The array is built for this call, so a script that changes it does not alter the key.
    return NewArrayNode({q.x, q.y, q.z, q.w});
  }
  if (Vector3Keys* k = keys->AsVector3Keys()) {
    const Vector3& v = (*k)[i].value;
    return NewArrayNode({v.x, v.y, v.z});
  }
  if (SymbolKeys* k = keys->AsSymbolKeys()) return DataNode((*k)[i].value);
  return DataNode(0);
}
