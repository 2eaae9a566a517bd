// ObjectDir's own record in a scene file: viewports, the proxy file, the subdirectories (named,
// or embedded in the platform form), inlined shared directories and cameras; every revision the
// reader takes.
#include <cstring>
#include <vector>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/Msg.h"
#include "script/TypeProps.h"
#include "util/BinStream.h"
#include "util/ChunkStream.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"

namespace {
// The revision the writer writes.
constexpr int kDirRev = 22;
// Counts a record may hold; beyond them it is damaged.
constexpr int kMaxViewports = 1024;
constexpr int kMaxSubDirs = 4096;
constexpr int kMaxNameHash = 1 << 22;
constexpr int kMaxNameBytes = 1 << 26;

// The revision of the record being read, from the start of PreLoad; PostLoad takes its own back
// from the revision stack, since subdirectories read records of their own in between.
int gRev = 0;

// Turns cache mode off for its lifetime: sources are reloaded from their own form.
class CacheModeOff {
 public:
  CacheModeOff() : mOld(DirLoader::CacheMode()) { DirLoader::SetCacheMode(false); }
  ~CacheModeOff() { DirLoader::SetCacheMode(mOld); }

 private:
  bool mOld;
};

void ReadName(BinStream& s, char (&name)[128]) {
  name[0] = 0;
  s.ReadString(name, sizeof(name));
  if (s.Fail()) name[0] = 0;
}

// A count of at most max; beyond it (or negative) the record is damaged.
bool ReadCount(BinStream& s, int max, const char* what, int& n) {
  int32_t v = 0;
  s >> v;
  n = 0;
  if (s.Fail()) return false;
  if (v < 0 || v > max) {
    SceneDamage(s, MakeString("the directory record's %s count %d is out of range", what, v));
    return false;
  }
  n = v;
  return true;
}

// Paths read while the stream lasts; the count was checked against its bound.
bool RecordReadFiles(BinStream& s, const char* what, std::vector<FilePath>& files) {
  int n = 0;
  if (!ReadCount(s, kMaxSubDirs, what, n)) return false;
  files.resize(size_t(n));
  for (FilePath& f : files) ReadFilePath(s, f);
  return !s.Fail();
}

void ReadViewport(BinStream& s, Transform& t) {
  for (Vector3* row : {&t.m.x, &t.m.y, &t.m.z, &t.v}) s >> row->x >> row->y >> row->z;
}

void WriteViewport(BinStream& s, const Transform& t) {
  for (const Vector3* row : {&t.m.x, &t.m.y, &t.m.z, &t.v}) s << row->x << row->y << row->z;
}
}  // namespace

// ---- Writing --------------------------------------------------------------------------------

void ObjectDir::Save(BinStream& s) {
  s << int32_t(kDirRev);
  SaveType(s);
  s << int32_t(mViewports.size());
  for (const Viewport& v : mViewports) WriteViewport(s, v);
  s << mCurViewportID << mInlineProxy;
  WriteFilePath(s, mProxyFile);

  std::vector<ObjDirPtr<ObjectDir>> referenced, inlined;
  for (ObjDirPtr<ObjectDir>& sub : mSubDirs) {
    if (!sub) continue;
    (sub->InlineSubDir(s) ? inlined : referenced).push_back(sub);
  }
  s << int32_t(referenced.size());
  for (ObjDirPtr<ObjectDir>& sub : referenced) WriteFilePath(s, sub.GetFile());
  s << mInlineSubDir << int32_t(inlined.size());
  for (ObjDirPtr<ObjectDir>& sub : inlined) WriteFilePath(s, sub.GetFile());

  std::vector<bool> shared(mInlinedDirs.size(), true);
  if (s.Cached()) {
    for (size_t i = 0; i < mInlinedDirs.size(); i++) {
      InlinedDir& d = mInlinedDirs[i];
      {
        CacheModeOff off;
        d.dir.LoadFile(d.file, false, false, kLoadFront);
      }
      // A directory that could not be loaded is marked shared: nothing of it is embedded.
      shared[i] = !d.dir || d.shared;
      s << bool(shared[i]);
    }
  }

  // Embedded last first: each one's loader goes to the front of the queue, so the reader's last
  // started reads first. Each is written as its own file, its names against its own folder.
  bool proxyFlag = gLoadingProxyFromDisk;
  gLoadingProxyFromDisk = false;
  for (int i = int(inlined.size()) - 1; i >= 0; i--) {
    ObjDirPtr<ObjectDir>& sub = inlined[size_t(i)];
    FilePath file = sub.GetFile();
    ObjDirPtr<ObjectDir> fresh;
    {
      CacheModeOff off;
      fresh.LoadFile(file, false, false, kLoadFront);
    }
    // Without its source the directory in memory is written: the record already names it.
    ObjectDir* write = fresh ? fresh.Ptr() : sub.Ptr();
    if (!fresh) {
      TheDebug.Notify(kNoticeScene, "%s: the subdirectory %s is written as it is in memory",
                                 Cvn::PathName(this), file.c_str());
    }
    FilePathTracker root(FileGetPath(file.c_str()));
    DirLoader::SaveObjects(s, write);
    if (fresh) AddedSubDir(fresh);
  }
  for (int i = int(mInlinedDirs.size()) - 1; i >= 0; i--) {
    InlinedDir& d = mInlinedDirs[size_t(i)];
    if (!s.Cached() || shared[size_t(i)]) continue;
    FilePathTracker root(FileGetPath(d.file.c_str()));
    DirLoader::SaveObjects(s, d.dir);
  }
  mInlinedDirs.clear();
  gLoadingProxyFromDisk = proxyFlag;

  s << (mCurCam ? mCurCam->Name() : "") << (mCustomViewCam ? mCustomViewCam->Name() : "");
  SaveRest(s);
  gLoadingProxyFromDisk = false;
}

void ObjectDir::SaveProxy(BinStream& s) {
  if (!IsProxy() || !InlineProxy(s) || mProxyFile.empty()) return;
  bool proxyFlag = gLoadingProxyFromDisk;
  gLoadingProxyFromDisk = true;
  {
    FilePathTracker root(FileGetPath(mProxyFile.c_str()));
    DirLoader::SaveObjects(s, this);
  }
  gLoadingProxyFromDisk = proxyFlag;
}

void ObjectDir::SaveInlined(const FilePath& file) { mInlinedDirs.push_back({ObjDirPtr<ObjectDir>(), file, false}); }

void ObjectDir::PreLoadInlined(const FilePath& file, bool shared) {
  mInlinedDirs.push_back({ObjDirPtr<ObjectDir>(), file, shared});
}

ObjDirPtr<ObjectDir> ObjectDir::PostLoadInlined() {
  if (mInlinedDirs.empty()) return ObjDirPtr<ObjectDir>();
  ObjDirPtr<ObjectDir> dir(std::move(mInlinedDirs.back().dir));
  mInlinedDirs.pop_back();
  if (mInlinedDirs.empty()) mInlinedDirs.shrink_to_fit();
  return dir;
}

// ---- Reading --------------------------------------------------------------------------------

void ObjectDir::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
  // The proxy's loader may replace this directory by one of its file's class: nothing of this
  // object is touched once it runs.
  if (IsProxy() && !mProxyFile.empty()) {
    if (Loader* l = TheLoadMgr.GetLoader(mProxyFile, false)) TheLoadMgr.PollUntilLoaded(l);
  }
}

void ObjectDir::OldLoadProxies(BinStream& s, int) {
  int32_t ignored = 0;
  s >> ignored;
}

void ObjectDir::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  gRev = rev;
  std::vector<FilePath> referenced, inlined;
  // Damage ends the reading here; the revision is kept all the same, for PostLoad to take.
  [&] {
    if (s.Fail()) return;
    if (gRev < 0 || gRev > kDirRev) {
      SceneDamage(s, MakeString("directory record revision %d is not one this program reads (0 to %d)", gRev,
                                kDirRev));
      return;
    }
    if (gRev >= 22) {
      LoadType(s);
    } else if (gRev >= 2 && gRev <= 16) {
      Cvn::Object::Load(s);
    }
    if (gRev <= 2) {
      int32_t hashSize = 0, stringSize = 0;
      s >> hashSize >> stringSize;
      if (hashSize < 0 || hashSize > kMaxNameHash || stringSize < 0 || stringSize > kMaxNameBytes) {
        SceneDamage(s, MakeString("the directory record's name table sizes (%d, %d) are out of range", hashSize,
                                  stringSize));
        return;
      }
      Reserve(hashSize, stringSize);
    }
    if (gRev >= 2) {
      int n = 0;
      if (!ReadCount(s, kMaxViewports, "viewport", n)) return;
      mViewports.resize(size_t(n));
      for (Viewport& v : mViewports) {
        ReadViewport(s, v);
        if (gRev <= 17) {
          int32_t ignored;
          s >> ignored;
        }
      }
      s >> mCurViewportID;
      if (gRev == 3 && mCurViewportID > 6) mCurViewportID = 6;
    }
    if (gRev >= 13) {
      if (gRev >= 20) {
        bool inlineProxy = mInlineProxy;
        s >> inlineProxy;
        if (!gLoadingProxyFromDisk) mInlineProxy = inlineProxy;
      }
      FilePath file;
      ReadFilePath(s, file);
      if (gLoadingProxyFromDisk || mProxyOverride) {
        mProxyOverride = false;
      } else if (!file.empty() && file == mProxyFile) {
        mProxyOverride = true;  // already loaded from that file
      } else {
        mProxyFile = file;
        mProxyOverride = false;
      }
    }
    char name[128];
    if (gRev >= 2 && gRev <= 10) {
      ReadName(s, name);
      mCurCam = FindObject(name, false);
    }
    if (gRev >= 4 && gRev <= 10) {
      ReadName(s, name);
      mCustomViewCam = FindObject(name, false);
      if (!mCustomViewCam && mCurViewportID == kCustomViewport) mCurViewportID = 0;
    }
    if (gRev == 5) ReadName(s, name);
    if (gRev >= 3) {
      if (!RecordReadFiles(s, "subdirectory", referenced)) return;
      if (gRev >= 21) {
        s >> mInlineSubDir;
        if (!RecordReadFiles(s, "inline subdirectory", inlined)) return;
      }
    }
    if (s.Fail()) return;

    for (ObjDirPtr<ObjectDir>& sub : mSubDirs) RemovingSubDir(sub);
    if (mSubDirs.size() != referenced.size() || !inlined.empty()) {
      mSubDirs.clear();
      mSubDirs.resize(referenced.size() + inlined.size());
      for (size_t i = 0; i < referenced.size(); i++) LoadSubDir(int(i), referenced[i], s);
    } else {
      // Unchanged files keep their loaded directories.
      for (size_t i = 0; i < referenced.size(); i++) {
        if (!(mSubDirs[i].GetFile() == referenced[i])) LoadSubDir(int(i), referenced[i], s);
      }
    }

    if (gRev == 12 || gRev == 13) {
      OldLoadProxies(s, gRev);
    } else if (gRev >= 16 && gRev <= 18) {
      int32_t ignored;
      s >> ignored;
    } else if (gRev == 15) {
      bool ignored;
      s >> ignored;
    }

    if (s.Cached()) {
      for (InlinedDir& d : mInlinedDirs) s >> d.shared;
    }
    if (s.Fail()) return;
    for (InlinedDir& d : mInlinedDirs) {
      if (!s.Cached()) {
        d.dir.LoadFile(d.file, true, d.shared, kLoadFront);
      } else if (!d.shared) {
        d.dir.LoadInlinedFile(d.file, &s);
      }
    }
    // The embedded files follow in the stream: each loader started goes ahead of the ones
    // before, so the last one reads first, as the writer wrote them.
    for (size_t j = 0; j < inlined.size(); j++) {
      mSubDirs[referenced.size() + j].LoadInlinedFile(inlined[j], &s);
    }
  }();
  mIsSubDir = false;
  PushRev(gRev);
}

void ObjectDir::LoadSubDir(int i, const FilePath& file, BinStream& s) {
  if (i < 0 || i >= int(mSubDirs.size())) return;
  FilePath path = file;
  // Kept for the whole run: a string argument must not be torn down at exit.
  static Message& sChangeSubDir = *new Message(Symbol("change_subdir"), "");
  sChangeSubDir.Arg(0) = DataNode(file.c_str());
  DataNode r = HandleType(sChangeSubDir);
  if (r.Type() != kDataUnhandled) {
    if (const char* text = r.TextOrNull()) {
      if (std::strcmp(text, "stream_cache") == 0) {
        path.Set(".", DirLoader::CachedPath(file.c_str(), s.Cached()));
      } else {
        path.Set(FileRoot(), text);
      }
    }
  }
  mSubDirs[size_t(i)] = nullptr;
  mSubDirs[size_t(i)].LoadFile(path, true, true, kLoadFront);
}

void ObjectDir::PostLoad(BinStream& s) {
  gRev = PopRev();
  for (int i = int(mInlinedDirs.size()) - 1; i >= 0; i--) {
    InlinedDir& d = mInlinedDirs[size_t(i)];
    d.dir.Settle();
    if (!d.shared) {
      // Read out of this stream: its loader is done with it.
      if (d.dir) d.dir->OnDeleteLoader(nullptr);
    } else if (DirLoader* l = DirLoader::Find(d.file)) {
      if (l->IsLoaded() && l->Dir()) d.dir = l->Dir();
    }
  }
  for (ObjDirPtr<ObjectDir>& sub : mSubDirs) {
    sub.Settle();
    AddedSubDir(sub);
    if (sub && sub->InlineSubDir(s)) sub->OnDeleteLoader(nullptr);
  }
  if (gRev >= 11) {
    char name[128];
    ReadName(s, name);
    mCurCam = FindObject(name, false);
    ReadName(s, name);
    mCustomViewCam = FindObject(name, false);
    if (!mCustomViewCam && mCurViewportID == kCustomViewport) mCurViewportID = 0;
  }
  if (gRev >= 22) {
    LoadRest(s);
  } else if (gRev >= 17) {
    Cvn::Object::Load(s);
  }
  SyncObjects();
  if (mProxyOverride) {
    mProxyOverride = false;
  } else if (IsProxy() && !mProxyFile.empty()) {
    // The loader fills this directory later, from the file or, inlined, from what follows this
    // object's record in the stream; it deletes itself when done.
    DeleteObjects();
    new DirLoader(mProxyFile, kLoadFront, nullptr, InlineProxy(s) ? &s : nullptr, this);
  }
}
