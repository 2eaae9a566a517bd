// LoadingPanelDir: the posed band, the clip sets given back, the authoring tools and the stored form.
#include "bandobjects/LoadingPanelDir.h"

#include <cstring>

#include "bandobjects/CompositeCharacter.h"
#include "character/CharBonesMeshes.h"
#include "character/CharClip.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"

namespace {
// Poses a scene's characters by switching each one's driver to a shared clip set and playing one
// clip on it, and undoes that on leaving. Enter finds the clips by name and calls SetPoses, which
// keeps each driver's previous set in mSavedClips; Exit hands those back through RestoreClips.
// Character, clip and saved set share one index from 0 to 5, so the name tables and arrays must
// keep the same order. Importing replaces the first four clips and poses again, while choosing a
// character to edit puts its pose on the bone meshes.
constexpr int32_t kLoadingPanelDirRev = 2;
const char* const kPoseNames[LoadingPanelDir::kNumPoses] = {"vocal_pose", "guitar_pose", "bass_pose",
                                                            "drum_pose",  "h2h_pose_0",  "h2h_pose_1"};
const char* const kFrameNames[4] = {"frame_0", "frame_1", "frame_2", "frame_3"};
}  // namespace

LoadingPanelDir::LoadingPanelDir()
    : mClipSet(this),
      mPoses{ObjPtr<CharClip, ObjectDir>(this), ObjPtr<CharClip, ObjectDir>(this), ObjPtr<CharClip, ObjectDir>(this),
             ObjPtr<CharClip, ObjectDir>(this), ObjPtr<CharClip, ObjectDir>(this), ObjPtr<CharClip, ObjectDir>(this)},
      mSavedClips{ObjPtr<CharClipSet, ObjectDir>(this), ObjPtr<CharClipSet, ObjectDir>(this),
                  ObjPtr<CharClipSet, ObjectDir>(this), ObjPtr<CharClipSet, ObjectDir>(this),
                  ObjPtr<CharClipSet, ObjectDir>(this), ObjPtr<CharClipSet, ObjectDir>(this)},
      mH2HCharType("guitar") {}

LoadingPanelDir::~LoadingPanelDir() { DropLoadedClipSet(); }

void LoadingPanelDir::DropLoadedClipSet() {
  // A set read from the clip file is a directory of its own, which nothing else deletes.
  CharClipSet* set = mClipSet;
  // Cleared before the delete, so that the member does not refer to a set being destroyed.
  mClipSet = nullptr;
  // A set whose Dir() is some other directory is only let go, not deleted.
  if (set && set->Dir() == set) delete set;
}

void LoadingPanelDir::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }

const char* LoadingPanelDir::PosedName(int pair) const {
  static const char* const kNames[4] = {"vocals", "guitar", "bass", "drum"};
  if (pair < 0 || pair >= kNumPoses) return "";
  // Pairs 4 and 5 are numbered from 0 after the type: with "guitar", pair 5 gives "guitar1".
  return pair < 4 ? kNames[pair] : MakeString("%s%d", mH2HCharType.c_str(), pair - 4);
}

CompositeCharacter* LoadingPanelDir::PosedCharacter(int pair) {
  return pair < 0 || pair >= kNumPoses ? nullptr : Find<CompositeCharacter>(PosedName(pair), false);
}

// ---- Entering and leaving -----------------------------------------------------------------------

void LoadingPanelDir::Enter() {
  WorldDir::Enter();
  // The lookup has to come before SetPoses, which passes over a pair whose pose is null.
  for (int i = 0; i < kNumPoses; i++) mPoses[i] = Find<CharClip>(kPoseNames[i], false);
  if (Cvn::Object* vesk = ObjectDir::sMainDir ? ObjectDir::sMainDir->FindObject("vesk", false) : nullptr) {
    vesk->Handle(Message(Symbol("update_objects")), false);
  }
  SetPoses();
}

void LoadingPanelDir::Exit() {
  RestoreClips();
  PanelDir::Exit();
}

void LoadingPanelDir::SetPoses() {
  // The load manager's edit mode, not the panel directory's own flag of the same name.
  if (TheLoadMgr.EditMode()) {
    // This also brings back a character that SyncEditChar has hidden.
    for (ObjDirItr<CompositeCharacter> c(this, true); c; ++c) c->SetShowing(true);
  }
  for (int i = 0; i < kNumPoses; i++) {
    CompositeCharacter* c = PosedCharacter(i);
    CharDriver* driver = c ? c->Driver() : nullptr;
    // A pair without a character, driver or pose is passed over and its saved entry stays as it
    // was, so a scene may hold only part of the band.
    if (!driver || !mPoses[i]) continue;
    // Read before SetClips replaces it; afterwards the driver could no longer tell which set it
    // had.
    mSavedClips[i] = driver->GetClips();
    driver->SetClips(mClipSet);
    driver->Play(mPoses[i], 1, 1e30f, 0.0f);
  }
}

void LoadingPanelDir::RestoreClips() {
  for (int i = 0; i < kNumPoses; i++) {
    CompositeCharacter* c = PosedCharacter(i);
    // A null entry means that no set was kept for this pair, so its driver stays as it is.
    if (mSavedClips[i] && c && c->Driver()) c->Driver()->SetClips(mSavedClips[i]);
  }
  // With the entries cleared, a second call changes no driver until SetPoses fills them again.
  for (auto& saved : mSavedClips) saved = nullptr;
}

// ---- Authoring ----------------------------------------------------------------------------------

CharClipSet* LoadingPanelDir::LoadClipFile() {
  if (mClipFilePath.empty()) return nullptr;
  ObjectDir* dir = DirLoader::LoadObjects(mClipFilePath, nullptr, nullptr);
  auto* set = dynamic_cast<CharClipSet*>(dir);
  // A file whose root is of another class is reported and then deleted here, because the caller
  // gets only null and could not free it. The notice comes first, as it reads the class name from
  // the object.
  if (dir && !set) {
    TheDebug.Notify(kNoticeUI, "%s: %s holds a %s, not a clip set", Cvn::PathName(this), mClipFilePath.c_str(),
                    dir->ClassName().Str());
    delete dir;
  }
  return set;
}

DataNode LoadingPanelDir::OnImportClip(const DataArray*) {
  delete mClipSet.Ptr();
  mClipSet = nullptr;
  // Only the four instrument poses come from the file; pairs 4 and 5 keep the clips they have.
  for (int i = 0; i < 4; i++) {
    if (CharClip* pose = mPoses[i]) {
      pose->SetName(nullptr, nullptr);
      delete pose;
    }
  }
  mClipSet = LoadClipFile();
  if (CharClipSet* set = mClipSet) {
    for (int i = 0; i < 4; i++) {
      CharClip* clip = set->FindClip(DataNode(kFrameNames[i]));
      // The clip takes the pose's name in this directory, so that the next Enter finds it there:
      // "frame_2" becomes "bass_pose".
      if (clip) clip->SetName(kPoseNames[i], this);
      // A frame the file lacks leaves null here, and SetPoses then passes over that pair.
      mPoses[i] = clip;
    }
    SetPoses();
  }
  return DataNode(0);
}

// Finds the pair by comparing the edited character's name with PosedName for each index, so a
// character outside the six gives null, as does one without a name.
CharClip* LoadingPanelDir::GetEditClip() {
  if (!mEditChar || !mEditChar->Name()) return nullptr;
  for (int i = 0; i < kNumPoses; i++) {
    if (std::strcmp(PosedName(i), mEditChar->Name()) == 0) return mPoses[i];
  }
  return nullptr;
}

void LoadingPanelDir::SyncEditChar() {
  if (!mEditChar) return;
  // Done before the clip is looked for, so the pelvis follows the edited character even when it
  // has no pose to show.
  if (auto* pelvis = Find<RndTransformable>("bone_pelvis.mesh", false)) pelvis->SetTransParent(mEditChar, false);
  // The cast turns both a missing pose and one of another class into null, and either ends the
  // work before any object is shown or hidden.
  auto* clip = dynamic_cast<CharClipSamples*>(GetEditClip());
  if (!clip) return;
  SetBonesFromClip(clip);
  for (ObjDirItr<RndDrawable> d(this, true); d; ++d) d->SetShowing(true);
  for (ObjDirItr<CompositeCharacter> c(this, true); c; ++c) c->SetShowing(true);
  // Has to follow the two loops, which would show this character again.
  mEditChar->SetShowing(false);
}

void LoadingPanelDir::SetBonesFromClip(CharClip* clip) {
  if (!clip) return;
  // Named in this directory, so that its bones bind to the scene's bone transformables.
  CharBonesMeshes* bones = new CharBonesMeshes;
  bones->SetName("char_bones", this);
  clip->StuffBones(*bones);
  // Zeroed once StuffBones has filled in the bones, so that the clips are added onto zeroes and
  // not onto leftover values.
  bones->Zero();
  // A clip that is relative to another is applied on top of it, so the other clip goes in first; a
  // clip that stands alone is added directly.
  if (CharClip* relative = clip->Relative()) {
    relative->ScaleAdd(*bones, 1.0f, 0.0f, 0.0f);
    clip->RotateTo(*bones, 1.0f, 0.0f);
  } else {
    clip->ScaleAdd(*bones, 1.0f, 0.0f, 0.0f);
  }
  bones->PoseMeshes();
  // The bone set serves only until PoseMeshes has passed the pose on.
  delete bones;
}

// ---- Stored form --------------------------------------------------------------------------------

void LoadingPanelDir::Save(BinStream& s) {
  s << kLoadingPanelDirRev;
  WorldDir::Save(s);
  // PostLoad joins the relative path to FileRoot() again. An empty path is written as an empty
  // string and not made relative, so it comes back empty.
  s << (mClipFilePath.empty() ? "" : FileRelativePath(FileRoot(), mClipFilePath.c_str())) << mH2HCharType;
}

void LoadingPanelDir::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kLoadingPanelDirRev) {
    SceneDamage(s, MakeString("%s: LoadingPanelDir revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kLoadingPanelDirRev));
  } else {
    WorldDir::PreLoad(s);
  }
  // Pushed for an unreadable revision too, since PostLoad pops one in either case and then stops
  // at the same range check.
  PushRev(rev);
}

void LoadingPanelDir::PostLoad(BinStream& s) {
  // PreLoad pushed this after WorldDir::PreLoad, so it comes off before WorldDir::PostLoad: last
  // in, first out.
  const int rev = PopRev();
  if (rev < 0 || rev > kLoadingPanelDirRev) return;
  WorldDir::PostLoad(s);
  // Read whatever the directory's place: they were written whatever it was.
  char path[256];
  s.ReadString(path, sizeof(path));
  // A failed read gives an empty path, and so no attempt to load a clip file from a partly read
  // name.
  mClipFilePath = path[0] && !s.Fail() ? FilePath(FileRoot(), path) : FilePath();
  // Below revision 2 the member keeps its value, which is "guitar" in a newly made directory.
  if (rev >= 2) s >> mH2HCharType;
  if (!mClipFilePath.empty()) {
    // Loading into a directory that already has a set from a file deletes that set before the
    // pointer is overwritten.
    DropLoadedClipSet();
    mClipSet = LoadClipFile();
  }
}

void LoadingPanelDir::Copy(const Cvn::Object* from, CopyType type) {
  WorldDir::Copy(from, type);
  const auto* l = dynamic_cast<const LoadingPanelDir*>(from);
  if (!l) return;
  mClipFilePath = l->mClipFilePath;
  mClipSet = l->mClipSet.Ptr();
  mEditChar = l->mEditChar;
  for (int i = 0; i < kNumPoses; i++) mPoses[i] = l->mPoses[i].Ptr();
  mSavedClips[4] = l->mSavedClips[4].Ptr();
  mSavedClips[5] = l->mSavedClips[5].Ptr();
  mH2HCharType = l->mH2HCharType;
}

// ---- Messages and properties --------------------------------------------------------------------

BEGIN_HANDLERS(LoadingPanelDir)
  HANDLE(import_clip, OnImportClip)
  HANDLE(save_pose, OnSavePose)
  HANDLE_ACTION(restore_clips, RestoreClips())
  HANDLE_SUPERCLASS(WorldDir)
END_HANDLERS

BEGIN_PROPSYNCS(LoadingPanelDir)
  SYNC_PROP_SET(clip_file_path, mClipFilePath.empty() ? "" : FileRelativePath(FileRoot(), mClipFilePath.c_str()),
                mClipFilePath = _val.Str()[0] ? FilePath(FileRoot(), _val.Str()) : FilePath())
  SYNC_PROP(clip_set, mClipSet)
  SYNC_PROP_SET(edit_char, static_cast<Cvn::Object*>(mEditChar), {
    mEditChar = _val.Type() == kDataObject ? dynamic_cast<CompositeCharacter*>(_val.GetObj()) : nullptr;
    SyncEditChar();
  })
  SYNC_PROP(h2h_char_type, mH2HCharType)
  SYNC_SUPERCLASS(WorldDir)
END_PROPSYNCS
