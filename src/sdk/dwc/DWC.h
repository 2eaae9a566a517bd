// DWC: the online library on the host, a stand-in of our own: as far as the platform manager's
// name check needs it, names are checked against a local list of words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum DWCProfanityState {
  DWC_PROF_STATE_NOT_INITIALIZED = 0,
  DWC_PROF_STATE_OPERATING = 1,
  DWC_PROF_STATE_SUCCESS = 2,
  DWC_PROF_STATE_ERROR = 3,
};

// Starts checking `count` UTF-16 words (null-terminated each); results receives 1 for a word
// holding a listed word and 0 otherwise, badCount their number. False when a check runs already
// or the arguments are unusable. The region list and the time-out are not used.
bool DWC_CheckProfanityAsync(const uint16_t** words, int count, const char* regions, int timeout, char* results,
                             int* badCount);
// Advances the check: DWC_PROF_STATE_OPERATING for one call after the start, then its end.
int DWC_CheckProfanityProcess();

// ---- Host settings and faults ----------------------------------------------------------------
// The words a name may not hold (lower-case UTF-8; compared without regard to case in ASCII).
void DWCSetProfanityWords(const std::vector<std::string>& words);
// The next profanity check ends in this state (DWC_PROF_STATE_ERROR fails it).
void DWCInjectProfanityState(int state);
void DWCClearFaults();
