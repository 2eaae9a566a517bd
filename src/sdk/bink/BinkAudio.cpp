// BinkAudio: libavcodec's Bink audio decoder behind a packet-in, samples-out call.
#include "sdk/bink/BinkAudio.h"

#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {
// Our own notices say what failed; libavcodec's log would repeat it on stderr.
void QuietLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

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

struct BinkAudioDecoder::Impl {
  AVCodecContext* mContext = nullptr;
  AVPacket* mPacket = nullptr;
  AVFrame* mFrame = nullptr;
  std::vector<uint8_t> mData;  // the packet, with the zeroed padding the bit reader may touch
  int mBlockSamples = 0;
};

BinkAudioDecoder::~BinkAudioDecoder() { Close(); }

bool BinkAudioDecoder::Open(int rate, const unsigned char signature[4], const char*& error) {
  Close();
  QuietLibrary();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_BINKAUDIO_DCT);
  if (!codec) {
    error = "libavcodec has no Bink audio decoder";
    return false;
  }
  Impl* impl = new Impl;
  impl->mBlockSamples = BinkAudioBlockSamples(rate);
  impl->mContext = avcodec_alloc_context3(codec);
  impl->mPacket = av_packet_alloc();
  impl->mFrame = av_frame_alloc();
  AVCodecContext* c = impl->mContext;
  bool ok = c && impl->mPacket && impl->mFrame;
  if (ok) {
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->thread_count = 1;
    c->extradata = static_cast<uint8_t*>(av_mallocz(4 + AV_INPUT_BUFFER_PADDING_SIZE));
    ok = c->extradata != nullptr;
    if (ok) {
      std::memcpy(c->extradata, signature, 4);
      c->extradata_size = 4;
      ok = avcodec_open2(c, codec, nullptr) == 0;
    }
  }
  mImpl = impl;
  if (!ok) {
    Close();
    error = "libavcodec would not open the Bink audio decoder";
  }
  return ok;
}

void BinkAudioDecoder::Close() {
  if (!mImpl) return;
  avcodec_free_context(&mImpl->mContext);
  av_packet_free(&mImpl->mPacket);
  av_frame_free(&mImpl->mFrame);
  delete mImpl;
  mImpl = nullptr;
}

void BinkAudioDecoder::Flush() {
  if (mImpl) avcodec_flush_buffers(mImpl->mContext);
}

int BinkAudioDecoder::Decode(const unsigned char* packet, int bytes, int maxBlocks, std::vector<int16_t>& out) {
  if (!mImpl || bytes <= 0) return -1;
  mImpl->mData.assign(size_t(bytes) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::memcpy(mImpl->mData.data(), packet, size_t(bytes));
  AVPacket* p = mImpl->mPacket;
  av_packet_unref(p);
  p->data = mImpl->mData.data();
  p->size = bytes;
  if (avcodec_send_packet(mImpl->mContext, p) != 0) {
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
