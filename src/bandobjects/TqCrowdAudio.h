// TqCrowdAudio: the venue audience's sound while a song plays: a looping bed that follows the
// band's excitement, transitions between levels, claps at the peak, a cheer and a boost while band
// energy is deployed, the venue's intro and outro stingers, a close-up cue, and the fades at the
// end of a song, a change of venue, the loading screen and a change of sound bank.
//
// Every sound comes from one bank (a sound-bank directory the venue director picks by the venue's
// name); the faders the crowd owns decide what affects which sound. The first instance made is
// TheTqCrowdAudio and the script variable "tqcrowdaudio". Main thread only.
#pragma once

#include <string>

#include "audio/Faders.h"
#include "platform/Timer.h"
#include "render/Poll.h"
#include "script/ObjPtr.h"

class BinkClip;
class Sequence;
class WavClip;

class TqCrowdAudio : public RndPollable {
  OBJ_CLASS(TqCrowdAudio)

 public:
  // The band's crowd level.
  enum ExcitementLevel {
    kExcitementDanger = 0,
    kExcitementPoor = 1,
    kExcitementNormal = 2,
    kExcitementGood = 3,
    kExcitementPeak = 4,
    kNumExcitementLevels = 5,
  };
  enum State { kStateIdle = 0, kStateIntro = 1, kStatePlaying = 2, kStateWon = 3, kStateEnded = 4 };

  TqCrowdAudio();
  ~TqCrowdAudio() override;

  // Registers the factory under "TqCrowdAudio".
  static void Init();

  void SetType(Symbol type) override;
  // Resets the type's keys to their defaults, then reads those the definition has.
  void SetTypeDef(DataArray* def) override;
  void Poll() override;
  void Enter() override;
  void Exit() override;
  // Revision 5: the object part twice (the pollable role's part is the object part); none of the
  // crowd's own state is stored.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  void SetPaused(bool paused);
  // Levels outside 0 to 4 are held at the nearest one, with a notice.
  void SetExcitement(int level);
  void PlayExcitementLoop();
  // A bed from a stream entry; false when the entry named a sequence (played instead).
  bool PlayLoop(DataArray* entry, bool force);
  // A stinger from a stream entry; false when the bank has no such clip.
  bool PlayLoopBink(DataArray* entry, bool force);
  // A bank sequence with the crowd's faders (the deploy fader only when asked for).
  void PlaySequence(const char* name, bool withDeploy);
  void PlayCloseupAudio();
  void StopCloseupAudio();
  // The type's "crowd_volume" + the camera shot's + the script variable "crowd_audio.volume".
  void UpdateVolume();
  void SetEnabled(bool on);
  // Stops and forgets every bed and stinger.
  void StopAllVoggs();
  // A band-energy deploy starts (true) or ends (false).
  void OnDeploy(bool on);
  void PerformDeployFade(bool up);
  // The first loaded bank whose path holds the name; the beds crossfade to it while playing.
  void SetBank(const char* name);
  void SetCamShotVolume(float db);
  void SetRealisticMode(bool on);
  void FadeInFromLoading();
  // At most one clap a beat, at the peak, while claps are on and the crowd reacts.
  void MaybeClap(float songMs);

  void OnIntro();
  void OnMusicStart();
  void OnWin();
  void OnLose();
  void OnOutro();
  void OnEnd();

  // Read by tests and the debug views.
  State GetState() const { return mState; }
  int Excitement() const { return mExcitement; }
  ObjectDir* Bank() const { return mBank; }
  WavClip* CurrentBed() const { return mCurrentBed; }
  WavClip* PreviousBed() const { return mPreviousBed; }
  WavClip* FadingBed() const { return mFadingBed; }
  BinkClip* CurrentStinger() const { return mCurrentStinger; }
  BinkClip* PreviousStinger() const { return mPreviousStinger; }
  const std::string& CurrentBedSequence() const { return mCurrentBedSeq; }
  float NextBedTime() const { return mNextBedTime; }
  int DeployCount() const { return mDeployCount; }
  bool Enabled() const { return mEnabled; }
  bool Paused() const { return mPaused; }
  bool WantOutroDuck() const { return mWantOutroDuck; }

  Fader* VolumeFader() const { return mVolumeFader; }
  Fader* VenueFader() const { return mVenueFader; }
  Fader* LoadingFader() const { return mLoadingFader; }
  Fader* DeployFader() const { return mDeployFader; }
  Fader* RealisticFader() const { return mRealisticFader; }
  Fader* CloseupFader() const { return mCloseupFader; }
  Fader* CrossfadeInFader() const { return mCrossfadeIn; }
  Fader* CrossfadeOutFader() const { return mCrossfadeOut; }

 private:
  DataNode OnPlaySequence(DataArray* msg);
  DataNode OnExcitement(DataArray* msg);
  DataNode OnSetPaused(DataArray* msg);
  // The sound of that name and class in the bank, or null (always without a bank).
  template <class T>
  T* FindInBank(const char* name) const;
  // Whether the bank is a "crowd_audio_bank" (whose properties tune deploys and realistic mode).
  bool CrowdBank() const;
  float BankFloat(const char* key) const;
  // The type handler's answer as a truth value: a non-zero integer.
  bool AskType(Symbol handler);
  // The stream entry of the level, or null.
  DataArray* LevelEntry(int level) const;
  // The bed faders on a clip, or the sequence faders on a group.
  void AddBedFaders(WavClip* clip);
  void AddSequenceFaders(FaderGroup& group, bool withDeploy);
  void StartCrossfades();

  ObjPtr<WavClip> mCurrentBed;
  ObjPtr<WavClip> mPreviousBed;
  ObjPtr<WavClip> mFadingBed;
  ObjPtr<BinkClip> mCurrentStinger;
  ObjPtr<BinkClip> mPreviousStinger;

  // Owned.
  Fader* mVolumeFader;
  Fader* mVenueFader;
  Fader* mLoadingFader;
  Fader* mDeployFader;
  Fader* mRealisticFader;
  Fader* mCloseupFader;
  Fader* mCrossfadeIn;   // made by the first SetBank
  Fader* mCrossfadeOut;  // made by the second

  std::string mCurrentBedSeq;
  bool mWantOutroDuck;
  float mResultsDuck;
  float mResultsFadeMs;
  float mFadeInFromLoadingMs;
  float mVenueChangeFadeMs;
  int mExcitement;
  float mNextBedTime;
  // The "streams" entries; the type definition owns them.
  DataArray* mIntro;
  DataArray* mVenueIntro;
  DataArray* mLevels;
  DataArray* mVenueOutro;
  State mState;
  float mCrowdVolume;
  float mCamShotVolume;
  float mClapEarlyMs;
  bool mEnabled;
  bool mCrowdReacts;
  int mLastClapBeat;
  bool mClapsOn;
  ObjPtr<ObjectDir> mBank;
  float mCrossfadeMs;
  bool mPaused;
  bool mPlayVenueIntro;
  bool mPlayVenueOutro;
  int mDeployCount;
  Timer mTimer;
  float mLastBoostMs;
  bool mRealisticMode;
  bool mWon;
  bool mNeedsIntro;
  float mCloseupFadeMs;
};

// The first crowd audio made; null when none lives.
extern TqCrowdAudio* TheTqCrowdAudio;
