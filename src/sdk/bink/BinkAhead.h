// BinkAhead: the kit's decoding thread. The console's kit decodes its streams on a thread of its
// own; here the packets a track will need next, and a movie's next frame, are handed to a few
// workers, which decode each decoder's one at a time in the order given, so the samples and
// pictures are the same whoever decodes them. The caller waits for a packet when it wants its result (decoding it
// itself, with its decoder's other packets, if the worker has not started it); everything a
// packet's result says (its damage included) is acted on then, as if it had been decoded at that
// moment.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class BinkAudioDecoder;

// The most jobs an owner has queued at once: a track's frames read ahead.
constexpr int kBinkAheadMost = 8;

// A job for the worker. Jobs of one owner (a decoder) are decoded one at a time, in the order
// queued.
struct BinkAheadJob {
  const void* mOwner = nullptr;
  // Set under the worker's lock; a job that is not queued is waited for without it.
  std::atomic<bool> mQueued{false};
  virtual void Run() = 0;

 protected:
  ~BinkAheadJob() = default;
};

// A track's packet.
struct BinkAudioJob final : BinkAheadJob {
  // Set by the caller before handing it over.
  BinkAudioDecoder* mDecoder = nullptr;
  std::vector<unsigned char> mPacket;
  int mMaxBlocks = 0;
  // Set by the worker: BinkAudioDecoder::Decode's answer and the samples it appended.
  int mBlocks = 0;
  std::vector<int16_t> mSamples;
  void Run() override;
};

// Queues the jobs (an audio job's sample buffer should already hold room for its blocks, so that
// the worker allocates nothing).
void BinkAheadQueue(BinkAheadJob* const* jobs, int count);
// Returns once the job is decoded (at once if it was never queued; here if the worker had not
// started it).
void BinkAheadWait(BinkAheadJob* job);
// Decodes the job on the calling thread, for an owner with nothing queued: a packet wanted at
// once goes no faster through the worker.
void BinkAheadDecodeHere(BinkAheadJob* job);
