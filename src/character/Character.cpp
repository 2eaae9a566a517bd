// Character: its life (made, synced, entered, polled, exited), the poll order and shadow rebuilt
// on every sync, bone meshes of old files turned into transforms, teleports, the eyes' interests,
// copies, script messages and properties.
#include "character/Character.h"

#include <cctype>
#include <cstring>

#include "character/CharDriver.h"
#include "character/CharEyes.h"
#include "character/CharInterest.h"
#include "character/CharPollable.h"
#include "character/CharServoBone.h"
#include "character/CharUtl.h"
#include "character/CharWalk.h"
#include "character/CharacterTest.h"
#include "character/Waypoint.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/MeshDeform.h"
#include "script/ObjectUtl.h"
#include "script/PropSync.h"

namespace {
// The frame keeps the direction of its y axis: y normalised, x = y × z normalised, z = x × y.
void CharacterOrthonormal(Cvn::Matrix3& m) {
  // The order matters: x is built from the unit y, and z from both, so the old z only chooses the
  // side. With y (0,2,0) and z (0,1,1) the result is y (0,1,0), x (1,0,0), z (0,0,1). The two axes
  // must not be parallel, or x has no direction.
  Normalize(m.y, m.y);
  Normalize(Cross(m.y, m.z), m.x);
  m.z = Cross(m.x, m.y);
}

bool CharacterHasPrefix(const char* name, const char* prefix, bool anyCase) {
  for (; *prefix; name++, prefix++) {
    // A name shorter than the prefix cannot match.
    if (!*name) return false;
    char a = *name, b = *prefix;
    if (anyCase) {
      // tolower is undefined for negative values other than EOF, which a signed char can hold,
      // hence the cast through unsigned char.
      a = char(std::tolower(static_cast<unsigned char>(a)));
      b = char(std::tolower(static_cast<unsigned char>(b)));
    }
    if (a != b) return false;
  }
  return true;
}
}  // namespace

void Character::Init() { REGISTER_OBJ_FACTORY(Character); }

Character::Character()
    : mLods(this),
      mLastLod(0),
      mForceLod(0),
      mShadow(this),
      mDriver(this),
      mWalker(this),
      mSelfShadow(false),
      mDrawInPass2(true),
      mDrawInPass3(true),
      mSphereBase(this, this),
      mPollState(kCharCreated),
      mTest(new CharacterTest(this)),
      mFrozen(false),
      mDrawMode(kCharDrawAll),
      mTeleported(true) {}

Character::~Character() {
  // This comes first, while the shadow group is still set: the holders of shadow bones must point
  // back at the source bones before the shadow bones are deleted.
  UnhookShadow();
  delete mTest;
  mTest = nullptr;
  mSphereBase = nullptr;
  mShadow = nullptr;
  mLods.clear();
}

// ---- Life --------------------------------------------------------------------------------------

void Character::Enter() {
  mPollState = kCharEntered;
  // A level forced before entry does not survive it.
  mForceLod = -1;
  mFrozen = false;
  mLastLod = 0;
  mTeleported = true;
  RndDir::Enter();
  // What the parts change may have grown as they entered (a driver's bones take up the channels
  // of a clip set that arrived late): the look-ats and eyes must still poll after the driver.
  CharPollableSorter().Sort(PollList());
}

void Character::Exit() {
  mPollState = kCharExited;
  RndDir::Exit();
}

void Character::Poll() {
  // A frozen character also keeps its teleported flag, so a teleport made meanwhile is still
  // visible to its parts on the first poll after it is released.
  if (mFrozen) return;
  RndDir::Poll();
  // Cleared only after the parts have polled, so that each teleport or entry can be seen by them
  // for one poll.
  mTeleported = false;
  mPollState = kCharPolled;
}

void Character::RemoveDraw(Cvn::Object* o) {
  if (o) DrawList().RemoveFirst(o);
}

void Character::SyncObjects() {
  mPollState = kCharSynced;
  // Objects are replaced only once the file has loaded: the loader still holds those to come.
  DirLoader* loader = GetLoader();
  // A pelvis bone that is still a mesh is the mark of an old file; without it no conversion is
  // attempted.
  if ((!loader || loader->IsLoaded()) && dynamic_cast<RndMesh*>(FindObject("bone_pelvis.mesh", false))) {
    ConvertBonesToTranses();
  }
  RndDir::SyncObjects();
  // The level groups are drawn through the chosen level, so they are taken off the directory's own
  // draw list, or they would be drawn there too.
  for (Lod& lod : mLods) {
    RemoveDraw(lod.group);
    RemoveDraw(lod.transGroup);
  }
  SyncShadow();
  CharPollableSorter().Sort(PollList());
  if (!loader || loader->IsLoaded()) mTest->ResolveClips();
}

void Character::AddedObject(Cvn::Object* o) {
  if (!dynamic_cast<CharPollable*>(o)) return;
  // Only a driver named exactly "main.drv" becomes the main one; others are ignored. A walker is
  // taken whatever its name, so the last one added wins.
  if (CharDriver* d = dynamic_cast<CharDriver*>(o)) {
    if (o->Name() && std::strcmp(o->Name(), "main.drv") == 0) mDriver = d;
  } else if (CharWalk* w = dynamic_cast<CharWalk*>(o)) {
    mWalker = w;
  }
}

void Character::RemovingObject(Cvn::Object* o) {
  // The reference is dropped without looking for another driver or walker to take its place.
  if (mDriver && o == mDriver.TargetObj()) {
    mDriver = nullptr;
  } else if (mWalker && o == mWalker.TargetObj()) {
    mWalker = nullptr;
  }
  RndDir::RemovingObject(o);
}

void Character::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndDir::Replace(from, to);
  if (from == mSphereBase.TargetObj()) {
    RndTransformable* t = dynamic_cast<RndTransformable*>(to);
    // The sphere base is never left null here: if the replacement is no transform, the character
    // becomes its own base.
    mSphereBase = t ? t : this;
  }
}

void Character::PreSave(BinStream&) {
  CharUtlClearOutfitLoaders(this);
  UnhookShadow();
  RndMeshDeform::SetMutableAll(this);
}

void Character::PostSave(BinStream& s) { CharUtlRestoreOutfitLoaders(this, s.Cached()); }

// ---- Bone meshes -------------------------------------------------------------------------------

bool Character::ShouldStrip(Cvn::Object* o) {
  const char* name = o ? o->Name() : nullptr;
  if (!name || !*name) return false;
  return CharacterHasPrefix(name, "bone_", true) || CharacterHasPrefix(name, "exo_", true) ||
         CharacterHasPrefix(name, "spot_", false);
}

void Character::ConvertBonesToTranses() {
  // The meshes are gathered first because replacing objects while the iterator walks the directory
  // would change what it is walking.
  std::vector<RndMesh*> meshes;
  for (ObjDirItr<RndMesh> m(this, true); m; ++m) {
    if (ShouldStrip(m)) meshes.push_back(m);
  }
  for (RndMesh* m : meshes) {
    Cvn::Object* trans = Cvn::Object::NewObject(RndTransformable::StaticClassName());
    if (!trans) return;
    ReplaceObject(m, trans, true, true);
  }
  // This pass covers every spot transform in the tree, not just those converted above.
  for (ObjDirItr<RndTransformable> t(this, true); t; ++t) {
    if (!CharacterHasPrefix(t->Name() ? t->Name() : "", "spot_", false)) continue;
    CharacterOrthonormal(t->DirtyLocalXfm().m);
  }
}

// ---- Teleport and the servo --------------------------------------------------------------------

CharServoBone* Character::BoneServo() {
  // Null both without a main driver and when its bones are of another kind, so callers must test
  // the result.
  return mDriver ? dynamic_cast<CharServoBone*>(mDriver->GetBones()) : nullptr;
}

void Character::Teleport(Waypoint* w) {
  // Without a waypoint the character stays where it is, but the servo's target is still cleared
  // and the teleported flag still set.
  if (w) {
    Transform t = w->WorldXfm();
    // Works on a copy, so the waypoint keeps its own transform; any scale in it is not passed to
    // the character.
    CharacterOrthonormal(t.m);
    SetLocalXfm(t);
  }
  if (CharServoBone* servo = BoneServo()) servo->SetRegulate(w);
  mTeleported = true;
}

// ---- Interests ---------------------------------------------------------------------------------

CharEyes* Character::Eyes() { return dynamic_cast<CharEyes*>(FindObject("CharEyes.eyes", false)); }

void Character::FindInterestObjects(ObjectDir* dir) {
  CharEyes* eyes = Eyes();
  // Tested before clearing, so a null directory leaves the eyes' present interests as they are.
  if (!eyes || !dir) return;
  eyes->ClearAllInterestObjects();
  for (ObjDirItr<CharInterest> i(dir, true); i; ++i) {
    if (ValidateInterest(i, dir)) eyes->AddInterestObject(i);
  }
  const char* own = Name() ? Name() : "";
  for (ObjDirItr<Character> c(dir, true); c; ++c) {
    // The character is told apart by name, not by pointer, so another one of the same name is
    // skipped as well.
    if (std::strcmp(c->Name() ? c->Name() : "", own) == 0) continue;
    for (ObjDirItr<CharInterest> i(c, true); i; ++i) {
      // Each interest is checked against the character that holds it, not against the directory
      // searched, which matters to an override of ValidateInterest.
      if (ValidateInterest(i, c)) eyes->AddInterestObject(i);
    }
  }
}

void Character::AppendInterests(CharEyes* eyes, const ObjPtrList<CharInterest>& list, ObjectDir* dir) {
  for (CharInterest* i : list) {
    if (i && ValidateInterest(i, dir ? dir : i->Dir())) eyes->AddInterestObject(i);
  }
}

void Character::SetInterestObjects(const ObjPtrList<CharInterest>& list, ObjectDir* dir) {
  CharEyes* eyes = Eyes();
  if (!eyes) return;
  // The old interests go even if the list is empty or none of it is valid; AddInterestObjects
  // keeps them.
  eyes->ClearAllInterestObjects();
  AppendInterests(eyes, list, dir);
}

void Character::AddInterestObjects(const ObjPtrList<CharInterest>& list, ObjectDir* dir) {
  if (CharEyes* eyes = Eyes()) AppendInterests(eyes, list, dir);
}

bool Character::SetFocusInterest(CharInterest* interest, int priority) {
  // The result is false when there are no eyes to take the focus.
  CharEyes* eyes = Eyes();
  return eyes && eyes->SetFocusInterest(interest, priority);
}

void Character::SetInterestFilterFlags(int flags) {
  if (CharEyes* eyes = Eyes()) eyes->SetFilterFlags(flags);
}

void Character::ClearInterestFilterFlags() {
  if (CharEyes* eyes = Eyes()) eyes->ClearFilterFlags();
}

// ---- Copy ----------------------------------------------------------------------------------------

void Character::Copy(const Cvn::Object* from, CopyType type) {
  RndDir::Copy(from, type);
  const Character* c = dynamic_cast<const Character*>(from);
  // Content-only copies, copies from itself and sources that are no Character stop after the
  // directory part.
  if (!c || c == this || type == kCopyContentOnly) return;
  mLods = c->mLods;
  mLastLod = c->mLastLod;
  mForceLod = c->mForceLod;
  mShadow = c->mShadow.Ptr();
  // Looked up by name after the directory copy, so that parts it brought in can be found; a name
  // not present here gives null.
  mDriver = c->mDriver ? Find<CharDriver>(c->mDriver->Name(), false) : nullptr;
  mWalker = c->mWalker ? Find<CharWalk>(c->mWalker->Name(), false) : nullptr;
  mSelfShadow = c->mSelfShadow;
  // A source that is its own base maps to this character being its own base, instead of following
  // the source.
  mSphereBase = c->mSphereBase.Ptr() == c ? this : c->mSphereBase.Ptr();
  mFrozen = c->mFrozen;
}

// ---- Messages ------------------------------------------------------------------------------------

DataNode Character::OnTeleport(DataArray* msg) {
  // Message arguments start at index 2, here and in the other handlers.
  Teleport(msg->Obj<Waypoint>(2));
  return DataNode(0);
}

DataNode Character::OnRecenter(DataArray*) {
  if (CharServoBone* servo = BoneServo()) servo->Recenter();
  return DataNode(0);
}

DataNode Character::OnPlayClip(DataArray* msg) {
  if (!mDriver) return DataNode(0);
  // A message of three elements carries no flags, and 4 is used.
  int flags = msg->Size() > 3 ? msg->Int(3) : 4;
  return DataNode(mDriver->Play(msg->Node(2), flags, CharDriver::kNoBeat, 0) ? 1 : 0);
}

DataNode Character::OnCopyBoundingSphere(DataArray* msg) {
  if (Character* c = msg->Obj<Character>(2)) {
    SetSphere(c->GetSphere());
    mBounding = c->mBounding;
    // The base goes with the spheres because the drawable sphere is placed by the base's
    // transform. It is assigned directly, since SetSphereBase keeps the world sphere in place and
    // so would not take the copied sphere as it stands.
    mSphereBase = c->mSphereBase ? c->mSphereBase.Ptr() : this;
  }
  return DataNode(0);
}

BEGIN_HANDLERS(Character)
  HANDLE(teleport, OnTeleport)
  HANDLE(recenter, OnRecenter)
  HANDLE(play_clip, OnPlayClip)
  HANDLE_ACTION(calc_bounding_sphere, CalcBoundingSphere())
  HANDLE(copy_bounding_sphere, OnCopyBoundingSphere)
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

// ---- Properties ----------------------------------------------------------------------------------

bool PropSync(Character::Lod& lod, DataNode& val, DataArray* path, int i, PropOp op) {
  // A path that ends at the record itself counts as handled, with no value read or written.
  if (i == path->Size()) return true;
  static const Symbol kScreenSize("screen_size"), kGroup("group"), kTransGroup("trans_group");
  Symbol key = Cvn::PathKey(path, i);
  if (key == kScreenSize) return PropSync(lod.screenSize, val, path, i + 1, op);
  if (key == kGroup) return PropSync(lod.group, val, path, i + 1, op);
  if (key == kTransGroup) return PropSync(lod.transGroup, val, path, i + 1, op);
  // False tells the caller that no such field exists.
  return false;
}

// The sphere base and shadow are set through their setters so that their rules run. The driver can
// be read but not set: its set action does nothing, as the main driver is bound by name.
BEGIN_PROPSYNCS(Character)
  SYNC_PROP_SET(sphere_base, static_cast<Cvn::Object*>(mSphereBase.Ptr()),
                SetSphereBase(PropSyncObj<RndTransformable>(_val)))
  SYNC_PROP(lods, mLods)
  SYNC_PROP(force_lod, mForceLod)
  SYNC_PROP_SET(self_shadow, mSelfShadow ? 1 : 0, mSelfShadow = _val.Int() != 0)
  SYNC_PROP(bounding, mBounding)
  SYNC_PROP_SET(frozen, mFrozen ? 1 : 0, mFrozen = _val.Int() != 0)
  SYNC_PROP_SET(shadow, static_cast<Cvn::Object*>(mShadow.Ptr()), SetShadow(PropSyncObj<RndGroup>(_val)))
  SYNC_PROP_SET(driver, static_cast<Cvn::Object*>(mDriver.Ptr()), (void)0)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS
