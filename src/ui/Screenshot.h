// Screenshot: a drawable of a UI scene naming an image file. On this console it keeps, stores and
// copies the path and draws nothing, so scenes holding one load unchanged.
#pragma once

#include "render/Draw.h"
#include "util/FilePath.h"

class Screenshot : public RndDrawable {
  OBJ_CLASS(Screenshot)

  Screenshot() {}
  ~Screenshot() override {}

  // Revision 1: the object and drawable parts, then the path relative to the data root.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void DrawShowing() override {}
  void Highlight() override { RndDrawable::Highlight(); }

  // Applies the path: nothing to do here.
  void Sync() {}
  const FilePath& TexPath() const { return mTexPath; }
  void SetTexPath(const FilePath& p) {
    mTexPath = p;
    Sync();
  }

 private:
  FilePath mTexPath;
};
