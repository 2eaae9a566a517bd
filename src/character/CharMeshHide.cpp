// CharMeshHide: its start-up, the combination of flags over a directory, the saved form, the
// messages and properties.
#include "character/CharMeshHide.h"

#include <vector>

#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Hides drawables by comparing bit masks. The script function passes a directory to HideAll, which
// ORs the mFlags of the mesh hides found there into one word and hands it back to each of them
// through HideDraws, so a flag set on one object can hide drawables listed by another. Setting
// flags or editing the list shows nothing by itself; the change appears with the next HideAll or
// HideDraws call.
constexpr int kMeshHideRev = 1;

DataNode MeshHideFunc(DataArray* a) {
  if (a->Size() > 1) CharMeshHide::HideAll(dynamic_cast<ObjectDir*>(a->GetObj(1)));
  return DataNode(0);
}
}  // namespace

CharMeshHide::CharMeshHide() : mHides(this), mFlags(0) {}

void CharMeshHide::Init() {
  REGISTER_OBJ_FACTORY(CharMeshHide);
  DataRegisterFunc(Symbol("char_mesh_hide"), MeshHideFunc);
}

void CharMeshHide::HideAll(ObjectDir* dir) {
  if (!dir) return;
  std::vector<CharMeshHide*> hides;
  int flags = 0;
  for (ObjDirItr<CharMeshHide> it(dir, true); it; ++it) {
    hides.push_back(it);
    flags |= it->mFlags;
  }
  // The combined word is complete only after the whole walk, hence a second pass: applying flags
  // during the first would miss those of objects found later.
  for (CharMeshHide* h : hides) h->HideDraws(flags);
}

void CharMeshHide::HideDraws(int flags) {
  for (Hide& h : mHides) {
    // With an entry mask of 6, combined flags of 4 leave bit 4 in common and hide the drawable,
    // while flags of 1 leave none and show it. A mask of 0 shows it whatever the flags. Both
    // states are written, so clearing a flag brings the drawable back.
    if (h.mDraw) h.mDraw->SetShowing((flags & h.mFlags) == 0);
  }
}

void CharMeshHide::Save(BinStream& s) {
  s << int32_t(kMeshHideRev);
  Cvn::Object::Save(s);
  s << int32_t(mFlags) << int32_t(mHides.size());
  for (const Hide& h : mHides) s << h.mDraw << int32_t(h.mFlags);
}

void CharMeshHide::Load(BinStream& s) {
  int32_t rev = 0, flags = 0, count = 0;
  s >> rev;
  Cvn::Object::Load(s);
  s >> flags >> count;
  if (s.Fail()) return;
  // A negative count is reported and ends the load before mFlags and mHides are touched, so both
  // keep their earlier values.
  if (count < 0) {
    SceneDamage(s, MakeString("%s: %d hidden drawables", Cvn::PathName(this), int(count)));
    return;
  }
  mFlags = flags;
  mHides.clear();
  for (int i = 0; i < count && !s.Fail(); i++) {
    Hide h(this);
    char name[128];
    // A name that resolves to something other than a drawable gives null; the entry and its mask
    // are still kept, and HideDraws passes over it.
    h.mDraw = dynamic_cast<RndDrawable*>(ReadObjRefName(s, this, name));
    int32_t mask = 0;
    s >> mask;
    h.mFlags = mask;
    mHides.push_back(h);
  }
}

void CharMeshHide::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharMeshHide* m = dynamic_cast<const CharMeshHide*>(from);
  if (!m || m == this) return;
  mFlags = m->mFlags;
  mHides = m->mHides;
}

BEGIN_HANDLERS(CharMeshHide)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

bool PropSync(CharMeshHide::Hide& h, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  if (i + 1 != path->Size() || !ScalarOp(op)) return false;
  const Symbol key = Cvn::PathKey(path, i);
  static const Symbol kDraw("draw"), kFlags("flags");
  if (key == kDraw) {
    if (op == kPropGet) {
      val = DataNode(static_cast<Cvn::Object*>(h.mDraw.Ptr()));
    } else {
      h.mDraw = dynamic_cast<RndDrawable*>(val.GetObj());
    }
    return true;
  }
  if (key == kFlags) return PropSync(h.mFlags, val, path, i + 1, op);
  return false;
}

BEGIN_PROPSYNCS(CharMeshHide)
  SYNC_PROP(flags, mFlags)
  SYNC_PROP(hides, mHides)
END_PROPSYNCS
