// RndCubeTex: the six square faces of a cube map, each loaded from its own image file, and the
// properties every face must share. The faces are checked against one another before they reach
// the back-end's Sync hook; an inconsistent set goes to its Reset hook instead.
#pragma once

#include <vector>

#include "render/Bitmap.h"
#include "script/Object.h"
#include "util/FilePath.h"

class RndCubeTex : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("CubeTex")
  static Cvn::Object* NewObject() { return new RndCubeTex; }

  enum CubeFace { kRight = 0, kLeft = 1, kTop = 2, kBottom = 3, kFront = 4, kBack = 5 };
  static constexpr int kNumFaces = 6;
  static constexpr int kRev = 2;

  struct CubeTexProperties {
    int width = 0;
    int height = 0;
    int bpp = 0;
    int numMips = 0;
    int order = 0;
    void Set(const RndBitmap& b);
    bool operator==(const CubeTexProperties&) const = default;
    // As five i32: bpp, height, width, mip count, order.
    void Save(BinStream& s) const;
    void Load(BinStream& s);
  };

  // The factory "CubeTex".
  static void Init();

  // Revision 2: the object part, the cube's and each face's properties, the face files
  // (relative to the data root) and in a cached stream the face bitmaps. Revision 1 is read too.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  // The back-end's hooks; they do nothing here.
  virtual void Select(int) {}
  virtual void Reset() {}
  virtual void Sync() {}

  // Loads a face; on success the face's file and properties, and the cube's, are the face's.
  void SetBitmap(CubeFace face, const FilePath& path, bool update);
  // The file through the load manager, waited for; false (out empty) for a missing, damaged or
  // not square image, or a path that leaves the data root.
  bool LoadBitmap(const FilePath& path, RndBitmap& out);
  // The cube's properties give a size a texture may have and faces 1 to 5 match them; else
  // false, with the first face that differs appended to `bad`.
  bool ValidateBitmapProperties(std::vector<CubeFace>& bad);
  // Sync when the faces agree (the cube taking face 0's properties), else Reset.
  void Update();

  const CubeTexProperties& Props() const { return mProps; }
  const CubeTexProperties& FaceProps(CubeFace f) const { return mFaceProps[f]; }
  const FilePath& File(CubeFace f) const { return mFile[f]; }
  const RndBitmap& Bitmap(CubeFace f) const { return mBitmap[f]; }

 private:
  CubeTexProperties mProps;
  CubeTexProperties mFaceProps[kNumFaces];
  FilePath mFile[kNumFaces];
  RndBitmap mBitmap[kNumFaces];
};
