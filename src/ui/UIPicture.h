// UIPicture: an image file (album art, a portrait) shown on a mesh of its panel. The file loads in
// the background and becomes the mesh material's texture; with in and out animations the old
// picture is hidden, the new one swapped in once loaded, and revealed.
#pragma once

#include "render/Mesh.h"
#include "render/Tex.h"
#include "script/ObjPtr.h"
#include "ui/UIComponent.h"
#include "ui/UITransitionHandler.h"
#include "util/FilePath.h"

class FileLoader;

class UIPicture : public UIComponent, public UITransitionHandler {
  OBJ_CLASS(UIPicture)

  UIPicture();
  ~UIPicture() override;

  // Revision 2: the file, the mesh, the two animations, then the component part.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void SetTypeDef(DataArray* def) override;
  void Exit() override;
  void Poll() override;
  // Installs the loaded picture; while the load runs the change waits and the mesh is hidden.
  void FinishValueChange() override;
  bool IsEmptyValue() const override { return mTexFile.empty(); }

  // Asks for a new picture; a path outside the data root is refused.
  void SetTex(const FilePath& path);
  void UpdateTexture(const FilePath& path);
  void FinishLoading();
  void CancelLoading();
  void HookupMesh();
  void SetHookTex(bool hook);

  RndTex* Tex() const { return mTex; }
  RndMesh* Mesh() const { return mMesh; }
  void SetMesh(RndMesh* m);
  const FilePath& TexFile() const { return mTexFile; }
  const FilePath& LoadedFile() const { return mLoadedFile; }
  bool Loading() const { return mLoader != nullptr; }

 private:
  void HideMesh();

  ObjPtr<RndMesh> mMesh;
  FilePath mTexFile;
  FilePath mLoadedFile;
  RndTex* mTex;
  FileLoader* mLoader;
  bool mHookTex;
};
