// CharBoneDir: the resource directory, channel lists by context, merging, the filter, the
// context flag names, the saved form, messages and properties.
#include "character/CharBoneDir.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "character/CharUtl.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/System.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Held through a reference, so that the directory deleted by anyone reads as gone.
ObjPtr<ObjectDir>& BoneDirResources() {
  // The holder is allocated on first use and not freed here, so a call made while statics are
  // being destroyed still finds it.
  static auto* sResources = new ObjPtr<ObjectDir>();
  return *sResources;
}
}  // namespace

CharBoneDir::CharBoneDir()
    : mRecenter(this),
      mMoveContext(0),
      mBakeOutFacing(false),
      mFilterContext(0),
      mFilterBones(this, kObjListDropDeleted) {}

CharBoneDir::~CharBoneDir() {}

// ---- The resources ----------------------------------------------------------------------------

void CharBoneDir::Init() {
  FilePathTracker root(FileRoot());
  REGISTER_OBJ_FACTORY(CharBoneDir);
  // A second Init first deletes the directory the previous one made, so the name "char_resources"
  // is free again and the holder below does not drop an object that still lives.
  Terminate();
  ObjectDir* res = dynamic_cast<ObjectDir*>(Cvn::Object::NewObject(Symbol("ObjectDir")));
  // The factory's object is used when it is an ObjectDir; a null or a different class fails the
  // cast and a plain ObjectDir is made, so res is not null from here on.
  if (!res) res = new ObjectDir;
  res->SetName("char_resources", ObjectDir::sMainDir);
  BoneDirResources() = res;
  DataArray* paths = SystemConfig("objects", "CharBoneDir", "resources");
  if (!paths) {
    TheDebug.Notify(kNoticeChar, "the configuration names no shared skeletons (objects CharBoneDir resources)");
  }
  // Element 0 of a configuration array is its own tag, so the paths start at 1. With no array the
  // loop does not run, and the resource directory stays in place, empty.
  for (int i = 1; paths && i < paths->Size(); i++) {
    ObjectDir* dir = DirLoader::LoadObjects(FilePath(paths->Str(i)), nullptr, nullptr);
    if (!dir) continue;
    // The name is copied before SetName, which would otherwise be handed a pointer into the very
    // object it is renaming and moving.
    const String name(dir->Name());
    dir->SetName(name.c_str(), res);
  }
}

void CharBoneDir::Terminate() {
  // Deleting null does nothing, so this also works before the first Init and when called twice.
  delete BoneDirResources().Ptr();
  BoneDirResources() = nullptr;
}

ObjectDir* CharBoneDir::ResourceDir() { return BoneDirResources(); }

CharBoneDir* CharBoneDir::FindResource(const char* name) {
  ObjectDir* res = BoneDirResources();
  // Before Init and after Terminate there is no directory, and the lookup gives null, just as it
  // does for a null name.
  return res && name ? res->Find<CharBoneDir>(name, false) : nullptr;
}

// ---- Channel lists ----------------------------------------------------------------------------

void CharBoneDir::StuffBones(CharBones& bones, int context) {
  std::list<CharBones::Bone> list;
  // The order of this list does not matter: AddBones puts each channel in its sorted place and
  // drops a name it already has.
  ListBones(list, context, true);
  bones.AddBones(list);
}

void CharBoneDir::ListBones(std::list<CharBones::Bone>& bones, int context, bool facingDeltas) {
  // Any shared bit is enough: with a move context of 4, context 6 gets the facing channels and
  // context 2 does not. A move context of 0 matches nothing.
  if (context & mMoveContext) {
    static const Symbol kPos("bone_facing.pos"), kRot("bone_facing.rotz");
    static const Symbol kDeltaPos("bone_facing_delta.pos"), kDeltaRot("bone_facing_delta.rotz");
    bones.push_back(CharBones::Bone(kPos, 1));
    bones.push_back(CharBones::Bone(kRot, 1));
    if (facingDeltas) {
      bones.push_back(CharBones::Bone(kDeltaPos, 1));
      bones.push_back(CharBones::Bone(kDeltaRot, 1));
    }
  }
  for (ObjDirItr<CharBone> b(this, true); b; ++b) b->StuffBones(bones, context);
}

// Bones of the loaded file are matched to this directory's by name, copied over, and what pointed
// at the loaded ones is pointed here. A file that fails to load leaves this directory unchanged.
void CharBoneDir::MergeCharacter(const FilePath& file) {
  ObjectDir* loaded = DirLoader::LoadObjects(file, nullptr, nullptr);
  if (!loaded) {
    TheDebug.Notify(kNoticeChar, "%s: could not load %s to merge its bones", Cvn::PathName(this), file.c_str());
    return;
  }
  // The transforms are gathered before the first is handled, because making bones and redirecting
  // references must not happen underneath the running iterator.
  std::vector<RndTransformable*> found;
  for (ObjDirItr<RndTransformable> t(loaded, true); t; ++t) {
    // The loaded directory can itself turn up in the walk as a transform; it is the container, not
    // a bone, and is left out.
    if (static_cast<Cvn::Object*>(t) != loaded && CharUtlIsAnimatable(t)) found.push_back(t);
  }
  for (RndTransformable* t : found) {
    // A bone already here under the same name is reused and overwritten by the copy below, so
    // merging a second character does not double it. A find that is not a CharBone counts as none.
    CharBone* bone = dynamic_cast<CharBone*>(CharUtlFindBone(t->Name(), this));
    if (!bone) {
      bone = dynamic_cast<CharBone*>(Cvn::Object::NewObject(Symbol("CharBone")));
      if (!bone) return;
      bone->SetName(t->Name(), this);
    }
    bone->Copy(t, kCopyFull);
    // Each holder is asked once: one that keeps its pointer must not hold the walk up.
    t->VisitRefs([&](ObjRef* r) { r->Replace(t, bone); });
  }
  // This has to come after the loop: the collected pointers belong to the loaded directory, and
  // the references to them must have been offered their replacement first.
  DeleteUnheldDir(loaded);
}

DataNode CharBoneDir::GetContextFlags() {
  // An array here marks the list as worked out, even when it is empty. Later changes to the
  // configuration or to this directory's name are therefore not picked up.
  if (mContextFlags.Type() == kDataArray) return mContextFlags;
  std::vector<const char*> names;
  DataArray* types = SystemConfig("objects", "CharClipSamples", "types");
  for (int i = 1; types && i < types->Size(); i++) {
    DataArray* def = types->Node(i).Type() == kDataArray ? types->Array(i) : nullptr;
    DataArray* res = def ? def->FindArray(Symbol("resource"), false) : nullptr;
    // The record must hold the tag, a directory name and a flag. In a directory called "skel",
    // (resource skel walk) contributes "walk", while a record naming another directory is skipped.
    if (!res || res->Size() < 3 || res->ForceSym(1) != Symbol(Name())) continue;
    const char* flag = res->ForceSym(2).Str();
    // Several clip types can give the same flag; the texts are compared so that it is listed once.
    if (std::none_of(names.begin(), names.end(), [&](const char* n) { return std::strcmp(n, flag) == 0; })) {
      names.push_back(flag);
    }
  }
  DataArrayPtr list;
  list->Resize(int(names.size()));
  for (size_t i = 0; i < names.size(); i++) list->Node(int(i)) = DataNode(names[i]);
  list->SortNodes();
  mContextFlags = DataNode(list);
  return mContextFlags;
}

void CharBoneDir::SyncFilter() {
  std::vector<CharBone*> bones;
  for (ObjDirItr<CharBone> b(this, true); b; ++b) {
    // A rotation context counts only when the bone has a rotation channel, since without one the
    // context bits select nothing.
    const bool rot = b->Rotation() != CharBones::kNumTypes && (b->RotationContext() & mFilterContext);
    if ((b->PositionContext() & mFilterContext) || (b->ScaleContext() & mFilterContext) || rot) bones.push_back(b);
  }
  // The walk delivers bones in the directory's order; both filter lists are shown by name instead.
  std::sort(bones.begin(), bones.end(), [](CharBone* a, CharBone* b) { return std::strcmp(a->Name(), b->Name()) < 0; });
  mFilterBones.clear();
  for (CharBone* b : bones) mFilterBones.push_back(b);
  std::list<CharBones::Bone> channels;
  ListBones(channels, mFilterContext, true);
  mFilterNames.clear();
  for (const CharBones::Bone& c : channels) mFilterNames.push_back(String(c.name.Str()));
  // This sorts by text alone, not by channel type first as a CharBones buffer does: "a.quat" comes
  // before "b.pos" here and after it in a buffer.
  mFilterNames.sort([](const String& a, const String& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
}

DataNode CharBoneDir::OnPruneBones(DataArray* msg) {
  // Only evaluated: which bones to remove is left to the tools.
  for (ObjDirItr<CharBone> b(this, true); b; ++b) b->UsedRecurse();
  return DataNode(0);
}

// ---- Saved form -------------------------------------------------------------------------------

void CharBoneDir::Save(BinStream& s) {
  s << int32_t(kRev);
  ObjectDir::Save(s);
  // PostLoad reads these fields in the same order. The bake flag, the filter and the cached
  // context flags are not stored.
  s << int32_t(mMoveContext) << mRecenter.targets << mRecenter.average << mRecenter.slide;
}

void CharBoneDir::PreLoad(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  ObjectDir::PreLoad(s);
  // The revision waits on a stack until PostLoad. It is pushed after the base's PreLoad and popped
  // before the base's PostLoad, so anything the base pushes is still matched last in, first out.
  // The low 16 bits alone are kept: 0x00010003 gives 3.
  PushRev(int(word & 0xFFFF));
}

void CharBoneDir::PostLoad(BinStream& s) {
  const int rev = PopRev();
  ObjectDir::PostLoad(s);
  // The base part has been read by now; this class's own fields keep their values, because their
  // layout in a newer revision is unknown.
  if (rev > kRev) {
    SceneDamage(s, MakeString("%s: bone directory revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kRev));
    return;
  }
  // Old layouts hold bytes that are read just to keep the stream in step: revision 1 drops two
  // bytes and leaves the move context as it was, revision 2 reads the context and drops one,
  // revision 3 drops none.
  if (rev < 2) {
    uint8_t unused = 0;
    s >> unused;
  } else {
    int32_t c = 0;
    s >> c;
    mMoveContext = c;
  }
  if (rev < 3) {
    uint8_t unused = 0;
    s >> unused;
  }
  mRecenter.targets.Load(s, false);
  mRecenter.average.Load(s, false);
  s >> mRecenter.slide;
}

void CharBoneDir::Copy(const Cvn::Object* from, CopyType type) {
  ObjectDir::Copy(from, type);
  const CharBoneDir* d = dynamic_cast<const CharBoneDir*>(from);
  // A source of another class gives its ObjectDir part alone. The filter, the bake flag and the
  // cached flags are not taken over in either case.
  if (!d) return;
  mMoveContext = d->mMoveContext;
  mRecenter.targets = d->mRecenter.targets;
  mRecenter.average = d->mRecenter.average;
  mRecenter.slide = d->mRecenter.slide;
}

// ---- Messages and properties ------------------------------------------------------------------

bool CharBoneDir::SyncRecenter(DataNode& val, DataArray* path, int i, PropOp op) {
  // The record as a whole has no value; a path must go on to one of its three fields.
  if (i == path->Size()) return false;
  static const Symbol kTargets("targets"), kAverage("average"), kSlide("slide");
  const Symbol field = Cvn::PathKey(path, i);
  if (field == kTargets) return PropSync(mRecenter.targets, val, path, i + 1, op);
  if (field == kAverage) return PropSync(mRecenter.average, val, path, i + 1, op);
  if (field == kSlide) return PropSync(mRecenter.slide, val, path, i + 1, op);
  return false;
}

BEGIN_HANDLERS(CharBoneDir)
  HANDLE_EXPR(get_context_flags, GetContextFlags())
  HANDLE(prune_bones, OnPruneBones)
  HANDLE_SUPERCLASS(ObjectDir)
END_HANDLERS

BEGIN_PROPSYNCS(CharBoneDir)
  {
    OBJ_NAME_MATCHES(recenter) return SyncRecenter(_val, _prop, _i + 1, _op);
  }
  // Setting this property runs the merge with the value as a path under the root; reading it gives
  // an empty string.
  SYNC_PROP_SET(merge_character, "", MergeCharacter(FilePath(FilePath::sRoot.c_str(), _val.Str())))
  SYNC_PROP(move_context, mMoveContext)
  SYNC_PROP(bake_out_facing, mBakeOutFacing)
  {
    OBJ_NAME_MATCHES(filter_context) {
      if (!PropSync(mFilterContext, _val, _prop, _i + 1, _op)) return false;
      // Both filter lists derive from the context, so they are rebuilt after an operation that may
      // have changed it, and not after a mere read.
      if (_op != kPropGet && _op != kPropSize) SyncFilter();
      return true;
    }
  }
  SYNC_PROP(filter_bones, mFilterBones)
  SYNC_PROP(filter_names, mFilterNames)
  SYNC_SUPERCLASS(ObjectDir)
END_PROPSYNCS
