// Slip tracks: chunks, force-on and speed over the stream's slip voice of each channel.
#include "audio/SlipTrack.h"

#include "audio/Stream.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"

namespace {
// Half of the default second of voice memory, less a margin.
constexpr float kDefaultMaxSlip = 400.0f;

float ReadMaxSlip() {
  static const Symbol kSynth("synth"), kIop("iop"), kMaxSlip("max_slip");
  DataArray* iop = SystemConfig(kSynth, kIop);
  float slip = kDefaultMaxSlip;
  if (!iop || !iop->FindData(kMaxSlip, slip, false)) {
    TheDebug.Notify(kNoticeSynth, "the required key (synth iop max_slip) is missing from the configuration; %d is used",
                    int(kDefaultMaxSlip));
  }
  return slip;
}
}  // namespace

SlipTrack::SlipTrack(Stream* stream, int channel) : mChannels{channel} { Init(stream); }

void SlipTrack::Init(Stream* stream) {
  mStream = stream;
  mEndTime = 0.0f;
  mOn = false;
  mMaxSlip = ReadMaxSlip();
  for (int c : mChannels) mStream->EnableSlipStreaming(c);
}

void SlipTrack::PlayChunk(float start, float end) {
  mEndTime = end + (mStream->GetTime() - start);
  VolumeOn(start);
}

void SlipTrack::ForceOn() {
  mEndTime = 0.0f;
  VolumeOn(mStream->GetTime());
}

void SlipTrack::Poll() {
  if (mEndTime != 0.0f && mStream->GetTime() > mEndTime) {
    VolumeOff();
    mEndTime = 0.0f;
  }
}

void SlipTrack::VolumeOn(float t) {
  SetOffset(t - mStream->GetTime());
  mOn = true;
}

void SlipTrack::VolumeOff() {
  mOn = false;
  for (int c : mChannels) mStream->SlipStop(c);
}

void SlipTrack::SetSpeed(float speed) {
  for (int c : mChannels) mStream->SetSlipSpeed(c, speed);
}

void SlipTrack::SetOffset(float ms) {
  for (int c : mChannels) mStream->SetSlipOffset(c, ms);
}

float SlipTrack::GetCurrentOffset() const { return mStream->GetSlipOffset(mChannels.front()); }
