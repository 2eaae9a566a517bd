// LayerDir: a render directory whose materials show texture layers. Per layer it keeps the colour,
// transparency and bitmap its material should show; a change to a layer pushes it into the
// material and has every texture renderer drawing this directory render again. All layer dirs
// draw through one shared orthographic camera.
#pragma once

#include "math/Color.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "util/FilePath.h"
#include "util/String.h"

class RndCam;

class LayerDir : public RndDir {
  OBJ_CLASS(LayerDir)
  static constexpr int kRev = 7;

  struct Layer {
    explicit Layer(Cvn::Object* owner);
    Layer(const Layer& l) = default;
    Layer& operator=(const Layer& l);

    String mName;
    ObjPtr<RndMat> mMat;
    bool mActive;
    Cvn::Color mColor;
    int mColorIndex;
    float mAlpha;
    String mBitmap;
    FilePath mProxyPath;
    bool mLayerOptional;
    bool mAllowColor;
    // Any object whose "colors" property is an array of packed colours.
    ObjPtr<Cvn::Object> mColorPalette;
    bool mAllowAlpha;
    float mAlphaMin;
    float mAlphaMax;
    std::vector<FilePath> mBitmapList;
    ObjPtr<RndDir> mProxy;
  };

  LayerDir();
  ~LayerDir() override;

  // The shared camera, then the factory.
  static void Init();
  static RndCam* sCam;

  // Revision 7: the free-camera flag, the directory part, then the layers when this directory is
  // the root being saved. Older revisions keep the layers before the directory part (0 to 4) or
  // after it in any case (5).
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  // The directory part and the free-camera flag; the layers stay.
  void Copy(const Cvn::Object* from, CopyType type) override;

  void DrawShowing() override;
  // The shared camera unless the free camera is on.
  RndCam* CamOverride() override;

  // Pushes one layer into its material; from_index first takes the colour from the palette.
  void RefreshLayer(Layer& layer, bool from_index);
  DataNode RandomizeColors(DataArray* msg);
  // The bitmap names of the layer the editor's property path (vesk_prop_path) points at.
  DataNode GetBitmapList(DataArray* msg);

  ObjVector<Layer>& Layers() { return mLayers; }
  bool UseFreeCam() const { return mUseFreeCam; }
  void SetUseFreeCam(bool on) { mUseFreeCam = on; }

 private:
  void LoadLayers(BinStream& s, int rev);
  void SaveLayers(BinStream& s);

  ObjVector<Layer> mLayers;
  bool mUseFreeCam;
};

bool PropSync(LayerDir::Layer& l, DataNode& val, DataArray* path, int i, PropOp op);
