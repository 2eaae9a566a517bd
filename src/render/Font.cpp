// RndFont: metrics, kerning, measuring the character table from the texture, the edge test, the
// saved form of every revision, copying, messages and properties.
#include "render/Font.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Debug.h"
#include "render/Bitmap.h"
#include "render/Tex.h"
#include "render/Text.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"
#include "util/UTF8.h"

// ---- Kerning table ----------------------------------------------------------------------------

void RndFont::KernTable::ClearBuckets() {
  // A head of -1 marks an empty bucket. The entries themselves stay, so a caller emptying the
  // table has to clear them together with the heads, or the array would hold pairs no bucket leads
  // to.
  for (int& h : heads) h = -1;
}

// Puts the pair at the front of its bucket's chain, linking to the former head by index, which
// stays right when the vector grows. For first 0x41 and second 0x56 the xor is 0x17, so the bucket
// is 23 and the key 0x00560041. A pair added twice keeps both entries, and Find meets the later
// one first.
void RndFont::KernTable::Add(unsigned short first, unsigned short second, float kerning) {
  int bucket = (first ^ second) & 31;
  entries.push_back({heads[bucket], uint32_t(second) << 16 | first, kerning});
  heads[bucket] = int(entries.size()) - 1;
}

// The xor gives a pair and its reverse the same bucket, so the full key has to be compared. The
// pointer returned is good only until the next change to the entries.
const RndFont::KernTable::Entry* RndFont::KernTable::Find(unsigned short first, unsigned short second) const {
  uint32_t key = uint32_t(second) << 16 | first;
  for (int i = heads[(first ^ second) & 31]; i >= 0; i = entries[size_t(i)].next) {
    if (entries[size_t(i)].key == key) return &entries[size_t(i)];
  }
  return nullptr;
}

// ---- Construction and metrics -----------------------------------------------------------------

RndFont::RndFont()
    : mMat(this),
      mTextureOwner(this, this),
      mKerning(nullptr),
      mBaseKerning(0),
      mCellSize(1, 1),
      mDeprecatedSize(0),
      mMonospace(false),
      mTexCellSize(0, 0),
      mPacked(false),
      mFallback(this) {
  // FindChar takes a null slot to mean that the font lacks the code.
  std::memset(mLatin, 0, sizeof(mLatin));
}

RndFont::~RndFont() {
  delete mKerning;
  mKerning = nullptr;
}

// The pointer kept in mLatin stays good while other codes are added, because a std::map never
// moves its nodes. Codes below 256 have to be entered through here or SetCharTable, or FindChar
// will not see them.
RndFont::CharInfo& RndFont::CharEntry(unsigned short c) {
  CharInfo& info = mCharTable[c];
  if (c < 256) mLatin[c] = &info;
  return info;
}

void RndFont::ClearCharTable() {
  mCharTable.clear();
  // The slots point into the map just emptied, so both are cleared together.
  std::memset(mLatin, 0, sizeof(mLatin));
}

void RndFont::SetCharTable(const std::map<unsigned short, CharInfo>& table) {
  // Given its own table, the clearing below would empty the source before it was copied.
  if (&table == &mCharTable) return;
  ClearCharTable();
  mCharTable = table;
  // The slots must point at this font's own nodes, not at those of the table copied from.
  for (auto& [code, info] : mCharTable) {
    if (code < 256) mLatin[code] = &info;
  }
}

// Follows a single owner link, unlike KerningFont, which walks to the end. A missing code gets a
// zero entry in the owner, so that there is a lasting object to refer to; HasChar then answers
// true for it there, while CharDefined still answers false.
const RndFont::CharInfo& RndFont::OwnerChar(unsigned short c) const {
  const RndFont* owner = mTextureOwner;
  if (const CharInfo* info = owner->FindChar(c)) return *info;
  return const_cast<RndFont*>(owner)->CharEntry(c);
}

float RndFont::CharWidth(unsigned short c) const { return OwnerChar(c).width; }

// The monospace flag is this font's own, even when the table is borrowed.
float RndFont::CharAdvance(unsigned short c) const { return mMonospace ? 1.0f : OwnerChar(c).advance; }

const RndFont* RndFont::KerningFont() const {
  const RndFont* f = this;
  // A loop of owners closes within as many steps as there can be fonts; a long walk means one.
  for (int steps = 0; f->mTextureOwner.Ptr() != f && steps < 64; steps++) f = f->mTextureOwner;
  return f;
}

// Adds the pair's correction to the base kerning: a base of 0.05 and a pair of -0.125 give -0.075.
// The monospace flag, the base and the table are all those of the font KerningFont finds. A
// monospace font ignores its pairs but keeps its base.
float RndFont::Kerning(unsigned short first, unsigned short second) const {
  const RndFont* f = KerningFont();
  if (first == 0 || second == 0) return 0;
  if (f->mMonospace || !f->mKerning) return f->mBaseKerning;
  const KernTable::Entry* e = f->mKerning->Find(first, second);
  return f->mBaseKerning + (e ? e->kerning : 0);
}

// The entry's width is in cell widths, so the owner's texture cell turns it into texture
// coordinates: u 0.25, width 0.5 and a cell of 0.125 end at 0.3125. The height is always the whole
// cell.
void RndFont::GetTexCoords(unsigned short c, Vector2& topLeft, Vector2& bottomRight) const {
  const RndFont* owner = mTextureOwner;
  const CharInfo& info = OwnerChar(c);
  topLeft.Set(info.u, info.v);
  bottomRight.Set(info.u + info.width * owner->mTexCellSize.x, info.v + owner->mTexCellSize.y);
}

RndTex* RndFont::ValidTexture() const { return mMat ? mMat->GetDiffuseTex() : nullptr; }

// ---- Changes ----------------------------------------------------------------------------------

void RndFont::SetCellSize(float width, float height) {
  mCellSize.Set(width, height);
  UpdateChars();
}

void RndFont::SetBitmapSize(const Vector2& cell, unsigned int width, unsigned int height) {
  mCellSize = cell;
  // A texture side of zero gives a zero cell instead of a division by zero.
  mTexCellSize.Set(width ? cell.x / float(width) : 0, height ? cell.y / float(height) : 0);
}

void RndFont::SetASCIIChars(const String& chars) {
  ASCIItoWideVector(mChars, chars.c_str());
  UpdateChars();
}

String RndFont::GetASCIIChars() const {
  String s;
  WideVectorToASCII(s, mChars);
  return s;
}

// The pairs come out in insertion order, so handing them back to SetKerning keeps the later of two
// equal pairs in front.
void RndFont::GetKerning(std::vector<KernInfo>& list) const {
  list.clear();
  if (!mKerning) return;
  for (const KernTable::Entry& e : mKerning->entries) {
    list.push_back({(unsigned short)(e.key & 0xFFFF), (unsigned short)(e.key >> 16), e.kerning});
  }
}

// The filter asks this font's own character table, so that table has to be filled before the pairs
// are set. If every pair is filtered out, an empty table remains, which answers like none.
void RndFont::SetKerning(const std::vector<KernInfo>& list) {
  if (list.empty()) {
    delete mKerning;
    mKerning = nullptr;
    return;
  }
  if (!mKerning) mKerning = new KernTable;
  mKerning->entries.clear();
  mKerning->ClearBuckets();
  for (const KernInfo& k : list) {
    if (CharDefined(k.first) && CharDefined(k.second)) mKerning->Add(k.first, k.second, k.kerning);
  }
}

// ---- Measuring --------------------------------------------------------------------------------

namespace {
bool Opaque(RndBitmap& b, int x, int y, uint8_t& alpha) {
  uint8_t r, g, bl;
  b.PixelColor(x, y, r, g, bl, alpha);
  return alpha != 0;
}

// The cell's sides as the texture's rows and columns; a damaged size is held to what a texture
// can be.
int Texel(float f) { return TruncateToInt(std::fmax(-(1 << 20), std::fmin(f, 1 << 20))); }

// Halves away from zero, held as Texel holds.
int RoundTexel(float f) { return Texel(std::round(f)); }
}  // namespace

// Scans in either direction, leftwards when end is below start, and looks at whole columns in
// turn. As end is exclusive, getting it back means that no column held an opaque texel; with start
// equal to end nothing is read.
int NonTransparentColumn(RndBitmap& bitmap, int start, int end, int rowStart, int rowEnd) {
  int step = end > start ? 1 : -1;
  uint8_t alpha;
  for (int x = start; x != end; x += step) {
    for (int y = rowStart; y < rowEnd; y++) {
      if (Opaque(bitmap, x, y, alpha)) return x;
    }
  }
  return end;
}

namespace {
// The first opaque texel along one row (or one column) from start towards end (exclusive).
int FirstOpaque(RndBitmap& bitmap, int line, bool row, int start, int end, int* at) {
  // The alpha returned doubles as the found flag, since an opaque texel's alpha is never zero.
  // When nothing is found, at is left untouched.
  int step = end > start ? 1 : -1;
  uint8_t alpha;
  for (int k = start; k != end; k += step) {
    if (row ? Opaque(bitmap, k, line, alpha) : Opaque(bitmap, line, k, alpha)) {
      if (at) *at = k;
      return alpha;
    }
  }
  return 0;
}
}  // namespace

int RowTransparent(RndBitmap& bitmap, int row, int start, int end, int* at) {
  return FirstOpaque(bitmap, row, true, start, end, at);
}

int ColTransparent(RndBitmap& bitmap, int col, int start, int end, int* at) {
  return FirstOpaque(bitmap, col, false, start, end, at);
}

// Measures one cell whose top left is at pen, in texels. It reads the bitmap's pixels, so the
// bitmap has to be locked and of non-zero size.
void RndFont::SetCharInfo(CharInfo* info, RndBitmap& bitmap, const Vector2& pen) {
  float bw = float(bitmap.Width()), bh = float(bitmap.Height());
  if (mMonospace) {
    info->u = pen.x / bw;
    info->width = info->advance = 1;
  } else {
    int x0 = Texel(pen.x), x1 = Texel(pen.x + mCellSize.x);
    int y0 = Texel(pen.y), y1 = Texel(pen.y + mCellSize.y);
    int left = NonTransparentColumn(bitmap, x0, x1, y0, y1);
    // The same scan run from the last column back to the first; x0 - 1 is the exclusive end, so
    // column x0 is still looked at.
    int right = NonTransparentColumn(bitmap, x1 - 1, x0 - 1, y0, y1);
    int w = right - left + 1;
    // In a cell of 32 at x 0 with opaque columns 4 to 19, w is 16 and the width 0.5. In a blank
    // cell left is 32 and right is -1, so w is -32 and the glyph gets a quarter of a cell. A cell
    // of no width gives w 0 and also ends here, before the division.
    if (w <= 0) {
      info->u = pen.x / bw;
      info->width = info->advance = 0.25f;
    } else {
      info->u = float(left) / bw;
      info->width = info->advance = float(w) / mCellSize.x;
    }
  }
  info->v = pen.y / bh;
}

void RndFont::UpdateChars() {
  RndTex* tex = ValidTexture();
  // A packed font's table was not laid out as a grid, so measuring would destroy it; only the
  // texture cell follows the texture's size.
  if (mPacked) {
    if (tex) SetBitmapSize(mCellSize, unsigned(tex->Width()), unsigned(tex->Height()));
    return;
  }
  // A leading no-break space is turned into a plain space, so that its cell gets the treatment of
  // ' ' further down.
  if (!mChars.empty() && mChars[0] == 0xA0) mChars[0] = ' ';
  // Cleared before the texture is looked at, so an unpacked font without a texture ends with an
  // empty table but keeps its character list.
  ClearCharTable();
  if (!tex) return;
  RndBitmap bitmap;
  tex->LockBitmap(bitmap, 3);
  // Past the lock, each way out has to unlock. A side of zero would also make the divisions below
  // meaningless.
  if (!bitmap.Pixels() || bitmap.Width() == 0 || bitmap.Height() == 0) {
    tex->UnlockBitmap();
    return;
  }
  float bw = float(bitmap.Width()), bh = float(bitmap.Height());
  mTexCellSize.Set(mCellSize.x / bw, mCellSize.y / bh);
  // A cell of no size (or none at all) takes no room: every character measures at the origin.
  Vector2 pen(0, 0);
  for (size_t i = 0; i < mChars.size(); i++) {
    unsigned short c = mChars[i];
    // With cells of 32 on a texture 256 wide, the eighth starts at 224 and ends exactly at 256, so
    // it fits; the ninth starts a new row.
    if (pen.x + mCellSize.x > bw) {
      pen.x = 0;
      pen.y += mCellSize.y;
    }
    // Characters that no longer fit are cut from the list itself, so a later, larger texture does
    // not bring them back.
    if (pen.y + mCellSize.y > bh) {
      mChars.resize(i);
      break;
    }
    SetCharInfo(&CharEntry(c), bitmap, pen);
    pen.x += mCellSize.x;
    // The space draws nothing but keeps the advance just measured, 0.25 for a blank proportional
    // cell.
    if (c == ' ') {
      CharEntry(' ').width = 0;
    } else if (c == '\t') {
      // The tab is a space with three times the advance, so 0.25 becomes 0.75. The space has to
      // come earlier in the list, because a missing one would be made here with zero advance.
      CharInfo space = CharEntry(' ');
      CharInfo& tab = CharEntry('\t');
      tab = space;
      tab.advance *= 3;
    }
  }
  tex->UnlockBitmap();
}

void RndFont::BleedTest() {
  RndTex* tex = ValidTexture();
  if (!tex) return;
  RndBitmap bitmap;
  tex->LockBitmap(bitmap, 3);
  const int bw = bitmap.Width(), bh = bitmap.Height();
  // With clamping, a glyph edge on the texture's border has no neighbour to show through, so the
  // tests below pass over it.
  const bool clamp = mMat->GetTexWrap() == RndMat::kTexWrapClamp;
  const int cellH = Texel(mCellSize.y);
  String report;
  auto add = [&](const char* side, unsigned short c, int alpha, int x, int y) {
    report += MakeString("%s bleeding in 0x%04x, alpha %d, pixel %d,%d\n", side, int(c), alpha, x, y);
  };
  for (unsigned short c : mChars) {
    const CharInfo& info = CharEntry(c);
    // Turns the stored texture coordinates back into texels: u 0.125 on a texture 256 wide is
    // column 32. Rounding absorbs the small error of the division that made them.
    int top = RoundTexel(float(bh) * info.v);
    int left = RoundTexel(float(bw) * info.u);
    int width = RoundTexel(info.width * mCellSize.x);
    // One past the glyph's last column, while bottom is the cell's last row itself.
    int right = left + width;
    int bottom = top + cellH - 1;
    int at = 0, alpha = 0;
    if (!(clamp && top == 0) && (alpha = RowTransparent(bitmap, top, left, right, &at))) add("Top", c, alpha, at, top);
    if (!(clamp && bottom >= bh - 1) && (alpha = RowTransparent(bitmap, bottom, left, right, &at))) {
      add("Bottom", c, alpha, at, bottom);
    }
    // The sides are tested one column outside the glyph, held inside the bitmap; top and bottom
    // are tested on the cell's own first and last rows.
    int leftCol = left - 1 < 0 ? 0 : left - 1;
    if (!(clamp && left == 0) && (alpha = ColTransparent(bitmap, leftCol, top, top + cellH, &at))) {
      add("Left", c, alpha, leftCol, at);
    }
    int rightCol = right > bw - 1 ? bw - 1 : right;
    if (!(clamp && right >= bw - 1) && (alpha = ColTransparent(bitmap, rightCol, top, top + cellH, &at))) {
      add("Right", c, alpha, rightCol, at);
    }
  }
  if (!report.empty()) TheDebug.Notify(kNoticeRnd, "Bleeding in %s:\n\n%s", Name(), report.c_str());
  tex->UnlockBitmap();
}

// ---- Saved form -------------------------------------------------------------------------------

void RndFont::Save(BinStream& s) {
  // The order here is the one Load follows for revision 17. A changed field needs a new revision
  // and a branch in Load.
  s << kRev;
  Cvn::Object::Save(s);
  s << mMat << mCellSize.x << mCellSize.y << mDeprecatedSize << mBaseKerning;
  s << uint32_t(mChars.size());
  for (unsigned short c : mChars) s << uint16_t(c);
  s << bool(mKerning);
  if (mKerning) {
    s << uint32_t(mKerning->entries.size());
    for (const KernTable::Entry& e : mKerning->entries) s << e.key << e.kerning;
  }
  s << mTextureOwner << mMonospace << mPacked;
  RndTex* tex = ValidTexture();
  // The texture's size goes along so that Load can scale the cell if the texture has changed size
  // since.
  s << uint32_t(tex ? tex->Width() : 0) << uint32_t(tex ? tex->Height() : 0);
  s << mTexCellSize.x << mTexCellSize.y;
  s << uint32_t(mCharTable.size());
  for (const auto& [code, info] : mCharTable) s << uint16_t(code) << info.u << info.v << info.width << info.advance;
  s << mFallback;
}

namespace {
void SkipString(BinStream& s) {
  char unused[128];
  s.ReadString(unused, sizeof(unused));
}

template <class T>
T Read(BinStream& s) {
  // Starts from zero, so that a read which stores nothing does not yield garbage.
  T v{};
  s >> v;
  return v;
}

// A cell side worked out from a grid of rows and columns: the texture's side over their number,
// to the nearest texel.
float GridCell(int side, float count) { return std::floor(float(side) / count + 0.5f); }
}  // namespace

void RndFont::LoadKerningPairs(BinStream& s, uint32_t rev) {
  if (!Read<bool>(s)) {
    delete mKerning;
    mKerning = nullptr;
    return;
  }
  uint32_t count = Read<uint32_t>(s);
  // These pairs go in unfiltered, because Load reads the character table only after them.
  if (rev >= 7) {
    if (!mKerning) mKerning = new KernTable;
    mKerning->entries.clear();
    mKerning->ClearBuckets();
    // Nothing is reserved from the count: pairs are entered as they arrive.
    for (uint32_t i = 0; i < count && !s.Fail(); i++) {
      uint32_t key = Read<uint32_t>(s);
      float kerning = Read<float>(s);
      if (s.Fail()) break;
      // Older keys held both codes as bytes, the second above the first: 0x5641 becomes
      // 0x00560041.
      if (rev < 17) key = (key >> 8 & 0xFF) << 16 | (key & 0xFF);
      mKerning->Add((unsigned short)(key & 0xFFFF), (unsigned short)(key >> 16), kerning);
    }
    return;
  }
  std::vector<KernInfo> pairs;
  for (uint32_t i = 0; i < count && !s.Fail(); i++) {
    int8_t first = Read<int8_t>(s), second = Read<int8_t>(s);
    if (rev == 5) {
      Read<uint8_t>(s);
      Read<uint8_t>(s);
    }
    float kerning = Read<float>(s);
    if (!s.Fail()) pairs.push_back({(unsigned short)int16_t(first), (unsigned short)int16_t(second), kerning});
  }
  SetKerning(pairs);
}

void RndFont::LoadCharTable(BinStream& s, uint32_t rev) {
  ClearCharTable();
  if (rev >= 17) {
    uint32_t count = Read<uint32_t>(s);
    for (uint32_t i = 0; i < count && !s.Fail(); i++) {
      unsigned short code = Read<uint16_t>(s);
      CharInfo info;
      s >> info.u >> info.v >> info.width >> info.advance;
      if (!s.Fail()) CharEntry(code) = info;
    }
    return;
  }
  // Before revision 17 the table is 256 entries in code order without codes, so each of those
  // codes is present afterwards, if only as a zero entry.
  for (int code = 0; code < 256 && !s.Fail(); code++) {
    CharInfo info;
    s >> info.u >> info.v >> info.width;
    if (rev >= 15) {
      s >> info.advance;
    } else {
      info.advance = info.width;
    }
    // Written as a negation so that a NaN is set to zero along with negative values.
    if (!(info.width >= 0)) info.width = 0;
    if (!(info.advance >= 0)) info.advance = 0;
    if (!s.Fail()) CharEntry((unsigned short)code) = info;
  }
}

void RndFont::Load(BinStream& s) {
  uint32_t rev = Read<uint32_t>(s);
  // The revision itself is not lowered: the tests below are thresholds of at most 17 or matches
  // with old revisions, so a higher number takes the same branches as 17.
  if (rev > kRev) TheDebug.Notify(kNoticeRnd, "%s: font revision %d is newer than %d; read as %d", Cvn::PathName(this), rev, kRev, kRev);
  if (rev >= 8) Cvn::Object::Load(s);
  if (rev <= 2) {
    for (int i = 0; i < 3; i++) Read<uint32_t>(s);
    Read<uint8_t>(s);
    Read<uint32_t>(s);
    SkipString(s);
  }
  if (rev == 0) {
    uint32_t count = Read<uint32_t>(s);
    for (uint32_t i = 0; i < count && !s.Fail(); i++) {
      Read<int8_t>(s);
      SkipString(s);
      Read<float>(s);
      Read<float>(s);
    }
  } else {
    s >> mMat;
    if (rev == 10 || rev == 11) {
      char name[128];
      s.ReadString(name, sizeof(name));
      // The name counts only when the material reference before it found nothing.
      if (!mMat && name[0] && !s.Fail()) mMat = LookupOrCreateMat(name, Dir());
    }
    if (rev >= 4) {
      s >> mCellSize.x >> mCellSize.y;
    } else {
      float rows, cols;
      if (rev == 1) {
        rows = float(Read<int32_t>(s));
        cols = float(Read<int32_t>(s));
      } else {
        rows = Read<float>(s);
        cols = Read<float>(s);
      }
      // Files this old store a grid instead of a cell size: a 256 texture with 10 columns gives
      // 25.6, rounded to 26. A count of zero gives no finite size, which the check further down
      // replaces.
      if (RndTex* tex = ValidTexture()) {
        RndBitmap bitmap;
        tex->LockBitmap(bitmap, 3);
        mCellSize.Set(GridCell(bitmap.Width(), cols), GridCell(bitmap.Height(), rows));
        tex->UnlockBitmap();
      }
    }
    s >> mDeprecatedSize >> mBaseKerning;
    // The old base kerning was scaled by the size, so 3 at size 12 becomes 0.25.
    if (rev < 4 && mDeprecatedSize != 0) mBaseKerning /= mDeprecatedSize;
  }
  if (rev >= 17) {
    uint32_t count = Read<uint32_t>(s);
    mChars.clear();
    for (uint32_t i = 0; i < count && !s.Fail(); i++) {
      uint16_t c = Read<uint16_t>(s);
      if (!s.Fail()) mChars.push_back(c);
    }
  } else if (rev >= 2) {
    String chars;
    s >> chars;
    ASCIItoWideVector(mChars, chars.c_str());
  } else {
    mChars.clear();
    for (unsigned short c = ' '; c <= '~'; c++) mChars.push_back(c);
  }
  if (rev >= 5) LoadKerningPairs(s, rev);
  if (rev >= 9) {
    s >> mTextureOwner;
    // The metric methods use the owner without a null test, so it must never be left empty.
    if (!mTextureOwner) mTextureOwner = this;
  } else {
    mTextureOwner = this;
  }
  if (rev >= 11) s >> mMonospace;
  if (rev >= 15) s >> mPacked;
  if (rev >= 13) {
    uint32_t width = Read<uint32_t>(s), height = Read<uint32_t>(s);
    if (RndTex* tex = ValidTexture()) {
      // A cell of 32 saved with a texture 512 wide becomes 16 on one 256 wide. The texture cell
      // read next is a fraction of the texture and needs no such scaling.
      if (width && tex->Width()) mCellSize.x *= float(tex->Width()) / float(width);
      if (height && tex->Height()) mCellSize.y *= float(tex->Height()) / float(height);
    }
  }
  if (rev >= 14) s >> mTexCellSize.x >> mTexCellSize.y;
  // Stands before UpdateChars, whose walk over the grid relies on a finite, non-negative cell.
  if (!(std::isfinite(mCellSize.x) && std::isfinite(mCellSize.y) && mCellSize.x >= 0 && mCellSize.y >= 0)) {
    TheDebug.Notify(kNoticeRnd, "%s: a cell of %g x %g texels is no cell; it is 1 x 1", Cvn::PathName(this),
                    mCellSize.x, mCellSize.y);
    mCellSize.Set(1, 1);
  }
  if (rev >= 14) {
    LoadCharTable(s, rev);
  } else {
    UpdateChars();
  }
  if (rev >= 17) s >> mFallback;
  FinishLoad(rev);
  // A directory loads its objects by class and name, so a text may have come in before its font,
  // laid out against a font that defined nothing yet: it lays itself out again now.
  std::vector<RndText*> texts;
  for (ObjRef* r : Refs()) {
    if (RndText* t = dynamic_cast<RndText*>(r ? r->RefOwner() : nullptr); t && t->GetFont() == this) texts.push_back(t);
  }
  // The texts are gathered first, so the walk over the references is not disturbed should a new
  // layout add or drop one.
  for (RndText* t : texts) t->UpdateText(true);
}

void RndFont::FinishLoad(uint32_t rev) {
  // Taken by value, and made as a zero entry if the font has no space.
  CharInfo space = CharEntry(' ');
  CharEntry(0xA0) = space;
  // Runs the pairs of older files through SetKerning's filter, which is possible only now that the
  // character table is in place. The copy is needed because SetKerning empties the entries.
  if (rev < 16 && mKerning) {
    std::vector<KernInfo> pairs;
    GetKerning(pairs);
    SetKerning(pairs);
  }
}

// ---- Copy, replace, print ---------------------------------------------------------------------

void RndFont::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const RndFont* f = dynamic_cast<const RndFont*>(from);
  if (!f || f == this) return;
  mMat = f->mMat.Ptr();
  mCellSize = f->mCellSize;
  mTexCellSize = f->mTexCellSize;
  mDeprecatedSize = f->mDeprecatedSize;
  mChars = f->mChars;
  mMonospace = f->mMonospace;
  mPacked = f->mPacked;
  SetCharTable(f->mCharTable);
  bool sourceShares = f->mTextureOwner.Ptr() != f;
  // A sharing copy points at the source's owner and takes no kerning, since Kerning asks the
  // owner.
  if (type == kCopyShared || (type == kCopyContentOnly && sourceShares)) {
    mTextureOwner = f->mTextureOwner.Ptr();
    return;
  }
  mTextureOwner = this;
  const RndFont* owner = f->mTextureOwner;
  mBaseKerning = owner->mBaseKerning;
  // SetKerning filters by this font's characters, so the table had to be copied first.
  std::vector<KernInfo> pairs;
  owner->GetKerning(pairs);
  SetKerning(pairs);
}

void RndFont::Replace(Cvn::Object* from, Cvn::Object* to) {
  Cvn::Object::Replace(from, to);
  if (from != mTextureOwner.TargetObj()) return;
  RndFont* font = dynamic_cast<RndFont*>(to);
  // Takes the new font's owner rather than the font itself, because OwnerChar follows one link
  // only and has to land on the font that holds the table.
  mTextureOwner = font ? font->mTextureOwner.Ptr() : this;
}

void RndFont::Print() {
  TheDebug << "   mat: " << (mMat ? mMat->Name() : "<null>") << "\n";
  TheDebug << "   cellSize: " << mCellSize << "\n";
  TheDebug << "   deprecated size: " << mDeprecatedSize << "\n";
  TheDebug << "   space: " << mBaseKerning << "\n";
  TheDebug << "   chars: " << GetASCIIChars().c_str() << "\n";
  TheDebug << "   kerning: TODO\n";
}

// ---- Messages and properties ------------------------------------------------------------------

BEGIN_HANDLERS(RndFont)
  HANDLE_EXPR(mat, static_cast<Cvn::Object*>(mMat.Ptr()))
  HANDLE_EXPR(texture_owner, static_cast<Cvn::Object*>(mTextureOwner.Ptr()))
  HANDLE_ACTION(bleed_test, BleedTest())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndFont)
  SYNC_PROP_SET(texture_owner, static_cast<Cvn::Object*>(mTextureOwner.Ptr()),
                (SetTextureOwner(dynamic_cast<RndFont*>(_val.GetObj())), UpdateChars()))
  SYNC_PROP_SET(mat, static_cast<Cvn::Object*>(mMat.Ptr()), (mMat = dynamic_cast<RndMat*>(_val.GetObj()), UpdateChars()))
  SYNC_PROP_SET(monospace, int(mMonospace), (mMonospace = _val.Int() != 0, UpdateChars()))
  SYNC_PROP_SET(packed, int(mPacked), (mPacked = _val.Int() != 0, UpdateChars()))
  SYNC_PROP_SET(cell_width, TruncateToInt(mCellSize.x), SetCellSize(float(_val.Int()), mCellSize.y))
  SYNC_PROP_SET(cell_height, TruncateToInt(mCellSize.y), SetCellSize(mCellSize.x, float(_val.Int())))
  SYNC_PROP_SET(chars_in_map, GetASCIIChars(), SetASCIIChars(String(_val.Str())))
  SYNC_PROP_SET(base_kerning, mBaseKerning, (mBaseKerning = _val.Float(), UpdateChars()))
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
