// RndFont: the engine's bitmap font. Its glyphs are cells of one texture (its material's diffuse
// texture), a grid of equal cells filled in the order of the character list. For every character
// it keeps where the glyph sits in the texture and how wide it is and how far the pen moves after
// it, in cell widths; a hash of kerning pairs adds corrections. The table is measured from the
// texture, or, for a packed font whose glyphs a tool placed, taken as the scene file stores it.
// A font may borrow the table, cell size and kerning of another font (its texture owner), and
// names a fallback font that texts try for the characters it lacks. Fonts draw nothing: texts
// ask them for metrics and texture coordinates.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "math/Vec.h"
#include "render/Mat.h"
#include "script/ObjPtr.h"
#include "util/String.h"

class RndBitmap;
class RndTex;

class RndFont : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Font")
  static Cvn::Object* NewObject() { return new RndFont; }
  static constexpr uint32_t kRev = 17;

  // In cell widths, but u and v, which are texture coordinates of the cell's top left (u moved
  // to the first opaque column of a measured proportional glyph).
  struct CharInfo {
    float u = 0;
    float v = 0;
    float width = 0;
    float advance = 0;
  };
  struct KernInfo {
    unsigned short first;
    unsigned short second;
    float kerning;
  };

  RndFont();
  ~RndFont() override;

  // ---- Metrics (cell widths) -----------------------------------------------------------------
  // This font's own table holds the code.
  bool HasChar(unsigned short c) const { return FindChar(c) != nullptr; }
  // HasChar, and the entry's u, v or advance is not zero.
  bool CharDefined(unsigned short c) const {
    const CharInfo* info = FindChar(c);
    return info && (info->u != 0 || info->v != 0 || info->advance != 0);
  }
  // The texture owner's entry (a zero one is made there for a missing code).
  float CharWidth(unsigned short c) const;
  // 1 for a monospace font, else the texture owner's entry's advance.
  float CharAdvance(unsigned short c) const;
  // The kerning between the pair, answered by the first font along the texture-owner links that
  // owns its texture; 0 when either code is 0.
  float Kerning(unsigned short first, unsigned short second) const;
  float CharAdvance(unsigned short first, unsigned short second) const {
    return CharAdvance(second) + Kerning(first, second);
  }
  // The texture owner's cell of the code: top left (u, v), bottom right (u + width × cell u,
  // v + cell v).
  void GetTexCoords(unsigned short c, Vector2& topLeft, Vector2& bottomRight) const;
  // The material's diffuse texture, or none.
  RndTex* ValidTexture() const;

  // ---- Changes -------------------------------------------------------------------------------
  void SetCellSize(float width, float height);
  // Nothing is measured again.
  void SetBaseKerning(float kerning) { mBaseKerning = kerning; }
  // The cell size, and the texture-cell size it makes on a texture of that size.
  void SetBitmapSize(const Vector2& cell, unsigned int width, unsigned int height);
  // The characters become the bytes' codes 0-255; then UpdateChars.
  void SetASCIIChars(const String& chars);
  // One byte a code, "*" for codes above 255.
  String GetASCIIChars() const;
  void GetKerning(std::vector<KernInfo>& list) const;
  // Enters the pairs whose characters this font defines, in list order; an empty list removes
  // the table.
  void SetKerning(const std::vector<KernInfo>& list);
  // Measures the character table from the texture (a packed font only takes the texture's cell
  // size).
  void UpdateChars();
  void SetCharInfo(CharInfo* info, RndBitmap& bitmap, const Vector2& pen);
  // Reports every glyph whose cell edges hold opaque texels that a neighbouring cell would show.
  void BleedTest();

  // ---- Object ----------------------------------------------------------------------------------
  // Revision 17; Load reads every revision from 0.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The texture owner replaced: its replacement's owner when that is a font, else this font.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void Print() override;

  RndMat* Mat() const { return mMat; }
  void SetMat(RndMat* mat) { mMat = mat; }
  RndFont* TextureOwner() const { return mTextureOwner; }
  // None makes the font its own owner.
  void SetTextureOwner(RndFont* owner) { mTextureOwner = owner ? owner : this; }
  RndFont* FallbackFont() const { return mFallback; }
  void SetFallbackFont(RndFont* font) { mFallback = font; }
  float BaseKerning() const { return mBaseKerning; }
  const Vector2& CellSize() const { return mCellSize; }
  // Cell height over cell width: a glyph's height in the text's size units.
  float CellAspect() const { return mCellSize.x != 0 ? mCellSize.y / mCellSize.x : 0; }
  const Vector2& TexCellSize() const { return mTexCellSize; }
  float DeprecatedSize() const { return mDeprecatedSize; }
  const std::vector<unsigned short>& Chars() const { return mChars; }
  bool Monospace() const { return mMonospace; }
  void SetMonospace(bool on) { mMonospace = on; }
  bool Packed() const { return mPacked; }
  void SetPacked(bool on) { mPacked = on; }
  // The character table, in code order; a packed font's is written directly.
  const std::map<unsigned short, CharInfo>& CharTable() const { return mCharTable; }
  void SetCharTable(const std::map<unsigned short, CharInfo>& table);
  void SetTexCellSize(const Vector2& size) { mTexCellSize = size; }

 private:
  // The kerning pairs: an array in insertion order, and 32 buckets by (first ^ second) & 31
  // listing their pairs newest first.
  struct KernTable {
    struct Entry {
      int next;      // index of the next entry of the bucket, -1 at its end
      uint32_t key;  // second << 16 | first
      float kerning;
    };
    std::vector<Entry> entries;
    int heads[32];

    void ClearBuckets();
    void Add(unsigned short first, unsigned short second, float kerning);
    const Entry* Find(unsigned short first, unsigned short second) const;
  };

  const CharInfo* FindChar(unsigned short c) const {
    if (c < 256) return mLatin[c];
    auto it = mCharTable.find(c);
    return it == mCharTable.end() ? nullptr : &it->second;
  }
  // The entry of the code, made (zero) when missing.
  CharInfo& CharEntry(unsigned short c);
  void ClearCharTable();
  // The texture owner's entry, made there when missing.
  const CharInfo& OwnerChar(unsigned short c) const;
  // The font whose kerning answers for this one: along the texture-owner links to the first
  // that owns itself (a loop of owners ends where it closes).
  const RndFont* KerningFont() const;
  // The pairs entered as a file of revision 7 and above stores them: unfiltered.
  void LoadKerningPairs(BinStream& s, uint32_t rev);
  void LoadCharTable(BinStream& s, uint32_t rev);
  // Space and no-break space after a load: present, the no-break space a copy of the space.
  void FinishLoad(uint32_t rev);

  ObjPtr<RndMat> mMat;
  ObjOwnerPtr<RndFont> mTextureOwner;
  std::map<unsigned short, CharInfo> mCharTable;
  KernTable* mKerning;
  float mBaseKerning;
  Vector2 mCellSize;
  float mDeprecatedSize;
  std::vector<unsigned short> mChars;
  bool mMonospace;
  Vector2 mTexCellSize;
  bool mPacked;
  ObjPtr<RndFont> mFallback;
  // The entries of codes below 256, the ones texts ask for most, found without the map's walk.
  const CharInfo* mLatin[256];
};

// On a locked bitmap (a texel is opaque when its alpha is not zero). The first column from start
// towards end (exclusive) with an opaque texel in rows [rowStart, rowEnd), else end.
int NonTransparentColumn(RndBitmap& bitmap, int start, int end, int rowStart, int rowEnd);
// The alpha of the first opaque texel of row `row` from column `start` towards `end` (exclusive),
// its column stored in at; 0 when there is none.
int RowTransparent(RndBitmap& bitmap, int row, int start, int end, int* at);
// The same down column `col`, its row stored in at.
int ColTransparent(RndBitmap& bitmap, int col, int start, int end, int* at);
