// Synth: the audio engine's manager, the singleton TheSynth: its classes, sound banks, shared
// faders and microphones, the per-frame audio poll, play by name, streams, script messages and
// the debug overlay. An object of the base class is the synth that plays nothing.
#pragma once

#include <vector>

#include "audio/SynthTypes.h"
#include "platform/Platform.h"
#include "platform/Tessel.h"
#include "render/RndOverlay.h"
#include "script/Dir.h"
#include "script/Object.h"
#include "util/Loader.h"

class ADSR;
class Fader;
class File;
class FxSendPitchShift;
class Mic;
class MicClientMapper;
class MidiInstrumentMgr;
class MidiSynth;
class StandardStream;
class Stream;
class StreamReader;

// Constructed around changes of effect parameters; on this console it guards nothing.
class FxParamAutoLock {
 public:
  FxParamAutoLock() {}
};

// The console synth derives this class, calls the base Init, Terminate and Poll inside its own,
// and answers the microphone and stream operations itself. Main thread only.
class Synth : public virtual Cvn::Object, public RndOverlay::Callback {
  OBJ_CLASS(Synth)

 public:
  // Names itself "synth" in the main directory; reads "synth" "mics".
  Synth();
  ~Synth() override;

  virtual void Init();
  virtual void SetDolby(bool dolby, bool save);
  virtual void SetMono(bool mono) {}
  // True when the console audio cannot start: the do-nothing synth takes over.
  virtual bool Fail() { return false; }
  virtual void Terminate();
  virtual void Poll();
  // The console's effect cores are held nowhere: settings are accepted and have no effect.
  virtual void SetFXMode(int core, FXMode mode) {}
  virtual FXMode GetFXMode(int core) { return 0; }
  virtual void SetFXVolume(int core, float volume) {}
  virtual float GetFXVolume(int core) { return 0.0f; }
  virtual void SetFXDelay(int core, float delay) {}
  virtual float GetFXDelay(int core) { return 0.0f; }
  virtual void SetFXFeedback(int core, float feedback) {}
  virtual float GetFXFeedback(int core) { return 0.0f; }
  virtual void SetFXChain(bool chain) {}
  virtual bool GetFXChain() { return false; }
  virtual void SetChatVoiceGain(int chan, float gain) {}
  virtual float GetChatVoiceGain(int chan) { return 1.0f; }
  // Null outside the list.
  virtual Mic* GetMic(int n);
  virtual void SetMicFX(bool on) {}
  virtual bool GetMicFX() { return false; }
  virtual void SetMicVolume(float db) {}
  virtual float GetMicVolume() { return 0.0f; }
  virtual void SuspendMics() {}
  virtual void ResumeMics() {}
  virtual int GetNumConnectedMics() { return 0; }
  virtual int GetNextAvailableMicID() { return -1; }
  virtual bool IsMicConnected(int id) { return false; }
  virtual void CaptureMic(int id) {}
  virtual void ReleaseMic(int id) {}
  virtual void ReleaseAllMics() {}
  virtual bool DidMicsChange() { return false; }
  virtual void ResetMicsChanged() {}
  // The do-nothing synth's streams keep time without sound.
  virtual Stream* NewStream(const char* name, float startMs, float bufferSecs, bool flag1, bool flag2);
  virtual Stream* NewBufStream(const void* data, int bytes, Symbol ext, float startMs);
  virtual StreamReader* NewStreamDecoder(File* file, StandardStream* stream, Symbol ext) { return nullptr; }
  // file: a memory file of 16 zero bytes; ext "fake" (no stream file exists).
  virtual void NewStreamFile(const char* name, File*& file, Symbol& ext);
  virtual void EnableLevels(bool on) {}
  // Lists the polled sounds' display names from y (a fraction of the screen height) down.
  float UpdateOverlay(RndOverlay* overlay, float y) override;
  virtual void RequirePushToTalk(bool on, int pad) {}
  virtual void SetIncomingVoiceChatVolume(float volume) {}
  // A pitch-shift send at the stage with the channels; the caller owns it.
  virtual FxSendPitchShift* CreatePitchShift(int stage, SendChannels channels);
  // Null allowed.
  virtual void DestroyPitchShift(FxSendPitchShift* send);

  void RegisterBank(ObjectDir* bank);
  void UnregisterBank(ObjectDir* bank);
  // The first bank, in registration order, whose path name holds the text.
  ObjectDir* FindBank(const char* text, bool fail);
  // The first object of that name and class in the banks, in registration order.
  template <class T>
  T* Find(const char* name) {
    for (ObjectDir* bank : mBanks) {
      if (T* t = dynamic_cast<T*>(bank->FindObject(name, false))) return t;
    }
    return nullptr;
  }
  // Plays the first Sequence of that name at 0 dB, pan 0, no transpose; nothing when none.
  void Play(const char* name);
  void SetMasterVolume(float db);
  float GetMasterVolume();
  // An effect configuration: "chain", then per core "core_0" and "core_1" with "mode", "volume",
  // "delay" and "feedback".
  void SetFX(const DataArray* fx);
  // A microphone configuration for every microphone, then "fx" and "volume".
  void SetMic(const DataArray* mic);
  int GetNumMics() const { return mNumMics; }
  void StopPlaybackAllMics();
  // Stops every polled sequence, sound effects included; force reaches those that cannot stop.
  void StopAllSfx(bool force);
  void PauseAllSfx(bool pause);
  void ToggleHud();
  // The sample memory of the directory and its subdirectories on the platform.
  int GetSampleMem(ObjectDir* dir, Platform platform);
  int GetFXOverhead();
  int GetSPUOverhead();

  const std::vector<ObjectDir*>& Banks() const { return mBanks; }
  // Read directly by the vocal guide tone; null after Terminate.
  MidiInstrumentMgr* GetMidiInstrumentMgr() const { return mMidiInstrumentMgr; }
  // Which microphone each vocal part and singing player has; read directly by gameplay, the
  // microphone screens, profiles and tutorials. Null after Terminate.
  MicClientMapper* GetMicClientMapper() const { return mMicClientMapper; }
  RndOverlay* Hud() const { return mHud; }

  // Shared faders, read directly: every stream, sound effect and instrument sits under the
  // master fader; sound effects also under the sound-effect fader, instruments the instrument one.
  Fader* mMasterFader;
  Fader* mSfxFader;
  Fader* mMidiInstrumentFader;

  // The console factory: the console synth.
  static Synth* New();
  // The sound classes' factories, by class name: the first step of Init, and what the tools
  // that make scene files of sound banks need.
  static void RegisterClasses();

 protected:
  std::vector<Mic*> mMics;

 private:
  DataNode OnPlayOrStop(DataArray* msg);
  DataNode OnFind(DataArray* msg);
  DataNode OnStopAllSfx(DataArray* msg);
  DataNode OnGetSampleMem(DataArray* msg);
  // The named microphone of a message, or null.
  Mic* MsgMic(DataArray* msg);
  // The first object of that name in the banks, any class.
  Cvn::Object* FindInBanks(const char* name);

  int mNumMics;
  MidiSynth* mMidiSynth;
  MicClientMapper* mMicClientMapper;
  MidiInstrumentMgr* mMidiInstrumentMgr;
  bool mMuted;
  std::vector<ObjectDir*> mBanks;  // not owned: each bank registers itself
  RndOverlay* mHud;
};

extern Synth* TheSynth;

// Makes TheSynth ("synth" "use_null_synth" picks the do-nothing one, as does a console synth that
// fails), starts it and applies "synth" "mic" and "synth" "fx".
void SynthInit();
// Run as a debug exit callback only.
void SynthTerminate();

// The loader of "wav" files: the whole of the platform's converted file (CacheWav).
Loader* WavFactory(const FilePath& file, LoaderPos pos);
// "dir/gen/base.ext_wii" of "dir/base.ext", in one static buffer the next call overwrites; null
// for a null or empty path.
const char* CacheWav(const char* path, CacheResourceResult& result);
