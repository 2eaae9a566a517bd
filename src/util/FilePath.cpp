// FilePath: paths through FileMakePath.
#include "util/FilePath.h"

#include "platform/Paths.h"

// Resolves names against a root, by default the shared sRoot, which trackers save, replace and
// restore, so nested trackers must end in reverse order.
FilePath FilePath::sRoot;
FilePath FilePath::sNull;

void FilePath::Set(const char* root, const char* file) {
  if (!file || !*file) String::operator=("");
  else String::operator=(FileMakePath(root, file));
}

FilePathTracker::FilePathTracker(const char* root) : mOld(FilePath::sRoot) {
  FilePath::sRoot.String::operator=(root ? root : "");
}

FilePathTracker::~FilePathTracker() { FilePath::sRoot.String::operator=(mOld); }
