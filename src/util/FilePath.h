// FilePath: a path made absolute against a root (the data root, or the folder of the file whose
// names are being resolved).
#pragma once

#include "util/String.h"

class FilePath : public String {
 public:
  FilePath() {}
  explicit FilePath(const char* file) { Set(sRoot.c_str(), file); }
  FilePath(const char* root, const char* file) { Set(root, file); }
  // A null or empty file gives the empty path, whatever the root.
  void Set(const char* root, const char* file);

  static FilePath sRoot;
  static FilePath sNull;
};

// Makes a folder FilePath::sRoot for its lifetime (names in a file resolve against its folder).
class FilePathTracker {
 public:
  explicit FilePathTracker(const char* root);
  ~FilePathTracker();
  FilePathTracker(const FilePathTracker&) = delete;
  FilePathTracker& operator=(const FilePathTracker&) = delete;

 private:
  String mOld;
};
