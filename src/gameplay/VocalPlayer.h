// VocalPlayer: the vocals track's player. One serves one band member's vocals however many people
// sing: it owns one Singer per microphone position (one head to head, else three) and one
// VocalPart per harmony part of the song (one to three). Every frame it decides which singer
// sings which part, lets the parts score the singers, and turns the end of each phrase into a
// rating, points, streak, crowd and energy; it runs the tambourine sections (taps on the
// microphone or a button on the song's tambourine gems), freestyle deployment of band energy and
// the ending; and it keeps the other consoles' copies in step through a packed vocal state.
//
// VocalPlayer.cpp: construction, the life cycle and the frame; VocalPlayerPhrases.cpp: phrase
// ends, ratings and the percentages; VocalPlayerTambourine.cpp: the tambourine, freestyle and the
// ending; VocalPlayerMessages.cpp: script messages, the network state and the debug overlay.
//
// Units: song milliseconds (the frame's time is the song time plus the user's sync offset),
// pitches as MIDI note numbers in floats, ticks at 480 a beat.
#pragma once

#include <array>
#include <vector>

#include "gameplay/Player.h"
#include "gameplay/VocalPart.h"
#include "render/RndOverlay.h"
#include "util/String.h"

class BeatMaster;
class ButtonDownMsg;
class Fader;
class MasterAudio;
class Sequence;
class Singer;
class VocalTrack;
class VocalTrackDir;

class VocalPlayer : public Player, public RndOverlay::Callback {
  OBJ_CLASS_NAME(VocalPlayer)
  static constexpr int kMaxSingers = 3;
  static constexpr int kMaxParts = 3;
  // A packed vector holds at most this many entries, a byte each.
  static constexpr int kPackedEntries = 4;
  // Consecutive tambourine misses after which the help pops up.
  static constexpr int kTambourineHelpMisses = 8;

  // The band user, the song clock (its song audio gives the time and the vocal faders; none in
  // tests), the band, the song track, the band performer (kept, not used) and the singers (at
  // most three). Everything may be null: the player then plays alone, as a local expert.
  VocalPlayer(BandUser* user, BeatMaster* beatMaster, Zora* band, int track, Performer* bandPerformer,
              int numSingers);
  ~VocalPlayer() override;

  // ---- Player and Performer ----
  Symbol GetStarRating() override;
  void Poll(float ms, const SongPos& pos) override;
  void Restart() override;
  float GetNotesHitFraction() override;
  void RemoteUpdateCrowd(float display) override;
  void SetTrack(int track) override;
  void PostLoad() override;
  bool IsReady() const override { return true; }
  void Start() override;
  void StartIntro() override;
  float GetSongMs() const override;
  void PollTrack() override {}
  void PollAudio() override {}
  void SetRealtime(bool) override {}
  void EnableFills(float) override {}
  void DisableFills() override {}
  void SetPaused(bool paused) override;
  void SetMusicSpeed(float speed) override;
  void Jump(float ms, bool) override;
  void SetAutoplay(bool on) override;
  bool IsAutoplay() const override { return mAutoplay; }
  void HookupTrack() override;
  void UnHookTrack() override { mVocalTrack = nullptr; }
  bool FillsEnabled(int) override { return false; }
  void EnableController() override;
  void DisableController() override;
  void ConfigureBehavior() override;
  int GetBaseMaxPoints() const override;
  // The perfect singer's points with the phrase streak: phrase value x (4 x phrases - 6), the
  // multiplier stepping up by one a phrase to its cap of 4; below three phrases the sum itself.
  int GetBaseMaxStreakPoints() const override;
  int GetBaseBonusPoints() const override { return mTambourineBonusPoints; }
  bool InTambourinePhrase() const override { return mTambourine.mSectionGems > 0; }
  bool InFreestyleSection() const override;
  bool AutoplaysCoda() const override { return mAutoplay && !IsNet(); }
  void SetCodaEndMs(float ms) override { mCodaEndMs = ms; }
  bool NeedsToCorrectBasePoints() const override { return true; }
  bool NeedsToSetCodaEnd() const override { return true; }
  void ClearScoreHistories() override;
  void LocalSetEnabledState(EnabledState state, int tick, BandUser* saver) override;
  int LocalDeployBandEnergy() override;
  bool ShouldDrainEnergy() const override;
  void UpdateVocalStyle() override;
  // RndOverlay::Callback: the overlay shows the overlay text.
  float UpdateOverlay(RndOverlay* overlay, float y) override;

  // ---- What the parts, the singers and the track read ----
  int NumParts() const { return int(mParts.size()); }
  VocalPart* GetPart(int i) const { return i >= 0 && i < NumParts() ? mParts[size_t(i)] : nullptr; }
  const std::vector<VocalPart*>& Parts() const { return mParts; }
  int NumSingers() const { return int(mSingers.size()); }
  Singer* GetSinger(int i) const { return i >= 0 && i < NumSingers() ? mSingers[size_t(i)] : nullptr; }
  // The band user's; expert without one.
  int GetDifficulty() const;
  // The band's multiplier while players deploy; 1 without a band.
  int EnergyMultiplier() const;
  bool SeparateParts() const { return mSeparateParts; }
  bool InSection() const { return mInSection; }
  float ReturnTime() const { return mReturnTime; }
  VocalTrack* GetVocalTrack() const { return mVocalTrack; }
  // The lead part's current phrase (none without parts), the one after a phrase, and whether it
  // is the first or past the last (true without parts).
  VocalPart::PhraseMarker CurrentPhrase() const;
  VocalPart::PhraseMarker GetNextPhraseMarker(VocalPart::PhraseMarker phrase) const;
  bool AtFirstPhrase() const;
  bool AtLastPhrase() const;
  // Separate parts are on and the lead part's current phrase is not this player's slot's.
  bool IgnorePhrase() const;
  // Practice of song sections: the practised range widened to whole phrases; false outside it.
  bool SongSectionOnly(float& startMs, float& endMs);
  // The song time plus the user's sync offset.
  float GetCompensatedTime(float ms) const;
  float PhraseScore() const;
  // That part's phrase-meter fill this frame; 0 for a part the song lacks.
  float FramePhraseMeterFrac(int part) const;
  // A freestyle section is active while the player is in the ending or deploying.
  bool Freestyling() const;
  void EnablePartScoring(int part, bool on);
  int PhraseCount() const { return mPhraseCount; }
  int FreestyleDeployer() const { return mFreestyleDeployer; }
  bool CanChatState() const { return mCanChat; }
  float TuningOffset() const { return mTuningOffset; }
  float VocalPartBias() const { return mVocalPartBias; }

  // ---- Phrase ends and ratings (VocalPlayerPhrases.cpp) ----
  // The highest i from the last entry of "rating_thresholds" down to 1 that the fraction is
  // strictly above; 0 when none.
  int CalculatePhraseRating(float fraction) const;
  void UpdateCrowdMeter(int rating);
  // sungParts: three flags, the parts whose new phrase is sung.
  void LocalScorePhrase(int rating, const int* sungParts, bool spotlight);
  void RemoteScorePhrase(int rating, int packedParts, bool spotlight);
  int GetSpotlightPhraseID() const;
  bool InEmptyPhrase() const;
  float GetHitPercentage(int part) const;
  float GetBestPercentage(int part) const;
  float GetPracticeHitPercentage(int part, int startTick, int endTick) const;
  float GetNumPhrases(int startTick, int endTick, int part) const;
  // Moves phrase points from one part to the other, when a singer's unison turns out to be the
  // other part's.
  void SwapAmbiguousPoints(float points, int fromPart, int toPart);
  void ResetScoring();

  // ---- Tambourine, freestyle and the ending (VocalPlayerTambourine.cpp) ----
  // The ticks of the player's tambourine gems, in time order.
  const std::vector<int>& TambourineGems() const;
  int TambourinePercentage() const;
  bool TambourineSucceeding() const { return mTambourine.mSucceeding; }
  int TambourineGemIndex() const { return mTambourine.mGemIndex; }
  int TambourineMissCount() const { return mTambourine.mMissCount; }
  int TambourineSectionGems() const { return mTambourine.mSectionGems; }
  int TambourineSectionHits() const { return mTambourine.mSectionHits; }
  Fader* GetTambourineFader() const { return mTambourineFader; }
  // At a phrase end with the new phrase's tambourine flag; off awards an open section.
  void SetTambourine(bool on);
  // Each singer's frame: its time, level and microphone kind. The frame's taps are judged once,
  // on the loudest singer's level (so that silent microphones do not make taps of the one
  // tapped), after every singer is polled.
  void PollTambourine(float ms, float level, bool usbMic);
  void CheckTambourine(float ms, float level, bool usbMic);
  void CheckRemoteTambourine(float ms);
  void TambourineSwing(int tick);
  void TambourineSucceed(int gem);
  void TambourineFail(int gem, bool fromSwing);
  int ComputeTambourinePoints() const;
  void LocalTambourineSoloEnd(int percent, int count);
  DataNode OnPlayTambourine(DataArray* msg);
  DataNode OnButtonDown(DataArray* msg);
  void LocalHitCoda();
  void LocalBlowCoda();
  void LocalEndgameEnergy(int level);
  void OnGameOver();

  // ---- Messages and the network state (VocalPlayerMessages.cpp) ----
  void SendVocalState(float t);
  // A copy's state from its console; a state naming singers or parts this copy lacks, or flags
  // that are not flags, is refused with a notice.
  bool RemoteVocalState(int detunes, int singing, int fills);
  // Entry i (at most four) clamped to [lo, hi] into byte i: trunc(255 (v - lo) / (hi - lo)).
  static int PackFloats(const float* values, int count, float lo, float hi);
  // Always four entries: lo + (hi - lo) byte / 255.
  static void UnpackFloats(int packed, float lo, float hi, float* out);
  // Entry i non-zero into bit 8i.
  static int PackBools(const int* flags, int count);
  static void UnpackBools(int packed, int* out);
  bool CanChat() const;
  bool PressingToTalk() const;
  void SendCanChat(bool can);
  // The remote singer's duck level from the crowd: 1 at the bottom, 0 above a third.
  float RemoteVocalVolume() const;
  bool IsRemote() const { return IsNet() || mSpoofed; }
  const String& OverlayText() const { return mOverlayText; }

 protected:
  // The tambourine's state: the next gem, the tap detector, the section, its counts.
  struct TambourineState {
    int mGemIndex = 0;
    bool mRising = false;
    bool mSucceeding = true;
    int mMissCount = 0;
    float mDropThreshold = 0;
    float mRiseThreshold = 0;
    float mPeakLevel = 0;
    float mTroughLevel = 1.0f;
    int mWindowTicks = 0;
    int mLatencyMs = 0;
    int mLatencyUsbMs = 0;
    bool mStarted = false;
    int mSectionGems = 0;
    float mGemPoints = 0;
    int mSectionHits = 0;
    std::vector<int> mOwnGems;
    // The frame's loudest singer, judged after the singers' polls.
    bool mFrameHeard = false;
    float mFrameMs = 0;
    float mFrameLevel = 0;
    bool mFrameUsb = false;
  };

  MasterAudio* Audio() const;
  VocalTrackDir* GetVocalTrackDir() const;
  // The pad of a local band user; -1 otherwise.
  int PadNum() const;
  void KeepAlive(bool on);
  // The game's pause as its players are told it.
  bool GamePaused() const;
  // Which part the singer could sing: the open part of ordinary frames it matches best by its
  // recent scores (ties keep the earlier part).
  bool FindBestPart(float pitch, float t, const int* openParts, int numOpen, Singer* singer, int& part,
                    float& partPitch, float& score);
  // The octave of an unassigned singer's pitch p: towards the pitch it matched, within the track's
  // range, against sudden jumps.
  void FoldOctave(Singer* singer, float p);
  void HandlePhraseEnd(float t);
  // One slice of a frame: the singers heard, scored, paired and relayed at song time ms, slice
  // `slice` of `slices` (a microphone hears its frame's samples a slice at a time).
  void PollSlice(float ms, const SongPos& pos, int slice, int slices);
  void ResetProgress();
  void RefreshChat();
  void FinishTambourineFrame();
  void UpdateOverlayText();
  DataNode OnRemoteVocalState(DataArray* msg);
  DataNode OnRemoteScorePhrase(DataArray* msg);
  DataNode OnRemoteTambourineSucceeding(DataArray* msg);
  DataNode OnRemoteSoloEnd(DataArray* msg);
  DataNode OnRotateSingerAutoplayPart(DataArray* msg);
  DataNode OnRotateSingerAutoplayVariation(DataArray* msg);
  DataNode OnMicClientMappingDone(DataArray* msg);

  bool mTutorialArrow = false;
  bool mSpoofed = false;
  VocalTrack* mVocalTrack = nullptr;
  BeatMaster* mBeatMaster;
  Performer* mBandPerformer;
  bool mSeparateParts = false;
  bool mAutoplay = false;
  float mVocalPartBias = 1.25f;
  int mTambourineBonusPoints = 0;
  float mNextStateSendMs = 0;
  float mMaxDetune = 0;
  float mPacketPeriod = 0;
  float mTrackWrappingMargin = 0;
  float mPitchMargin = 0;
  float mFreestyleDeploymentTime = 0;
  int mFreestyleDeployer = -1;
  int mPhraseValue = 0;
  DataArray* mPartScoreMultipliers = nullptr;  // one reference held
  DataArray* mRatingThresholds = nullptr;      // one reference held
  bool mCanChat = false;
  float mCodaEndMs = 0;
  float mReturnTime = 0;
  Sequence* mTambourineSequence = nullptr;
  Fader* mTambourineFader;
  TambourineState mTambourine;
  float mTuningOffset = 0;
  std::vector<Singer*> mSingers;
  std::vector<VocalPart*> mParts;
  int mPhraseCount = 0;
  // The song time the singers were last polled at; -1 after a restart, a jump or a pause.
  float mSlicedToMs = -1;
  int mPartsScored = 0;
  float mMeterSum = 0;
  int mMeterCount = 0;
  RndOverlay* mOverlay = nullptr;
  String mOverlayText;
  bool mInSection = true;
  // Set by SetPaused, cleared by Start: the game is paused until play starts.
  bool mPaused = true;
};
