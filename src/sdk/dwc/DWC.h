// DWC: the online library on the host, a stand-in of our own. There is no online service here:
// start-up succeeds or fails as a setting says (or never answers, for tests of time-outs), names
// are checked against a local list of words, and every error code can be injected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef void* (*DWCAllocEx)(int name, uint32_t size, int align);
typedef void (*DWCFreeEx)(int name, void* block, uint32_t size);

// The library's errors are negative codes; the error type groups them (0 none).
enum DWCErrorType { DWC_ETYPE_NO_ERROR = 0, DWC_ETYPE_LIGHT = 1, DWC_ETYPE_SHOW_ERROR = 2, DWC_ETYPE_FATAL = 3 };

enum DWCProfanityState {
  DWC_PROF_STATE_NOT_INITIALIZED = 0,
  DWC_PROF_STATE_OPERATING = 1,
  DWC_PROF_STATE_SUCCESS = 2,
  DWC_PROF_STATE_ERROR = 3,
};

// 0, or the library's (negative) error code, which also becomes the last error. The work area is
// taken through the allocator and given back by DWC_Shutdown. Safe from any thread.
int DWC_Init(int flag, const char* gameName, uint32_t gameCode, DWCAllocEx alloc, DWCFreeEx free);
void DWC_Shutdown();
bool DWC_IsInitialized();
// The last error's type, with its code (negative, 0 when none) in errorCode.
int DWC_GetLastErrorEx(int* errorCode, int* errorType);
void DWC_ClearError();

// Starts checking `count` UTF-16 words (null-terminated each); results receives 1 for a word
// holding a listed word and 0 otherwise, badCount their number. False when a check runs already
// or the arguments are unusable. The region list and the time-out are not used.
bool DWC_CheckProfanityAsync(const uint16_t** words, int count, const char* regions, int timeout, char* results,
                             int* badCount);
// Advances the check: DWC_PROF_STATE_OPERATING for one call after the start, then its end.
int DWC_CheckProfanityProcess();

// ---- Host settings and faults ----------------------------------------------------------------
// What DWC_Init answers (0, or an error code); the default is 0.
void DWCSetInitResult(int result);
// While on, DWC_Init waits, as a service that never answers would, until it is turned off.
void DWCSetInitHang(bool hang);
// The words a name may not hold (lower-case UTF-8; compared without regard to case in ASCII).
void DWCSetProfanityWords(const std::vector<std::string>& words);
// Makes code the last error, of the given type.
void DWCInjectError(int code, int type = DWC_ETYPE_SHOW_ERROR);
// The next profanity check ends in this state (DWC_PROF_STATE_ERROR fails it).
void DWCInjectProfanityState(int state);
void DWCClearFaults();
