// WavReader: the file's format checked before anything is read, blocks read, split by channel
// and offered to the stream, and seeks within the data.
#include "audio/WavReader.h"

#include <algorithm>

#include "audio/StandardStream.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "util/FileStream.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/WaveFile.h"

namespace {
// Moves PCM frames from a WAV file to a stream in three steps: read a raw block, split it by
// channel, offer it. The constructor settles whether the file is usable, and a failure is
// permanent. Poll drives the rest, and a block the stream takes only in part stays pending, so
// nothing new is read over it until it is used up or a seek discards it.
constexpr int kRawBytes = WavReader::kBlockFrames * 4;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 192000;
}  // namespace

WavReader::WavReader(File* file, bool, StandardStream* stream)
    : mNumChannels(0),
      mSampleRate(0),
      mFile(file),
      mFileStream(new FileStream(file, true)),
      mWave(new WaveFile(*mFileStream)),
      mData(new WaveFileData(*mWave)),
      mEnableReads(true),
      mFramesLeft(0),
      mNumFrames(0),
      mRaw(static_cast<unsigned char*>(MemAlloc(kRawBytes))),
      mLeft(static_cast<short*>(MemAlloc(kBlockFrames * 2))),
      mRight(static_cast<short*>(MemAlloc(kBlockFrames * 2))),
      mPending(0),
      mReadOffset(0),
      mCurrentSample(0),
      mInitialized(false),
      mFailed(false),
      mStream(stream) {
  // These checks also support later arithmetic: Poll and Seek count a frame as two bytes per
  // channel, and the buffers have room for no more than two channels.
  const WaveFile& w = *mWave;
  // The buffers hold 16-bit samples of at most two channels.
  if (!w.Valid() || mData->Fail()) {
    Refuse("not a WAV file with a format and data");
  } else if (w.mFormat != 1 || w.mBitsPerSample != 16) {
    Refuse(MakeString("%d-bit samples of format %d, where 16-bit PCM is needed", w.mBitsPerSample, w.mFormat));
  } else if (w.mNumChannels < 1 || w.mNumChannels > 2 || w.mBlockAlign != 2 * w.mNumChannels) {
    Refuse(MakeString("%d channels of %d bytes a frame, where 1 or 2 channels of 16 bits are needed", w.mNumChannels,
                      w.mBlockAlign));
  } else if (w.mSampleRate < kMinRate || w.mSampleRate > kMaxRate) {
    Refuse(MakeString("a rate of %d Hz", w.mSampleRate));
  } else {
    mNumChannels = w.mNumChannels;
    mSampleRate = w.mSampleRate;
    // A data size that claims more than the file holds ends with the file.
    mNumFrames = std::min(w.mNumSamples, mData->Length() / w.mBlockAlign);
    mFramesLeft = mNumFrames;
  }
}

WavReader::~WavReader() {
  // Deleted in the reverse of the order they were built, as each was constructed on the next one
  // down.
  delete mData;
  delete mWave;
  delete mFileStream;
  MemFree(mRaw);
  MemFree(mLeft);
  MemFree(mRight);
}

void WavReader::Refuse(const char* why) {
  mFailed = true;
  TheDebug.Notify(kNoticeSynth, "%s: %s; the stream fails",
                  mFile && !mFile->Filename().empty() ? mFile->Filename().c_str() : "WAV stream", why);
}

void WavReader::Init() { mStream->InitInfo(mNumChannels, mSampleRate, false); }

int WavReader::ConsumeData(void** buffers, int frames, int start) { return mStream->ConsumeData(buffers, frames, start); }

void WavReader::Offer() {
  void* buffers[2] = {mLeft + mReadOffset, mRight + mReadOffset};
  // The count is clamped, so a negative or excessive answer cannot push the offsets out of the
  // block. If 1000 of 4096 frames are taken, the next offer starts at 1000 with 3096 pending.
  int taken = std::clamp(ConsumeData(buffers, mPending, mCurrentSample), 0, mPending);
  mCurrentSample += taken;
  mReadOffset += taken;
  mPending -= taken;
}

void WavReader::Poll(float) {
  if (mFailed) return;
  if (!mInitialized) {
    // Waiting for the first poll lets an overriding Init run, which a call from the constructor
    // would not.
    mInitialized = true;
    Init();
  }
  if (mPending > 0) {
    Offer();
    if (mPending > 0) return;
  }
  // Turning reads off stops only new blocks; frames already pending are still offered above.
  while (mEnableReads && mFramesLeft > 0) {
    int n = std::min(mFramesLeft, int(kBlockFrames));
    int bytes = n * mNumChannels * 2;
    mData->Read(mRaw, bytes);
    if (mData->Fail() || mFileStream->Fail()) {
      Refuse("its data cannot be read");
      mFramesLeft = 0;
      return;
    }
    mFramesLeft -= n;
    mPending = n;
    mReadOffset = 0;
    // Little-endian in the file, whatever the host.
    const unsigned char* p = mRaw;
    for (int i = 0; i < n; i++) {
      // Bytes 0x34 0x12 become 0x1234, and 0xFF 0xFF becomes -1 through the conversion to short.
      mLeft[i] = short(p[0] | p[1] << 8);
      p += 2;
      if (mNumChannels == 2) {
        mRight[i] = short(p[0] | p[1] << 8);
        p += 2;
      }
    }
    Offer();
    if (mPending > 0) return;
  }
}

void WavReader::Seek(int sample) {
  if (mFailed) return;
  sample = std::clamp(sample, 0, mNumFrames);
  // The offset is in bytes from the start of the data: frame 1000 in stereo is byte 4000.
  mData->Seek(sample * mNumChannels * 2, BinStream::kSeekBegin);
  mFramesLeft = mNumFrames - sample;
  mCurrentSample = sample;
  // Frames read before the seek are discarded. The read offset needs no reset, because the next
  // block sets it.
  mPending = 0;
}
