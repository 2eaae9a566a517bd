// Synth: start-up and shut-down of the audio engine, the per-frame poll, banks, play by name,
// the effect and microphone configurations, script messages and the debug overlay.
#include "audio/Synth.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/BinkClip.h"
#include "audio/BufFile.h"
#include "audio/Faders.h"
#include "audio/FxSendTypes.h"
#include "audio/MicClientMapper.h"
#include "audio/MicNull.h"
#include "audio/MidiInstrumentMgr.h"
#include "audio/MidiSynth.h"
#include "audio/Sequence.h"
#include "audio/StreamNull.h"
#include "audio/SynthEmitter.h"
#include "audio/SynthConfig.h"
#include "audio/SynthDir.h"
#include "audio/SynthPollable.h"
#include "audio/SynthSample.h"
#include "audio/Sfx.h"
#include "audio/VoggClip.h"
#include "audio/WavClip.h"
#include "audio/console/SynthWii.h"
#include "math/Color.h"
#include "math/Vec.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Tessel.h"
#include "render/Rnd.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"
#include "util/ServiceLog.h"
#include "util/String.h"

// Holds the one global synth and drives it from SynthInit, through a Poll each frame, to
// SynthTerminate. The constructor reads the microphone count and makes the MIDI and microphone
// helpers; Init then registers the classes and builds the faders and microphones from them, so
// configuration is applied only after Init. Lookups by name walk the registered banks in order,
// while stopping, pausing and the overlay walk the shared list of polled sounds. Settings the base
// class does not support end in empty virtuals, so the same start-up and script paths run with or
// without a console synth. Terminate nulls what it deletes, and most users of those pointers test
// for null.
Synth* TheSynth = nullptr;

namespace {
// The effect work area of each effect mode, in bytes.
const int kFXModeBytes[] = {128, 9920, 8000, 19496, 28640, 44512, 63168, 98368, 98368, 15360};
}  // namespace

// ---- Life ------------------------------------------------------------------------------------

Synth::Synth()
    : mMasterFader(nullptr),
      mSfxFader(nullptr),
      mMidiInstrumentFader(nullptr),
      mNumMics(0),
      mMidiSynth(nullptr),
      mMicClientMapper(nullptr),
      mMidiInstrumentMgr(nullptr),
      mMuted(false),
      mHud(nullptr) {
  SetName("synth", ObjectDir::sMainDir);
  mNumMics = RequiredSystemConfig("synth", "mics")->Int(1);
  // Init casts this count to size_t to size the microphone list, so a negative one would ask for
  // an enormous vector.
  if (mNumMics < 0) {
    TheDebug.Notify(kNoticeSynth, "%d microphones make none", mNumMics);
    mNumMics = 0;
  }
  // Made here and not in Init, so they exist even for a synth that is deleted after Fail without
  // ever being started.
  mMidiSynth = new MidiSynth;
  mMicClientMapper = new MicClientMapper;
  mMidiInstrumentMgr = new MidiInstrumentMgr;
}

// After Terminate the three helper pointers are null and these deletes do nothing, so neither path
// frees a helper twice. The banks are only forgotten, not deleted.
Synth::~Synth() {
  // A synth never started or terminated still owns them.
  delete mMidiSynth;
  delete mMicClientMapper;
  delete mMidiInstrumentMgr;
  mBanks.clear();
  // Only the current global is cleared, so destroying some other Synth object leaves the running
  // one in place.
  if (TheSynth == this) TheSynth = nullptr;
}

Synth* Synth::New() { return new SynthWii; }

void Synth::RegisterClasses() {
  REGISTER_OBJ_FACTORY(BinkClip);
  REGISTER_OBJ_FACTORY(WavClip);
  REGISTER_OBJ_FACTORY(VoggClip);
  REGISTER_OBJ_FACTORY(Fader);
  REGISTER_OBJ_FACTORY(Sfx);
  REGISTER_OBJ_FACTORY(MidiInstrument);
  REGISTER_OBJ_FACTORY(SynthDir);
  SynthSample::Init();
  Sequence::Init();
  Cvn::Object::RegisterFactory(Cvn::Object::StaticClassName(),
                               static_cast<Cvn::Object::NewObjectFunc*>(&Cvn::Object::NewObject));
  REGISTER_OBJ_FACTORY(SynthEmitter);
  REGISTER_OBJ_FACTORY(FxSendReverb);
  REGISTER_OBJ_FACTORY(FxSendDelay);
  REGISTER_OBJ_FACTORY(FxSendDistortion);
  REGISTER_OBJ_FACTORY(FxSendCompress);
  REGISTER_OBJ_FACTORY(FxSendEQ);
  REGISTER_OBJ_FACTORY(FxSendFlanger);
  REGISTER_OBJ_FACTORY(FxSendFeedback);
  REGISTER_OBJ_FACTORY(FxSendChorus);
  REGISTER_OBJ_FACTORY(FxSendPitchShift);
  REGISTER_OBJ_FACTORY(FxSendWah);
  // Then, as they come: the three clip classes.
}

// RegisterClasses has to come first: the faders below are made by class name through the factories
// it installs.
void Synth::Init() {
  RegisterClasses();
  mMasterFader = dynamic_cast<Fader*>(Cvn::Object::NewObject(Fader::StaticClassName()));
  mSfxFader = dynamic_cast<Fader*>(Cvn::Object::NewObject(Fader::StaticClassName()));
  mMidiInstrumentFader = dynamic_cast<Fader*>(Cvn::Object::NewObject(Fader::StaticClassName()));
  mMuted = RequiredSystemConfig("synth", "mute")->Int(1) != 0;
  TheLoadMgr.RegisterFactory("wav", WavFactory);
  // The list gets one slot per configured microphone and every slot a silent MicNull, so after
  // this GetMic gives null only for numbers outside 0 to mNumMics - 1.
  mMics.resize(size_t(mNumMics), nullptr);
  for (Mic*& m : mMics) m = new MicNull;
  mHud = RndOverlay::Find("synth_hud", true);
  // Makes this synth the overlay's callback, so its UpdateOverlay supplies the text; Terminate has
  // to undo this before the synth goes away.
  if (mHud) mHud->SetCallback(this);
  if (mMidiInstrumentMgr) mMidiInstrumentMgr->Init();
}

// Every pointer is nulled or its list emptied after the delete, so a second call finds nothing to
// free and the destructor can follow. mNumMics keeps its value, which is why loops over the
// microphones still test what GetMic returns.
void Synth::Terminate() {
  for (Mic* m : mMics) delete m;
  mMics.clear();
  delete mMidiSynth;
  mMidiSynth = nullptr;
  delete mMasterFader;
  delete mSfxFader;
  delete mMidiInstrumentFader;
  mMasterFader = mSfxFader = mMidiInstrumentFader = nullptr;
  delete mMicClientMapper;
  mMicClientMapper = nullptr;
  delete mMidiInstrumentMgr;
  mMidiInstrumentMgr = nullptr;
  // The renderer may have ended first, its overlays with it.
  const std::vector<RndOverlay*>& overlays = RndOverlay::Overlays();
  // The order of the tests matters: mHud is looked up by address alone and dereferenced only if
  // the overlay still exists. The last test leaves the callback alone if someone else has taken
  // the overlay since.
  if (mHud && std::find(overlays.begin(), overlays.end(), mHud) != overlays.end() && mHud->GetCallback() == this) {
    mHud->SetCallback(nullptr);
  }
  mHud = nullptr;
}

void Synth::Poll() {
  ServiceLog("Synth::Poll");
  FaderTask::PollAll();
  // Written on every poll, after the fades have moved and before the sounds are polled, so a fade
  // or SetMasterVolume cannot bring a muted synth back for longer than until the next poll.
  if (mMuted && mMasterFader) mMasterFader->SetVal(-96.0f);
  SynthPollable::PollAll();
  if (mMidiInstrumentMgr) mMidiInstrumentMgr->Poll();
  // The mapper hears of the change before the flag is reset, so each reported change is handled
  // once. The base class reports none and skips this.
  if (DidMicsChange()) {
    if (mMicClientMapper) mMicClientMapper->HandleMicsChanged();
    ResetMicsChanged();
  }
}

// No effect on this console.
void Synth::SetDolby(bool dolby, bool save) { ServiceLog("Synth::SetDolby"); }

void SynthInit() {
  ServiceLog("SynthInit");
  RequiredSystemConfig("synth");
  if (RequiredSystemConfig("synth", "use_null_synth")->Int(1) != 0) {
    TheSynth = new Synth;
  } else {
    TheSynth = Synth::New();
  }
  // Fail is asked before Init, so a failing synth is deleted unstarted and its destructor frees
  // the helpers. The delete also nulls TheSynth, and the base synth put in its place never fails.
  if (TheSynth->Fail()) {
    delete TheSynth;
    TheSynth = new Synth;
  }
  // Init must precede SetMic, which hands the configuration to the microphones Init creates.
  TheSynth->Init();
  TheSynth->SetMic(RequiredSystemConfig("synth", "mic"));
  TheSynth->SetFX(RequiredSystemConfig("synth", "fx"));
  TheDebug.AddExitCallback(SynthTerminate);
}

// The null test makes a repeated call harmless. Terminate runs before the delete because it is
// virtual: inside the base destructor a derived class's version could no longer be reached.
void SynthTerminate() {
  if (!TheSynth) return;
  // One last poll while the faders, helpers and microphones still exist.
  TheSynth->Poll();
  TheDebug.RemoveExitCallback(SynthTerminate);
  TheSynth->Terminate();
  delete TheSynth;
  TheSynth = nullptr;
}

// ---- Microphones and streams -----------------------------------------------------------------

Mic* Synth::GetMic(int n) { return n >= 0 && n < int(mMics.size()) ? mMics[size_t(n)] : nullptr; }

// Only the start time reaches the null stream; the name, buffer length and flags have no effect
// here.
Stream* Synth::NewStream(const char* name, float startMs, float bufferSecs, bool flag1, bool flag2) {
  return new StreamNull(startMs);
}

Stream* Synth::NewBufStream(const void* data, int bytes, Symbol ext, float startMs) {
  return new StreamNull(startMs);
}

void Synth::NewStreamFile(const char* name, File*& file, Symbol& ext) {
  // Static, so the bytes outlive this call for as long as the returned file may read them.
  static const char sZeros[16] = {};
  file = new BufFile(sZeros, int(sizeof(sZeros)));
  ext = "fake";
}

void Synth::StopPlaybackAllMics() {
  // Before Init and after Terminate the list is empty although mNumMics is not, hence the null
  // test.
  for (int n = 0; n < mNumMics; n++) {
    if (Mic* m = GetMic(n)) m->StopPlayback();
  }
}

void Synth::SetMic(const DataArray* mic) {
  for (int n = 0; n < mNumMics; n++) {
    if (Mic* m = GetMic(n)) m->Set(mic);
  }
  // An entry that is not found leaves its setting as it was; the other one is still applied.
  if (DataArray* a = RequiredEntry(mic, "fx", "synth mic")) SetMicFX(a->Int(1) != 0);
  if (DataArray* a = RequiredEntry(mic, "volume", "synth mic")) SetMicVolume(a->Float(1));
}

// ---- Effects -----------------------------------------------------------------------------------

FxSendPitchShift* Synth::CreatePitchShift(int stage, SendChannels channels) {
  auto* send = dynamic_cast<FxSendPitchShift*>(Cvn::Object::NewObject(FxSendPitchShift::StaticClassName()));
  // Covers both a failed creation and an object of another class, which the cast turns into null.
  if (!send) return nullptr;
  send->SetStage(stage);
  send->SetChannels(channels);
  return send;
}

void Synth::DestroyPitchShift(FxSendPitchShift* send) { delete send; }

void Synth::SetFX(const DataArray* fx) {
  if (DataArray* a = RequiredEntry(fx, "chain", "synth fx")) SetFXChain(a->Int(1) != 0);
  for (int core = 0; core < 2; core++) {
    const char* key = MakeString("core_%d", core);
    // With a null fx both cores come out as missing and are reported, one notice each, and nothing
    // is set. A single missing core does not stop the other from being configured.
    DataArray* c = fx ? fx->FindArray(Symbol(key), false) : nullptr;
    if (!c) {
      TheDebug.Notify(kNoticeSynth, "the required entry (synth fx %s) is missing", key);
      continue;
    }
    const char* where = MakeString("synth fx %s", key);
    if (DataArray* a = RequiredEntry(c, "mode", where)) SetFXMode(core, a->Int(1));
    if (DataArray* a = RequiredEntry(c, "volume", where)) SetFXVolume(core, a->Float(1));
    if (DataArray* a = RequiredEntry(c, "delay", where)) SetFXDelay(core, a->Float(1));
    if (DataArray* a = RequiredEntry(c, "feedback", where)) SetFXFeedback(core, a->Float(1));
  }
}

// The mode's work area plus a fixed 131072 bytes. Mode 4 gives 28640 + 131072 = 159712; a missing
// entry counts as mode 0 and gives 131200. The table has entries for modes 0 to 9, and any other
// mode yields the fixed part alone.
int Synth::GetFXOverhead() {
  int mode = 0;
  if (DataArray* a = RequiredEntry(SystemConfig("synth", "fx", "core_0"), "mode", "synth fx core_0")) mode = a->Int(1);
  int modes = int(sizeof(kFXModeBytes) / sizeof(kFXModeBytes[0]));
  if (mode < 0 || mode >= modes) {
    TheDebug.Notify(kNoticeSynth, "no effect mode %d; its work area counts as none", mode);
    return 131072;
  }
  return kFXModeBytes[mode] + 131072;
}

int Synth::GetSPUOverhead() {
  int buffers = 0;
  if (DataArray* a = RequiredEntry(SystemConfig("synth", "iop"), "spu_buffers", "synth iop")) buffers = a->Int(1);
  // With 4 buffers and mode 0 this is 8192 + 131200 + 20496 = 159888 bytes.
  return buffers * 2048 + GetFXOverhead() + 20496;
}

// ---- Banks and sounds ------------------------------------------------------------------------

void Synth::RegisterBank(ObjectDir* bank) {
  if (bank) mBanks.push_back(bank);
}

void Synth::UnregisterBank(ObjectDir* bank) {
  if (!bank) return;
  // Removes every occurrence, so one call is enough for a bank that was registered twice; the
  // others keep their order, which decides whose sound wins a name.
  std::erase(mBanks, bank);
}

ObjectDir* Synth::FindBank(const char* text, bool fail) {
  for (ObjectDir* bank : mBanks) {
    // A case-sensitive match anywhere in the path, so a short text may hit an earlier bank than
    // the one meant.
    if (std::strstr(bank->GetPathName(), text ? text : "")) return bank;
  }
  return nullptr;
}

// Stops at the first object of the name, whatever its class, where Find goes on to later banks
// when the class does not fit.
Cvn::Object* Synth::FindInBanks(const char* name) {
  for (ObjectDir* bank : mBanks) {
    if (Cvn::Object* o = bank->FindObject(name, false)) return o;
  }
  return nullptr;
}

void Synth::Play(const char* name) {
  if (Sequence* seq = Find<Sequence>(name)) seq->Play(0.0f, 0.0f, 0.0f);
}

void Synth::SetMasterVolume(float db) {
  // The fader is null before Init and after Terminate: setting is then ignored, and
  // GetMasterVolume answers 0.
  if (mMasterFader) mMasterFader->SetVal(db);
}

float Synth::GetMasterVolume() { return mMasterFader ? mMasterFader->mVal : 0.0f; }

namespace {
// f on every polled sound that is a T. Stopping or pausing changes no poll list, but a copy keeps
// the walk safe whatever the sounds do.
template <class T, class F>
void ForEachPolled(F f) {
  std::vector<SynthPollable*> polled(SynthPollable::sPollables.begin(), SynthPollable::sPollables.end());
  for (SynthPollable* p : polled) {
    if (T* t = dynamic_cast<T*>(p)) f(t);
  }
}
}  // namespace

void Synth::StopAllSfx(bool force) {
  ForEachPolled<Sequence>([=](Sequence* seq) { seq->Stop(force); });
}

// Sequences of other kinds have nothing to pause.
void Synth::PauseAllSfx(bool pause) {
  ForEachPolled<Sfx>([=](Sfx* sfx) { sfx->Pause(pause); });
}

// The timer restarts on hiding as well as on showing, and level metering follows the new state, so
// it runs only while the overlay is up.
void Synth::ToggleHud() {
  if (!mHud) return;
  mHud->SetShowing(!mHud->Showing());
  mHud->ShowTimer().Restart();
  EnableLevels(mHud->Showing());
}

int Synth::GetSampleMem(ObjectDir* dir, Platform platform) {
  int bytes = 0;
  if (!dir) return 0;
  for (ObjDirItr<SynthSample> s(dir, true); s; ++s) bytes += s->GetPlatformSize(platform);
  return bytes;
}

// Converts y to pixels, moves down 12 per named sound and returns the fraction reached, where the
// next text can start. On a 480-line screen y = 0.1 starts at 48; three names end at 84, returned
// as 0.175. Sounds without a name take no line, and without a renderer the position still advances
// but nothing is drawn.
float Synth::UpdateOverlay(RndOverlay* overlay, float y) {
  float height = TheRnd ? float(TheRnd->Height()) : 480.0f;
  Vector2 pos(100.0f, y * height);
  const Cvn::Color white(1, 1, 1, 1);
  for (SynthPollable* p : SynthPollable::sPollables) {
    const char* name = p->GetSoundDisplayName();
    if (!name || !*name) continue;
    if (TheRnd) TheRnd->DrawString(name, pos, white, true);
    pos.y += 12.0f;
  }
  return pos.y / height;
}

// ---- Script messages -------------------------------------------------------------------------

Mic* Synth::MsgMic(DataArray* msg) { return GetMic(msg->Int(2)); }

// Serves both messages by passing the whole message on, so the object found does its own play or
// stop. The answer is 0 whether or not there was one.
DataNode Synth::OnPlayOrStop(DataArray* msg) {
  if (Cvn::Object* o = FindInBanks(msg->Str(2))) o->Handle(msg, false);
  return DataNode(0);
}

DataNode Synth::OnFind(DataArray* msg) { return DataNode(FindInBanks(msg->Str(2))); }

DataNode Synth::OnStopAllSfx(DataArray* msg) {
  // The size is tested first because the force argument is optional; without it sequences are
  // stopped unforced.
  StopAllSfx(msg->Size() > 2 && msg->Int(2) != 0);
  return DataNode(0);
}

DataNode Synth::OnGetSampleMem(DataArray* msg) {
  return DataNode(GetSampleMem(msg->Obj<ObjectDir>(2), Platform(msg->Int(3))));
}

// Message arguments start at index 2. A microphone message with a number outside the list does
// nothing, set_headset_target is accepted without effect, and names not listed go to the
// superclass.
BEGIN_HANDLERS(Synth)
  HANDLE(play, OnPlayOrStop)
  HANDLE(stop, OnPlayOrStop)
  HANDLE_ACTION(start_mic, if (Mic* m = MsgMic(_msg)) m->Start())
  HANDLE_ACTION(stop_mic, if (Mic* m = MsgMic(_msg)) m->Stop())
  HANDLE_ACTION(stop_playback_all_mics, StopPlaybackAllMics())
  HANDLE_EXPR(num_connected_mics, GetNumConnectedMics())
  HANDLE_EXPR(did_mics_change, int(DidMicsChange()))
  HANDLE_ACTION(reset_mics_changed, ResetMicsChanged())
  HANDLE_ACTION(set_mic_volume, SetMicVolume(_msg->Float(2)))
  HANDLE_ACTION(set_fx, SetFX(_msg->Array(2)))
  HANDLE_ACTION(set_fx_vol, SetFXVolume(_msg->Int(2), _msg->Float(3)))
  HANDLE(stop_all_sfx, OnStopAllSfx)
  HANDLE_ACTION(pause_all_sfx, PauseAllSfx(_msg->Int(2) != 0))
  HANDLE_EXPR(master_vol, GetMasterVolume())
  HANDLE_ACTION(set_master_vol, SetMasterVolume(_msg->Float(2)))
  HANDLE(find, OnFind)
  HANDLE_ACTION(toggle_hud, ToggleHud())
  HANDLE(get_sample_mem, OnGetSampleMem)
  HANDLE_EXPR(spu_overhead, GetSPUOverhead())
  HANDLE_ACTION(set_headset_target, (void)0)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Synth)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- Wave files ------------------------------------------------------------------------------

Loader* WavFactory(const FilePath& file, LoaderPos pos) {
  // CacheWav needs somewhere to put its result, but only the path it returns is used here.
  CacheResourceResult result = kCacheResourceConverted;
  return new FileLoader(file, CacheWav(file.c_str(), result), pos, 0, false, true, nullptr);
}

// Null comes back in two cases that result tells apart: it stays kCacheResourceConverted for a
// null or empty path, and becomes kCacheResourceNone when the cache call returns nonzero. For
// "sfx/hit.wav" the path built is "sfx/gen/hit.wav_wii".
const char* CacheWav(const char* path, CacheResourceResult& result) {
  result = kCacheResourceConverted;
  if (!path || !*path) return nullptr;
  static char sBuf[512];
  String dir(FileGetPath(path));
  String base(FileGetBase(path));
  // Bounded by the buffer: a path longer than 511 characters is cut short but still terminated.
  std::snprintf(sBuf, sizeof(sBuf), "%s/gen/%s.%s_%s", dir.c_str(), base.c_str(), FileGetExt(path),
                PlatformSymbol(kPlatformWii).Str());
  if (TesselClientCacheResource(sBuf)) {
    result = kCacheResourceNone;
    return nullptr;
  }
  return sBuf;
}
