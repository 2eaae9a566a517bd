// RndCubeTex: loading faces, checking them against one another, the saved form and the face
// properties.
#include "render/CubeTex.h"

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "script/DirLoader.h"
#include "util/BinStream.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"

// Faces enter through SetBitmap, PostLoad or Copy, and each path can end in Update, which hands a
// consistent set to Sync and anything else to Reset. Until Update runs, the cube's own properties
// serve as the yardstick for the check, so whoever changes faces must leave them set first.
// Loading has two halves: PreLoad reads the properties and queues the image files, PostLoad
// collects them, and the revision travels between the two on the revision stack.
void RndCubeTex::Init() { REGISTER_OBJ_FACTORY(RndCubeTex); }

void RndCubeTex::CubeTexProperties::Set(const RndBitmap& b) {
  width = b.Width();
  height = b.Height();
  bpp = b.Bpp();
  numMips = b.NumMips();
  order = b.Order();
}

void RndCubeTex::CubeTexProperties::Save(BinStream& s) const {
  s << int32_t(bpp) << int32_t(height) << int32_t(width) << int32_t(numMips) << int32_t(order);
}

void RndCubeTex::CubeTexProperties::Load(BinStream& s) {
  // The read order mirrors Save, with height before width.
  int32_t v[5] = {};
  for (int32_t& n : v) s >> n;
  bpp = v[0], height = v[1], width = v[2], numMips = v[3], order = v[4];
}

bool RndCubeTex::LoadBitmap(const FilePath& path, RndBitmap& out) {
  out.Reset();
  if (LeavesDataRoot(path.c_str())) {
    TheDebug.Notify(kNoticeRnd, "%s: %s lies outside the data root; it is not read", Cvn::PathName(this),
                    path.c_str());
    return false;
  }
  char* buffer = nullptr;
  int size = 0;
  if (auto* loader = dynamic_cast<FileLoader*>(TheLoadMgr.GetLoader(path, true))) {
    buffer = loader->GetBuffer(&size);
    delete loader;
  }
  if (!buffer || !out.Create(buffer, size, path.c_str())) return false;
  if (out.Width() != out.Height()) {
    TheDebug.Notify(kNoticeRnd, "%s: the face %s is not square", Cvn::PathName(this), path.c_str());
    out.Reset();
    return false;
  }
  return true;
}

void RndCubeTex::SetBitmap(CubeFace face, const FilePath& path, bool update) {
  if (LoadBitmap(path, mBitmap[face])) {
    mFile[face] = path;
    mFaceProps[face].Set(mBitmap[face]);
    // The newest face becomes the yardstick: putting a 512 image on the top face of a 256 cube
    // makes the cube 512, so face 1, still 256, fails the check and Update calls Reset.
    mProps = mFaceProps[face];
  }
  if (update) Update();
}

bool RndCubeTex::ValidateBitmapProperties(std::vector<CubeFace>& bad) {
  // A cube with no face loaded has width 0. This exit and the size check leave `bad` empty, so
  // false does not imply a named face.
  if (mProps.width == 0) return false;
  if (mProps.height == 0 ||
      RndTex::CheckSize(mProps.width, mProps.height, mProps.bpp, mProps.numMips, RndTex::kRegular, false)) {
    return false;
  }
  for (int f = 1; f < kNumFaces; f++) {
    if (!(mFaceProps[f] == mProps)) {
      bad.push_back(CubeFace(f));
      return false;
    }
  }
  return true;
}

void RndCubeTex::Update() {
  std::vector<CubeFace> bad;
  if (ValidateBitmapProperties(bad)) {
    mProps = mFaceProps[0];
    Sync();
  } else {
    Reset();
  }
}

void RndCubeTex::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  mProps.Save(s);
  for (const CubeTexProperties& p : mFaceProps) p.Save(s);
  for (const FilePath& f : mFile) WriteFilePath(s, f);
  // Other streams carry only the file names, and the images are read again on load.
  if (s.Cached()) {
    for (const RndBitmap& b : mBitmap) b.Save(s);
  }
}

void RndCubeTex::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void RndCubeTex::PreLoad(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  if (rev >= 2) {
    // The cube's set comes first, then the six faces'. An uncached stream must still read past
    // them, though the values are dropped: SetBitmap takes them from the images.
    CubeTexProperties props[kNumFaces + 1];
    for (CubeTexProperties& p : props) p.Load(s);
    if (s.Cached()) {
      mProps = props[0];
      for (int f = 0; f < kNumFaces; f++) mFaceProps[f] = props[f + 1];
    }
  } else {
    // Revision 1 stores one edge length and a depth; the rest comes from the faces in PostLoad.
    int32_t size = 0, bpp = 0;
    s >> size >> bpp;
    mProps.width = mProps.height = size;
    mProps.bpp = bpp;
  }
  for (FilePath& f : mFile) {
    ReadFilePath(s, f);
    // The six files load beside the rest of the scene.
    if (!s.Cached() && !f.empty() && !LeavesDataRoot(f.c_str())) TheLoadMgr.AddLoader(f, kLoadFront);
  }
  // PostLoad pops this. Revision 0 counts as 1, and anything above 2 as 2.
  PushRev(int(rev < 2 ? 1 : 2));
}

void RndCubeTex::PostLoad(BinStream& s) {
  int rev = PopRev();
  // Revision 1 has one unused byte between the file names and the bitmaps.
  if (rev < 2) {
    uint8_t skipped = 0;
    s >> skipped;
  }
  for (int f = 0; f < kNumFaces; f++) {
    if (s.Cached()) {
      if (!mBitmap[f].Load(s)) SceneDamage(s, MakeString("%s: a face's bitmap cannot be read", Cvn::PathName(this)));
      if (rev < 2) mFaceProps[f].Set(mBitmap[f]);
    } else if (!mFile[f].empty()) {
      // No update per face, as a half-loaded cube would fail the check; the single Update below
      // judges all six.
      SetBitmap(CubeFace(f), mFile[f], false);
    }
    if (rev < 2) mProps = mFaceProps[f];
  }
  Update();
}

void RndCubeTex::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const RndCubeTex* c = dynamic_cast<const RndCubeTex*>(from);
  if (c && c != this) {
    mProps = c->mProps;
    for (int f = 0; f < kNumFaces; f++) {
      mFaceProps[f] = c->mFaceProps[f];
      mFile[f] = c->mFile[f];
      mBitmap[f].Create(c->mBitmap[f], c->mBitmap[f].Bpp(), c->mBitmap[f].Order(), nullptr);
    }
  }
  Update();
}

BEGIN_HANDLERS(RndCubeTex)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

bool RndCubeTex::SyncProperty(DataNode& val, DataArray* prop, int i, PropOp op) {
  if (i == prop->Size()) return true;
  static const Symbol kFaces[kNumFaces] = {"right", "left", "top", "bottom", "front", "back"};
  Symbol key = Cvn::PathKey(prop, i);
  for (int f = 0; f < kNumFaces; f++) {
    if (key != kFaces[f]) continue;
    if (i + 1 != prop->Size()) return false;
    if (op == kPropGet) {
      val = DataNode(FileRelativePath(FilePath::sRoot.c_str(), mFile[f].c_str()));
      return true;
    }
    if (op != kPropSet) return false;
    // The set counts as handled even when the image fails to load; the face then keeps its former
    // file name.
    SetBitmap(CubeFace(f), FilePath(FilePath::sRoot.c_str(), val.Str()), true);
    return true;
  }
  return Cvn::Object::SyncProperty(val, prop, i, op);
}
