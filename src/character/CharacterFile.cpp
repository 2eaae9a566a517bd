// Character's record in scene files: revision 15, every older revision back to the oldest
// layout (an inner revision, sets of levels of detail, levels that listed their drawables), and
// the conversions of old screen sizes and spheres.
#include <cstring>

#include "character/CharacterTest.h"
#include "character/Character.h"
#include "render/Env.h"
#include "render/Group.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
const int32_t kCharacterRev = 15;
}  // namespace

void Character::Save(BinStream& s) {
  s << kCharacterRev;
  RndDir::Save(s);
  // Saved inside another directory, the character's own file holds the rest.
  if (IsProxy()) return;
  s << int32_t(mLods.size());
  for (const Lod& lod : mLods) s << lod.screenSize << lod.group << lod.transGroup;
  s << mShadow << mSelfShadow << mSphereBase << mBounding << mFrozen << mForceLod;
  mTest->Save(s);
}

void Character::PreLoad(BinStream& s) {
  int32_t word = 0;
  s >> word;
  const int rev = word & 0xFFFF;
  if (rev > 1) {
    RndDir::PreLoad(s);
    if (rev < 7) SetRate(k1_fpb);
  } else {
    int32_t oldRev = 0;
    s >> oldRev;
    if (oldRev > 3) {
      RndTransformable::Load(s);
      RndDrawable::Load(s);
    }
    ObjectDir::PreLoad(s);
    PushRev(oldRev);
  }
  PushRev(rev);
}

void Character::LoadLod(BinStream& s, int rev, Lod& lod) {
  s >> lod.screenSize;
  if (rev < 6) lod.screenSize /= 0.75f;
  s >> lod.group;
  if (rev >= 14) s >> lod.transGroup;
}

void Character::LoadLodSets(BinStream& s, int rev, int oldRev) {
  int32_t sets = 0;
  s >> sets;
  std::vector<RndGroup*> made;
  for (int32_t set = 0; set < sets && !s.Fail(); set++) {
    int32_t count = 0;
    s >> count;
    for (int32_t k = 0; k < count && !s.Fail(); k++) {
      Lod lod(this);
      if (oldRev == 4 || oldRev == 5) {
        s >> lod.screenSize;
        lod.screenSize /= 0.75f;
        ObjPtrList<RndDrawable> draws(this);
        draws.Load(s, true);
        RndGroup* g = dynamic_cast<RndGroup*>(Cvn::Object::NewObject(RndGroup::StaticClassName()));
        if (g) {
          static int sTempGroup = 0;
          const char* name = nullptr;
          do {
            name = MakeString("group%x", sTempGroup++);
          } while (FindObject(name, false));
          g->SetName(name, this);
          for (RndDrawable* d : draws) g->AddObject(d);
          lod.group = g;
        }
        if (set == 0) made.push_back(g);
      } else {
        LoadLod(s, rev, lod);
      }
      if (set == 0 && !s.Fail()) mLods.push_back(lod);
    }
  }
  for (size_t i = 0; i < made.size() && i < mLods.size(); i++) {
    const char* name = MakeString("lod%d.grp", int(i));
    // A name taken by another object stays with it: taking it over would orphan that object.
    if (made[i] && !FindObject(name, false)) made[i]->SetName(name, this);
  }
}

void Character::ConvertScreenSizes(int rev) {
  // A file without a sphere gives nothing to scale by: its sizes are kept as they are.
  const float radius = GetSphere().radius;
  if (rev >= 8 || radius == 0) return;
  for (Lod& lod : mLods) lod.screenSize /= radius;
}

void Character::LoadOldLayout(BinStream& s, int oldRev) {
  ObjectDir::PostLoad(s);
  if (oldRev > 4) SetEnv(ReadObjRef<RndEnviron>(s, this));
  mLods.clear();
  if (oldRev > 3) LoadLodSets(s, 1, oldRev);
  if (oldRev > 6) mShadow = ReadObjRef<RndGroup>(s, this);
  ConvertScreenSizes(1);
}

void Character::PostLoad(BinStream& s) {
  const int rev = PopRev();
  if (rev <= 1) {
    LoadOldLayout(s, PopRev());
    return;
  }
  RndDir::PostLoad(s);
  if (rev < 4 || !IsProxy()) {
    mLods.clear();
    if (rev < 9) {
      LoadLodSets(s, rev, -1);
    } else {
      int32_t count = 0;
      s >> count;
      for (int32_t k = 0; k < count && !s.Fail(); k++) {
        Lod lod(this);
        LoadLod(s, rev, lod);
        if (!s.Fail()) mLods.push_back(lod);
      }
    }
    mShadow = ReadObjRef<RndGroup>(s, this);
    mSelfShadow = false;
    if (rev >= 3) s >> mSelfShadow;
    RndTransformable* base = nullptr;
    if (rev >= 5) base = ReadObjRef<RndTransformable>(s, this);
    mSphereBase = base ? base : this;
    mBounding = Sphere();
    if (rev >= 11) s >> mBounding;
    if (rev < 12 && mSphereBase.Ptr() == this && mBounding.radius == 0 && GetSphere().radius != 0) {
      Multiply(GetSphere().center, WorldXfm(), mBounding.center);
      mBounding.radius = GetSphere().radius;
    }
    if (rev >= 13) s >> mFrozen;
    if (rev >= 15) s >> mForceLod;
    if (rev >= 10) mTest->Load(s);
  }
  ConvertScreenSizes(rev);
}
