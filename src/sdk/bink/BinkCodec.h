// BinkCodec: one of libavcodec's decoders of the kit's bitstreams with its packet and frame, the
// part the audio and video decoders share.
#pragma once

#include <cstdint>

#include "sdk/bink/BinkAv.h"

struct BinkCodec {
  AVCodecContext* mContext = nullptr;
  AVPacket* mPacket = nullptr;
  AVFrame* mFrame = nullptr;
  // The packet's copy, with the zeroed padding the bit reader may touch; kept for the next packet
  // when the decoder has let go of it.
  AVBufferRef* mData = nullptr;

  ~BinkCodec() { Close(); }

  // The libraries' functions (BinkAv), set by the decoder that opens this.
  const BinkAvApi* mAv = nullptr;

  // Opens the decoder single-threaded, with the 4 bytes of extra data the kit's decoders read,
  // once `setup` has set the context's own fields; false when libavcodec will not.
  template <class Setup>
  bool Open(const AVCodec* codec, const unsigned char extra[4], Setup setup) {
    if (!Alloc(codec, extra)) {
      Close();
      return false;
    }
    setup(mContext);
    return Finish(codec);
  }
  void Close();
  // Hands libavcodec a copy of the packet (which it takes by reference); false when it refuses
  // it, or when no memory holds the copy.
  bool Send(const unsigned char* packet, int bytes, int flags);

 private:
  bool Alloc(const AVCodec* codec, const unsigned char extra[4]);
  bool Finish(const AVCodec* codec);
};
