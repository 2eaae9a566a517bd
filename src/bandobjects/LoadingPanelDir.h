// LoadingPanelDir: the loading screen's world scene, in which the band stands posed while the game
// loads. It holds the characters ("vocals", "guitar", "bass", "drum" and the two head-to-head ones,
// "%s0" and "%s1" of h2h_char_type) and one pose clip for each ("vocal_pose", "guitar_pose",
// "bass_pose", "drum_pose", "h2h_pose_0", "h2h_pose_1"). Entering switches each posed character's
// driver to the directory's clip set and plays its pose; leaving gives every driver its own clip set
// back. The authoring tools import the four instrument poses from a clip file's "frame_0" to
// "frame_3" and show a character's pose on the scene's bone meshes.
//
// Stored form: revision 2 (int32), the world directory, the clip file's path relative to the data
// root and the head-to-head character type (strings); revision 1 has no type. Both are written
// whatever the directory's place, so they are read back whatever it is too: a loading scene held
// inside another directory keeps the stream in step for everything after it.
#pragma once

#include "script/ObjPtr.h"
#include "util/FilePath.h"
#include "util/String.h"
#include "world/WorldDir.h"

class CharClip;
class CharClipSet;
class CompositeCharacter;

class LoadingPanelDir : public WorldDir {
  OBJ_CLASS_NAMED("LoadingPanelDir")
  static Cvn::Object* NewObject() { return new LoadingPanelDir; }

  static constexpr int kNumPoses = 6;

  LoadingPanelDir();
  ~LoadingPanelDir() override;

  void SetType(Symbol type) override;
  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Enter() override;
  // The drivers' own clip sets back first.
  void Exit() override;

  void SetPoses();
  void RestoreClips();
  DataNode OnImportClip(const DataArray* args);
  DataNode OnSavePose(const DataArray* args) { return DataNode(0); }
  CharClip* GetEditClip();
  void SyncEditChar();
  void SetBonesFromClip(CharClip* clip);

  // The posed character of a pair (0 vocals ... 5 the second head-to-head one), null when absent,
  // and its name.
  CompositeCharacter* PosedCharacter(int pair);
  const char* PosedName(int pair) const;
  CharClip* Pose(int pair) const { return mPoses[pair]; }
  CharClipSet* SavedClips(int pair) const { return mSavedClips[pair]; }
  CharClipSet* ClipSet() const { return mClipSet; }
  const FilePath& ClipFilePath() const { return mClipFilePath; }
  const String& H2HCharType() const { return mH2HCharType; }

 private:
  // The clip file's objects as a clip set, or null.
  CharClipSet* LoadClipFile();
  void DropLoadedClipSet();

  FilePath mClipFilePath;
  ObjPtr<CharClipSet, ObjectDir> mClipSet;
  // Not counted: the character whose pose is being edited.
  CompositeCharacter* mEditChar = nullptr;
  // In pair order: vocals, guitar, bass, drum, head-to-head 0 and 1.
  ObjPtr<CharClip, ObjectDir> mPoses[kNumPoses];
  // Each driver's own clip set while posed. The sets belong to their characters (or their files):
  // held, not owned, so that giving them back never deletes one.
  ObjPtr<CharClipSet, ObjectDir> mSavedClips[kNumPoses];
  String mH2HCharType;
};
