// StreamPlayer: the owner of one audio stream, played from a file or from a memory block it then
// owns, with its volume under a master volume, looping at the stream's end, and pause. Playback
// begins in the poll once the stream is ready; a stream that stops being ready after it began is
// let go. A stream of two channels plays them left and right. A stream that cannot be made plays
// nothing.
#pragma once

#include "script/Object.h"

class Stream;

class StreamPlayer : public Cvn::Object {
  OBJ_CLASS(StreamPlayer)

 public:
  StreamPlayer();
  ~StreamPlayer() override;

  // The second volume is not used.
  void PlayFile(const char* file, float volume, float, bool loop);
  // The player owns the block (MemAlloc'd) from here on, whatever happens to the stream.
  void PlayBuf(void* buffer, int size, Symbol format, float volume, float, bool loop);
  void Poll();
  void SetPaused(bool paused);
  bool IsPlaying() const;
  bool HasStream() const { return mStream != nullptr; }
  void StopPlaying();
  void SetMasterVolume(float volume);

  float MasterVolume() const { return mMasterVolume; }
  float Volume() const { return mVolume; }
  bool Looping() const { return mLoop; }
  bool Started() const { return mStarted; }
  bool Paused() const { return mPaused; }
  Stream* GetStream() const { return mStream; }

 private:
  void DestroyStream();

  float mMasterVolume;
  float mVolume;
  bool mLoop;
  bool mStarted;
  bool mPaused;
  Stream* mStream;
  void* mBuffer;
};
