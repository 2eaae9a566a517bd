// GameVenue: the in-game screen's venue as the game panel loads a song. Once the screen's world
// panel ("world_panel") holds its world and the venue director's loader has settled, the director
// loads the song's show ("load_song": the song's preferences and animation, the band, the venue);
// the song then counts as loaded once the band's characters have (in modes that load them).
// Whatever is missing or fails (no world panel, a world or venue file that does not load, a song
// without a show, no director) is said once in a notice naming it, and the song plays on with the
// HUD alone; nothing is waited for longer than kLimitMs.
#pragma once

#include <utility>

#include "platform/Timer.h"
#include "util/Symbol.h"

class TqDirector;
class UIPanel;

class GameVenue {
 public:
  // The longest wait for the director's loader to settle, or for the characters to load.
  static constexpr float kLimitMs = 10000;

  // A new song's load begins.
  void Reset();
  // Steps the load of the song's show; true once the venue is up, or given up.
  bool Ready(Symbol song, bool loadChars);
  // The song's show was loaded into a venue.
  bool Shown() const { return mShown; }
  // Has the director load the song's show; true when a venue shows it. A song the director's
  // loader has no show for, or a venue that does not load, is said in a notice.
  bool LoadShow(TqDirector* director, Symbol song);
  // The band's lead singer, whose mouth the song's lip sync moves.
  static constexpr const char* kLeadSinger = "fenwy";
  // The backing singers and the harmony each sings (the suffix of its lip sync's file).
  static constexpr std::pair<const char*, const char*> kBackingSingers[] = {{"dorvil", "_harm2"}, {"dunmo", "_harm3"}};
  // Gives each member's lip-sync driver ("song.lipdrv") its lip sync, read from beside the song's
  // chart: the lead singer the song's, each backing singer a harmony's, the others one that stays
  // shut. A song without one is said in a notice and the singer's mouth stays still.
  void GiveLipSync(TqDirector* director, Symbol song);

 private:
  enum Stage { kWorld, kDirector, kChars, kDone };
  // The screen being gone to (or the one up) holds the world panel; null when it does not.
  static UIPanel* WorldPanel();
  // The world panel's world is loaded: true to go on (with the world, or without one).
  bool WorldLoaded(UIPanel* panel);
  // Waiting on, bounded: true once done, or (with a notice naming what) once the limit is past.
  bool Waited(bool done, const char* what);
  void GiveUp(const char* why);

  Stage mStage = kWorld;
  Timer mWait;
  bool mWaiting = false;
  bool mShown = false;
};
