// TexLoadPanel: plain requests finished at FinishLoad, downloaded songs' art stepped through
// its states in the polls and the content callbacks.
#include "frontend/shell/TexLoadPanel.h"

#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "script/DataArray.h"
#include "script/ObjClass.h"
#include "ui/PanelDir.h"
#include "ui/UIUtl.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"

namespace {
// Loads pictures into materials along two paths that share one owned list. Plain requests start
// loading in AddTex, hold IsLoaded back and get their textures filled in FinishLoad. Downloaded
// songs' requests go through their states in Poll, one at a time, and a content callback moves the
// first unfinished one on to its art or its fallback. Unload deletes the whole list, so a request
// pointer is good only until then.
template <class T>
T* Make(const char* cls) {
  T* t = dynamic_cast<T*>(Cvn::Object::NewObject(Symbol(cls)));
  return t;
}

// An empty string stands for a missing song manager as well as a song without content, so callers
// can read or compare the result without a null test.
const char* ContentOf(Symbol song) {
  const char* name = TheSongMgr ? TheSongMgr->ContentName(song) : nullptr;
  return name ? name : "";
}
}  // namespace

// ---- Requests -----------------------------------------------------------------------------------

DynamicTex::DynamicTex(const char* name, bool ownMaterial) : mName(name ? name : "") {
  mTex = Make<RndTex>("Tex");
  if (ownMaterial) {
    mMat = Make<RndMat>("Mat");
    if (mMat) {
      mMat->SetZMode(RndMat::kZModeDisable);
      mMat->SetProperty(Symbol("blend"), DataNode(int(RndMat::kBlend)));
    }
  }
}

// The material goes before the texture it may be showing. A loader still held here was not handed
// to the texture, so it is deleted with the request.
DynamicTex::~DynamicTex() {
  delete mMat;
  delete mLoader;
  delete mTex;
}

DLCTex::DLCTex(const char* name, Symbol song, RndTex* fallback) : DynamicTex(name, true), mSong(song), mFallback(fallback) {}

// ---- The panel ----------------------------------------------------------------------------------

TexLoadPanel::~TexLoadPanel() {
  // The base panel's unloading does not reach this class's: a panel deleted while loaded lets go
  // of its requests and of the content manager here.
  if (mRegistered && TheContentMgr) TheContentMgr->UnregisterCallback(this);
  // After an Unload the list is empty and mRegistered is false, so nothing is released twice.
  for (DynamicTex* t : mTexs) delete t;
}

void TexLoadPanel::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }

bool TexLoadPanel::RegistersForContent() const {
  static const Symbol kRegister("register_for_content");
  int reg = 0;
  DataArray* def = TypeDef();
  return def && def->FindData(kRegister, reg, false) && reg != 0;
}

FileLoader* TexLoadPanel::LoadPicture(const char* file) {
  FilePath path(file);
  if (!UIPathInRoot(path, Cvn::PathName(this))) return nullptr;
  // Bounded before it is read: the whole file goes into memory. A picture is read in its
  // converted form.
  CacheResourceResult converted;
  const char* real = CacheResource(path.c_str(), converted);
  if (File* f = NewFile(real ? real : path.c_str(), kFileRead)) {
    const int size = f->Size();
    delete f;
    // The limit itself passes: 4194304 bytes are read, 4194305 are refused.
    if (size > kMaxArtBytes) {
      TheDebug.Notify(kNoticeUI, "%s: the picture %s is %d bytes, more than %d; it is not read", Cvn::PathName(this),
                      file, size, kMaxArtBytes);
      return nullptr;
    }
  }
  Loader* l = TheLoadMgr.AddLoader(path, kLoadFront);
  // A loader of another kind is deleted below, since no request would own it.
  auto* loader = dynamic_cast<FileLoader*>(l);
  if (l && !loader) {
    TheDebug.Notify(kNoticeUI, "%s: %s is no picture file", Cvn::PathName(this), file);
    delete l;
  }
  return loader;
}

DynamicTex* TexLoadPanel::AddTex(const char* file, const char* name, bool ownMaterial) {
  auto* tex = new DynamicTex(name, ownMaterial);
  // Listed before its file is looked at, so a request whose picture is refused still belongs to
  // the panel and simply has no loader.
  mTexs.push_back(tex);
  if (file && file != gNullStr && *file) tex->mLoader = LoadPicture(file);
  return tex;
}

void TexLoadPanel::AddDLCTex(DLCTex* tex) {
  if (tex) mTexs.push_back(tex);
}

void TexLoadPanel::Load() {
  UIPanel::Load();
  if (RegistersForContent() && TheContentMgr && !mRegistered) {
    TheContentMgr->RegisterCallback(this);
    mRegistered = true;
  }
}

void TexLoadPanel::Unload() {
  // The callbacks stop first, as they look through the list that is about to be emptied.
  if (mRegistered && TheContentMgr) TheContentMgr->UnregisterCallback(this);
  mRegistered = false;
  for (DynamicTex* t : mTexs) delete t;
  mTexs.clear();
  UIPanel::Unload();
}

bool TexLoadPanel::IsLoaded() {
  for (const DynamicTex* t : mTexs) {
    if (t->mLoader && !t->mLoader->IsLoaded()) return false;
  }
  return UIPanel::IsLoaded();
}

void TexLoadPanel::TakeLoadedArt(DynamicTex* tex) {
  FileLoader* loader = tex->mLoader;
  // The request gives up its loader here: SetBitmap receives it, or it is deleted when there is no
  // texture. For a DLCTex still in kLoading, the null mLoader tells Poll that the picture was
  // taken.
  tex->mLoader = nullptr;
  if (tex->mTex) {
    tex->mTex->SetBitmap(loader);
  } else {
    delete loader;
  }
  RndMat* mat = tex->mMat;
  if (!mat && LoadedDir()) mat = LoadedDir()->Find<RndMat>(tex->mName.c_str(), false);
  // A material the scene lacks: the picture is passed over.
  if (mat) mat->SetDiffuseTex(tex->mTex);
}

// Plain requests get their pictures here alone, since Poll steps DLCTex requests only. The base
// goes first because TakeLoadedArt may look for the scene's material in LoadedDir().
void TexLoadPanel::FinishLoad() {
  UIPanel::FinishLoad();
  for (DynamicTex* t : mTexs) {
    if (t->mLoader) TakeLoadedArt(t);
  }
}

// A request that is still mounting or loading is returned again on the next call, which keeps the
// later ones waiting and gives the list order.
DLCTex* TexLoadPanel::NextDLCTex() const {
  for (DynamicTex* t : mTexs) {
    auto* d = dynamic_cast<DLCTex*>(t);
    if (d && d->mState != DLCTex::kDone) return d;
  }
  return nullptr;
}

void TexLoadPanel::ShowFallback(DLCTex* tex) {
  delete tex->mLoader;
  tex->mLoader = nullptr;
  if (tex->mMat) tex->mMat->SetDiffuseTex(tex->mFallback);
  tex->mState = DLCTex::kDone;
}

void TexLoadPanel::StartArt(DLCTex* tex) {
  // ContentMounted checks the name but not the state, so it can come while the art is already
  // loading; the earlier loader is dropped first.
  delete tex->mLoader;
  tex->mLoader = LoadPicture(TheSongMgr ? TheSongMgr->GetAlbumArtPath(tex->mSong) : "");
  if (!tex->mLoader) {
    ShowFallback(tex);
    return;
  }
  tex->mState = DLCTex::kLoading;
}

// Takes one step for one request. A song on the disc goes from kNotStarted to kLoading in one
// poll, to kDone in a later one once its loader has finished, and the next request starts in the
// poll after that. When MountContent returns false the request stays in kMounting, which Poll
// leaves alone, until a content callback names its content.
void TexLoadPanel::Poll() {
  UIPanel::Poll();
  DLCTex* tex = NextDLCTex();
  if (!tex) return;
  if (tex->mState == DLCTex::kNotStarted) {
    const char* content = ContentOf(tex->mSong);
    // Set before MountContent, so that a callback made inside that call can move the state on
    // without being overwritten.
    tex->mState = DLCTex::kMounting;
    // A song on the disc has no content to mount.
    if (!*content || !TheContentMgr || TheContentMgr->MountContent(Symbol(content))) StartArt(tex);
  } else if (tex->mState == DLCTex::kLoading) {
    if (!tex->mLoader) {
      // FinishLoad took its picture already.
      if (tex->mMat) tex->mMat->SetDiffuseTex(tex->mTex);
      tex->mState = DLCTex::kDone;
    } else if (tex->mLoader->IsLoaded()) {
      TakeLoadedArt(tex);
      tex->mState = DLCTex::kDone;
    }
  }
}

void TexLoadPanel::ContentMounted(const char* contentName, const char* path) {
  DLCTex* tex = NextDLCTex();
  // The names are compared as text through String, since equal C strings may lie at different
  // addresses.
  if (tex && contentName && String(ContentOf(tex->mSong)) == contentName) StartArt(tex);
}

void TexLoadPanel::ContentFailed(const char* contentName) {
  DLCTex* tex = NextDLCTex();
  if (tex && contentName && String(ContentOf(tex->mSong)) == contentName) ShowFallback(tex);
}

DataNode TexLoadPanel::OnAddTex(DataArray* msg) {
  // Without a material of its own, the request's picture goes to the scene's material named by
  // element 3.
  AddTex(msg->Str(2), msg->Str(3), false);
  return DataNode(0);
}

BEGIN_HANDLERS(TexLoadPanel)
  HANDLE(add_tex, OnAddTex)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(TexLoadPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
