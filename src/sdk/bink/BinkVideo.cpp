// BinkVideo: libavcodec's decoder of the kit's video behind a packet-in, planes-out call.
#include "sdk/bink/BinkVideo.h"

#include "sdk/bink/BinkCodec.h"

// Turns one compressed packet into pointers to 8-bit planes. Open fills an Impl with the picture's
// size and flags around libavcodec's context, Decode sends a packet, takes one picture and checks
// its shape, and Close deletes the lot. The planes handed out belong to the decoder's single
// frame, which the next Decode lets go of first.
struct BinkVideoDecoder::Impl : BinkCodec {
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  bool mAlpha = false;
  bool mGray = false;
};

BinkVideoDecoder::~BinkVideoDecoder() { Close(); }

bool BinkVideoDecoder::Open(uint32_t width, uint32_t height, const unsigned char signature[4], uint32_t flags,
                            const char*& error) {
  // Opening again starts over, and a failure below leaves IsOpen false.
  Close();
  const BinkAvApi* av = BinkAv();
  if (!av) {
    error = BinkAvError();
    return false;
  }
  const AVCodec* codec = av->find_decoder(AV_CODEC_ID_BINKVIDEO);
  if (!codec) {
    error = "libavcodec has no decoder of the kit's video";
    return false;
  }
  mImpl = new Impl;
  mImpl->mAv = av;
  mImpl->mWidth = width;
  mImpl->mHeight = height;
  mImpl->mAlpha = (flags & BINK_VIDEO_ALPHA) != 0;
  mImpl->mGray = (flags & BINK_VIDEO_GRAY) != 0;
  // The header's video flags go as the extra data, the signature as the tag (its last letter
  // the revision).
  unsigned char extra[4];
  // Lowest byte first whatever the host's byte order: flags 0x00100000 become 00 00 10 00.
  for (int i = 0; i < 4; i++) extra[i] = uint8_t(flags >> (8 * i));
  bool ok = mImpl->Open(codec, extra, [&](AVCodecContext* c) {
    c->width = int(width);
    c->height = int(height);
    c->codec_tag = uint32_t(signature[0]) | uint32_t(signature[1]) << 8 | uint32_t(signature[2]) << 16 |
                   uint32_t(signature[3]) << 24;
  });
  if (!ok) {
    Close();
    error = "libavcodec would not open the decoder of the kit's video";
  }
  return ok;
}

void BinkVideoDecoder::Close() {
  delete mImpl;
  mImpl = nullptr;
}

void BinkVideoDecoder::Flush() {
  if (mImpl) mImpl->mAv->flush_buffers(mImpl->mContext);
}

bool BinkVideoDecoder::Decode(const unsigned char* packet, uint32_t bytes, bool key, BinkVideoPicture& out) {
  // An empty packet would tell libavcodec the stream has ended.
  if (!mImpl || bytes == 0) return false;
  Impl& d = *mImpl;
  d.mAv->frame_unref(d.mFrame);
  // One packet must yield one picture at once: a decoder that asks for more input counts as a
  // failure too.
  if (!d.Send(packet, int(bytes), key ? AV_PKT_FLAG_KEY : 0) || d.mAv->receive_frame(d.mContext, d.mFrame) != 0) {
    Flush();
    return false;
  }
  AVFrame* f = d.mFrame;
  bool planar = f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVA420P;
  // The size must be the one given to Open, and an alpha file must bring the fourth plane, since
  // data[3] is handed out below.
  if (!planar || uint32_t(f->width) != d.mWidth || uint32_t(f->height) != d.mHeight ||
      (d.mAlpha && f->format != AV_PIX_FMT_YUVA420P)) {
    Flush();
    return false;
  }
  // Cleared first, so that planes skipped below stay null.
  out = BinkVideoPicture();
  out.mPlanes[BINK_PLANE_Y] = f->data[0];
  out.mPitch[BINK_PLANE_Y] = f->linesize[0];
  if (!d.mGray) {
    // libavcodec's planes go Y, Cb, Cr.
    out.mPlanes[BINK_PLANE_CB] = f->data[1];
    out.mPitch[BINK_PLANE_CB] = f->linesize[1];
    out.mPlanes[BINK_PLANE_CR] = f->data[2];
    out.mPitch[BINK_PLANE_CR] = f->linesize[2];
  }
  if (d.mAlpha) {
    out.mPlanes[BINK_PLANE_A] = f->data[3];
    out.mPitch[BINK_PLANE_A] = f->linesize[3];
  }
  return true;
}
