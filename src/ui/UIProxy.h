// UIProxy: a component that shows another scene file inside a panel. It loads the file its type
// names (or one set at run time), moves the directory, or one transform inside it, to its own
// place, polls it while it shows, and draws it with its own lighting environment.
#pragma once

#include "math/Mtx.h"
#include "render/Dir.h"
#include "render/Env.h"
#include "script/ObjDirPtr.h"
#include "script/ObjPtr.h"
#include "ui/UIComponent.h"
#include "util/FilePath.h"

class UIProxy : public UIComponent {
  OBJ_CLASS(UIProxy)

  UIProxy();
  ~UIProxy() override;

  // Revision 3: the component, then the environment by name. Revisions 0 to 2 load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The type's "file" (unless disabled), "share", "sync_on_move" and "main_trans".
  void SetTypeDef(DataArray* def) override;
  void Poll() override;
  // Only once the shown directory has been polled.
  void DrawShowing() override;
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override;
  int CollidePlane(const Plane& plane) override;

  // Starts loading path (always in the background); the directory shows once Poll takes it.
  void SetProxyDir(const FilePath& path, bool share);
  void SetProxyDir(RndDir* dir);
  // Moves the directory (or its main transform) to the proxy and runs the type's "sync_dir".
  void SyncDir();
  // The main transform looked up again; the directory entered, to be synchronised anew.
  void UpdateDir();

  RndDir* ProxyDir() const { return mDir.Ptr(); }
  bool Pending() const { return mDir.GetLoader() != nullptr; }
  RndTransformable* MainTrans() const { return mMainTrans.Ptr(); }
  RndEnviron* Environ() const { return mEnviron.Ptr(); }
  void SetEnviron(RndEnviron* env) { mEnviron = env; }
  bool SyncOnMove() const { return mSyncOnMove; }
  bool Polled() const { return mPolled; }

 private:
  DataNode OnSetProxyDir(DataArray* msg);
  // Waits for a pending load and lets the directory go.
  void ReleaseDir();
  void LoadDir(const FilePath& path, bool share, bool async);

  ObjDirPtr<RndDir> mDir;
  ObjPtr<RndEnviron> mEnviron;
  ObjPtr<RndTransformable> mMainTrans;
  Transform mLastXfm;
  bool mSyncOnMove;
  bool mPolled;
};
