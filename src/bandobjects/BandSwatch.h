// BandSwatch: a menu list of colour swatches, one entry per colour of a palette, where a player
// picks an outfit colour. Every entry's mesh draws with the look's one material "color.mat",
// tinted with that entry's colour just before it draws. Without a palette the swatch shows the
// shared empty placeholder's colours: none.
#pragma once

#include <vector>

#include "bandobjects/ColorPalette.h"
#include "script/ObjPtr.h"
#include "ui/UIList.h"

class BandSwatch : public UIList {
  OBJ_CLASS(BandSwatch)

  BandSwatch();
  ~BandSwatch() override;

  // The shared resources, the factory and the placeholder palette; Terminate deletes it.
  static void Init();
  static void Terminate();

  // Revision 1: the palette by name, then the list's data. Revision 0 has no palette name.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  int NumData() const override { return int(Colors().size()); }
  // "color.mat" of the look for every entry; null with a notice when the look has none.
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;
  // Puts the entry's colour on the shared material as the entry draws.
  void PreDraw(int showing, int data, UIListSlot* slot) const override;
  virtual const Cvn::Color* ColorOverride(int display, int data, UIListWidget* widget,
                                          const Cvn::Color* dflt) const;

  // The palette shown (null: none); a palette that changed hands itself in again.
  void SetColors(ColorPalette* palette);
  ColorPalette* Palette() const { return mPalette.Ptr(); }
  const std::vector<Cvn::Color>& Colors() const;

  static ColorPalette* sDummyPalette;

 private:
  ObjPtr<ColorPalette> mPalette;
};
