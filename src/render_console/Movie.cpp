// Movie: the module's start-up and shut-down, and a movie's life: begun, loaded whole or its
// file opened through the load manager's queue, opened with the kit, placed on the screen,
// decoded as the kit's clock says, paused, ended.
#include "render_console/Movie.h"

#include <cmath>
#include <map>

#include "platform/CriticalSection.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "render_console/MovieImpl.h"
#include "render_console/TexMovie.h"
#include "script/DataArray.h"
#include "sdk/sc/SC.h"
#include "util/BinkIO.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/ServiceLog.h"

bool gMoviePlaying = false;
bool Movie::mDiscError = false;
std::list<Movie::Impl*> Movie::openMovieFiles;

namespace {
bool gInitialized = false;
CriticalSection gCrit;
// Loaders queued while a movie streamed, by loader, with their files: a diagnostic only.
std::map<Loader*, String> gContention;

constexpr uint32_t kOpenFromMemory = BINK_OPEN_FROM_MEMORY | BINK_OPEN_OWN_FRAME_BUFFERS;
constexpr uint32_t kOpenFromFile = BINK_OPEN_IO_HOOK | BINK_OPEN_OWN_FRAME_BUFFERS;

class CritLock {
 public:
  CritLock() { gCrit.Enter(); }
  ~CritLock() { gCrit.Exit(); }
  CritLock(const CritLock&) = delete;
  CritLock& operator=(const CritLock&) = delete;
};

void* RadAlloc(unsigned size) { return MemAlloc(int(size), 128); }
void RadFree(void* p) { MemFree(p); }

// The diagnostics of opening and of streaming are shown nowhere on this console.
void Diagnostic(const char*) {}

// The videos script of that name, when there is one; its result is dropped.
void RunVideosScript(const char* name) {
  if (DataArray* script = SystemConfig("videos", name)) script->ExecuteScript(1, nullptr, nullptr, 1);
}

void DiscContentionCheck(Loader* self) {
  for (Loader* l : TheLoadMgr.Loading()) {
    if (l != self) gContention[l] = l->LoaderFile();
  }
}

void DiscContentionPublish() {
  if (gContention.empty()) return;
  String names;
  for (const auto& [loader, file] : gContention) {
    if (!names.empty()) names += ", ";
    names += file;
  }
  Diagnostic(MakeString("Streaming Bink Thrashed with %d files: (%s)", int(gContention.size()), names.c_str()));
  gContention.clear();
}

uint32_t Le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
}  // namespace

// ---- The module -------------------------------------------------------------------------------

void Movie::Init() {
  ServiceLog("Movie::Init");
  CritLock lock;
  if (gInitialized) return;
  REGISTER_OBJ_FACTORY(TexMovie);
  // Open movies read through the archive: they end before it does.
  TheDebug.AddFirstExitCallback(Movie::Terminate);
  BinkSetMemory(RadAlloc, RadFree);
  Impl::PlatformInit();
  gInitialized = true;
}

void Movie::Terminate() {
  CritLock lock;
  while (!openMovieFiles.empty()) openMovieFiles.back()->Terminate();
  gInitialized = false;
}

void Movie::Impl::PlatformInit() { BinkInit(); }

// ---- The handle ---------------------------------------------------------------------------------

Movie::Movie() : mImpl(new Impl) {}
Movie::~Movie() { delete mImpl; }

bool Movie::Begin(DataArray* entry, float, bool noAudio, bool loop, bool preload, bool fillWidth) {
  return mImpl->Begin(entry, noAudio, loop, preload, fillWidth);
}
bool Movie::Begin(const char* file, float, bool noAudio, bool loop, bool preload, bool fillWidth) {
  return mImpl->Begin(file, noAudio, loop, preload, fillWidth);
}
bool Movie::Ready() { return mImpl->Ready(); }
bool Movie::IsOpen() { return mImpl->IsOpen(); }
bool Movie::IsLoading() { return mImpl->IsLoading(); }
bool Movie::Poll() { return mImpl->Poll(); }
void Movie::Draw() { mImpl->Draw(); }
void Movie::SetPaused(bool paused) { mImpl->SetPaused(paused); }
int Movie::GetFrame() { return mImpl->GetFrame(); }
void Movie::End() { mImpl->End(); }
BINK* Movie::GetBinkHandle() { return mImpl->GetBinkHandle(); }

// ---- The implementation ------------------------------------------------------------------------

Movie::Impl::Impl() {}

Movie::Impl::~Impl() {
  // The owner ends the movie first. Whatever it left is let go of all the same (no scripts run),
  // so that no closed movie stays in the list of open ones.
  Release();
}

bool Movie::Impl::Begin(DataArray* entry, bool noAudio, bool loop, bool preload, bool fillWidth) {
  if (!entry || entry->Size() < 1 || entry->Type(0) != kDataString) {
    TheDebug.Notify(kNoticeRnd, "a movie's entry has no path");
    return false;
  }
  // A movie begun over another lets go of it, so that no loader or handle is left behind.
  Release();
  mAspect = entry->Size() > 1 ? entry->Float(1) : 0.0f;
  String path(FileMakePath(FileRoot(), entry->Str(0)));
  FileQualifiedFilename(mFile, path.c_str());
  gMoviePlaying = true;
  mLoop = loop;
  mNoAudio = noAudio;
  mFillWidth = fillWidth;
  FilePath file(FilePath::sRoot.c_str(), mFile.c_str());
  if (preload) mFileLoader = new FileLoader(file, mFile.c_str(), kLoadBack, 0, true, true, nullptr);
  else mMovieLoader = new MovieLoader(file, kLoadBack);
  return true;
}

bool Movie::Impl::Begin(const char* file, bool noAudio, bool loop, bool preload, bool fillWidth) {
  gMoviePlaying = true;
  mLoop = loop;
  mNoAudio = noAudio;
  mFillWidth = fillWidth;
  return true;
}

bool Movie::Impl::Ready() {
  if (mFileLoader) return mFileLoader->IsLoaded();
  if (mMovieLoader) return mMovieLoader->IsLoaded();
  return true;
}

bool Movie::Impl::Poll() {
  if (Movie::mDiscError) {
    Movie::mDiscError = false;
    BinkSetSoundOnOff(mBink, 1);
    End();
  }
  if (mFileLoader) {
    if (!mFileLoader->IsLoaded()) return true;
    int size = 0;
    mMemImage = mFileLoader->GetBuffer(&size);
    delete mFileLoader;
    mFileLoader = nullptr;
    if (!mMemImage) {
      TheDebug.Notify(kNoticeRnd, "%s: the movie cannot be read", mFile.c_str());
      return false;
    }
    // The kit reads the whole file its header describes from memory: it must all be there.
    unsigned char* image = static_cast<unsigned char*>(mMemImage);
    if (size < 8 || uint64_t(Le32(image + 4)) + 8 > uint64_t(size)) {
      TheDebug.Notify(kNoticeRnd, "%s: damaged header: it does not describe the %d bytes of the file", mFile.c_str(),
                      size);
      return false;
    }
    BinkReverseWords(mMemImage, uint32_t(size));
    MovieOpen(static_cast<const char*>(mMemImage), kOpenFromMemory);
    if (!FinishOpen()) return false;
  } else if (mMovieLoader && !mBink) {
    if (!mMovieLoader->IsLoaded()) return true;
    RunVideosScript("stream_begin");
    MovieOpen(mFile.c_str(), kOpenFromFile);
    if (!FinishOpen()) return false;
  }
  if (!mBink) return false;
  if (!mMemImage) DiscContentionCheck(nullptr);
  bool due = BinkWait(mBink) == 0;
  if (due) {
    while (BinkDoFrame(mBink)) BinkNextFrame(mBink);
  }
  if (mBink->mReadError) return false;
  if (!mLoop && mBink->mFrameNum == mBink->mFrames) return false;
  if (due) BinkNextFrame(mBink);
  return true;
}

bool Movie::Impl::MovieOpen(const char* name, uint32_t flags) {
  mPaused = false;
  CritLock lock;
  if (!gInitialized) return false;
  BinkInit();
  mBink = BinkOpen(name, flags);
  if (mBink) openMovieFiles.push_back(this);
  return mBink != nullptr;
}

void Movie::Impl::MovieClose() {
  CritLock lock;
  openMovieFiles.remove(this);
  BinkClose(mBink);
  mBink = nullptr;
}

bool Movie::Impl::FinishOpen() {
  if (!mBink) {
    Diagnostic(MakeString("BinkOpen '%s' error: %s\n", mFile.c_str(), BinkGetError()));
    TheDebug.Notify(kNoticeRnd, "%s: the movie cannot be opened: %s", mFile.c_str(), BinkGetError());
    return false;
  }
  // A movie whose frames have nowhere to go ends at once, so that nothing decodes into them.
  if (!AllocFrames()) return false;
  BinkSetSoundOnOff(mBink, mNoAudio ? 0 : 1);
  BINKSUMMARY summary;
  BinkGetSummary(mBink, &summary);
  float w = TheRnd ? float(TheRnd->Width()) : 640.0f;
  float h = TheRnd ? float(TheRnd->Height()) : 480.0f;
  bool ntsc = TheRnd ? TheRnd->Ntsc() : true;
  if (mAspect == 0.0f) mAspect = float(summary.mWidth) / float(summary.mHeight);
  bool wide = SCGetAspectRatio() != 0;
  bool four3 = std::fabs(1.3333334f - mAspect) < 0.0001f;
  float a = mAspect, base = h;
  if (wide && four3) {
    a *= ntsc ? 0.84444445f : 1.0f;
    base = ntsc ? 480.0f : 574.0f;
  }
  float dw, dh;
  if (wide != four3) {
    // The movie's shape is the screen's.
    dw = w;
    dh = h;
  } else if (mFillWidth) {
    dw = w;
    dh = w / a;
  } else {
    dw = base * a;
    dh = h;
  }
  delete mTex;
  mTex = dynamic_cast<RndTex*>(Cvn::Object::NewObject(Symbol("Tex")));
  if (mTex) mTex->SetBitmap(int(mBink->mWidth), int(mBink->mHeight), 32, RndTex::kRendered, false, nullptr);
  mShownSet = UINT32_MAX;
  float x0 = (w - dw) * 0.5f, y0 = (h - dh) * 0.5f;
  mRect = Cvn::Rect(x0, y0, w - x0, h - y0);
  return true;
}

void Movie::Impl::SetPaused(bool paused) {
  if (mBink) BinkPause(mBink, paused ? 1 : 0);
  mPaused = paused;
}

int Movie::Impl::GetFrame() const { return mBink ? int(mBink->mFrameNum) : 0; }

void Movie::Impl::End() {
  if (!mMemImage) {
    RunVideosScript("stream_end");
    DiscContentionPublish();
  }
  Release();
  gMoviePlaying = false;
}

void Movie::Impl::Release() {
  delete mFileLoader;
  mFileLoader = nullptr;
  delete mMovieLoader;
  mMovieLoader = nullptr;
  MemFree(mMemImage);
  mMemImage = nullptr;
  if (mBink) MovieClose();
  // Also after Terminate closed the handle.
  FreeFrames();
  delete mTex;
  mTex = nullptr;
  std::vector<uint8_t>().swap(mPixels);
}

void Movie::Impl::Terminate() {
  if (mBink) MovieClose();
}

// ---- The movie loader ---------------------------------------------------------------------------

Movie::Impl::MovieLoader::MovieLoader(const FilePath& file, LoaderPos pos)
    : Loader(file, pos), mState(&MovieLoader::OpenFile) {}

Movie::Impl::MovieLoader::~MovieLoader() { delete mFile; }

void Movie::Impl::MovieLoader::PollLoading() {
  while (TheLoadMgr.TimeLeft() && TheLoadMgr.Head() == this && !IsLoaded()) (this->*mState)();
}

void Movie::Impl::MovieLoader::OpenFile() {
  mFile = NewFile(LoaderFile().c_str(), kFileRead);
  if (!mFile || mFile->Fail()) {
    FileLocalize(LoaderFile().c_str(), nullptr);
    mState = &MovieLoader::DoneLoading;
    return;
  }
  mFile->ReadAsync(mHeader, sizeof(mHeader));
  mState = &MovieLoader::LoadFile;
}

void Movie::Impl::MovieLoader::LoadFile() {
  int got = 0;
  if (!mFile->ReadDone(got)) return;
  if (!mFile->Fail()) DiscContentionCheck(this);
  mState = &MovieLoader::DoneLoading;
}
