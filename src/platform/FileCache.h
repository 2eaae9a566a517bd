// FileCache: whole files preloaded into memory by priority within a byte budget.
#pragma once

class FileCache {
 public:
  explicit FileCache(int sizeLimit);

  void StartSet(int priority);
  void Add(const char* file, int priority, const char* loadFrom);
  void EndSet();
  void PollUntilLoaded();

 private:
  int mSizeLimit;
};
