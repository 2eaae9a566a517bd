// Clip: playing, pausing and fading the stream, loading the data, the saved form and the
// messages and properties every clip class answers.
#include "audio/Clip.h"

#include "audio/Sequence.h"
#include "audio/StandardStream.h"
#include "audio/Synth.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/String.h"

namespace {
// Save writes this number first. PreLoad accepts what SeqRevKnown passes and takes embedded data
// from revision 1 on, so a change to the saved form needs a new number and a branch there.
const int kClipRev = 1;
}  // namespace

// A class without a preload flag gets mPreload true and so plays from memory; one with the flag
// starts with it false and streams from disc until told otherwise.
Clip::Clip(Symbol format, bool hasPreload)
    : mVolume(0.0f),
      mLoop(false),
      mPreload(!hasPreload),
      mFormat(format),
      mHasPreload(hasPreload),
      mStream(nullptr),
      mData(nullptr),
      mSize(0),
      mLoader(nullptr),
      mDiscardLoaded(false),
      mFaders(this),
      mFadeFader(dynamic_cast<Fader*>(Cvn::Object::NewObject(Fader::StaticClassName()))),
      mUnloadWhenFinished(false),
      mPlaying(false) {
  // The factory may give no Fader; the clip then makes a plain one, because Play, FadeOut and
  // SynthPoll use mFadeFader without a null check.
  if (!mFadeFader) mFadeFader = new Fader;
  // Being in the list is what makes the fade audible: Play hands each listed fader to the new
  // stream.
  mFaders.push_back(mFadeFader);
  StartPolling();
}

// The stream goes before both the fade fader it was given and the data it reads.
Clip::~Clip() {
  delete mLoader;
  EndStream();
  delete mFadeFader;
  FreeData();
}

void Clip::EndStream() {
  delete mStream;
  mStream = nullptr;
}

void Clip::FreeData() {
  MemFree(mData);
  mData = nullptr;
  mSize = 0;
}

// ---- Playing --------------------------------------------------------------------------------

void Clip::Play() {
  EndStream();
  Stream* s = nullptr;
  if (TheSynth && !mPreload) {
    // The synth finds the file by its name without the extension.
    String name(mFile.c_str());
    // Exactly four characters are cut, so "sfx/hit.wav" becomes "sfx/hit"; a path of four
    // characters or fewer gives an empty name.
    name = name.length() > 4 ? name.substr(0, name.length() - 4) : String();
    s = TheSynth->NewStream(name.c_str(), 0.0f, 0.0f, false, false);
    if (!s) TheDebug.Notify(kNoticeSynth, "%s: no stream file for %s; the clip is silent", Cvn::PathName(this), mFile.c_str());
  } else if (TheSynth && EnsureLoaded()) {
    // The stream reads mData in place of a file, so the block must stay until EndStream.
    s = TheSynth->NewBufStream(mData, mSize, mFormat, 0.0f);
  }
  // The do-nothing synth's streams are not played: the clip keeps none.
  mStream = dynamic_cast<StandardStream*>(s);
  if (!mStream) delete s;
  // This cancels a fade still running and lifts the level a finished fade-out left at -96;
  // otherwise SynthPoll would stop the new playback at once.
  mFadeFader->SetVal(0.0f);
  // The loop jump, volume, faders and pans belong to the stream, so each new stream is given them
  // again from the clip's own fields.
  SetLoop(mLoop);
  if (mStream) {
    mStream->SetVolume(mVolume);
    for (Fader* f : mFaders) mStream->Faders().Add(f);
    for (const PanInfo& p : mPans) mStream->SetPan(p.mChannel, p.mPan);
  }
  mPlaying = true;
}

// After an unload EnsureLoaded finds neither loader nor data, so a clip playing from memory stays
// silent until LoadFile runs again.
void Clip::Stop() {
  EndStream();
  mPlaying = false;
  if (mUnloadWhenFinished) FreeData();
}

// Resuming only sets the flag: the next SynthPoll sees a stream that is not playing and starts it
// once it is ready. Without a stream that poll ends the clip instead.
void Clip::Pause(bool pause) {
  mPlaying = !pause;
  if (pause && mStream) mStream->Stop();
}

bool Clip::IsStreaming() const { return mStream && mStream->IsPlaying(); }

void Clip::SynthPoll() {
  if (!mPlaying) return;
  // A clip with nothing it could ever play (no file, no data, a format without a decoder here,
  // undecodable data) ends now, so that no one waits for it for ever.
  if (!mStream || mStream->Fail() || !mStream->Decoder()) {
    Stop();
    return;
  }
  // A stream is started here rather than in Play, since it may still be buffering then. The return
  // leaves the finish test to a later poll.
  if (!mStream->IsPlaying() && mStream->IsReady()) {
    mStream->Play();
    return;
  }
  // The exact comparison holds because a fade that has run out stores its target itself, not a
  // computed value near it.
  if (mStream->IsFinished() || mFadeFader->mVal == -96.0f) Stop();
}

void Clip::SetFile(const char* path) {
  mFile.Set(FilePath::sRoot.c_str(), path);
  LoadFile(nullptr);
}

void Clip::SetVolume(float db) {
  mVolume = db;
  if (mStream) mStream->SetVolume(db);
}

void Clip::SetLoop(bool on) {
  mLoop = on;
  if (!mStream) return;
  // The old jump is cleared first, so repeated calls leave at most one, from the stream's end back
  // to its start.
  mStream->ClearJump();
  if (on) mStream->SetJump(Stream::kStreamEnd, 0.0f, nullptr);
}

void Clip::AddFader(Fader* fader) {
  if (!fader || mFaders.find(fader) != mFaders.end()) return;
  mFaders.push_back(fader);
  if (mStream) mStream->Faders().Add(fader);
}

void Clip::RemoveFader(Fader* fader) {
  auto it = mFaders.find(fader);
  if (!fader || it == mFaders.end()) return;
  mFaders.erase(it);
  if (mStream) mStream->Faders().Remove(fader);
}

// One entry is kept per channel: pan -1 and then 1 on channel 0 leaves the single entry (0, 1).
// The list outlives the stream, and Play applies it to the next one.
void Clip::SetPan(int channel, float pan) {
  bool stored = false;
  for (PanInfo& p : mPans) {
    if (p.mChannel == channel) {
      p.mPan = pan;
      stored = true;
    }
  }
  if (!stored) mPans.push_back({channel, pan});
  if (mStream) mStream->SetPan(channel, pan);
}

void Clip::FadeOut(float ms) { mFadeFader->DoFade(-96.0f, ms); }

void Clip::SetFadeOutMode(Fader::Mode mode) { mFadeFader->SetMode(mode); }

// A clip streaming from disc has nothing to load ahead. Otherwise a pending loader decides, and
// once EnsureLoaded has taken its result, the data does.
bool Clip::IsReadyToPlay() const {
  if (!mPreload) return true;
  if (mLoader) return mLoader->IsLoaded();
  return mData && mSize > 0;
}

// ---- Loading --------------------------------------------------------------------------------

void Clip::LoadFile(BinStream* source) {
  delete mLoader;
  mLoader = nullptr;
  EndStream();
  FreeData();
  // Only a cached source carries the data inside it; with any other the loader goes to the file.
  BinStream* embedded = source && source->Cached() ? source : nullptr;
  bool keep = mPreload && !mFile.empty();
  if (!keep && !embedded) return;
  mLoader = new FileLoader(mFile, FileLocalize(mFile.c_str(), nullptr), kLoadFront, 0, false, true, embedded);
  // With preload off but data embedded, the loader still runs to move the scene stream past the
  // block, and EnsureLoaded then frees what it read.
  mDiscardLoaded = !keep;
}

// May block until the load ends. The buffer passes from the loader to the clip, which frees it
// with MemFree, and the loader is deleted, so a second call only reports whether data is there.
bool Clip::EnsureLoaded() {
  if (mLoader) {
    if (!mLoader->IsLoaded()) TheLoadMgr.PollUntilLoaded(mLoader);
    int size = 0;
    char* buffer = mLoader->IsLoaded() ? mLoader->GetBuffer(&size) : nullptr;
    delete mLoader;
    mLoader = nullptr;
    if (mDiscardLoaded) {
      MemFree(buffer);
    } else {
      mData = buffer;
      mSize = buffer ? size : 0;
    }
    mDiscardLoaded = false;
  }
  return mData && mSize > 0;
}

void Clip::Save(BinStream& s) {
  s << int32_t(kClipRev);
  Cvn::Object::Save(s);
  WriteFilePath(s, mFile);
  s << mVolume << mLoop;
  // The flag is present only for classes that have one; PreLoad makes the same test, and the two
  // must agree or every later field is misread.
  if (mHasPreload) s << mPreload;
  if (s.Cached()) {
    // Data still on its way is written whole.
    EnsureLoaded();
    // Written even when there is no data, because PreLoad starts a loader over this block for
    // every cached scene of revision 1.
    FileLoader::SaveData(s, mData, mSize);
  }
}

void Clip::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void Clip::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!SeqRevKnown(s, this, rev, kClipRev)) {
    // Every path through PreLoad pushes exactly one revision for PostLoad to pop; -1 tells it that
    // nothing was loaded.
    PushRev(-1);
    return;
  }
  Cvn::Object::Load(s);
  FilePath file;
  ReadFilePath(s, file);
  // The fields are read into locals and stored only after the stream is checked, so a truncated
  // scene leaves the clip's file, volume, loop and preload as they were.
  float volume = mVolume;
  bool loop = mLoop, preload = mPreload;
  s >> volume >> loop;
  if (mHasPreload) s >> preload;
  if (s.Fail()) {
    PushRev(-1);
    return;
  }
  mFile = file;
  mVolume = volume;
  mLoop = loop;
  mPreload = preload;
  // A file of revision 0 holds no data: it always comes from the audio file.
  LoadFile(rev >= 1 ? &s : nullptr);
  PushRev(rev);
}

void Clip::PostLoad(BinStream& s) {
  if (PopRev() < 0) return;
  if (mLoader && !mLoader->IsLoaded()) TheLoadMgr.PollUntilLoaded(mLoader);
  // Asked after the wait, when the result is known, and before EnsureLoaded, which deletes the
  // loader.
  bool damaged = mLoader && mLoader->Damaged();
  EnsureLoaded();
  if (damaged) SceneDamage(s, MakeString("%s: the data kept in the scene is damaged", Cvn::PathName(this)));
}

void Clip::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const Clip* c = dynamic_cast<const Clip*>(from);
  if (!c || c == this || c->ClassName() != ClassName()) return;
  // Compared before mFile is overwritten. With the same file, the loaded data and a running stream
  // are kept.
  if (c->mFile != mFile) {
    // Nothing is loaded, but data of another file is not played under this one's name.
    delete mLoader;
    mLoader = nullptr;
    EndStream();
    FreeData();
  }
  mFile = c->mFile;
  mVolume = c->mVolume;
  mLoop = c->mLoop;
  mPreload = c->mPreload;
}

// ---- Messages and properties ----------------------------------------------------------------

BEGIN_HANDLERS(Clip)
  HANDLE_ACTION(play, Play())
  HANDLE_ACTION(stop, Stop())
  HANDLE_ACTION(set_pan, SetPan(_msg->Int(2), _msg->Float(3)))
END_HANDLERS

BEGIN_PROPSYNCS(Clip)
  SYNC_PROP_MODIFY(file, mFile, LoadFile(nullptr))
  SYNC_PROP_MODIFY(volume, mVolume, SetVolume(mVolume))
  SYNC_PROP_MODIFY(loop, mLoop, SetLoop(mLoop))
END_PROPSYNCS
