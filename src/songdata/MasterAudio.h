// MasterAudio: a song's multitrack audio, one multichannel stream whose instrument stems follow
// the playing (a miss mutes the player's stem, a hit restores it, or in the slip style a hit
// plays the stem's chunk up to the next gem), with the shared mix: the thirteen named faders,
// head-to-head panning, extra players' copies, drum-fill fades, button mashing, whammy bends and
// practice mode's speed wobble. One per loaded song, owned by the song clock; main thread only.
//
// Track indices are the song's: one track per entry of the song's "tracks", then an empty track
// per vocal harmony part beyond the first, then one per extra player (a copy of the first track
// of its instrument, on the entry's next channel spec or on virtual copies of its channels).
#pragma once

#include <list>
#include <vector>

#include "audio/SynthTypes.h"
#include "script/Object.h"
#include "songdata/BeatMasterSink.h"
#include "songdata/BeatMatchSink.h"
#include "songdata/TrackData.h"

class BeatMaster;
class ChannelData;
class DataArray;
class Fader;
class PlayerTrackConfigList;
class SongData;
class Stream;
class SubmixCollection;

class MasterAudio : public BeatMasterSink, public BeatMatchSink, public virtual Cvn::Object {
  OBJ_CLASS_NAME(MasterAudio)

 public:
  enum DontPlayReason { kMiss = 0, kOther = 1 };

  // What a track's channels are set up with.
  struct ExtraTrackInfo {
    bool mPlayed = false;
    float mLevelOffset = 0.0f;  // dB added to each channel's base level
    bool mDuck = false;         // the vocal channels use the duck fader, not the fail fader
    bool mCue = false;          // the vocal cue fader applies
    bool mVocals = false;
  };

  // config is "beatmatcher" "audio"; players the number of participants.
  MasterAudio(DataArray* config, int players, BeatMaster* clock, SongData* song);
  ~MasterAudio() override;
  MasterAudio(const MasterAudio&) = delete;
  MasterAudio& operator=(const MasterAudio&) = delete;

  virtual void WhammyBar(float) {}

  // The object's saved form is not the song audio's.
  using Cvn::Object::Load;
  // Opens the song's stream (songAudio is the song's description: "name", "tracks", "pans",
  // "vols", "cores" ...) and builds its channels and tracks for the players of configs. A
  // description that does not fit together is refused with a notice: the audio then fails.
  void Load(DataArray* songAudio, PlayerTrackConfigList* configs);
  // The stream is ready; false for good once it is refused.
  bool IsReady();
  // The stream failed or was refused, or there is none after Load.
  bool Fail();
  bool IsFinished();
  bool IsPlaying();
  float GetTime();
  // Once the stream has failed while it played: the song time where its sound stops (what was
  // decoded before the damage plays out first); -1 before.
  float FailedAtMs() const { return mStreamFailed ? mFailedAtMs : -1.0f; }
  // Appends every channel of the track.
  void FillChannelList(std::list<int>& channels, int track) const;

  void Play();
  void Poll();
  void Jump(float ms);
  void SetPaused(bool paused);

  void SetMasterVolume(float db);
  void SetMuteMaster(bool mute);
  void ToggleMuteMaster();
  void SetForegroundVolume(float db);
  void SetBackgroundVolume(float db);
  void SetVocalDuckFader(float fraction);
  void SetVocalCueFader(float db);
  void SetVocalFailFader(float db);
  void SetVocalState(bool succeeding);
  void SetCrowdFader(float db);
  void SetBaseCrowdFader(float db);
  void SetStereo(bool stereo);
  void SetFX(int track, FXCore core, bool on);
  void SetHeadToHead(bool on);
  void SetRemoteTrack(int track);
  // Focus levels by number of captured tracks: 0, then the array's elements from index 1.
  void SetLevels(DataArray* levels);
  void SetNonmutable(int track);
  void SetAutoOn(int track, int on);
  void SetButtonMashingMode(int track, bool on);
  void SetPracticeMode(bool on) { mPracticeMode = on; }
  // Before Load.
  void AddFaders(bool on) { mAddFaders = on; }
  void FadeOutDrums(int track);
  void RestoreDrums(int track);
  void SetSpeed(int track, const UserGuid& user, float speed);
  void ResetSlipTrack(int track, bool force);
  void MuteTrack(int track);
  void MuteTrack(int track, int slot, DontPlayReason reason, float fadeMs);
  void UnmuteTrack(int track, int slot);
  void UnmuteAllTracks();
  void MuteAllTracks();
  void MuteAllTracks(DontPlayReason reason, float fadeMs);
  // The track's local fader of that name on the slot's channels (slot -1: all).
  void SetTrackFader(int track, int slot, Symbol fader, float db, float fadeMs);
  void PrintFaders();

  // BeatMatchSink.
  void SeeGem(int track, float ms, int gem) override;
  void Hit(int track, float ms, int gem, bool hopo, bool tapped) override;
  void Miss(int track, int slot, float ms, int gem) override;
  void Pass(int track, float ms, int gem, bool counts) override;
  void Ignore(int track, float ms, int gem, const UserGuid& user) override;
  void PlayGem(int track, float ms, int gem) override;
  void Capturing(int track, bool on) override;
  void ChangeTrack(const UserGuid& user, int oldTrack, int newTrack) override;
  void ReleaseGem(int track, float ms, int gem, float remainingMs) override;
  void FillSwing(int track, int fillHits, int slot, int tick, bool hitsGem, bool completion) override;

  // BeatMasterSink.
  void Beat(int, int) override {}
  void UpdateSongPos(const SongPos&) override {}
  void ActivePlayersChanged(float ms, int playerMask) override;
  void HandleSubmix(int track, const char* name) override;

  // Queries for gameplay and tests.
  int NumTracks() const { return int(mTracks.size()); }
  int NumChannels() const { return int(mChannels.size()); }
  TrackData* GetTrack(int track) const { return ValidTrack(track) ? mTracks[size_t(track)] : nullptr; }
  ChannelData* GetChannel(int chan) const;
  Stream* GetStream() const { return mStream; }
  // One of the thirteen shared faders, by its name ("MasterFader" ...); null for another name.
  Fader* SharedFader(const char* name) const;
  bool HeadToHead() const { return mHeadToHead; }
  bool CommonActive() const { return mCommonActive; }
  AudioStyle DefaultStyle() const { return mStyle; }
  float MuteVolume() const { return mMuteVolume; }
  float PassVolume() const { return mPassVolume; }
  float MuteVolumeVocals() const { return mMuteVolumeVocals; }

 private:
  struct SpeedWobble {
    bool mToggle = false;
    int mCounter = 0;
    int mPeriod = 60;
  };

  enum FaderId {
    kMasterFader, kForegroundFader, kMultiplayerFader, kBackgroundFader, kBackgroundAttenFader,
    kCommonFader, kRemoteFader, kPracticeFader, kVocalDuckFader, kVocalCueFader, kVocalFailFader,
    kCrowdFader, kBaseCrowdFader, kNumFaders
  };

  void ReadConfig(DataArray* config);
  // Checks the description against itself before anything is built; false with a notice.
  bool CheckDescription(DataArray* songAudio, DataArray* tracks);
  void SetupChannels(DataArray* songAudio, DataArray* tracks);
  void SetupTracks(DataArray* songAudio, DataArray* tracks, PlayerTrackConfigList* configs);
  void GetExtraTrackInfo(PlayerTrackConfigList* configs, Symbol track, ExtraTrackInfo& info);
  void SetupTrackChannel(int channel, const UserGuid& user, int slot, const ExtraTrackInfo& info);
  void SetupBackgroundChannel(int channel, const UserGuid& user, int slot, const ExtraTrackInfo& info);
  bool ConfigureVocalFaders(int channel, const ExtraTrackInfo& info);
  void CopyTrack(int track, const UserGuid& user, int slot);
  void CreateSecondaryTrack(int track, const UserGuid& user, int slot);
  void AddTrack(TrackData* track) { mTracks.push_back(track); }
  int GemSlot(int track, int gem) const;
  // Whether the gem is a drum fill's to play, not the player's: the track is in a fill, or the
  // gem lies in the fill it last closed. Such a gem never mutes the stem, passed or seen.
  bool FillsGem(const TrackData* t, int track, int gem) const;
  void DontPlay(int track, int slot, DontPlayReason reason);
  void PlayChunk(int track, int slot, float startMs, float endMs);
  void UpdateFocusVolumes();
  int NumCapturedTracks() const;
  float NumTracksToVolume(int captured) const;
  void ApplyMasterFader();
  void AddShared(int channel, FaderId id);
  bool ValidTrack(int track) const { return track >= 0 && track < int(mTracks.size()); }
  // The time hit detection judged at, for slot states: the stream's, 0 without one.
  float StreamTime();
  // The stream's channels fell short of the description once its format was known.
  bool CheckStreamChannels();

  AudioStyle mStyle;
  int mPlayers;
  Stream* mStream;
  SongData* mSongData;
  BeatMaster* mClock;
  bool mReady;
  Fader* mFaders[kNumFaders];
  SubmixCollection* mSubmixes;
  std::vector<ChannelData*> mChannels;
  std::vector<TrackData*> mTracks;
  // The channel specs made for extra players' virtual copies, held for their tracks.
  std::vector<DataArray*> mCopySpecs;
  std::vector<float> mFocusLevels;
  bool mFocusEnabled;
  int mFocusTrack;
  bool mCommonActive;
  float mMultiplayerScale;
  float mMultiplayerCommonAttenuation;
  float mBackgroundAttenuation;
  float mMultiplayerAttenuation;
  float mMuteVolume;
  float mMuteVolumeVocals;
  float mPassVolume;
  float mUnplayedAttenuation;
  float mCueAttenuation;
  float mPracticeAttenuation;
  float mRemoteAttenuation;
  float mMasterVolume;
  bool mHeadToHead;
  bool mMuteMaster;
  SpeedWobble* mSpeedWobble;
  bool mWhammyEnabled;
  bool mAddFaders;
  bool mPracticeMode;
  // Set by Load: a description refused, a stream that did not open or that has too few channels.
  bool mRefused;
  bool mLoaded;
  bool mPlayed = false;        // the stream was told to play
  bool mStreamFailed = false;  // and failed since: the song is over
  float mFailedAtMs = 0;
  // Channels the description needs of the stream (real ones; virtual copies are added to it).
  int mNeededChannels;
};
