// BinkCodec: the context, its extra data and the packet copy.
#include "sdk/bink/BinkCodec.h"

#include <cstring>

// Alloc and Finish are the two halves of Open, with the caller's setup run between them on a
// context that exists but is not yet open. Close undoes any stage of this, and Send, which needs
// an opened context, passes packets through one buffer kept between calls.
bool BinkCodec::Alloc(const AVCodec* codec, const unsigned char extra[4]) {
  Close();
  if (!mAv) return false;
  mContext = mAv->alloc_context3(codec);
  mPacket = mAv->packet_alloc();
  mFrame = mAv->frame_alloc();
  if (!mContext || !mPacket || !mFrame) return false;
  mContext->thread_count = 1;
  mContext->extradata = static_cast<uint8_t*>(mAv->mallocz(4 + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!mContext->extradata) return false;
  std::memcpy(mContext->extradata, extra, 4);
  mContext->extradata_size = 4;
  return true;
}

bool BinkCodec::Finish(const AVCodec* codec) {
  if (mContext && mAv->open2(mContext, codec, nullptr) == 0) return true;
  Close();
  return false;
}

void BinkCodec::Close() {
  if (!mAv) return;
  // These calls null the pointers they are given and accept null ones, so closing twice or after a
  // half-done Alloc does no harm.
  mAv->free_context(&mContext);
  mAv->packet_free(&mPacket);
  mAv->frame_free(&mFrame);
  mAv->buffer_unref(&mData);
}

bool BinkCodec::Send(const unsigned char* packet, int bytes, int flags) {
  // The packet's own reference goes first; while it stood, mData would count as shared and never
  // be reused.
  mAv->packet_unref(mPacket);
  size_t need = size_t(bytes) + AV_INPUT_BUFFER_PADDING_SIZE;
  if (!mData || !mAv->buffer_is_writable(mData) || mData->size < need) {
    mAv->buffer_unref(&mData);
    mData = mAv->buffer_alloc(need);
    if (!mData) return false;
  }
  std::memcpy(mData->data, packet, size_t(bytes));
  std::memset(mData->data + bytes, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  mPacket->buf = mAv->buffer_ref(mData);
  if (!mPacket->buf) return false;
  mPacket->data = mData->data;
  mPacket->size = bytes;
  mPacket->flags = flags;
  return mAv->send_packet(mContext, mPacket) == 0;
}
