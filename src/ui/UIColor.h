// UIColor: a named colour that scene files and scripts share between widgets: labels take one as
// their colour override, and label and list directories one per component state.
#pragma once

#include "math/Color.h"
#include "script/Object.h"

class UIColor : public virtual Cvn::Object {
  OBJ_CLASS(UIColor)

  UIColor() : mColor(1, 1, 1, 1) {}
  ~UIColor() override {}

  // Revision 0: the object part, then red, green, blue and alpha.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  const Cvn::Color& GetColor() const { return mColor; }
  void SetColor(const Cvn::Color& c) { mColor = c; }

 private:
  Cvn::Color mColor;
};
