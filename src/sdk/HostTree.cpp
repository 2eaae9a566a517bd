// Host folder trees: walks bounded in depth and count, copies through a temporary folder.
#include "sdk/HostTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "sdk/HostStore.h"

namespace fs = std::filesystem;

namespace {

// Adds to out without clearing it, so the caller must start from zero. The recursion shares one
// count, which bounds the files of the whole tree; after false, out holds a partial total.
bool Walk(const fs::path& dir, int depth, HostTreeSize& out) {
  // The root is depth 0, so folders 16 levels below it are still read and a folder at level 17
  // fails the walk.
  if (depth > kHostTreeMaxDepth) return false;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    // Asks about the entry itself: a link to a folder is then neither folder nor regular file and
    // is skipped, which also rules out loops.
    fs::file_status st = it->symlink_status(ec);
    if (ec) return false;
    if (fs::is_directory(st)) {
      if (!Walk(it->path(), depth + 1, out)) return false;
    } else if (fs::is_regular_file(st)) {
      if (++out.mFiles > kHostTreeMaxFiles) return false;
      out.mBytes += it->file_size(ec);
      if (ec) return false;
    }
  }
  return true;
}

// copied runs on across the files of a tree, so progress sees one rising total. The target must
// not exist yet (O_EXCL), and it gets mode 0600, not the source's.
bool CopyFileBytes(const fs::path& from, const fs::path& to, uint64_t& copied,
                   const std::function<bool(uint64_t)>& progress) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    close(in);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buf, sizeof(buf));
    if (n < 0) ok = false;
    if (n <= 0) break;
    // A write may take less than asked: of 65536 bytes, 40000 may go first, then 25536 from buf +
    // 40000.
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = write(out, buf + done, size_t(n - done));
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
    copied += uint64_t(n);
    if (progress && !progress(copied)) {
      ok = false;
      break;
    }
  }
  if (ok && !HostStoreSyncFile(out)) ok = false;
  close(in);
  // Closing can report a late write error, so it counts against the copy.
  if (close(out) != 0) ok = false;
  return ok;
}

bool CopyWalk(const fs::path& from, const fs::path& to, int depth, uint32_t& files, uint64_t& copied,
              const std::function<bool(uint64_t)>& progress) {
  if (depth > kHostTreeMaxDepth) return false;
  std::error_code ec;
  // create_directory also returns false, without an error, when the folder already exists, so a
  // copy never merges into old content.
  if (!fs::create_directory(to, ec) || ec) return false;
  fs::directory_iterator it(from, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    fs::file_status st = it->symlink_status(ec);
    if (ec) return false;
    fs::path target = to / it->path().filename();
    if (fs::is_directory(st)) {
      if (!CopyWalk(it->path(), target, depth + 1, files, copied, progress)) return false;
    } else if (fs::is_regular_file(st)) {
      if (++files > kHostTreeMaxFiles) return false;
      if (!CopyFileBytes(it->path(), target, copied, progress)) return false;
    }
    // Links and special files stay behind.
  }
  // Synced last, once its entries exist; subfolders have synced themselves in the recursion.
  return HostStoreSyncFolder(to.string());
}

}  // namespace

bool HostIsFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HostTreeMeasure(const std::string& dir, HostTreeSize& out) {
  out = HostTreeSize();
  return HostIsFolder(dir) && Walk(dir, 0, out);
}

bool HostTreeRemove(const std::string& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  // A path that was never there counts as removed, while a dangling link left behind does not.
  return !ec && !fs::exists(fs::symlink_status(dir, ec));
}

bool HostTreeCopy(const std::string& src, const std::string& dst, const std::function<bool(uint64_t)>& progress) {
  std::string staged;
  return HostTreeStage(src, dst, staged, progress) && HostStoreReplaceFolder(staged, dst);
}

bool HostTreeStage(const std::string& src, const std::string& dst, std::string& staged,
                   const std::function<bool(uint64_t)>& progress) {
  staged.clear();
  if (!HostIsFolder(src)) return false;
  HostStoreRecover(dst);
  std::string tmp = dst + ".tmp";
  // A leftover from an interrupted copy would make CopyWalk fail at its first folder.
  HostTreeRemove(tmp);
  // A new title's folder goes into its parent for good before the content goes into it.
  HostStoreMakeFolders(fs::path(dst).parent_path().string());
  uint32_t files = 0;
  uint64_t copied = 0;
  // CopyWalk syncs the folders it makes, not the one that holds tmp.
  if (!CopyWalk(src, tmp, 0, files, copied, progress) || !HostStoreSyncFolder(fs::path(tmp).parent_path().string())) {
    HostTreeRemove(tmp);
    return false;
  }
  staged = tmp;
  return true;
}
