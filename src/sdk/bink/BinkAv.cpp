// BinkAv: the libraries opened by their sonames (the major versions the build's headers are of),
// once, on the thread BinkAvPreload starts or on the first caller's.
#include "sdk/bink/BinkAv.h"

#include <dlfcn.h>

#include <future>
#include <mutex>
#include <string>

#include "sdk/bink/BinkHost.h"
#include "sdk/os/OS.h"

namespace {
// Two steps, so that the version macro is expanded to its number before it is turned into a
// string; with one step the soname would end in the macro's name.
#define BINK_AV_STRING2(x) #x
#define BINK_AV_STRING(x) BINK_AV_STRING2(x)
constexpr const char* kAvutil = "libavutil.so." BINK_AV_STRING(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kAvcodec = "libavcodec.so." BINK_AV_STRING(LIBAVCODEC_VERSION_MAJOR);

// The function table is to be used only when ok is set; otherwise error holds the reason.
struct Loaded {
  BinkAvApi api = {};
  bool ok = false;
  std::string error;
};

Loaded Open() {
  Loaded l;
  void* util = dlopen(kAvutil, RTLD_NOW | RTLD_LOCAL);
  // Tried only once libavutil is open, so the dlerror below gives the reason of whichever library
  // failed first.
  void* codec = util ? dlopen(kAvcodec, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!codec) {
    const char* why = dlerror();
    l.error = std::string("libavcodec cannot be opened: ") + (why ? why : "no reason given");
    return l;
  }
  bool all = true;
  // Casts each symbol to the type of the field it fills. Only the first missing name goes into the
  // error, though the remaining lookups still run.
  auto find = [&](void* lib, const char* name, auto& fn) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
    if (!fn && all) {
      all = false;
      l.error = std::string("libavcodec lacks ") + name;
    }
  };
  BinkAvApi& a = l.api;
  find(util, "av_log_set_level", a.log_set_level);
  find(util, "av_mallocz", a.mallocz);
  find(util, "av_buffer_alloc", a.buffer_alloc);
  find(util, "av_buffer_ref", a.buffer_ref);
  find(util, "av_buffer_unref", a.buffer_unref);
  find(util, "av_buffer_is_writable", a.buffer_is_writable);
  find(util, "av_frame_alloc", a.frame_alloc);
  find(util, "av_frame_free", a.frame_free);
  find(util, "av_frame_unref", a.frame_unref);
  find(util, "av_channel_layout_default", a.channel_layout_default);
  find(codec, "av_packet_alloc", a.packet_alloc);
  find(codec, "av_packet_free", a.packet_free);
  find(codec, "av_packet_unref", a.packet_unref);
  find(codec, "avcodec_find_decoder", a.find_decoder);
  find(codec, "avcodec_alloc_context3", a.alloc_context3);
  find(codec, "avcodec_free_context", a.free_context);
  find(codec, "avcodec_open2", a.open2);
  find(codec, "avcodec_send_packet", a.send_packet);
  find(codec, "avcodec_receive_frame", a.receive_frame);
  find(codec, "avcodec_flush_buffers", a.flush_buffers);
  // Must come before the log call, whose own pointer may be one of those missing.
  if (!all) return l;
  // Our own notices say what failed; libavcodec's log would repeat it on stderr.
  a.log_set_level(AV_LOG_QUIET);
  l.ok = true;
  return l;
}

std::mutex gLock;
// Set once, under gLock, by whichever of Get and BinkHostPreload comes first, and kept from then
// on. The result lives in its shared state, so references into it outlast the local copies.
std::shared_future<Loaded> gLoading;

// With no load started, the deferred one runs inside get() on the calling thread; other callers
// block there until it is done. The wait is outside gLock, which is held only to create or copy
// the future.
const Loaded& Get() {
  std::shared_future<Loaded> loading;
  {
    std::lock_guard<std::mutex> lk(gLock);
    if (!gLoading.valid()) gLoading = std::async(std::launch::deferred, Open).share();
    loading = gLoading;
  }
  return loading.get();
}
}  // namespace

// Returns without waiting for the load, and does nothing if one has already been set up.
void BinkHostPreload() {
  std::lock_guard<std::mutex> lk(gLock);
  // Like the graphics driver's, the libraries' own allocations stay out of the game's heaps.
  if (!gLoading.valid()) {
    gLoading = std::async(std::launch::async, [] {
      OSHostSetHostAllocations(true);
      return Open();
    }).share();
  }
}

// Blocks until the load has finished, whether it worked or not; without a preload, it does the
// loading itself.
void BinkHostAwaitPreload() { Get(); }

// Null when a library or a symbol is missing; the answer stays the same for the whole run, as a
// failed load is not tried again.
const BinkAvApi* BinkAv() {
  const Loaded& l = Get();
  return l.ok ? &l.api : nullptr;
}

// Waits for the load like BinkAv, and gives an empty string when it succeeded.
const char* BinkAvError() { return Get().error.c_str(); }
