// LightHue: the table, its image and the recolouring.
#include "world/LightHue.h"

#include <algorithm>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/Bitmap.h"
#include "script/DataArray.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BufStream.h"
#include "util/FileLoader.h"
#include "util/FileStream.h"
#include "util/LoadMgr.h"
#include "util/MemMgr.h"

// Builds a table of keys ordered by input hue from the first row of an image, and passes colours
// through it. On an uncached stream PreLoad starts the image's loader, and PostLoad calls Sync,
// which waits for it, fills mKeys through FromBitmap and deletes the loader; a cached stream
// carries the keys itself. TranslateColor reads only mKeys and gives colours back unchanged while
// it is empty. MakeDefault paints a starting image that OnSaveDefault writes out.
LightHue::LightHue() : mLoader(nullptr) {}

LightHue::~LightHue() {
  delete mLoader;
  mLoader = nullptr;
}

void LightHue::Save(BinStream& s) {
  s << int32_t(0);
  Cvn::Object::Save(s);
  WriteFilePath(s, mPath);
  if (s.Cached()) {
    s << uint32_t(mKeys.size());
    for (const Key<Vector3>& k : mKeys) s << k.value.x << k.value.y << k.value.z << k.frame;
  }
}

void LightHue::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void LightHue::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  ReadFilePath(s, mPath);
  // Sync reuses whatever loader it finds, so one left for an earlier path must go first.
  delete mLoader;
  mLoader = nullptr;
  if (s.Cached()) {
    mKeys.clear();
    uint32_t n = 0;
    s >> n;
    // Nothing is reserved by the count: keys are read while the stream holds them.
    for (uint32_t k = 0; k < n && !s.Fail(); k++) {
      Key<Vector3> key;
      s >> key.value.x >> key.value.y >> key.value.z >> key.frame;
      if (!s.Fail()) mKeys.push_back(key);
    }
  } else if (!mPath.empty()) {
    mLoader = new FileLoader(mPath, mPath.c_str(), kLoadFront, 0, false, true, nullptr);
  }
}

void LightHue::PostLoad(BinStream& s) {
  if (!s.Cached()) Sync();
}

void LightHue::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  if (auto* h = dynamic_cast<const LightHue*>(from)) {
    mPath = h->mPath;
    // Copying the keys too spares the copy from loading the image.
    mKeys = h->mKeys;
  }
}

void LightHue::FromBitmap(const RndBitmap& bmp) {
  const int w = bmp.Width();
  mKeys.resize(w);
  for (int x = 0; x < w; x++) {
    uint8_t r, g, b, a;
    bmp.PixelColor(x, 0, r, g, b, a);
    Key<Vector3>& k = mKeys[x];
    // Frames run from 0 to just under 1: in a row of 256, column 64 gets 0.25 and column 255 about
    // 0.996.
    k.frame = float(x) / w;
    MakeHSL(Cvn::Color(r / 255.0f, g / 255.0f, b / 255.0f), k.value.x, k.value.y, k.value.z);
  }
}

void LightHue::Sync() {
  mKeys.clear();
  if (mPath.empty()) return;
  if (!mLoader) mLoader = new FileLoader(mPath, mPath.c_str(), kLoadFront, 0, false, true, nullptr);
  TheLoadMgr.PollUntilLoaded(mLoader);
  int size = 0;
  // The buffer outlives the loader deleted below and is Sync's to free with MemFree.
  char* buffer = mLoader->IsLoaded() ? mLoader->GetBuffer(&size) : nullptr;
  delete mLoader;
  mLoader = nullptr;
  if (!buffer) {
    TheDebug.Notify(kNoticeWorld, "%s: the hue image %s could not be read; colours pass unchanged",
                    Cvn::PathName(this), mPath.c_str());
    return;
  }
  {
    // Bitmap files store little-endian values.
    BufStream bs(buffer, size, true);
    RndBitmap bmp;
    if (bmp.LoadBmp(&bs)) FromBitmap(bmp);
  }
  MemFree(buffer);
}

void LightHue::TranslateColor(const Cvn::Color& in, Cvn::Color& out) const {
  if (mKeys.empty()) {
    out = in;
    return;
  }
  // Channels above 1 are scaled down for the hue conversion and back up at the end: (2, 1, 0)
  // gives m = 2 and work (1, 0.5, 0). m is at least 1, so darker colours keep their scale.
  const float m = std::max(std::max(in.r, in.g), std::max(in.b, 1.0f));
  const Cvn::Color work(in.r / m, in.g / m, in.b / m, in.a / m);
  float h, s, l;
  MakeHSL(work, h, s, l);
  Vector3 v;
  const size_t n = mKeys.size();
  // One key, or frames that do not order (a damaged image's), leave nothing to lie between.
  if (n == 1 || h <= mKeys.front().frame) {
    v = mKeys.front().value;
  } else if (h >= mKeys.back().frame) {
    // Nothing wraps round to the first key: with 256 keys a hue of 0.998 takes column 255's value.
    v = mKeys.back().value;
  } else {
    // The first key whose frame is above h; its predecessor is at or below it.
    size_t hi = std::upper_bound(mKeys.begin(), mKeys.end(), h,
                                 [](float f, const Key<Vector3>& k) { return f < k.frame; }) -
                mKeys.begin();
    hi = std::clamp<size_t>(hi, 1, n - 1);
    const Key<Vector3>& a = mKeys[hi - 1];
    const Key<Vector3>& b = mKeys[hi];
    if (a.frame == h || b.frame == a.frame) {
      v = a.value;
    } else {
      // With 256 keys and h = 0.251, a is column 64 at 0.25, b is column 65, and t is about 0.256.
      const float t = (h - a.frame) / (b.frame - a.frame);
      // Outside 0 to 1 (or not a number) only for keys out of order: the lower key's colour.
      v = t >= 0 && t <= 1 ? a.value + (b.value - a.value) * t : a.value;
    }
  }
  // A table lightness of 0.5, that of a fully saturated colour, leaves l as it was: 2 * 0.3 * 0.5
  // = 0.3. At 0.25 it is halved to 0.15.
  const float light = std::clamp(2 * l * v.z, 0.0f, 1.0f);
  Cvn::Color c;
  MakeColor(v.x, s * v.y, light, c);
  // out may be the same object as in, so from here only c, work and m are read.
  out.r = c.r * m;
  out.g = c.g * m;
  out.b = c.b * m;
  out.a = work.a * m;
}

void LightHue::MakeDefault(RndBitmap& bmp) {
  bmp.Create(256, 8, 0, 24, 0, nullptr, nullptr, nullptr);
  for (int x = 0; x < 256; x++) {
    Cvn::Color c;
    MakeColor(x / 255.0f, 1, 0.5f, c);
    for (int y = 0; y < 8; y++) {
      bmp.SetPixelColor(x, y, uint8_t(int(255 * c.r)), uint8_t(int(255 * c.g)), uint8_t(int(255 * c.b)), 255);
    }
  }
}

// Returns 0 on success and failure alike; only the notice tells them apart.
DataNode LightHue::OnSaveDefault(DataArray* msg) {
  if (msg->Size() < 3 || (msg->Type(2) != kDataString && msg->Type(2) != kDataSymbol)) {
    TheDebug.Notify(kNoticeWorld, "%s: save_default wants a file name", Cvn::PathName(this));
    return DataNode(0);
  }
  RndBitmap bmp;
  MakeDefault(bmp);
  // Only ever into the program's output folder: the name cannot climb out of it.
  FileStream f(msg->Str(2), FileStream::kWriteOutput, true);
  if (f.Fail()) {
    TheDebug.Notify(kNoticeWorld, "%s: save_default could not write %s in the output folder", Cvn::PathName(this),
                    msg->Str(2));
    return DataNode(0);
  }
  bmp.SaveBmp(&f);
  return DataNode(0);
}

BEGIN_HANDLERS(LightHue)
  HANDLE(save_default, OnSaveDefault)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(LightHue)
  {
    static const Symbol sPath("path");
    if (_sym == sPath) {
      if (!PropSync(mPath, _val, _prop, _i + 1, _op)) return false;
      // Sync waits for the image, so a set returns with the table already rebuilt.
      if (_op != kPropGet && _op != kPropSize) Sync();
      return true;
    }
  }
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
