// UIProxy: loading and holding the shown directory, following the proxy, drawing it.
#include "ui/UIProxy.h"

#include "platform/Debug.h"
#include "render/Env.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "ui/UIUtl.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Shows another scene directory at the proxy's own place. The directory comes from the type's file
// entry or from SetProxyDir; UpdateDir then finds the transform to move and enters the scene. Poll
// finishes a background load, places the directory through SyncDir and polls it, and only after
// that does DrawShowing draw it. mPolled and mLastXfm carry this between the calls and are reset
// when the directory changes.
const int32_t kUIProxyRev = 3;
// Not a place any proxy is at: the next synchronisation happens whatever sync_on_move says.
const float kUIProxyUnsynced = -1e30f;

struct UIProxyKeys {
  Symbol file{"file"}, share{"share"}, syncOnMove{"sync_on_move"}, mainTrans{"main_trans"}, syncDir{"sync_dir"};
};
// Made at first use, so the symbols do not depend on static start-up order.
const UIProxyKeys& UIProxyK() {
  static const UIProxyKeys sKeys;
  return sKeys;
}
}  // namespace

UIProxy::UIProxy() : mEnviron(this), mMainTrans(this), mSyncOnMove(false), mPolled(false) {
  mLastXfm.Reset();
  mLastXfm.v.x = kUIProxyUnsynced;
}

UIProxy::~UIProxy() { ReleaseDir(); }

// Any load is settled before the directory is let go of.
void UIProxy::ReleaseDir() {
  mDir.Settle();
  mDir = nullptr;
}

void UIProxy::LoadDir(const FilePath& path, bool share, bool async) {
  ReleaseDir();
  if (path.empty() || !UIPathInRoot(path, Cvn::PathName(this))) return;
  mDir.LoadFile(path, async, share, kLoadFront);
  // A background load has no result yet, so only a blocking one can be reported as failed here.
  if (!async && !mDir.Ptr()) {
    TheDebug.Notify(kNoticeUI, "%s: %s did not load as a scene; the proxy shows nothing", Cvn::PathName(this),
                    path.c_str());
  }
}

void UIProxy::SetTypeDef(DataArray* def) {
  UIComponent::SetTypeDef(def);
  // The component may have put its class's default in place of none.
  def = TypeDef();
  // Done before the null test, so taking the type away also empties the proxy.
  ReleaseDir();
  mSyncOnMove = false;
  if (!def) return;
  def->FindData(UIProxyK().syncOnMove, mSyncOnMove, false);
  DataArray* file = def->FindArray(UIProxyK().file, false);
  if (!file || file->Size() < 2) {
    TheDebug.Notify(kNoticeUI, "%s: its type %s names no file; the proxy shows nothing", Cvn::PathName(this),
                    def->ForceSym(0));
    return;
  }
  // An entry (file "a" 0) names a file but does not load it; the proxy stays empty until
  // SetProxyDir is called.
  if (file->Size() == 3 && file->Int(2) == 0) return;
  bool share = true;
  def->FindData(UIProxyK().share, share, false);
  // While the proxy itself is being loaded the scene loads in the background, and PostLoad settles
  // it and calls UpdateDir. Otherwise the load blocks and UpdateDir follows at once.
  LoadDir(UIEntryPath(file, file->Str(1)), share, Loading());
  mPolled = false;
  if (!Loading()) UpdateDir();
}

void UIProxy::SetProxyDir(const FilePath& path, bool share) {
  // The transform belongs to the old directory; UpdateDir looks it up again once Poll sees the new
  // one loaded.
  mMainTrans = nullptr;
  LoadDir(path, share, true);
  mPolled = false;
}

// The directory is already there, so it is hooked up at once; null just empties the proxy.
void UIProxy::SetProxyDir(RndDir* dir) {
  ReleaseDir();
  mDir = dir;
  mPolled = false;
  UpdateDir();
}

void UIProxy::UpdateDir() {
  mMainTrans = nullptr;
  DataArray* main = TypeDef() ? TypeDef()->FindArray(UIProxyK().mainTrans, false) : nullptr;
  if (main && main->Size() > 1 && mDir.Ptr()) {
    mMainTrans = mDir->Find<RndTransformable>(main->Str(1), false);
    if (!mMainTrans) {
      TheDebug.Notify(kNoticeUI, "%s: %s has no transform %s; the whole scene follows the proxy", Cvn::PathName(this),
                      mDir.GetFile().c_str(), main->Str(1));
    }
  }
  UpdateSphere();
  if (mDir.Ptr()) {
    mDir->Enter();
    mPolled = false;
    // Makes SyncDir place the new directory even when the proxy has not moved since the last one.
    mLastXfm.v.x = kUIProxyUnsynced;
  }
}

void UIProxy::Poll() {
  UIComponent::Poll();
  // Holds until the directory has been taken over, so UpdateDir is not repeated on each poll.
  if (!Loading() && !mDir.Ptr() && mDir.GetLoader() && mDir.IsLoaded()) {
    mDir.Settle();
    UpdateDir();
  }
  // A hidden proxy neither places nor polls its scene.
  if (mDir.Ptr() && Showing()) {
    SyncDir();
    mDir->Poll();
    mPolled = true;
  }
}

void UIProxy::SyncDir() {
  if (!mDir.Ptr()) return;
  const Transform w = WorldXfm();
  if (mSyncOnMove) {
    // With sync_on_move an unmoved proxy skips both the placing and the sync_dir message; without
    // it both happen on each call.
    if (w == mLastXfm) return;
    mLastXfm = w;
  }
  // A named main transform moves alone. Otherwise the whole directory moves: by world transform
  // under a parent, or by local transform without one, where the two are the same.
  if (mMainTrans) {
    mMainTrans->SetWorldXfm(w);
  } else if (mDir->TransParent()) {
    mDir->SetWorldXfm(w);
  } else {
    mDir->SetLocalXfm(w);
  }
  static Message& sSyncDir = *new Message(UIProxyK().syncDir);
  HandleType(sSyncDir);
}

void UIProxy::DrawShowing() {
  // Before the first poll the scene has not been placed, so it is not drawn.
  if (!mDir.Ptr() || !mPolled) return;
  RndEnviron* own = mDir->GetEnv();
  // The directory's own environment is put back after drawing, because a shared directory may be
  // drawn by others too.
  mDir->SetEnv(mEnviron);
  mDir->DrawShowing();
  mDir->SetEnv(own);
}

RndDrawable* UIProxy::CollideShowing(const Segment& seg, float& dist, Plane& plane) {
  if (!mDir.Ptr()) return nullptr;
  // Placed first, since a collision test may come before the next poll. A hit reports the proxy,
  // not the object inside the scene.
  SyncDir();
  return mDir->CollideShowing(seg, dist, plane) ? this : nullptr;
}

int UIProxy::CollidePlane(const Plane& plane) {
  if (!mDir.Ptr()) return -1;
  SyncDir();
  return mDir->CollidePlane(plane);
}

void UIProxy::Copy(const Cvn::Object* from, CopyType type) {
  UIComponent::Copy(from, type);
  const UIProxy* p = dynamic_cast<const UIProxy*>(from);
  // A content-only copy keeps the proxy's own environment.
  if (p && type != kCopyContentOnly) mEnviron = p->mEnviron.Ptr();
}

void UIProxy::Save(BinStream& s) {
  s << kUIProxyRev;
  UIComponent::Save(s);
  s << mEnviron;
}

void UIProxy::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void UIProxy::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kUIProxyRev) {
    SceneDamage(s, MakeString("%s: UIProxy revision %d is not one this program reads (0 to %d)", Cvn::PathName(this),
                              rev, kUIProxyRev));
  } else {
    UIComponent::PreLoad(s);
  }
  // Pushed even when the revision is bad, because PostLoad always pops one.
  PushRev(rev);
}

void UIProxy::PostLoad(BinStream& s) {
  int rev = PopRev();
  // PreLoad skipped the component part for such a revision, so its second half is skipped too.
  if (rev < 0 || rev > kUIProxyRev) return;
  mDir.Settle();
  UIComponent::PostLoad(s);
  // Revision 1 has one extra byte here, read only to keep the stream in step; revisions 0 and 2
  // have nothing, and 3 has the environment.
  if (rev == 1) {
    uint8_t unused = 0;
    s >> unused;
  }
  if (rev >= 3) mEnviron = ReadObjRef<RndEnviron>(s, this);
  UpdateDir();
}

DataNode UIProxy::OnSetProxyDir(DataArray* msg) {
  // The size counts the object and the message name: a path and a flag make 4, a directory alone
  // makes 3.
  if (msg->Size() > 3) {
    SetProxyDir(FilePath(FilePath::sRoot.c_str(), msg->Str(2)), msg->Int(3) != 0);
  } else if (msg->Size() > 2) {
    SetProxyDir(msg->Obj<RndDir>(2));
  } else {
    TheDebug.Notify(kNoticeUI, "%s: set_proxy_dir needs a path and a share flag, or a directory", Cvn::PathName(this));
  }
  return DataNode(1);
}

BEGIN_HANDLERS(UIProxy)
  HANDLE_EXPR(proxy_dir, static_cast<Cvn::Object*>(mDir.Ptr()))
  HANDLE(set_proxy_dir, OnSetProxyDir)
  HANDLE_SUPERCLASS(UIComponent)
END_HANDLERS

BEGIN_PROPSYNCS(UIProxy)
  SYNC_PROP(environ, mEnviron)
  SYNC_SUPERCLASS(UIComponent)
END_PROPSYNCS
