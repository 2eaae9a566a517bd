// VocalPlayer: the vocals track's player: one Singer per microphone position and one VocalPart per
// harmony part of the song, scored together every frame. Until the player itself is built (on
// the performer and player bases), the least its parts and singers ask of it: what the player
// base, its band user and its band would answer, held as plain settings; the points it is given
// added up as the performer would; the lead part's phrase queries; the phrase rating from
// "rating_thresholds" and the moving of points between parts in unison.
#pragma once

#include <cstddef>
#include <vector>

class BandUser;
class Singer;
class VocalPart;

class VocalPlayer {
 public:
  // What the player base, the band user and the band hold.
  struct Settings {
    // With a band user, its slot, difficulty and whether it is this console's; these three
    // settings stand for them without one.
    BandUser* mUser = nullptr;
    int mSlot = 0;
    int mDifficulty = 3;   // 0 easy to 3 expert
    int mTrackNum = 0;     // the song track played
    bool mNet = false;     // driven by another console
    int mEnabledState = 0;  // 0 enabled, 1 failed, 2 saved, 3 disconnected
    bool mInCoda = false;
    bool mCanDeployStarPower = false;
    bool mDeployingBandEnergy = false;
    bool mMultiplierActive = true;
    int mIndividualMultiplier = 1;  // the streak multiplier, capped
    int mEnergyMultiplier = 1;      // the band's, 1 while no band energy is deployed
    // The vocal player's own.
    bool mSeparateParts = false;
    bool mInSection = true;
    float mReturnTime = 0.0f;
  };

  // Singers 0 to numSingers - 1, each Singer(this, i), which take their microphones as the
  // settings have it.
  VocalPlayer(int numSingers, const Settings& settings);
  explicit VocalPlayer(int numSingers);
  ~VocalPlayer();
  VocalPlayer(const VocalPlayer&) = delete;
  VocalPlayer& operator=(const VocalPlayer&) = delete;

  // One part per vocal note list of TheSongDB, then PostLoad of every part, then every singer.
  void PostLoad();
  // Of every part, then every singer.
  void Restart();
  void Jump(float ms);

  int NumParts() const { return int(mParts.size()); }
  VocalPart* GetPart(int i) const { return i >= 0 && i < NumParts() ? mParts[size_t(i)] : nullptr; }
  const std::vector<VocalPart*>& Parts() const { return mParts; }
  int NumSingers() const { return int(mSingers.size()); }
  Singer* GetSinger(int i) const { return i >= 0 && i < NumSingers() ? mSingers[size_t(i)] : nullptr; }

  // ---- The player base ----
  // The band user's when there is one.
  int GetSlot() const;
  bool IsNet() const;
  int GetEnabledState() const { return mSettings.mEnabledState; }
  bool InCoda() const { return mSettings.mInCoda; }
  bool CanDeployStarPower() const { return mSettings.mCanDeployStarPower; }
  bool IsDeployingBandEnergy() const { return mSettings.mDeployingBandEnergy; }
  int GetTrackNum() const { return mSettings.mTrackNum; }
  int GetIndividualMultiplier() const { return mSettings.mMultiplierActive ? mSettings.mIndividualMultiplier : 1; }
  int GetMultiplier(bool includeIndividual) const;
  // Nothing for a net player; points below 0 count as 0; the score grows by points times the
  // multiplier (with or without the individual one) when useMultiplier is set. normalize only
  // matters head to head.
  void AddPoints(float points, bool useMultiplier, bool includeIndividual, bool normalize);
  float GetScore() const { return mScore; }
  // ---- The band user and the band ----
  BandUser* GetUser() const { return mSettings.mUser; }
  int GetDifficulty() const;
  int EnergyMultiplier() const { return mSettings.mEnergyMultiplier; }
  // ---- The vocal player ----
  bool SeparateParts() const { return mSettings.mSeparateParts; }
  bool InSection() const { return mSettings.mInSection; }
  float ReturnTime() const { return mSettings.mReturnTime; }
  // The lead part's current phrase is past its last (true without parts).
  bool AtLastPhrase() const;
  // Separate parts are on and the lead part's current phrase is not this player's slot's.
  bool IgnorePhrase() const;
  // The highest i from the last entry down to 1 of "rating_thresholds" that the fraction is
  // strictly above; 0 when none.
  int CalculatePhraseRating(float fraction) const;
  // Moves phrase points from one part to the other, when a singer's unison turns out to be the
  // other part's.
  void SwapAmbiguousPoints(float points, int fromPart, int toPart);
  // Each singer's frame level, for the tambourine taps; the tambourine is not scored yet.
  void PollTambourine(float ms, float level, bool usbMic) {}

  Settings mSettings;

 private:
  std::vector<Singer*> mSingers;
  std::vector<VocalPart*> mParts;
  float mScore = 0.0f;
};
