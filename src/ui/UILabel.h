// UILabel: the text widget of the UI. It turns what it is given (a localised token, a token with
// formatted arguments, a number, a date, an icon character, text typed in an editor) into the
// display text of a text object of its own, fits the text to its box by one of four rules, and
// draws it in the colour of its component state in the label directory of its type, or in an
// override colour. Buttons, the band menus' labels and the label elements of lists build on it.
#pragma once

#include "render/Text.h"
#include "script/ObjPtr.h"
#include "ui/UIComponent.h"
#include "util/String.h"
#include "util/Symbol.h"

class DateTime;
class UIColor;
class UILabelDir;

class UILabel : public UIComponent {
  OBJ_CLASS(UILabel)

  enum FitType : int { kFitWrap = 0, kFitStretch = 1, kFitShrink = 2, kFitEllipsis = 3 };

  UILabel();
  ~UILabel() override;

  // The resources of "UILabel" and the factories of "UILabel" and "UILabelDir"; once, from the
  // UI manager's start-up.
  static void Init();
  static void Terminate() {}

  // Revision 16: the component, then the texts, the layout settings and the override colour by
  // name. Every revision from 0 loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  // The component's copy, then a layout.
  void Copy(const Cvn::Object* from, CopyType type) override;
  void CopyMembers(const UIComponent* from, CopyType type) override;
  void DrawShowing() override;
  void Highlight() override;
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override;
  int CollidePlane(const Plane& plane) override;
  void Update() override;
  // The text shown; with clearToken the label no longer counts as showing its token.
  virtual void SetDisplayText(const char* text, bool clearToken = true);

  // ---- What it shows ------------------------------------------------------------------------
  // The localised text of the token, kept as the label's token; the empty symbol shows "".
  void SetTextToken(Symbol token);
  // The token at args[0] as a format for the later elements.
  void SetTokenFmt(const DataArray* args) { SetTokenFmtImp(args, 0); }
  void SetTokenFmtImp(const DataArray* args, int start);
  // The number, with the language's digit grouping when separated.
  void SetInt(int value, bool separated);
  void SetFloat(const char* format, float value);
  void SetIcon(char c);
  void SetDateTime(const DateTime& when, Symbol formatToken);
  // Text typed in an editor; "" shows the token again. Nothing changes while an icon shows.
  void SetEditText(const char* text);

  // ---- Layout -------------------------------------------------------------------------------
  void SetAlignment(RndText::Alignment align);
  void SetCapsMode(RndText::CapsMode caps);
  void SetFitType(FitType fit);
  // No layout: the colour applies from the next draw.
  void SetColorOverride(UIColor* color);
  // The text object set up from the label's settings and the type's font, then fitted; it lays
  // its text out once. With skipText only the label directory is taken again.
  void LabelUpdate(bool forceUpdate, bool skipText);
  void FitText();
  // The box's height from the text (wrap fit only): its lines, or the reserved lines.
  void AdjustHeight(bool useReserveLines);
  // False when the text is longer than the fixed length or, wrapped, has more lines than it
  // reserves; with notify, says so.
  bool CheckValid(bool notify);
  // Puts this label and other side by side, centred on other's old x, spacing apart.
  void CenterWithLabel(UILabel* other, bool left, float spacing);
  // Puts this label spacing beside other's text (left of it, or right).
  void AttachToLabel(UILabel* other, bool left, float spacing);
  bool AllowEditText() const;

  // ---- Settings -----------------------------------------------------------------------------
  // Each setter stores; use Update (or a property) to lay out.
  void SetTextSize(float size) { mTextSize = size; }
  void SetWidth(float w) { mWidth = w; }
  void SetHeight(float h) { mHeight = h; }
  void SetLeading(float l) { mLeading = l; }
  void SetKerning(float k) { mKerning = k; }
  void SetItalics(float i) { mItalics = i; }
  void SetMarkup(bool m) { mMarkup = m; }
  void SetFixedLength(int n) { mFixedLength = n; }
  void SetReserveLines(int n) { mReserveLines = n; }
  void SetPreserveTruncText(const char* t) { mPreserveTruncText = t ? t : ""; }
  void SetAlpha(float a) { mAlpha = a; }

  Symbol TextToken() const { return mTextToken; }
  RndText* TextObj() const { return mTextObj; }
  // The display text.
  const String& Text() const { return mDisplayText; }
  const String& EditText() const { return mEditText; }
  const String& Icon() const { return mIcon; }
  UILabelDir* LabelDir() const { return mLabelDir; }
  UIColor* ColorOverride() const { return mColorOverride.Ptr(); }
  float TextSize() const { return mTextSize; }
  RndText::Alignment GetAlignment() const { return mAlignment; }
  RndText::CapsMode GetCapsMode() const { return mCapsMode; }
  bool Markup() const { return mMarkup; }
  float Leading() const { return mLeading; }
  float Kerning() const { return mKerning; }
  float Italics() const { return mItalics; }
  FitType GetFitType() const { return mFitType; }
  float Width() const { return mWidth; }
  float Height() const { return mHeight; }
  int FixedLength() const { return mFixedLength; }
  int ReserveLines() const { return mReserveLines; }
  const String& PreserveTruncText() const { return mPreserveTruncText; }
  float Alpha() const { return mAlpha; }

 protected:
  DataNode OnSetTokenFmt(const DataArray* msg);
  DataNode OnSetInt(const DataArray* msg);
  void OnSetIcon(const char* text);

 private:
  void ShrinkToFit();
  void Ellipsize();
  void Stretch();
  // The font of the type's template text, or none.
  RndFont* TypeFont() const;

  UILabelDir* mLabelDir;
  RndText* mTextObj;
  String mDisplayText;
  Symbol mTextToken;
  String mEditText;
  String mIcon;
  float mTextSize;
  RndText::Alignment mAlignment;
  RndText::CapsMode mCapsMode;
  bool mMarkup;
  float mLeading;
  float mKerning;
  float mItalics;
  FitType mFitType;
  float mWidth;
  float mHeight;
  int mFixedLength;
  int mReserveLines;
  String mPreserveTruncText;
  float mAlpha;
  ObjPtr<UIColor> mColorOverride;
};
