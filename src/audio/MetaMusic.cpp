// MetaMusic: loading, the fades that start, stop and mute the music, the per-frame poll, its
// messages; MetaMusicLoader's steps.
#include "audio/MetaMusic.h"

#include "audio/Stream.h"
#include "audio/Synth.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "util/LoadMgr.h"
#include "util/MemMgr.h"

namespace {
// The cast gives null both for no object and for one that is not a Fader; the plain new then steps
// in, so the result is never null and the faders can be used unchecked.
Fader* NewFader() {
  Fader* f = dynamic_cast<Fader*>(Cvn::Object::NewObject(Fader::StaticClassName()));
  return f ? f : new Fader;
}
}  // namespace

// ---- MetaMusicLoader ------------------------------------------------------------------------

MetaMusicLoader::MetaMusicLoader(File* file, int& bytesRead, void* buffer, int size)
    : Loader(FilePath(FilePath::sRoot.c_str(), ""), kLoadFront),
      mFile(file),
      mBytesRead(bytesRead),
      mBuffer(buffer),
      mSize(size),
      mState(kOpen) {}

// Each pass takes one step, so a read started in one pass is asked after in the next if time is
// left. The count goes through a reference straight into the music's mBytesRead, which
// MetaMusic::Poll compares with the file's size.
void MetaMusicLoader::PollLoading() {
  while (TheLoadMgr.TimeLeft() && TheLoadMgr.Head() == this && !IsLoaded()) {
    if (mState == kOpen) {
      // A read that cannot start leaves the count short: the music finds the file unreadable.
      mState = mFile->ReadAsync(mBuffer, mSize) ? kLoad : kDone;
    } else if (mFile->ReadDone(mBytesRead)) {
      mState = kDone;
    } else {
      // A pending read ends the call instead of spinning through the remaining time; the next poll
      // asks again.
      return;
    }
  }
}

// ---- MetaMusic ------------------------------------------------------------------------------

MetaMusic::MetaMusic()
    : mStream(nullptr),
      mLoop(false),
      mFadeTime(1.0f),
      mVolume(0.0f),
      mPlayFromMemory(true),
      mBuffer(nullptr),
      mFile(nullptr),
      mFormat(""),
      mSize(0),
      mBytesRead(0),
      mUnreadable(false),
      mFadeFader(NewFader()),
      mMuteFader(NewFader()),
      mFaders(this),
      mLoader(nullptr) {}

// Unload comes first because the stream was given these faders in Start: it must be gone before
// they are.
MetaMusic::~MetaMusic() {
  Unload();
  delete mFadeFader;
  delete mMuteFader;
  mFaders.clear();
}

void MetaMusic::Unload() {
  delete mStream;
  mStream = nullptr;
  // The loader holds the file, the buffer and a reference to mBytesRead, so it goes before any of
  // them is freed or reset.
  delete mLoader;
  mLoader = nullptr;
  delete mFile;
  mFile = nullptr;
  MemFree(mBuffer);
  mBuffer = nullptr;
  mSize = mBytesRead = 0;
  mUnreadable = false;
}

void MetaMusic::Load(const char* file, bool loop) {
  Unload();
  mLoop = loop;
  mFadeTime = RequiredSystemConfig("synth", "metamusic", "fade_time")->Float(1);
  mVolume = RequiredSystemConfig("synth", "metamusic", "volume")->Float(1);
  mPlayFromMemory = RequiredSystemConfig("synth", "metamusic", "play_from_memory")->Int(1) != 0;
  // From the disc only the name is kept: Loaded is true at once and Start opens the stream.
  if (!mPlayFromMemory) {
    mFileName = file ? file : "";
    return;
  }
  // Unload left mFile null, so having no synth ends in the same notice as finding no file.
  if (TheSynth) TheSynth->NewStreamFile(file ? file : "", mFile, mFormat);
  if (!mFile) {
    TheDebug.Notify(kNoticeSynth, "menu music %s: no file to read; the music is silent", file ? file : "");
    mUnreadable = true;
    return;
  }
  mBytesRead = 0;
  // A size of zero or less becomes 0, which the first Poll reports as unreadable.
  mSize = mFile->Size() > 0 ? mFile->Size() : 0;
  mBuffer = MemAlloc(mSize);
  mLoader = new MetaMusicLoader(mFile, mBytesRead, mBuffer, mSize);
}

// The file and the loader are let go only in Poll, so this stays false until Poll has run, even
// with every byte read.
bool MetaMusic::Loaded() const {
  return !mPlayFromMemory || mUnreadable || (mBuffer && !mFile && !mLoader);
}

void MetaMusic::Poll() {
  // Either the count is full or the loader gave up. With 5000 of 8000 bytes and the loader done,
  // the buffer is freed and the music is marked unreadable.
  if (mLoader && (mBytesRead == mSize || mLoader->IsLoaded())) {
    if (mBytesRead != mSize || mSize == 0) {
      // Half a file would play as noise: the music stays silent.
      TheDebug.Notify(kNoticeSynth, "menu music %s: %d of its %d bytes were read; the music is silent",
                      mFile->Filename().c_str(), mBytesRead, mSize);
      MemFree(mBuffer);
      mBuffer = nullptr;
      mUnreadable = true;
    }
    delete mLoader;
    mLoader = nullptr;
    delete mFile;
    mFile = nullptr;
  }
  // Start only makes the stream; it begins here once it is ready. The fader drops to -96 dB first
  // so that the fade rises from silence, and a fade time of 2 seconds is passed as 2000 ms.
  if (mStream && !mStream->IsPlaying() && mStream->IsReady() && !ThePlatformMgr.GetHomeMenu()->IsActive()) {
    mFadeFader->SetVal(-96.0f);
    mFadeFader->DoFade(mVolume, mFadeTime * 1000.0f);
    mStream->Play();
  }
  // A fade-in also begins at -96 dB; the IsFading test keeps it from being taken for a finished
  // fade-out.
  if (mStream && mStream->IsPlaying() && !mFadeFader->IsFading() && mFadeFader->mVal == -96.0f) {
    delete mStream;
    mStream = nullptr;
  }
}

void MetaMusic::Start() {
  // The stream reads the buffer: nothing starts before the whole file is in it.
  if (mPlayFromMemory && (!mBuffer || mFile || mLoader)) return;
  if (mStream && mStream->IsPlaying()) {
    mFadeFader->DoFade(mVolume, mFadeTime * 1000.0f);
    return;
  }
  // A stream that was made but has not begun is replaced, so the new one takes the current faders
  // and loop setting.
  delete mStream;
  mStream = nullptr;
  if (!TheSynth) return;
  if (mPlayFromMemory) {
    mStream = TheSynth->NewBufStream(mBuffer, mSize, mFormat, 0.0f);
  } else {
    mStream = TheSynth->NewStream(mFileName.c_str(), 0.0f, 0.0f, false, false);
  }
  if (!mStream) return;
  mStream->Faders().Add(mMuteFader);
  mStream->Faders().Add(mFadeFader);
  for (Fader* f : mFaders) mStream->Faders().Add(f);
  if (mLoop) mStream->SetJump(Stream::kStreamEnd, 0.0f, nullptr);
  mStream->SetPan(0, -1.0f);
  mStream->SetPan(1, 1.0f);
}

// A stream that has not begun has nothing to fade and goes at once. A playing one is only faded:
// Poll must keep running to delete it, and IsPlaying stays true until then.
void MetaMusic::Stop() {
  if (!mStream) return;
  if (!mStream->IsPlaying()) {
    delete mStream;
    mStream = nullptr;
    return;
  }
  mFadeFader->DoFade(-96.0f, mFadeTime * 1000.0f);
}

// Muting has its own fader, so its -96 dB never makes Poll end the stream: the music plays on
// unheard.
void MetaMusic::Mute() { mMuteFader->DoFade(-96.0f, 1000.0f); }

void MetaMusic::UnMute() { mMuteFader->DoFade(0.0f, 1000.0f); }

void MetaMusic::AddFader(Fader* fader) {
  if (fader) mFaders.push_back(fader);
}

BEGIN_HANDLERS(MetaMusic)
  HANDLE_ACTION(start, Start())
  HANDLE_ACTION(stop, Stop())
  HANDLE_ACTION(mute, Mute())
  HANDLE_ACTION(unmute, UnMute())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(MetaMusic)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
