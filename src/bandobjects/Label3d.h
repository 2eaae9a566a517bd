// Label3d: a line of text built from 3-D character meshes. Its resource scene holds, for each
// character byte c, a glyph mesh "%02x.mesh" and a box mesh "%02x_box.mesh" whose width is the
// character's advance; "20_box.mesh" (the space's) advances past a character with no glyph. The
// label copies its text's glyphs into meshes of its own, side by side on one line centred on its
// origin, may jitter each in depth and height, and squeezes the line to a maximum width.
#pragma once

#include "render/Draw.h"
#include "render/Trans.h"
#include "script/ObjDirPtr.h"
#include "script/ObjPtr.h"
#include "util/FilePath.h"
#include "util/String.h"

class RndMesh;

class Label3d : public RndTransformable, public RndDrawable {
  OBJ_CLASS(Label3d)

  Label3d();
  ~Label3d() override;

  static void Init();

  // Revision 1: text, the resource relative to the data root, max width, all caps, the two
  // jitters, localize, then the object, transform and drawable parts. Revision 0 has no
  // localize (on).
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Highlight() override;
  void DrawShowing() override;
  bool MakeWorldSphere(Sphere& sphere, bool total) override;
  void UpdateSphere() override {}

  // Builds the character meshes again (nothing without a resource or text).
  void UpdateText();
  // Loads the resource anew and waits for it, then UpdateText.
  void UpdateResource();
  // The smallest and largest x of the mesh's vertices.
  static void FindBounds(float& min, float& max, RndMesh* mesh);

  void SetText(const char* text) { mText = text ? text : ""; }
  void SetResource(const FilePath& file) { mResource = file; }
  void SetMaxWidth(float w) { mMaxWidth = w; }
  void SetAllCaps(bool b) { mAllCaps = b; }
  void SetLocalize(bool b) { mLocalize = b; }
  void SetJitter(float depth, float height) {
    mJitterDepth = depth;
    mJitterHeight = height;
  }
  const String& Text() const { return mText; }
  const FilePath& ResourcePath() const { return mResource; }
  bool AllCaps() const { return mAllCaps; }
  bool LocalizeText() const { return mLocalize; }
  float MaxWidth() const { return mMaxWidth; }
  ObjectDir* ResourceDir() const { return mResourceDir.Ptr(); }
  RndTransformable* TextRoot() const { return mTextRoot; }
  // The character meshes and the copies of their glyphs' children, in order.
  const ObjPtrList<RndMesh>& Meshes() const { return mMeshes; }

 private:
  void ClearMeshes();

  String mText;
  RndTransformable* mTextRoot;
  FilePath mResource;
  float mMaxWidth;
  bool mAllCaps;
  bool mLocalize;
  ObjDirPtr<ObjectDir> mResourceDir;
  float mJitterDepth;
  float mJitterHeight;
  ObjPtrList<RndMesh> mMeshes;
};
