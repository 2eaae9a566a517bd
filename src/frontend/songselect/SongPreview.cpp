// SongPreview: the request rules and their throttle, the per-frame states, opening the song's
// stream and routing its channels through the preview's faders, and its script functions.
#include "frontend/songselect/SongPreview.h"

#include "audio/Faders.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "gameplay/GameMode.h"
#include "gameplay/SongMgr.h"
#include "platform/ContentMgr.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataFunc.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "songdata/BeatMatchUtl.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "util/MakeString.h"

// Runs one preview as a state machine that Poll advances: idle, waiting for content, loading,
// playing, fading out, and idle again. Start records what is wanted and has Stop wind down the
// current stream; Poll opens the next one only after the state has come back to idle, so two
// previews do not overlap. Init has to run first, since it reads the settings, makes the faders
// and registers the script functions; Terminate lets the stream and the faders go. The content
// callbacks open nothing themselves and leave that to Poll.
SongPreview TheSongPreview;

namespace {
constexpr float kFadeDb = -48.0f;
constexpr float kSilentDb = -96.0f;
constexpr float kDefaultEndMs = 15000.0f;
constexpr float kLevelFadeMs = 250.0f;
constexpr int kMinContentPolls = 20;

// Null when the object made is not a Fader, which is why the faders are tested before each use.
Fader* NewFader() { return dynamic_cast<Fader*>(Cvn::Object::NewObject(Symbol("SynthFader"))); }
float UINow() { return TheTaskMgr.UISeconds(); }
const DataArray* Entry(const DataArray* block, const char* key) {
  return block ? block->FindArray(Symbol(key), false) : nullptr;
}

DataNode OnSongPreview(DataArray* msg) {
  // Without an argument the symbol is null, which Start takes as a request to stop.
  const Symbol song = msg->Size() > 1 ? msg->Sym(1) : Symbol();
  if (msg->Size() >= 4) {
    TheSongPreview.SetRequest(msg->Float(2), msg->Float(3), msg->Size() > 4 ? msg->Int(4) != 0 : true);
    // The same song starts over with the window asked for.
    TheSongPreview.ClearSong();
  } else {
    // Two zeros mean that no window was asked for: PreparePreview then takes the song's own times.
    TheSongPreview.SetRequest(0, 0, true);
  }
  TheSongPreview.Start(song);
  return DataNode(0);
}
DataNode OnSongPreviewMusic(DataArray* msg) {
  TheSongPreview.OnMusic(msg->Float(1));
  return DataNode(0);
}
DataNode OnSongPreviewCrowd(DataArray* msg) {
  TheSongPreview.OnCrowd(msg->Float(1));
  return DataNode(0);
}
}  // namespace

SongPreview::~SongPreview() {
  // The faders and the stream belong to the synth's lifetime; Terminate lets them go before it ends.
}

void SongPreview::Init() {
  mSong = Symbol();
  mAwaitedContent = Symbol();
  // The old stream goes before the faders it may still use are deleted further down.
  DestroyStream();
  mState = kIdle;
  mPreparePending = true;
  static const Symbol kSound("sound"), kSongSelect("song_select");
  DataArray* cfg = SystemConfig(kSound, kSongSelect);
  mLoopForever = false;
  mFadeMs = 0;
  mAttenuation = 0;
  if (cfg) {
    int loop = 0;
    if (cfg->FindData(Symbol("loop_forever"), loop, false)) mLoopForever = loop != 0;
    float fade = 0;
    // Seconds in the configuration, milliseconds here: 0.5 becomes 500.
    if (cfg->FindData(Symbol("fade_time"), fade, false)) mFadeMs = fade * 1000.0f;
    cfg->FindData(Symbol("attenuation"), mAttenuation, false);
  }
  static const DataFuncEntry kFuncs[] = {
      {"song_preview", OnSongPreview},
      {"song_preview_music", OnSongPreviewMusic},
      {"song_preview_crowd", OnSongPreviewCrowd},
  };
  DataRegisterFuncs(kFuncs);
  // A repeated Init replaces the faders; at the first one the pointers are null and delete does
  // nothing.
  for (Fader** f : {&mFadeFader, &mMusicFader, &mCrowdFader, &mSilentFader}) {
    delete *f;
    *f = NewFader();
  }
  if (mSilentFader) mSilentFader->SetVal(kSilentDb);
}

void SongPreview::Terminate() {
  // Needs the stream, so it comes before DestroyStream, and takes the faders off the channels
  // before they are deleted.
  DetachFaders();
  mSong = Symbol();
  mAwaitedContent = Symbol();
  DestroyStream();
  for (Fader** f : {&mFadeFader, &mMusicFader, &mCrowdFader, &mSilentFader}) {
    delete *f;
    *f = nullptr;
  }
  if (mRegistered && TheContentMgr) TheContentMgr->UnregisterCallback(this);
  mRegistered = false;
  mState = kIdle;
  mActive = false;
  mRequestPending = false;
}

void SongPreview::SetRequest(float startMs, float endMs, bool streamFlag) {
  mRequestStart = startMs;
  mRequestEnd = endMs;
  mStreamFlag = streamFlag;
}

void SongPreview::DestroyStream() {
  delete mStream;
  mStream = nullptr;
}

void SongPreview::Start(Symbol song) {
  if (song.Null()) {
    mRequestPending = false;
    mActive = false;
    mThrottleTime = 0;
  } else {
    if (!TheSongMgr || !TheSongMgr->HasSong(song)) return;
    // A song of a newer data version than this game reads is previewed as silence.
    if (!TheSongMgr->CheckVersion(song)) song = Symbol();
  }
  if (!mRegistered && TheContentMgr) {
    TheContentMgr->RegisterCallback(this);
    mRegistered = true;
  }
  // A running preview is stopped first and the request kept for Poll; a song asked for too soon is
  // kept as well, and a later request replaces it. With a throttle time of 10, a request at 11.2
  // waits and one at 11.5 goes through. A null song is not held by the throttle.
  if (mActive || (!song.Null() && UINow() - mThrottleTime < kThrottleSecs)) {
    mPendingSong = song;
    mRequestPending = true;
    if (mActive) {
      Stop(false);
      mActive = false;
    }
    return;
  }
  mRequestPending = false;
  mActive = !song.Null();
  mSong = song;
  mPreparePending = true;
  // A stream already fading out or waiting to be deleted is left alone by this call; Poll finishes
  // it and only then prepares mSong.
  Stop(true);
}

void SongPreview::Stop(bool taking) {
  // Levels set through OnMusic and OnCrowd end here and do not carry over to the next preview.
  if (mMusicFader) mMusicFader->SetVal(0);
  if (mCrowdFader) mCrowdFader->SetVal(0);
  if (mSilentFader) mSilentFader->SetVal(kSilentDb);
  switch (mState) {
    case kIdle:
    case kWaitingForContent:
      DestroyStream();
      mState = kIdle;
      break;
    case kLoading:
      // A new song taking over deletes a loading stream at once; otherwise the deletion is left to
      // the next poll.
      if (taking) {
        DestroyStream();
        mState = kIdle;
      } else {
        mState = kWaitingToDelete;
      }
      break;
    case kPlaying:
      if (mFadeFader) mFadeFader->DoFade(kFadeDb, mFadeMs);
      mState = kFadingOut;
      break;
    default:
      break;
  }
}

void SongPreview::Poll() {
  // Comes before the state's step and repeats each poll while the throttle holds the request,
  // since Start then keeps it pending.
  if (mRequestPending) Start(mPendingSong);
  switch (mState) {
    case kIdle:
      if (mSong.Null() || !mPreparePending) break;
      mWaitPolls = 0;
      if (const char* content = TheSongMgr ? TheSongMgr->ContentName(mSong) : nullptr) {
        mAwaitedContent = Symbol(content);
        static const Symbol kPractice("practice"), kSongSelectScreen("song_select_screen");
        UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
        // In practice mode, away from the song select screen, another content is awaited: "abc"
        // becomes "abc_song".
        if (TheGameMode && TheGameMode->Mode() == kPractice && (!screen || Symbol(screen->Name()) != kSongSelectScreen)) {
          mAwaitedContent = Symbol(MakeString("%s_song", content));
        }
        // True means the content is there already. The waiting state is entered all the same, so
        // the minimum number of polls still applies.
        if (TheContentMgr && TheContentMgr->MountContent(mAwaitedContent)) mAwaitedContent = Symbol();
        mState = kWaitingForContent;
      } else {
        PreparePreview();
      }
      break;
    case kWaitingForContent:
      // The count starts at 0 and rises by one a poll, so 20 polls pass here and the 21st is the
      // first that can prepare, even for content mounted from the start.
      if (mAwaitedContent.Null() && mWaitPolls >= kMinContentPolls) {
        PreparePreview();
      } else {
        mWaitPolls++;
      }
      break;
    case kLoading:
      if (mStream && mStream->IsReady()) {
        if (mFadeFader) {
          // The low level is set before Play, so that the stream's first moment is not heard at
          // full level.
          mFadeFader->SetVal(kFadeDb);
          mFadeFader->DoFade(0, mFadeMs);
        }
        mStream->Play();
        mState = kPlaying;
      }
      break;
    case kWaitingToDelete:
      DestroyStream();
      mState = kIdle;
      break;
    case kPlaying:
      if (mStream && mStream->GetTime() >= mEndMs) {
        if (mFadeFader) mFadeFader->DoFade(kFadeDb, mFadeMs);
        mState = kFadingOut;
      }
      break;
    case kFadingOut:
      // Once idle, mPreparePending decides what follows: still true when looping, so the same song
      // is opened again, else false until the next Start.
      if (!mFadeFader || !mFadeFader->IsFading()) {
        DestroyStream();
        mState = kIdle;
      }
      break;
  }
}

void SongPreview::PreparePreview() {
  // Leaves the state as it is, so the next poll tries again.
  if (UINow() - mThrottleTime < kThrottleSecs) return;
  if (mRequestStart != 0 || mRequestEnd != 0) {
    mStartMs = mRequestStart;
    mEndMs = mRequestEnd;
  } else {
    // Defaults that stand wherever the song manager does not change them.
    mStartMs = 0;
    mEndMs = kDefaultEndMs;
    if (TheSongMgr) TheSongMgr->SongPreviewTimes(mSong, mStartMs, mEndMs);
  }
  PrepareSong(mSong);
  if (!mLoopForever) mPreparePending = false;
}

void SongPreview::PrepareSong(Symbol song) {
  mState = kLoading;
  DestroyStream();
  const DataArray* block = TheSongMgr ? TheSongMgr->SongAudioData(song) : nullptr;
  const char* base = nullptr;
  if (block) block->FindData(Symbol("name"), base, false);
  if (!base || !TheSynth) {
    mState = kIdle;
    return;
  }
  // The song's separate clip is tried first. When it opens, the window's start, the channel
  // routing and the fade fader below are all passed by.
  mStream = TheSynth->NewStream(MakeString("%s_prev", base), 0.0f, 0.0f, mStreamFlag, false);
  if (mStream) {
    // The clip plays from its start at its own levels.
    mEndMs = kDefaultEndMs;
    return;
  }
  mStream = TheSynth->NewStream(base, mStartMs, 0.0f, mStreamFlag, false);
  if (!mStream) {
    mState = kIdle;
    return;
  }
  const DataArray* pans = Entry(block, "pans");
  const DataArray* vols = Entry(block, "vols");
  const DataArray* panList = pans && pans->Size() > 1 && pans->Node(1).Type() == kDataArray ? pans->Array(1) : nullptr;
  const DataArray* volList = vols && vols->Size() > 1 && vols->Node(1).Type() == kDataArray ? vols->Array(1) : nullptr;
  // The pans decide how many channels are set up: 6 pans on a stream of 4 channels give 4. Without
  // pans the count is 0, so the loop never reaches the null panList. A stream that reports no
  // channels leaves the count unchanged.
  mNumChannels = panList ? panList->Size() : 0;
  const int streamChannels = mStream->GetNumChannels();
  if (streamChannels > 0 && mNumChannels > streamChannels) mNumChannels = streamChannels;
  for (int i = 0; i < mNumChannels; i++) {
    if (volList && i < volList->Size()) mStream->SetVolume(i, volList->Float(i));
    mStream->SetPan(i, panList->Float(i));
  }
  DetachFaders();
  PrepareFaders(block);
  // A positive attenuation lowers the volume: 6 gives -6. This and the fade fader act on the whole
  // stream, the other faders on single channels.
  mStream->SetVolume(-mAttenuation);
  if (mFadeFader) mStream->Faders().Add(mFadeFader);
}

void SongPreview::PrepareFaders(const DataArray* block) {
  if (!mStream) return;
  const DataArray* tracks = Entry(block, "tracks");
  DataArray* trackList = tracks && tracks->Size() > 1 && tracks->Node(1).Type() == kDataArray ? tracks->Array(1) : nullptr;
  DataArray* crowdTracks = trackList ? trackList->FindArray(Symbol("crowd"), false) : nullptr;
  DataArray* crowdChannels = const_cast<DataArray*>(Entry(block, "crowd_channels"));
  for (int i = 0; i < mNumChannels; i++) {
    FaderGroup* g = mStream->ChannelFaders(i);
    if (!g) continue;
    // The first match wins, so a channel gets at most one of the three faders. One found in both
    // lists follows the crowd level and is not silenced.
    if (crowdTracks && IsNumberAnywhereInArray(crowdTracks, i)) {
      if (mCrowdFader) g->Add(mCrowdFader);
    } else if (crowdChannels && IsNumberAnywhereInArray(crowdChannels, i)) {
      if (mSilentFader) g->Add(mSilentFader);
    } else if (mMusicFader) {
      g->Add(mMusicFader);
    }
  }
}

void SongPreview::DetachFaders() {
  if (!mStream) return;
  for (int i = 0; i < mNumChannels; i++) {
    FaderGroup* g = mStream->ChannelFaders(i);
    if (!g) continue;
    // All three are removed from each channel, which saves remembering which one PrepareFaders
    // chose.
    for (Fader* f : {mMusicFader, mCrowdFader, mSilentFader}) {
      if (f) g->Remove(f);
    }
  }
}

void SongPreview::OnMusic(float db) {
  if (mMusicFader) mMusicFader->DoFade(db, kLevelFadeMs);
}

void SongPreview::OnCrowd(float db) {
  if (mCrowdFader) mCrowdFader->DoFade(db, kLevelFadeMs);
}

void SongPreview::ContentMounted(const char* name, const char*) {
  // Only the name is cleared; Poll sees that and goes on, so no stream is opened inside the
  // callback.
  if (!mAwaitedContent.Null() && name && mAwaitedContent == name) mAwaitedContent = Symbol();
}

void SongPreview::ContentFailed(const char* name) {
  if (mAwaitedContent.Null() || !name || mAwaitedContent != name) return;
  // Without a song the idle state has nothing to prepare, so the failed content is not asked for
  // again until another Start.
  mSong = Symbol();
  mAwaitedContent = Symbol();
  mState = kIdle;
}
