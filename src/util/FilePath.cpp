// FilePath: paths through FileMakePath.
#include "util/FilePath.h"

#include "platform/Paths.h"

FilePath FilePath::sRoot;
FilePath FilePath::sNull;

void FilePath::Set(const char* root, const char* file) {
  if (!file || !*file) String::operator=("");
  else String::operator=(FileMakePath(root, file));
}
