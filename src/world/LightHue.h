// LightHue: recolours a light preset without changing it. A table indexed by the input hue
// gives the output hue, a factor on the saturation and one on the lightness; it is authored as
// an image whose first row holds, left to right, the colour each hue turns into. The world's
// preset overrides hand a hue to a preset and take it back.
#pragma once

#include <vector>

#include "math/Color.h"
#include "math/Key.h"
#include "math/Vec.h"
#include "script/Object.h"
#include "util/FilePath.h"

class FileLoader;
class RndBitmap;

class LightHue : public virtual Cvn::Object {
  OBJ_CLASS(LightHue)

 public:
  LightHue();
  ~LightHue() override;

  // Revision 0: the path, and in a cached scene the table itself. Any revision is read as 0.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // Starts loading the image (a stream that is not cached); PostLoad waits for it.
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  // Rebuilds the table from the image at the path (waiting for it); empty when it cannot be read.
  void Sync();
  // in through the table; in and out may be one colour. No table passes colours through.
  void TranslateColor(const Cvn::Color& in, Cvn::Color& out) const;

  const FilePath& Path() const { return mPath; }
  void SetPath(const FilePath& p) {
    mPath = p;
    Sync();
  }
  // x the output hue, y the saturation factor, z the lightness factor, at the input hue.
  std::vector<Key<Vector3>>& HueKeys() { return mKeys; }

  // The identity table image: 256 × 8, each column the full-saturation colour of its hue.
  static void MakeDefault(RndBitmap& bmp);

 private:
  void FromBitmap(const RndBitmap& bmp);
  DataNode OnSaveDefault(DataArray* msg);

  FileLoader* mLoader;
  FilePath mPath;
  std::vector<Key<Vector3>> mKeys;
};
