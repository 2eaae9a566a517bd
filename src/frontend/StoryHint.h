// StoryHint: a hint the story screens show once its script condition holds.
#pragma once

#include "util/Symbol.h"

class DataArray;

class StoryHint {
 public:
  // Holds a reference to the configuration's condition.
  explicit StoryHint(DataArray* config);
  ~StoryHint();
  StoryHint(const StoryHint&) = delete;
  StoryHint& operator=(const StoryHint&) = delete;

  Symbol Name() const { return mName; }
  Symbol Description() const { return mDescription; }
  // The condition runs as a script with no object as `this`; the value of its last command, as
  // an integer, is not 0. A hint without a condition is never met.
  bool IsConditionMet() const;

 private:
  Symbol mName;
  Symbol mDescription;
  DataArray* mCondition = nullptr;
};
