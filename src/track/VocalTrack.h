// VocalTrack: the track display of a vocal player: the scrolling lyrics and note tubes, their
// pitch range, the phrase ends; VocalTrackDir, its scene's HUD, which shows phrase ratings, which
// parts' meters are live, the spotlight phrase and whether the singer may talk to the other
// consoles. The HUD lives above gameplay and reaches the player through these bases. Until the
// display is built, the least the vocal player asks of them: every step shows nothing, and the
// pitch range is none.
#pragma once

#include "track/Track.h"

class VocalPlayer;

class VocalTrackDir {
 public:
  virtual ~VocalTrackDir() {}
  // Rating 0 to 6 (the text "vox_rating_" and the rating); -1 when nothing was rated.
  virtual void ShowPhraseFeedback(int rating, int, int, bool deploying) {}
  virtual void SpotlightPhraseSuccess() {}
  virtual void CanChat(bool can) {}
  // Which of the three parts' meters are live; the last flag says the scoring was reset.
  virtual void UpdateVocalMeters(bool part0, bool part1, bool part2, bool reset) {}
};

class VocalTrack : public Track {
 public:
  // The song track the display shows.
  explicit VocalTrack(int trackNum = 0) : mTrackNum(trackNum) {}
  // The singer's track: the song track of its player, or of its seat in the game configuration.
  explicit VocalTrack(BandUser* user);

  // The track starts again for the player, with the ends of the lead part's first two phrases.
  virtual void Restart(VocalPlayer* player, float firstPhraseEndMs, float secondPhraseEndMs) {}
  virtual void RebuildHUD() {}
  // A phrase ended with its points; the display builds the next one.
  virtual void OnPhraseComplete(float nextEndMs, float followingEndMs, int points) {}
  // The pitches shown at the bottom and top of the track; 0 when none.
  virtual float GetBottomDisplayPitch() const { return 0; }
  virtual float GetTopDisplayPitch() const { return 0; }
  virtual void SetVocalStyle(int style) {}
  virtual VocalTrackDir* GetVocalTrackDir() { return nullptr; }
  // The track number of its configuration.
  int TrackNum() const { return mTrackNum; }

 private:
  int mTrackNum;
};
