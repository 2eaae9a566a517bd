// ContentMgr: the contents of downloaded songs (and fixed roots of the game's own data) that are
// found, mounted one at a time and scanned for the files that registered callbacks ask for. A
// refresh is a state machine polled once a frame; each file found is loaded through the load
// manager and handed to the callback that asked for it. The console's manager (WiiContentMgr)
// finds and mounts the contents.
#pragma once

#include <list>
#include <vector>

#include "script/Object.h"
#include "util/FilePath.h"
#include "util/String.h"

class Loader;

// Where a content lives.
enum ContentLocT {
  kContentLocSDCard = 0,  // only on the SD card
  kContentLocFlash = 1,   // in the console's flash
  kContentLocRoot = 2,    // a folder of the game's own data, named by configuration
};

// One content package.
class Content {
 public:
  enum State {
    kUnmounted = 0,
    kMounting = 2,
    kUnmounting = 3,
    kMounted = 4,
    kAlwaysMounted = 5,
    kFailed = 6,
  };

  virtual ~Content() {}
  // The path prefix of the content's files.
  virtual const char* Root() = 0;
  virtual bool OnMemcard() = 0;
  virtual ContentLocT Location() = 0;
  virtual State GetState() = 0;
  virtual void Poll() {}
  virtual void Mount() {}
  virtual void Unmount() {}
  virtual Symbol FileName() = 0;
  virtual const char* DisplayName() = 0;
  virtual void* GetLRM() { return nullptr; }

  // The file's path begins with Root().
  bool Contains(const char* file);
  // Set by a subclass when a mount completes; a refresh that mounts all passes over it.
  bool MountedOnce() const { return mMountedOnce; }
  void SetMountedOnce(bool once) { mMountedOnce = once; }

 protected:
  bool mMountedOnce = false;
};

// A fixed folder named by configuration: always there.
class RootContent : public Content {
 public:
  explicit RootContent(const char* root) : mRoot(root), mName(root) {}
  const char* Root() override { return mRoot.c_str(); }
  bool OnMemcard() override { return false; }
  ContentLocT Location() override { return kContentLocRoot; }
  State GetState() override { return kAlwaysMounted; }
  Symbol FileName() override { return mName; }
  const char* DisplayName() override { return mRoot.c_str(); }

 private:
  String mRoot;
  Symbol mName;
};

class ContentMgr : public virtual Cvn::Object {
  OBJ_CLASS_NAME(ContentMgr)

 public:
  // What subscribers are told; every call has a default.
  class Callback {
   public:
    virtual ~Callback() {}
    virtual void ContentStarted() {}
    // A content was found; false asks for it to be mounted and read in this refresh.
    virtual bool ContentDiscovered(Symbol name) { return true; }
    virtual void ContentMountBegun(int count) {}
    virtual void ContentAllMounted() {}
    virtual void ContentMounted(const char* name, const char* root) {}
    virtual void ContentUnmounted(const char* name) {}
    virtual void ContentFailed(const char* name) {}
    // A file asked for has loaded (or failed to: the loader says).
    virtual void ContentLoaded(Loader* loader, ContentLocT location, Symbol name) {}
    virtual void ContentDone() {}
    // The files wanted: those matching the pattern in ContentDir (and, in downloaded songs, the
    // song list of ContentDirAlt). Null directories mean none.
    virtual const char* ContentPattern() { return ""; }
    virtual const char* ContentDir() { return "."; }
    virtual const char* ContentDirAlt() { return nullptr; }
  };

  enum RefreshState {
    kNeverRefreshed = 0,
    kDone = 1,
    kDiscovering = 2,
    kMounting = 3,
    kLoading = 4,
    kFinishing = 5,
    kMountingOne = 6,
  };

  ContentMgr();
  ~ContentMgr() override;

  virtual void PreInit() {}
  // Names the manager "content_mgr" and asks for a refresh.
  virtual void Init();
  virtual void Terminate() {}
  virtual void StartRefresh() {}
  // Once a frame.
  virtual void PollRefresh();
  virtual const char* TitleContentPath() { return nullptr; }
  virtual const char* ContentPath(int) { return nullptr; }
  // Asks for one content to be mounted (unmounting the others): true when it is mounted already.
  virtual bool MountContent(Symbol name) { return true; }
  virtual bool IsMounted(Symbol name) { return true; }
  virtual void NotifyMounted(Content* content) {}
  virtual void NotifyUnmounted(Content* content) {}
  virtual void NotifyFailed(Content* content) {}

  bool RefreshDone() const { return mState == kDone; }
  bool NeverRefreshed() const { return mState == kNeverRefreshed; }
  bool RefreshInProgress() const { return mState != kNeverRefreshed && mState != kDone && mState != kMountingOne; }
  RefreshState State() const { return mState; }
  void SetState(RefreshState state) { mState = state; }
  bool RefreshRequested() const { return mRefreshRequested; }
  void SetRefreshRequested(bool requested) { mRefreshRequested = requested; }

  void RegisterCallback(Callback* callback);
  void UnregisterCallback(Callback* callback);
  // The first content whose root begins the file gives its display name.
  bool Contains(const char* file, String& out);
  const std::vector<Content*>& Contents() const { return mContents; }
  const std::vector<String>& ExtraContents() const { return mExtraContents; }

  // A file for the loading callback of the moment: "dir/file", relative to the data root.
  void AddCallbackFile(const char* dir, const char* file);
  // The per-file function of the enumeration.
  static void RecurseCallback(const char* dir, const char* file);

 protected:
  struct CallbackFile {
    FilePath mPath;
    Callback* mCallback;
    ContentLocT mLocation;
    String mName;
  };

  // Calls f for each callback registered when the walk began that is still registered; stops
  // at the first false.
  template <class F>
  void ForEachCallback(F f) {
    std::vector<Callback*> now = mCallbacks;
    for (Callback* c : now) {
      if (Registered(c) && !f(c)) break;
    }
  }
  bool Registered(Callback* c) const;
  // Deletes every content, and those dropped after failures.
  void DeleteContents();

  RefreshState mState = kNeverRefreshed;
  std::vector<Callback*> mCallbacks;
  std::vector<Content*> mContents;
  // Failed contents taken out of the list; freed with the list.
  std::vector<Content*> mDropped;
  std::vector<String> mExtraContents;
  // Index of the content a refresh that mounts all has reached.
  int mCurrent = 0;
  bool mMountAll = false;
  bool mRefreshRequested = false;
  Loader* mLoader = nullptr;
  Callback* mLoadingCallback = nullptr;
  ContentLocT mLoadingLocation = kContentLocFlash;
  String mLoadingName;
  int mRootsLeft = 0;
  std::list<CallbackFile> mCallbackFiles;
  // The callback files of this loading pass have been listed (a pass lists them once, even when
  // the last of them gives no loader).
  bool mFilesBuilt = false;

 private:
  void PollMounting();
  void PollLoading();
  void PollFinishing();
  void BuildCallbackFiles();
  void RemoveContent(const char* name);
};

extern ContentMgr* TheContentMgr;
