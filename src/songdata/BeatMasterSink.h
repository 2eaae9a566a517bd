// BeatMasterSink: what the song clock tells its listeners (the game and the song audio) as the
// song plays: beats, the position every frame, the players of the gems reached, drum-mix changes.
#pragma once

class SongPos;

class BeatMasterSink {
 public:
  virtual ~BeatMasterSink() {}
  // A new beat began.
  virtual void Beat(int measure, int beatInMeasure) = 0;
  // Every frame, the current position.
  virtual void UpdateSongPos(const SongPos& pos) = 0;
  // The player mask of the gems reached changed.
  virtual void ActivePlayersChanged(float ms, int playerMask) = 0;
  // The drum mix of the track changes to the named mix.
  virtual void HandleSubmix(int track, const char* name) = 0;
};
