// SynthWii: start-up and shut-down of the console audio, the frame callback, the stream files,
// the nested pause of every voice, and the console's script messages.
#include "audio/console/SynthWii.h"

#include <algorithm>

#include "audio/BinkReader.h"
#include "audio/BufFile.h"
#include "audio/StandardStream.h"
#include "audio/StreamNull.h"
#include "audio/WavReader.h"
#include "audio/console/HeapScope.h"
#include "audio/console/StreamReceiverWii.h"
#include "audio/console/SynthSampleWii.h"
#include "audio/console/WiiFX.h"
#include "platform/File.h"
#include "platform/PlatformMgr.h"
#include "sdk/ai/AI.h"
#include "sdk/ax/AX.h"
#include "sdk/mix/MIX.h"
#include "sdk/sc/SC.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

SynthWii::SynthWii() : mAXMem(nullptr), mMIXMem(nullptr), mPauseCounts{} {}

SynthWii::~SynthWii() { Unregister(); }

void SynthWii::FrameCallback() { Voice::PollAll(); }

void SynthWii::Init() {
  Voice::ClearTable();
  Synth::Init();
  SynthSampleWii::Init();
  StreamReceiverWii::Init();
  {
    HeapScope heap("main");
    mAXMem = MemAlloc(kAXMemBytes, 32);
    mMIXMem = MemAlloc(kMIXMemBytes, 32);
  }
  AIInit(nullptr);
  AXInitSpecifyMem(Voice::kNumVoices, mAXMem);
  MIXInitSpecifyMem(mMIXMem);
  uint8_t mode = SCGetSoundMode();
  if (mode == SC_SOUND_MODE_MONO || mode == SC_SOUND_MODE_STEREO || mode == SC_SOUND_MODE_SURROUND) {
    MIXSetSoundMode(mode);
  }
  AXRegisterCallback(FrameCallback);
  // The console microphones' Init joins here.
  TheWiiFX.Init();
  ThePlatformMgr.GetHomeMenu()->RegisterCallback(this);
  TheDiscErrorMgr.RegisterCallback(this);
}

void SynthWii::Terminate() {
  Synth::Terminate();
  AXRegisterCallback(nullptr);
  MIXQuit();
  AXQuit();
  MemFree(mAXMem);
  MemFree(mMIXMem);
  mAXMem = mMIXMem = nullptr;
  AIReset();
  Unregister();
}

void SynthWii::Unregister() {
  ThePlatformMgr.GetHomeMenu()->UnregisterCallback(this);
  TheDiscErrorMgr.UnregisterCallback(this);
}

void SynthWii::Poll() {
  Voice::SynthPollAll();
  Synth::Poll();
}

// ---- Streams --------------------------------------------------------------------------------

void SynthWii::NewStreamFile(const char* name, File*& file, Symbol& ext) {
  static const char* const kKinds[] = {"bik", "wav"};
  for (const char* kind : kKinds) {
    file = NewFile(MakeString("%s.%s", name, kind), kFileRead);
    if (file) {
      ext = kind;
      return;
    }
  }
  Synth::NewStreamFile(name, file, ext);
}

Stream* SynthWii::NewStream(const char* name, float startMs, float bufferSecs, bool flag1, bool flag2) {
  File* file = nullptr;
  Symbol ext("");
  NewStreamFile(name, file, ext);
  if (ext == Symbol("fake")) {
    delete file;
    return nullptr;
  }
  if (file) return new StandardStream(file, startMs, bufferSecs, ext, flag2);
  return new StreamNull(startMs);
}

Stream* SynthWii::NewBufStream(const void* data, int bytes, Symbol ext, float startMs) {
  return new StandardStream(new BufFile(data, bytes), startMs, 0.0f, ext, false);
}

StreamReader* SynthWii::NewStreamDecoder(File* file, StandardStream* stream, Symbol ext) {
  if (ext == Symbol("bik")) return new BinkReader(file, stream);
  if (ext == Symbol("wav")) return new WavReader(file, true, stream);
  return nullptr;
}

// ---- Pauses -----------------------------------------------------------------------------------

void SynthWii::PauseVoices(bool pause) {
  for (int i = 0; i < Voice::kNumVoices; i++) {
    Voice* v = Voice::InTable(i);
    if (!v) continue;
    if (pause) {
      if (v->IsPlaying() && !v->IsPaused()) {
        v->Pause(true);
      } else {
        mPauseCounts[i]++;
      }
    } else if (mPauseCounts[i] > 0) {
      mPauseCounts[i]--;
    } else {
      v->Pause(false);
    }
  }
}

void SynthWii::HomeMenuOpen(bool flag) {
  if (!flag) PauseVoices(true);
}

void SynthWii::HomeMenuClose(bool flag) {
  if (!flag) PauseVoices(false);
}

// ---- Script messages ----------------------------------------------------------------------------

BEGIN_HANDLERS(SynthWii)
  HANDLE_ACTION(debug, (void)0)
  HANDLE_ACTION(home_pause_voices, HomePauseVoices(_msg->Int(2) != 0))
  HANDLE_ACTION(keyboard_pause_voices, KeyboardPauseVoices(_msg->Int(2) != 0))
  HANDLE_SUPERCLASS(Synth)
END_HANDLERS

BEGIN_PROPSYNCS(SynthWii)
  SYNC_SUPERCLASS(Synth)
END_PROPSYNCS
