// OutfitConfig: the colour choices of one outfit. Each colour option holds one index and the
// materials that follow it; applying gives each material the palette colour (or the texture) at
// its option's index. Characters set the indices and store them through MakeColorConfig.
#pragma once

#include "bandobjects/ColorPalette.h"
#include "render/Mat.h"
#include "render/Poll.h"
#include "render/Tex.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"

class OutfitConfig : public RndPollable {
  OBJ_CLASS(OutfitConfig)
  static constexpr int kRev = 3;

  // One material following a colour option.
  struct MatOption {
    explicit MatOption(Cvn::Object* owner);
    MatOption(const MatOption& o) = default;
    MatOption& operator=(const MatOption& o) = default;

    ObjPtr<RndMat> mMat;
    ObjPtr<ColorPalette> mPrimaryPalette;
    // Only Randomize reads it, when there is no primary palette.
    ObjPtr<ColorPalette> mSecondaryPalette;
    // Chosen by index instead of colours, for the indices below their count.
    ObjPtrList<RndTex> mTextures;
  };

  struct ColorOption {
    explicit ColorOption(Cvn::Object* owner) : mColorIndex(0), mMats(owner) {}
    ColorOption(const ColorOption& o) = default;
    ColorOption& operator=(const ColorOption& o) = default;

    // Negative: the materials are left alone.
    int mColorIndex;
    ObjVector<MatOption> mMats;
  };

  OutfitConfig();
  ~OutfitConfig() override;

  // Registers ColorPalette, then OutfitConfig.
  static void Init();

  void Enter() override;
  // Revision 3: the object part, then the options with their materials. Revisions 0 and 1 load
  // (0 without secondary palettes, 1 with a trailing directory list that is skipped).
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // From another configuration: an equal option list; nothing is applied.
  void Copy(const Cvn::Object* from, CopyType type) override;

  // Pushes every option's index into its materials.
  void Apply();
  // A random index for every option with a palette, then Apply.
  void Randomize();
  // Sets the index of the option at that position when there is one; applies in every case.
  void SetColorIndex(int option, int index);
  // A new array (colors i0 i1 ...), owned by the caller.
  DataArray* MakeColorConfig() const;

  ObjVector<ColorOption>& Colors() { return mColors; }
  const ObjVector<ColorOption>& Colors() const { return mColors; }

 private:
  ObjVector<ColorOption> mColors;
};

bool PropSync(OutfitConfig::ColorOption& o, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(OutfitConfig::MatOption& o, DataNode& val, DataArray* path, int i, PropOp op);
