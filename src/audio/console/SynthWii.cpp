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
#include "audio/console/MicWii.h"
#include "audio/console/StreamReceiverWii.h"
#include "audio/console/SynthSampleWii.h"
#include "audio/console/WiiFX.h"
#include "math/Decibel.h"
#include "platform/File.h"
#include "platform/PlatformMgr.h"
#include "sdk/ai/AI.h"
#include "sdk/ax/AX.h"
#include "sdk/mix/MIX.h"
#include "sdk/sc/SC.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

// Sets up the mixer libraries, microphones and streams beneath the generic Synth, and takes them
// down again. Init and Terminate bracket the work: between them the mixer's callback drives the
// voices through FrameCallback, while Poll drives the voices' other half, the base class and the
// microphones. The microphones are owned here from construction, each starting on the driver slot
// of its own index, though it may later move to another. Pauses from the home menu and from
// scripts share one count for each entry of the voice table.
SynthWii::SynthWii() : mAXMem(nullptr), mMIXMem(nullptr), mPauseCounts{}, mMicFX(false), mNumConnectedMics(0) {
  for (int n = 0; n < GetNumMics(); n++) {
    mConsoleMics.push_back(new MicWii);
    mConsoleMics.back()->SetMicIndex(n);
  }
}

SynthWii::~SynthWii() {
  // After Terminate the list is already empty, and this deletes nothing.
  DeleteConsoleMics();
  Unregister();
}

void SynthWii::FrameCallback() { Voice::PollAll(); }

void SynthWii::Init() {
  // The table has to be clear before the callback registered below starts polling the voices in
  // it.
  Voice::ClearTable();
  Synth::Init();
  // These two come after the base class is up, so the console's factories are the ones left in
  // place.
  SynthSampleWii::Init();
  StreamReceiverWii::Init();
  {
    HeapScope heap("main");
    // AX and MIX work in these blocks for as long as they run, so Terminate frees them only after
    // both have quit.
    mAXMem = MemAlloc(kAXMemBytes, 32);
    mMIXMem = MemAlloc(kMIXMemBytes, 32);
  }
  AIInit(nullptr);
  AXInitSpecifyMem(Voice::kNumVoices, mAXMem);
  MIXInitSpecifyMem(mMIXMem);
  uint8_t mode = SCGetSoundMode();
  // With any other value, MIX keeps the mode it started with.
  if (mode == SC_SOUND_MODE_MONO || mode == SC_SOUND_MODE_STEREO || mode == SC_SOUND_MODE_SURROUND) {
    MIXSetSoundMode(mode);
  }
  AXRegisterCallback(FrameCallback);
  // The mix runs on its own thread everywhere but on the pump, and the song's streams with it.
  if (AIHostOutput() != kAIOutputPump) StandardStream::StartFeeder();
  MicWii::Init();
  TheWiiFX.Init();
  ThePlatformMgr.GetHomeMenu()->RegisterCallback(this);
  TheDiscErrorMgr.RegisterCallback(this);
}

void SynthWii::Terminate() {
  // Taken down from the users inward: the feeder and microphones stop before the driver and the
  // base class, and the callback is removed before the libraries it runs on quit.
  StandardStream::StopFeeder();
  DeleteConsoleMics();
  MicWii::Terminate();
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
  for (MicWii* m : mConsoleMics) m->Poll();
}

// ---- Microphones ------------------------------------------------------------------------------

void SynthWii::DeleteConsoleMics() {
  for (MicWii* m : mConsoleMics) delete m;
  mConsoleMics.clear();
}

Mic* SynthWii::GetMic(int n) { return ConsoleMic(n); }

MicWii* SynthWii::ConsoleMic(int n) const {
  return n >= 0 && n < int(mConsoleMics.size()) ? mConsoleMics[size_t(n)] : nullptr;
}

void SynthWii::SetMicFX(bool on) {
  mMicFX = on;
  for (MicWii* m : mConsoleMics) m->SetFX(on);
}

// A microphone's monitoring level runs from -12 (silent) to 0 (full), linear in the ratio: the
// level passed is the one whose ratio is the decibels' own.
void SynthWii::SetMicVolume(float db) {
  float ratio = std::clamp(DbToRatio(db), 0.0f, 1.0f);
  // A ratio of 0.5 is passed as -6, which MicWii::SetVolume turns back into (12 - 6) / 12 = 0.5.
  // Decibels that would give more than full volume are held at ratio 1, level 0.
  for (MicWii* m : mConsoleMics) m->SetVolume(12.0f * (ratio - 1.0f));
}

float SynthWii::GetMicVolume() { return mConsoleMics.empty() ? 0.0f : mConsoleMics.front()->GetVolume(); }

int SynthWii::GetNumConnectedMics() {
  int count = 0;
  for (int n = 0; n < int(mConsoleMics.size()); n++) {
    // Asks the driver about slot n itself, whichever slot microphone n now reads.
    if (MicWii::MicConnected(n)) count++;
  }
  mNumConnectedMics = count;
  return count;
}

int SynthWii::GetNextAvailableMicID() {
  for (int n = 0; n < int(mConsoleMics.size()); n++) {
    MicWii* m = mConsoleMics[size_t(n)];
    if (m->IsInUse()) continue;
    if (m->GetMicIndex() != -1 && IsMicConnected(n)) return n;
    // The microphone's own slot is empty, so it is moved to a slot no other microphone reads, if
    // one is connected, and tested again. The id returned is not reserved: it can be given out
    // again until CaptureMic marks it.
    m->SetNextPossibleMicIndex();
    if (m->GetMicIndex() != -1 && IsMicConnected(n)) return n;
  }
  return -1;
}

bool SynthWii::IsMicConnected(int id) {
  MicWii* m = ConsoleMic(id);
  return m && m->GetType() != 0;
}

void SynthWii::CaptureMic(int id) {
  if (MicWii* m = ConsoleMic(id)) m->MarkAsInUse(true);
}

void SynthWii::ReleaseMic(int id) {
  if (MicWii* m = ConsoleMic(id)) m->MarkAsInUse(false);
}

void SynthWii::ReleaseAllMics() {
  for (MicWii* m : mConsoleMics) m->MarkAsInUse(false);
}

bool SynthWii::DidMicsChange() {
  for (MicWii* m : mConsoleMics) {
    // The flag stays set until ResetMicsChanged, so asking twice gives the same answer.
    if (m->Changed()) return true;
  }
  return false;
}

void SynthWii::ResetMicsChanged() {
  for (MicWii* m : mConsoleMics) m->ResetChanged();
}

void SynthWii::AssignUSBMic(int mic, int pad) {
  MicWii* m = ConsoleMic(mic);
  if (!m) return;
  for (MicWii* other : mConsoleMics) {
    // A pad belongs to one microphone at most, so its former holder, which may be this same one,
    // loses it before the new assignment.
    if (other->GetPad() == pad) other->SetPad(-1);
  }
  m->SetPad(pad);
  m->SetChangeNotify(true);
}

// ---- Streams --------------------------------------------------------------------------------

void SynthWii::NewStreamFile(const char* name, File*& file, Symbol& ext) {
  static const char* const kKinds[] = {"bik", "wav"};
  for (const char* kind : kKinds) {
    // For "song" this tries song.bik, then song.wav; the first that opens wins, and only when
    // neither does is the base class asked.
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
  // This kind yields no stream at all, so callers must be ready for null; a file that merely
  // failed to open gets a StreamNull instead.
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
        // Pauses nest: a voice already paused or not playing is only counted. Two pauses on a
        // playing voice pause it, then count 1; the first resume brings the count to 0 and the
        // second lets it play. A voice paused beforehand counts 1 and is still paused after the
        // matching resume, so each pause needs exactly one resume.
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
  // Tests the flag as HomeMenuOpen does; if the two differed, the pause counts would no longer
  // balance.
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
