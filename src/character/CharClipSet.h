// CharClipSet: the directory of a character's animation: its clips and clip groups (possibly in
// subdirectories), found by name by the drivers that play them, and the editing state of a
// preview character, clip and tempo.
#pragma once

#include "render/Anim.h"
#include "render/Dir.h"
#include "render/Draw.h"
#include "script/Dir.h"
#include "script/ObjPtr.h"
#include "util/FilePath.h"

class CharClip;

class CharClipSet : public ObjectDir, public RndDrawable, public RndAnimatable {
  OBJ_CLASS(CharClipSet)

  static constexpr int kRev = 24;

  CharClipSet();
  ~CharClipSet() override;

  // Types under its own class, not the directory's.
  void SetType(Symbol type) override { Cvn::Object::SetType(type); }
  // Revision 24: the directory part and, for a set saved as its own file, the preview path,
  // clip, filter flags, tempo, walk flag and still clip. Older revisions load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override { ObjectDir::Load(s); }
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void PreSave(BinStream& s) override;
  void PostSave(BinStream& s) override;
  void ResetEditorState() override;
  void Highlight() override {}
  void DrawShowing() override;
  // Poses the preview character at the frame (beats of the preview clip).
  void SetFrame(float frame, float blend) override;
  float StartFrame() override;
  float EndFrame() override;
  virtual void SetBpm(int bpm);

  // An object node as it is, anything else as a name in the set; a group gives its next clip.
  CharClip* FindClip(const DataNode& node);
  // The clips whose (flags & mask) == value equals matching: keep of them stay, locked, the
  // other unlocked ones are deleted.
  void DeleteFlags(int mask, int value, bool matching, int keep);
  int TotalSize();
  void RandomizeGroups();
  void SortGroups();
  void ResetPreviewState();
  void LoadCharacter();

  RndDir* PreviewCharacter() const { return mChar; }
  CharClip* PreviewClip() const { return mPreviewClip; }
  CharClip* StillClip() const { return mStillClip; }
  int FilterFlags() const { return mFilterFlags; }
  int Bpm() const { return mBpm; }
  bool PreviewWalk() const { return mPreviewWalk; }
  const FilePath& CharFilePath() const { return mCharFilePath; }

 private:
  void TellEditor();
  DataNode OnListClips(DataArray* msg);

  FilePath mCharFilePath;
  ObjPtr<RndDir> mChar;
  ObjPtr<CharClip> mPreviewClip;
  int mFilterFlags;
  int mBpm;
  bool mPreviewWalk;
  ObjPtr<CharClip> mStillClip;
};
