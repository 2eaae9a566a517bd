// RndPropAnim: the tracks, firing event keys, the editing and walking messages, the stored record
// at every revision.
#include "render/PropAnim.h"

#include <algorithm>
#include <cstring>

#include "platform/Debug.h"
#include "render/EventTrigger.h"
#include "script/DataBinary.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/String.h"

namespace {
const uint32_t kPropAnimRev = 11;

// "replace_keyframe" leaves its value here for the "foreach_keyframe" running it; one for all
// animations.
bool sReplaceKey = false;
DataNode sReplaceVal;

// Runs the message's elements from first on as commands.
void RunCommands(DataArray* msg, int first) {
  for (int i = first; i < msg->Size(); i++) msg->Evaluate(i);
}

// The value of a foreach_keyframe into key i; rotation and vector keys are never replaced.
void ReplaceKeyVal(PropKeys* k, int i, const DataNode& v) {
  // The track's class decides how v is read, so the value must suit the track.
  if (FloatKeys* f = k->AsFloatKeys()) {
    (*f)[i].value = v.Float();
  } else if (ColorKeys* c = k->AsColorKeys()) {
    Cvn::Color& key = (*c)[i].value;
    // Only red, green and blue come from the packed value; the key keeps its own alpha.
    Cvn::Color packed = UnpackColor(v.Int());
    key.Set(packed.r, packed.g, packed.b, key.a);
  } else if (ObjectKeys* o = k->AsObjectKeys()) {
    (*o)[i].value = v.GetObj();
  } else if (BoolKeys* b = k->AsBoolKeys()) {
    (*b)[i].value = v.Int() != 0;
  } else if (SymbolKeys* s = k->AsSymbolKeys()) {
    (*s)[i].value = v.Sym();
  }
}
}  // namespace

RndPropAnim::RndPropAnim() : mLastFrame(0.0f), mInSetFrame(false) {}

RndPropAnim::~RndPropAnim() { RemoveKeys(); }

// ---- Tracks -----------------------------------------------------------------------------------

PropKeys* RndPropAnim::AddKeys(Cvn::Object* target, DataArray* path, int type) {
  // A track already there is returned as it is, even when its type differs from the one asked for.
  // With a null target or path GetKeys finds nothing, so a new track is made each time; Load
  // relies on that.
  if (PropKeys* k = GetKeys(target, path)) return k;
  PropKeys* k = NewPropKeys(type, this, target);
  if (!k) return nullptr;
  k->SetKeysType(type);
  // Objects, flags and symbols have no values in between, so their tracks start out stepping from
  // key to key.
  if (type == PropKeys::kObject || type == PropKeys::kBool || type == PropKeys::kSymbol) {
    k->SetInterpolation(PropKeys::kStep);
  }
  if (path) k->SetProp(DataNode(path, kDataArray));
  mPropKeys.push_back(k);
  return k;
}

PropKeys* RndPropAnim::GetKeys(Cvn::Object* target, DataArray* path) {
  if (!target || !path) return nullptr;
  for (PropKeys* k : mPropKeys) {
    if (k->Target() == target && k->Prop() && PathCompare(k->Prop(), path)) return k;
  }
  return nullptr;
}

// Unlike GetKeys, a null path is a valid search here: it finds the first track without a path,
// whatever its target. With a path, a null target matches a track that has no target.
std::vector<PropKeys*>::iterator RndPropAnim::FindKeys(Cvn::Object* target, DataArray* path) {
  return std::find_if(mPropKeys.begin(), mPropKeys.end(), [&](PropKeys* k) {
    if (!path) return !k->Prop();
    return k->Target() == target && k->Prop() && PathCompare(k->Prop(), path);
  });
}

bool RndPropAnim::HasKeys(Cvn::Object* target, DataArray* path) { return FindKeys(target, path) != mPropKeys.end(); }

bool RndPropAnim::RemoveKeys(Cvn::Object* target, DataArray* path) {
  auto it = FindKeys(target, path);
  if (it == mPropKeys.end()) return false;
  PropKeys* k = *it;
  // The track leaves the list before it is deleted, so the list never holds a dead pointer.
  mPropKeys.erase(it);
  delete k;
  return true;
}

void RndPropAnim::RemoveKeys() {
  std::vector<PropKeys*> doomed;
  // The list is emptied first, so anything that looks at the tracks during the deletions finds
  // none.
  doomed.swap(mPropKeys);
  for (PropKeys* k : doomed) delete k;
}

bool RndPropAnim::ChangePropPath(Cvn::Object* target, DataArray* from, DataArray* to) {
  // An empty new path means the track has nothing left to drive, so it is removed; the answer is
  // then whether there was one.
  if (!to || to->Size() == 0) return RemoveKeys(target, from);
  auto it = FindKeys(target, from);
  if (it == mPropKeys.end()) return false;
  (*it)->SetProp(DataNode(to, kDataArray));
  return true;
}

void RndPropAnim::SetKey(Cvn::Object* target, DataArray* path, float frame) {
  if (PropKeys* k = GetKeys(target, path)) k->SetKey(frame);
}

void RndPropAnim::SetKeyVal(Cvn::Object* target, DataArray* path, float frame, const DataNode& value) {
  PropKeys* k = GetKeys(target, path);
  // No track is made here; AddKeys has to come first.
  if (!k) return;
  if (FloatKeys* f = k->AsFloatKeys()) {
    f->Add(value.Float(), frame, true);
  } else if (ColorKeys* c = k->AsColorKeys()) {
    c->Add(UnpackColor(value.Int()), frame, true);
  } else if (ObjectKeys* o = k->AsObjectKeys()) {
    o->Add(value.GetObj(), frame, true);
  } else if (BoolKeys* b = k->AsBoolKeys()) {
    b->Add(value.Int() != 0, frame, true);
  } else if (SymbolKeys* s = k->AsSymbolKeys()) {
    s->Add(value.Sym(), frame, true);
  } else if (DataArray* a = value.Evaluate().Type() == kDataArray ? value.Array() : nullptr;
             a && k->AsVector3Keys() && a->Size() >= 3) {
    k->AsVector3Keys()->Add(Vector3(a->Float(0), a->Float(1), a->Float(2)), frame, true);
  } else if (a && k->AsQuatKeys() && a->Size() >= 4) {
    // The name a, declared in the condition before, is still in scope in this branch. It is null
    // when the value is no array. Elements beyond those needed are ignored, so a vector track
    // takes the first three of a longer array.
    k->AsQuatKeys()->Add(Cvn::Quat(a->Float(0), a->Float(1), a->Float(2), a->Float(3)), frame, true);
  } else {
    // Reached when the value does not fit the track, such as a two-element array for a vector
    // track; no key is added.
    String pathText, valueText;
    pathText << static_cast<const DataArray*>(path);
    value.Print(valueText, false);
    TheDebug.Notify(kNoticeAnim, "%s: Unable to set key value pair for %s value is %s", Cvn::PathName(this),
                    pathText.c_str(), valueText.c_str());
  }
}

int RndPropAnim::InterpType(Cvn::Object* target, DataArray* path) {
  PropKeys* k = GetKeys(target, path);
  return k ? k->Interpolation() : 0;
}

Symbol RndPropAnim::InterpHandler(Cvn::Object* target, DataArray* path) {
  PropKeys* k = GetKeys(target, path);
  // The handler's name is given only while the track is in the mode that uses it; otherwise, and
  // without a track, the answer is a null symbol.
  return k && k->ExceptionID() == PropKeys::kHandleInterp ? k->InterpHandler() : Symbol();
}

void RndPropAnim::SetInterpHandler(Cvn::Object* target, DataArray* path, Symbol handler) {
  if (PropKeys* k = GetKeys(target, path)) k->SetInterpHandler(handler);
}

void RndPropAnim::Replace(Cvn::Object* from, Cvn::Object* to) {
  // The index moves on only when the track stays. Erasing track 1 of 3 slides track 2 into place
  // 1, which must be looked at next.
  for (size_t i = 0; i < mPropKeys.size();) {
    PropKeys* k = mPropKeys[i];
    if (k->Target() != from) {
      i++;
    } else if (!to) {
      // With no replacement the track goes along with its target.
      mPropKeys.erase(mPropKeys.begin() + long(i));
      delete k;
    } else {
      k->SetTarget(to);
      i++;
    }
  }
}

// ---- Frames -----------------------------------------------------------------------------------

void RndPropAnim::SetFrame(float frame, float blend) {
  // Writing a property or firing an event can lead back to SetFrame on this animation; the inner
  // call is ignored, which prevents endless recursion.
  if (mInSetFrame) return;
  mInSetFrame = true;
  RndAnimatable::SetFrame(frame, blend);
  // Walked by index with the size read anew each time, because event triggers may add or remove
  // tracks and so invalidate iterators.
  for (size_t i = 0; i < mPropKeys.size(); i++) {
    PropKeys* k = mPropKeys[i];
    if (k->ExceptionID() != PropKeys::kDirEvent) {
      k->SetFrame(frame, blend);
      continue;
    }
    // An event track writes nothing itself. What its triggers do may delete this animation.
    if (ObjectKeys* keys = k->AsObjectKeys()) {
      ObjPtr<RndPropAnim> self(nullptr, this);
      FireEvents(keys, frame);
      // The animation is gone, so neither mLastFrame nor mInSetFrame may be touched any more.
      if (!self) return;
    }
  }
  // Set only after the last track, so every event track measures its step from the same previous
  // frame.
  mLastFrame = frame;
  mInSetFrame = false;
}

void RndPropAnim::FireEvents(ObjectKeys* keys, float frame) {
  // Gathered before any fires: a firing may edit the keys.
  std::vector<ObjPtr<EventTrigger>> fire;
  for (const Key<ObjectStage>& k : *keys) {
    // Stopping here relies on the keys being in ascending order of frame.
    if (k.frame > frame) break;
    // Going back from 20 to 10 fires nothing, as no key is both at most 10 and at least 20.
    // Setting the same frame again fires nothing either.
    if (k.frame >= mLastFrame && mLastFrame != frame) {
      if (auto* t = dynamic_cast<EventTrigger*>(k.value.Ptr())) fire.emplace_back(nullptr, t);
    }
  }
  for (ObjPtr<EventTrigger>& t : fire) {
    // A trigger deleted by one fired before it reads as null here and is skipped.
    if (t) t->Trigger();
  }
}

float RndPropAnim::EndFrame() {
  // Starting from 0 means an animation without tracks ends at 0, and the result is never negative.
  float end = 0.0f;
  for (PropKeys* k : mPropKeys) end = std::max(end, k->EndFrame());
  return end;
}

void RndPropAnim::StartAnim() {
  for (PropKeys* k : mPropKeys) k->ResetLastKeyIndex();
}

void RndPropAnim::SetKey(float frame) {
  for (PropKeys* k : mPropKeys) k->SetKey(frame);
}

void RndPropAnim::Print() {
  for (size_t i = 0; i < mPropKeys.size(); i++) {
    TheDebug << "   Keys " << int32_t(i) << "\n";
    mPropKeys[i]->Print();
  }
}

// ---- Script walks -----------------------------------------------------------------------------

DataNode RndPropAnim::OnForeachTarget(DataArray* msg) {
  Symbol cls = msg->ForceSym(2);
  DataNode* var = msg->Var(3);
  // Taken first: the commands may edit the tracks.
  std::vector<ObjPtr<Cvn::Object>> targets;
  for (PropKeys* k : mPropKeys) {
    // A null class takes every track, even one without a target. An object with several tracks is
    // listed once for each of them.
    if (cls.Null() || (k->Target() && k->Target()->ClassName() == cls)) targets.emplace_back(nullptr, k->Target());
  }
  // The script's variable gets its old value back after the walk. From here on only locals and the
  // message are used, so the commands may even delete this animation.
  DataNode saved = *var;
  for (ObjPtr<Cvn::Object>& t : targets) {
    *var = DataNode(t.Ptr());
    RunCommands(msg, 4);
  }
  *var = std::move(saved);
  return DataNode(0);
}

DataNode RndPropAnim::OnForeachKeyframe(DataArray* msg) {
  PropKeys* k = GetKeys(msg->GetObj(2), msg->Array(3));
  if (!k) return DataNode(0);
  DataNode* frameVar = msg->Var(4);
  DataNode* valueVar = msg->Var(5);
  ObjPtr<RndPropAnim> self(nullptr, this);
  // The key count is read anew on each round, since the commands may add or remove keys of this
  // track.
  for (int i = 0; i < k->NumKeys(); i++) {
    float frame = 0;
    k->FrameFromIndex(i, frame);
    *frameVar = DataNode(frame);
    *valueVar = KeyValueNode(k, i);
    // Cleared before each key, so that a replacement left over from elsewhere is not written into
    // this one.
    sReplaceKey = false;
    RunCommands(msg, 6);
    // The commands may have removed the track, or the animation itself.
    if (!self || std::find(mPropKeys.begin(), mPropKeys.end(), k) == mPropKeys.end()) break;
    if (sReplaceKey) {
      sReplaceKey = false;
      // The commands may have removed keys, so index i is checked again before the write.
      if (i < k->NumKeys()) ReplaceKeyVal(k, i, sReplaceVal);
    }
  }
  return DataNode(0);
}

DataNode RndPropAnim::OnForallKeyframes(DataArray* msg) {
  struct Entry {
    ObjPtr<Cvn::Object> target;
    DataNode path;
    float frame;
    DataNode value;
  };
  // Everything is copied out before any command runs, so edits to the tracks do not disturb the
  // walk. A target deleted on the way is handed to the script as null.
  std::vector<Entry> entries;
  for (PropKeys* k : mPropKeys) {
    // A track without a path gives the script 0 in place of one.
    DataNode path = k->Prop() ? DataNode(k->Prop(), kDataArray) : DataNode(0);
    for (int i = 0; i < k->NumKeys(); i++) {
      float frame = 0;
      k->FrameFromIndex(i, frame);
      entries.push_back(Entry{ObjPtr<Cvn::Object>(nullptr, k->Target()), path, frame, KeyValueNode(k, i)});
    }
  }
  // Equal frames keep track order, then key order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
  DataNode* targetVar = msg->Var(2);
  DataNode* pathVar = msg->Var(3);
  DataNode* frameVar = msg->Var(4);
  DataNode* valueVar = msg->Var(5);
  for (Entry& e : entries) {
    *targetVar = DataNode(e.target.Ptr());
    *pathVar = e.path;
    *frameVar = DataNode(e.frame);
    *valueVar = e.value;
    RunCommands(msg, 6);
  }
  return DataNode(0);
}

DataNode RndPropAnim::OnReplaceKeyframe(DataArray* msg) {
  // Evaluated at once, while the loop's variables still hold this key. The write waits until the
  // key's commands are done, so the last of several replacements counts.
  sReplaceVal = msg->Evaluate(2);
  sReplaceKey = true;
  return DataNode(0);
}

// The replace_target message runs the same Replace as object deletion, so a null second object
// removes the tracks of the first.
BEGIN_HANDLERS(RndPropAnim)
  HANDLE_EXPR(remove_keys, RemoveKeys(_msg->GetObj(2), _msg->Array(3)) ? 1 : 0)
  HANDLE_EXPR(has_keys, HasKeys(_msg->GetObj(2), _msg->Array(3)) ? 1 : 0)
  HANDLE_ACTION(add_keys, AddKeys(_msg->GetObj(2), _msg->Array(3), _msg->Int(4)))
  HANDLE_ACTION(set_key, SetKey(_msg->GetObj(2), _msg->Array(3), _msg->Float(4)))
  HANDLE_ACTION(set_key_val, SetKeyVal(_msg->GetObj(2), _msg->Array(3), _msg->Float(4), _msg->Evaluate(5)))
  HANDLE_EXPR(interp_type, InterpType(_msg->GetObj(2), _msg->Array(3)))
  HANDLE_EXPR(interp_handler, InterpHandler(_msg->GetObj(2), _msg->Array(3)))
  HANDLE_ACTION(set_interp_handler, SetInterpHandler(_msg->GetObj(2), _msg->Array(3), _msg->Sym(4)))
  HANDLE_ACTION(replace_target, Replace(_msg->GetObj(2), _msg->GetObj(3)))
  HANDLE(foreach_target, OnForeachTarget)
  HANDLE(forall_keyframes, OnForallKeyframes)
  HANDLE(foreach_keyframe, OnForeachKeyframe)
  HANDLE_EXPR(change_prop_path, ChangePropPath(_msg->GetObj(2), _msg->Array(3), _msg->Array(4)) ? 1 : 0)
  HANDLE(replace_keyframe, OnReplaceKeyframe)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndPropAnim)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- Copy and the stored record ---------------------------------------------------------------

void RndPropAnim::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndAnimatable::Copy(from, type);
  // The last frame follows the copied one, so the next SetFrame does not fire events for a jump
  // from this object's old position.
  mLastFrame = GetFrame();
  RemoveKeys();
  const RndPropAnim* src = dynamic_cast<const RndPropAnim*>(from);
  // A source that is no RndPropAnim gives only its base parts.
  if (!src || src == this) return;
  for (PropKeys* k : src->mPropKeys) {
    // The track is made with the source's type first, so that Copy works between two tracks of the
    // same kind.
    if (PropKeys* mine = AddKeys(k->Target(), k->Prop(), k->KeysType())) mine->Copy(k);
  }
}

void RndPropAnim::Save(BinStream& s) {
  s << kPropAnimRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  s << uint32_t(mPropKeys.size());
  for (PropKeys* k : mPropKeys) {
    // The type goes before the track's own data because Load must know it to make the right kind
    // of track.
    s << uint32_t(k->KeysType());
    k->Save(s);
  }
}

void RndPropAnim::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > kPropAnimRev) rev = kPropAnimRev;
  // Set before any track is read, and to the capped revision.
  PropKeys::SetPropKeysRev(int(rev));
  Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  mLastFrame = GetFrame();
  // Loading replaces the tracks; it does not add to those already there.
  RemoveKeys();
  if (rev < 7) {
    LoadPre7(s, int(rev));
    return;
  }
  uint32_t count = 0;
  s >> count;
  // No allocation follows the count: tracks are read until it is used up or the stream fails.
  for (uint32_t i = 0; i < count && !s.Fail(); i++) {
    uint32_t type = 0;
    s >> type;
    if (s.Fail()) break;
    // Made without target and path, so each record gets a track of its own for Load to fill.
    PropKeys* k = AddKeys(nullptr, nullptr, int(type));
    if (!k) {
      TheDebug.Notify(kNoticeAnim, "%s: track %d has no keys type %d; the tracks after it are not read",
                      Cvn::PathName(this), int(i), int(type));
      // The length of a record of unknown type cannot be told, so the start of the next one cannot
      // be found.
      break;
    }
    k->Load(s);
  }
}

void RndPropAnim::LoadPre7(BinStream& s, int rev) {
  char shared[128] = "";
  // Revisions 0 and 1 store one target name for all tracks; from 2 on each track has its own.
  if (rev < 2) s.ReadString(shared, sizeof(shared));
  uint32_t count = 0;
  s >> count;
  for (uint32_t i = 0; i < count && !s.Fail(); i++) {
    char name[128];
    if (rev >= 2) {
      s.ReadString(name, sizeof(name));
    } else {
      // Both buffers hold 128 characters, so the copy fits.
      std::strcpy(name, shared);
    }
    DataArray* path = nullptr;
    if (rev < 1) {
      Symbol prop;
      s >> prop;
      // Revision 0 stores a bare property symbol; it becomes a path of one element, so the rest of
      // the loop handles both forms alike.
      path = new DataArray(1);
      path->Node(0) = DataNode(prop);
    } else {
      s >> path;
    }
    // Before revision 3 a record holds no type, and all its keys are floats.
    int type = PropKeys::kFloat;
    Keys<float, float> floats;
    Keys<Cvn::Color, Cvn::Color> colors;
    ObjKeys objects(this);
    Keys<bool, bool> bools;
    Keys<Cvn::Quat, Cvn::Quat> quats;
    if (rev < 3) {
      s >> floats;
    } else {
      uint32_t t = 0;
      // A record holds every list its revision knows, whatever its type, and all must be read to
      // reach the next record. Revision 3 has floats and colours, 4 adds objects, 5 flags and 6
      // rotations.
      s >> t >> floats >> colors;
      type = int(t);
      if (rev > 3) s >> objects;
      if (rev > 4) s >> bools;
      if (rev > 5) s >> quats;
    }
    // A record cut short by the end of the stream adds no track.
    if (!s.Fail()) {
      // A name that is empty or not found gives a null target; the track is kept all the same.
      Cvn::Object* target = Dir() && name[0] ? Dir()->FindObject(name, false) : nullptr;
      PropKeys* k = AddKeys(target, path, type);
      if (!k) {
        // Unlike in Load, the tracks after this one can still be read, because the whole record
        // has been consumed already.
        TheDebug.Notify(kNoticeAnim, "%s: track %d has no keys type %d; it is dropped", Cvn::PathName(this), int(i),
                        type);
      } else if (FloatKeys* f = k->AsFloatKeys()) {
        // Only the list that suits the track's class is taken; the others go with this round.
        f->KeyList() = floats;
      } else if (ColorKeys* c = k->AsColorKeys()) {
        c->KeyList() = colors;
      } else if (ObjectKeys* o = k->AsObjectKeys()) {
        o->KeyList() = objects;
      } else if (BoolKeys* b = k->AsBoolKeys()) {
        b->KeyList() = bools;
      } else if (QuatKeys* q = k->AsQuatKeys()) {
        q->KeyList() = quats;
      }
    }
    // Lets go of this function's hold on the path on every round, also when the record failed or
    // was dropped.
    if (path) path->Release();
  }
}
