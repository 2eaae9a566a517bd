// ColorPalette: its saved form, its "colors" property and telling its users of a change.
#include "bandobjects/ColorPalette.h"

#include "bandobjects/BandSwatch.h"
#include "bandobjects/OutfitConfig.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Reads the four channels in the order in which Save writes them.
BinStream& PaletteReadColor(BinStream& s, Cvn::Color& c) { return s >> c.r >> c.g >> c.b >> c.a; }
}  // namespace

// In a palette of 4 colours, index -3 gives colour 0 and index 10 gives colour 3. The reference
// points into the list, so it must not be kept across a change of the colours.
const Cvn::Color& ColorPalette::GetColor(int index) const {
  static const Cvn::Color kWhite;
  if (mColors.empty()) return kWhite;
  if (index < 0) index = 0;
  if (index >= NumColors()) index = NumColors() - 1;
  return mColors[index];
}

void ColorPalette::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  s << int32_t(mColors.size());
  for (const Cvn::Color& c : mColors) s << c.r << c.g << c.b << c.a;
}

void ColorPalette::Load(BinStream& s) {
  int32_t rev = 0, count = 0;
  s >> rev;
  // The layout of a newer revision is unknown, so nothing after the number is read and the current
  // colours stay.
  if (rev > kRev) {
    SceneDamage(s, MakeString("%s: revision %d is newer than %d", Cvn::PathName(this), int(rev), kRev));
    return;
  }
  Cvn::Object::Load(s);
  s >> count;
  if (s.Fail()) return;
  if (count < 0) {
    SceneDamage(s, MakeString("%s: %d colours", Cvn::PathName(this), int(count)));
    return;
  }
  std::vector<Cvn::Color> colors;
  // Nothing is reserved from the count: colours are read until it is used up or the stream ends.
  for (int k = 0; k < count && !s.Fail(); k++) {
    Cvn::Color c;
    PaletteReadColor(s, c);
    // The second colour of a revision 0 pair is read and dropped to bring the stream to the next
    // pair.
    if (rev < 1) {
      Cvn::Color second;
      PaletteReadColor(s, second);
    }
    if (!s.Fail()) colors.push_back(c);
  }
  // The member is replaced once the whole list has been read; a stream that fails midway leaves
  // the old colours in place.
  if (!s.Fail()) mColors = std::move(colors);
}

void ColorPalette::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const ColorPalette* p = dynamic_cast<const ColorPalette*>(from);
  if (p && p != this) mColors = p->mColors;
}

// Finds the users through the references held on this palette. Owners of other classes are
// skipped.
void ColorPalette::Sync() {
  VisitRefs([this](ObjRef* ref) {
    Cvn::Object* owner = ref->RefOwner();
    if (OutfitConfig* cfg = dynamic_cast<OutfitConfig*>(owner)) {
      cfg->Apply();
    } else if (BandSwatch* swatch = dynamic_cast<BandSwatch*>(owner)) {
      swatch->SetColors(this);
    }
  });
}

BEGIN_HANDLERS(ColorPalette)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(ColorPalette)
  OBJ_NAME_MATCHES(colors) {
    // _i + 1 steps past the "colors" key. A failed access returns before the users are told.
    if (!PropSync(mColors, _val, _prop, _i + 1, _op)) return false;
    // Reading a colour changes nothing, so it does not trigger a Sync.
    if (_op & (kPropSet | kPropInsert | kPropRemove)) Sync();
    return true;
  }
END_PROPSYNCS
