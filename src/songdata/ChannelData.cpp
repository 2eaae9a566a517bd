// Channel data of the song audio: the base fader, pan, effect core and slip track of a channel.
#include "songdata/ChannelData.h"

#include <cmath>

#include "audio/Faders.h"
#include "audio/SlipTrack.h"
#include "audio/Stream.h"

// Sets up one channel of a stream and passes later changes on to the stream, the channel's local
// fader or an optional slip track. SetPlayable decides whether the slip track exists; without it,
// polling, chunk playback, forcing on and speed changes do nothing. SetSlipTrackSpeed notes each
// change of speed, and Reset reads that note to leave an unbent track alone.
ChannelData::ChannelData(Stream* stream, int channel, float db, float pan, FXCore core)
    : mStream(stream), mChannel(channel), mSlipTrack(nullptr), mPan(pan), mGivenPan(pan), mCore(core),
      mLastSpeed(1.0f), mSpeedChanged(false) {
  static const Symbol kBase("base");
  mBaseFader = mStream->ChannelFaders(channel)->AddLocal(kBase);
  mBaseFader->SetVal(db);
  mStream->SetPan(channel, pan);
  mStream->SetFXCore(channel, core);
}

ChannelData::~ChannelData() { delete mSlipTrack; }

// The caller owns the result, which starts without a slip track even if this channel has one.
ChannelData* ChannelData::Copy(int newChannel) const {
  return new ChannelData(mStream, newChannel, mBaseFader->mVal, mGivenPan, mCore);
}

void ChannelData::SetPlayable(bool playable) {
  if (playable && !mSlipTrack) {
    mSlipTrack = new SlipTrack(mStream, mChannel);
  } else if (!playable) {
    delete mSlipTrack;
    mSlipTrack = nullptr;
  }
}

void ChannelData::ForceOn() {
  if (mSlipTrack) mSlipTrack->ForceOn();
}

void ChannelData::Poll() {
  if (mSlipTrack) mSlipTrack->Poll();
}

void ChannelData::PlayChunk(float startMs, float endMs) {
  if (mSlipTrack) mSlipTrack->PlayChunk(startMs, endMs);
}

void ChannelData::Reset(bool force) {
  if ((mSpeedChanged || force) && mSlipTrack) {
    mSlipTrack->SetOffset(0.0f);
    SetSlipTrackSpeed(1.0f);
    // Cleared last, because SetSlipTrackSpeed sets the flag again when it changes the speed.
    mSpeedChanged = false;
  }
}

void ChannelData::SetSlipTrackSpeed(float speed) {
  if (!mSlipTrack) return;
  // The drift counts in both directions: with a range of 100, offsets of 95 and -95 both turn a
  // requested 1.02 into 1.
  if (std::fabs(mSlipTrack->GetCurrentOffset()) > 0.9f * mSlipTrack->MaxSlip()) speed = 1.0f;
  if (speed != mLastSpeed) {
    mSlipTrack->SetSpeed(speed);
    mLastSpeed = speed;
    mSpeedChanged = true;
  }
}

void ChannelData::SetFX(FXCore core, bool on) {
  if (core == mCore) mStream->SetFX(mChannel, on);
}

// mPan is kept while the channel is centred, so switching back to stereo restores it.
void ChannelData::SetStereo(bool stereo) { mStream->SetPan(mChannel, stereo ? mPan : 0.0f); }

float ChannelData::GetFaderVal() const { return mBaseFader->mVal; }

void ChannelData::SetFaderVal(float db) { mBaseFader->SetVal(db); }

void ChannelData::SetPan(float pan) {
  mPan = pan;
  mStream->SetPan(mChannel, pan);
}
