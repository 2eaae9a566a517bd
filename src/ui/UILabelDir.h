// UILabelDir: the look of a label type, the root of the scene file the type names as its
// resource. Every label of the type takes its font from the template text and, when it draws,
// the colour of its component state; the focus font and the two animations are for the band
// menu buttons' focused look.
#pragma once

#include <vector>

#include "render/Dir.h"
#include "render/Text.h"
#include "script/ObjPtr.h"
#include "ui/UIColor.h"
#include "ui/UIComponent.h"

class RndAnimatable;
class RndFont;

class UILabelDir : public RndDir {
  OBJ_CLASS(UILabelDir)

  UILabelDir();
  ~UILabelDir() override;

  // Revision 3: the render directory, then text, focus font, focus and pulse animations, the
  // default colour and the five state colours, each by name. Revisions 0 to 2 lack the newer
  // names.
  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;

  RndText* TextObj() const { return mTextObj.Ptr(); }
  RndFont* FocusFont() const { return mFocusFont.Ptr(); }
  RndAnimatable* FocusAnim() const { return mFocusAnim.Ptr(); }
  RndAnimatable* PulseAnim() const { return mPulseAnim.Ptr(); }
  UIColor* DefaultColor() const { return mDefaultColor.Ptr(); }
  // The state's own colour, else the default, else opaque white.
  void GetStateColor(UIComponent::State state, Cvn::Color& out) const;
  // Null clears the state's colour; a state outside 0 to 4 changes nothing.
  void SetColor(UIComponent::State state, UIColor* color);
  UIColor* StateColor(UIComponent::State state) const;

  void SetTextObj(RndText* t) { mTextObj = t; }
  void SetDefaultColor(UIColor* c) { mDefaultColor = c; }

 private:
  ObjPtr<UIColor> mDefaultColor;
  std::vector<ObjPtr<UIColor>> mColors;
  ObjPtr<RndText> mTextObj;
  ObjPtr<RndFont> mFocusFont;
  ObjPtr<RndAnimatable> mFocusAnim;
  ObjPtr<RndAnimatable> mPulseAnim;
};
