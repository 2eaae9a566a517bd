// HostStore: the one way the stand-ins put a file or a folder in place on the host so that it
// survives a power loss, not only a crash. The new copy is written whole beside the old one and
// synced to the disk, renamed into place, and the folder that holds it synced; a cut at any
// moment leaves the old copy or the new one, whole. A folder's old copy is moved aside before
// the new one goes in and removed after it; a cut between the two leaves the old copy aside,
// which HostStoreRecover puts back.
#pragma once

#include <cstddef>
#include <string>

enum HostStoreStep {
  kHostStoreWrite = 1,   // a file's bytes written to its new copy
  kHostStoreSync,        // the new copy synced to the disk
  kHostStoreAside,       // a folder's old copy moved aside
  kHostStoreRename,      // the new copy renamed into place
  kHostStoreSyncFolder,  // the folder holding it synced
};

// Tests: called before each step; false makes the step fail as the disk would (a hook may also
// end the process there, as a power cut does). Null removes it.
typedef bool (*HostStoreHook)(int step);
void HostStoreSetHook(HostStoreHook hook);

// The bytes become the file at path, through path + tempSuffix. False when they could not be
// stored: path is then as it was.
bool HostStoreWriteFile(const std::string& path, const void* data, size_t bytes, const char* tempSuffix = ".tmp");
// A new copy the caller wrote (temp, still open as fd) takes the place of path. fd is closed and
// temp gone whatever happens; false when path is as it was.
bool HostStoreCommit(int fd, const std::string& temp, const std::string& path);
// The folder temp, whose files are written and synced (HostStoreSyncFile), takes the place of
// the folder path. False when path is as it was and temp is gone.
bool HostStoreReplaceFolder(const std::string& temp, const std::string& path);
// A folder store cut short gets its old copy back, or, when the new one went in, loses the old.
void HostStoreRecover(const std::string& path);

// The folder and the missing folders above it are made, each new one synced into the folder
// that holds it, so that a cut cannot lose a folder whose files were synced. False when path is
// no folder after.
bool HostStoreMakeFolders(const std::string& path);
// A file made or removed at path: the folder holding it is synced.
void HostStoreSyncEntry(const std::string& path);

// Syncs a file written through fd, or a folder's entries, to the disk.
bool HostStoreSyncFile(int fd);
bool HostStoreSyncFolder(const std::string& folder);

// Tests: told of every folder synced, by its host path. Null removes it.
typedef void (*HostStoreSyncWatch)(const std::string& folder);
void HostStoreSetSyncWatch(HostStoreSyncWatch watch);
