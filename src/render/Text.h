// RndText: the drawable that shows a string. A UTF-8 text, a font with its chain of fallback fonts,
// a size, alignment, wrap width, leading, slant, colour, inline markup and a case mode become
// lines (word wrapping by a small search for the cheapest breaks) and then one textured quad per
// glyph, gathered in one internal mesh per font of the chain, each drawn with its font's
// material. Scene files name the class "Text".
//
// The text lies in its own x-z plane (x right, z up, y 0) and its quads face -y. One font cell is
// size units wide and size x cell height / cell width high; every font metric (cell widths) is
// multiplied by the size in effect.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "math/Color.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"
#include "util/String.h"

class RndFont;
class RndMat;
class RndMesh;

class RndText : public RndDrawable, public RndTransformable {
  OBJ_CLASS_NAMED("Text")
  static Cvn::Object* NewObject() { return new RndText; }
  static constexpr uint32_t kRev = 21;
  // The most glyphs a mesh holds (its faces index vertices in 16 bits); a longer text draws its
  // first ones and a fixed length is held to it.
  static constexpr int kMaxQuads = 0x10000 / 4;

  // A bit set: horizontal 1 left, 2 centre, 4 right; vertical 0x10 top, 0x20 middle, 0x40
  // bottom. Stored as a 32-bit value.
  enum Alignment : int {
    kTopLeft = 0x11,
    kTopCenter = 0x12,
    kTopRight = 0x14,
    kMiddleLeft = 0x21,
    kMiddleCenter = 0x22,
    kMiddleRight = 0x24,
    kBottomLeft = 0x41,
    kBottomCenter = 0x42,
    kBottomRight = 0x44,
  };
  enum CapsMode : int { kCapsModeNone = 0, kForceLower = 1, kForceUpper = 2 };

  struct Style {
    float size = 0;     // the cell width in text units
    float italics = 0;  // a quad's top moves right and its bottom left by italics x size
    Cvn::Color color;
    bool breakable = true;  // lines may break here

    bool operator==(const Style&) const = default;
  };

  // One laid-out line, from the top.
  struct Line {
    Style style;            // in effect at the line's start
    const char* start;      // the line's bytes in the laid-out string, trailing spaces, tabs
    const char* end;        //   and newlines excluded
    uint32_t firstIndex;    // a baked line's bytes in the text (AddLineUTF8); 0, 0 otherwise
    uint32_t endIndex;
    float y;                // z of the line's top
    float x;                // where its first glyph starts
    float width;            // its advance, trailing spaces excluded
  };

  // One per position of the font chain, made when a character of that font is first met.
  struct MeshInfo {
    RndMesh* mesh = nullptr;  // owned; parented to the text, in no directory
    int dirty = 0;            // sync bits waiting for SyncMeshes
    int count = 0;            // characters of the current layout drawn with that font
  };

  RndText();
  ~RndText() override;

  // The factory "Text", and the superscript scale of "rnd" "text_superscript_scale" (0.7).
  static void Init();
  static float SuperscriptScale() { return sSuperscriptScale; }

  // ---- Settings: each lays the text out again when it changes -------------------------------
  void SetWrapWidth(float width);
  void SetSize(float size);
  void SetItalics(float italics);
  void SetLeading(float leading);
  void SetAlignment(Alignment align);
  void SetMarkup(bool markup);
  // Drops the meshes of the fallback fonts.
  void SetFont(RndFont* font);
  // 0 for a variable length; otherwise the text keeps room for that many characters (at most
  // kMaxQuads) and never grows past them.
  void SetFixedLength(int length);
  // Recolours the vertices in place when it can (no markup, meshes that may change).
  void SetColor(const Cvn::Color& color);
  // Cut to the fixed length and put in the case mode; laid out again when the result differs.
  void SetText(const char* text);
  // Every setting at once, laid out once.
  void SetData(Alignment align, const char* text, RndFont* font, float leading, float wrapWidth, float size,
               float italics, const Cvn::Color& color, bool markup, CapsMode caps, int fixedLength);
  // A text longer than n characters is cut to them; otherwise room is reserved.
  void ResizeText(int n);
  // Nested: the last ResolveUpdateText lays out once if anything asked for it meanwhile.
  void DeferUpdateText() { mDeferCount++; }
  void ResolveUpdateText();
  // Lays the text out; with meshes, builds every mesh again.
  void UpdateText(bool meshes);

  // ---- Queries ---------------------------------------------------------------------------------
  // The i-th font of the chain (0 the text's own), or none.
  RndFont* GetFont(int i = 0) const;
  float MaxLineWidth() const;
  // Without a font 0 and 0; otherwise the first line's top and the last line's top less leading
  // x size.
  void GetVerticalBounds(float& top, float& bottom) const;
  // Only a hint: a text never lays out more lines than the glyphs it holds, so a stored count
  // beyond that is not reserved.
  void ReserveLines(int n) { mLines.reserve(size_t(n < 0 ? 0 : n > kMaxQuads ? kMaxQuads : n)); }
  // The width of s up to end (its end when null) laid out on one line; with withNext, the
  // kerning towards the character at end too. A given style follows the tags it meets.
  float GetStringWidthUTF8(const char* s, const char* end, bool withNext, Style* style) const;
  // s laid out with this text's settings at another size: the widest line and the block's
  // height. Without a font both are 0.
  void GetStringDimensions(float& width, float& height, std::vector<Line>& lines, const char* s, float size);
  // One byte a character, "*" above 255.
  String TextASCII() const;
  // Every byte as the character 0-255.
  void SetTextASCII(const char* text);

  // ---- Baked lines: a fixed-length text as a buffer of lines placed by the caller ------------
  // Appends str (its trailing whitespace advancing the pen but taking no room) at x, y as a line
  // of its own; answers its index, or -1 when the text is full. width, when given, grows by the
  // line's advance. With syncPending the meshes wait for SyncMeshes and *syncPending is set.
  int AddLineUTF8(const String& str, float x, float y, const Style& style, float* width, bool* syncPending);
  void UpdateLineColor(unsigned int line, const Cvn::Color& color, bool* syncPending);
  void SyncMeshes();
  void SyncVerts(int i);

  // ---- The drawable ----------------------------------------------------------------------------
  void DrawShowing() override;
  void UpdateSphere() override;
  bool MakeWorldSphere(Sphere& s, bool required) override;
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override;
  int CollidePlane(const Plane& plane) override;
  void Mats(std::list<RndMat*>& mats, bool children) override;
  void Highlight() override { RndDrawable::Highlight(); }

  // ---- Object ----------------------------------------------------------------------------------
  // Revision 21 (the first word's low half; its high half a second revision, written 0 and not
  // read); Load reads every revision from 0 and lays out once at the end.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // A font of the chain replaced: as the text's font, or as the fallback of the font before it.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  // "Text inside <parent>" for an unnamed text without a directory under a parent.
  const char* FindPathName() override;
  void Print() override;

  const std::vector<Line>& Lines() const { return mLines; }
  const std::vector<MeshInfo>& MeshInfos() const { return mMeshInfos; }
  const char* Text() const { return mText.c_str(); }
  float WrapWidth() const { return mWrapWidth; }
  Alignment GetAlignment() const { return mAlign; }
  CapsMode GetCapsMode() const { return mCapsMode; }
  void SetCapsMode(CapsMode caps) { mCapsMode = caps; }
  float Leading() const { return mLeading; }
  int FixedLength() const { return mFixedLength; }
  const Style& GetStyle() const { return mStyle; }
  float Size() const { return mStyle.size; }
  float Italics() const { return mStyle.italics; }
  const Cvn::Color& GetColor() const { return mStyle.color; }
  bool Markup() const { return mMarkup; }

 private:
  struct WrapPoint;
  // The fonts of the chain, in order (a font met again ends it), at most kMaxFonts.
  static constexpr int kMaxFonts = 16;
  int Chain(RndFont* (&fonts)[kMaxFonts]) const;
  // The first font of the chain that defines the code (never for a newline), with its position.
  RndFont* DefiningFont(unsigned short c, int& pos) const;
  // The same, making the mesh of that position when it has none.
  RndFont* SupportChar(unsigned short c, int& pos);
  RndMesh* MeshAt(int pos);
  // Each character's advance (tags and undefined characters 0), counting each font's glyphs.
  void CharWidths(const char* s, int len, const Style& style, std::vector<float>& widths);
  void WrapText(const char* s, const Style& style, std::vector<Line>& lines);
  // The glyphs of font i: faces and vertices sized, material, quads, sync.
  void UpdateMesh(int i);
  void CreateLines(int i);
  // Writes one glyph's quad at vertex cursor of mesh (when it has room) and moves the pen;
  // false when the glyph takes no quad.
  bool SetupCharVerts(unsigned short c, RndMesh* mesh, int& cursor, float& penX, float height, float top,
                      float slant, const Style& style, RndFont* font, unsigned short previous, bool noAdvance);
  // Gives the mesh room for exactly the fixed length's quads unless it has it; true when it
  // was rebuilt.
  bool SizeFixedMesh(RndMesh* mesh);
  void DeleteMeshes(int from);
  // The text's bytes replaced; the lines keep pointing at the same offsets.
  void SetTextBytes(const char* text);

  DataNode OnSetFixedLength(DataArray* msg);
  DataNode OnSetFont(DataArray* msg);
  DataNode OnSetColor(DataArray* msg);
  DataNode OnGetStringWidth(DataArray* msg);
  int PackedColor() const;
  void SetPackedColor(int packed);

  std::vector<Line> mLines;
  ObjOwnerPtr<RndFont> mFont;
  float mWrapWidth;
  Alignment mAlign;
  CapsMode mCapsMode;
  float mLeading;
  String mText;
  int mFixedLength;
  Style mStyle;
  bool mMarkup;
  std::vector<MeshInfo> mMeshInfos;
  int mDeferCount;
  bool mUpdatePending;

  static float sSuperscriptScale;
};
