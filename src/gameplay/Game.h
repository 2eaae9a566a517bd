// Game: one song played from its start to its end: the song database, the song clock with the
// song's audio, and a beat matcher per player, loaded over frames and polled once a frame with
// the song time. Until the game session is built, the least the song needs: each player's hits,
// misses and passes are counted, and the song audio gives the time.
#pragma once

#include <vector>

#include "songdata/BeatMatchSink.h"
#include "util/CvGuid.h"
#include "util/Symbol.h"

class BeatMaster;
class BeatMatcher;
class DataArray;

class Game {
 public:
  // What one player did on its own track.
  struct Tally : public BeatMatchSink {
    Symbol mInstrument;
    int mTrack = -1;
    int mHits = 0;
    int mMisses = 0;
    int mPasses = 0;
    void Hit(int track, float, int, bool, bool) override { mHits += track == mTrack; }
    void Miss(int track, int, float, int) override { mMisses += track == mTrack; }
    void Pass(int track, float, int, bool) override { mPasses += track == mTrack; }
  };
  enum State { kLoading, kStarting, kPlaying, kFinished, kFailed };

  Game();
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Starts loading the song (its library entry's "song" block, kept until the game ends) for one
  // player per instrument, at the expert difficulty.
  void Load(DataArray* song, const std::vector<Symbol>& instruments, bool autoplay);
  // Once a frame: loading, then starting the song once its audio and players are ready, then
  // playing it to its end. A song that failed to load is never played.
  void Poll();

  State GetState() const { return mState; }
  // Polls spent loading, and polls of play in which some stem's mute fader was down.
  int LoadPolls() const { return mLoadPolls; }
  int MutedPolls() const { return mMutedPolls; }
  // Whether any channel of the song audio is muted now.
  bool AnyStemMuted() const;
  float SongMs() const { return mSongMs; }
  BeatMaster* GetBeatMaster() const { return mBeatMaster; }
  int NumPlayers() const { return int(mMatchers.size()); }
  BeatMatcher* GetMatcher(int i) const { return mMatchers[size_t(i)]; }
  const Tally& GetTally(int i) const { return *mTallies[size_t(i)]; }

 private:
  void Start();
  void Play();
  void FollowFills(bool judged);

  State mState = kLoading;
  DataArray* mSong = nullptr;  // one reference held
  BeatMaster* mBeatMaster = nullptr;
  std::vector<BeatMatcher*> mMatchers;
  std::vector<Tally*> mTallies;
  std::vector<UserGuid> mUsers;
  float mSongMs = 0;
  bool mAutoplay = false;
  bool mInCoda = false;
  std::vector<bool> mInFill;  // per player: a drummer inside a fill
  int mLoadPolls = 0;
  int mMutedPolls = 0;
};

extern Game* TheGame;

// Creates the game configuration and hands the song database what it needs of it and of the mode.
void GameInit();
void GameTerminate();
