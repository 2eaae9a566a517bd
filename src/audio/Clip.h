// Clip: what the scene objects that play one audio file as a stream share (BinkClip, WavClip,
// VoggClip): the file and its data loaded ahead (or kept inside a cached scene file), volume,
// loop, per-channel pans, extra faders, the fade-out, and the synth poll that starts the stream
// once it is ready and ends it when it finishes or has faded out.
//
// The clip owns its loaded data and the stream made over it, so the stream always goes first:
// nothing frees or replaces the data while a stream still reads it.
#pragma once

#include <vector>

#include "audio/Faders.h"
#include "audio/SynthPollable.h"
#include "script/ObjPtr.h"
#include "script/Object.h"
#include "util/FilePath.h"
#include "util/Symbol.h"

class FileLoader;
class StandardStream;

// Each class makes public the operations it offers; the rest stay the machinery's.
class Clip : public virtual Cvn::Object, public SynthPollable {
  OBJ_ABSTRACT_CLASS(Clip)

 public:
  struct PanInfo {
    int mChannel;
    float mPan;
  };

  ~Clip() override;

  // Revision 1: the object part, the file relative to the file root, volume, loop, the preload
  // flag (for the class that has one), and in a cached stream the loaded data.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // Reads the fields and starts loading the data: from the scene itself in a cached stream.
  void PreLoad(BinStream& s) override;
  // Waits for the data.
  void PostLoad(BinStream& s) override;
  // The file, volume, loop and preload flag of a clip of the same class; nothing is loaded.
  void Copy(const Cvn::Object* from, CopyType type) override;
  void SynthPoll() override;

  void Play();
  // Ends the stream; frees the data when the clip unloads once finished.
  void Stop();
  void SetFile(const char* path);
  void SetVolume(float db);
  void SetLoop(bool on);
  void SetPan(int channel, float pan);

  const FilePath& GetFile() const { return mFile; }
  float GetVolume() const { return mVolume; }
  bool GetLoop() const { return mLoop; }
  bool GetPreload() const { return mPreload; }
  StandardStream* GetStream() const { return mStream; }
  const std::vector<PanInfo>& Pans() const { return mPans; }
  const ObjPtrList<Fader>& Faders() const { return mFaders; }
  Fader* FadeFader() const { return mFadeFader; }
  int DataSize() const { return mSize; }

 protected:
  // format: the symbol of the data played from memory; hasPreload: the class keeps a preload
  // flag (and saves it), otherwise it always plays from memory.
  Clip(Symbol format, bool hasPreload);

  // The meant-to-sound flag. A clip with nothing it could play (no file or data, a format
  // without a decoder, data that cannot be decoded) clears it at the next synth poll.
  bool IsPlaying() const { return mPlaying; }
  // The stream exists and is playing.
  bool IsStreaming() const;
  void Pause(bool pause);
  // Once each; with a stream, into its group at once.
  void AddFader(Fader* fader);
  void RemoveFader(Fader* fader);
  void FadeOut(float ms);
  void SetFadeOutMode(Fader::Mode mode);
  void UnloadWhenFinishedPlaying(bool on) { mUnloadWhenFinished = on; }
  bool IsReadyToPlay() const;
  void SetPreload(bool on) { mPreload = on; }

  // Ends the stream and frees the data, then loads the file again from source (a cached
  // stream holding the data) or the disc; nothing is loaded for an empty path, or without
  // preload, but data embedded in source is always read past.
  void LoadFile(BinStream* source);
  // Takes the loaded data once the loader is done; true when there is data to play.
  bool EnsureLoaded();

  FilePath mFile;
  float mVolume;
  bool mLoop;
  bool mPreload;

 private:
  void EndStream();
  void FreeData();

  Symbol mFormat;
  bool mHasPreload;
  StandardStream* mStream;  // owned
  char* mData;              // owned
  int mSize;
  FileLoader* mLoader;      // owned
  // The loader only reads past data embedded in the scene: what it gives is dropped.
  bool mDiscardLoaded;
  // The fade fader first, then the callers' (a deleted one leaves the list).
  ObjPtrList<Fader> mFaders;
  std::vector<PanInfo> mPans;
  Fader* mFadeFader;  // owned
  bool mUnloadWhenFinished;
  bool mPlaying;
};
