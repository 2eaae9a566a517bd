// FrontEndProfileMgr: the one manager of player data on the console (gameplay's ProfileMgr, the
// object "profile_mgr"). It owns the console's single profile, whatever pad or user a caller
// names; the console-wide options (volumes, audio modes, overscan, subtitles, the calibrated
// latency, the default leaderboard type, first-time flags, six gameplay-option records, the user
// name and the networking flag), a record of their own, version 13, written ahead of the profile
// in the save file; the latency model gameplay reads; the microphones' gains; and the scripts'
// commands.
#pragma once

#include <memory>
#include <vector>

#include "frontend/Profile.h"
#include "gameplay/GameplayOptions.h"
#include "gameplay/ProfileMgr.h"
#include "script/Msg.h"
#include "util/String.h"

class DataArray;
class Mic;

class FrontEndProfileMgr : public ProfileMgr, public MsgSource {
  OBJ_CLASS_NAMED("ProfileMgr")

 public:
  static constexpr int kOptionsVersion = 13;
  static constexpr int kNumMics = 3;
  static constexpr float kNotForcingGain = -1;
  static constexpr float kPlatformAudioLatency = 14, kPlatformVideoLatency = 83;
  static constexpr float kSongToTaskFixedOffset = 22, kSyncFixedOffset = 17;
  // The excess lags a calibration or the options may store, in ms.
  static constexpr float kMinExcessLag = -200, kMaxExcessLag = 500;

  FrontEndProfileMgr();
  ~FrontEndProfileMgr() override;

  // The profile bound to pad 0, the name, the subscriptions, the sliders and the fresh latency.
  void Init();
  void Terminate();

  // ---- Profiles ----
  FrontEndProfile* TheProfile() const { return mProfiles.empty() ? nullptr : mProfiles[0].get(); }
  std::vector<Profile*> GetAll() override;
  Profile* GetProfile(LocalUser* user) override { return TheProfile(); }
  Profile* GetProfileFromPad(int pad) override { return TheProfile(); }
  std::vector<Profile*> GetSignedIn() override;
  std::vector<FrontEndProfile*> GetNewlySignedIn();
  std::vector<FrontEndProfile*> GetShouldAutosave();
  bool HasUnsavedDataForPad(int pad);
  Profile* GetSaveData(LocalBandUser* user) override { return GetSaveData(user, false); }
  FrontEndProfile* GetSaveData(const LocalBandUser* user, bool flag);
  bool IsAutosaveEnabled(const LocalBandUser* user);
  // The base's list of every valid profile stays in reach beside this one.
  using ProfileMgr::GetValidProfiles;
  void GetValidProfiles(std::vector<FrontEndProfile*>& out, bool flag);
  void GetUsersWhoCanOwnBands(std::vector<LocalBandUser*>& users, bool anyValid) override;
  bool CanAnyProfileOwnANewBand();
  Profile* FindStoryProgressOwner(const StoryProgress* progress) const override;
  int GetMaxBands() const override { return mMaxBands; }
  bool IsSongUnlocked(Symbol song) const override;
  void UnlockSong(Symbol song);
  bool UnlockAllSongs();
  void RelockSongs() { mAllSongsUnlocked = false; }
  bool AllSongsUnlocked() const override { return mAllSongsUnlocked; }
  bool NeedsUpload() const;
  void PurgeOldData() {}
  void HandlePendingProfileUploads();
  void HandlePendingGamerpicRewards();
  void HandleProfileLoadComplete();
  GameplayOptions* GetGameplayOptionsFromUser(LocalBandUser* user) override;

  // ---- Global options ----
  ProfileSaveState GetGlobalOptionsSaveState() const { return mOptionsSaveState; }
  void SetGlobalOptionsSaveState(ProfileSaveState state) {
    if (state != -1) mOptionsSaveState = state;
  }
  bool GlobalOptionsNeedsSave() const;
  void SaveGlobalOptions(BinStream& s);
  // Reads the record (the layouts of versions 0 to 13); the push that ends it is the caller's
  // when it loads off the main thread (PushAllOptions runs on the main thread only).
  void LoadGlobalOptions(BinStream& s, bool push = true);
  int GetGlobalOptionsSize() const;
  // The options as they were last loaded changed nothing: the flag set by a setter.
  bool OptionsChanged() const { return mOptionsChanged; }

  void SetMusicVolume(int ix);
  void SetFxVolume(int ix);
  void SetCrowdVolume(int ix);
  void SetVoiceChatVolume(int ix);
  int GetMusicVolume() const { return mMusicVolume; }
  int GetFxVolume() const { return mFxVolume; }
  int GetCrowdVolume() const { return mCrowdVolume; }
  int GetVoiceChatVolume() const { return mVoiceChatVolume; }
  float GetMusicVolumeDb() const override { return SliderIxToSmallRangeDb(mMusicVolume); }
  float GetFxVolumeDb() const { return SliderIxToDb(mFxVolume); }
  float GetCrowdVolumeDb() const { return SliderIxToDb(mCrowdVolume); }
  float GetVoiceChatVolumeDb() const { return SliderIxToDb(mVoiceChatVolume); }
  void SetBassBoost(bool on);
  void SetDolby(bool on);
  void SetMono(bool on);
  void SetKaraokeMode(bool on);
  void SetOverscan(bool on);
  void SetSubtitles(bool on) { SetChanged(mSubtitles, on); }
  void SetHyperspeed(bool on) { SetChanged(mHyperspeed, on); }
  void SetBonusPhotosUnlocked(bool on) { SetChanged(mBonusPhotos, on); }
  void SetDefaultLeaderboardType(int type) { SetChanged(mDefaultLeaderboardType, type); }
  void SetSyncPresetIx(int ix) { SetChanged(mSyncPreset, ix); }
  void SetRealisticMode(bool on) { mRealisticMode = on; }
  void SetPerformanceMode(bool on) { mPerformanceMode = on; }
  bool GetBassBoost() const { return mBassBoost; }
  bool GetDolby() const { return mDolby; }
  bool GetMono() const override { return mMono; }
  bool GetOverscan() const { return mOverscan; }
  bool GetSubtitles() const { return mSubtitles; }
  bool GetHyperspeed() const { return mHyperspeed; }
  bool GetBonusPhotosUnlocked() const { return mBonusPhotos; }
  bool GetKaraokeMode() const { return mKaraoke; }
  bool GetRealisticMode() const { return mRealisticMode; }
  bool GetPerformanceMode() const { return mPerformanceMode; }
  int GetDefaultLeaderboardType() const override { return mDefaultLeaderboardType; }
  int GetSyncPresetIx() const { return mSyncPreset; }
  // Kinds 0 to 2 are the saved first-time flags (drums, guitar, vocals); kind 3 is the
  // options-loaded flag.
  void SetPlayedBefore(int kind);
  bool GetPlayedBefore(int kind) const;
  void SetUsername(const String& name);
  void SetNetsDisabled(bool on);
  // The six gameplay-option records: 0, 1 guitar, 2, 3 drums, 4, 5 vocals.
  GameplayOptions& OptionsRecord(int i) { return mOptionRecords[i]; }

  // ---- Sliders ----
  void InitSliders();
  // A step the table lacks is 0 dB.
  float SliderIxToDb(int ix) const;
  float SliderIxToSmallRangeDb(int ix) const;
  int GetSliderStepCount() const override;
  int GetSliderSmallRangeStepCount() const;
  bool SliderIxToMicGainInfo(int ix, const Symbol& micName, float& gain, float& outputDb) const;

  // ---- Latency ----
  // The console's extra lag of the pad's controller; none without the console's latency model.
  float GetPadExtraLag(int pad, int context) const;
  float GetSyncOffset(int pad) const override;
  float GetSyncOffsetRaw() const { return mSyncOffsetRaw; }
  void SetSyncOffsetRaw(float ms);
  float GetSongToTaskMgrMs(int context) const override { return mSongToTaskRaw - kSongToTaskFixedOffset; }
  float GetSongToTaskMgrMsRaw() const { return mSongToTaskRaw; }
  void SetSongToTaskMgrMsRaw(float ms);
  float GetExcessAudioLag() const { return -(kPlatformAudioLatency + mSongToTaskRaw + mSyncOffsetRaw); }
  // A value outside kMinExcessLag to kMaxExcessLag is clamped, with a notice.
  void SetExcessAudioLag(float ms);
  float GetExcessVideoLag() const { return 80 - (kPlatformVideoLatency + mSyncOffsetRaw); }
  void SetExcessVideoLag(float ms);
  // What the platform itself adds between the clock and the player: the console's television and
  // audio path; on a host without them, the offsets that leave a neutral calibration neutral (a
  // press exactly on the beat measures the fresh excess lags).
  float GetPlatformAudioLatency() const {
    return mConsoleLatency ? kPlatformAudioLatency : kPlatformAudioLatency + kSongToTaskFixedOffset - kSyncFixedOffset;
  }
  float GetPlatformVideoLatency() const {
    return mConsoleLatency ? kPlatformVideoLatency : kPlatformVideoLatency - 80 - kSyncFixedOffset;
  }
  // The delays as the player reads them: the excess lags from those of a fresh calibration.
  float GetAudioDelay() const { return GetExcessAudioLag() - (mConsoleLatency ? 0 : -GetPlatformAudioLatency()); }
  float GetVideoDelay() const { return GetExcessVideoLag() - (mConsoleLatency ? 0 : -GetPlatformVideoLatency()); }
  float GetExcessAudioLagNeutral(int pad, bool measuring) const {
    return GetPlatformAudioLatency() + GetPadExtraLag(pad, measuring ? 2 : 0);
  }
  float GetExcessVideoLagNeutral(int pad, bool measuring) const {
    return GetPlatformVideoLatency() + GetPadExtraLag(pad, measuring ? 1 : 0);
  }

  // ---- Microphones ----
  virtual void SetMicGain(int mic, int ix);
  virtual int GetMicGain(int mic) const;
  void UpdateMicGain(int mic);
  void UpdateAllMicGains();
  void UpdateMultiMicDeviceSliders(Mic* mic, int ix);
  void ForceMicGain(int mic, float gain);
  void ForceMicOutputGain(int mic, float db);
  void UpdateVocalVolume(LocalBandUser* user);

  // Every option applied to the game, the synth, the venue and the renderer; main thread only.
  void PushAllOptions() override;

 private:
  template <class T>
  void SetChanged(T& field, T value) {
    field = value;
    mOptionsChanged = true;
  }
  void SetAndPush(bool& field, bool value) {
    field = value;
    mOptionsChanged = true;
    PushAllOptions();
  }
  DataArray* Slider(DataArray* const& cached, const char* name) const;
  DataNode OnCommand(DataArray* msg, bool& handled);

  std::vector<std::unique_ptr<FrontEndProfile>> mProfiles;
  GameplayOptions mOptionRecords[6];
  ProfileSaveState mOptionsSaveState = 0;
  bool mOptionsChanged = false;
  bool mOptionsLoaded = false;
  bool mPlayedBefore[3] = {};  // drums, guitar, vocals
  int mMusicVolume = 11;
  int mFxVolume = 11;
  int mCrowdVolume = 11;
  int mVoiceChatVolume = 11;
  bool mMono = false;
  float mSyncOffsetRaw = -kPlatformVideoLatency;
  float mSongToTaskRaw = kPlatformVideoLatency - kPlatformAudioLatency;
  bool mBassBoost = false;
  bool mDolby = false;
  int mSyncPreset = 0;
  bool mOverscan = false;
  bool mSubtitles = false;
  int mDefaultLeaderboardType = 1;
  bool mHyperspeed = false;
  int mMicGains[kNumMics] = {4, 4, 4};
  bool mBonusPhotos = false;
  DataArray* mSlider = nullptr;
  DataArray* mSliderSmallRange = nullptr;
  DataArray* mSliderVoiceChat = nullptr;
  bool mKaraoke = false;
  int mKaraokeDbOffset = 0;
  bool mRealisticMode = false;
  int mRealisticDbOffset = 0;
  bool mPerformanceMode = false;
  bool mAllSongsUnlocked = false;
  int mMaxBands = 0;
  // The console's latency model: its fresh calibration and its controllers' extra lags. The
  // configuration's "profile_mgr" "console_latency" turns it off where nothing lags.
  bool mConsoleLatency = true;
  float mForcedGains[kNumMics] = {kNotForcingGain, kNotForcingGain, kNotForcingGain};
};

// The one manager, installed as TheProfileMgr by the front end's start-up.
extern FrontEndProfileMgr TheFrontEndProfileMgr;
