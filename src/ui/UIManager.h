// UIManager: the screen stack and its transitions, as far as the start-up, main loop and platform call it.
#pragma once

class UIScreen;

class UIManager {
 public:
  virtual ~UIManager() {}
  virtual void Init();
  virtual void Poll();
  virtual void Draw();

  // True when there is a current screen with at least one panel and every panel allows the HOME menu.
  bool GetHomeMenuAllowed() const;
  void PushScreen(UIScreen* screen);
  void UseJoypad(bool use, bool repeat);

  UIScreen* CurrentScreen() const { return mCurrentScreen; }
  // The low-frame-rate mode ("set_low_frame_rate"); the audio streams decode more per poll while
  // it is on. Going to another screen clears it.
  void SetLowFrameRate(bool on);
  bool GetLowFrameRate() const { return mLowFrameRate; }

 private:
  UIScreen* mCurrentScreen = nullptr;
  bool mLowFrameRate = false;
};

extern UIManager* TheUI;
