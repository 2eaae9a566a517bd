// Game: one song played from its start to its end: the song database, the song clock with the
// song's audio, and a beat matcher per player, loaded over frames and polled once a frame with
// the song time. Until the game session is built, the least the song needs: each player's hits,
// misses and passes are counted, and the song audio gives the time.
#pragma once

#include <vector>

#include "songdata/BeatMatchSink.h"
#include "util/CvGuid.h"
#include "util/Symbol.h"

class BandPerformer;
class BandUser;
class BeatMaster;
class BeatMatcher;
class DataArray;
class Player;
class Zora;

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
  // Head to head, the bonus points booked for each band in one bonus slot, and the difference
  // added to a band's score for it (positive for band 0).
  struct BonusRow {
    int mPoints[2] = {0, 0};
    int mApplied = 0;
    bool mPending = false;
  };
  static constexpr int kNumBonusRows = 10;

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
  // Players take input: until the song time can be frozen and real-time mode exists, always.
  bool AllowInput() const { return true; }
  BeatMaster* GetBeatMaster() const { return mBeatMaster; }
  int NumPlayers() const { return int(mMatchers.size()); }
  BeatMatcher* GetMatcher(int i) const { return mMatchers[size_t(i)]; }
  const Tally& GetTally(int i) const { return *mTallies[size_t(i)]; }

  // The bands, owned by the game, and their players as one list. Until the game makes its own
  // bands for its users, they are added to it.
  void AddBand(Zora* band);
  Zora* GetBand(int i) const { return mBands[size_t(i)]; }
  int NumBands() const { return int(mBands.size()); }
  BandPerformer* GetMainPerformer() const;
  // Every band user's player, in the user manager's order.
  void PopulatePlayerLists();
  const std::vector<Player*>& GetActivePlayers() const { return mActivePlayers; }
  Player* GetActivePlayer(int i) const { return mActivePlayers[size_t(i)]; }
  int NumActivePlayers() const { return int(mActivePlayers.size()); }
  // The first active player on the track, or null.
  Player* GetPlayerFromTrack(int track) const;
  // The band whose players include the user's; 0 when none does.
  int GetBandFromUser(const BandUser* user) const;
  // A bonus of the user's player: booked in its row in a tug of war, else added to its score.
  void AddBonusPoints(BandUser* user, int points, int row);
  const BonusRow& GetBonusRow(int i) const { return mBonusRows[size_t(i)]; }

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
  std::vector<Zora*> mBands;
  std::vector<Player*> mActivePlayers;
  BonusRow mBonusRows[kNumBonusRows];
};

extern Game* TheGame;

// Creates the game configuration and hands the song database what it needs of it and of the mode.
void GameInit();
void GameTerminate();
