// StreamPlayer: starting, looping, pausing and letting go of its stream.
#include "frontend/StreamPlayer.h"

#include "audio/Stream.h"
#include "audio/Synth.h"
#include "util/MemMgr.h"

// Keeps at most one stream and carries it from request to playback. PlayFile and PlayBuf only make
// the stream and store its settings; repeated Poll calls then set it up, start it, resume it after
// a pause and delete it once it has ended. StopPlaying is the shared teardown, run before each new
// request and on destruction.
StreamPlayer::StreamPlayer()
    : mMasterVolume(1.0f), mVolume(1.0f), mLoop(false), mStarted(false), mPaused(false), mStream(nullptr),
      mBuffer(nullptr) {}

StreamPlayer::~StreamPlayer() { StopPlaying(); }

BEGIN_HANDLERS(StreamPlayer)
  HANDLE_ACTION(set_volume, SetMasterVolume(_msg->Float(2)))
END_HANDLERS

BEGIN_PROPSYNCS(StreamPlayer)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void StreamPlayer::DestroyStream() {
  delete mStream;
  mStream = nullptr;
  mStarted = false;
}

// The pause flag is left as it is, so a stream requested during a pause waits for
// SetPaused(false).
void StreamPlayer::PlayFile(const char* file, float volume, float, bool loop) {
  StopPlaying();
  if (TheSynth && file) mStream = TheSynth->NewStream(file, 0.0f, 0.0f, false, false);
  mLoop = loop;
  mVolume = volume;
  mStarted = false;
}

void StreamPlayer::PlayBuf(void* buffer, int size, Symbol format, float volume, float, bool loop) {
  StopPlaying();
  // Stored whether or not a stream results, so the next StopPlaying frees the block either way.
  mBuffer = buffer;
  if (TheSynth && buffer && size > 0) mStream = TheSynth->NewBufStream(buffer, size, format, 0.0f);
  mLoop = loop;
  mVolume = volume;
  mStarted = false;
}

void StreamPlayer::Poll() {
  if (!mStream || mPaused || mStream->IsPlaying()) return;
  if (mStream->IsReady()) {
    if (!mStarted) {
      mStream->SetVolume(mVolume * mMasterVolume);
      if (mLoop) mStream->SetJump(Stream::kStreamEnd, 0.0f, nullptr);
      // Two channels are a stereo pair, left then right.
      if (mStream->GetNumChannels() == 2) {
        mStream->SetPan(0, -1.0f);
        mStream->SetPan(1, 1.0f);
      }
      mStarted = true;
    }
    // Also reached after a pause: SetPaused(false) only clears the flag, and this call resumes the
    // stream without setting it up again.
    mStream->Play();
  } else if (mStarted) {
    // Ended (or failed) after it began: nothing more will come of it.
    DestroyStream();
  }
}

void StreamPlayer::SetPaused(bool paused) {
  mPaused = paused;
  if (paused && mStream && mStream->IsPlaying()) mStream->Stop();
}

bool StreamPlayer::IsPlaying() const { return mStream && mStream->IsPlaying(); }

void StreamPlayer::StopPlaying() {
  if (mStream) mStream->Stop();
  // The stream goes before the block, because a buffer stream may still be reading from it.
  DestroyStream();
  MemFree(mBuffer);
  mBuffer = nullptr;
}

void StreamPlayer::SetMasterVolume(float volume) {
  mMasterVolume = volume;
  if (mStream) mStream->SetVolume(mVolume * mMasterVolume);
}
