// TqCrowdAudio: beds, stingers, transitions, claps, deploys, bank crossfades, the song's events
// and the stored form.
#include "bandobjects/TqCrowdAudio.h"

#include <cmath>

#include "audio/BinkClip.h"
#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "audio/WavClip.h"
#include "bandobjects/TqDirector.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "util/BinStream.h"

// The first object constructed claims this pointer and the script variable, and its destructor
// releases both. Later objects leave them alone.
TqCrowdAudio* TheTqCrowdAudio = nullptr;

namespace {
const int32_t kCrowdAudioRev = 5;
// The level a silent fader stands at.
const float kCrowdSilentDb = -96.0f;
// Later than any song time, so the comparison in Poll stays false until SetExcitement schedules a
// bed.
const float kCrowdNever = 1e30f;

// The transition into each level, rising to it and falling (or staying) to it.
const char* const kCrowdRising[TqCrowdAudio::kNumExcitementLevels] = {
    "crowd_upto_poor", "crowd_upto_poor", "crowd_upto_norm", "crowd_upto_good", "crowd_upto_peak"};
// The last entry is used when the peak is set again while already at the peak. In the rising
// table, the first entry is reached from the level -1 that OnMusicStart sets.
const char* const kCrowdFalling[TqCrowdAudio::kNumExcitementLevels] = {
    "crowd_dnto_danger", "crowd_dnto_poor", "crowd_dnto_norm", "crowd_dnto_good", "crowd_dnto_good"};

Symbol CrowdSym(const char* text) { return Symbol(text); }

// The variable is looked up once and the node kept for later calls.
DataNode* CrowdVar() {
  static DataNode* sVar = DataVariable(Symbol("tqcrowdaudio"));
  return sVar;
}

// The sound named by a stream entry (label, sound name, (pan0 pan1)), or null with a notice for a
// malformed one.
const char* CrowdEntrySound(const TqCrowdAudio* crowd, DataArray* entry) {
  if (!entry) return nullptr;
  const char* name = entry->Size() > 1 ? entry->Evaluate(1).TextOrNull() : nullptr;
  if (!name) {
    TheDebug.Notify(kNoticeWorld, "%s: stream entry %s names no sound", Cvn::PathName(crowd),
                    entry->Size() > 0 && entry->Evaluate(0).TextOrNull() ? entry->Evaluate(0).TextOrNull() : "?");
  }
  return name;
}

// Pans the two channels from the entry's pan pair, when it has one.
template <class C>
void CrowdApplyPans(C* clip, DataArray* entry) {
  // Without a pan pair the clip keeps the pans it has.
  if (entry->Size() < 3 || entry->Evaluate(2).Type() != kDataArray) return;
  DataArray* pans = entry->Evaluate(2).LiteralArray();
  // Entries past the second are ignored, and one that is not a number leaves its channel
  // unchanged.
  for (int ch = 0; ch < 2 && ch < pans->Size(); ch++) {
    const DataNode& n = pans->Evaluate(ch);
    if (n.Type() == kDataInt || n.Type() == kDataFloat) clip->SetPan(ch, n.LiteralFloat());
  }
}

// A venue other than "none" and "dreamscape".
bool CrowdVenueIsHistorical() { return TheTqDirector && TheTqDirector->IsHistorical(); }

// A beat number truncated towards zero, held inside the int range.
int CrowdTruncBeat(float beat) {
  // The comparisons are negated so that a NaN enters this branch and gives 0. The limit is the
  // largest float below 2 to the power 31, where floats are 128 apart, so the cast at the end
  // cannot overflow.
  if (!(beat > -2147483520.0f)) return beat < 0 ? -2147483647 - 1 : 0;
  if (!(beat < 2147483520.0f)) return 2147483647;
  return int(beat);
}
}  // namespace

// The two crossfade faders start as null and are made by SetBank when first needed, so code that
// uses them must allow for null. The other six exist for the object's whole life.
TqCrowdAudio::TqCrowdAudio()
    : mCurrentBed(this),
      mPreviousBed(this),
      mFadingBed(this),
      mCurrentStinger(this),
      mPreviousStinger(this),
      mVolumeFader(new Fader),
      mVenueFader(new Fader),
      mLoadingFader(new Fader),
      mDeployFader(new Fader),
      mRealisticFader(new Fader),
      mCloseupFader(new Fader),
      mCrossfadeIn(nullptr),
      mCrossfadeOut(nullptr),
      mWantOutroDuck(false),
      mResultsDuck(0.0f),
      mResultsFadeMs(1000.0f),
      mFadeInFromLoadingMs(1000.0f),
      mVenueChangeFadeMs(1000.0f),
      mExcitement(kExcitementPoor),
      mNextBedTime(kCrowdNever),
      mIntro(nullptr),
      mVenueIntro(nullptr),
      mLevels(nullptr),
      mVenueOutro(nullptr),
      mState(kStateIdle),
      mCrowdVolume(0.0f),
      mCamShotVolume(0.0f),
      mClapEarlyMs(0.0f),
      mEnabled(true),
      mCrowdReacts(true),
      mLastClapBeat(0),
      mClapsOn(false),
      mBank(this),
      mCrossfadeMs(1000.0f),
      mPaused(false),
      mPlayVenueIntro(false),
      mPlayVenueOutro(false),
      mDeployCount(0),
      mLastBoostMs(-1.0f),
      mRealisticMode(false),
      mWon(false),
      mNeedsIntro(true),
      mCloseupFadeMs(1000.0f) {
  mLoadingFader->SetMode(Fader::kInvExp);
  if (!TheTqCrowdAudio) {
    TheTqCrowdAudio = this;
    *CrowdVar() = DataNode(static_cast<Cvn::Object*>(this));
  }
}

// Beds and stingers are stopped before the faders they play through are deleted.
TqCrowdAudio::~TqCrowdAudio() {
  if (TheTqCrowdAudio == this) {
    TheTqCrowdAudio = nullptr;
    *CrowdVar() = DataNode(0);
  }
  StopAllVoggs();
  delete mVolumeFader;
  delete mVenueFader;
  delete mLoadingFader;
  delete mDeployFader;
  delete mRealisticFader;
  delete mCloseupFader;
  delete mCrossfadeIn;
  delete mCrossfadeOut;
}

void TqCrowdAudio::Init() { REGISTER_OBJ_FACTORY(TqCrowdAudio); }

void TqCrowdAudio::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

// Everything is reset before the new definition is read, so a key it lacks falls back to the
// default instead of keeping the previous type's value. The volume is updated last because
// crowd_volume may have changed.
void TqCrowdAudio::SetTypeDef(DataArray* def) {
  Cvn::Object::SetTypeDef(def);
  mIntro = mVenueIntro = mLevels = mVenueOutro = nullptr;
  mClapEarlyMs = mCrowdVolume = mResultsDuck = 0.0f;
  mResultsFadeMs = mVenueChangeFadeMs = mCloseupFadeMs = mCrossfadeMs = mFadeInFromLoadingMs = 1000.0f;
  if (DataArray* d = TypeDef()) {
    d->FindData(CrowdSym("clap_early_amount_ms"), mClapEarlyMs, false);
    d->FindData(CrowdSym("crowd_volume"), mCrowdVolume, false);
    d->FindData(CrowdSym("results_duck"), mResultsDuck, false);
    d->FindData(CrowdSym("results_fade_ms"), mResultsFadeMs, false);
    d->FindData(CrowdSym("venue_change_fade_ms"), mVenueChangeFadeMs, false);
    d->FindData(CrowdSym("closeup_fade_ms"), mCloseupFadeMs, false);
    d->FindData(CrowdSym("crossfade_ms"), mCrossfadeMs, false);
    d->FindData(CrowdSym("fade_in_from_loading_ms"), mFadeInFromLoadingMs, false);
    if (DataArray* streams = d->FindArray(CrowdSym("streams"), false)) {
      mIntro = streams->FindArray(CrowdSym("intro"), false);
      mLevels = streams->FindArray(CrowdSym("levels"), false);
      mVenueIntro = streams->FindArray(CrowdSym("venue_intro"), false);
      mVenueOutro = streams->FindArray(CrowdSym("venue_outro"), false);
    }
  }
  UpdateVolume();
}

template <class T>
T* TqCrowdAudio::FindInBank(const char* name) const {
  // Null covers a missing bank, an empty name, an unknown name and an object of another class.
  // PlayLoop relies on the last case to tell a clip from a sequence.
  if (!mBank || !name || !*name) return nullptr;
  return dynamic_cast<T*>(mBank->FindObject(name, false));
}

bool TqCrowdAudio::CrowdBank() const { return mBank && mBank->Type() == CrowdSym("crowd_audio_bank"); }

// Falls back to 0 for a missing bank, a missing property or a value that is not a number; only the
// last gives a notice. PerformDeployFade reads 0 as having no deploy fade.
float TqCrowdAudio::BankFloat(const char* key) const {
  if (!mBank) return 0.0f;
  const DataNode* n = mBank->Property(Symbol(key), false);
  if (!n) return 0.0f;
  const DataNode& v = n->Evaluate();
  if (v.Type() != kDataInt && v.Type() != kDataFloat) {
    TheDebug.Notify(kNoticeWorld, "%s: bank property %s is not a number", Cvn::PathName(mBank), key);
    return 0.0f;
  }
  return v.LiteralFloat();
}

// Only a nonzero integer counts as yes; an answer of any other type is a no.
bool TqCrowdAudio::AskType(Symbol handler) {
  Message msg(handler);
  DataNode r = HandleType(msg);
  return r.Type() == kDataInt && r.LiteralInt() != 0;
}

// Element 0 of the array is not a level, so level n is element n + 1: level 4 needs an array of at
// least six elements. A level outside the array gives null, which PlayLoop treats as nothing to
// play.
DataArray* TqCrowdAudio::LevelEntry(int level) const {
  if (!mLevels || level < 0 || level + 1 >= mLevels->Size()) return nullptr;
  const DataNode& n = mLevels->Evaluate(level + 1);
  return n.Type() == kDataArray ? n.LiteralArray() : nullptr;
}

// The three volumes are decibels and so add up: -3, -6 and 0 give -9. A script variable that is
// not a number counts as 0. A change to it is heard at the next call, not at once.
void TqCrowdAudio::UpdateVolume() {
  const DataNode& v = DataVariable(CrowdSym("crowd_audio.volume"))->Evaluate();
  const float user = v.Type() == kDataInt || v.Type() == kDataFloat ? v.LiteralFloat() : 0.0f;
  mVolumeFader->SetVal(mCrowdVolume + mCamShotVolume + user);
}

void TqCrowdAudio::SetEnabled(bool on) {
  MsgSource* source = dynamic_cast<MsgSource*>(Dir());
  // Removing the sink before adding it keeps a repeated enable from registering this object twice.
  if (source) source->RemoveSink(this);
  mEnabled = on;
  if (on) {
    if (source) source->AddSink(this);
    // While playing, this sounds the level's transition again and schedules its bed; in other
    // states it merely stores the level.
    SetExcitement(mExcitement);
  }
}

// Outside the playing state the level is just stored, and OnMusicStart applies it. While playing,
// the transition sounds at once and Poll starts the level's bed a second later on the audio clock.
void TqCrowdAudio::SetExcitement(int level) {
  if (level < kExcitementDanger || level > kExcitementPeak) {
    const int held = level < kExcitementDanger ? int(kExcitementDanger) : int(kExcitementPeak);
    TheDebug.Notify(kNoticeWorld, "%s: excitement %d is outside 0 to 4; %d is used", Cvn::PathName(this), level, held);
    level = held;
  }
  if (mState != kStatePlaying) {
    mExcitement = level;
    return;
  }
  // The old level must still be in mExcitement here. From 2 to 3 plays "crowd_upto_good", while
  // from 2 to 2 takes the falling table and plays "crowd_dnto_norm".
  PlaySequence(level > mExcitement ? kCrowdRising[level] : kCrowdFalling[level], true);
  mExcitement = level;
  mNextBedTime = TheTaskMgr.Seconds(TaskMgr::kTimeRefAudio) + 1.0f;
}

void TqCrowdAudio::Poll() {
  if (!mEnabled) return;
  const float seconds = TheTaskMgr.Seconds(TaskMgr::kTimeRefAudio);
  if (seconds > mNextBedTime) PlayExcitementLoop();
  // The old bed sounds on until the new one is streaming, which avoids a gap between them.
  if (mCurrentBed && mCurrentBed->IsStreaming() && mPreviousBed) {
    mPreviousBed->Stop();
    mPreviousBed = nullptr;
  }
  // The comparison is exact, so a fade out must aim at kCrowdSilentDb itself or the old bank's bed
  // would never be stopped.
  if (mFadingBed && mCrossfadeOut && mCrossfadeOut->mVal == kCrowdSilentDb) {
    mFadingBed->Stop();
    mFadingBed = nullptr;
  }
  MaybeClap(seconds * 1000.0f);
}

void TqCrowdAudio::PlayExcitementLoop() {
  // Cleared first, so one scheduled time starts the bed once and not in each later poll.
  mNextBedTime = kCrowdNever;
  PlayLoop(LevelEntry(mExcitement), false);
}

// SetBank swaps the two crossfade faders, so a clip played earlier may still carry the one that
// now fades out. It is removed here, or the new bed would fade away with the old bank.
void TqCrowdAudio::AddBedFaders(WavClip* clip) {
  for (Fader* f : {mVolumeFader, mLoadingFader, mVenueFader, mDeployFader, mRealisticFader, mCrossfadeIn}) {
    if (f) clip->AddFader(f);
  }
  if (mCrossfadeOut) clip->RemoveFader(mCrossfadeOut);
}

// Follows the same rule as AddBedFaders for a sequence's group. The deploy fader is optional, so
// that the boost OnDeploy plays is not itself raised by the deploy fade.
void TqCrowdAudio::AddSequenceFaders(FaderGroup& group, bool withDeploy) {
  if (withDeploy) group.Add(mDeployFader);
  for (Fader* f : {mVolumeFader, mLoadingFader, mVenueFader, mRealisticFader, mCrossfadeIn}) {
    if (f) group.Add(f);
  }
  if (mCrossfadeOut) group.Remove(mCrossfadeOut);
}

// Returns true only if the entry names a clip of the bank, which is then the current bed. A
// sequence bed is started too but returns false, and SetBank uses that difference to decide what
// to fade out.
bool TqCrowdAudio::PlayLoop(DataArray* entry, bool force) {
  const char* name = CrowdEntrySound(this, entry);
  if (!name) return false;
  WavClip* clip = FindInBank<WavClip>(name);
  if (!clip) {
    // The level's bed is a sequence of the bank.
    if (!mCurrentBedSeq.empty()) {
      Sequence* old = FindInBank<Sequence>(mCurrentBedSeq.c_str());
      if (old && mState == kStatePlaying) {
        old->Stop(false);
        mCurrentBedSeq.clear();
      }
    }
    PlaySequence(name, true);
    // The name is kept so that a later bed or OnOutro can find the sequence again.
    mCurrentBedSeq = name;
    return false;
  }
  bool isNew = false;
  if (clip == mCurrentBed) {
  } else if (clip == mPreviousBed) {
    // The wanted bed is the one being replaced and still sounds, so the newer one is stopped and
    // this one takes its place without a restart.
    if (mCurrentBed) mCurrentBed->Stop();
    mCurrentBed = mPreviousBed.Ptr();
    mPreviousBed = nullptr;
  } else {
    isNew = true;
  }
  if (!isNew && !force) return true;
  // At most two beds are held. If A is being replaced by B and C is asked for before B streams, B
  // is stopped, A stays as the previous bed and C becomes the current one.
  if (mPreviousBed) {
    if (mCurrentBed) mCurrentBed->Stop();
  } else if (mCurrentBed && mCurrentBed != clip) {
    mPreviousBed = mCurrentBed.Ptr();
  }
  mCurrentBed = clip;
  CrowdApplyPans(clip, entry);
  // Pans and faders are set before Play, so the bed starts at the right level.
  AddBedFaders(clip);
  clip->Play();
  return true;
}

// Handles stingers much as PlayLoop handles beds, but goes through just the venue, deploy and
// crossfade-in faders. True means the stinger is current, whether or not this call started it;
// OnWin uses this to decide if it must raise the level.
bool TqCrowdAudio::PlayLoopBink(DataArray* entry, bool force) {
  BinkClip* clip = FindInBank<BinkClip>(CrowdEntrySound(this, entry));
  if (!clip) return false;
  // A replaced stinger is never stopped: it plays to its end.
  bool isNew = false;
  if (clip == mCurrentStinger) {
  } else if (clip == mPreviousStinger) {
    mCurrentStinger = mPreviousStinger.Ptr();
    mPreviousStinger = nullptr;
  } else {
    isNew = true;
  }
  if (!isNew && !force) return true;
  if (mCurrentStinger && mCurrentStinger != clip) mPreviousStinger = mCurrentStinger.Ptr();
  mCurrentStinger = clip;
  UpdateVolume();
  CrowdApplyPans(clip, entry);
  for (Fader* f : {mVenueFader, mDeployFader, mCrossfadeIn}) {
    if (f) clip->AddFader(f);
  }
  clip->Play();
  return true;
}

// A name the bank lacks is passed over silently. Faders are attached at each play because the
// crossfade pair may have changed places since the last one.
void TqCrowdAudio::PlaySequence(const char* name, bool withDeploy) {
  Sequence* seq = FindInBank<Sequence>(name);
  if (!seq) return;
  AddSequenceFaders(seq->Faders(), withDeploy);
  seq->Play(0.0f, 0.0f, 0.0f);
}

void TqCrowdAudio::PlayCloseupAudio() {
  static const char* const kCue = "crowd_closeup.cue";
  if (Sequence* seq = FindInBank<Sequence>(kCue)) {
    seq->Stop(false);
    seq->Faders().Add(mCloseupFader);
  }
  // StopCloseupAudio leaves this fader at silence, so it must be raised again or the next cue
  // could not be heard.
  mCloseupFader->SetVal(0.0f);
  PlaySequence(kCue, true);
}

// The cue is faded but not stopped; the next PlayCloseupAudio stops it before starting it again.
void TqCrowdAudio::StopCloseupAudio() { mCloseupFader->DoFade(kCrowdSilentDb, mCloseupFadeMs); }

void TqCrowdAudio::MaybeClap(float songMs) {
  if (mState == kStateEnded) return;
  // The early amount moves the clap ahead of the beat to cover its delay: at 120 beats per minute
  // with 50 ms, song time 9980 reads as 10030, which is beat 20, due at 10000.
  const int beat = CrowdTruncBeat(MsToBeat(songMs + mClapEarlyMs));
  if (beat == mLastClapBeat) return;
  // The beat is noted before the other conditions are tested, so switching claps on in the middle
  // of a beat waits for the next one.
  mLastClapBeat = beat;
  if (!mCrowdReacts || !mClapsOn || mExcitement != kExcitementPeak || !TheSynth) return;
  if (Sequence* claps = TheSynth->Find<Sequence>("claps")) claps->Play(0.0f, 0.0f, 0.0f);
}

// Pausing stops the previous bed and stinger for good, while the current ones and the fading bed
// are held and go on later. Repeated calls and calls after the end change nothing.
void TqCrowdAudio::SetPaused(bool paused) {
  if (paused == mPaused || mState == kStateEnded) return;
  mPaused = paused;
  if (paused && mPreviousBed) {
    mPreviousBed->Stop();
    mPreviousBed = nullptr;
  }
  if (mCurrentBed) mCurrentBed->Pause(paused);
  if (mFadingBed) {
    mFadingBed->Pause(paused);
    if (paused) {
      if (mCrossfadeIn) mCrossfadeIn->CancelFade();
      if (mCrossfadeOut) mCrossfadeOut->CancelFade();
    } else {
      // The fades were cancelled by the pause, so they are started again with the full crossfade
      // time.
      if (mCrossfadeIn) mCrossfadeIn->DoFade(0.0f, mCrossfadeMs);
      if (mCrossfadeOut) mCrossfadeOut->DoFade(kCrowdSilentDb, mCrossfadeMs);
    }
  }
  if (paused && mPreviousStinger) {
    mPreviousStinger->Stop();
    mPreviousStinger = nullptr;
  }
  if (mCurrentStinger) mCurrentStinger->Pause(paused);
  if (paused) {
    mDeployFader->CancelFade();
  } else {
    // The target comes from the deploy count, so deploys that began or ended during the pause are
    // taken into account.
    PerformDeployFade(mDeployCount > 0);
    UpdateVolume();
  }
}

// mCrossfadeIn must exist by now; SetBank makes sure of it. The outgoing fader is null at the
// first bank, when there is nothing to fade out.
void TqCrowdAudio::StartCrossfades() {
  mCrossfadeIn->SetMode(Fader::kInvExp);
  mCrossfadeIn->DoFade(0.0f, mCrossfadeMs);
  if (mCrossfadeOut) {
    mCrossfadeOut->SetMode(Fader::kExp);
    mCrossfadeOut->DoFade(kCrowdSilentDb, mCrossfadeMs);
  }
}

// Changes the bank and, while playing, crossfades from the old bank's bed to the new one's. An
// unknown name gives a null bank, and the old bed then fades out with no successor.
void TqCrowdAudio::SetBank(const char* name) {
  ObjectDir* bank = TheSynth ? TheSynth->FindBank(name ? name : "", false) : nullptr;
  if (bank == mBank) return;
  mBank = bank;
  // The boost is a property of the bank, so it is read again from the new one.
  SetRealisticMode(mRealisticMode);
  // The first change makes one fader. The second turns it into the outgoing fader and adds a
  // silent incoming one. From the third on, the two trade places, so sounds of the old bank stay
  // on the fader that now falls.
  if (!mCrossfadeIn) {
    mCrossfadeIn = new Fader;
  } else if (!mCrossfadeOut) {
    mCrossfadeOut = mCrossfadeIn;
    mCrossfadeIn = new Fader;
    mCrossfadeIn->SetVal(kCrowdSilentDb);
  } else {
    Fader* f = mCrossfadeIn;
    mCrossfadeIn = mCrossfadeOut;
    mCrossfadeOut = f;
  }
  StartCrossfades();
  if (mState != kStatePlaying) return;
  // Only one bed can fade at a time, so one left from an earlier change is cut off.
  if (mFadingBed) {
    mFadingBed->Stop();
    mFadingBed = nullptr;
  }
  mNextBedTime = kCrowdNever;
  if (PlayLoop(LevelEntry(mExcitement), false)) {
    // PlayLoop has moved the old bank's bed into mPreviousBed, and it is handed over from there.
    mFadingBed = mPreviousBed.Ptr();
  } else {
    // The new bank gave no clip. If two old beds are held, the earlier one fades and the later one
    // stops; otherwise the current one fades.
    if (mPreviousBed) {
      mFadingBed = mPreviousBed.Ptr();
      if (mCurrentBed) mCurrentBed->Stop();
    } else {
      mFadingBed = mCurrentBed.Ptr();
    }
    mCurrentBed = nullptr;
  }
  // Cleared so that Poll does not stop the fading bed as soon as the new one is streaming.
  mPreviousBed = nullptr;
}

void TqCrowdAudio::SetCamShotVolume(float db) {
  mCamShotVolume = db;
  UpdateVolume();
}

// Switching off, or having no bank, removes the boost. With a bank of another type the fader keeps
// its value.
void TqCrowdAudio::SetRealisticMode(bool on) {
  mRealisticMode = on;
  if (!on || !mBank) {
    mRealisticFader->SetVal(0.0f);
  } else if (CrowdBank()) {
    mRealisticFader->SetVal(BankFloat("realistic_mode_boost"));
  }
}

void TqCrowdAudio::FadeInFromLoading() {
  // Set to silence first, so the fade covers the whole range whatever level the fader had.
  mLoadingFader->SetVal(kCrowdSilentDb);
  mLoadingFader->DoFade(0.0f, mFadeInFromLoadingMs);
}

// Deploys can overlap, so they are counted: the first raises the level, the last to end lowers it,
// and an end without a start is ignored.
void TqCrowdAudio::OnDeploy(bool on) {
  if (on) {
    if (++mDeployCount == 1) PerformDeployFade(true);
    const float timeout = CrowdBank() ? BankFloat("deploy_boost_timeout") : 0.0f;
    const float now = mTimer.SplitMs();
    // The value -1 means no boost has sounded since Enter. With a timeout of 5000 and the last
    // boost at 2000, a deploy at 6000 is silent and one at 7000 plays it.
    if (mLastBoostMs == -1.0f || now >= mLastBoostMs + timeout) {
      PlaySequence("crowd_boost", false);
      mLastBoostMs = now;
    }
  } else if (mDeployCount > 0) {
    if (--mDeployCount == 0) PerformDeployFade(false);
  }
}

void TqCrowdAudio::PerformDeployFade(bool up) {
  if (!CrowdBank()) return;
  const float modifier = BankFloat("deploy_volume_modifier");
  // This also protects the division below.
  if (modifier == 0.0f) return;
  const float target = up ? modifier : 0.0f;
  float ms = BankFloat(up ? "deploy_ramp_up_time" : "deploy_ramp_down_time");
  // The ramp time shrinks with the distance left: with a modifier of 6 and the fader at 3, going
  // up takes half the ramp time, so a reversed fade keeps its speed.
  ms *= std::fabs((target - mDeployFader->mVal) / modifier);
  // A fade already heading for this target is not started again.
  if (mDeployFader->GetTargetDb() == target) return;
  if (ms > 0.0f) {
    mDeployFader->DoFade(target, ms);
  } else {
    mDeployFader->SetVal(target);
  }
}

void TqCrowdAudio::StopAllVoggs() {
  for (ObjPtr<WavClip>* bed : {&mCurrentBed, &mPreviousBed, &mFadingBed}) {
    if (*bed) (*bed)->Stop();
    *bed = nullptr;
  }
  for (ObjPtr<BinkClip>* stinger : {&mCurrentStinger, &mPreviousStinger}) {
    if (*stinger) (*stinger)->Stop();
    *stinger = nullptr;
  }
}

// The venue intro goes before the ordinary one and is used once per request. The state and the
// fades back to full level apply even if neither is played.
void TqCrowdAudio::OnIntro() {
  if (mNeedsIntro || mPlayVenueIntro) {
    if (mPlayVenueIntro) {
      PlayLoopBink(mVenueIntro, true);
    } else {
      PlayLoop(mIntro, false);
    }
    mPlayVenueIntro = false;
  }
  mState = kStateIntro;
  mNeedsIntro = false;
  mVenueFader->DoFade(0.0f, 1000.0f);
  mDeployFader->DoFade(0.0f, 1000.0f);
}

void TqCrowdAudio::OnMusicStart() {
  if (mState == kStateEnded) return;
  StopAllVoggs();
  mState = kStatePlaying;
  const int level = mExcitement;
  // With -1 as the old level, any level counts as rising, so the song opens with an upward
  // transition even at level 0.
  mExcitement = -1;
  SetExcitement(level);
}

void TqCrowdAudio::OnWin() {
  bool outro = false;
  if (mPlayVenueOutro) {
    outro = PlayLoopBink(mVenueOutro, false);
    mPlayVenueOutro = false;
  }
  // This must come before the state changes, since SetExcitement plays transitions only in the
  // playing state. Poll still starts the scheduled bed after the win.
  if (!outro && mExcitement < kExcitementNormal) SetExcitement(kExcitementNormal);
  mState = kStateWon;
  mWon = true;
}

void TqCrowdAudio::OnLose() {
  mState = kStateEnded;
  mWantOutroDuck = true;
}

void TqCrowdAudio::OnOutro() {
  // The type is asked only after a win. If the venue is about to change, the crowd fades to
  // silence; otherwise it is lowered to the results level, provided that a duck is wanted.
  const bool venueChange = mWon && AskType(CrowdSym("venue_change_imminent"));
  if (venueChange) {
    mVenueFader->DoFade(kCrowdSilentDb, mVenueChangeFadeMs);
    if (CrowdVenueIsHistorical()) {
      Sequence* seq = mCurrentBedSeq.empty() ? nullptr : FindInBank<Sequence>(mCurrentBedSeq.c_str());
      if (seq && mState == kStatePlaying) {
        seq->Stop(false);
        mCurrentBedSeq.clear();
      }
      if (seq) {
        // The venue fader is not in this list, so the fade just started still acts on the
        // sequence.
        for (Fader* f : {mVolumeFader, mLoadingFader, mRealisticFader, mCrossfadeIn}) {
          if (f) seq->Faders().Remove(f);
        }
      }
    }
  } else if (mWantOutroDuck) {
    mVenueFader->DoFade(mResultsDuck, mResultsFadeMs);
  }
}

void TqCrowdAudio::OnEnd() { mState = kStateEnded; }

// The state is reset before the last two calls: SetPaused ignores an ended state, and in the idle
// state SetExcitement, called by SetEnabled, stores the level without a sound.
void TqCrowdAudio::Enter() {
  RndPollable::Enter();
  mState = kStateIdle;
  mWon = false;
  mNextBedTime = kCrowdNever;
  mLastClapBeat = 0;
  mDeployCount = 0;
  mLastBoostMs = -1.0f;
  mTimer.Restart();
  mWantOutroDuck = AskType(CrowdSym("want_outro_duck"));
  SetEnabled(true);
  SetPaused(false);
}

void TqCrowdAudio::Exit() {
  RndPollable::Exit();
  SetEnabled(false);
  StopAllVoggs();
  if (TheSynth) TheSynth->StopAllSfx(false);
  // The next OnIntro may play the ordinary intro again.
  mNeedsIntro = true;
}

// The stored form is the revision followed by two object parts, and Load reads them back in the
// same order. Settings from the type definition and the playing state are not written here.
void TqCrowdAudio::Save(BinStream& s) {
  s << kCrowdAudioRev;
  Cvn::Object::Save(s);
  Cvn::Object::Save(s);
}

void TqCrowdAudio::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (s.Fail()) return;
  // Nothing past the revision number is read when it is out of range, and the object keeps the
  // values it had.
  if (rev < 0 || rev > kCrowdAudioRev) {
    TheDebug.Notify(kNoticeScene, "%s: revision %d is not one of 0 to %d; not loaded", Cvn::PathName(this), rev,
                    kCrowdAudioRev);
    return;
  }
  Cvn::Object::Load(s);
  Cvn::Object::Load(s);
  // What older revisions stored after the object parts is no longer used.
  if (rev == 4) {
    // The values are read and dropped so that the stream stands at the data that follows this
    // object.
    int32_t unused[3];
    s >> unused[0] >> unused[1] >> unused[2];
  } else if (rev == 3) {
    int32_t unused = 0;
    s >> unused;
  } else if (rev == 2) {
    char unused[1];
    s.ReadString(unused, sizeof(unused));
  }
}

void TqCrowdAudio::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  Cvn::Object::Copy(from, type);
}

DataNode TqCrowdAudio::OnPlaySequence(DataArray* msg) {
  const char* name = msg->Size() > 2 ? msg->Evaluate(2).TextOrNull() : nullptr;
  if (!name) {
    TheDebug.Notify(kNoticeWorld, "%s: play_sequence needs the name of a sequence", Cvn::PathName(this));
    return DataNode(0);
  }
  // The deploy fader is used unless the third argument is the integer 0; an argument of another
  // type leaves the default.
  bool withDeploy = true;
  if (msg->Size() > 3) {
    const DataNode& n = msg->Evaluate(3);
    if (n.Type() == kDataInt) withDeploy = n.LiteralInt() != 0;
  }
  PlaySequence(name, withDeploy);
  return DataNode(0);
}

DataNode TqCrowdAudio::OnExcitement(DataArray* msg) {
  const DataNode& n = msg->Size() > 2 ? msg->Evaluate(2) : DataNode(kDataUnhandled, 0);
  if (n.Type() == kDataInt) {
    SetExcitement(n.LiteralInt());
  } else if (n.Type() == kDataFloat && std::isfinite(n.LiteralFloat())) {
    const float f = n.LiteralFloat();
    // The float is limited before the cast, since converting one outside the int range is
    // undefined. The limits lie just outside the valid levels, so SetExcitement still gives its
    // notice: 7.9 becomes 5 and then 4, while 3.7 becomes 3.
    SetExcitement(f < -1.0f ? -1 : f > 5.0f ? 5 : int(f));
  } else {
    TheDebug.Notify(kNoticeWorld, "%s: excitement needs a level from 0 to 4", Cvn::PathName(this));
  }
  return DataNode(0);
}

DataNode TqCrowdAudio::OnSetPaused(DataArray* msg) {
  // A message without an argument resumes.
  SetPaused(msg->Size() > 2 && msg->Evaluate(2).NotNull());
  return DataNode(0);
}

// The clap messages only set a flag, which MaybeClap reads at the next beat. A win as well as an
// end counts as done.
BEGIN_HANDLERS(TqCrowdAudio)
  HANDLE_ACTION(play_intro, OnIntro())
  HANDLE(play_sequence, OnPlaySequence)
  HANDLE_ACTION(play_crowd_closeup, PlayCloseupAudio())
  HANDLE_ACTION(stop_crowd_closeup, StopCloseupAudio())
  HANDLE(excitement, OnExcitement)
  HANDLE(set_paused, OnSetPaused)
  HANDLE_ACTION(music_start, OnMusicStart())
  HANDLE_ACTION(on_win, OnWin())
  HANDLE_ACTION(on_lose, OnLose())
  HANDLE_ACTION(on_end, OnEnd())
  HANDLE_ACTION(game_outro, OnOutro())
  HANDLE_ACTION(crowd_noclap, mClapsOn = false)
  HANDLE_ACTION(crowd_clap, mClapsOn = true)
  HANDLE_ACTION(world_pause, SetPaused(true))
  HANDLE_ACTION(world_unpause, SetPaused(false))
  HANDLE_EXPR(done, mState == kStateWon || mState == kStateEnded ? 1 : 0)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(TqCrowdAudio)
  SYNC_PROP_SET(enabled, int(mEnabled), SetEnabled(_val.Int() != 0))
  SYNC_PROP_SET(crowd_reacts, int(mCrowdReacts), mCrowdReacts = _val.Int() != 0)
  SYNC_PROP_SET(should_play_venue_intro, int(mPlayVenueIntro), mPlayVenueIntro = _val.Int() != 0)
  SYNC_PROP_SET(should_play_venue_outro, int(mPlayVenueOutro), mPlayVenueOutro = _val.Int() != 0)
  SYNC_PROP_SET(realistic_mode_volume, mRealisticFader->mVal, mRealisticFader->SetVal(_val.Float()))
END_PROPSYNCS
