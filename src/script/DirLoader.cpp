// DirLoader: the reading states of a scene file, their failures, the shared-stream damage marks,
// the scene-file writer and the record framing.
#include "script/DirLoader.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <vector>

#include "platform/CriticalSection.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "script/Dir.h"
#include "script/ObjectUtl.h"
#include "script/TypeProps.h"
#include "util/ChunkStream.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

bool DirLoader::sCacheMode = false;
bool DirLoader::sPrintTimes = false;

namespace {
const uint8_t kDead[4] = {0xAD, 0xDE, 0xAD, 0xDE};
// The revision the writer writes; the oldest the reader takes.
constexpr int kFileRev = 25;
constexpr int kOldestFileRev = 7;
// What a header may ask the directory to reserve; beyond that the file is damaged.
constexpr int kMaxHashSize = 1 << 22;
constexpr int kMaxStringSize = 1 << 26;
// Subdirectories and proxies loading one another deeper than this are a cycle of files.
constexpr int kMaxNesting = 32;
constexpr int kReadChunk = 0x20000;

// The loader whose step is running, innermost: damage found by a record names its file.
DirLoader* gCurrent = nullptr;
// The loaders inside PollLoading, innermost first. A callback may delete the loader reporting to
// it (letting go of the loaded directory lets go of its loader): it is struck off here, and its
// poll touches it no more.
struct DirLoaderPolling {
  DirLoader* loader;
  DirLoader* outer;  // gCurrent when the poll began
  DirLoaderPolling* next;
};
DirLoaderPolling* gPolling = nullptr;

// Streams found damaged while loaders read them. An embedded file shares its parent's stream, so
// what one loader finds ends every load reading that stream.
std::vector<BinStream*>& Damaged() {
  static auto* sDamaged = new std::vector<BinStream*>;
  return *sDamaged;
}
bool IsDamaged(BinStream* s) {
  auto& d = Damaged();
  return !d.empty() && std::find(d.begin(), d.end(), s) != d.end();
}

// Sets gLoadingProxyFromDisk for its lifetime.
class ProxyFlag {
 public:
  explicit ProxyFlag(bool on) : mOld(gLoadingProxyFromDisk) { gLoadingProxyFromDisk = on; }
  ~ProxyFlag() { gLoadingProxyFromDisk = mOld; }

 private:
  bool mOld;
};

bool EndsWithGen(const String& folder) {
  int n = int(folder.length());
  return n > 4 && std::strcmp(folder.c_str() + n - 4, "/gen") == 0;
}

// Each class's rank in the configuration's (system dir_sort): where it is listed, searched from
// the last element down; a class not listed comes after every listed one.
int SortRank(DataArray* order, Symbol cls) {
  if (!order) return 0;
  for (int i = order->Size() - 1; i >= 1; i--) {
    if (order->Type(i) == kDataSymbol && order->LiteralSym(i) == cls) return i;
  }
  return order->Size();
}
}  // namespace

// ---- Framing --------------------------------------------------------------------------------

void WriteDead(BinStream& s) {
  for (uint8_t b : kDead) s << b;
}

void ReadDead(BinStream& s) {
  // The marker's own prefixes: after a mismatch, an AD may still begin it.
  int matched = 0;
  while (matched < 4) {
    uint8_t b = 0;
    s.Read(&b, 1);
    if (s.Fail()) return;
    if (b == kDead[matched]) {
      matched++;
    } else {
      matched = b == kDead[0] ? 1 : 0;
    }
  }
}

void WriteFilePath(BinStream& s, const FilePath& path) {
  s << FileRelativePath(FilePath::sRoot.c_str(), path.c_str());
}

void ReadFilePath(BinStream& s, FilePath& path) {
  char text[256];
  text[0] = 0;
  s.ReadString(text, sizeof(text));
  if (s.Fail()) text[0] = 0;
  path.Set(FilePath::sRoot.c_str(), text);
}

void SceneDamage(BinStream& s, const char* why) {
  const char* file = gCurrent ? gCurrent->LoaderFile().c_str() : s.Name();
  TheDebug.Notify(kNoticeScene, "%s: %s", file, why);
  // Marked only while some loader reads the stream: the mark goes when that load ends.
  for (Loader* l : TheLoadMgr.Loaders()) {
    DirLoader* d = dynamic_cast<DirLoader*>(l);
    if (d && d->mStream == &s) {
      if (!IsDamaged(&s)) Damaged().push_back(&s);
      return;
    }
  }
}

void DeleteUnheldDir(ObjectDir* dir) {
  if (dir && !dir->HasDirPtrs()) delete dir;
}

// ---- Construction and polling ---------------------------------------------------------------

DirLoader::DirLoader(const FilePath& file, LoaderPos pos, Callback* cb, BinStream* stream, ObjectDir* dir)
    : Loader(file, pos),
      mState(&DirLoader::OpenFile),
      mOwnStream(false),
      mStream(stream),
      mRev(0),
      mCounter(0),
      mObjects(nullptr, kObjListKeepNull),
      mCallback(cb),
      mDir(nullptr),
      mPostLoad(false),
      mLoadDir(true),
      mDeleteSelf(false),
      mProxyName(nullptr),
      mProxyDir(nullptr),
      mAccessed(false),
      mExisting(false),
      mFailed(false),
      mRevDepth(0),
      mDepth(gCurrent ? gCurrent->mDepth + 1 : 0) {
  if (dir) {
    mDeleteSelf = true;
    mExisting = true;
    mProxyName = dir->Name();
    mProxyDir = dir->Dir();
    if (mProxyDir) mProxyDir->AddRef(this);
    mDir = dir;
    // A finished load of the directory (it may have been a top-level file) gives way.
    if (DirLoader* old = dir->GetLoader(); old && old->IsLoaded()) {
      old->DetachDir();
      delete old;
    }
    dir->SetLoader(this);
  }
}

DirLoader::~DirLoader() {
  for (DirLoaderPolling* p = gPolling; p; p = p->next) {
    if (p->loader == this) p->loader = nullptr;
    if (p->outer == this) p->outer = nullptr;
  }
  if (gCurrent == this) gCurrent = nullptr;
  mDeleteSelf = false;
  if (IsLoaded()) {
    if (mDir) {
      if (mDir->GetLoader() == this) mDir->SetLoader(nullptr);
      if (!mAccessed && !mExisting) {
        ObjectDir* d = mDir;
        mDir = nullptr;
        delete d;
      }
    }
  } else {
    Cleanup(nullptr);
  }
  if (mProxyDir) {
    mProxyDir->Release(this);
    mProxyDir = nullptr;
  }
  mObjects.clear();
  const std::list<Loader*>& live = TheLoadMgr.Loaders();
  for (Loader* r : mResources) {
    if (std::find(live.begin(), live.end(), r) == live.end()) continue;  // gone with its directory
    DirLoader* d = dynamic_cast<DirLoader*>(r);
    if (!d || !d->mAccessed) delete r;
  }
}

Loader* DirLoader::New(const FilePath& file, LoaderPos pos) {
  return new DirLoader(file, pos, nullptr, nullptr, nullptr);
}

bool DirLoader::Head() const { return TheLoadMgr.Head() == this; }

void DirLoader::PollLoading() {
  DirLoaderPolling polling{this, gCurrent, gPolling};
  gPolling = &polling;
  gCurrent = this;
  while (TheLoadMgr.TimeLeft() && Head() && !IsLoaded()) {
    (this->*mState)();
    if (!polling.loader) break;
    LoadingLockYield();
  }
  gPolling = polling.next;
  gCurrent = polling.outer;
  if (!polling.loader) return;  // the callback it reported to let go of it
  // A loader that filled an existing directory is nobody's to delete.
  if (IsLoaded() && mDeleteSelf) delete this;
}

void DirLoader::Replace(Cvn::Object* from, Cvn::Object* to) {
  if (!mProxyDir || from != static_cast<Cvn::Object*>(mProxyDir)) return;
  if (ObjectDir* d = dynamic_cast<ObjectDir*>(to)) {
    d->AddRef(this);
    mProxyDir->Release(this);
    mProxyDir = d;
    return;
  }
  // The owner is going away. The directory being filled was its object but is named in itself
  // for the load, so the owner did not take it along: it goes with this loader.
  mProxyDir->Release(this);
  mProxyDir = nullptr;
  mProxyName = nullptr;
  ObjectDir* orphan = mDir && mDir->Dir() == mDir ? mDir : nullptr;
  delete this;
  delete orphan;
}

ObjectDir* DirLoader::GetDir() {
  if (!IsLoaded()) {
    TheDebug.Notify(kNoticeScene, "%s: the directory is taken before it is loaded", LoaderFile().c_str());
    return nullptr;
  }
  mAccessed = true;
  return mDir;
}

DirLoader* DirLoader::Find(const FilePath& file) {
  if (file.empty()) return nullptr;
  for (Loader* l : TheLoadMgr.Loaders()) {
    if (!(l->LoaderFile() == file)) continue;
    if (DirLoader* d = dynamic_cast<DirLoader*>(l)) return d;
  }
  return nullptr;
}

ObjectDir* DirLoader::LoadObjects(const FilePath& file, Callback* cb, BinStream* stream) {
  DirLoader loader(file, kLoadFront, cb, stream, nullptr);
  TheLoadMgr.PollUntilLoaded(&loader);
  return loader.GetDir();
}

Symbol DirLoader::GetDirClass(const char* file) {
  ChunkStream s(file, ChunkStream::kRead, 0x10000, true, kPlatformNone, false);
  while (s.Eof()) {
    if (s.AtEnd()) return Symbol();
  }
  int32_t rev = 0;
  Symbol cls;
  s >> rev >> cls;
  return s.Fail() ? Symbol() : cls;
}

const char* DirLoader::CachedPath(const char* file, bool force) {
  if (!file || !(sCacheMode || force) || std::strcmp(FileGetExt(file), "vesk") != 0) return file;
  String dir(FileGetPath(file));
  return MakeString("%s/gen/%s.vesk_%s", dir.c_str(), FileGetBase(file), PlatformSymbol(ConsolePlatform()).Str());
}

Symbol DirLoader::FixClassName(Symbol cls, int rev) {
  struct Rule {
    int below;
    Symbol from, to;
  };
  static const Rule kRules[] = {
      {25, Symbol("RenderedTex"), Symbol("TexRenderer")},
      {25, Symbol("CompositeTexture"), Symbol("LayerDir")},
      {24, Symbol("BandFx"), Symbol("WorldFx")},
      {22, Symbol("Slider"), Symbol("BandSlider")},
      {21, Symbol("TextEntry"), Symbol("BandTextEntry")},
      {20, Symbol("Placer"), Symbol("BandPlacer")},
      {19, Symbol("ButtonEx"), Symbol("BandButton")},
      {19, Symbol("LabelEx"), Symbol("BandLabel")},
      {19, Symbol("PictureEx"), Symbol("BandPicture")},
      {18, Symbol("UIPanel"), Symbol("PanelDir")},
      {16, Symbol("WorldInstance"), Symbol("WorldObject")},
      {15, Symbol("View"), Symbol("Group")},
      {7, Symbol("String"), Symbol("Line")},
      {6, Symbol("MeshGenerator"), Symbol("Generator")},
      {5, Symbol("TexMovie"), Symbol("Movie")},
  };
  for (const Rule& r : kRules) {
    if (rev < r.below && cls == r.from) return r.to;
  }
  return cls;
}

// ---- Failure --------------------------------------------------------------------------------

bool DirLoader::StreamBroken() {
  if (!mStream) return true;
  if (!mStream->Fail() && !IsDamaged(mStream)) return false;
  Cleanup(MakeString("%s: the file is damaged and is not loaded", LoaderFile().c_str()));
  return true;
}

bool DirLoader::StreamReady() {
  if (StreamBroken()) return false;
  if (!mStream->Eof()) return true;
  if (StreamBroken()) return false;
  // Eof is also a container waiting for its next chunk; only one at its end brings no more.
  if (StreamEnded(*mStream)) {
    Cleanup(MakeString("%s: the file ends before its last record and is not loaded", LoaderFile().c_str()));
  }
  return false;
}

void DirLoader::Cleanup(const char* error) {
  if (error) {
    mFailed = true;
    TheDebug.Notify(kNoticeScene, "%s", error);
    // Whoever reads on in a shared stream would read this load's leftovers.
    if (mStream && !mOwnStream && !IsDamaged(mStream)) Damaged().push_back(mStream);
    if (mPostLoad) Cvn::Object::CutRevs(mRevDepth);
  }
  mPostLoad = false;
  mObjects.clear();
  if (mStream) {
    BinStream* s = mStream;
    mStream = nullptr;
    if (IsDamaged(s)) {
      bool shared = false;
      for (Loader* l : TheLoadMgr.Loaders()) {
        DirLoader* d = dynamic_cast<DirLoader*>(l);
        if (d && d != this && d->mStream == s) shared = true;
      }
      if (mOwnStream || !shared) Damaged().erase(std::find(Damaged().begin(), Damaged().end(), s));
    }
    if (mOwnStream) delete s;
    mOwnStream = false;
  }
  if (mDir && !IsLoaded()) {
    if (mDir->GetLoader() == this) mDir->SetLoader(nullptr);
    if (!mExisting) {
      ObjectDir* d = mDir;
      mDir = nullptr;
      delete d;
    } else if (error) {
      mDir->DeleteObjects();  // a proxy keeps no half of a damaged file
    }
  }
  if (mExisting && mDir && mDir->Dir() == mDir) mDir->SetName(mProxyName, mProxyDir);
  bool finished = IsLoaded();
  if (finished && mDir) mDir->SyncObjects();
  mState = &DirLoader::DoneLoading;
  mTimer.Stop();
  if (finished && sPrintTimes) TheDebug.Print(MakeString("%s: %f ms\n", LoaderFile().c_str(), mTimer.Ms()));
  // Last: the callback may delete this loader.
  if (error && mCallback) mCallback->FailedLoading(this);
}

// ---- The reading states ---------------------------------------------------------------------

void DirLoader::OpenFile() {
  mTimer.Start();
  const char* file = LoaderFile().c_str();
  if (*file) {
    String folder(FileGetPath(file));
    // Names in a platform file resolve against its source form's folder.
    if (EndsWithGen(folder)) folder.resize(folder.length() - 4);
    mRoot = FileMakePath(FileRoot(), folder.c_str());
  } else {
    mRoot = FilePath::sRoot;
  }
  if (mDepth > kMaxNesting) {
    Cleanup(MakeString("%s: subdirectories and proxies load one another more than %d deep", file, kMaxNesting));
    return;
  }
  if (!mStream) {
    String path(CachedPath(file, false));
    {
      MemDoTempAllocations temp;
      mStream = new ChunkStream(path.c_str(), ChunkStream::kRead, kReadChunk, true, kPlatformNone, false);
    }
    mOwnStream = true;
    if (mStream->Fail()) {
      if (mExisting) {
        Cleanup(MakeString("%s: could not load: %s", Cvn::PathName(mProxyDir), path.c_str()));
      } else {
        Cleanup(MakeString("Could not load: %s", path.c_str()));
      }
      return;
    }
  }
  mState = &DirLoader::LoadHeader;
}

void DirLoader::LoadHeader() {
  if (!StreamReady()) return;
  BinStream& s = *mStream;
  const char* file = LoaderFile().c_str();
  int32_t rev = 0;
  s >> rev;
  mRev = rev;
  if (StreamBroken()) return;
  if (mRev < kOldestFileRev) {
    Cleanup(MakeString("Can't load old ObjectDir %s", file));
    return;
  }
  if (mRev > kFileRev) {
    Cleanup(MakeString("%s: scene-file revision %d is newer than this program reads (%d)", file, mRev, kFileRev));
    return;
  }
  static const Symbol kRndDir("RndDir"), kObjectDir("ObjectDir");
  Symbol defaultClass = Cvn::Object::RegisteredFactory(kRndDir) ? kRndDir : kObjectDir;
  if (mRev >= 14) {
    Symbol cls;
    char name[128];
    name[0] = 0;
    s >> cls;
    s.ReadString(name, sizeof(name));
    int32_t hashSize = 0, stringSize = 0;
    s >> hashSize >> stringSize;
    if (StreamBroken()) return;
    cls = FixClassName(cls, mRev);
    if (!Cvn::Object::RegisteredFactory(cls)) {
      TheDebug.Notify(kNoticeScene, "%s: no directory class %s: read as %s, without its own record", file, cls,
                                 defaultClass);
      cls = defaultClass;
      mLoadDir = false;
    }
    if (hashSize < 0 || hashSize > kMaxHashSize || stringSize < 0 || stringSize > kMaxStringSize) {
      Cleanup(MakeString("%s: the header's name table sizes (%d, %d) are out of range", file, hashSize,
                         stringSize));
      return;
    }
    if (!SetupDir(cls)) return;
    mDir->Reserve(mDir->HashTable().NumEntries() + hashSize + 16, mDir->Strings().UsedSize() + stringSize + 152);
    // A top-level directory must have a name to be found in itself.
    mDir->SetName(name[0] ? name : FileGetBase(file), mDir);
  } else if (mRev == 13) {
    Symbol ignored;
    s >> ignored;
    if (StreamBroken() || !SetupDir(kObjectDir)) return;
    mDir->SetName(FileGetBase(file), mDir);
    FilePathTracker root(mRoot.c_str());
    ProxyFlag proxy(mExisting);
    mRevDepth = Cvn::Object::NumRevs();
    mDir->Load(s);
    if (StreamBroken()) return;
  } else {
    if (!SetupDir(defaultClass)) return;
    mDir->SetName(FileGetBase(file), mDir);
  }
  mDir->SetLoader(this);
  int32_t count = 0;
  s >> count;
  if (StreamBroken()) return;
  if (count < 0 || (mRev < 14 && count > kMaxHashSize / 2)) {
    Cleanup(MakeString("%s: the object count %d is out of range", file, count));
    return;
  }
  mCounter = count;
  if (mRev < 14) mDir->Reserve(2 * count, 25 * std::min(count, kMaxStringSize / 25));
  mState = &DirLoader::CreateObjects;
}

bool DirLoader::SetupDir(Symbol cls) {
  const char* file = LoaderFile().c_str();
  if (mExisting) {
    ObjectDir* old = mDir;
    if (old->ClassName() != cls) {
      Cvn::Object* made = Cvn::Object::NewObject(cls);
      ObjectDir* dir = dynamic_cast<ObjectDir*>(made);
      if (!dir) {
        delete made;
        Cleanup(MakeString("%s: Trying to make non ObjectDir proxy class %s %s", file, old->ClassName(), cls));
        return false;
      }
      // The new directory takes over the old one's place, loader and references.
      dir->TransferLoaderState(old);
      mDir = dir;
      ReplaceObject(old, dir, true, false);
    }
  } else {
    Cvn::Object* made = Cvn::Object::NewObject(cls);
    mDir = dynamic_cast<ObjectDir*>(made);
    if (!mDir) {
      delete made;
      Cleanup(MakeString("%s: Trying to make non ObjectDir class %s", file, cls));
      return false;
    }
  }
  mDir->SetPathName(file);
  return true;
}

void DirLoader::CreateObjects() {
  BinStream& s = *mStream;
  const char* file = LoaderFile().c_str();
  while (mCounter > 0) {
    if (!StreamReady()) return;
    Symbol cls;
    char name[128];
    name[0] = 0;
    s >> cls;
    s.ReadString(name, sizeof(name));
    if (mRev >= 1 && mRev <= 7) {
      uint8_t ignored;
      s >> ignored;
    }
    if (StreamBroken()) return;
    mCounter--;
    cls = FixClassName(cls, mRev);
    Cvn::Object* obj = nullptr;
    ObjectDir::Entry* taken = mDir->FindEntry(name, false);
    if (!name[0] || (taken && taken->obj)) {
      // Named twice (or not at all) it would end up in no directory, owned by nobody.
      TheDebug.Notify(kNoticeScene, "%s: the object name '%s' is %s; its record is skipped", file, name,
                                 name[0] ? "used twice" : "empty");
    } else if (!Cvn::Object::RegisteredFactory(cls)) {
      TheDebug.Notify(kNoticeScene, "%s: no class %s for the object %s; its record is skipped", file, cls, name);
    } else {
      obj = Cvn::Object::NewObject(cls);
      if (obj && mRev == 22 && dynamic_cast<ObjectDir*>(obj)) {
        delete obj;
        obj = nullptr;
      } else if (obj) {
        obj->SetName(name, mDir);
      }
    }
    mObjects.push_back(obj);
    if (!TheLoadMgr.TimeLeft()) return;
  }
  if (mRev >= 17) {
    mState = &DirLoader::LoadDir;
    return;
  }
  if (!StreamReady()) return;
  int32_t count = 0;
  s >> count;
  if (StreamBroken()) return;
  if (count < 0) {
    Cleanup(MakeString("%s: the resource count %d is out of range", file, count));
    return;
  }
  mCounter = count;
  mState = &DirLoader::LoadResources;
}

void DirLoader::LoadResources() {
  if (mCounter > 0) {
    if (!StreamReady()) return;
    FilePath path;
    {
      FilePathTracker root(mRoot.c_str());
      ReadFilePath(*mStream, path);
    }
    if (StreamBroken()) return;
    mCounter--;
    if (!path.empty()) {
      if (Loader* r = TheLoadMgr.AddLoader(path, kLoadFront)) mResources.push_back(r);
    }
    return;
  }
  mState = mRev >= 14 ? &DirLoader::LoadDir : &DirLoader::LoadObjs;
}

void DirLoader::LoadDir() {
  if (mLoadDir) {
    FilePathTracker root(mRoot.c_str());
    ProxyFlag proxy(mExisting);
    if (!mPostLoad) {
      if (!StreamReady()) return;
      mRevDepth = Cvn::Object::NumRevs();
      mDir->PreLoad(*mStream);
      mPostLoad = true;
      if (StreamBroken()) return;
    }
    // The subdirectory and embedded-file loaders the record started go first.
    if (!Head() || !StreamReady()) return;
    mDir->PostLoad(*mStream);
    mPostLoad = false;
    if (StreamBroken()) return;
  }
  ReadDead(*mStream);
  if (StreamBroken()) return;
  mState = &DirLoader::LoadObjs;
}

void DirLoader::LoadObjs() {
  FilePathTracker root(mRoot.c_str());
  BinStream& s = *mStream;
  while (!mObjects.empty()) {
    if (mDeadMatched < 0) {
      if (!StreamReady()) return;
      Cvn::Object* obj = mObjects.front();
      if (!mPostLoad && obj) {
        mRevDepth = Cvn::Object::NumRevs();
        obj->PreLoad(s);
        mPostLoad = true;
        if (StreamBroken()) return;
        if (!Head() || !StreamReady()) return;
        obj = mObjects.front();  // deleted meanwhile, the entry is null
      }
      if (mPostLoad) {
        if (!Head()) return;
        if (obj) {
          obj->PostLoad(s);
        } else {
          Cvn::Object::CutRevs(mRevDepth);  // what its PreLoad kept waits for no PostLoad now
        }
        mPostLoad = false;
      }
      mDeadMatched = mRev >= 2 ? 0 : 4;
    }
    if (!SeekDead()) return;
    mDeadMatched = -1;
    if (StreamBroken()) return;
    mObjects.erase(mObjects.begin());
    if (!TheLoadMgr.TimeLeft() || !Head()) return;
  }
  if (mOwnStream) {
    // A file whose counts were wrong has bytes left after its last record.
    if (!s.Eof()) {
      Cleanup(MakeString("%s: data follows the last record; the file is damaged and is not loaded",
                         LoaderFile().c_str()));
      return;
    }
    if (StreamBroken()) return;
    if (!static_cast<ChunkStream&>(s).AtEnd()) return;  // its last chunk is still on its way
  }
  mState = &DirLoader::DoneLoading;
  Cleanup(nullptr);
  if (Head() && mCallback) mCallback->FinishLoading(this);
}

bool DirLoader::SeekDead() {
  // A record passed over (of a class this program lacks) may hold whole files inline, whose
  // chunks arrive one at a time: its end marker is looked for across them, a step at a time.
  while (mDeadMatched < 4) {
    if (!StreamReady()) return false;
    uint8_t b = 0;
    mStream->Read(&b, 1);
    if (mStream->Fail()) return false;
    mDeadMatched = b == kDead[mDeadMatched] ? mDeadMatched + 1 : b == kDead[0] ? 1 : 0;
  }
  return true;
}

// ---- Writing --------------------------------------------------------------------------------

void DirLoader::SaveObjects(BinStream& s, ObjectDir* dir) {
  // A proxy is written as a file of its own: its names resolve in itself meanwhile.
  ObjectDir* owner = dir->Dir();
  const char* name = dir->Name();
  bool proxy = owner != dir;
  if (proxy) dir->SetName(name, dir);
  dir->PreSave(s);
  s << int32_t(kFileRev) << dir->ClassName() << dir->Name() << int32_t(2 * dir->HashTable().NumEntries())
    << int32_t(dir->Strings().UsedSize());

  struct Item {
    int rank;
    Cvn::Object* obj;
  };
  std::vector<Item> items;
  DataArray* order = SystemConfig("system", "dir_sort");
  auto& table = dir->HashTable();
  for (int i = 0; i < table.Size(); i++) {
    Cvn::Object* obj = table.Entries()[i].obj;
    if (obj && obj != dir) items.push_back({SortRank(order, obj->ClassName()), obj});
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return std::strcmp(a.obj->Name(), b.obj->Name()) < 0;
  });
  s << int32_t(items.size());
  for (const Item& it : items) s << it.obj->ClassName() << it.obj->Name();

  dir->Save(s);
  WriteDead(s);
  MarkChunk(s);
  for (const Item& it : items) {
    it.obj->Save(s);
    WriteDead(s);
    MarkChunk(s);
    if (ObjectDir* d = dynamic_cast<ObjectDir*>(it.obj)) d->SaveProxy(s);
  }
  dir->PostSave(s);
  if (proxy) dir->SetName(name, owner);
}

bool DirLoader::SaveObjects(const char* file, ObjectDir* dir) {
  if (!file || !*file || !dir) return false;
  // An inline subdirectory lives only inside its parents' platform files.
  if (sCacheMode && dir->AllowsInlineSubDir()) return false;
  FilePathTracker root(FileMakePath(FileRoot(), FileGetPath(file)));
  String target(CachedPath(file, false));
  if (sCacheMode) FileMkDir(FileGetPath(target.c_str()));
  ChunkStream s(target.c_str(), ChunkStream::kWrite, kReadChunk, true, sCacheMode ? kPlatformWii : kPlatformPC,
                sCacheMode);
  if (s.Fail()) {
    TheDebug.Notify(kNoticeScene, "%s: could not be written", target.c_str());
    return false;
  }
  SaveObjects(s, dir);
  return !s.Fail();
}
