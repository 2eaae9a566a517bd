// BinkAudio: libavcodec's Bink audio decoder behind a packet-in, samples-out call.
#include "sdk/bink/BinkAudio.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sdk/bink/BinkCodec.h"

namespace {
// Full scale is 32768, so -1.0 gives -32768 exactly, while 1.0 gives 32768 and is clamped to
// 32767. NaN is caught before the clamps because it fails both comparisons and would otherwise
// reach the integer cast, which is undefined for it.
int16_t ToSample(float x) {
  float s = std::nearbyint(x * 32768.0f);
  if (s != s) return 0;
  if (s > 32767.0f) return 32767;
  if (s < -32768.0f) return -32768;
  return int16_t(s);
}

}  // namespace

// Four at a time as ToSample converts each: rounded to nearest even as nearbyint rounds, clamped
// first so that no value leaves the 32-bit range, NaN as 0.
void BinkAudioToSamples(const float* in, int n, int16_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(32768.0f), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
  // Takes whole groups of eight, two vectors of four; the up to seven samples left over go through
  // ToSample below.
  for (; i + 8 <= n; i += 8) {
    __m128i w[2];
    for (int h = 0; h < 2; h++) {
      __m128 x = _mm_mul_ps(_mm_loadu_ps(in + i + 4 * h), scale);
      // A NaN lane compares unordered with itself, so its mask is zero and the lane becomes 0.
      x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
      w[h] = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(x, lo), hi));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(w[0], w[1]));
  }
#endif
  for (; i < n; i++) out[i] = ToSample(in[i]);
}

// For example, 32000 Hz picks 1024 and gives 1024 - 64 = 960 samples; 48000 Hz picks 2048 and
// gives 1920.
int BinkAudioBlockSamples(int rate) {
  int n = rate < 22050 ? 512 : rate < 44100 ? 1024 : 2048;
  return n - n / 16;
}

// Adds to the codec state the frame length that Decode demands of each block and sizes its output
// by.
struct BinkAudioDecoder::Impl : BinkCodec {
  int mBlockSamples = 0;
};

BinkAudioDecoder::~BinkAudioDecoder() { Close(); }

bool BinkAudioDecoder::Open(int rate, const unsigned char signature[4], const char*& error) {
  Close();
  const BinkAvApi* av = BinkAv();
  if (!av) {
    error = BinkAvError();
    return false;
  }
  const AVCodec* codec = av->find_decoder(AV_CODEC_ID_BINKAUDIO_DCT);
  if (!codec) {
    error = "libavcodec has no Bink audio decoder";
    return false;
  }
  Impl* impl = new Impl;
  impl->mAv = av;
  impl->mBlockSamples = BinkAudioBlockSamples(rate);
  bool ok = impl->Open(codec, signature, [&](AVCodecContext* c) {
    c->sample_rate = rate;
    av->channel_layout_default(&c->ch_layout, 1);
  });
  // Stored even when opening failed, so that the Close below frees it and IsOpen answers false.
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
  if (mImpl) mImpl->mAv->flush_buffers(mImpl->mContext);
}

// Sends the packet, then takes frames until the decoder asks for more input. Samples are appended
// as each block arrives, so after -1 for a later block, or after too many blocks, out still holds
// the blocks before it.
int BinkAudioDecoder::Decode(const unsigned char* packet, int bytes, int maxBlocks, std::vector<int16_t>& out) {
  if (!mImpl || bytes <= 0) return -1;
  if (!mImpl->Send(packet, bytes, 0)) {
    Flush();
    return -1;
  }
  int blocks = 0;
  for (;;) {
    int r = mImpl->mAv->receive_frame(mImpl->mContext, mImpl->mFrame);
    // The packet is used up: this is the normal way out of the loop, and the decoder can take the
    // next packet.
    if (r == AVERROR(EAGAIN)) break;
    // A damaged block is not skipped by the decoder: it fails again on every call.
    if (r != 0 || mImpl->mFrame->nb_samples != mImpl->mBlockSamples) {
      mImpl->mAv->frame_unref(mImpl->mFrame);
      Flush();
      return -1;
    }
    // With maxBlocks 2, a third frame makes the count 3, which is returned without appending that
    // frame.
    if (++blocks > maxBlocks) {
      mImpl->mAv->frame_unref(mImpl->mFrame);
      Flush();
      return blocks;
    }
    size_t at = out.size();
    out.resize(at + size_t(mImpl->mBlockSamples));
    BinkAudioToSamples(reinterpret_cast<const float*>(mImpl->mFrame->extended_data[0]), mImpl->mBlockSamples, out.data() + at);
    mImpl->mAv->frame_unref(mImpl->mFrame);
  }
  return blocks;
}
