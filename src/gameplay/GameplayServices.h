// GameplayServices: what band gameplay asks of the layers above it (the front end's current set
// of songs, the online session), handed down at start-up as a table of functions. An empty entry
// answers as a game without that service would: a quick-play set with every rule on, and no
// network session.
#pragma once

struct GameplayServices {
  // The current set runs without a crowd meter (a story chapter may).
  bool (*noCrowdMeter)() = nullptr;
  // Failed players cannot be saved in the current set.
  bool (*noBackFromBrink)() = nullptr;
  // The no-fail option is on for the set.
  bool (*noFailActive)() = nullptr;
};

extern GameplayServices TheGameplayServices;

// The entries, answering false when empty.
inline bool SetHasNoCrowdMeter() { return TheGameplayServices.noCrowdMeter && TheGameplayServices.noCrowdMeter(); }
inline bool SetHasNoBackFromBrink() {
  return TheGameplayServices.noBackFromBrink && TheGameplayServices.noBackFromBrink();
}
inline bool SetIsNoFailActive() { return TheGameplayServices.noFailActive && TheGameplayServices.noFailActive(); }
