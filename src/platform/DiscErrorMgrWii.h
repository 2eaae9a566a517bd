// DiscErrorMgrWii: the disc-error screen: its two pictures, the objects that react to a disc
// error (they pause, draw the screen, hold their movie), and the loop a failed disc read runs on
// its own thread until the disc reads again.
#pragma once

#include <atomic>
#include <vector>

struct DVDFileInfo;
struct TPLPalette;

class DiscErrorMgrWii {
 public:
  class Callback {
   public:
    virtual ~Callback() {}
    virtual void DiscErrorStart() {}
    virtual void DiscErrorEnd() {}
    // picture: the selected picture's texture palette (a TPLPalette), or null without one.
    virtual void DiscErrorDraw(void* picture) {}
  };

  DiscErrorMgrWii();

  // Takes over the pictures the boot splash loaded, each only when it exists.
  void Init();
  void SetDiscError(bool on) { mDiscError = on; }
  bool DiscError() const { return mDiscError; }
  // true selects the retry picture, false the eject picture.
  void SetRetryPicture(bool retry) { mRetryPicture = retry; }
  bool RetryPictureSelected() const { return mRetryPicture; }
  // From the end of start-up; until then the loop only waits.
  void SetActive(bool active) { mActive = active; }
  bool IsActive() const { return mActive; }

  void RegisterCallback(Callback* callback);
  // Removes every entry of the callback.
  void UnregisterCallback(Callback* callback);
  const std::vector<Callback*>& Callbacks() const { return mCallbacks; }
  // Every callback, in order, draws the screen with the selected picture.
  void DrawDiscErrorMsg();
  // Blocks until the file's disc command leaves its error states and the disc is identified.
  void LoopUntilNoDiscError(DVDFileInfo* file, bool busyIsError);

  TPLPalette* EjectPicture() const { return mEjectPicture; }
  TPLPalette* RetryPicture() const { return mRetryPictureData; }

 private:
  // The boot splash's thread and the main thread's file reads both set these.
  std::atomic<bool> mDiscError;
  std::atomic<bool> mRetryPicture;
  std::atomic<bool> mActive;
  TPLPalette* mEjectPicture;
  TPLPalette* mRetryPictureData;
  std::vector<Callback*> mCallbacks;
};

// The platform manager's disc-error screen (ThePlatformMgr.GetDiscErrorMgr()).
extern DiscErrorMgrWii TheDiscErrorMgr;
