// BinkAv: libavcodec and libavutil, opened at run time rather than linked. Linked, the dynamic
// linker would map and relocate them and the hundred codec libraries they need before the program
// starts, a third of a second here; opened on a thread of their own while the program boots, they
// are ready by the time the first stream or movie opens.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

// The functions the kit's decoders call.
struct BinkAvApi {
  decltype(&::av_log_set_level) log_set_level;
  decltype(&::av_mallocz) mallocz;
  decltype(&::av_buffer_alloc) buffer_alloc;
  decltype(&::av_buffer_ref) buffer_ref;
  decltype(&::av_buffer_unref) buffer_unref;
  decltype(&::av_buffer_is_writable) buffer_is_writable;
  decltype(&::av_frame_alloc) frame_alloc;
  decltype(&::av_frame_free) frame_free;
  decltype(&::av_frame_unref) frame_unref;
  decltype(&::av_channel_layout_default) channel_layout_default;
  decltype(&::av_packet_alloc) packet_alloc;
  decltype(&::av_packet_free) packet_free;
  decltype(&::av_packet_unref) packet_unref;
  decltype(&::avcodec_find_decoder) find_decoder;
  decltype(&::avcodec_alloc_context3) alloc_context3;
  decltype(&::avcodec_free_context) free_context;
  decltype(&::avcodec_open2) open2;
  decltype(&::avcodec_send_packet) send_packet;
  decltype(&::avcodec_receive_frame) receive_frame;
  decltype(&::avcodec_flush_buffers) flush_buffers;
};

// BinkHostPreload (BinkHost.h) starts opening them on a thread of their own.
// The libraries' functions, waiting for them to open (opening them now when nobody started to);
// null when they cannot be opened, with BinkAvError saying why.
const BinkAvApi* BinkAv();
const char* BinkAvError();
