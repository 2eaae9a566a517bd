// HostStore: writing, syncing and renaming into place, with a hook before each step.
#include "sdk/HostStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Puts files and folders in place in a fixed order: write, sync, rename, sync the holding folder.
// Step asks the hook before each stage, so a refused step takes the same path as a disk error.
// Failures up to the rename remove the new copy and report false; a failed folder sync after it
// does not undo the store. HostStoreWriteFile hands its open file to HostStoreCommit, which closes
// it.
std::atomic<HostStoreHook> gHook{nullptr};
std::atomic<HostStoreSyncWatch> gSyncWatch{nullptr};

// A step the hook fails fails as the disk's would.
bool Step(HostStoreStep step) {
  HostStoreHook hook = gHook.load();
  if (!hook || hook(int(step))) return true;
  errno = EIO;
  return false;
}

std::string Parent(const std::string& path) {
  fs::path p = fs::path(path).parent_path();
  return p.empty() ? std::string(".") : p.string();
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // The link itself is looked at, so a link to nothing still counts as existing.
  return fs::exists(fs::symlink_status(path, ec));
}

bool RemoveTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return !ec;
}

bool Rename(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

std::string Aside(const std::string& path) { return path + ".old"; }
}  // namespace

void HostStoreSetHook(HostStoreHook hook) { gHook = hook; }

void HostStoreSetSyncWatch(HostStoreSyncWatch watch) { gSyncWatch = watch; }

bool HostStoreSyncFile(int fd) { return fsync(fd) == 0; }

bool HostStoreSyncFolder(const std::string& folder) {
  if (HostStoreSyncWatch watch = gSyncWatch.load()) watch(folder);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  // close comes first in the test so that it runs even when the sync failed.
  return close(fd) == 0 && ok;
}

bool HostStoreMakeFolders(const std::string& path) {
  fs::path target = fs::path(path).lexically_normal();
  // "a/b/" has an empty last part; this makes it "a/b".
  if (!target.has_filename() && target.has_parent_path()) target = target.parent_path();
  std::error_code ec;
  std::vector<fs::path> missing;
  for (fs::path p = target; !p.empty() && !Exists(p.string()); p = p.parent_path()) {
    missing.push_back(p);
    // The root is its own parent, so without this the walk up would not end.
    if (p == p.parent_path()) break;
  }
  // From the top down: each new folder's entry is synced before anything goes inside it.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // false with no error means the folder is already there, which is fine.
    if (!fs::create_directory(*it, ec) && ec) return false;
    if (Step(kHostStoreSyncFolder)) HostStoreSyncFolder(Parent(it->string()));
  }
  return fs::is_directory(target, ec);
}

void HostStoreSyncEntry(const std::string& path) {
  if (Step(kHostStoreSyncFolder)) HostStoreSyncFolder(Parent(path));
}

bool HostStoreWriteFile(const std::string& path, const void* data, size_t bytes, const char* tempSuffix) {
  std::string temp = path + tempSuffix;
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = Step(kHostStoreWrite);
  const char* p = static_cast<const char*>(data);
  for (size_t done = 0; ok && done < bytes;) {
    ssize_t n = write(fd, p + done, bytes - done);
    // An interrupted write is tried again, and a short one goes on from done: 60 of 100 bytes
    // leaves 40 for the next turn.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  if (!ok) {
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  return HostStoreCommit(fd, temp, path);
}

bool HostStoreCommit(int fd, const std::string& temp, const std::string& path) {
  bool ok = Step(kHostStoreSync) && HostStoreSyncFile(fd);
  // Closed whether or not the sync worked, and a failing close also stops the rename.
  if (close(fd) != 0) ok = false;
  if (!ok || !Step(kHostStoreRename) || !Rename(temp, path)) {
    unlink(temp.c_str());
    return false;
  }
  // In place and whole: a folder that will not sync only leaves its survival of a cut unsure.
  if (Step(kHostStoreSyncFolder)) HostStoreSyncFolder(Parent(path));
  return true;
}

bool HostStoreReplaceFolder(const std::string& temp, const std::string& path) {
  std::string aside = Aside(path);
  // A leftover aside copy would block the rename below. After a cut it may be the only old copy,
  // so HostStoreRecover has to run before this.
  RemoveTree(aside);
  bool had = Exists(path);
  if (had && (!Step(kHostStoreAside) || !Rename(path, aside))) {
    RemoveTree(temp);
    return false;
  }
  if (!Step(kHostStoreRename) || !Rename(temp, path)) {
    // The old copy goes back under its name before the failure is reported.
    if (had) Rename(aside, path);
    RemoveTree(temp);
    return false;
  }
  // Synced before the old copy is deleted, so that the new name is sent to disk first.
  if (Step(kHostStoreSyncFolder)) HostStoreSyncFolder(Parent(path));
  RemoveTree(aside);
  return true;
}

void HostStoreRecover(const std::string& path) {
  std::string aside = Aside(path);
  if (!Exists(aside)) return;
  // Both present means the new copy went in and only the clean-up was cut short.
  if (Exists(path)) {
    RemoveTree(aside);
  } else if (Rename(aside, path)) {
    HostStoreSyncFolder(Parent(path));
  }
}
