// LayerDir: pushing layers into their materials, the shared camera, the saved form, messages and
// properties.
#include "bandobjects/LayerDir.h"

#include "math/Rand.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "render/Cam.h"
#include "render/Tex.h"
#include "render/TexRenderer.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// The layer dir being loaded, and the one whose properties are being synced; main thread only,
// one at a time.
int gLayerDirRev = 0;
LayerDir* gLayerDirOwner = nullptr;

// The palette object's "colors" array, or null.
DataArray* LayerDirPaletteColors(Cvn::Object* palette) {
  if (!palette) return nullptr;
  static const Symbol kColors("colors");
  const DataNode* n = palette->Property(kColors, false);
  return n && n->Type() == kDataArray ? n->Array() : nullptr;
}

// A node that is not an integer counts as 0. Alpha is forced to 1 because a layer's opacity is
// kept apart, in its own alpha fields.
Cvn::Color LayerDirUnpack(const DataNode& n) {
  Cvn::Color c = UnpackColor(n.Type() == kDataInt ? n.LiteralInt() : 0);
  c.a = 1;
  return c;
}
}  // namespace

RndCam* LayerDir::sCam = nullptr;

LayerDir::Layer::Layer(Cvn::Object* owner)
    : mMat(owner),
      mActive(true),
      mColor(1, 1, 1, 1),
      mColorIndex(0),
      mAlpha(1),
      mLayerOptional(false),
      mAllowColor(true),
      mColorPalette(owner),
      mAllowAlpha(false),
      mAlphaMin(0),
      mAlphaMax(1),
      mProxy(owner) {}

LayerDir::Layer& LayerDir::Layer::operator=(const Layer& l) = default;

LayerDir::LayerDir() : mLayers(this), mUseFreeCam(false) {}

// The static owner pointer is cleared if it names this dir, so a later layer sync cannot refresh
// through a deleted object.
LayerDir::~LayerDir() {
  mLayers.clear();
  if (gLayerDirOwner == this) gLayerDirOwner = nullptr;
}

void LayerDir::Init() {
  // One camera is shared by all layer dirs, and the test keeps a second Init from making another.
  // If none could be made, DrawShowing goes on with the camera already selected.
  if (!sCam) {
    sCam = dynamic_cast<RndCam*>(Cvn::Object::NewObject(Symbol("Cam")));
    if (sCam) sCam->SetFrustum(0.01f, 5, 0);
  }
  REGISTER_OBJ_FACTORY(LayerDir);
}

void LayerDir::DrawShowing() {
  if (!mUseFreeCam && sCam) sCam->Select();
  RndDir::DrawShowing();
}

RndCam* LayerDir::CamOverride() { return mUseFreeCam ? nullptr : sCam; }

// Pushes one layer's state into its material. With from_index the colour is first fetched from the
// palette; without it mColor stands as it is, so a colour set directly or drawn at random is not
// replaced by the indexed one.
void LayerDir::RefreshLayer(Layer& layer, bool from_index) {
  RndMat* mat = layer.mMat.Ptr();
  if (!mat) return;
  static const Symbol kAlpha("alpha"), kColor("color");
  if (!layer.mActive) {
    // An inactive layer is hidden through alpha alone. Its colour, proxy and bitmap are left as
    // they were until it is refreshed while active.
    mat->SetProperty(kAlpha, DataNode(0.0f));
  } else {
    if (layer.mAllowColor) {
      if (from_index) {
        DataArray* colors = LayerDirPaletteColors(layer.mColorPalette.Ptr());
        // An index outside the palette, or a missing palette, leaves the layer's present colour in
        // place.
        if (colors && colors->Size() > layer.mColorIndex && layer.mColorIndex >= 0) {
          layer.mColor = LayerDirUnpack(colors->Node(layer.mColorIndex));
        }
      }
      mat->SetProperty(kColor, DataNode(PackColor(layer.mColor)));
    }
    // The layer's alpha is a position within its range: 0.5 between 0.2 and 0.6 gives 0.2 + 0.5 *
    // 0.4 = 0.4. A layer that may not vary its alpha is fully opaque.
    float alpha = layer.mAllowAlpha ? layer.mAlphaMin + layer.mAlpha * (layer.mAlphaMax - layer.mAlphaMin) : 1.0f;
    mat->SetProperty(kAlpha, DataNode(alpha));
    // A proxy takes precedence over the bitmap list. It gets its file first, is then entered, and
    // last is put at this dir's current frame.
    if (RndDir* proxy = layer.mProxy.Ptr()) {
      proxy->SetProxyFile(layer.mProxyPath, false);
      proxy->Enter();
      proxy->SetFrame(GetFrame(), 1);
    } else if (!layer.mBitmapList.empty()) {
      const char* suffixes[] = {".png", ".bmp", "_norm.png", "_spec.png", "_norm.bmp", "_spec.bmp"};
      // mBitmap holds a name without an extension, and an entry matches if its file name is that
      // name plus one of the suffixes. For "shirt", both "shirt.png" and "shirt_norm.png" match;
      // the first in the list's order wins, whatever the order of the suffixes.
      String candidates[6];
      for (int k = 0; k < 6; k++) candidates[k] = MakeString("%s%s", layer.mBitmap.c_str(), suffixes[k]);
      for (const FilePath& entry : layer.mBitmapList) {
        const char* file = FileGetName(entry.c_str());
        bool match = false;
        for (const String& c : candidates) match = match || c == file;
        if (!match) continue;
        // The bitmap goes into the texture the material already has, so anything else using that
        // texture changes with it.
        if (RndTex* tex = mat->GetDiffuseTex()) tex->SetBitmap(entry);
        break;
      }
    }
  }
  // Texture renderers that refer to this dir are set to the frame they are already on, so that
  // they take up the changed layer. This happens for inactive layers too.
  VisitRefs([](ObjRef* ref) {
    if (RndTexRenderer* r = dynamic_cast<RndTexRenderer*>(ref->RefOwner())) r->SetFrame(r->GetFrame(), 1);
  });
}

DataNode LayerDir::RandomizeColors(DataArray*) {
  for (Layer& l : mLayers) {
    // Layers that may not be coloured are passed over, as are those without a palette.
    if (!l.mAllowColor) continue;
    DataArray* colors = LayerDirPaletteColors(l.mColorPalette.Ptr());
    if (!colors) continue;
    if (colors->Size() <= 0) {
      // Nothing to draw from: the layer keeps its colour.
      TheDebug.Notify(kNoticeObjects, "%s: the palette of layer %s has no colours to choose from",
                      Cvn::PathName(this), l.mName.c_str());
      continue;
    }
    l.mColor = LayerDirUnpack(colors->Node(LookRand().Int(0, colors->Size())));
    // Refreshed without the index, which still names the earlier palette entry and would overwrite
    // the colour just drawn.
    RefreshLayer(l, false);
  }
  return DataNode(0);
}

DataNode LayerDir::GetBitmapList(DataArray*) {
  DataArray* out = new DataArray(0);
  DataNode result(out, kDataArray);
  // The result node holds the array from here on, so the creator's own reference is given up, and
  // each early return below hands back a valid empty list.
  out->Release();
  // The variable holds the path of a property inside a layer. Its third element is swapped for
  // "name" to ask for the name of that same layer: (layers 1 bitmap) is read as (layers 1 name).
  const DataNode* var = DataVariable(Symbol("vesk_prop_path"));
  DataArray* path = var && var->Type() == kDataArray ? var->Array() : nullptr;
  if (!path || path->Size() < 3) return result;
  DataNode kept = path->Node(2);
  path->Node(2) = DataNode(Symbol("name"));
  const DataNode* name = Property(path, false);
  String text = name && (name->Type() == kDataString || name->Type() == kDataSymbol) ? name->LiteralStr() : "";
  // The path array belongs to the variable, so its element is put back before any return. The name
  // has been copied into a String by then.
  path->Node(2) = kept;
  if (!name) return result;
  for (const Layer& l : mLayers) {
    // Layers are matched by name, so of two with the same name the first one's list is returned.
    if (l.mName != text) continue;
    out->Resize(int(l.mBitmapList.size()));
    int k = 0;
    for (const FilePath& entry : l.mBitmapList) {
      String file = FileGetName(entry.c_str());
      // Drops a dot and a three-letter extension: "shirt_norm.png" becomes "shirt_norm". A name
      // shorter than four characters becomes empty.
      if (file.length() >= 4) file = file.substr(0, file.length() - 4);
      else file = "";
      out->Node(k++) = DataNode(file.c_str());
    }
    break;
  }
  return result;
}

// ---- The saved form ----------------------------------------------------------------------------

void LayerDir::SaveLayers(BinStream& s) {
  // The order must match what LoadLayers reads at the newest revision, with the colour index last
  // in each layer.
  s << int32_t(mLayers.size());
  for (const Layer& l : mLayers) {
    s << l.mName << l.mMat << l.mActive << l.mColor.r << l.mColor.g << l.mColor.b << l.mColor.a
      << l.mColorPalette << l.mAlpha << l.mBitmap << l.mLayerOptional << l.mAllowColor << l.mAllowAlpha
      << l.mAlphaMin << l.mAlphaMax << int32_t(l.mBitmapList.size());
    for (const FilePath& f : l.mBitmapList) s << (f.empty() ? "" : FileRelativePath(FileRoot(), f.c_str()));
    s << l.mProxy << int32_t(l.mColorIndex);
  }
}

// Reads into a separate vector and replaces mLayers only once the whole list has been read, so a
// stream that fails midway leaves the existing layers alone.
void LayerDir::LoadLayers(BinStream& s, int rev) {
  gLayerDirRev = rev;
  int32_t count = 0;
  s >> count;
  if (s.Fail()) return;
  if (count < 0) {
    SceneDamage(s, MakeString("%s: %d layers", Cvn::PathName(this), int(count)));
    return;
  }
  // Layers are read into place one at a time, so no allocation follows an unread count.
  ObjVector<Layer> layers(this);
  for (int k = 0; k < count && !s.Fail(); k++) {
    // Starting from the layer already at this position lets fields that an older revision lacks
    // keep their present values; positions beyond the current list start from the defaults.
    Layer l = k < int(mLayers.size()) ? mLayers[k] : Layer(this);
    s >> l.mName >> l.mMat >> l.mActive >> l.mColor.r >> l.mColor.g >> l.mColor.b >> l.mColor.a;
    if (gLayerDirRev >= 4) s >> l.mColorPalette;
    s >> l.mAlpha >> l.mBitmap >> l.mLayerOptional >> l.mAllowColor >> l.mAllowAlpha >> l.mAlphaMin >> l.mAlphaMax;
    int32_t bitmaps = 0;
    s >> bitmaps;
    l.mBitmapList.clear();
    // A negative count reads nothing, and a count larger than the data ends at the first failed
    // read.
    for (int b = 0; b < bitmaps && !s.Fail(); b++) {
      char text[256];
      s.ReadString(text, sizeof(text));
      if (s.Fail()) break;
      // A path that leaves the data root stays listed; the texture refuses to read it.
      l.mBitmapList.push_back(FilePath(FileRoot(), text));
    }
    // Revision 1 alone has a byte here. It is read and dropped so that the next layer starts at
    // the right place.
    if (gLayerDirRev == 1) {
      uint8_t skipped = 0;
      s >> skipped;
    }
    if (gLayerDirRev >= 2) s >> l.mProxy;
    if (gLayerDirRev >= 7) {
      int32_t index = 0;
      s >> index;
      l.mColorIndex = index;
    }
    if (!s.Fail()) layers.push_back(l);
  }
  if (!s.Fail()) mLayers = layers;
}

void LayerDir::Save(BinStream& s) {
  s << int32_t(kRev) << mUseFreeCam;
  RndDir::Save(s);
  // Layers are written only when this dir is the root of its own file. PostLoad makes the same
  // test from revision 6 on, and the two must stay in step or the stream is misread.
  if (Dir() == this) SaveLayers(s);
}

void LayerDir::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kRev) {
    SceneDamage(s, MakeString("%s: LayerDir revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), int(rev), kRev));
    // The unreadable revision is pushed all the same, because PostLoad pops one in every case; its
    // range test then stops it from reading.
    PushRev(rev);
    return;
  }
  // The layers have moved over time: up to revision 4 they come before the camera flag and the
  // base part, at revision 5 after the base part, and from 6 on there only for a root dir. The
  // flag itself is absent from revision 0.
  if (rev <= 4) LoadLayers(s, rev);
  if (rev >= 1) {
    uint8_t free = 0;
    s >> free;
    mUseFreeCam = free != 0;
  }
  RndDir::PreLoad(s);
  PushRev(rev);
}

void LayerDir::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 0 || rev > kRev) return;
  RndDir::PostLoad(s);
  if (rev == 5 || (rev >= 6 && Dir() == this)) LoadLayers(s, rev);
}

void LayerDir::Copy(const Cvn::Object* from, CopyType type) {
  RndDir::Copy(from, type);
  const LayerDir* d = dynamic_cast<const LayerDir*>(from);
  // Of this class's own state only the camera flag is copied; the layers stay as they are.
  if (d && d != this) mUseFreeCam = d->mUseFreeCam;
}

// ---- Messages and properties -------------------------------------------------------------------

BEGIN_HANDLERS(LayerDir)
  HANDLE_SUPERCLASS(RndDir)
  HANDLE(get_bitmap_list, GetBitmapList)
  HANDLE(randomize_colors, RandomizeColors)
END_HANDLERS

bool PropSync(LayerDir::Layer& l, DataNode& val, DataArray* path, int i, PropOp op) {
  // A path that ends at the layer itself is accepted without touching the value.
  if (i == path->Size()) return true;
  const Symbol key = Cvn::PathKey(path, i);
  static const Symbol kName("name"), kMat("mat"), kBitmap("bitmap"), kActive("active"), kColor("color"),
      kAlpha("alpha"), kProxy("proxy"), kPalette("color_palette"), kColorIdx("color_idx"),
      kOptional("layer_optional"), kAllowColor("allow_color"), kAllowAlpha("allow_alpha"),
      kAlphaMin("alpha_min"), kAlphaMax("alpha_max"), kBitmapList("bitmap_list");
  // Reading a value or a size must not push anything into materials, so only the other operations
  // lead to a refresh.
  const bool change = !(op & (kPropGet | kPropSize));
  // Returns at once, since a layer's name has no effect on how it looks.
  if (key == kName) return PropSync(l.mName, val, path, i + 1, op);
  bool done = false;
  if (key == kMat) {
    done = PropSync(l.mMat, val, path, i + 1, op);
  } else if (key == kBitmap) {
    done = PropSync(l.mBitmap, val, path, i + 1, op);
  } else if (key == kActive) {
    done = PropSync(l.mActive, val, path, i + 1, op);
  } else if (key == kColor) {
    done = PropSync(l.mColor, val, path, i + 1, op);
  } else if (key == kAlpha) {
    done = PropSync(l.mAlpha, val, path, i + 1, op);
  } else if (key == kProxy) {
    done = PropSync(l.mProxy, val, path, i + 1, op);
  } else if (key == kPalette) {
    done = PropSync(l.mColorPalette, val, path, i + 1, op);
  } else if (key == kColorIdx) {
    if (!PropSync(l.mColorIndex, val, path, i + 1, op)) return false;
    // The one property that refreshes from the palette: a new index has to fetch its colour, while
    // a colour set directly must stand.
    if (change && gLayerDirOwner) gLayerDirOwner->RefreshLayer(l, true);
    return true;
  } else if (key == kOptional) {
    // This flag, the two allow switches, the alpha range and the bitmap list are only stored; a
    // change to them shows at the next refresh of the layer.
    return PropSync(l.mLayerOptional, val, path, i + 1, op);
  } else if (key == kAllowColor) {
    return PropSync(l.mAllowColor, val, path, i + 1, op);
  } else if (key == kAllowAlpha) {
    return PropSync(l.mAllowAlpha, val, path, i + 1, op);
  } else if (key == kAlphaMin) {
    return PropSync(l.mAlphaMin, val, path, i + 1, op);
  } else if (key == kAlphaMax) {
    return PropSync(l.mAlphaMax, val, path, i + 1, op);
  } else if (key == kBitmapList) {
    return PropSync(l.mBitmapList, val, path, i + 1, op);
  }
  if (done && change && gLayerDirOwner) gLayerDirOwner->RefreshLayer(l, false);
  return done;
}

bool LayerDir::SyncProperty(DataNode& _val, DataArray* _prop, int _i, PropOp _op) {
  // The layer's PropSync is a free function that is given only the layer, so the dir it should
  // refresh is left here before any path is followed.
  gLayerDirOwner = this;
  // The base class is asked first, so the names below are reached only when it declines.
  if (RndDir::SyncProperty(_val, _prop, _i, _op)) return true;
  if (_i == _prop->Size()) return true;
  const Symbol key = Cvn::PathKey(_prop, _i);
  static const Symbol kLayers("layers"), kFreeCam("use_free_cam");
  if (key == kLayers) return PropSync(mLayers, _val, _prop, _i + 1, _op);
  if (key == kFreeCam) {
    // The flag is a single value: a path that goes on past it, or an operation that is not scalar,
    // is refused.
    if (_i + 1 != _prop->Size() || !ScalarOp(_op)) return false;
    if (_op == kPropGet) {
      _val = DataNode(mUseFreeCam ? 1 : 0);
    } else {
      mUseFreeCam = _val.Int() != 0;
    }
    return true;
  }
  return false;
}
