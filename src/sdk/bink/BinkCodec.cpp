// BinkCodec: the context, its extra data and the packet copy.
#include "sdk/bink/BinkCodec.h"

#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

bool BinkCodec::Alloc(const AVCodec* codec, const unsigned char extra[4]) {
  Close();
  // Our own notices say what failed; libavcodec's log would repeat it on stderr.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
  mContext = avcodec_alloc_context3(codec);
  mPacket = av_packet_alloc();
  mFrame = av_frame_alloc();
  if (!mContext || !mPacket || !mFrame) return false;
  mContext->thread_count = 1;
  mContext->extradata = static_cast<uint8_t*>(av_mallocz(4 + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!mContext->extradata) return false;
  std::memcpy(mContext->extradata, extra, 4);
  mContext->extradata_size = 4;
  return true;
}

bool BinkCodec::Finish(const AVCodec* codec) {
  if (mContext && avcodec_open2(mContext, codec, nullptr) == 0) return true;
  Close();
  return false;
}

void BinkCodec::Close() {
  avcodec_free_context(&mContext);
  av_packet_free(&mPacket);
  av_frame_free(&mFrame);
  av_buffer_unref(&mData);
}

bool BinkCodec::Send(const unsigned char* packet, int bytes, int flags) {
  av_packet_unref(mPacket);
  size_t need = size_t(bytes) + AV_INPUT_BUFFER_PADDING_SIZE;
  if (!mData || !av_buffer_is_writable(mData) || mData->size < need) {
    av_buffer_unref(&mData);
    mData = av_buffer_alloc(need);
    if (!mData) return false;
  }
  std::memcpy(mData->data, packet, size_t(bytes));
  std::memset(mData->data + bytes, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  mPacket->buf = av_buffer_ref(mData);
  if (!mPacket->buf) return false;
  mPacket->data = mData->data;
  mPacket->size = bytes;
  mPacket->flags = flags;
  return avcodec_send_packet(mContext, mPacket) == 0;
}
