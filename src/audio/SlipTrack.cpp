// SlipTrack: chunks, force-on, offsets and speeds, passed to the stream for each channel.
#include "audio/SlipTrack.h"

#include "audio/Stream.h"
#include "platform/System.h"
#include "script/DataArray.h"

SlipTrack::SlipTrack(Stream* stream, int channel)
    : mStream(nullptr), mChannels{channel}, mEndTime(0.0f), mMaxSlip(0.0f), mOn(false) {
  Init(stream);
}

void SlipTrack::Init(Stream* stream) {
  mStream = stream;
  mEndTime = 0.0f;
  mOn = false;
  // Read before the stream test, so MaxSlip answers without a stream too.
  mMaxSlip = RequiredSystemConfig("synth", "iop", "max_slip")->Float(1);
  if (!mStream) return;
  // StandardStream hands the slip flag to a receiver only when it makes it, so a later call would
  // not reach receivers already made.
  for (int c : mChannels) mStream->EnableSlipStreaming(c);
}

void SlipTrack::PlayChunk(float start, float end) {
  if (!mStream) return;
  // A chunk from 1000 to 3000 asked for at 1200 ends at 3200, with an offset of -200.
  mEndTime = end + (mStream->GetTime() - start);
  VolumeOn(start);
}

void SlipTrack::ForceOn() {
  if (!mStream) return;
  // Zero keeps Poll from ending it.
  mEndTime = 0.0f;
  VolumeOn(mStream->GetTime());
}

void SlipTrack::Poll() {
  if (!mStream || mEndTime == 0.0f) return;
  if (mStream->GetTime() > mEndTime) {
    VolumeOff();
    mEndTime = 0.0f;
  }
}

void SlipTrack::VolumeOn(float ms) {
  if (!mStream) return;
  SetOffset(ms - mStream->GetTime());
  mOn = true;
}

void SlipTrack::VolumeOff() {
  mOn = false;
  if (!mStream) return;
  for (int c : mChannels) mStream->SlipStop(c);
}

void SlipTrack::SetSpeed(float speed) {
  if (!mStream) return;
  // With a StandardStream at speed 1.2, a ratio of 0.5 runs the slip voice at 0.6.
  for (int c : mChannels) mStream->SetSlipSpeed(c, speed);
}

void SlipTrack::SetOffset(float ms) {
  if (!mStream) return;
  for (int c : mChannels) mStream->SetSlipOffset(c, ms);
}

// SetOffset gives all channels the same offset, so the first speaks for all.
float SlipTrack::GetCurrentOffset() { return mStream ? mStream->GetSlipOffset(mChannels.front()) : 0.0f; }
