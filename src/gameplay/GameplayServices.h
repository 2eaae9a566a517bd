// GameplayServices: what band gameplay asks of the layers above it (the front end's current set
// of songs, the online session), handed down at start-up as a table of functions. An empty entry
// answers as a game without that service would: a quick-play set with every rule on, and no
// network session (this console alone decides, and nothing is sent).
#pragma once

class MsgSource;
class Stats;
class User;

struct GameplayServices {
  // The current set runs without a crowd meter (a story chapter may).
  bool (*noCrowdMeter)() = nullptr;
  // Failed players cannot be saved in the current set.
  bool (*noBackFromBrink)() = nullptr;
  // The no-fail option is on for the set.
  bool (*noFailActive)() = nullptr;

  // The network session: whether it is in its in-game state, whether a user is a member, the
  // band's leader (null when none), and the source of its exported messages ("remote_user_left").
  bool (*sessionInGame)() = nullptr;
  bool (*sessionHasUser)(const User* user) = nullptr;
  User* (*sessionLeader)() = nullptr;
  MsgSource* (*session)() = nullptr;
  // A player's relayed event, to the console of one user or (to null) to every other console.
  void (*sendGameplayMsg)(const User* from, const User* to, int opcode, int packetType, int a, int b, int c) = nullptr;
  // A player's end-of-song statistics to every other console.
  void (*sendPlayerStats)(const User* from, int score, const Stats& stats) = nullptr;
};

extern GameplayServices TheGameplayServices;

// The set's rules, false when the entry is empty.
inline bool SetHasNoCrowdMeter() { return TheGameplayServices.noCrowdMeter && TheGameplayServices.noCrowdMeter(); }
inline bool SetHasNoBackFromBrink() {
  return TheGameplayServices.noBackFromBrink && TheGameplayServices.noBackFromBrink();
}
inline bool SetIsNoFailActive() { return TheGameplayServices.noFailActive && TheGameplayServices.noFailActive(); }
