// CompositeCharacter: a customisable character. Outfits merge into it category by category; on
// top of them it carries a gender, an attitude and a tempo (bits of its play flags), skin, eye and
// eyebrow colours from palettes, outfit colours and patches, makeup, and a body blended from a
// height and a weight. It plays clips chosen by group and play flags and loads its clip sets by
// attitude, tempo and clip mode.
#pragma once

#include <string>
#include <vector>

#include "bandobjects/CharDeform.h"
#include "character/Character.h"
#include "script/ObjPtr.h"
#include "util/String.h"

class CharClip;
class CharClipDriver;
class CharDesc;
class CharDriver;
class ColorPalette;
class OutfitConfig;
class OutfitLoader;
class PatchRenderer;
class RndMat;
class RndMesh;
class RndOverlay;
class RndTex;
class RndTexRenderer;
class Waypoint;

class CompositeCharacter : public Character {
  OBJ_CLASS(CompositeCharacter)

  // Play-flag bits.
  enum {
    kStateMask = 0x7F000,
    kAttitudeMask = 0xF00,
    kTempoMask = 0x70,
    kInstrumentMask = 0x300000,
    kH2hMask = 0xE0000000,
    kFaceBit = 0x80000,
    kH2hLeft = 0x20000000,
    kH2hRight = 0x40000000,
    kUseInCoop = 0x80000000,
    kDefaultPlayFlags = 0x420,
    // Enter keeps the attitude, tempo and face bits.
    kEnterMask = 0x1FC80FFF,
  };
  static constexpr int kRev = 20;
  static constexpr int kMaxDircuts = 22;
  // Group names keep at most this many characters.
  static constexpr size_t kMaxGroupName = 63;

  CompositeCharacter();
  ~CompositeCharacter() override;

  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void SyncObjects() override;
  bool AllowsInlineProxy() override { return false; }
  void AddedObject(Cvn::Object* o) override;
  void RemovingObject(Cvn::Object* o) override;
  void Poll() override;
  void Enter() override;
  void Exit() override;
  void Mats(std::list<RndMat*>& mats, bool) override;

  // ---- Regulation, configuration and prefabs ---------------------------------------------------
  void SetAbsRegulate(bool on);
  void SyncWaypoint();
  // A new array (one reference, the caller's) of the nine (key value) entries.
  DataArray* MakeConfig();
  // Writes "character_config.dta" into the output folder; answers 0.
  DataNode WriteConfig(DataArray* msg);
  DataArray* GetPrefabArray() const;
  DataNode ListPrefabs(DataArray* msg);
  DataNode OnLoadPrefab(DataArray* msg);
  void LoadPrefabArray(DataArray* prefab);
  Symbol ValidInstrument(Symbol category);
  // The folder "write_character" writes into (the current directory by default).
  static void SetConfigFolder(const char* folder);

  // ---- Debug --------------------------------------------------------------------------------
  static const char* FlagString(int flags);
  static const char* AttitudeString(int attitude);
  static const char* TempoString(int tempo);
  void UpdateOverlay();

  // ---- Clip groups, states and clip loading ---------------------------------------------------
  CharClipDriver* SetState(const char* group, int flags, int mode, bool force);
  CharClipDriver* PlayMainClip(int mode);
  void PlayFaceClip(bool changed);
  static void MakeMRU(CompositeCharacter* c, CharClip* clip);
  // units: 1 beats, anything else seconds.
  void ChangeGroup(const char* group, bool force, int mode, float offset, int units, Symbol event);
  bool HasAddDriver() const;
  void SetAttitude(int attitude);
  int GetAttitude() const { return mPlayFlags & kAttitudeMask; }
  void SetTempo(int tempo);
  int GetTempo() const { return mPlayFlags & kTempoMask; }
  void SetGuitarFlags(int bits);
  void SetH2hLocation(int location);
  void SetH2h(bool on);
  void LoadClips(bool async);
  void SyncClipLoader(OutfitLoader* loader);
  bool ClipsLoading();
  bool AddDircut(const char* group);
  void ClearDircuts();
  String DircutFile(const char* name);

  // ---- Appearance and memory -------------------------------------------------------------------
  void SetSkinColor(int index, bool textures);
  void SetEyeColor(int index);
  void SetEyebrowColor(int index);
  OutfitConfig* FindOutfitConfig(Symbol category);
  void SetOutfitColor(Symbol category, int option, int index);
  PatchRenderer* FindPatchRenderer(Symbol category);
  void SetPatch(Symbol category, RndDir* patch);
  void SetTattooPatch(Symbol proxy, Symbol category, RndDir* patch);
  void SetForcePatch(const char* name, bool on);
  void MakePatchesDirty();
  void FixSocks();
  void SetHeight(float height);
  void SetWeight(float weight);
  float DeformFrame(int frame) const { return mDeform.Frame(frame, mWeight, mHeight); }
  void Deform();
  void CompressTextures();
  void ClearRam();

  // ---- Fields ------------------------------------------------------------------------------------
  int PlayFlags() const { return mPlayFlags; }
  void SetPlayFlags(int flags) { mPlayFlags = flags; }
  const String& GroupName() const { return mGroupName; }
  const String& GroupOverride() const { return mGroupOverride; }
  const String& FaceGroup() const { return mFaceGroup; }
  CharDriver* CurrentDriver() const { return mCurDriver; }
  CharDriver* FaceDriver() const { return mFaceDriver; }
  CharDriver* AddDriver() const { return mAddDriver; }
  OutfitLoader* GetOutfitLoader() const { return mOutfitLoader; }
  CompositeCharacter* Matching() const { return mMatching; }
  Waypoint* TeleportWaypoint() const { return mTeleportWay; }
  int ClipMode() const { return mClipMode; }
  void SetClipMode(int mode) { mClipMode = mode; }
  const std::vector<String>& Dircuts() const { return mDircuts; }
  int SkinColorIndex() const { return mSkinColorIndex; }
  int EyeColorIndex() const { return mEyeColorIndex; }
  int EyebrowColorIndex() const { return mEyebrowColorIndex; }
  ColorPalette* SkinPalette() const;
  ColorPalette* SkinTattooPalette() const;
  ColorPalette* EyePalette() const;
  Symbol Gender() const { return mGender; }
  void SetGender(Symbol g) { mGender = g; }
  Symbol PrefabName() const { return mPrefabName; }
  CharDesc* PrefabDesc() const { return mPrefabDesc; }
  bool PrefabPending() const { return mPrefabPending; }
  bool ReplayPending() const { return mReplayPending; }
  bool DeformPending() const { return mDeformPending; }
  bool ForceVertical() const { return mForceVertical; }
  bool ForcePoll() const { return mForcePoll; }
  float Height() const { return mHeight; }
  float Weight() const { return mWeight; }
  const std::vector<RndMat*>& SkinMats() const { return mSkinMats; }
  const std::vector<RndTexRenderer*>& SkinRenderers() const { return mSkinRenderers; }
  const ObjPtrList<RndMesh>& DeformedMeshes() const { return mDeformedMeshes; }

 private:
  DataNode OnChangeGroup(DataArray* msg);
  DataNode OnChangeFaceGroup(DataArray* msg);
  DataNode OnClearGroup(DataArray* msg);
  DataNode OnSetPlay(DataArray* msg);
  DataNode OnGroupOverride(DataArray* msg);
  DataNode OnSyncClipLoader(DataArray* msg);
  // The category's configuration's ("colors" index ...) array (the caller's), or null.
  DataArray* OutfitColorConfig(Symbol category);
  // Skin lists and makeup: the first step of SyncObjects.
  void SyncSkin();
  // The palette a stored name names in the character's directory, silently null otherwise.
  Cvn::Object* ReadRef(BinStream& s);
  // The clip loader of a driver's clip set, or null.
  static OutfitLoader* ClipLoader(CharDriver* d);

  ObjPtr<CompositeCharacter> mMatching;
  RndOverlay* mOverlay;
  int mPlayFlags;
  CharDriver* mFaceDriver;
  CharDriver* mAddDriver;
  CharDriver* mCurDriver;
  OutfitLoader* mOutfitLoader;
  String mGroupName;
  String mGroupOverride;
  String mFaceGroup;
  Waypoint* mTeleportWay;
  bool mForceVertical;
  int mClipMode;
  std::vector<String> mDircuts;
  CharDeform mDeform;
  std::vector<RndMat*> mSkinMats;
  std::vector<RndTexRenderer*> mSkinRenderers;
  int mSkinColorIndex;
  ObjPtr<Cvn::Object> mSkinPalette;
  ObjPtr<Cvn::Object> mSkinTattooPalette;
  int mEyeColorIndex;
  ObjPtr<Cvn::Object> mEyePalette;
  int mEyebrowColorIndex;
  Symbol mGender;
  bool mReplayPending;
  bool mDeformPending;
  Symbol mPrefabName;
  CharDesc* mPrefabDesc;
  // The array the description reads: held here, so that a script's array outlives its message.
  DataArray* mPrefabArray;
  bool mPrefabPending;
  bool mForcePoll;
  ObjPtr<RndTex> mSkinShader;
  float mHeight;
  float mWeight;
  ObjPtrList<RndMesh> mDeformedMeshes;
};
