// FileCache: whole files preloaded into memory by priority within a byte budget.
#pragma once

class File;

class FileCache {
 public:
  explicit FileCache(int sizeLimit);

  // The file from the first cache that holds it, or null.
  static File* GetFileAll(const char* path);

  void StartSet(int priority);
  void Add(const char* file, int priority, const char* loadFrom);
  void EndSet();
  void PollUntilLoaded();

 private:
  int mSizeLimit;
};
