// DirLoader: reads one scene file into a directory a few steps per poll, as a loader of the load
// manager; and the scene-file writer (SaveObjects) and record framing shared by both.
#pragma once

#include <vector>

#include "platform/Timer.h"
#include "script/ObjPtr.h"
#include "util/Loader.h"
#include "util/String.h"

class BinStream;
class ObjectDir;

// The four bytes that close every record of a scene file, written one at a time.
void WriteDead(BinStream& s);
// Skips to just past the next AD DE AD DE (or to where the stream fails).
void ReadDead(BinStream& s);
// A file path as stored: relative to FilePath::sRoot when written, made absolute against it
// when read (at most 255 bytes kept).
void WriteFilePath(BinStream& s, const FilePath& path);
void ReadFilePath(BinStream& s, FilePath& path);

// A scene file that a directory record finds damaged (a count out of range, a revision it does
// not know): the notice names the stream, and the loaders reading that stream fail.
void SceneDamage(BinStream& s, const char* why);

// Deletes dir unless some ObjDirPtr holds it.
void DeleteUnheldDir(ObjectDir* dir);

// Never blocks: where data is not here yet, or a loader ahead of it (a subdirectory, an embedded
// file, a proxy) must finish first, a step returns and the next poll resumes it. A loader either
// makes a new directory or fills an existing one (a proxy), which it then deletes itself after.
class DirLoader : public Loader, public ObjRef {
 public:
  // Told when the load ends, as the last thing the loader does in that poll: the callback may
  // delete the loader (or let go of the taken directory, which owns its loader).
  class Callback {
   public:
    virtual ~Callback() {}
    virtual void FinishLoading(DirLoader* loader) = 0;
    virtual void FailedLoading(DirLoader* loader) = 0;
  };

  // A null stream opens the file; a non-null dir is filled rather than a new one made.
  DirLoader(const FilePath& file, LoaderPos pos, Callback* cb, BinStream* stream, ObjectDir* dir);
  ~DirLoader() override;

  bool IsLoaded() const override { return mState == &DirLoader::DoneLoading; }
  void PollLoading() override;
  Cvn::Object* RefOwner() override { return nullptr; }
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  // The finished load's directory (null when it failed), which is then the taker's.
  ObjectDir* GetDir();
  // The directory being filled, without taking it.
  ObjectDir* Dir() const { return mDir; }
  // The owner of the proxy being filled and the name it has there; null without one.
  ObjectDir* ProxyDir() const { return mProxyDir; }
  const char* ProxyName() const { return mProxyName ? mProxyName : ""; }
  // The load ended without its directory (a missing file, damage, or a class it cannot make).
  bool Failed() const { return mFailed; }

  // The factory registered for the scene-file extensions.
  static Loader* New(const FilePath& file, LoaderPos pos);
  // The first scene-file loader of that file; null for an empty path or when there is none.
  static DirLoader* Find(const FilePath& file);
  // Loads the file (or the directory in stream) at once; null when the load failed.
  static ObjectDir* LoadObjects(const FilePath& file, Callback* cb, BinStream* stream);
  // The directory class a scene file names, without loading it; the empty symbol on failure.
  static Symbol GetDirClass(const char* file);

  // Writes dir as one scene file into an open stream.
  static void SaveObjects(BinStream& s, ObjectDir* dir);
  // Writes dir to file (its platform form in cache mode); false when nothing was written.
  static bool SaveObjects(const char* file, ObjectDir* dir);

  // In cache mode (or forced) "dir/a.vesk" becomes "dir/gen/a.vesk_wii"; any other path, or any
  // path with cache mode off, is returned unchanged. The result lives in the format buffers.
  static const char* CachedPath(const char* file, bool force);
  static void SetCacheMode(bool on) { sCacheMode = on; }
  static bool CacheMode() { return sCacheMode; }

  // Older files name some classes by earlier names: the name a file of revision rev means.
  static Symbol FixClassName(Symbol cls, int rev);

  static bool sCacheMode;
  static bool sPrintTimes;

 private:
  friend class ObjectDir;
  friend void SceneDamage(BinStream& s, const char* why);

// Deletes dir unless some ObjDirPtr holds it.
void DeleteUnheldDir(ObjectDir* dir);
  void OpenFile();
  void LoadHeader();
  void CreateObjects();
  void LoadResources();
  void LoadDir();
  void LoadObjs();
  void DoneLoading() {}
  bool SetupDir(Symbol cls);
  // Ends the load; a non-null error marks it failed (and is reported).
  void Cleanup(const char* error);
  // The stream has bytes now; when it has none and none will come, the load fails.
  bool StreamReady();
  // The stream failed or was found damaged; the load fails.
  bool StreamBroken();
  // Reads on to the pending record's end marker; false while more of the stream is awaited.
  bool SeekDead();
  bool Head() const;
  // The directory lets go of this loader (or is being destroyed): it is not touched again.
  void DetachDir() { mDir = nullptr; }

  void (DirLoader::*mState)();
  String mRoot;
  bool mOwnStream;
  BinStream* mStream;
  int mRev;
  int mCounter;
  ObjPtrList<Cvn::Object> mObjects;
  Callback* mCallback;
  ObjectDir* mDir;
  bool mPostLoad;
  bool mLoadDir;
  bool mDeleteSelf;
  const char* mProxyName;
  ObjectDir* mProxyDir;
  Timer mTimer;
  bool mAccessed;
  bool mExisting;   // mDir was given, not made
  bool mFailed;
  int mRevDepth;    // the revision stack's depth before the pending record's PreLoad
  int mDeadMatched = -1;  // bytes of the end marker found so far; -1 while a record is being read
  int mDepth;       // how many loads started this one, each from within the step of the one before
  // The resource files of an older file, loaded ahead of it; they live as long as this loader
  // (as long as its directory, which keeps it) unless their own directory was taken.
  std::vector<Loader*> mResources;
};
