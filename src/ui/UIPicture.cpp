// UIPicture: the background load, the swap through the transition, the saved form.
#include "ui/UIPicture.h"

#include <cstring>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "render/Mat.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/UIUtl.h"
#include "util/BinStream.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"

namespace {
// Swaps image files into one texture that the picture owns for life. UpdateTexture drops any
// running load, queues a new one and starts a value change; the transition handler, driven from
// Poll, ends it through FinishValueChange, which waits for the loader and then installs the
// bitmap. mTexFile is the file asked for and mLoadedFile the one in the texture, so the two differ
// while a load runs.
const int32_t kUIPictureRev = 2;
}  // namespace

UIPicture::UIPicture() : UITransitionHandler(this), mMesh(this), mTex(nullptr), mLoader(nullptr), mHookTex(true) {
  // The object factory is asked first, so a registered texture class is used; the plain RndTex is
  // the fallback, and mTex is not null afterwards.
  mTex = dynamic_cast<RndTex*>(Cvn::Object::NewObject(Symbol("Tex")));
  if (!mTex) mTex = new RndTex;
}

UIPicture::~UIPicture() {
  CancelLoading();
  delete mTex;
}

void UIPicture::HideMesh() {
  if (mMesh) mMesh->SetShowing(false);
}

void UIPicture::SetTex(const FilePath& path) {
  // Both paths must match. With A shown and B loading, SetTex(A) finds mLoadedFile A but mTexFile
  // B, so it goes on and cancels B. With transitions, even the same file runs the change again.
  if (!HasTransitions() && path == mLoadedFile && path == mTexFile) return;
  UpdateTexture(path);
}

void UIPicture::UpdateTexture(const FilePath& path) {
  // Tested before anything changes, so a refused path leaves the present picture and its load
  // alone.
  if (!UIPathInRoot(path, Cvn::PathName(this))) return;
  mTexFile = path;
  CancelLoading();
  if (!path.empty()) {
    // Only a notice; the file is still loaded.
    if (!std::strstr(path.c_str(), "_keep")) {
      TheDebug.Notify(kNoticeUI, "%s will not be included on a disc build", path.c_str());
    }
    Loader* l = TheLoadMgr.AddLoader(path, kLoadFront);
    // A loader of another kind is deleted below and mLoader stays null, though mTexFile already
    // names the file.
    mLoader = dynamic_cast<FileLoader*>(l);
    if (l && !mLoader) {
      TheDebug.Notify(kNoticeUI, "%s: %s is no image file a picture can show", Cvn::PathName(this), path.c_str());
      delete l;
    }
  }
  StartValueChange();
}

// Returning without the base version leaves the change open. It is closed when the bitmap is
// installed or when no file is wanted.
void UIPicture::FinishValueChange() {
  if (mLoader) {
    if (!mLoader->IsLoaded()) {
      HideMesh();
      return;
    }
    FinishLoading();
    UITransitionHandler::FinishValueChange();
    return;
  }
  HideMesh();
  // An empty picture ends the change; a file that could not be asked for waits for the next.
  if (mTexFile.empty()) UITransitionHandler::FinishValueChange();
}

// Needs a loader that is done. The member is cleared first, so a later CancelLoading cannot delete
// this loader.
void UIPicture::FinishLoading() {
  FileLoader* loader = mLoader;
  mLoader = nullptr;
  loader->PollLoading();
  mTex->SetBitmap(loader);
  HookupMesh();
  mLoadedFile = mTexFile;
}

void UIPicture::CancelLoading() {
  delete mLoader;
  mLoader = nullptr;
}

void UIPicture::HookupMesh() {
  RndMesh* mesh = mMesh;
  // Without a mesh the texture still holds the picture, and SetMesh hooks it up later.
  if (!mesh) return;
  // Unhooked, the material is the panel's own; the mesh still shows.
  if (RndMat* mat = mHookTex ? mesh->Mat() : nullptr) mat->SetDiffuseTex(mTex);
  mesh->SetShowing(true);
}

void UIPicture::SetHookTex(bool hook) {
  mHookTex = hook;
  // Forgetting the loaded file lets SetTex accept the same path again, and that load puts the
  // texture on the material.
  if (hook) mLoadedFile = FilePath();
}

void UIPicture::SetMesh(RndMesh* m) {
  mMesh = m;
  HookupMesh();
}

void UIPicture::Poll() {
  UIComponent::Poll();
  UpdateHandler();
}

void UIPicture::Exit() {
  UIComponent::Exit();
  // mTexFile is kept but mLoadedFile is not updated, so asking for the interrupted file again
  // starts a new load.
  CancelLoading();
}

void UIPicture::SetTypeDef(DataArray* def) {
  UIComponent::SetTypeDef(def);
  static const Symbol kTexFile("tex_file");
  DataArray* entry = def ? def->FindArray(kTexFile, false) : nullptr;
  if (entry && entry->Size() > 1) {
    const char* file = entry->Str(1);
    if (file && *file) SetTex(UIEntryPath(entry, file));
  }
}

// Takes over the mesh and the handler's data but not the file or texture, and leaves the mesh's
// visibility alone.
void UIPicture::Copy(const Cvn::Object* from, CopyType type) {
  UIComponent::Copy(from, type);
  if (const UIPicture* p = dynamic_cast<const UIPicture*>(from)) {
    mMesh = p->mMesh.Ptr();
    CopyHandlerData(p);
  }
}

// ---- The saved form ----------------------------------------------------------------------------

void UIPicture::Save(BinStream& s) {
  s << kUIPictureRev;
  // Stored relative to the data root; no file is stored as an empty string. PreLoad reads the
  // fields in this same order.
  s << (mTexFile.empty() ? "" : FileRelativePath(FileRoot(), mTexFile.c_str()));
  s << mMesh;
  SaveHandlerData(s);
  UIComponent::Save(s);
}

void UIPicture::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

// Revision 0 holds only the component part, 1 adds the file and mesh, and 2 the handler data. An
// unknown revision stops here, because the layout after it is not known.
void UIPicture::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kUIPictureRev) {
    SceneDamage(s, MakeString("%s: UIPicture revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kUIPictureRev));
    return;
  }
  if (rev >= 1) {
    char text[256];
    s.ReadString(text, sizeof(text));
    // Empty text must give an empty path, not the root itself.
    FilePath path = text[0] && !s.Fail() ? FilePath(FileRoot(), text) : FilePath();
    if (UIPathInRoot(path, Cvn::PathName(this))) mTexFile = path;
    s >> mMesh;
  }
  if (rev >= 2) LoadHandlerData(s);
  UIComponent::PreLoad(s);
}

// The saved file is remembered but not loaded here; the mesh stays hidden until a picture is
// installed.
void UIPicture::PostLoad(BinStream& s) {
  UIComponent::PostLoad(s);
  CancelLoading();
  HideMesh();
}

// ---- Messages and properties -------------------------------------------------------------------

BEGIN_HANDLERS(UIPicture)
  HANDLE_EXPR(tex, static_cast<Cvn::Object*>(mTex))
  HANDLE_ACTION(set_hook_tex, SetHookTex(_msg->Int(2) != 0))
  HANDLE_SUPERCLASS(UIComponent)
END_HANDLERS

BEGIN_PROPSYNCS(UIPicture)
  SYNC_PROP_SET(tex_file, mTexFile.empty() ? "" : FileRelativePath(FileRoot(), mTexFile.c_str()),
                SetTex(_val.Str()[0] ? FilePath(FileRoot(), _val.Str()) : FilePath()))
  SYNC_PROP_SET(in_anim, GetInAnim(), SetInAnim(_val.Type() == kDataObject ? _val.Obj<RndAnimatable>() : nullptr))
  SYNC_PROP_SET(out_anim, GetOutAnim(), SetOutAnim(_val.Type() == kDataObject ? _val.Obj<RndAnimatable>() : nullptr))
  SYNC_PROP_MODIFY(mesh, mMesh, HookupMesh())
  SYNC_SUPERCLASS(UIComponent)
END_PROPSYNCS
