// Splash: the logo splasher, which shows the logo screens on its own thread while the main thread loads.
#pragma once

#include <vector>

class Splash {
 public:
  Splash();
  ~Splash();

  // Appends a scene file to the logo screens; the text is kept, not copied.
  void AddScreen(const char* path);
  // Loads the next listed scene file; false when none is left.
  bool PrepareNext();
  void PrepareRemaining();
  void BeginSplasher();
  void EndSplasher();
  // The main thread's step of the running splasher.
  void Poll();
  // Holds the splash's drawing while the main thread draws a message of its own, then lets it
  // go on; the splash draws nothing yet.
  void Suspend() {}
  void Resume() {}
  // Whether loading waits for the logo screens to finish.
  void SetWaitForSplash(bool wait);

  bool WaitForSplash() const { return mWaitForSplash; }
  int NumScreens() const { return int(mScreens.size()); }

 private:
  std::vector<const char*> mScreens;
  int mNextScreen;
  bool mWaitForSplash;
};

// The running splasher, set between BeginSplasher and EndSplasher.
extern Splash* TheSplasher;
