// PatchDir and PatchLayer: a patch is a small picture of stickers (a badge, a tattoo) drawn into a
// texture and worn on an outfit. Each layer places one sticker, chosen by category and index,
// with a colour, position, rotation, scale (which may mirror it) and deform frame, all kept as
// small integers so a patch packs into a few bytes. Stickers are the textures of the configured
// categories ("objects" "CompositeCharacter" "patch" "stickers"), loaded on demand into a table
// all layers share.
#pragma once

#include <vector>

#include "math/Vec.h"
#include "render/Dir.h"
#include "script/Object.h"
#include "util/String.h"
#include "util/Symbol.h"

class BinStream;
class ColorPalette;
class IntPacker;
class RndAnimatable;
class RndCam;
class RndMat;
class RndTex;

class PatchLayer : public Cvn::Object {
 public:
  // The packed form's largest whole length in bytes.
  static constexpr int kMaxPackedBytes = 16384;
  static constexpr int kDefaultScale = 9829;

  struct Sticker {
    Sticker() = default;
    ~Sticker();
    Sticker(const Sticker&) = delete;
    Sticker& operator=(const Sticker&) = delete;

    Symbol mDisplayName;
    RndTex* mTex = nullptr;  // owned
    float mSizeX = 1;
    float mSizeY = 1;
    int mPaletteIndex = 0;
    bool mAllowColor = true;
    // The scene texture's name, by which a category's stickers are ordered.
    String mTexName;
  };
  struct StickerCategory {
    StickerCategory() = default;
    ~StickerCategory();
    StickerCategory(const StickerCategory&) = delete;
    StickerCategory& operator=(const StickerCategory&) = delete;

    Symbol mName;
    std::vector<Sticker*> mStickers;  // owned
    // The category's place in the configuration, which packed patches store.
    int mConfigIndex = -1;
  };

  PatchLayer();
  PatchLayer(const PatchLayer& l);
  PatchLayer& operator=(const PatchLayer& l);
  ~PatchLayer() override;

  DataNode Handle(DataArray* msg, bool warn) override;
  bool SyncProperty(DataNode& val, DataArray* path, int i, PropOp op) override;
  // From another layer: everything but the select effect time.
  void Copy(const Cvn::Object* from, CopyType type) override;

  // The table of loaded categories.
  static void LoadSticker(Symbol category);
  static void UnloadSticker(Symbol category);
  static StickerCategory* FindStickerCategory(Symbol category);
  static const std::vector<StickerCategory*>& StickerCategories() { return sStickerCategories; }
  // The category's position among the configured ones (what a packed patch stores), or -1.
  static int ConfiguredIndex(Symbol category);
  // The configured category at that position, or the empty symbol.
  static Symbol ConfiguredCategory(int index);
  // Empties the table (deleting every sticker and texture).
  static void UnloadAllStickers();

  Sticker* FindSticker() const;
  int NumStickers() const;
  bool HasSticker() const { return FindSticker() != nullptr; }

  // Colour, position, rotation, scales, deform frame and select time to their defaults.
  void Reset();
  // Reset, then the empty category.
  void ClearSticker();
  void SelectFX();
  void FlipX();
  void FlipY();
  DataNode SetScale(DataArray* msg);
  DataNode SetDefaultColor(DataArray* msg);
  DataNode AllowColor(DataArray* msg);
  void Draw();

  void SavePacked(IntPacker& p) const;
  void LoadPacked(IntPacker& p, int rev);

  Symbol Category() const { return mCategory; }
  void SetCategory(Symbol category) { mCategory = category; }
  int StickerIndex() const { return mStickerIndex; }
  void SetStickerIndex(int index) { mStickerIndex = index; }
  int ColorIndex() const { return mColorIndex; }
  void SetColorIndex(int index) { mColorIndex = index; }

  Vector3 Position() const;
  void SetPosition(const Vector3& v);
  float Rotation() const;
  void SetRotation(float degrees);
  float ScaleX() const;
  float ScaleY() const;
  void SetScaleX(float scale);
  void SetScaleY(float scale);
  float DeformFrame() const;
  void SetDeformFrame(float frame);
  float SelectTime() const { return mSelectTime; }

  // The stored integers.
  int RawX() const { return mX; }
  int RawY() const { return mY; }
  int RawRotation() const { return mRotation; }
  int RawScaleX() const { return mScaleX; }
  int RawScaleY() const { return mScaleY; }
  int RawDeformFrame() const { return mDeformFrame; }

  // Takes the drawing resources from a sticker scene: the scene itself and its "patch.mat",
  // "root.tnm", "warp.grp" and "sticker.pal". False, with a notice, when one is missing (then
  // nothing changes).
  static bool UseResources(ObjectDir* scene);
  static void ClearResources();
  // The data root's resources (kResourceFile), loaded and kept the first time a patch draws
  // without any; one that fails to load is not tried again.
  static void LoadResources();
  static constexpr const char* kResourceFile = "char/shared/patch/patch_layer.vesk";
  // Drawing resources shared by every layer; without all five a layer draws nothing.
  static RndDir* sResource;
  static RndMat* sMat;
  static RndAnimatable* sTransAnim;
  static RndAnimatable* sGrpAnim;
  static ColorPalette* sColorPalette;
  // False: each draw loads and unloads its category around itself.
  static bool sSynchLoaded;

 private:
  void CopyFields(const PatchLayer& l);

  Symbol mCategory;
  int mStickerIndex;
  int mColorIndex;
  float mSelectTime;
  int mX;
  int mY;
  int mRotation;
  int mScaleX;
  int mScaleY;
  int mDeformFrame;

  static std::vector<StickerCategory*> sStickerCategories;
};

class PatchDir : public RndDir {
  OBJ_CLASS_NAMED("RndDir")
  static constexpr int kRev = 5;

  explicit PatchDir(int layers = 0);
  ~PatchDir() override;

  // Revision 5: the packed form only (no object or directory part).
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override { Load(s); }
  void PostLoad(BinStream& s) override {}
  void Copy(const Cvn::Object* from, CopyType type) override;
  void DrawShowing() override;
  RndCam* CamOverride() override;

  // The packed form: a 16-bit whole length, the layer count, and per layer a bit and, when set,
  // the packed layer. A damaged form is refused with a notice and leaves the layers as they were;
  // false then.
  void SaveRemote(BinStream& s) const;
  bool LoadRemote(BinStream& s, int rev = kRev);

  // The layers of a script array of (category sticker colour x y z rotation scale_x scale_y
  // deform) entries.
  void LoadArray(DataArray* array);
  bool HasLayers() const;
  void Clear();

  std::vector<PatchLayer>& Layers() { return mLayers; }
  const std::vector<PatchLayer>& Layers() const { return mLayers; }

 private:
  std::vector<PatchLayer> mLayers;
};
