// TqTransDraw: draws the translucent part of a list of characters at its own place in the scene's
// draw order. While listed, a character's ordinary draw covers only its opaque part.
#pragma once

#include "character/Character.h"
#include "render/Draw.h"
#include "script/ObjPtr.h"

class TqTransDraw : public RndDrawable {
  OBJ_CLASS(TqTransDraw)

  TqTransDraw();
  // The listed characters draw whole again by themselves.
  ~TqTransDraw() override;

  void Highlight() override {}
  // Revision 1: the object part, the drawable part and the characters' names.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void DrawShowing() override;

  void SetDrawModes(Character::DrawMode mode);
  ObjPtrList<Character>& Chars() { return mChars; }

 private:
  ObjPtrList<Character> mChars;
};
