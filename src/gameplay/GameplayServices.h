// GameplayServices: the relay of the players' results to the other consoles of the session,
// handed down at start-up as a table of functions until the gameplay network messages carry them.
// An empty entry sends nothing, as on a console alone. (The session's state, members and leader
// are asked of TheNetSession and TheSessionMgr, the set's rules of the current MetaPerformer.)
#pragma once

class Stats;
class User;

struct GameplayServices {
  // A player's relayed event, to the console of one user or (to null) to every other console.
  void (*sendGameplayMsg)(const User* from, const User* to, int opcode, int packetType, int a, int b, int c) = nullptr;
  // A player's end-of-song statistics to every other console.
  void (*sendPlayerStats)(const User* from, int score, const Stats& stats) = nullptr;
  // A restart of the game to every other console.
  void (*sendRestartGame)() = nullptr;
};

extern GameplayServices TheGameplayServices;
