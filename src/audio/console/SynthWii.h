// SynthWii: the console's synth: it starts and stops the console audio (AI, the AX voices and
// the MIX mixer), polls every voice from the audio-frame callback, opens stream files by name,
// and pauses and resumes every voice while the HOME menu, the software keyboard or a disc error
// is up; and keeps the console microphones, which answer every microphone operation.
#pragma once

#include <vector>

#include "audio/Synth.h"
#include "audio/console/Voice.h"
#include "platform/DiscErrorMgrWii.h"
#include "platform/HomeMenu.h"

class MicWii;

// The base's noise microphones are made and deleted with it but never used here.
class SynthWii : public Synth, public HomeMenu::Callback, public DiscErrorMgrWii::Callback {
  OBJ_CLASS(SynthWii)

 public:
  static constexpr int kAXMemBytes = 71424;
  static constexpr int kMIXMemBytes = 17280;

  SynthWii();
  ~SynthWii() override;

  void Init() override;
  void Terminate() override;
  // The voices' pitch-shift work, the base poll, then each console microphone's poll.
  void Poll() override;

  // Console microphone n; null outside the list.
  Mic* GetMic(int n) override;
  void SetMicFX(bool on) override;
  bool GetMicFX() override { return mMicFX; }
  // The level as a ratio, 0 to 1, to every microphone.
  void SetMicVolume(float db) override;
  float GetMicVolume() override;
  // The slots that hold a microphone; the count is kept.
  int GetNumConnectedMics() override;
  // The first microphone not in use that has, or finds, a slot with a microphone in it; -1 when none.
  int GetNextAvailableMicID() override;
  bool IsMicConnected(int id) override;
  void CaptureMic(int id) override;
  void ReleaseMic(int id) override;
  void ReleaseAllMics() override;
  bool DidMicsChange() override;
  void ResetMicsChanged() override;

  // "<name>.bik" first, then "<name>.wav"; neither: the base's empty memory file, "fake".
  void NewStreamFile(const char* name, File*& file, Symbol& ext) override;
  // Null when no stream file exists for the name.
  Stream* NewStream(const char* name, float startMs, float bufferSecs, bool flag1, bool flag2) override;
  Stream* NewBufStream(const void* data, int bytes, Symbol ext, float startMs) override;
  // "bik" and "wav" only.
  StreamReader* NewStreamDecoder(File* file, StandardStream* stream, Symbol ext) override;

  // Gives microphone mic to the pad, which no other microphone keeps.
  virtual void AssignUSBMic(int mic, int pad);

  // Nested: a voice playing unpaused is paused and later resumed; a voice already paused (by
  // its owner or an earlier pause) only counts, and its count is taken back first on resume.
  void PauseVoices(bool pause);
  void HomePauseVoices(bool pause) { PauseVoices(pause); }
  void KeyboardPauseVoices(bool pause) { PauseVoices(pause); }

  // HomeMenu::Callback: the flag is the menu's own; false pauses and resumes.
  void HomeMenuOpen(bool flag) override;
  void HomeMenuClose(bool flag) override;
  void HomeMenuDraw() override {}
  void HomeMenuBannedDraw(short, void*) override {}
  void SDIconDraw(short, void*) override {}
  // DiscErrorMgrWii::Callback.
  void DiscErrorStart() override { PauseVoices(true); }
  void DiscErrorEnd() override { PauseVoices(false); }
  void DiscErrorDraw(void*) override {}

  int PauseCount(int slot) const { return slot >= 0 && slot < Voice::kNumVoices ? mPauseCounts[slot] : 0; }

 private:
  static void FrameCallback();
  void Unregister();
  MicWii* ConsoleMic(int n) const;
  void DeleteConsoleMics();

  void* mAXMem;
  void* mMIXMem;
  int mPauseCounts[Voice::kNumVoices];
  std::vector<MicWii*> mConsoleMics;  // slot n at construction
  bool mMicFX;
  int mNumConnectedMics;
};
