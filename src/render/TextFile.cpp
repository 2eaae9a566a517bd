// RndText as a scene object: the saved form of every revision, copying, replacing a font of the
// chain, the path name, printing, messages and properties.
#include <cmath>
#include <cstring>

#include "platform/Debug.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Text.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"
#include "util/UTF8.h"

namespace {
// The value starts at zero, so a read that stores nothing answers 0 or false, not an undefined
// value.
template <class T>
T TextRead(BinStream& s) {
  T v{};
  s >> v;
  return v;
}

// The alignments of revisions 0-2, by index.
constexpr int kOldAlignments[] = {0x11, 0x12, 0x14, 0x41, 0x42, 0x44};
}  // namespace

// Load reads the fields back in exactly this order. A field added here needs a higher kRev and a
// branch in Load for the files that lack it.
void RndText::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  RndDrawable::Save(s);
  RndTransformable::Save(s);
  s << mFont << uint32_t(mAlign) << mText << mStyle.color << mWrapWidth << mLeading << int32_t(mFixedLength)
    << mStyle.italics << mStyle.size << mMarkup << uint32_t(mCapsMode);
}

// The values go straight into the members, not through the setters, so the one layout is the
// UpdateText at the end. Each branch has to consume just the bytes its revision wrote, unused ones
// included, or every field after it is read from the wrong place.
void RndText::Load(BinStream& s) {
  // The mask drops the second revision: a first word of 0x00020015 is revision 21.
  const uint32_t rev = TextRead<uint32_t>(s) & 0xFFFF;
  if (rev > kRev) TheDebug.Notify(kNoticeRnd, "%s: text revision %d is newer than %d; read as %d", Cvn::PathName(this), rev, kRev, kRev);
  if (rev >= 16) Cvn::Object::Load(s);
  RndDrawable::Load(s);
  // A word and a list of drawables that nothing uses now, read only to move the stream past them.
  if (rev <= 6) {
    TextRead<uint32_t>(s);
    ObjPtrList<RndDrawable> unused(this);
    unused.Load(s, false);
  }
  if (rev >= 2) RndTransformable::Load(s);
  s >> mFont;
  if (rev >= 3) {
    mAlign = Alignment(TextRead<uint32_t>(s));
  } else {
    // An index into kOldAlignments, not a bit set: 3 becomes 0x41, bottom left.
    uint32_t index = TextRead<uint32_t>(s);
    if (index < 6) {
      mAlign = Alignment(kOldAlignments[index]);
    } else {
      TheDebug.Notify(kNoticeRnd, "%s: no alignment %d; it is top left", Cvn::PathName(this), int(index));
      mAlign = kTopLeft;
    }
  }
  // These revisions have no transform block, only two floats. The second counts downwards and is
  // scaled by 0.75: 0.5 and 0.4 give the position (0.5, 0, -0.3).
  if (rev <= 1) {
    float a = TextRead<float>(s), b = TextRead<float>(s);
    SetLocalPos(Vector3(a, 0, -0.75f * b));
  }
  String text;
  s >> text;
  // Before revision 20 each byte was one character. Byte 0xE9 becomes the two bytes C3 A9, as the
  // rest of the class expects UTF-8.
  if (rev < 20) {
    std::vector<unsigned short> codes;
    ASCIItoWideVector(codes, text.c_str());
    WideVectorToUTF8(codes, text);
  }
  // The lines of an earlier layout pointed into the old text.
  mLines.clear();
  mText = text;
  if (rev >= 1) s >> mStyle.color;
  if (rev >= 13) {
    s >> mWrapWidth;
  } else if (rev >= 4) {
    // Revisions 4 to 12 keep a flag beside the width, and width 0 now stands for a flag that is
    // off. In revision 4 a width outside 0 to 1000 is dropped as well; the negated test also
    // catches a NaN.
    bool wrap = TextRead<bool>(s);
    s >> mWrapWidth;
    if (!wrap || (rev == 4 && !(mWrapWidth >= 0 && mWrapWidth <= 1000))) mWrapWidth = 0;
  } else {
    mWrapWidth = 0;
  }
  if (rev == 5) {
    String unused;
    s >> unused;
  }
  // The z mode was saved with the text but is applied to the font's material, so it reaches
  // whatever else draws with that material. After a failed read the flag means nothing and the
  // material is left alone.
  if (rev >= 5 && rev <= 10) {
    bool zMode = TextRead<bool>(s);
    if (mFont && mFont->Mat() && !s.Fail()) {
      static const Symbol kZMode("z_mode");
      mFont->Mat()->SetProperty(kZMode, DataNode(zMode ? 2 : 0));
    }
  }
  if (rev >= 8) s >> mLeading;
  if (rev >= 12) {
    int32_t length = TextRead<int32_t>(s);
    // The count comes from the file, so it is held to 0 to 16384 before ResizeText reserves room
    // by it.
    if (length < 0 || length > kMaxQuads) {
      TheDebug.Notify(kNoticeRnd, "%s: a fixed length of %d is held to 0 to %d", Cvn::PathName(this), length, kMaxQuads);
      length = length < 0 ? 0 : kMaxQuads;
    }
    mFixedLength = length;
  } else if (rev >= 9) {
    // Revisions 9 to 11 stored only a flag; the length is taken from the text, which therefore has
    // to be in mText by now.
    mFixedLength = TextRead<bool>(s) ? std::min(int(std::strlen(mText.c_str())), kMaxQuads) : 0;
  }
  if (mFixedLength != 0) ResizeText(mFixedLength);
  if (rev >= 10) s >> mStyle.italics;
  if (rev >= 13) {
    s >> mStyle.size;
  } else if (mFont) {
    // Without a stored size the font supplies it; with no font either, the size stays as it was.
    mStyle.size = mFont->DeprecatedSize();
  }
  // Italics were stored as a distance and are now a share of the size: 5 at size 20 becomes 0.25.
  // The size must be settled first, and a size of 0 is not divided by.
  if (rev < 13 && mStyle.size != 0) mStyle.italics /= mStyle.size;
  if (rev >= 14) s >> mMarkup;
  if (rev >= 15) {
    mCapsMode = CapsMode(TextRead<uint32_t>(s));
  } else {
    mCapsMode = kCapsModeNone;
  }
  if (rev >= 18 && rev <= 20) TextRead<uint8_t>(s);
  if (rev >= 19 && rev <= 20) {
    for (int i = 0; i < 3; i++) TextRead<uint32_t>(s);
  }
  // Revisions 15 and 16 may hold a text not yet put in its case mode; SetText does that. It acts
  // only on a difference, so mText is emptied first, and the copy keeps the characters meanwhile.
  if (rev < 17 && mCapsMode != kCapsModeNone) {
    String loaded(mText);
    mText = "";
    SetText(loaded.c_str());
  }
  UpdateText(true);
}

// A content-only copy, or a source that is not a text, leaves the text settings alone, but the
// layout is still redone.
void RndText::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndDrawable::Copy(from, type);
  RndTransformable::Copy(from, type);
  const RndText* t = dynamic_cast<const RndText*>(from);
  if (type != kCopyContentOnly && t && t != this) {
    mFont = t->mFont.Ptr();
    mAlign = t->mAlign;
    mCapsMode = t->mCapsMode;
    // The lines point into mText's bytes, so they go before the text is replaced.
    mLines.clear();
    mText = t->mText;
    mWrapWidth = t->mWrapWidth;
    mLeading = t->mLeading;
    mStyle.size = t->mStyle.size;
    mStyle.italics = t->mStyle.italics;
    mStyle.color = t->mStyle.color;
    mStyle.breakable = t->mStyle.breakable;
    mMarkup = t->mMarkup;
    mFixedLength = t->mFixedLength;
    if (mFixedLength != 0) ResizeText(mFixedLength);
  }
  UpdateText(true);
}

// When the new object is not a font, the cast gives null: the text loses its font, or the chain
// ends at the font before. SetFallbackFont changes that font itself, and so every text that uses
// it.
void RndText::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndTransformable::Replace(from, to);
  RndFont* font = dynamic_cast<RndFont*>(to);
  if (from == mFont.TargetObj()) {
    mFont = font;
  } else {
    RndFont* fonts[kMaxFonts];
    int n = Chain(fonts);
    // Starts at 1 because position 0 is mFont, handled above. A font occurs once in the chain, so
    // the first match ends the search.
    for (int i = 1; i < n; i++) {
      if (static_cast<Cvn::Object*>(fonts[i]) == from) {
        fonts[i - 1]->SetFallbackFont(font);
        break;
      }
    }
  }
  UpdateText(true);
}

const char* RndText::FindPathName() {
  if ((!Name() || !*Name()) && !Dir() && TransParent()) {
    return MakeString("%s inside %s", ClassName(), Cvn::PathName(TransParent()));
  }
  return Cvn::Object::FindPathName();
}

void RndText::Print() {
  TheDebug << "   font: " << (mFont ? mFont->Name() : "<null>") << "\n";
  TheDebug << "   align: " << int32_t(mAlign) << "\n";
  TheDebug << "   text: " << mText.c_str() << "\n";
  TheDebug << "   wrap width: " << mWrapWidth << "\n";
  TheDebug << "   leading: " << mLeading << "\n";
  TheDebug << "   size: " << mStyle.size << "\n";
  TheDebug << "   italics: " << mStyle.italics << "\n";
  TheDebug << "   color: " << mStyle.color << "\n";
  TheDebug << "   markup: " << mMarkup << "\n";
  TheDebug << "   capsMode: " << int32_t(mCapsMode) << "\n";
}

String RndText::TextASCII() const {
  std::vector<unsigned short> codes;
  unsigned short c;
  // DecodeUTF8 answers how many bytes the character took, which moves p to the next one.
  for (const char* p = mText.c_str(); *p;) {
    p += DecodeUTF8(c, p);
    codes.push_back(c);
  }
  String out;
  WideVectorToASCII(out, codes);
  return out;
}

// A null text counts as an empty one.
void RndText::SetTextASCII(const char* text) {
  std::vector<unsigned short> codes;
  ASCIItoWideVector(codes, text ? text : "");
  String utf8;
  WideVectorToUTF8(codes, utf8);
  SetText(utf8.c_str());
}

// ---- Messages and properties ------------------------------------------------------------------

int RndText::PackedColor() const { return PackColor(mStyle.color); }

// The packed value sets red, green and blue only; the alpha in effect is kept, as it has a
// property of its own.
void RndText::SetPackedColor(int packed) {
  Cvn::Color c = UnpackColor(packed);
  c.a = mStyle.color.a;
  SetColor(c);
}

DataNode RndText::OnSetFixedLength(DataArray* msg) {
  SetFixedLength(msg->Int(2));
  return DataNode(0);
}

// An object that is not a font sets the text to no font.
DataNode RndText::OnSetFont(DataArray* msg) {
  SetFont(dynamic_cast<RndFont*>(msg->GetObj(2)));
  return DataNode(0);
}

DataNode RndText::OnSetColor(DataArray* msg) {
  SetColor(Cvn::Color(msg->Float(2), msg->Float(3), msg->Float(4), msg->Float(5)));
  return DataNode(0);
}

// Measures the whole string, without kerning towards a following character.
DataNode RndText::OnGetStringWidth(DataArray* msg) {
  return DataNode(GetStringWidthUTF8(msg->Str(2), nullptr, false, nullptr));
}

// Arguments start at element 2 of a message. get_text_size answers the larger of the fixed length
// and the text's bytes: a fixed length of 32 with 5 bytes of text gives 32.
BEGIN_HANDLERS(RndText)
  HANDLE(set_fixed_length, OnSetFixedLength)
  HANDLE(set_font, OnSetFont)
  HANDLE_ACTION(set_align, SetAlignment(Alignment(_msg->Int(2))))
  HANDLE_ACTION(set_text, SetText(_msg->Str(2)))
  HANDLE_ACTION(set_size, SetSize(_msg->Float(2)))
  HANDLE_ACTION(set_wrap_width, SetWrapWidth(_msg->Float(2)))
  HANDLE(set_color, OnSetColor)
  HANDLE_EXPR(get_text_size, std::max(mFixedLength, int(std::strlen(mText.c_str()))))
  HANDLE(get_string_width, OnGetStringWidth)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndText)
  SYNC_PROP_SET(text, TextASCII(), SetTextASCII(_val.Str()))
  SYNC_PROP_SET(font, static_cast<Cvn::Object*>(mFont.Ptr()),
                (mFont = dynamic_cast<RndFont*>(_val.GetObj()), UpdateText(true)))
  SYNC_PROP_SET(align, int(mAlign), (mAlign = Alignment(_val.Int()), UpdateText(true)))
  SYNC_PROP_SET(caps_mode, int(mCapsMode), (mCapsMode = CapsMode(_val.Int()), SetText(String(mText).c_str())))
  SYNC_PROP_SET(color, PackedColor(), SetPackedColor(_val.Int()))
  SYNC_PROP_SET(alpha, mStyle.color.a, SetColor(Cvn::Color(mStyle.color.r, mStyle.color.g, mStyle.color.b, _val.Float())))
  SYNC_PROP_SET(wrap_width, mWrapWidth, SetWrapWidth(_val.Float()))
  SYNC_PROP_SET(leading, mLeading, SetLeading(_val.Float()))
  SYNC_PROP_SET(italics, mStyle.italics, SetItalics(_val.Float()))
  SYNC_PROP_SET(fixed_length, mFixedLength, SetFixedLength(_val.Int()))
  SYNC_PROP_SET(size, mStyle.size, SetSize(_val.Float()))
  SYNC_PROP_SET(markup, int(mMarkup), SetMarkup(_val.Int() != 0))
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(RndTransformable)
END_PROPSYNCS
