// UIColor, least form: a named colour that scene files share between widgets (list widgets
// colour their meshes by state with them). Opaque white until set.
#pragma once

#include "math/Color.h"
#include "script/Object.h"

class UIColor : public virtual Cvn::Object {
  OBJ_CLASS(UIColor)

  UIColor() : mColor(1, 1, 1, 1) {}
  const Cvn::Color& GetColor() const { return mColor; }
  void SetColor(const Cvn::Color& c) { mColor = c; }

 private:
  Cvn::Color mColor;
};
