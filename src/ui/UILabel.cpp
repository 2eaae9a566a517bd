// UILabel: the display text, the layout and its four fits, colour at draw time, the saved form.
#include "ui/UILabel.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Debug.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Utl.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/UIColor.h"
#include "ui/UILabelDir.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "util/BinStream.h"
#include "util/Locale.h"
#include "util/MakeString.h"

namespace {
// Save writes this number first and PreLoad takes 0 up to it. A new saved field needs a higher
// number, a write at its place in Save and a read in PreLoad that runs from that revision on;
// otherwise older scenes are read out of step.
const int32_t kUILabelRev = 16;
// A stored size above this would shrink in more steps than a frame can afford (a damaged file).
const float kUILabelMaxShrinkSize = 2048;

struct UILabelKeys {
  Symbol allowEditText{"allow_edit_text"};
};
// Built on the first call, so the symbol is not made during static initialisation.
const UILabelKeys& UILabelK() {
  static const UILabelKeys sKeys;
  return sKeys;
}
}  // namespace

UILabel::UILabel()
    : mLabelDir(nullptr),
      mTextObj(nullptr),
      mTextSize(30),
      mAlignment(RndText::kMiddleCenter),
      mCapsMode(RndText::kCapsModeNone),
      mMarkup(false),
      mLeading(1),
      mKerning(0),
      mItalics(0),
      mFitType(kFitWrap),
      mWidth(0),
      mHeight(0),
      mFixedLength(0),
      mReserveLines(0),
      mAlpha(1),
      mColorOverride(this) {
  // By class name, so that a console's own text class stands in.
  mTextObj = dynamic_cast<RndText*>(Cvn::Object::NewObject(RndText::StaticClassName()));
  // Without a usable object from the factory a plain text stands in, so mTextObj is never null;
  // the methods below use it unchecked.
  if (!mTextObj) mTextObj = new RndText;
  // As a child of the label the text follows the label's position, and Stretch can scale the
  // text's local transform without touching the label's own.
  mTextObj->SetTransParent(this, false);
}

// The text object belongs to the label. mLabelDir is only borrowed from the resource and is not
// deleted.
UILabel::~UILabel() { delete mTextObj; }

void UILabel::Init() {
  if (TheUI) TheUI->InitResources(StaticClassName());
  REGISTER_OBJ_FACTORY(UILabel);
  REGISTER_OBJ_FACTORY(UILabelDir);
}

// ---- What it shows ------------------------------------------------------------------------------

void UILabel::SetDisplayText(const char* text, bool clearToken) {
  // Callers that have just stored a token pass false, or it would be wiped here. Numbers, dates
  // and icons pass true, so an old token is not saved with a text it did not make.
  if (clearToken) mTextToken = Symbol();
  mDisplayText = text ? text : "";
  Update();
}

void UILabel::SetTextToken(Symbol token) {
  mTextToken = token;
  SetDisplayText(token.Null() ? "" : Localize(token, nullptr), false);
  Update();
}

// args[start] is the token and the elements after it fill the format. A missing or empty token
// blanks the label and drops the token it had.
void UILabel::SetTokenFmtImp(const DataArray* args, int start) {
  if (!args || start < 0 || start >= args->Size()) {
    TheDebug.Notify(kNoticeUI, "%s: set_token_fmt has no token", Cvn::PathName(this));
    SetDisplayText("", true);
    return;
  }
  // Only the token is kept, not the arguments: Save writes the token alone, so the filled-in text
  // has to be set again after a load.
  mTextToken = args->ForceSym(start);
  if (mTextToken.Null()) {
    SetDisplayText("", true);
    return;
  }
  bool found = false;
  const char* format = Localize(mTextToken, &found);
  FormatString text(format);
  // A token the language lacks shows as itself, with nothing filled in.
  for (int i = start + 1; found && i < args->Size(); i++) {
    // Evaluated first, so an argument may be an expression. A symbol is then taken as a token and
    // localised, a string goes in as it is, and other values are left to the format.
    const DataNode& n = args->Evaluate(i);
    if (n.Type() == kDataSymbol) {
      text << Localize(n.LiteralSym(), nullptr);
    } else if (n.Type() == kDataString) {
      // Passed as text, so that a translation's %d still shows a number already formatted.
      text << n.LiteralStr();
    } else {
      text << n;
    }
  }
  SetDisplayText(text.Str(), false);
}

void UILabel::SetInt(int value, bool separated) {
  SetDisplayText(separated ? LocalizeSeparatedInt(value) : MakeString("%d", value), true);
}

void UILabel::SetFloat(const char* format, float value) {
  SetDisplayText(LocalizeFloat(format ? format : "%f", value), true);
}

void UILabel::SetIcon(char c) {
  // The terminator makes the character a string. With c 0 the string is empty, which removes the
  // icon and shows nothing.
  char text[2] = {c, 0};
  mIcon = text;
  SetDisplayText(mIcon.c_str(), true);
}

void UILabel::SetDateTime(const DateTime& when, Symbol formatToken) {
  // A copy of the localised pattern, since Format turns the string it is given into the finished
  // date in place.
  String text(Localize(formatToken, nullptr));
  when.Format(text);
  SetDisplayText(text.c_str(), true);
}

void UILabel::SetEditText(const char* text) {
  mEditText = text ? text : "";
  // The icon takes precedence: the typed text is stored and saved but not shown, the same order
  // PreLoad uses.
  if (!mIcon.empty()) return;
  if (mEditText.empty()) {
    SetTextToken(mTextToken);
  } else {
    SetDisplayText(mEditText.c_str(), true);
  }
}

// Only the first character counts. Null and "" both give 0, which removes the icon.
void UILabel::OnSetIcon(const char* text) { SetIcon(text ? text[0] : 0); }

bool UILabel::AllowEditText() const {
  if (TheUI && TheUI->DefaultAllowEditText()) return true;
  // The UI-wide default wins; otherwise the type must say so, as in (allow_edit_text 1). Element 0
  // is the key, so an entry without a value counts as no. The answer decides whether PreLoad shows
  // the typed text and whether Save writes it to a cached stream.
  DataArray* entry = TypeDef() ? TypeDef()->FindArray(UILabelK().allowEditText, false) : nullptr;
  return entry && entry->Size() > 1 && entry->Int(1) != 0;
}

// ---- Layout -------------------------------------------------------------------------------------

void UILabel::SetAlignment(RndText::Alignment align) {
  mAlignment = align;
  Update();
}

void UILabel::SetCapsMode(RndText::CapsMode caps) {
  mCapsMode = caps;
  Update();
}

void UILabel::SetFitType(FitType fit) {
  mFitType = fit;
  Update();
}

void UILabel::SetColorOverride(UIColor* color) { mColorOverride = color; }

void UILabel::Update() { LabelUpdate(false, false); }

// Null until LabelUpdate has taken a label directory, and when that directory has no text object.
RndFont* UILabel::TypeFont() const {
  RndText* t = mLabelDir ? mLabelDir->TextObj() : nullptr;
  return t ? t->GetFont() : nullptr;
}

// The order matters: the component's update, then the directory, since the resource may have
// changed, then the font from that directory, then the text's settings, then the fit. The text
// object is always set up again from the label's own fields, so a size shrunk or a text cut by an
// earlier fit does not carry over.
void UILabel::LabelUpdate(bool forceUpdate, bool skipText) {
  UIComponent::Update();
  mLabelDir = Resource() ? dynamic_cast<UILabelDir*>(Resource()->Dir()) : nullptr;
  if (skipText) return;
  if (mReserveLines != 0) mTextObj->ReserveLines(mReserveLines);
  RndFont* font = TypeFont();
  // The label's own kerning rides on the font's for this layout only.
  RndFont* owner = font ? font->TextureOwner() : nullptr;
  // The font is shared, so its kerning has to be put back. With 0.1 on the font and 0.05 on the
  // label, the layout runs at 0.15 and 0.1 is written back. A return added between here and the
  // last line would leave the sum on the font for every other label that uses it, and each further
  // update would add to it.
  float baseKerning = owner ? owner->BaseKerning() : 0;
  if (owner) owner->SetBaseKerning(baseKerning + mKerning);
  // Deferred before SetData, so that the settings and the changes made by the fit end in one
  // layout.
  mTextObj->DeferUpdateText();
  mTextObj->SetData(mAlignment, mDisplayText.c_str(), font, mLeading, mWidth, mTextSize, mItalics,
                    mTextObj->GetColor(), mMarkup, mCapsMode, mFixedLength);
  FitText();
  // Kerning sits on the font and is not among the values given to SetData, so a change of kerning
  // alone leaves the text object's settings as they were. The kerning property therefore forces
  // the layout.
  if (forceUpdate) mTextObj->UpdateText(true);
  mTextObj->ResolveUpdateText();
  // After the deferral has resolved, because that is when the text is laid out with the summed
  // kerning.
  if (owner) owner->SetBaseKerning(baseKerning);
}

// Wrapping needs no step here: SetData already gave the text its width. The deferral has its own
// pair because this method can also be called from outside LabelUpdate.
void UILabel::FitText() {
  mTextObj->DeferUpdateText();
  switch (mFitType) {
    case kFitStretch:
      Stretch();
      break;
    case kFitShrink:
      ShrinkToFit();
      break;
    case kFitEllipsis:
      Ellipsize();
      break;
    default:
      break;
  }
  mTextObj->ResolveUpdateText();
}

// The text's layout waits for the deferral to resolve, so its lines are measured here: the
// widest line and the vertical bounds the layout will have.
void UILabel::Stretch() {
  std::vector<RndText::Line> lines;
  float w = 0, h = 0;
  mTextObj->GetStringDimensions(w, h, lines, mTextObj->Text(), mTextObj->Size());
  // An empty or zero-width text has nothing to stretch, and w is a divisor below.
  if (w == 0 || lines.empty()) return;
  RndFont* font = mTextObj->GetFont();
  if (!font || font->CellSize().x == 0 || font->CellSize().y == 0) {
    TheDebug.Notify(kNoticeUI, "%s: the font %s has an empty cell; the text is not stretched", Cvn::PathName(this),
                    Cvn::PathName(font));
    return;
  }
  // A line's y is its top, so the bottom lies one line step below the last y. Two lines at 0 and
  // -30 with leading 1 and size 30 give a bottom of -60 and a t of 60; a box 120 high then scales
  // by 2.
  float top = lines.front().y, bottom = lines.back().y - mTextObj->Leading() * mTextObj->Size();
  float t = std::fabs(top - bottom);
  float vertical = t > 0 && mHeight > 0 ? mHeight / t : 1;
  Transform xfm;
  xfm.Reset();
  xfm.m.x.x = mWidth / w;
  // The height is also multiplied by the cell's width over its height: with a vertical factor of 2
  // and a cell of 20 by 40 the scale is 1.
  xfm.m.z.z = vertical * font->CellSize().x / font->CellSize().y;
  mTextObj->SetLocalXfm(xfm);
}

// Steps of 0.2 from the label's size until the text fits the box (or the size is 0).
void UILabel::ShrinkToFit() {
  float s = mTextSize;
  // Written as a negation so that a NaN size is caught too; it fails every comparison and would
  // otherwise reach the loop. From 2048 the loop takes about 10240 steps at most.
  if (!(s <= kUILabelMaxShrinkSize)) {
    TheDebug.Notify(kNoticeUI, "%s: text size %g is too large to shrink; it shrinks from %g", Cvn::PathName(this), s,
                    kUILabelMaxShrinkSize);
    s = kUILabelMaxShrinkSize;
  }
  // A copy, since SetText below would otherwise be handed the text object's own buffer.
  const String text(mTextObj->Text());
  std::vector<RndText::Line> lines;
  for (;;) {
    // Steps that pass zero end at exactly 0: from 0.3 the sizes tried are about 0.3 and 0.1, then
    // -0.1 becomes 0.
    if (s < 0) {
      s = 0;
      break;
    }
    float w = 0, h = 0;
    mTextObj->GetStringDimensions(w, h, lines, text.c_str(), s);
    // A width or height of 0 sets no limit on that side, so a label without a box keeps its size.
    if (!((mWidth != 0 && w > mWidth) || (mHeight != 0 && h > mHeight))) break;
    s -= 0.2f;
  }
  if (s != mTextObj->Size()) {
    mTextObj->SetSize(s);
  } else {
    mTextObj->SetText(text.c_str());
  }
}

// Cut at the last space (or one character) and end in "...", until the text fits one line. Cuts
// fall on character boundaries, and the dots never go before the text's start.
void UILabel::Ellipsize() {
  String suffix("...");
  String text(mTextObj->Text());
  int len = text.length();
  int keepLen = mPreserveTruncText.length();
  // An ending to preserve stays readable behind the dots: a text ending in "(Live)" with that
  // ending set gets the suffix "...(Live)", and n becomes 9.
  if (keepLen > 0 && text.rfind(mPreserveTruncText.c_str()) == len - keepLen) suffix += mPreserveTruncText;
  const int n = suffix.length();
  std::vector<RndText::Line> lines;
  float w = 0, h = 0;
  mTextObj->GetStringDimensions(w, h, lines, text.c_str(), mTextSize);
  // A second line counts as overflow even when it is narrow. A text no longer than the suffix is
  // left alone, as cutting it would gain nothing.
  if (mTextSize > 0 && mWidth > 0 && (w > mWidth || lines.size() > 1) && len > n) {
    while (len > 1 && (lines.size() > 1 || w >= mWidth)) {
      int space = text.find_last_of(' ');
      // "Hello big world" has its last space at 9 and n is 3, so the cut is 12 and 9 bytes stay:
      // "Hello big...". The next round gives "Hello...", and with no space left the one after
      // gives "Hell...". The test against len keeps the text from growing and skips a space inside
      // the suffix itself, falling back to one byte less.
      int cut = space >= 0 && space + n <= len ? space + n : len - 1;
      int keep = cut - n;
      // When only the suffix is left, the next cut gives -1 and the loop ends even if the dots
      // themselves are too wide.
      if (keep < 0) break;
      // Bytes of the form 10xxxxxx continue a UTF-8 character. Stepping back to its first byte
      // drops the character whole: for C3 A9, a cut at A9 moves to C3.
      const char* bytes = text.c_str();
      while (keep > 0 && (static_cast<unsigned char>(bytes[keep]) & 0xC0) == 0x80) keep--;
      text.resize(unsigned(keep));
      text += suffix;
      len = keep + n;
      mTextObj->GetStringDimensions(w, h, lines, text.c_str(), mTextSize);
    }
  }
  // Only the text object gets the shortened text. mDisplayText stays whole, so a wider box shows
  // more again at the next update.
  mTextObj->SetText(text.c_str());
}

// Stores the height without laying out again. The line count comes from the last layout, so the
// text must be up to date before the call.
void UILabel::AdjustHeight(bool useReserveLines) {
  if (mFitType != kFitWrap) return;
  RndFont* font = mTextObj->GetFont();
  if (!font) return;
  if (font->CellSize().x == 0) {
    TheDebug.Notify(kNoticeUI, "%s: the font %s has an empty cell; the height stays %g", Cvn::PathName(this),
                    Cvn::PathName(font), mHeight);
    return;
  }
  std::vector<RndText::Line> lines;
  float w = 0, h1 = 0;
  // Measuring the empty text gives the height of a single line.
  mTextObj->GetStringDimensions(w, h1, lines, "", mTextSize);
  mHeight = h1;
  int n = useReserveLines && mReserveLines > 0 ? mReserveLines : int(mTextObj->Lines().size());
  // The last term corrects the lines' sum once for a leading other than 1. With 3 lines of 45,
  // leading 1.5, size 30 and aspect 1 the height is 135 - 15 = 120.
  mHeight = float(n) * h1 + (1 - mLeading) * mTextSize * font->CellAspect();
}

bool UILabel::CheckValid(bool notify) {
  int length = mDisplayText.length();
  if (mFixedLength != 0 && length > mFixedLength) {
    if (notify) {
      TheDebug.Notify(kNoticeUI, "%s: %s has fixed length of %i but text is %i long (%s)", Cvn::PathName(Dir()),
                      Cvn::SafeName(this), mFixedLength, length, mDisplayText.c_str());
    }
    return false;
  }
  // Counted from the last layout, not measured here, so a settings change must be followed by an
  // update before this check means anything.
  int lines = int(mTextObj->Lines().size());
  if (mFitType == kFitWrap && mReserveLines != 0 && lines > mReserveLines) {
    if (notify) {
      TheDebug.Notify(kNoticeUI, "%s: %s has reserve lines of %i, but text has %i lines (%s)", Cvn::PathName(Dir()),
                      Cvn::SafeName(this), mReserveLines, lines, mDisplayText.c_str());
    }
    return false;
  }
  return true;
}

// Both positions are local and both texts are taken as centred on them. With other at 100, widths
// 40 here and 60 there, spacing 10 and left set, this label goes to 65 and other to 125: they
// cover 45 to 85 and 95 to 155, centred on 100.
void UILabel::CenterWithLabel(UILabel* other, bool left, float spacing) {
  if (!other) return;
  float s = left ? -1.0f : 1.0f;
  float w1 = mTextObj->MaxLineWidth();
  float w2 = other->mTextObj->MaxLineWidth();
  // Read before either label moves, as both new positions are measured from it.
  float x0 = other->LocalXfm().v.x;
  DirtyLocalXfm().v.x = x0 + s * (w2 / 2 + spacing / 2);
  other->DirtyLocalXfm().v.x = x0 - s * (w1 / 2 + spacing / 2);
}

void UILabel::AttachToLabel(UILabel* other, bool left, float spacing) {
  if (!other) return;
  float w2 = other->mTextObj->MaxLineWidth();
  int align = other->mAlignment;
  bool right = align == RndText::kTopRight || align == RndText::kMiddleRight || align == RndText::kBottomRight;
  // A right-aligned text runs back from its x, so its left edge is a text width before it and its
  // right edge is at 0; otherwise the left edge is taken as 0 and the right edge as the width. The
  // width is cut to a whole number: 60.7 gives 60.
  int offset = right ? (left ? int(-w2) : 0) : (left ? 0 : int(w2));
  DirtyLocalXfm().v.x = other->LocalXfm().v.x + float(offset) + (left ? -1.0f : 1.0f) * spacing / 2;
}

// ---- Drawing ------------------------------------------------------------------------------------

void UILabel::DrawShowing() {
  RndFont* font = mTextObj->GetFont();
  // No font is the mark PostLoad leaves on a label whose layout it put off. If the type has no
  // font either, the update is tried again on each draw.
  if (!font) {
    // Laid out on its first draw (an empty label skips it at load).
    Update();
    font = mTextObj->GetFont();
  }
  if (RndMat* mat = font ? font->Mat() : nullptr) {
    // The material is the font's, shared by every label in it: colour and alpha on every draw.
    mat->SetAlpha(mAlpha);
    // White is used when there is neither an override nor a label directory. It has to be set as
    // well, or the shared material would keep the colour of the label drawn before.
    Cvn::Color c(1, 1, 1, 1);
    if (UIColor* o = mColorOverride.Ptr()) {
      c = o->GetColor();
    } else if (mLabelDir) {
      mLabelDir->GetStateColor(GetState(), c);
    }
    mat->SetColor(c);
  }
  mTextObj->DrawShowing();
}

void UILabel::Highlight() {
  RndTransformable::Highlight();
  Box box;
  // The low four bits of the alignment hold the horizontal side and the next four the vertical
  // one. With width 100 the box runs from 0 to 100 for 1, from -100 to 0 for 4 and from -50 to 50
  // otherwise. For 0x10 it hangs below the origin, for 0x40 it stands on it.
  int h = mAlignment & 0xF, v = mAlignment & 0xF0;
  box.min.x = h == 1 ? 0 : h == 4 ? -mWidth : -mWidth / 2;
  box.max.x = h == 1 ? mWidth : h == 4 ? 0 : mWidth / 2;
  box.min.z = v == 0x10 ? -mHeight : v == 0x40 ? 0 : -mHeight / 2;
  box.max.z = v == 0x10 ? 0 : v == 0x40 ? mHeight : mHeight / 2;
  Cvn::Color color(1, 1, 0.5f, 1);
  // A label that fails the check blinks, changing every half second: at 0.3 s the number is 0 and
  // the box red, at 0.7 s it is 1 and the box has its usual colour.
  if (!CheckValid(false) && int(2 * TheTaskMgr.UISeconds()) % 2 == 0) color.Set(1, 0.2f, 0.2f, 1);
  UtilDrawBox(WorldXfm(), box, color, false);
}

RndDrawable* UILabel::CollideShowing(const Segment& seg, float& dist, Plane& plane) {
  // A hit is reported as the label, so the caller gets the widget and not its inner text object.
  return mTextObj->Collide(seg, dist, plane) ? this : nullptr;
}

int UILabel::CollidePlane(const Plane& plane) { return mTextObj->CollidePlane(plane); }

// ---- Copies -------------------------------------------------------------------------------------

void UILabel::Copy(const Cvn::Object* from, CopyType type) {
  UIComponent::Copy(from, type);
  Update();
}

// Copies settings without a layout; the caller updates afterwards. mTextObj is left out on
// purpose: each label deletes its own, so a shared pointer would be deleted twice. A source that
// is no label gives only its component part.
void UILabel::CopyMembers(const UIComponent* from, CopyType type) {
  UIComponent::CopyMembers(from, type);
  const UILabel* l = dynamic_cast<const UILabel*>(from);
  if (!l) return;
  mTextToken = l->mTextToken;
  mEditText = l->mEditText;
  mIcon = l->mIcon;
  mTextSize = l->mTextSize;
  mCapsMode = l->mCapsMode;
  mAlignment = l->mAlignment;
  mMarkup = l->mMarkup;
  mLeading = l->mLeading;
  mKerning = l->mKerning;
  mItalics = l->mItalics;
  mFitType = l->mFitType;
  mWidth = l->mWidth;
  mHeight = l->mHeight;
  mFixedLength = l->mFixedLength;
  mAlpha = l->mAlpha;
  mColorOverride = l->mColorOverride.Ptr();
  mPreserveTruncText = l->mPreserveTruncText;
  if (mFixedLength != 0) mTextObj->SetFixedLength(mFixedLength);
  mReserveLines = l->mReserveLines;
  if (mReserveLines != 0) mTextObj->ReserveLines(mReserveLines);
  mDisplayText = l->mDisplayText;
}

// ---- The saved form -----------------------------------------------------------------------------

void UILabel::Save(BinStream& s) {
  s << kUILabelRev;
  UIComponent::Save(s);
  s << mTextToken;
  // Where editing is not allowed a cached stream gets "" in this place, so the typed text stays
  // out of it while the order of the fields is unchanged.
  s << (s.Cached() && !AllowEditText() ? "" : mEditText.c_str());
  s << mIcon << mTextSize << int32_t(mAlignment) << int32_t(mCapsMode) << uint8_t(mMarkup ? 1 : 0) << mLeading
    << mKerning << mItalics << int32_t(mFitType) << mWidth << mHeight << int32_t(mFixedLength)
    << int32_t(mReserveLines) << mPreserveTruncText << mAlpha << mColorOverride;
}

void UILabel::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

// Reads the fields in the order Save writes them, each from the revision that has it; a field an
// older scene lacks keeps its present value. Nothing is laid out here, as the resource with the
// font is only ready in PostLoad.
void UILabel::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kUILabelRev) {
    SceneDamage(s, MakeString("%s: UILabel revision %d is not one this program reads (0 to %d)", Cvn::PathName(this),
                              rev, kUILabelRev));
    return;
  }
  UIComponent::PreLoad(s);
  uint8_t unused8 = 0;
  // Read and dropped, to keep the stream in step for the fields after it.
  if (rev >= 1 && rev <= 13) s >> unused8;
  s >> mTextToken;
  if (rev >= 14) s >> mEditText;
  if (rev >= 15) s >> mIcon;
  // The icon comes first, then typed text where allowed, then the token. The text is stored
  // directly because SetDisplayText would lay it out and could drop the token.
  if (!mIcon.empty()) {
    mDisplayText = mIcon;
  } else if (!mEditText.empty() && AllowEditText()) {
    mDisplayText = mEditText;
  } else {
    mDisplayText = mTextToken.Null() ? "" : Localize(mTextToken, nullptr);
  }
  if (rev >= 2) {
    int32_t align = 0, caps = 0;
    s >> mTextSize >> align >> caps;
    mAlignment = RndText::Alignment(align);
    mCapsMode = RndText::CapsMode(caps);
    if (rev >= 8) {
      uint8_t markup = 0;
      s >> markup;
      mMarkup = markup != 0;
    }
    s >> mLeading >> mKerning;
  }
  if (rev >= 5) s >> mItalics;
  if (rev >= 3) {
    int32_t fit = 0;
    s >> fit >> mWidth >> mHeight;
    mFitType = FitType(fit);
  }
  // This needs the alignment and size read above. A left-aligned box 100 wide with its centre at x
  // 50 moves to x 0, its left edge.
  if (rev < 4) {
    // These kept the box's centre; later ones keep the alignment point.
    Vector3& pos = DirtyLocalXfm().v;
    int h = mAlignment & 0xF, v = mAlignment & 0xF0;
    if (h == 1) pos.x -= mWidth / 2;
    if (h == 4) pos.x += mWidth / 2;
    if (v == 0x10) pos.z += mHeight / 2;
    if (v == 0x40) pos.z -= mHeight / 2;
  }
  if (rev >= 6) {
    int32_t n = 0;
    s >> n;
    mFixedLength = n;
  }
  if (rev >= 7) {
    int32_t n = 0;
    s >> n;
    mReserveLines = n;
  }
  if (rev >= 9 && rev <= 15) {
    int32_t unused32 = 0;
    // One byte and three 32-bit values of older scenes, read only to get past them.
    s >> unused8 >> unused32 >> unused32 >> unused32;
  }
  if (rev >= 10) s >> mPreserveTruncText;
  if (rev >= 11) s >> mAlpha;
  if (rev >= 13) mColorOverride = ReadObjRef<UIColor>(s, this);
}

void UILabel::PostLoad(BinStream& s) {
  UIComponent::PostLoad(s);
  bool loaded = Resource() && Resource()->Dir();
  // A label without token or icon usually gets its text later, so laying it out now would be
  // wasted. Clearing the font makes DrawShowing update it, and the call with skipText still takes
  // the label directory, which supplies the state colours. If the resource is not loaded, the full
  // update runs instead.
  if (mTextToken.Null() && mIcon.empty() && loaded && mFixedLength == 0 && mReserveLines == 0) {
    // Laid out on its first draw.
    mTextObj->SetFont(nullptr);
    LabelUpdate(false, true);
  } else {
    Update();
  }
}

// ---- Messages and properties --------------------------------------------------------------------

DataNode UILabel::OnSetTokenFmt(const DataArray* msg) {
  // Takes both forms: {label set_token_fmt (token a b)}, where the token is element 0 of the inner
  // array, and {label set_token_fmt token a b}, where it is element 2, after the object and the
  // message name.
  if (msg->Size() > 2 && msg->Evaluate(2).Type() == kDataArray) {
    SetTokenFmtImp(msg->Evaluate(2).LiteralArray(), 0);
  } else {
    SetTokenFmtImp(msg, 2);
  }
  return DataNode(1);
}

DataNode UILabel::OnSetInt(const DataArray* msg) {
  // The grouping argument may be left out and then counts as off.
  SetInt(msg->Int(2), msg->Size() > 3 && msg->Int(3) != 0);
  return DataNode(1);
}

BEGIN_HANDLERS(UILabel)
  HANDLE_EXPR(get_string_width, mTextObj->GetStringWidthUTF8(_msg->Str(2), nullptr, false, nullptr))
  HANDLE_ACTION(adjust_height, AdjustHeight(true))
  HANDLE(set_token_fmt, OnSetTokenFmt)
  HANDLE(set_int, OnSetInt)
  HANDLE_ACTION(set_float, SetFloat(_msg->Str(2), _msg->Float(3)))
  HANDLE_ACTION(center_with_label, CenterWithLabel(_msg->Obj<UILabel>(2), _msg->Int(3) != 0, _msg->Float(4)))
  HANDLE_ACTION(attach_to_label, AttachToLabel(_msg->Obj<UILabel>(2), _msg->Int(3) != 0, _msg->Float(4)))
  HANDLE_SUPERCLASS(UIComponent)
END_HANDLERS

BEGIN_PROPSYNCS(UILabel)
  SYNC_PROP_SET(text_token, mTextToken, SetTextToken(_val.ForceSym()))
  SYNC_PROP_SET(icon, mIcon.c_str(), OnSetIcon(_val.Str()))
  SYNC_PROP_SET(edit_text, mEditText.c_str(), SetEditText(_val.Str()))
  SYNC_PROP_MODIFY(text_size, mTextSize, Update())
  SYNC_PROP_SET(alignment, int(mAlignment), SetAlignment(RndText::Alignment(_val.Int())))
  SYNC_PROP_SET(caps_mode, int(mCapsMode), SetCapsMode(RndText::CapsMode(_val.Int())))
  SYNC_PROP_MODIFY(markup, mMarkup, Update())
  SYNC_PROP_MODIFY(leading, mLeading, Update())
  SYNC_PROP_MODIFY(kerning, mKerning, LabelUpdate(true, false))
  SYNC_PROP_MODIFY(italics, mItalics, Update())
  SYNC_PROP_SET(fit_type, int(mFitType), SetFitType(FitType(_val.Int())))
  SYNC_PROP_MODIFY(width, mWidth, Update())
  SYNC_PROP_MODIFY(height, mHeight, Update())
  SYNC_PROP_MODIFY(fixed_length, mFixedLength, Update())
  SYNC_PROP_MODIFY(reserve_lines, mReserveLines, Update())
  SYNC_PROP_MODIFY(preserve_trunc_text, mPreserveTruncText, Update())
  SYNC_PROP(color_override, mColorOverride)
  SYNC_PROP_MODIFY(alpha, mAlpha, Update())
  SYNC_SUPERCLASS(UIComponent)
END_PROPSYNCS
