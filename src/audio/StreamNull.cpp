// StreamNull: stream time without sound, and its channels' fader groups.
#include "audio/StreamNull.h"

#include "platform/Debug.h"

// Runs stream time on a timer alone and lends out fader groups that the object owns and deletes,
// so callers must not use one after the stream is gone.
StreamNull::StreamNull(float startMs) : mSpare(nullptr) {
  mTimer.Reset(startMs);
  for (int i = 0; i < kNumChannels; i++) mChanFaders.push_back(new FaderGroup(nullptr));
}

StreamNull::~StreamNull() {
  for (FaderGroup* g : mChanFaders) delete g;
  delete mSpare;
}

void StreamNull::Resync(float ms) {
  mTimer.Stop();
  mTimer.Reset(ms);
}

FaderGroup* StreamNull::ChannelFaders(int chan) {
  if (chan >= 0 && chan < kNumChannels) return mChanFaders[size_t(chan)];
  TheDebug.Notify(kNoticeSynth, "stream: no channel %d (the null stream has %d); its faders reach no sound", chan,
                             kNumChannels);
  // Made at the first bad channel number and shared by later ones.
  if (!mSpare) mSpare = new FaderGroup(nullptr);
  return mSpare;
}
