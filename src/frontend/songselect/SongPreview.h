// SongPreview: the audio preview of the song under the cursor (TheSongPreview). It waits for a
// downloaded song's content to mount, opens the song's audio as a stream (its own preview clip
// when it has one, else the song from its preview window), routes the song's channels through its
// music, crowd and silent faders, fades in, plays to the window's end, fades out and, looping,
// starts over. Requests come at most every 1.5 UI seconds after a row was highlighted; a new one
// stops the running preview with a fade. Polled by the menus' root panel once a frame.
#pragma once

#include "platform/ContentMgr.h"
#include "util/Symbol.h"

class DataArray;
class Fader;
class Stream;

class SongPreview : public ContentMgr::Callback {
 public:
  enum State { kIdle = 0, kWaitingForContent = 1, kLoading = 2, kWaitingToDelete = 3, kPlaying = 4, kFadingOut = 5 };
  static constexpr float kThrottleSecs = 1.5f;

  SongPreview() {}
  ~SongPreview() override;

  void Init();
  void Terminate();
  void Start(Symbol song);
  void Poll();
  bool IsWaitingToDelete() const { return mState == kWaitingToDelete; }
  void OnMusic(float db);
  void OnCrowd(float db);

  void ContentMounted(const char* name, const char* root) override;
  void ContentFailed(const char* name) override;
  const char* ContentDir() override { return nullptr; }

  // The script functions' window and stream flag.
  void SetRequest(float startMs, float endMs, bool streamFlag);
  void ClearSong() { mSong = Symbol(); }
  void SetThrottleTime(float secs) { mThrottleTime = secs; }

  int GetState() const { return mState; }
  Symbol Song() const { return mSong; }
  Symbol PendingSong() const { return mRequestPending ? mPendingSong : Symbol(); }
  Stream* GetStream() const { return mStream; }
  Fader* FadeFader() const { return mFadeFader; }
  Fader* MusicFader() const { return mMusicFader; }
  Fader* CrowdFader() const { return mCrowdFader; }
  Fader* SilentFader() const { return mSilentFader; }
  float WindowStart() const { return mStartMs; }
  float WindowEnd() const { return mEndMs; }
  bool LoopForever() const { return mLoopForever; }

 private:
  void Stop(bool taking);
  void PreparePreview();
  void PrepareSong(Symbol song);
  void PrepareFaders(const DataArray* block);
  void DetachFaders();
  void DestroyStream();

  Stream* mStream = nullptr;
  Fader* mFadeFader = nullptr;
  Fader* mMusicFader = nullptr;
  Fader* mCrowdFader = nullptr;
  Fader* mSilentFader = nullptr;
  int mNumChannels = 0;
  float mAttenuation = 0;
  float mFadeMs = 0;
  bool mPreparePending = true;
  bool mLoopForever = false;
  int mState = kIdle;
  Symbol mSong;
  Symbol mAwaitedContent;
  float mStartMs = 0, mEndMs = 0;
  float mRequestStart = 0, mRequestEnd = 0;
  int mWaitPolls = 0;
  bool mActive = false;
  float mThrottleTime = 0;
  Symbol mPendingSong;
  bool mRequestPending = false;
  bool mRegistered = false;
  bool mStreamFlag = true;
};

extern SongPreview TheSongPreview;
