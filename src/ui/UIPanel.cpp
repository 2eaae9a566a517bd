// UIPanel: the counted load of its scene, its life's steps and their script hooks, the focus it
// remembers across an exit, and its messages.
#include "ui/UIPanel.h"

#include "platform/Debug.h"
#include "platform/JoypadWii.h"
#include "render/Utl.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "ui/UIUtl.h"
#include "util/LoadMgr.h"

namespace {
// Runs a panel through three states: unloaded, down and up. CheckLoad and CheckUnload count
// references, and the first and last of them reach Load and Unload. Load makes a DirLoader,
// IsLoaded moves its finished directory into mLoadedDir, and CheckIsLoaded then calls FinishLoad,
// which leaves the panel down until Enter. Most steps also send the type a hook message, and
// mShared keeps a lent directory out of the steps that drive or delete it. Handle offers the same
// steps to scripts.
struct UIPanelKeys {
  Symbol file{"file"}, focus{"focus"}, forceExit{"force_exit"}, allowHomeMenu{"allow_home_menu"},
      unloadAsync{"unload_async"}, resetFocus{"reset_focus"};
};
const UIPanelKeys& UIPanelK() {
  static const UIPanelKeys sKeys;
  return sKeys;
}

// The type's hook of that name: only the type's own handler answers it.
DataNode UIPanelHook(UIPanel* panel, Message& msg) {
  // A panel without a type answers unhandled, which IsLoaded takes as no objection.
  if (!panel->TypeDef()) return DataNode(kDataUnhandled, 0);
  return panel->HandleType(msg);
}

// The message is never deleted, so no static destructor touches it while the program exits.
Message& UIPanelMsg(const char* name) { return *new Message(Symbol(name)); }

// Every message a panel sends its type, made with the first panel: a panel deleted at the
// program's exit goes after the symbol tables have.
struct UIPanelMessages {
  Message& load;
  Message& isLoaded;
  Message& finishLoad;
  Message& exitComplete;
  Message& unload;
  Message& enter;
  Message& exit;
  Message& poll;
};
// The initialisers fill UIPanelMessages by position; they must stay in the order of its members.
const UIPanelMessages& UIPanelM() {
  static const UIPanelMessages sMsgs{UIPanelMsg("load"),   UIPanelMsg("is_loaded"),
                                     UIPanelMsg("finish_load"), UIPanelMsg("exit_complete"),
                                     UIPanelMsg("unload"), UIPanelMsg("enter"),
                                     UIPanelMsg("exit"),   UIPanelMsg("poll")};
  return sMsgs;
}

// The type's flag entry (element 1 non-zero); false when absent.
bool UIPanelFlag(DataArray* def, Symbol key) {
  // An entry (unload_async 1) gives true; (unload_async 0) and a bare (unload_async) give false.
  DataArray* entry = def ? def->FindArray(key, false) : nullptr;
  return entry && entry->Size() > 1 && entry->Int(1) != 0;
}
}  // namespace

UIPanel::UIPanel()
    : mAllowHomeMenu(false),
      mLoadedDir(this),
      mLoader(nullptr),
      mShared(false),
      mState(kUnloaded),
      mPaused(false),
      mShowing(true),
      mForceExit(false),
      mLoadCount(0) {
  UIPanelM();
}

// Only this class's Unload runs here, since a derived part is already destroyed; what a derived
// panel holds it must release in its own destructor.
UIPanel::~UIPanel() { UIPanel::Unload(); }

// ---- The type -----------------------------------------------------------------------------------

void UIPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(Symbol("UIPanel"), type)); }

// An entry the type lacks leaves its field as it was.
void UIPanel::SetTypeDef(DataArray* def) {
  Cvn::Object::SetTypeDef(def);
  if (!def) return;
  if (DataArray* focus = def->FindArray(UIPanelK().focus, false)) {
    if (focus->Size() > 1) mFocusName = focus->Str(1);
  }
  if (DataArray* force = def->FindArray(UIPanelK().forceExit, false)) {
    if (force->Size() > 1) mForceExit = force->Int(1) != 0;
  }
}

ObjectDir* UIPanel::DataDir() { return mLoadedDir ? mLoadedDir->DataDir() : Cvn::Object::DataDir(); }

// ---- Loading ------------------------------------------------------------------------------------

void UIPanel::CheckLoad() {
  // With two screens holding the panel, the first call makes the count 1 and loads; the second
  // makes it 2 and does nothing more.
  if (++mLoadCount == 1) Load();
}

// The hook runs first, even for a type without a file, and the type is read after it. Without a
// usable path no loader is made, and IsLoaded then depends on the hook alone.
void UIPanel::Load() {
  Message& sLoad = UIPanelM().load;
  UIPanelHook(this, sLoad);
  DataArray* def = TypeDef();
  if (!def) return;
  if (DataArray* allow = def->FindArray(UIPanelK().allowHomeMenu, false)) {
    if (allow->Size() > 1) mAllowHomeMenu = allow->Int(1) != 0;
  }
  DataArray* file = def->FindArray(UIPanelK().file, false);
  if (!file || file->Size() < 2) return;
  FilePath path = TypeFile(UIPanelK().file);
  if (path.empty()) return;
  // A third element chooses the queue position: (file "a" 2) loads at 2, (file "a") at
  // kLoadQueued, and (file "a" 5) is reported and also loads at kLoadQueued.
  int pos = file->Size() > 2 ? file->Int(2) : kLoadQueued;
  if (pos < kLoadFront || pos > kLoadBack) {
    TheDebug.Notify(kNoticeUI, "%s: load position %d is not 0 to 3; it loads at 1", Cvn::PathName(this), pos);
    pos = kLoadQueued;
  }
  // A load still held from before is dropped first, so the panel has at most one loader.
  delete mLoader;
  mLoader = new DirLoader(path, LoaderPos(pos), nullptr, nullptr, nullptr);
  mShared = false;
}

FilePath UIPanel::TypeFile(Symbol key) {
  DataArray* def = TypeDef();
  DataArray* file = def ? def->FindArray(key, false) : nullptr;
  if (!file || file->Size() < 2) return FilePath();
  // The path is the panel's to work out: its scripts run with the panel as this.
  String text;
  {
    // The previous this is put back below on both branches; a return added in between would leave
    // later scripts running with the wrong one.
    Cvn::Object* old = DataSetThis(this);
    const DataNode& path = file->Evaluate(1);
    if (path.Type() == kDataString || path.Type() == kDataSymbol) {
      text = path.LiteralStr(file);
    } else {
      TheDebug.Notify(kNoticeUI, "%s: its %s is a %s, not a path; nothing is loaded", Cvn::PathName(this), key.Str(),
                      DataTypeName(path.Type()));
    }
    DataSetThis(old);
  }
  FilePath path = UIEntryPath(file, text.c_str());
  if (path.empty() || !UIPathInRoot(path, Cvn::PathName(this))) return FilePath();
  return path;
}

// More than a query: the first call after the load is done takes the directory and deletes the
// loader. Later calls skip that part and only ask the hook, so a hook that answers 0 is asked
// again each time.
bool UIPanel::IsLoaded() {
  if (mLoader) {
    if (!mLoader->IsLoaded()) return false;
    // Taken, the directory outlives its loader.
    ObjectDir* dir = mLoader->GetDir();
    PanelDir* panelDir = dynamic_cast<PanelDir*>(dir);
    if (dir && !panelDir) {
      TheDebug.Notify(kNoticeUI, "%s: %s holds a %s, not a panel directory", Cvn::PathName(this),
                      mLoader->LoaderFile().c_str(), dir->ClassName());
    }
    // The member is cleared before the delete, so a call back into the panel meanwhile finds no
    // loader.
    DirLoader* loader = mLoader;
    mLoader = nullptr;
    delete loader;
    // A directory of the wrong kind is deleted and mLoadedDir becomes null; the panel can still
    // count as loaded, without a scene.
    if (dir && !panelDir) DeleteUnheldDir(dir);
    mLoadedDir = panelDir;
  }
  Message& sIsLoaded = UIPanelM().isLoaded;
  DataNode r = UIPanelHook(this, sIsLoaded);
  if (r.Type() == kDataUnhandled) return true;
  return r.Int() != 0;
}

// Past kUnloaded neither the loader nor the hook is asked, so repeated calls do not run FinishLoad
// again.
bool UIPanel::CheckIsLoaded() {
  if (mState != kUnloaded) return true;
  if (!IsLoaded()) return false;
  FinishLoad();
  return true;
}

void UIPanel::FinishLoad() {
  Message& sFinishLoad = UIPanelM().finishLoad;
  // The state is still kUnloaded while this hook runs.
  UIPanelHook(this, sFinishLoad);
  mState = kDown;
}

// A release without a reference is ignored, so the count does not go below zero here. With a count
// of 2, one call leaves the panel loaded at 1.
void UIPanel::CheckUnload() {
  if (mLoadCount < 1) return;
  if (mState == kDown) {
    Message& sExitComplete = UIPanelM().exitComplete;
    // Sent through Handle, unlike the other steps, so the loaded directory can answer it too; this
    // happens at each release while down, not only at the last.
    Handle(sExitComplete, false);
  }
  if (--mLoadCount == 0) Unload();
}

void UIPanel::Unload() {
  Message& sUnload = UIPanelM().unload;
  UIPanelHook(this, sUnload);
  // The scene's load, not a derived panel's: a game panel would make its game to answer.
  bool loaded = UIPanel::IsLoaded();
  // Asking also took the directory of a load that was already done, so it is deleted below with
  // the rest.
  bool async = loaded && UIPanelFlag(TypeDef(), UIPanelK().unloadAsync);
  mUnloadingFile = FilePath();
  if (async) {
    // The start and finish calls bracket the delete and must stay paired.
    TheLoadMgr.StartAsyncUnload();
    // The path has to be read before the directory is deleted; Unloading looks for a loader by it.
    if (mLoadedDir && !mShared) mUnloadingFile.String::operator=(mLoadedDir->GetPathName());
  }
  if (mLoader) {
    DirLoader* loader = mLoader;
    mLoader = nullptr;
    delete loader;
  }
  // A lent directory is its lender's to delete; an owned one goes even when a hook held the
  // panel back from counting as loaded.
  PanelDir* dir = mLoadedDir;
  // Ownership is read and the pointer cleared before the delete, so nothing called from it can
  // reach the dying directory through the panel.
  bool owned = !mShared;
  mLoadedDir = nullptr;
  if (dir && owned) delete dir;
  if (async) TheLoadMgr.FinishAsyncUnload();
  mShared = false;
  mState = kUnloaded;
}

// Once no loader is found for the path, it is forgotten and later calls return false at once.
bool UIPanel::Unloading() {
  if (mUnloadingFile.empty()) return false;
  if (TheLoadMgr.GetLoader(mUnloadingFile, false)) return true;
  mUnloadingFile = FilePath();
  return false;
}

// ---- Up and down --------------------------------------------------------------------------------

void UIPanel::Enter() {
  // The focus is restored before the directory enters and the hook runs, so both see the
  // remembered component.
  if (!mFocusName.empty() && mLoadedDir) SetFocusComponent(mLoadedDir->FindComponent(mFocusName.c_str()));
  // Set before the hook, so a script asking is_up inside it gets 1; in Exit it gets 0.
  mState = kUp;
  if (mLoadedDir && !mShared) mLoadedDir->Enter();
  Message& sEnter = UIPanelM().enter;
  UIPanelHook(this, sEnter);
}

// The reverse of Enter: the hook runs before the directory exits, so scripts still have an entered
// scene. With reset_focus set, mFocusName keeps its earlier value and the next Enter starts from
// that.
void UIPanel::Exit() {
  if (!UIPanelFlag(TypeDef(), UIPanelK().resetFocus)) {
    if (UIComponent* c = FocusComponent()) mFocusName = c->Name();
  }
  mState = kDown;
  Message& sExit = UIPanelM().exit;
  UIPanelHook(this, sExit);
  if (mLoadedDir && !mShared) mLoadedDir->Exit();
}

bool UIPanel::Entering() { return mLoadedDir && !mShared && mLoadedDir->Entering(); }

bool UIPanel::Exiting() { return mLoadedDir && !mShared && mLoadedDir->Exiting(); }

void UIPanel::Poll() {
  Message& sPoll = UIPanelM().poll;
  // The hook goes first, so what it changes in the scene is polled in the same pass.
  UIPanelHook(this, sPoll);
  if (mLoadedDir && !mShared) mLoadedDir->Poll();
}

void UIPanel::Draw() {
  // The screen decides by the panel's showing flag, not the directory's.
  if (mLoadedDir && !mShared) mLoadedDir->DrawShowing();
}

// ---- Focus and the directory --------------------------------------------------------------------

UIComponent* UIPanel::FocusComponent() { return mLoadedDir ? mLoadedDir->FocusComponent() : nullptr; }

void UIPanel::SetFocusComponent(UIComponent* c) {
  // The empty symbol marks a focus set directly rather than moved by a pad.
  if (mLoadedDir) mLoadedDir->SetFocusComponent(c, Symbol());
}

// The directory replaced is not deleted, and the state does not change. Passing shared as false
// makes the panel the owner, and Unload will delete dir.
void UIPanel::SetLoadedDir(PanelDir* dir, bool shared) {
  mLoadedDir = dir;
  mShared = shared;
}

void UIPanel::UnsetLoadedDir() {
  mLoadedDir = nullptr;
  mShared = false;
}

void UIPanel::FreeWiiRemotes() { UnlockAllWiiJoypads(); }

// ---- Messages -----------------------------------------------------------------------------------

DataNode UIPanel::OnLoad(DataArray* msg) {
  CheckLoad();
  // A non-zero element 2 asks for a blocking load. The loader is null when the type has no file or
  // the panel was already loaded, and there is nothing to wait for.
  if (msg->Size() > 2 && msg->Int(2) != 0 && mLoader) {
    TheLoadMgr.PollUntilLoaded(mLoader);
    // Takes the directory now, so the script can use it on return; the state stays kUnloaded until
    // CheckIsLoaded.
    IsLoaded();
  }
  return DataNode(0);
}

// Tries the panel's own messages, then the base object, then the loaded directory. The inner calls
// get false for the warning, so an unanswered message is reported at most once, here.
DataNode UIPanel::Handle(DataArray* _msg, bool _warn) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  static const Symbol kIsLoaded("is_loaded"), kIsUp("is_up"), kSetPaused("set_paused"), kPaused("paused"),
      kLoad("load"), kUnload("unload"), kSetFocus("set_focus"), kEnter("enter"), kExit("exit"),
      kFreeWiiRemotes("free_wii_remotes"), kLoadedDir("loaded_dir"), kSetShowing("set_showing"),
      kShowing("showing"), kSetLoadedDir("set_loaded_dir"), kSetLoadedDirShared("set_loaded_dir_shared"),
      kUnsetLoadedDir("unset_loaded_dir");
  if (_sym == kIsLoaded) return DataNode(int(IsLoaded()));
  if (_sym == kIsUp) return DataNode(int(mState == kUp));
  if (_sym == kSetPaused) {
    SetPaused(_msg->Int(2) != 0);
    return DataNode(0);
  }
  if (_sym == kPaused) return DataNode(int(mPaused));
  if (_sym == kLoad) return OnLoad(_msg);
  if (_sym == kUnload) {
    CheckUnload();
    return DataNode(0);
  }
  if (_sym == kSetFocus) {
    // An object that is no component becomes null, and null is passed on as the new focus.
    SetFocusComponent(dynamic_cast<UIComponent*>(_msg->GetObj(2)));
    return DataNode(0);
  }
  if (_sym == kEnter) {
    Enter();
    return DataNode(0);
  }
  if (_sym == kExit) {
    Exit();
    return DataNode(0);
  }
  if (_sym == kFreeWiiRemotes) {
    FreeWiiRemotes();
    return DataNode(0);
  }
  if (_sym == kLoadedDir) return DataNode(static_cast<Cvn::Object*>(mLoadedDir.Ptr()));
  if (_sym == kSetShowing) {
    mShowing = _msg->Int(2) != 0;
    return DataNode(0);
  }
  if (_sym == kShowing) return DataNode(int(mShowing));
  if (_sym == kSetLoadedDir || _sym == kSetLoadedDirShared) {
    SetLoadedDir(dynamic_cast<PanelDir*>(_msg->GetObj(2)), _sym == kSetLoadedDirShared);
    return DataNode(0);
  }
  if (_sym == kUnsetLoadedDir) {
    UnsetLoadedDir();
    return DataNode(0);
  }
  DataNode r = Cvn::Object::Handle(_msg, false);
  if (r.Type() != kDataUnhandled) return r;
  // Messages the panel does not know fall through to its scene, so a script can address the panel
  // for them.
  if (PanelDir* dir = mLoadedDir) {
    r = dir->Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  if (_warn) Cvn::ReportUnhandled(this, _msg);
  return DataNode(kDataUnhandled, 0);
}

BEGIN_PROPSYNCS(UIPanel)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
