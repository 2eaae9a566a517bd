// RndText: markup, widths, line breaking, positioning, the glyph meshes, baked lines and the
// drawable's services. The scene file, messages and properties are in TextFile.cpp.
#include "render/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/Debug.h"
#include "platform/System.h"
#include "render/Font.h"
#include "render/Mesh.h"
#include "render/UtlMesh.h"
#include "script/DataArray.h"
#include "util/UTF8.h"

// Multiplied by the text's base size while a sup tag is open: a text of size 10 draws its
// superscript at 7 with this default.
float RndText::sSuperscriptScale = 0.7f;

// The scale goes back to 0.7 before the config is asked, so a second call does not start from the
// value an earlier one read.
void RndText::Init() {
  REGISTER_OBJ_FACTORY(RndText);
  sSuperscriptScale = 0.7f;
  DataArray* rnd = SystemConfig("rnd");
  if (rnd) rnd->FindData("text_superscript_scale", sSuperscriptScale, false);
}

RndText::RndText()
    : mFont(this),
      mWrapWidth(0),
      mAlign(kTopLeft),
      mCapsMode(kCapsModeNone),
      mLeading(1),
      mFixedLength(0),
      mMarkup(false),
      mDeferCount(0),
      mUpdatePending(false) {
  mStyle.size = 1;
  mStyle.color.Set(1, 1, 1, 1);
}

// The infos hold plain pointers, so the glyph meshes must be deleted by hand here; dropping the
// vector alone would leak them.
RndText::~RndText() {
  DeleteMeshes(0);
  mFont = nullptr;
}

// Deletes the meshes from index from on and drops their infos; 0 clears them all, 1 keeps the
// first font's mesh. The deletes must come before the resize, which would lose the pointers.
void RndText::DeleteMeshes(int from) {
  for (size_t i = size_t(from); i < mMeshInfos.size(); i++) delete mMeshInfos[i].mesh;
  if (size_t(from) < mMeshInfos.size()) mMeshInfos.resize(size_t(from));
}

// ---- Markup -----------------------------------------------------------------------------------

namespace {
// A line may break after these. A newline is not among them because WrapText gives it a forced
// break of its own.
bool IsBreakSpace(unsigned short c) { return c == ' ' || c == '\t'; }
// Trimmed from the end of a wrapped line; all are single bytes, so stepping back by one byte never
// splits a character.
bool IsLineSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// What a tag changes the style back to, and from.
struct TagContext {
  // The size a closing sup returns to. It is kept apart from own because GetStringDimensions lays
  // text out at a size other than the text's own.
  float baseSize;
  const RndText::Style* own;
};

// Up to four integers as "%d %d %d %d" reads them, within [p, end).
int ReadInts(const char* p, const char* end, int (&out)[4]) {
  int n = 0;
  while (n < 4) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) p++;
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+')) neg = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9') break;
    // The cap keeps a long run of digits from overflowing: v never exceeds 1000000 before the next
    // multiplication by ten.
    long v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; p++) v = std::min(v * 10 + (*p - '0'), 1000000L);
    out[n++] = int(neg ? -v : v);
  }
  return n;
}

// The tag at p ('<'): applies it to style and returns the byte after it (after its '>', or at
// end or the terminator); chars counts its characters.
const char* ScanTag(const char* p, const char* end, RndText::Style& style, const TagContext& ctx, int& chars) {
  // A '<' that is never closed takes everything up to end as its tag, so that text gets no width
  // and no glyphs.
  const char* close = p + 1;
  while (close < end && *close && *close != '>') close++;
  const char* after = close < end && *close == '>' ? close + 1 : close;
  chars = 0;
  unsigned short c;
  for (const char* q = p; q < after; q += DecodeUTF8(c, q)) chars++;
  const char* name = p + 1;
  bool closing = name < close && *name == '/';
  if (closing) name++;
  // Compares only the first n letters, ignoring case, so "<italic>" counts as "it". A tag that
  // matches nothing is still skipped and leaves the style alone.
  auto is = [&](const char* tag, int n) { return close - name >= n && strncasecmp(name, tag, size_t(n)) == 0; };
  if (is("sup", 3)) {
    style.size = closing ? ctx.baseSize : RndText::SuperscriptScale() * ctx.baseSize;
  } else if (is("it", 2)) {
    style.italics = closing ? 0 : 0.1f;
  } else if (is("pre", 3)) {
  } else if (is("color", 5)) {
    if (closing) {
      style.color = ctx.own->color;
    } else {
      // Colour starts as black with the current alpha, so "<color 255 0 0>" gives red and keeps
      // the alpha. The factor 255.999 with truncation turns an alpha of 1 into 255, which divides
      // back to exactly 1.
      int v[4] = {0, 0, 0, TruncateToInt(style.color.a * 255.999f)};
      // Skips the one separator after the word. A bare "<color>" has nothing there, so values
      // becomes close and the defaults stand.
      const char* values = name + 5 < close ? name + 6 : close;
      ReadInts(values, close, v);
      style.color.Set(float(v[0]) / 255, float(v[1]) / 255, float(v[2]) / 255, float(v[3]) / 255);
    }
  } else if (is("nobreak", 7)) {
    style.breakable = closing ? ctx.own->breakable : false;
  }
  return after;
}

// A float cost term as the search truncates it; a damaged width counts nothing.
int64_t Trunc(float f) { return TruncateToInt(f); }
}  // namespace

// ---- The font chain ---------------------------------------------------------------------------

int RndText::Chain(RndFont* (&fonts)[kMaxFonts]) const {
  // Collects the font and its fallbacks in order of preference. The index in this list is also the
  // index into mMeshInfos: entry i holds the glyphs that font i draws. A fallback that leads back
  // to a font already listed ends the chain instead of looping.
  int n = 0;
  for (RndFont* f = mFont; f && n < kMaxFonts; f = f->FallbackFont()) {
    if (std::find(fonts, fonts + n, f) != fonts + n) break;
    fonts[n++] = f;
  }
  return n;
}

RndFont* RndText::GetFont(int i) const {
  RndFont* fonts[kMaxFonts];
  int n = Chain(fonts);
  return i >= 0 && i < n ? fonts[i] : nullptr;
}

namespace {
// The first font in the chain that has the character wins, and pos is its index. Use pos only when
// a font is returned: a newline leaves it untouched, and a character no font has leaves it at n.
RndFont* Defining(unsigned short c, RndFont* const* fonts, int n, int& pos) {
  if (c == '\n') return nullptr;
  for (pos = 0; pos < n; pos++) {
    if (fonts[pos]->CharDefined(c)) return fonts[pos];
  }
  return nullptr;
}
}  // namespace

RndFont* RndText::DefiningFont(unsigned short c, int& pos) const {
  RndFont* fonts[kMaxFonts];
  return Defining(c, fonts, Chain(fonts), pos);
}

// Makes the mesh for chain index pos on first use. Growing the vector can leave earlier entries
// without a mesh, which is why loops over mMeshInfos test for null. It can also move the infos, so
// no reference to one may be held across this call.
RndMesh* RndText::MeshAt(int pos) {
  if (mMeshInfos.size() <= size_t(pos)) mMeshInfos.resize(size_t(pos) + 1);
  MeshInfo& info = mMeshInfos[size_t(pos)];
  if (!info.mesh) {
    RndMesh* mesh = NewMesh();
    // The mesh hangs from the text and takes its world transform, so glyph vertices are written in
    // the text's own space.
    mesh->SetTransConstraint(kParentWorld, nullptr, false);
    mesh->SetTransParent(this, false);
    info.mesh = mesh;
  }
  return info.mesh;
}

RndFont* RndText::SupportChar(unsigned short c, int& pos) {
  RndFont* f = DefiningFont(c, pos);
  if (f) MeshAt(pos);
  return f;
}

// ---- Layout -----------------------------------------------------------------------------------

struct RndText::WrapPoint {
  int pos;         // byte
  int chr;         // character
  int64_t cost;    // of the best chain ending here
  int prev;        // its point before
  int next;        // filled when the chain is read back
  float width;     // of the line that ends here
  Style style;
  bool hard;       // the start, and every paragraph end
};

// Fills widths with one entry per character, and counts in mMeshInfos how many glyphs each font
// must draw, making missing meshes on the way. UpdateMesh later sizes the meshes from these
// counts.
void RndText::CharWidths(const char* s, int len, const Style& style, std::vector<float>& widths) {
  widths.clear();
  for (MeshInfo& m : mMeshInfos) m.count = 0;
  RndFont* fonts[kMaxFonts];
  int n = Chain(fonts);
  Style st = style;
  TagContext ctx{style.size, &mStyle};
  unsigned short prev = 0;
  for (const char* p = s; *p;) {
    if (mMarkup && *p == '<') {
      int chars;
      p = ScanTag(p, s + len, st, ctx, chars);
      // Tag characters get zero widths rather than being left out, so that an index into widths
      // stays a character index: "<sup>" adds five zeros. WrapText advances its own character
      // count by the same number.
      widths.insert(widths.end(), size_t(chars), 0.0f);
      continue;
    }
    unsigned short c;
    p += DecodeUTF8(c, p);
    int pos;
    RndFont* f = Defining(c, fonts, n, pos);
    if (!f) {
      widths.push_back(0);
      continue;
    }
    MeshAt(pos);
    float w = st.size * f->CharAdvance(prev, c);
    // A negative advance counts as zero, so that the running sums built from these widths do not
    // go down.
    widths.push_back(w < 0 ? 0 : w);
    prev = c;
    mMeshInfos[size_t(pos)].count++;
  }
}

// Breaks s into lines and places them. With a wrap width it collects the possible break points,
// finds for each the cheapest chain of lines that ends there, and reads the best chain back from
// the end. The lines point into s, so s must outlive them. At least one line is always produced,
// even for empty text.
void RndText::WrapText(const char* s, const Style& style, std::vector<Line>& lines) {
  lines.clear();
  // Cleared here as well as in CharWidths because the early return below never gets that far, and
  // old counts would keep old glyphs alive.
  for (MeshInfo& m : mMeshInfos) m.count = 0;
  const int len = int(std::strlen(s));
  if (!mFont || len == 0) {
    lines.push_back({style, s, s + len, 0, 0, 0, 0, 0});
    return;
  }
  // Main thread only: the scratch keeps its room from one layout to the next.
  static std::vector<float> sWidths;
  static std::vector<double> sSums;
  static std::vector<WrapPoint> sPoints;
  std::vector<float>& widths = sWidths;
  CharWidths(s, len, style, widths);
  const int numChars = int(widths.size());
  std::vector<double>& sums = sSums;
  sums.resize(size_t(numChars) + 1);
  sums[0] = 0;
  // Running totals make the width of any stretch a single subtraction. They are doubles so that a
  // long text does not lose precision in the difference of two large sums.
  for (int k = 0; k < numChars; k++) sums[size_t(k) + 1] = sums[size_t(k)] + widths[size_t(k)];
  auto span = [&](int from, int to) { return float(sums[size_t(to)] - sums[size_t(from)]); };
  // A width of zero means no wrapping, and a NaN is treated the same way. Unwrapped text stays one
  // line even across newlines, which have no glyph.
  const float W = std::isnan(mWrapWidth) ? 0 : mWrapWidth;

  if (W == 0) {
    // Trailing spaces take no width.
    int endChr = numChars;
    for (int b = len; b > 0 && s[b - 1] == ' '; b--) endChr--;
    lines.push_back({style, s, s + len, 0, 0, 0, 0, span(0, endChr)});
  } else {
    std::vector<WrapPoint>& pts = sPoints;
    pts.clear();
    // The start of the text is a hard point of cost zero with no predecessor; every chain begins
    // here.
    pts.push_back({0, 0, 0, -1, -1, 0, style, true});
    const bool middle = (mAlign & 0x20) != 0;
    // Each point tries at most this many earlier ones: a line of more words than that breaks.
    constexpr int kMaxLineWords = 256;
    // Adds a point where a line may end and picks the earlier point its line should start from,
    // trying the nearest first. Costs add up along the chain, so points must be added in text
    // order.
    auto addPoint = [&](int pos, int chr, const Style& st, bool hard) {
      int hardAt = 0;
      for (int q = int(pts.size()) - 1; q >= 0; q--) {
        if (pts[size_t(q)].hard) {
          hardAt = q;
          break;
        }
      }
      // The search goes back no further than the last hard point, so no line can run across a
      // newline.
      hardAt = std::max(hardAt, int(pts.size()) - kMaxLineWords);
      // The line ending here stops before the spaces in front of the point.
      int endPos = pos, endChr = chr;
      int64_t best = INT64_MAX;
      int bestQ = -1;
      float bestSeg = 0;
      for (int q = int(pts.size()) - 1; q >= hardAt; q--) {
        const WrapPoint& Q = pts[size_t(q)];
        while (endPos > Q.pos && s[endPos - 1] == ' ') endPos--, endChr--;
        float seg = endChr > Q.chr ? span(Q.chr, endChr) : 0;
        float rest = span(Q.chr, numChars);
        int64_t cost;
        bool stop = false;
        // Too wide a line costs 10 if it starts at the nearest point, since it cannot be made
        // shorter, and 2010 otherwise. Starting still earlier only makes it wider, so the search
        // ends once some candidate has been found.
        if (seg > W) {
          cost = q == int(pts.size()) - 1 ? 10 : 2010;
          stop = bestQ >= 0;
        } else if (!hard) {
          // A nearly full line, or one starting where the whole remaining text would fit the
          // width, costs the minimum.
          if (seg >= 0.95f * W || rest < W) {
            cost = 10;
          } else {
            // The emptier the line, the dearer, with a jump below 70 percent. For a width of 100,
            // a line of 75 costs 60 * 0.25 = 15, and a line of 50 costs 30 + 200 = 230.
            cost = Trunc(60 * (1 - seg / W)) + (seg < 0.7f * W ? 200 : 0);
          }
        } else if (middle) {
          // In vertically centred text a paragraph's last line is also judged by how full it is,
          // at half the rate: a line of 50 in a width of 100 costs 15 + 100 = 115.
          cost = rest < W ? 10 : Trunc(30 * (1 - seg / W)) + (seg < 0.7f * W ? 100 : 0);
        } else {
          // Otherwise a last line may be short, but one of four characters or fewer costs 50
          // instead of 10, which discourages leaving a tiny word alone.
          cost = 10 + (chr - Q.chr <= 4 ? 40 : 0);
        }
        int64_t total = Q.cost + cost;
        // On equal cost a soft point prefers the earlier start, and so the longer line, while a
        // hard point keeps the nearer one found first.
        if (hard ? total < best : total <= best) {
          best = total;
          bestQ = q;
          bestSeg = seg;
        }
        if (stop) break;
      }
      pts.push_back({pos, chr, best, bestQ, -1, bestSeg, st, hard});
    };

    Style st = style;
    TagContext ctx{style.size, &mStyle};
    // Lags one character behind the style: it turns false only after the first unbreakable
    // character. In "a <nobreak>b c</nobreak> d" a line may therefore break before b and before d,
    // but not before c.
    bool allowed = style.breakable;
    unsigned short before = 0;
    int chr = 0;
    for (const char* p = s; *p;) {
      if (mMarkup && *p == '<') {
        int chars;
        p = ScanTag(p, s + len, st, ctx, chars);
        chr += chars;
        if (st.breakable) allowed = true;
        continue;
      }
      unsigned short c;
      int bytes = DecodeUTF8(c, p);
      if (c == '\n') {
        // The point lies in front of the newline, so the newline opens the next line, where it
        // draws nothing because Defining gives it no font. Two newlines in a row thus produce an
        // empty line.
        addPoint(int(p - s), chr, st, true);
      } else if (allowed && IsBreakSpace(before)) {
        // The style is stored with the point so that the line starting here knows which tags are
        // still in force.
        addPoint(int(p - s), chr, st, false);
      }
      if (!st.breakable) allowed = false;
      before = c;
      p += bytes;
      chr++;
    }
    addPoint(len, chr, st, true);

    // The cheapest chain, read back from the end.
    int last = int(pts.size()) - 1;
    // The search left only links to the point before; this turns the winning chain around so that
    // the lines can be written in reading order.
    for (int p = last; p > 0; p = pts[size_t(p)].prev) pts[size_t(pts[size_t(p)].prev)].next = p;
    for (int q = 0; q >= 0 && q < last; q = pts[size_t(q)].next) {
      const WrapPoint& Q = pts[size_t(q)];
      const WrapPoint& P = pts[size_t(Q.next)];
      const char* start = s + Q.pos;
      const char* end = s + P.pos;
      while (end > start && IsLineSpace(end[-1])) end--;
      lines.push_back({Q.style, start, end, 0, 0, 0, 0, P.width});
    }
    if (lines.empty()) lines.push_back({style, s, s, 0, 0, 0, 0, 0});
  }

  // Positions: tops down from the block's top, each line placed by the horizontal alignment.
  RndFont* font = mFont;
  const float h = style.size * font->CellAspect();
  const int n = int(lines.size());
  // The block is one line high plus one leading step for each further line. With a line height of
  // 2, leading 1 and three lines, the height is 6: tops are 0, -2, -4 when aligned to the top, 3,
  // 1, -1 in the middle and 6, 4, 2 at the bottom.
  const float H = h * (1 + mLeading * float(n - 1));
  float top = (mAlign & 0x20) ? H / 2 : (mAlign & 0x40) ? H : 0;
  for (Line& line : lines) {
    line.y = top;
    top -= mLeading * h;
    // Bit 2 centres the line on x = 0 and bit 4 makes it end there; otherwise it starts there.
    line.x = (mAlign & 2) ? -line.width / 2 : (mAlign & 4) ? -line.width : 0;
  }
  // One very long text should not hold its memory for good. The swap empties the vectors that
  // widths and sums refer to, so nothing may read them after this.
  if (widths.capacity() > 0x10000) {
    std::vector<float>().swap(sWidths);
    std::vector<double>().swap(sSums);
    std::vector<WrapPoint>().swap(sPoints);
  }
}

// Measures up to end, or to the terminator when end is null, without breaking lines or touching
// meshes. A style passed in is changed by the tags met, so the caller can see what is in force at
// the end.
float RndText::GetStringWidthUTF8(const char* s, const char* end, bool withNext, Style* style) const {
  if (!s) return 0;
  if (!end) end = s + std::strlen(s);
  Style own = mStyle;
  Style& st = style ? *style : own;
  TagContext ctx{st.size, &mStyle};
  RndFont* fonts[kMaxFonts];
  int n = Chain(fonts);
  float width = 0;
  unsigned short prev = 0;
  for (const char* p = s; p < end && *p;) {
    if (mMarkup && *p == '<') {
      int chars;
      p = ScanTag(p, end, st, ctx, chars);
      continue;
    }
    unsigned short c;
    p += DecodeUTF8(c, p);
    int pos;
    if (RndFont* f = Defining(c, fonts, n, pos)) {
      width += st.size * f->CharAdvance(prev, c);
      prev = c;
    }
  }
  // Adds the kerning between the last measured character and the one at end, for text that goes on
  // there. This reads past the measured range, so end must point into a terminated string.
  if (withNext && *end) {
    unsigned short c;
    DecodeUTF8(c, end);
    int pos;
    if (RndFont* f = Defining(c, fonts, n, pos)) width += st.size * f->Kerning(prev, c);
  }
  return width;
}

// Lays s out at the given size without changing the text's own lines. Without a font both
// dimensions stay zero, though lines is still filled.
void RndText::GetStringDimensions(float& width, float& height, std::vector<Line>& lines, const char* s, float size) {
  width = height = 0;
  Style style = mStyle;
  style.size = size;
  // The current layout's glyph counts are its own: measuring leaves them as they were.
  std::vector<int> counts;
  for (const MeshInfo& m : mMeshInfos) counts.push_back(m.count);
  WrapText(s ? s : "", style, lines);
  for (size_t i = 0; i < counts.size() && i < mMeshInfos.size(); i++) mMeshInfos[i].count = counts[i];
  if (!mFont) return;
  for (const Line& l : lines) width = std::max(width, l.width);
  float h = size * mFont->CellAspect();
  // Includes the leading below the last line: with a line height of 2, leading 1.5 and two lines,
  // the tops lie 3 apart and the height is 6. WrapText leaves at least one line, so front and back
  // exist.
  height = lines.front().y - lines.back().y + mLeading * h;
}

float RndText::MaxLineWidth() const {
  float w = 0;
  for (const Line& l : mLines) w = std::max(w, l.width);
  return w;
}

void RndText::GetVerticalBounds(float& top, float& bottom) const {
  if (!mFont || mLines.empty()) {
    top = bottom = 0;
    return;
  }
  top = mLines.front().y;
  bottom = mLines.back().y - mLeading * mStyle.size;
}

// ---- Meshes -----------------------------------------------------------------------------------

namespace {
// Two triangles for each quad, in the vertex order SetupCharVerts writes: quad 1 gives 4, 5, 6 and
// 4, 6, 7. Indices have 16 bits, so more than 16384 quads would wrap around.
void ResetFaces(RndMesh* mesh, int quads) {
  std::vector<RndMesh::Face>& faces = mesh->Faces();
  faces.resize(size_t(quads) * 2);
  for (int k = 0; k < quads; k++) {
    uint16_t v = uint16_t(4 * k);
    faces[size_t(2 * k)].Set(v, uint16_t(v + 1), uint16_t(v + 2));
    faces[size_t(2 * k + 1)].Set(v, uint16_t(v + 2), uint16_t(v + 3));
  }
}

void SizeMesh(RndMesh* mesh, int quads) {
  mesh->Verts().resize(4 * quads, false);
  ResetFaces(mesh, quads);
}
}  // namespace

// Gives the mesh room for the whole fixed length and marks its vertices as changeable. Returns
// true when it had to build the mesh, and the caller must then sync faces as well as vertices.
bool RndText::SizeFixedMesh(RndMesh* mesh) {
  if ((mesh->GeomOwner()->Mutable() & RndMesh::kSyncVerts) && mesh->Verts().size() == 4 * mFixedLength) return false;
  mesh->GeomOwner()->SetMutable(RndMesh::kSyncVerts);
  SizeMesh(mesh, mFixedLength);
  return true;
}

// Writes one glyph as four vertices, from the top left anticlockwise, and moves cursor and pen
// past it. Returns false, with no quad written, for a glyph that has neither width nor advance.
bool RndText::SetupCharVerts(unsigned short c, RndMesh* mesh, int& cursor, float& penX, float height, float top,
                             float slant, const Style& style, RndFont* font, unsigned short previous, bool noAdvance) {
  if (!noAdvance) penX += style.size * font->Kerning(previous, c);
  float w = style.size * font->CharWidth(c);
  if (w <= 0) w = style.size * font->CharAdvance(c);
  if (!(w > 0)) return false;
  RndMesh::VertVector& verts = mesh->Verts();
  // When the mesh is full the glyph is left out, but the pen still moves, so measured positions
  // stay right.
  if (cursor + 4 <= verts.size()) {
    Vector2 tl, br;
    font->GetTexCoords(c, tl, br);
    RndMesh::Vert* v = &verts[cursor];
    // The slant pushes the top edge right and the bottom edge left by the same amount, so italics
    // lean around the middle of the glyph.
    v[0].pos.Set(penX + slant, 0, top);
    v[0].uv.Set(tl.x, tl.y);
    v[1].pos.Set(penX - slant, 0, top - height);
    v[1].uv.Set(tl.x, br.y);
    v[2].pos.Set(penX - slant + w, 0, top - height);
    v[2].uv.Set(br.x, br.y);
    v[3].pos.Set(penX + slant + w, 0, top);
    v[3].uv.Set(br.x, tl.y);
    for (int k = 0; k < 4; k++) {
      v[k].norm.Set(0, -1, 0);
      v[k].color = style.color;
    }
    cursor += 4;
  }
  if (!noAdvance) penX += style.size * font->CharAdvance(c);
  return true;
}

// Writes the glyphs that font i draws. It walks all lines each time, because glyphs of the other
// fonts must still move the pen to leave their gaps.
void RndText::CreateLines(int i) {
  RndMesh* mesh = mMeshInfos[size_t(i)].mesh;
  RndFont* fonts[kMaxFonts];
  int n = Chain(fonts);
  int cursor = 0;
  if (!mLines.empty() && i < n) {
    // The style is taken once and carried from line to line by the tags. That works because only
    // whitespace is trimmed between lines, so no closed tag is missed.
    Style st = mLines.front().style;
    TagContext ctx{st.size, &mStyle};
    float slant = st.italics * st.size;
    for (const Line& line : mLines) {
      float penX = line.x;
      unsigned short prev = 0;
      for (const char* p = line.start; p < line.end && *p;) {
        if (mMarkup && *p == '<') {
          int chars;
          p = ScanTag(p, line.end, st, ctx, chars);
          slant = st.italics * st.size;
          continue;
        }
        unsigned short c;
        p += DecodeUTF8(c, p);
        int pos;
        RndFont* f = Defining(c, fonts, n, pos);
        if (f && pos == i) {
          SetupCharVerts(c, mesh, cursor, penX, st.size * f->CellAspect(), line.y, slant, st, f, prev, false);
        } else if (f) {
          penX += st.size * (f->Kerning(prev, c) + f->CharAdvance(c));
        }
        // As when measuring: what no font draws does not come between a kerned pair.
        if (f) prev = c;
      }
    }
  }
  RndMesh::VertVector& verts = mesh->Verts();
  // Quads left over collapse to a single point, so a fixed-length mesh does not show glyphs of a
  // longer earlier text.
  for (int k = cursor; k < verts.size(); k++) verts[k].pos.Set(0, 0, 0);
}

// Brings mesh i in line with the current layout. It relies on the counts and lines of the last
// WrapText, so it must run after it.
void RndText::UpdateMesh(int i) {
  MeshInfo& info = mMeshInfos[size_t(i)];
  RndMesh* mesh = info.mesh;
  if (!mesh) return;
  if (!mFont) {
    mesh->SetShowing(false);
    return;
  }
  mesh->SetShowing(true);
  bool rebuilt;
  if (mFixedLength == 0) {
    int quads = std::min(info.count, kMaxQuads);
    // Emptied, the mesh sends no vertices, and the device would go on drawing the last glyphs.
    mesh->SetShowing(quads > 0);
    // Faces depend only on the number of quads, so a text that changes without changing its glyph
    // count needs just its vertices sent.
    rebuilt = mesh->Verts().size() != 4 * quads || mesh->Faces().size() != size_t(2 * quads);
    if (rebuilt) SizeMesh(mesh, quads);
  } else {
    rebuilt = SizeFixedMesh(mesh);
  }
  RndFont* font = GetFont(i);
  mesh->SetMat(font ? font->Mat() : nullptr);
  CreateLines(i);
  mesh->Sync(rebuilt ? RndMesh::kSyncVerts | RndMesh::kSyncFaces | RndMesh::kSyncOrderedPatches : RndMesh::kSyncVerts);
  info.dirty = 0;
}

// Lays the text out again and, if asked, refills the meshes. While updates are deferred it only
// leaves a mark, so many changes cost one layout.
void RndText::UpdateText(bool meshes) {
  if (mDeferCount > 0) {
    mUpdatePending = true;
    return;
  }
  WrapText(mText.c_str(), mStyle, mLines);
  if (!meshes) return;
  for (size_t i = 0; i < mMeshInfos.size(); i++) UpdateMesh(int(i));
}

// Ends one deferral; only the outermost of nested ones runs the pending update. That update always
// includes the meshes, whatever the deferred calls asked for.
void RndText::ResolveUpdateText() {
  if (mDeferCount > 0) mDeferCount--;
  if (mDeferCount == 0 && mUpdatePending) {
    mUpdatePending = false;
    UpdateText(true);
  }
}

// ---- Settings ---------------------------------------------------------------------------------

void RndText::SetWrapWidth(float width) {
  // Here and in the setters below, an unchanged value returns early to spare a full layout and
  // mesh rebuild.
  if (width == mWrapWidth) return;
  mWrapWidth = width;
  UpdateText(true);
}

void RndText::SetSize(float size) {
  if (size == mStyle.size) return;
  mStyle.size = size;
  UpdateText(true);
}

void RndText::SetItalics(float italics) {
  if (italics == mStyle.italics) return;
  mStyle.italics = italics;
  UpdateText(true);
}

void RndText::SetLeading(float leading) {
  if (leading == mLeading) return;
  mLeading = leading;
  UpdateText(true);
}

void RndText::SetAlignment(Alignment align) {
  if (align == mAlign) return;
  mAlign = align;
  UpdateText(true);
}

void RndText::SetMarkup(bool markup) {
  if (markup == mMarkup) return;
  mMarkup = markup;
  UpdateText(true);
}

void RndText::SetFont(RndFont* font) {
  if (font == mFont.Ptr()) return;
  mFont = font;
  // The first mesh is kept and reused for the new font. Those behind it belonged to the old font's
  // fallbacks and are made again when the new chain needs them.
  DeleteMeshes(1);
  if (!mMeshInfos.empty()) {
    mMeshInfos[0].count = 0;
    mMeshInfos[0].dirty = 0;
  }
  UpdateText(true);
}

namespace {
int ClampLength(int n) { return std::clamp(n, 0, RndText::kMaxQuads); }
}  // namespace

void RndText::SetFixedLength(int length) {
  // Clamped before the comparison, so a repeated out-of-range length counts as no change. Zero
  // means no fixed length and therefore cuts nothing.
  length = ClampLength(length);
  if (length == mFixedLength) return;
  mFixedLength = length;
  if (length != 0) ResizeText(length);
  UpdateText(true);
}

namespace {
// The first n characters' bytes.
int CharBytes(const char* s, int n) {
  const char* p = s;
  unsigned short c;
  for (int k = 0; k < n && *p; k++) p += DecodeUTF8(c, p);
  return int(p - s);
}

// The most of the first n bytes that end on a character's end.
int CharBoundary(const char* s, int n) {
  int at = 0;
  unsigned short c;
  while (s[at]) {
    int next = at + DecodeUTF8(c, s + at);
    if (next > n) break;
    at = next;
  }
  return at;
}
}  // namespace

void RndText::ResizeText(int n) {
  if (n < 0) n = 0;
  if (UTF8StrLen(mText.c_str()) > n) {
    // Cuts by characters, not bytes, so a multi-byte character is kept or dropped whole.
    std::string cut(mText.c_str(), size_t(CharBytes(mText.c_str(), n)));
    SetTextBytes(cut.c_str());
  } else {
    mText.reserve(unsigned(std::strlen(mText.c_str()) + size_t(n) * 3));
  }
}

void RndText::SetColor(const Cvn::Color& color) {
  if (color == mStyle.color) return;
  mStyle.color = color;
  bool recoloured = false;
  // Without markup all glyphs share one colour, so meshes whose vertices are still changeable can
  // be recoloured in place. With markup this would wipe out the colours set by tags, so the text
  // is laid out again.
  if (!mMarkup) {
    for (MeshInfo& info : mMeshInfos) {
      if (!info.mesh || info.mesh->GeomOwner()->Mutable() == 0) continue;
      for (RndMesh::Vert& v : info.mesh->Verts()) v.color = color;
      info.mesh->Sync(RndMesh::kSyncVerts);
      recoloured = true;
    }
  }
  if (mMarkup || !recoloured) UpdateText(true);
}

namespace {
// Every character's case changed in place: a-z and U+00E0 to U+00FD, or A-Z and U+00C0 to
// U+00DD, keep their byte counts; other bytes stay as they are.
void ChangeCase(String& text, bool upper) {
  for (int i = 0; text[i];) {
    unsigned short c;
    int n = DecodeUTF8(c, &text[i]);
    char buf[4];
    int m = upper ? UTF8ToUpper(c, buf) : UTF8ToLower(c, buf);
    unsigned short changed;
    DecodeUTF8(changed, buf);
    if (changed != c && m == n) std::memcpy(&text[i], buf, size_t(n));
    i += n;
  }
}

// Replaces every occurrence, inside longer words too. The inserted text is not searched again, so
// a replacement that contains its own pattern cannot loop. The pattern must not be empty, or the
// scan would never advance.
void ReplaceEvery(String& text, const char* from, const char* to) {
  int at = text.find(from, 0);
  if (at < 0) return;
  std::string out;
  const char* s = text.c_str();
  size_t n = std::strlen(from);
  for (const char* p = s; *p;) {
    if (std::strncmp(p, from, n) == 0) {
      out += to;
      p += n;
    } else {
      out += *p++;
    }
  }
  text = out.c_str();
}
}  // namespace

void RndText::SetText(const char* text) {
  if (!text) text = "";
  String next;
  if (mFixedLength != 0) {
    std::string cut(text, size_t(CharBytes(text, mFixedLength)));
    next = cut.c_str();
  } else {
    next = text;
  }
  if (!next.empty()) {
    if (mCapsMode == kForceUpper) {
      // The case change comes first so that the replacements see capitals: "straße wii" becomes
      // "STRAßE WII", then "STRASSE WII", then "STRASSE Wii".
      ChangeCase(next, true);
      ReplaceEvery(next, "\xC3\x9F", "SS");
      ReplaceEvery(next, "WII", "Wii");
    } else if (mCapsMode == kForceLower) {
      ChangeCase(next, false);
      ReplaceEvery(next, "wii", "Wii");
    }
    // A "ß" made "SS" may have grown the text past its fixed length: the last characters go.
    if (mFixedLength != 0 && UTF8StrLen(next.c_str()) > mFixedLength) next.erase(CharBytes(next.c_str(), mFixedLength));
  }
  // Compared after cutting and case changes, so setting the same source text again costs no layout
  // even when it is stored in another form.
  if (next == mText) return;
  SetTextBytes(next.c_str());
  UpdateText(true);
}

// Replaces the text and keeps the lines valid. They point into the string's buffer, which the
// assignment may move, so offsets are taken first and turned back into pointers afterwards,
// clamped to the new length. Baked lines use their stored byte range instead of their pointers.
void RndText::SetTextBytes(const char* text) {
  const char* old = mText.c_str();
  std::vector<std::pair<int, int>> offsets;
  for (const Line& l : mLines) {
    if (l.endIndex > l.firstIndex) {
      offsets.push_back({int(l.firstIndex), int(l.endIndex)});
    } else {
      offsets.push_back({l.start ? int(l.start - old) : 0, l.end ? int(l.end - old) : 0});
    }
  }
  mText = text;
  const int len = int(std::strlen(mText.c_str()));
  for (size_t k = 0; k < mLines.size(); k++) {
    mLines[k].start = mText.c_str() + std::clamp(offsets[k].first, 0, len);
    mLines[k].end = mText.c_str() + std::clamp(offsets[k].second, 0, len);
  }
}

void RndText::SetData(Alignment align, const char* text, RndFont* font, float leading, float wrapWidth, float size,
                      float italics, const Cvn::Color& color, bool markup, CapsMode caps, int fixedLength) {
  // Everything up to ResolveUpdateText is deferred, so the font, the settings and the text
  // together cause at most one layout.
  DeferUpdateText();
  fixedLength = ClampLength(fixedLength);
  bool same = align == mAlign && font == mFont.Ptr() && leading == mLeading && wrapWidth == mWrapWidth &&
              size == mStyle.size && italics == mStyle.italics && color == mStyle.color && markup == mMarkup &&
              caps == mCapsMode && fixedLength == mFixedLength;
  if (!same) {
    SetFont(font);
    mAlign = align;
    mLeading = leading;
    mWrapWidth = wrapWidth;
    mStyle.size = size;
    mStyle.italics = italics;
    mStyle.color = color;
    mMarkup = markup;
    mCapsMode = caps;
    mFixedLength = fixedLength;
    if (fixedLength != 0) ResizeText(fixedLength);
    UpdateText(true);
  }
  // Must come after the settings, because it applies the caps mode and fixed length; it runs even
  // when the settings are the same, as the text may still differ.
  SetText(text);
  ResolveUpdateText();
}

// ---- Baked lines ------------------------------------------------------------------------------

int RndText::AddLineUTF8(const String& str, float x, float y, const Style& style, float* width, bool* syncPending) {
  float local = 0;
  float& w = width ? *width : local;
  const char* s = str.c_str();
  int n = int(std::strlen(s));
  for (const char* p = s; *p;) {
    unsigned short c;
    p += DecodeUTF8(c, p);
    int pos;
    // Makes the mesh of each font the string needs, so that the mesh loop further down has them
    // all to fill.
    RndFont* f = SupportChar(c, pos);
    if (c == ' ' || c == '\t' || c == '\n') {
      n--;
      if (f) w += style.size * f->CharAdvance(c);
    }
  }
  int used = int(std::strlen(mText.c_str()));
  // Clips the line to the bytes still free: with a fixed length of 32 and 28 in use, a line of 6
  // gets 4. A text without a fixed length has no room at all, and the call returns -1.
  if (used + n > mFixedLength) n = std::max(0, mFixedLength - used);
  // Never half a character.
  n = CharBoundary(s, n);
  if (n <= 0) return -1;

  // Baked lines are those with a non-empty byte range. The new one goes right after the last of
  // them, taking over a line left by WrapText if there is one.
  int slot = 0;
  for (int k = int(mLines.size()) - 1; k >= 0; k--) {
    if (mLines[size_t(k)].endIndex > mLines[size_t(k)].firstIndex) {
      slot = k + 1;
      break;
    }
  }
  if (slot == int(mLines.size())) mLines.push_back({style, nullptr, nullptr, 0, 0, 0, 0, 0});
  Line& line = mLines[size_t(slot)];
  line.x = x;
  line.y = y;
  line.style = style;
  line.firstIndex = slot > 0 ? mLines[size_t(slot) - 1].endIndex : 0;
  line.endIndex = line.firstIndex + uint32_t(n);
  const uint32_t first = line.firstIndex;

  std::string text(mText.c_str());
  if (text.size() < first + size_t(n)) text.resize(first + size_t(n), ' ');
  std::memcpy(&text[first], s, size_t(n));
  // This also gives the new line its start and end pointers, taken from the byte range, which must
  // therefore be set before this call.
  SetTextBytes(text.c_str());

  RndFont* fonts[kMaxFonts];
  int numFonts = Chain(fonts);
  const float slant = style.italics * style.size;
  float travel = 0;
  const char* body = mText.c_str() + first;
  for (size_t i = 0; i < mMeshInfos.size(); i++) {
    RndMesh* mesh = mMeshInfos[i].mesh;
    if (!mesh) continue;
    bool rebuilt = SizeFixedMesh(mesh);
    RndFont* own = int(i) < numFonts ? fonts[i] : nullptr;
    mesh->SetMat(own ? own->Mat() : nullptr);
    // A line's quads start at the number of its first byte, in every mesh: a line starting at byte
    // 5 writes from vertex 20. A character takes at least one byte, so lines cannot run into each
    // other's quads.
    int cursor = 4 * int(first);
    float penX = x;
    unsigned short prev = 0;
    for (const char* p = body; p < body + n;) {
      unsigned short c;
      p += DecodeUTF8(c, p);
      int pos;
      RndFont* f = Defining(c, fonts, numFonts, pos);
      if (f && pos == int(i)) {
        float h = style.size * f->CellAspect();
        // The same vertical alignment as in WrapText, for a block of a single line.
        float top = (mAlign & 0x20) ? y + h / 2 : (mAlign & 0x40) ? y + h : y;
        SetupCharVerts(c, mesh, cursor, penX, h, top, slant, style, f, prev, false);
      } else if (f) {
        penX += style.size * (f->Kerning(prev, c) + f->CharAdvance(c));
      }
      if (f) prev = c;
    }
    // Each pass moves the pen over the whole line, including glyphs of other fonts, so the travel
    // of the last mesh stands for the line.
    travel = penX - x;
    // A newly built mesh has new faces too and is sent at once. Otherwise the caller can collect
    // several lines and send them together with SyncMeshes.
    if (rebuilt) {
      mesh->Sync(RndMesh::kSyncVerts | RndMesh::kSyncFaces | RndMesh::kSyncOrderedPatches);
    } else if (syncPending) {
      mMeshInfos[i].dirty = RndMesh::kSyncVerts;
      *syncPending = true;
    } else {
      SyncVerts(int(i));
    }
  }
  w += travel;
  line.width = w;
  return slot;
}

// Recolours the quads of a baked line without laying it out again. A line from WrapText has an
// empty byte range, so nothing of it changes.
void RndText::UpdateLineColor(unsigned int index, const Cvn::Color& color, bool* syncPending) {
  if (index >= mLines.size()) {
    TheDebug.Notify(kNoticeRnd, "%s: no line %d among its %d", Cvn::PathName(this), int(index), int(mLines.size()));
    return;
  }
  const Line& line = mLines[index];
  RndFont* fonts[kMaxFonts];
  int numFonts = Chain(fonts);
  uint32_t end = std::min(line.endIndex, uint32_t(mFixedLength));
  end = std::min(end, uint32_t(std::strlen(mText.c_str())));
  // Each font's glyphs of the line follow one another from the line's first quad, as baking
  // wrote them.
  std::vector<int> quads(size_t(numFonts), int(line.firstIndex));
  for (const char* p = mText.c_str() + line.firstIndex; p < mText.c_str() + end;) {
    unsigned short c;
    p += DecodeUTF8(c, p);
    int pos;
    RndFont* f = Defining(c, fonts, numFonts, pos);
    if (!f || size_t(pos) >= mMeshInfos.size() || !mMeshInfos[size_t(pos)].mesh) continue;
    float w = f->CharWidth(c);
    // Passes over the glyphs for which SetupCharVerts wrote no quad; counting them would shift the
    // colour onto the wrong quads.
    if (!(w > 0) && !(f->CharAdvance(c) > 0)) continue;
    RndMesh* mesh = mMeshInfos[size_t(pos)].mesh;
    int k = quads[size_t(pos)]++;
    RndMesh::VertVector& verts = mesh->Verts();
    if (4 * k + 4 > verts.size()) continue;
    for (int v = 0; v < 4; v++) verts[4 * k + v].color = color;
    mMeshInfos[size_t(pos)].dirty = RndMesh::kSyncVerts;
  }
  if (syncPending) {
    *syncPending = true;
  } else {
    SyncMeshes();
  }
}

// Sends the vertices of the meshes marked by AddLineUTF8 or UpdateLineColor. A caller that passed
// syncPending must call this, or the device keeps the old glyphs.
void RndText::SyncMeshes() {
  for (size_t i = 0; i < mMeshInfos.size(); i++) {
    if (!mMeshInfos[i].dirty) continue;
    SyncVerts(int(i));
    mMeshInfos[i].dirty = 0;
  }
}

void RndText::SyncVerts(int i) {
  if (i < 0 || size_t(i) >= mMeshInfos.size() || !mMeshInfos[size_t(i)].mesh) return;
  mMeshInfos[size_t(i)].mesh->Sync(RndMesh::kSyncVerts);
}

// ---- The drawable -----------------------------------------------------------------------------

void RndText::DrawShowing() {
  // A text without a font hides its meshes, which keep the glyphs they had.
  for (MeshInfo& info : mMeshInfos) {
    if (info.mesh && info.mesh->Showing()) info.mesh->DrawShowing();
  }
}

void RndText::UpdateSphere() {
  Sphere s;
  for (MeshInfo& info : mMeshInfos) {
    if (!info.mesh) continue;
    info.mesh->UpdateSphere();
    // The spheres are merged without a transform, because the glyphs are already written in the
    // text's own space.
    s.GrowToContain(info.mesh->GetSphere());
  }
  SetSphere(s);
}

// When required, the sphere is built afresh from the meshes; otherwise the stored one is moved
// into the world. Returns false when there is no mesh or the result has no radius.
bool RndText::MakeWorldSphere(Sphere& s, bool required) {
  s = Sphere();
  for (MeshInfo& info : mMeshInfos) {
    if (!info.mesh) continue;
    if (required) {
      Sphere m;
      if (info.mesh->MakeWorldSphere(m, true)) s.GrowToContain(m);
    } else if (GetSphere().radius != 0) {
      Sphere w;
      Multiply(GetSphere().center, WorldXfm(), w.center);
      w.radius = GetSphere().radius;
      s.GrowToContain(w);
    }
  }
  return s.radius != 0;
}

// Reports the text itself, not the mesh, as the thing hit. The first mesh hit in font order ends
// the search.
RndDrawable* RndText::CollideShowing(const Segment& seg, float& dist, Plane& plane) {
  for (MeshInfo& info : mMeshInfos) {
    if (info.mesh && info.mesh->CollideShowing(seg, dist, plane)) return this;
  }
  return nullptr;
}

// Gives a side only if all meshes agree on it: one that returns 0, or two on different sides,
// makes the whole 0. A text without meshes returns -1.
int RndText::CollidePlane(const Plane& plane) {
  int side = 0;
  bool first = true;
  for (MeshInfo& info : mMeshInfos) {
    if (!info.mesh) continue;
    int s = info.mesh->CollidePlane(plane);
    if (s == 0 || (!first && s != side)) return 0;
    side = s;
    first = false;
  }
  return first ? -1 : side;
}

// Taken from the font chain rather than the meshes, so a fallback font's material is listed even
// before any of its glyphs is used.
void RndText::Mats(std::list<RndMat*>& mats, bool) {
  RndFont* fonts[kMaxFonts];
  int n = Chain(fonts);
  for (int i = 0; i < n; i++) {
    if (fonts[i]->Mat()) mats.push_back(fonts[i]->Mat());
  }
}
