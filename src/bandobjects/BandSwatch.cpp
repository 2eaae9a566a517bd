// BandSwatch: the palette as the list's entries, their material and colour, the stored form.
#include "bandobjects/BandSwatch.h"

#include "bandobjects/MeterUtl.h"
#include "platform/Debug.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"

namespace {
const int32_t kBandSwatchRev = 1;
}  // namespace

// One palette shared by the swatches that have none of their own. Init creates it and Terminate
// deletes it.
ColorPalette* BandSwatch::sDummyPalette = nullptr;

BandSwatch::BandSwatch() : mPalette(this) {}

BandSwatch::~BandSwatch() {}

void BandSwatch::Init() {
  if (TheUI) TheUI->InitResources(StaticClassName());
  REGISTER_OBJ_FACTORY(BandSwatch);
  // A second Init keeps the existing palette instead of leaking it.
  if (!sDummyPalette) {
    Cvn::Object* obj = Cvn::Object::RegisteredFactory(ColorPalette::StaticClassName())
                           ? Cvn::Object::NewObject(ColorPalette::StaticClassName())
                           : new ColorPalette;
    sDummyPalette = dynamic_cast<ColorPalette*>(obj);
    // A registered factory may hand back an object that is not a ColorPalette; that object is
    // deleted and the pointer stays null, which Colors allows for.
    if (!sDummyPalette) delete obj;
  }
}

void BandSwatch::Terminate() {
  delete sDummyPalette;
  // Resetting to null makes a second Terminate harmless and lets a later Init create the palette
  // again.
  sDummyPalette = nullptr;
}

// Tries the swatch's own palette, then the shared one, then an empty list. That list is static
// because the result is a reference and must outlive the call.
const std::vector<Cvn::Color>& BandSwatch::Colors() const {
  static const std::vector<Cvn::Color> kNone;
  if (mPalette) return mPalette->Colors();
  return sDummyPalette ? sDummyPalette->Colors() : kNone;
}

void BandSwatch::SetColors(ColorPalette* palette) {
  mPalette = palette;
  // The entries follow the palette's count and colours.
  if (GetUIListDir()) RefreshProvider(GetListState().Provider() ? GetListState().Provider() : this);
}

RndMat* BandSwatch::Mat(int, int, UIListMesh*) const {
  RndDir* dir = Resource() ? Resource()->Dir() : nullptr;
  RndMat* mat = dir ? dir->Find<RndMat>("color.mat", false) : nullptr;
  if (!mat) TheDebug.Notify(kNoticeUI, "%s: the look has no color.mat; the swatch draws nothing", Cvn::PathName(this));
  return mat;
}

const Cvn::Color* BandSwatch::ColorOverride(int, int data, UIListWidget*, const Cvn::Color* dflt) const {
  const std::vector<Cvn::Color>& colors = Colors();
  // The entry's data index picks the colour, not its shown position. With three colours, index 3
  // falls back to the default.
  if (colors.empty() || data < 0 || data >= int(colors.size())) return dflt;
  return &colors[size_t(data)];
}

// Entries share the single material that Mat returns, so each one's colour must be set just before
// it draws. The null default leaves the material alone for an entry without a colour.
void BandSwatch::PreDraw(int showing, int data, UIListSlot* slot) const {
  const Cvn::Color* c = ColorOverride(showing, data, slot, nullptr);
  RndDir* dir = Resource() ? Resource()->Dir() : nullptr;
  RndMat* mat = dir ? dir->Find<RndMat>("color.mat", false) : nullptr;
  if (c && mat) mat->SetColor(*c);
}

// ---- Copies and the stored form -----------------------------------------------------------------

void BandSwatch::Copy(const Cvn::Object* from, CopyType type) {
  const auto* s = dynamic_cast<const BandSwatch*>(from);
  // Checked before the list's copy, so a source of another class changes nothing at all.
  if (!s) return;
  mPalette = s->mPalette.Ptr();
  UIList::Copy(from, type);
}

void BandSwatch::Save(BinStream& s) {
  s << kBandSwatchRev << mPalette;
  UIList::Save(s);
}

void BandSwatch::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void BandSwatch::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!MeterRevOk(s, this, "BandSwatch", rev, 0, kBandSwatchRev)) {
    // The list's PostLoad finds a revision it does not read and reads nothing.
    PushRev(-1);
    return;
  }
  // Revision 0 has no palette in the stream, and the current one is kept.
  if (rev >= 1) s >> mPalette;
  UIList::PreLoad(s);
}

// ---- Messages and properties ---------------------------------------------------------------------

BEGIN_HANDLERS(BandSwatch)
  {
    OBJ_NAME_MATCHES(set_colors) {
      const DataNode& arg = _msg->Size() > 2 ? _msg->Evaluate(2) : DataNode();
      // No argument, or one that is not an object, clears the palette, and Colors falls back to
      // the shared one.
      SetColors(arg.Type() == kDataObject ? arg.Obj<ColorPalette>() : nullptr);
      return DataNode(0);
    }
  }
  HANDLE_SUPERCLASS(UIList)
END_HANDLERS

BEGIN_PROPSYNCS(BandSwatch)
  SYNC_PROP_SET(color_palette, mPalette.Ptr(),
                SetColors(_val.Type() == kDataObject ? _val.Obj<ColorPalette>() : nullptr))
  SYNC_SUPERCLASS(UIList)
END_PROPSYNCS
