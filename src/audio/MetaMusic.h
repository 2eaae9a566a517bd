// MetaMusic: the menus' background music: one file, read whole into memory in the background
// by default (or streamed from the disc), started with a fade-in, stopped with a fade-out,
// muted and unmuted over a second, and looped; and its loader, which reads the file in one
// asynchronous read within the load manager's budget.
#pragma once

#include "audio/Faders.h"
#include "script/ObjPtr.h"
#include "script/Object.h"
#include "util/Loader.h"
#include "util/String.h"
#include "util/Symbol.h"

class File;
class Stream;

// Reads the whole file into the music's buffer: open (start the read), load (wait for it), done.
class MetaMusicLoader : public Loader {
 public:
  // bytesRead receives the count once the read has finished.
  MetaMusicLoader(File* file, int& bytesRead, void* buffer, int size);

  bool IsLoaded() const override { return mState == kDone; }
  // Steps while this loader heads the queue and the manager's poll has time left.
  void PollLoading() override;

 private:
  enum State { kOpen, kLoad, kDone };

  File* mFile;  // the music's
  int& mBytesRead;
  void* mBuffer;
  int mSize;
  State mState;
};

// Owned by a menu panel, which loads it, polls it every frame, waits for Loaded, adds its own
// faders, starts and stops it, and waits while it still plays or fades out. The stream is made
// over the music's buffer, so it goes before the buffer, and a second Load ends it first.
class MetaMusic : public Cvn::Object {
  OBJ_CLASS(MetaMusic)

 public:
  MetaMusic();
  ~MetaMusic() override;

  using Cvn::Object::Load;
  // file names the music without its extension. Reads "synth" "metamusic" (every key must be
  // there) and, playing from memory, starts reading the file.
  void Load(const char* file, bool loop);
  // Nothing left to read: streaming from the disc, or the whole file in memory (or found
  // unreadable, when the music stays silent).
  bool Loaded() const;
  // Every frame: finishes the read, starts a ready stream with the fade-in (not while the HOME
  // menu shows), ends the stream once the fade-out is done.
  void Poll();
  // During a fade-out fades back in where the music is; otherwise starts it afresh.
  void Start();
  void Stop();
  void Mute();
  void UnMute();
  bool IsPlaying() const { return mStream != nullptr; }
  bool IsFading() const { return mFadeFader->IsFading(); }
  // Applied from the next Start; the same fader twice stays in the list twice.
  void AddFader(Fader* fader);

  Stream* GetStream() const { return mStream; }
  Fader* FadeFader() const { return mFadeFader; }
  Fader* MuteFader() const { return mMuteFader; }
  const ObjPtrList<Fader>& ExtraFaders() const { return mFaders; }
  float FadeTime() const { return mFadeTime; }
  float Volume() const { return mVolume; }
  bool PlayFromMemory() const { return mPlayFromMemory; }
  Symbol Format() const { return mFormat; }

 private:
  // Ends the stream, then the read, then frees the data.
  void Unload();

  Stream* mStream;  // owned
  bool mLoop;
  float mFadeTime;  // seconds
  float mVolume;    // dB after the fade-in
  bool mPlayFromMemory;
  String mFileName;
  void* mBuffer;  // owned: the whole file
  File* mFile;    // owned while it is read
  Symbol mFormat;
  int mSize;
  int mBytesRead;
  bool mUnreadable;
  Fader* mFadeFader;  // owned
  Fader* mMuteFader;  // owned
  ObjPtrList<Fader> mFaders;
  MetaMusicLoader* mLoader;  // owned
};
