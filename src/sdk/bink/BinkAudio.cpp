// BinkAudio: libavcodec's Bink audio decoder behind a packet-in, samples-out call.
#include "sdk/bink/BinkAudio.h"

#include <cmath>

#include "sdk/bink/BinkCodec.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {
int16_t ToSample(float x) {
  float s = std::nearbyint(x * 32768.0f);
  if (s > 32767.0f) return 32767;
  if (s < -32768.0f) return -32768;
  return int16_t(s);
}
}  // namespace

int BinkAudioBlockSamples(int rate) {
  int n = rate < 22050 ? 512 : rate < 44100 ? 1024 : 2048;
  return n - n / 16;
}

struct BinkAudioDecoder::Impl : BinkCodec {
  int mBlockSamples = 0;
};

BinkAudioDecoder::~BinkAudioDecoder() { Close(); }

bool BinkAudioDecoder::Open(int rate, const unsigned char signature[4], const char*& error) {
  Close();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_BINKAUDIO_DCT);
  if (!codec) {
    error = "libavcodec has no Bink audio decoder";
    return false;
  }
  Impl* impl = new Impl;
  impl->mBlockSamples = BinkAudioBlockSamples(rate);
  bool ok = impl->Open(codec, signature, [&](AVCodecContext* c) {
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, 1);
  });
  mImpl = impl;
  if (!ok) {
    Close();
    error = "libavcodec would not open the Bink audio decoder";
  }
  return ok;
}

void BinkAudioDecoder::Close() {
  delete mImpl;
  mImpl = nullptr;
}

void BinkAudioDecoder::Flush() {
  if (mImpl) avcodec_flush_buffers(mImpl->mContext);
}

int BinkAudioDecoder::Decode(const unsigned char* packet, int bytes, int maxBlocks, std::vector<int16_t>& out) {
  if (!mImpl || bytes <= 0) return -1;
  if (!mImpl->Send(packet, bytes, 0)) {
    Flush();
    return -1;
  }
  int blocks = 0;
  for (;;) {
    int r = avcodec_receive_frame(mImpl->mContext, mImpl->mFrame);
    if (r == AVERROR(EAGAIN)) break;
    // A damaged block is not skipped by the decoder: it fails again on every call.
    if (r != 0 || mImpl->mFrame->nb_samples != mImpl->mBlockSamples) {
      av_frame_unref(mImpl->mFrame);
      Flush();
      return -1;
    }
    if (++blocks > maxBlocks) {
      av_frame_unref(mImpl->mFrame);
      Flush();
      return blocks;
    }
    const float* s = reinterpret_cast<const float*>(mImpl->mFrame->extended_data[0]);
    for (int i = 0; i < mImpl->mFrame->nb_samples; i++) out.push_back(ToSample(s[i]));
    av_frame_unref(mImpl->mFrame);
  }
  return blocks;
}
