// HostWavMic: a WAV file sung into a microphone, for the vocals seat "wav:PATH". It is a
// class-compliant microphone plugged into the host's USB host, so the game hears it through the
// same driver, console microphone and pitch detector as a singer's: its transfers carry the
// file's samples in time with the song clock (the file's first sample at the song's start, at the
// rate the driver set, so one frame's samples a pass on the pump) and silence after the file's
// end. A jump of the song clock (a practice section, a restart) moves the file with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class HostWavMic {
 public:
  ~HostWavMic();
  // The file read (mono 16-bit PCM, any rate); false with the reason.
  bool Open(const char* path, std::string& why);
  // Into the USB host; the driver takes it once it has settled.
  void Plug();
  // Once a pass, after the game's poll: the samples due by the song's time (ms) into the
  // transfers waiting, then what the USB host has to deliver. No samples before the song's start
  // (a negative time).
  void Poll(float songMs);
  // In the menus, with no song chosen: the file sung from this microphone's first pass there, on
  // the menus' clock (seconds).
  void PollMenus(float menusSeconds);

  int Device() const { return mDevice; }
  // Samples sent since the song's start (or the clock's last jump), and those of the last pass.
  int64_t Sent() const { return mSent; }
  int LastPass() const { return mLastPass; }

 private:
  // The file's sound at a sample of the driver's rate.
  int16_t At(int64_t sample, uint32_t rate) const;

  std::vector<int16_t> mSamples;
  int mRate = 0;
  int mDevice = 0;
  int64_t mSent = 0;
  int mLastPass = 0;
  // The samples of the last pass that carried any: what a pass after a jump carries.
  int mPass = 0;
  // The menus' clock at the first pass there since the plugging; -1 before it.
  float mMenusFrom = -1;
};
