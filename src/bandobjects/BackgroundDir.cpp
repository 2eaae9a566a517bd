// BackgroundDir: the view the menus are at, and the stored form.
#include "bandobjects/BackgroundDir.h"

#include "platform/Debug.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "script/ObjPtr.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
constexpr int32_t kBackgroundDirRev = 2;
}  // namespace

void BackgroundDir::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

void BackgroundDir::ChangeView(PanelDir* view, bool snap) {
  Symbol next(view ? view->Name() : nullptr);
  mPreviousView = snap ? Symbol() : mCurrentView;
  mCurrentView = next;
}

void BackgroundDir::Save(BinStream& s) {
  s << kBackgroundDirRev;
  PanelDir::Save(s);
  s << mIsolateView;
}

void BackgroundDir::Copy(const Cvn::Object* from, CopyType type) {
  PanelDir::Copy(from, type);
  if (const auto* b = dynamic_cast<const BackgroundDir*>(from)) mIsolateView = b->mIsolateView;
}

void BackgroundDir::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kBackgroundDirRev) {
    SceneDamage(s, MakeString("%s: BackgroundDir revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kBackgroundDirRev));
  } else {
    PanelDir::PreLoad(s);
  }
  PushRev(rev);
}

void BackgroundDir::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 0 || rev > kBackgroundDirRev) return;
  PanelDir::PostLoad(s);
  if (rev == 0) ReadObjRef<RndDir>(s, this);
  if (rev >= 2) s >> mIsolateView;
}

BEGIN_HANDLERS(BackgroundDir)
  HANDLE_SUPERCLASS(PanelDir)
END_HANDLERS

BEGIN_PROPSYNCS(BackgroundDir)
  SYNC_PROP_SET(current_view, mCurrentView, mCurrentView = _val.ForceSym())
  SYNC_PROP_SET(previous_view, mPreviousView, mPreviousView = _val.ForceSym())
  SYNC_PROP(isolate_view, mIsolateView)
  SYNC_SUPERCLASS(PanelDir)
END_PROPSYNCS
