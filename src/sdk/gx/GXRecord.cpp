// The CPU side of GX: every state call sets the mirrored state and marks it, and what differs from
// what the graphics processor was given goes over as state records before the next other record
// (a material programmed again as the processor already holds it records nothing); draws, copies
// and syncs become records of their own; immediate vertices and display lists are written in the
// graphics processor's encoding. Recording takes no lock: one thread records at a time (the main
// thread, or the splash threads while it loads), and a chunk changes hands under the graphics
// thread's mutex.
#include <algorithm>
#include <cmath>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sdk/HostNotice.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXInternal.h"
#include "sdk/gx/GXTexture.h"
#include "sdk/vi/VI.h"

namespace gx {

// Both copies of the state start from the same defaults, so the first flush finds only what
// callers have changed since. The chunk has 4096 bytes beyond kChunkBytes: a record that starts
// just below the limit can still be written before the next one causes a hand-over. The recorder
// is never deleted.
Recorder& MakeRecorder() {
  Recorder* r = new Recorder;
  DefaultState(r->cpu);
  DefaultState(r->gpu);
  r->chunk.resize(kChunkBytes + 4096);
  r->target = Target{r->chunk.data(), r->chunk.data() + r->chunk.size(), r->chunk.data(), false, false};
  return *r;
}

// Makes room in the chunk when the next `bytes` do not fit. The resize may move the buffer, so the
// write position is saved as an offset and the target is rebuilt from it. A pointer into the chunk
// taken earlier is stale afterwards. The chunk must be the current target: during a display list,
// target.cur points into the caller's memory and the subtraction would mean nothing.
void Grow(size_t bytes) {
  Recorder& r = Rec();
  size_t used = size_t(r.target.cur - r.chunk.data());
  r.chunk.resize(std::max(r.chunk.size() * 2, used + bytes + 4096));
  r.target = Target{r.chunk.data() + used, r.chunk.data() + r.chunk.size(), r.chunk.data(), false, false};
}

// A position in the whole command stream: the bytes of all chunks handed over so far plus those
// waiting in this one. With 1000 bytes submitted and 24 in the chunk it is 1024. During a display
// list the target points elsewhere, so r.used stands in for the chunk's write offset.
uint64_t WritePosition() {
  Recorder& r = Rec();
  return r.submitted + uint64_t((r.inList ? r.used : size_t(r.target.cur - r.chunk.data())));
}

// Hands the chunk to the graphics thread and goes on in a fresh buffer. Mid-draw it does nothing,
// because GXEnd must still rewrite the draw's header at an offset in this very chunk.
void Submit(bool wake) {
  Recorder& r = Rec();
  if (r.inDraw) return;
  // What was set before the hand-over goes with it (a chunk that fills while the state is sent
  // goes over without it).
  if (r.anyDirty && !r.flushing) FlushState();
  // Measured after the flush, since FlushState appends records to the same chunk.
  size_t used = r.inList ? r.used : size_t(r.target.cur - r.chunk.data());
  // Nothing to hand over, but chunks queued earlier without a wake may still be waiting, so the
  // wake request is honoured.
  if (used == 0) {
    if (wake) WakeGpu();
    return;
  }
  StartGpu();
  ChunkBytes next = TakeChunkBuffer();
  // Taking the buffer's whole capacity keeps the room it gained from earlier growth, without a new
  // allocation.
  next.resize(std::max(next.capacity(), kChunkBytes + 4096));
  // Trimmed to the recorded bytes, so the chunk's size tells the reader where the records end.
  r.chunk.resize(used);
  // The chunk goes over with the stream position of its first byte, so it is read before
  // `submitted` moves past the chunk.
  uint64_t start = r.submitted;
  r.submitted += used;
  SubmitChunk(std::move(r.chunk), start, wake);
  r.chunk = std::move(next);
  r.used = 0;
  Target t{r.chunk.data(), r.chunk.data() + r.chunk.size(), r.chunk.data(), false, false};
  if (r.inList) {
    r.used = 0;
  } else {
    // Only when the chunk is the target: an open display list keeps writing into the caller's
    // buffer, and its chunk offset in r.used already starts again from zero.
    r.target = t;
  }
}

namespace {
// The chunk's own write position, also while a display list is the target.
uint8_t* ChunkReserve(size_t bytes) {
  Recorder& r = Rec();
  if (!r.inList) return Reserve(bytes);
  // The target holds no pointer into the chunk while a list is open, so this resize, unlike Grow,
  // has no target to rebuild.
  if (r.chunk.size() - r.used < bytes) r.chunk.resize(std::max(r.chunk.size() * 2, r.used + bytes + 4096));
  uint8_t* p = r.chunk.data() + r.used;
  r.used += bytes;
  return p;
}

size_t ChunkUsed() {
  Recorder& r = Rec();
  return r.inList ? r.used : size_t(r.target.cur - r.chunk.data());
}
}  // namespace

// Starts a record and returns the place of its payload, which the caller must fill before anything
// else is reserved, as growth may move the chunk. A full chunk goes over before the record starts,
// so a record is never split between two chunks. While a display list is open the record still
// lands in the chunk and not in the list.
uint8_t* BeginRecordSlow(Op op, uint32_t payload) {
  Recorder& r = Rec();
  if (!r.inDraw && ChunkUsed() >= kChunkBytes) Submit(false);
  uint32_t bytes = RecordBytes(payload);
  uint8_t* p = ChunkReserve(bytes);
  uint32_t header = RecordHeader(op, payload);
  std::memcpy(p, &header, 4);
  // The padding up to the record's full size is zeroed, as a reused buffer may hold old bytes
  // there.
  if (bytes - 4 > payload) std::memset(p + 4 + payload, 0, bytes - 4 - payload);
  return p + 4;
}

namespace {
// One state record of the CPU's bytes at `offset`; the graphics processor's copy follows.
void RecordStateBytes(size_t offset, size_t size) {
  // The payload is a 16-bit offset, a 16-bit size and then the bytes: twelve changed bytes at
  // offset 96 give a payload of 16. The source lies in r.cpu and not in the chunk, so it stays
  // valid if BeginRecord hands the chunk over or grows it.
  Recorder& r = Rec();
  const uint8_t* from = reinterpret_cast<const uint8_t*>(&r.cpu) + offset;
  uint8_t* p = BeginRecord(kOpState, uint32_t(4 + size));
  uint16_t o = uint16_t(offset), n = uint16_t(size);
  std::memcpy(p, &o, 2);
  std::memcpy(p + 2, &n, 2);
  std::memcpy(p + 4, from, size);
  // Brought level at once, so the next flush sees these bytes as equal and does not send them
  // again.
  std::memcpy(reinterpret_cast<uint8_t*>(&r.gpu) + offset, from, size);
}
}  // namespace

namespace {
// The bytes of a block at which the two states differ, one bit a byte.
uint32_t DiffMask(const uint8_t* a, const uint8_t* b, size_t n) {
#if defined(__SSE2__)
  // Equal bytes compare to 0xFF and movemask gathers one bit from each, so the inversion leaves a
  // set bit where the bytes differ. Blocks shorter than 32 bytes take the loop below, since the
  // vector loads would read past the end of the state.
  if (n == 32) {
    __m128i lo = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    __m128i hi = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16)));
    return ~(uint32_t(_mm_movemask_epi8(lo)) | uint32_t(_mm_movemask_epi8(hi)) << 16);
  }
#endif
  // With bytes 4 and 5 different the mask is 0x30. Bits from n upwards stay clear, and n may be at
  // most 32.
  uint32_t mask = 0;
  for (size_t i = 0; i < n; i++) mask |= uint32_t(a[i] != b[i]) << i;
  return mask;
}
}  // namespace

void FlushState() {
  static_assert(kStateBlock == 32, "a block's bytes are one 32-bit mask");
  Recorder& r = Rec();
  // Mid-draw the chunk holds vertex data: the state goes before the next record instead.
  // Discarding, the marks gather until somebody reads the commands again.
  if (!r.anyDirty || r.inDraw || r.flushing || r.discard) return;
  // Recording a run can fill the chunk and call Submit, which would flush again; this flag stops
  // that second entry while the loop is halfway through the marks.
  r.flushing = true;
  r.anyDirty = false;
  const uint8_t* cpu = reinterpret_cast<const uint8_t*>(&r.cpu);
  const uint8_t* gpu = reinterpret_cast<const uint8_t*>(&r.gpu);
  // Changed bytes less than a block apart go as one record.
  size_t runBegin = 0, runEnd = 0;
  bool run = false;
  for (size_t w = 0; w < sizeof(r.dirty) / sizeof(r.dirty[0]); w++) {
    uint64_t bits = r.dirty[w];
    r.dirty[w] = 0;
    while (bits) {
      // Takes the lowest marked block; the next line clears its bit.
      size_t b = w * 64 + size_t(__builtin_ctzll(bits));
      bits &= bits - 1;
      size_t lo = b * kStateBlock;
      // The last block may be shorter than the others, so the comparison stops at the end of the
      // state.
      uint32_t diff = DiffMask(cpu + lo, gpu + lo, std::min(kStateBlock, sizeof(State) - lo));
      // A field that was changed and then set back before the flush ends here and costs no record.
      if (diff == 0) continue;
      // `first` is the first differing byte and `last` is one past the final one. For the block at
      // 64 with mask 0x30, ctz is 4 and clz is 26, which gives 68 and 70: two bytes at offset 68.
      size_t first = lo + size_t(__builtin_ctz(diff)), last = lo + 32 - size_t(__builtin_clz(diff));
      // With a run ending at 70, a change starting at 100 is within 102 and extends it, while one
      // at 103 starts a new record. The unchanged bytes in the gap are sent too, with the values
      // they already have.
      if (run && first <= runEnd + kStateBlock) {
        runEnd = last;
        continue;
      }
      if (run) RecordStateBytes(runBegin, runEnd - runBegin);
      run = true;
      runBegin = first, runEnd = last;
    }
  }
  // The loop records a run only when a later one begins, so the last is still open here.
  if (run) RecordStateBytes(runBegin, runEnd - runBegin);
  r.flushing = false;
}

// Writes a record without the comparison, for state whose setting matters even when its bytes do
// not change. `field` must lie inside r.cpu, because its offset is taken from there. While
// commands are discarded it falls back to an ordinary mark.
void RecordStateNow(const void* field, size_t size) {
  Recorder& r = Rec();
  if (r.discard) {
    RecordState(field, size);
    return;
  }
  size_t offset = size_t(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&r.cpu));
  RecordStateBytes(offset, size);
}

}  // namespace gx

using namespace gx;

bool GXHostCommandsDiscarded() { return Rec().discard; }

namespace {
__attribute__((always_inline)) inline State& S() { return Rec().cpu; }
// Commands only an executor reads: nothing of them is kept while nobody reads.
inline bool Discarding() { return Rec().discard; }

// T is deduced from both arguments, so a value of another type does not compile. This is why
// callers cast, as in uint8_t(type).
template <typename T>
__attribute__((always_inline)) inline void Put(T& field, const T& value) {
  SetState(field, value);
}

// Vertex data in the graphics processor's byte order.
inline void Emit8(uint8_t v) {
  // Reserve may give no pointer, and the byte is then dropped. The same holds for the other
  // emitters.
  if (uint8_t* p = Reserve(1)) *p = v;
}
// High byte first: 0x1234 is written as 12 34.
inline void Emit16(uint16_t v) {
  if (uint8_t* p = Reserve(2)) p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
}
inline void Emit32(uint32_t v) {
  if (uint8_t* p = Reserve(4)) p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}
// Goes out by its bit pattern: 1.0f is 0x3F800000 and becomes 3F 80 00 00.
inline void EmitF(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Emit32(v);
}

}  // namespace

// ---- Set-up -----------------------------------------------------------------------------------

void GXSetFifoBase(void* base, uint32_t size);

// May be called again. From the second call on the graphics side is reset first, and then both
// copies of the state return to the defaults with the marks cleared, so setting the defaults
// itself records nothing.
GXFifoObj* GXInit(void* base, uint32_t size) {
  static bool sStarted = false;
  GXSetFifoBase(base, size);
  if (sStarted) ResetGpu();
  sStarted = true;
  StartGpu();
  Recorder& r = Rec();
  DefaultState(r.cpu);
  DefaultState(r.gpu);
  std::memset(r.dirty, 0, sizeof(r.dirty));
  r.anyDirty = false;
  // Decided afresh once the state is in place, since it sets whether the coming commands are
  // recorded or dropped.
  UpdateDiscard();
  return GXGetCPUFifo();
}

void GXSetMisc(uint32_t token, uint32_t value) {}

// Has no payload: the message is the record's place among the others, so it must be recorded in
// order with the draws around it.
void GXInvalidateTexAll() {
  if (!Discarding()) BeginRecord(kOpInvalidateTex, 0);
}

void GXInvalidateVtxCache() {
  if (!Discarding()) BeginRecord(kOpInvalidateVtx, 0);
}

void GXPixModeSync() {
  if (!Discarding()) BeginRecord(kOpPixModeSync, 0);
}

// The token goes over with the next flush: the renderer places one mid-frame, and waking the
// graphics thread for it as well as for the frame's end doubles the frame's hand-overs.
void GXSetDrawSync(uint16_t token) {
  // Recorded even while commands are discarded, unlike the invalidations above. Widening the token
  // to 32 bits sets all four payload bytes.
  uint32_t t = token;
  std::memcpy(BeginRecord(kOpDrawSync, 4), &t, 4);
}

// ---- Vertex formats and arrays ----------------------------------------------------------------

void GXClearVtxDesc() {
  State& s = S();
  std::memset(s.vcd, 0, sizeof(s.vcd));
  // A setter that writes r.cpu directly must mark the range like this; FlushState looks only at
  // marked blocks and would otherwise miss the change.
  RecordState(s.vcd, sizeof(s.vcd));
}

// GX_VA_NBT shares the normal's slot. Attributes and types out of range are ignored, which keeps
// the index inside the descriptor table.
void GXSetVtxDesc(uint32_t attr, uint32_t type) {
  if (attr == GX_VA_NBT) attr = GX_VA_NRM;
  if (attr >= GX_VA_MAX_ATTR || type > GX_INDEX16) return;
  Put(S().vcd[attr], uint8_t(type));
}

void GXSetVtxAttrFmt(uint32_t fmt, uint32_t attr, uint32_t cnt, uint32_t type, uint8_t frac) {
  // Normal, binormal and tangent together are kept as the normal attribute with a larger count, so
  // a request for GX_NRM_XYZ becomes GX_NRM_NBT.
  if (attr == GX_VA_NBT) {
    attr = GX_VA_NRM;
    if (cnt == GX_NRM_XYZ) cnt = GX_NRM_NBT;
  }
  if (fmt >= GX_MAX_VTXFMT || attr >= GX_VA_MAX_ATTR) return;
  // The four fields are compared and stored as one word, first argument in the lowest byte: count
  // 1, type 4 and fraction 0 pack to 0x0401. The order must match the layout of AttrFmt.
  SetStateWord<sizeof(AttrFmt)>(&S().vat[fmt][attr], PackBytes(cnt, type, frac, 0));
}

// Only the address and the stride enter the state. The array's contents are not read here, so
// changing them later makes no record.
void GXSetArray(uint32_t attr, const void* base, uint8_t stride) {
  if (attr == GX_VA_NBT) attr = GX_VA_NRM;
  if (attr >= GX_VA_MAX_ATTR) return;
  static_assert(sizeof(Array) == 16 && offsetof(Array, stride) == 8, "a pointer, then the stride");
  SetStateWord<sizeof(Array)>(&S().arrays[attr], uint64_t(reinterpret_cast<uintptr_t>(base)), stride);
}

// ---- Draws ------------------------------------------------------------------------------------

void GXBegin(uint32_t primitive, uint32_t fmt, uint16_t verts) {
  // Opens a draw; the vertex calls that follow append raw bytes until GXEnd. A draw left open is
  // closed first, because r.drawHeader and r.drawFmt can describe only one at a time.
  Recorder& r = Rec();
  if (r.inDraw) GXEnd();
  r.drawFmt = fmt & 7;
  r.drawVerts = verts;
  if (r.inList) {
    // In a list a draw is one command byte, with the primitive in the upper five bits and the
    // format in the lower three, then a big-endian count. Primitive 0x90 with format 1 gives 0x91.
    Emit8(uint8_t((primitive & 0xF8) | (fmt & 7)));
    Emit16(verts);
    r.inDraw = true;
    r.drawHeader = 0;
    return;
  }
  if (r.discard) {
    // The vertices are written where the record would be, to be checked and then dropped.
    r.drawHeader = size_t(r.target.cur - r.chunk.data());
    // Takes the same space a real draw header would, so GXEnd can measure both cases with the same
    // arithmetic.
    Reserve(RecordBytes(4));
    r.inDraw = true;
    return;
  }
  // The payload size of 4 is provisional and covers the primitive, the format and the count; GXEnd
  // writes the real size once the vertices are in. The count is in the host's byte order, unlike
  // the vertex data behind it.
  uint8_t* p = BeginRecord(kOpDraw, 4);
  p[0] = uint8_t(primitive), p[1] = uint8_t(fmt & 7);
  std::memcpy(p + 2, &verts, 2);
  // Kept as an offset and not as a pointer, since the chunk may move when vertices make it grow.
  r.drawHeader = size_t(p - 4 - r.chunk.data());
  // Set only after the record has begun. With it set, Submit and FlushState return at once, so
  // neither a full chunk nor waiting state could go over ahead of the draw.
  r.inDraw = true;
}

// Closes the draw and checks its length. Without an open draw it does nothing, so GXBegin and the
// display list calls may use it to tidy up.
void GXEnd() {
  Recorder& r = Rec();
  if (!r.inDraw) return;
  r.inDraw = false;
  // A list's draw has no length field to fill in, and its bytes are not checked here.
  if (r.inList) return;
  uint8_t* header = r.chunk.data() + r.drawHeader;
  size_t end = size_t(r.target.cur - r.chunk.data());
  uint32_t payload = uint32_t(end - r.drawHeader - 4);
  // Four bytes for the primitive, format and count, then the vertices: three vertices of 12 bytes
  // need 4 + 36 = 40. The vertex size comes from the descriptor and formats as they stand now, so
  // they must not change between GXBegin and GXEnd.
  uint32_t expected = 4 + VertexSize(r.cpu, r.drawFmt) * r.drawVerts;
  if (payload != expected || payload > kMaxPayload) {
    HostNotice("graphics: a draw of %u vertices took %u bytes of vertex data where its format needs %u; it is dropped",
               r.drawVerts, payload - 4, expected - 4);
    // Moving the write position back to the header removes the whole draw, so the next record
    // overwrites it.
    r.target.cur = header;
    return;
  }
  if (r.discard) {
    // A draw that passed the check is only counted, and its bytes give their room back. The chunk
    // therefore does not grow with vertices nobody reads.
    r.discardedDraws++;
    r.target.cur = header;
    return;
  }
  // Must come before the Reserve below, which may move the chunk and leave `header` pointing at
  // the old buffer.
  uint32_t h = RecordHeader(kOpDraw, payload);
  std::memcpy(header, &h, 4);
  uint32_t padded = RecordBytes(payload) - 4;
  if (uint8_t* pad = Reserve(padded - payload)) std::memset(pad, 0, padded - payload);
}

// The vertex calls append bytes without looking at the vertex format. A call that does not match
// the descriptor shows up only in GXEnd's byte count, and only outside a display list.
void GXPosition3f32(float x, float y, float z) {
  EmitF(x);
  EmitF(y);
  EmitF(z);
}
void GXPosition2f32(float x, float y) {
  EmitF(x);
  EmitF(y);
}
// The cast keeps the two's complement bits: -2 becomes 0xFFFE and is written as FF FE.
void GXPosition3s16(int16_t x, int16_t y, int16_t z) {
  Emit16(uint16_t(x));
  Emit16(uint16_t(y));
  Emit16(uint16_t(z));
}
void GXPosition2s16(int16_t x, int16_t y) {
  Emit16(uint16_t(x));
  Emit16(uint16_t(y));
}
void GXPosition3u16(uint16_t x, uint16_t y, uint16_t z) {
  Emit16(x);
  Emit16(y);
  Emit16(z);
}
void GXPosition3s8(int8_t x, int8_t y, int8_t z) {
  Emit8(uint8_t(x));
  Emit8(uint8_t(y));
  Emit8(uint8_t(z));
}
// Writes an index into the array set by GXSetArray instead of the value. The x8 and x16 forms must
// match the index width chosen in GXSetVtxDesc.
void GXPosition1x8(uint8_t index) { Emit8(index); }
void GXPosition1x16(uint16_t index) { Emit16(index); }
void GXNormal3f32(float x, float y, float z) {
  EmitF(x);
  EmitF(y);
  EmitF(z);
}
void GXNormal3s16(int16_t x, int16_t y, int16_t z) {
  Emit16(uint16_t(x));
  Emit16(uint16_t(y));
  Emit16(uint16_t(z));
}
void GXNormal3s8(int8_t x, int8_t y, int8_t z) {
  Emit8(uint8_t(x));
  Emit8(uint8_t(y));
  Emit8(uint8_t(z));
}
void GXNormal1x8(uint8_t index) { Emit8(index); }
void GXNormal1x16(uint16_t index) { Emit16(index); }
void GXColor4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (uint8_t* p = Reserve(4)) p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}
void GXColor3u8(uint8_t r, uint8_t g, uint8_t b) {
  if (uint8_t* p = Reserve(3)) p[0] = r, p[1] = g, p[2] = b;
}
// Red is the top byte, so 0x11223344 writes the same four bytes as GXColor4u8(0x11, 0x22, 0x33,
// 0x44).
void GXColor1u32(uint32_t rgba) { Emit32(rgba); }
void GXColor1u16(uint16_t packed) { Emit16(packed); }
void GXColor1x8(uint8_t index) { Emit8(index); }
void GXColor1x16(uint16_t index) { Emit16(index); }
void GXTexCoord2f32(float s, float t) {
  EmitF(s);
  EmitF(t);
}
void GXTexCoord2s16(int16_t s, int16_t t) {
  Emit16(uint16_t(s));
  Emit16(uint16_t(t));
}
void GXTexCoord2u16(uint16_t s, uint16_t t) {
  Emit16(s);
  Emit16(t);
}
void GXTexCoord2s8(int8_t s, int8_t t) {
  Emit8(uint8_t(s));
  Emit8(uint8_t(t));
}
void GXTexCoord2u8(uint8_t s, uint8_t t) {
  Emit8(s);
  Emit8(t);
}
void GXTexCoord1f32(float s) { EmitF(s); }
void GXTexCoord1x8(uint8_t index) { Emit8(index); }
void GXTexCoord1x16(uint16_t index) { Emit16(index); }
void GXMatrixIndex1x8(uint8_t index) { Emit8(index); }

// ---- Display lists ----------------------------------------------------------------------------

void GXBeginDisplayList(void* list, uint32_t size) {
  // Redirects vertex output into the caller's buffer. An open draw or list is closed first, so
  // lists do not nest.
  Recorder& r = Rec();
  if (r.inDraw) GXEnd();
  if (r.inList) GXEndDisplayList();
  // Saved before the target is replaced, as nothing else remembers where the chunk's records end.
  // Records made while the list is open move r.used forward.
  r.used = size_t(r.target.cur - r.chunk.data());
  r.inList = true;
  uint8_t* p = static_cast<uint8_t*>(list);
  r.target = Target{p, p + size, p, true, false};
}

// Returns the list's size rounded up to 32 bytes, or 0 when no list was open or it did not fit.
uint32_t GXEndDisplayList() {
  Recorder& r = Rec();
  if (!r.inList) return 0;
  if (r.inDraw) GXEnd();
  Target list = r.target;
  size_t size = size_t(list.cur - list.start);
  // 70 bytes become 96. The rounded size must fit as well: 70 bytes in an 80-byte buffer count as
  // not fitting.
  size_t padded = (size + 31) & ~size_t(31);
  bool fits = !list.overflow && padded <= size_t(list.end - list.start);
  if (fits) std::memset(list.cur, 0, padded - size);
  r.inList = false;
  // Rebuilt from the chunk as it is now and from r.used, because the chunk may have grown or been
  // handed over while the list was open.
  r.target = Target{r.chunk.data() + r.used, r.chunk.data() + r.chunk.size(), r.chunk.data(), false, false};
  r.used = 0;
  return fits ? uint32_t(padded) : 0;
}

void GXCallDisplayList(const void* list, uint32_t size) {
  if (Discarding()) return;
  // Records the address and the size and copies none of the list, so its memory must stay
  // unchanged until the executor has run the record.
  uint8_t* p = BeginRecord(kOpCallList, 12);
  std::memcpy(p, &list, 8);
  std::memcpy(p + 8, &size, 4);
}

// ---- Matrices, projection, viewport -----------------------------------------------------------

void GXLoadPosMtxImm(const Mtx m, uint32_t id) {
  // `id` counts rows of four floats and a matrix takes three, so 61 is the last start, ending at
  // row 63. A larger id is ignored.
  if (id > 61) return;
  SetStateBytes(S().xf + id, m, sizeof(float) * 12);
}

void GXLoadNrmMtxImm(const Mtx m, uint32_t id) {
  // Three rows from 29 end at row 31. The 3x4 source has a fourth column, which the normal matrix
  // leaves out; hence 12 bytes a row.
  if (id > 29) return;
  // Compared and copied a row at a time from the caller's matrix: gathered into a temporary
  // first, the rows were read back whole before their element stores had landed.
  float(*rows)[3] = S().nrm + id;
  // An unchanged matrix returns before anything is copied or marked, so the flush does not have to
  // compare its blocks.
  if (SameBytes(rows[0], m[0], 12) && SameBytes(rows[1], m[1], 12) && SameBytes(rows[2], m[2], 12)) return;
  for (int r = 0; r < 3; r++) std::memcpy(rows[r], m[r], 12);
  RecordState(rows, sizeof(float) * 9);
}

void GXLoadNrmMtxImm3x3(const Mtx33 m, uint32_t id) {
  if (id > 29) return;
  SetStateBytes(S().nrm + id, m, sizeof(float) * 9);
}

void GXLoadTexMtxImm(const Mtx m, uint32_t id, uint32_t type) {
  State& s = S();
  // A 2x4 matrix replaces two rows and leaves the third row's old contents.
  int rows = type == GX_MTX2x4 ? 2 : 3;
  if (id >= GX_PTTEXMTX0) {
    uint32_t row = id - GX_PTTEXMTX0;
    // The post-transform matrices have their own 64 rows. Three are written whatever `type` says,
    // so the caller's matrix must have all three.
    if (row + 3 > 64) return;
    SetStateBytes(s.post + row, m, sizeof(float) * 12);
    return;
  }
  // The row count enters the limit: from row 58 a 2x4 matrix just fits, while a 3x4 one would need
  // row 60 and is ignored.
  if (id + uint32_t(rows) > 60) return;
  SetStateBytes(s.xf + id, m, sizeof(float) * 4 * size_t(rows));
}

void GXSetCurrentMtx(uint32_t id) {
  if (id > GX_PNMTX9) return;
  Put(S().curPosMtx, id);
}

void GXSetProjection(const Mtx44 m, uint32_t type) {
  // Only six entries of the matrix are kept, after the type. A perspective matrix has its offsets
  // in the third column and an orthographic one in the fourth; the other entries are dropped.
  float p[7];
  p[0] = float(type);
  if (type == GX_PERSPECTIVE) {
    p[1] = m[0][0], p[2] = m[0][2], p[3] = m[1][1], p[4] = m[1][2], p[5] = m[2][2], p[6] = m[2][3];
  } else {
    p[1] = m[0][0], p[2] = m[0][3], p[3] = m[1][1], p[4] = m[1][3], p[5] = m[2][2], p[6] = m[2][3];
  }
  GXSetProjectionv(p);
}

void GXSetProjectionv(const float* p) {
  State& s = S();
  // Anything but the exact perspective value counts as orthographic.
  s.projType = p[0] == float(GX_PERSPECTIVE) ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC;
  for (int i = 0; i < 6; i++) s.proj[i] = p[i + 1];
  // The type and the six values are marked as one range, so they must stay next to each other in
  // State.
  RecordState(&s.projType, sizeof(s.projType) + sizeof(s.proj));
}

void GXGetProjectionv(float* p) {
  const State& s = S();
  // Same layout as GXSetProjectionv takes, so saved values can be handed straight back. They come
  // from the CPU's copy and include changes not yet sent.
  p[0] = float(s.projType);
  for (int i = 0; i < 6; i++) p[i + 1] = s.proj[i];
}

void GXSetViewport(float xOrig, float yOrig, float wd, float ht, float nearZ, float farZ) {
  State& s = S();
  float v[6] = {xOrig, yOrig, wd, ht, nearZ, farZ};
  std::memcpy(s.viewport, v, sizeof(v));
  RecordState(s.viewport, sizeof(v));
}

// With field 0 a yOrig of 0 becomes -0.5; any other field leaves it alone.
void GXSetViewportJitter(float xOrig, float yOrig, float wd, float ht, float nearZ, float farZ, uint32_t field) {
  // The lower field is drawn half a line lower.
  GXSetViewport(xOrig, field == 0 ? yOrig - 0.5f : yOrig, wd, ht, nearZ, farZ);
}

void GXGetViewportv(float* v) { std::memcpy(v, S().viewport, sizeof(float) * 6); }

void GXSetScissor(uint32_t left, uint32_t top, uint32_t wd, uint32_t ht) {
  State& s = S();
  uint32_t v[4] = {left, top, wd, ht};
  std::memcpy(s.scissor, v, sizeof(v));
  RecordState(s.scissor, sizeof(v));
}

void GXGetScissor(uint32_t* left, uint32_t* top, uint32_t* wd, uint32_t* ht) {
  const State& s = S();
  *left = s.scissor[0], *top = s.scissor[1], *wd = s.scissor[2], *ht = s.scissor[3];
}

void GXSetScissorBoxOffset(int32_t xOffset, int32_t yOffset) {
  State& s = S();
  s.scissorOffset[0] = xOffset, s.scissorOffset[1] = yOffset;
  RecordState(s.scissorOffset, sizeof(s.scissorOffset));
}

void GXSetCullMode(uint32_t mode) { Put(S().cull, mode & 3); }

void GXSetCoPlanar(GXBool) {}

void GXSetLineWidth(uint8_t width, uint32_t) { Put(S().lineWidth, uint32_t(width)); }

void GXSetPointSize(uint8_t size, uint32_t) { Put(S().pointSize, uint32_t(size)); }

// ---- Texture coordinates, channels, lights ----------------------------------------------------

void GXSetNumTexGens(uint8_t count) { Put(S().numTexGens, uint32_t(std::min<uint8_t>(count, 8))); }

void GXSetTexCoordGen2(uint32_t dst, uint32_t type, uint32_t src, uint32_t mtx, GXBool normalize, uint32_t postMtx) {
  if (dst >= GX_MAX_TEXCOORD) return;
  // Stored as a row counted from GX_PTTEXMTX0, so GX_PTTEXMTX0 + 3 is kept as 3. A value below
  // that base names no post matrix and becomes the identity.
  uint8_t post = uint8_t(postMtx >= GX_PTTEXMTX0 ? postMtx - GX_PTTEXMTX0 : GX_PTIDENTITY - GX_PTTEXMTX0);
  SetStateWord<sizeof(TexGen)>(&S().texGen[dst], PackBytes(type, src, mtx, normalize, post, 0, 0, 0));
}

void GXSetTexCoordGen(uint32_t dst, uint32_t type, uint32_t src, uint32_t mtx) {
  GXSetTexCoordGen2(dst, type, src, mtx, GX_FALSE, GX_PTIDENTITY);
}

void GXSetTexCoordScaleManually(uint32_t, GXBool, uint16_t, uint16_t) {}

void GXSetNumChans(uint8_t count) { Put(S().numChans, uint32_t(std::min<uint8_t>(count, 2))); }

void GXSetChanCtrl(uint32_t chan, GXBool enable, uint32_t ambSrc, uint32_t matSrc, uint32_t lightMask,
                   uint32_t diffFn, uint32_t attnFn) {
  static_assert(sizeof(ChanCtrl) == 8 && offsetof(ChanCtrl, lightMask) == 6, "six bytes, then the mask");
  // The light mask is a 16-bit field at byte 6, hence the shift by 48: mask 0x03 gives
  // 0x0003000000000000. Only eight lights exist, so higher bits are cut.
  uint64_t c = PackBytes(enable, ambSrc, matSrc, diffFn, attnFn, 0) | uint64_t(lightMask & 0xFF) << 48;
  ChanCtrl* chans = S().chan;
  // The four controls lie as colour 0, colour 1, alpha 0, alpha 1. The combined channels therefore
  // write two entries that are not neighbours, and an unknown channel writes none.
  switch (chan) {
    case GX_COLOR0: SetStateWord<8>(&chans[0], c); break;
    case GX_COLOR1: SetStateWord<8>(&chans[1], c); break;
    case GX_ALPHA0: SetStateWord<8>(&chans[2], c); break;
    case GX_ALPHA1: SetStateWord<8>(&chans[3], c); break;
    case GX_COLOR0A0:
      SetStateWord<8>(&chans[0], c);
      SetStateWord<8>(&chans[2], c);
      break;
    case GX_COLOR1A1:
      SetStateWord<8>(&chans[1], c);
      SetStateWord<8>(&chans[3], c);
      break;
    default: break;
  }
}

namespace {
// The colour and alpha halves of a channel register: GX_COLORn sets red, green and blue,
// GX_ALPHAn the alpha, GX_COLORnAn all four.
void SetChanColor(GXColor* regs, uint32_t chan, GXColor color) {
  int i;
  bool rgb, alpha;
  switch (chan) {
    case GX_COLOR0: i = 0, rgb = true, alpha = false; break;
    case GX_COLOR1: i = 1, rgb = true, alpha = false; break;
    case GX_ALPHA0: i = 0, rgb = false, alpha = true; break;
    case GX_ALPHA1: i = 1, rgb = false, alpha = true; break;
    case GX_COLOR0A0: i = 0, rgb = alpha = true; break;
    case GX_COLOR1A1: i = 1, rgb = alpha = true; break;
    default: return;
  }
  // Loaded as a little-endian word, red is the lowest byte and alpha the highest. GX_ALPHA0 with
  // alpha 0x10 turns the bytes 80 40 20 FF into 80 40 20 10.
  uint32_t mask = (rgb ? 0x00FFFFFFu : 0) | (alpha ? 0xFF000000u : 0), old, c;
  std::memcpy(&old, &regs[i], 4);
  std::memcpy(&c, &color, 4);
  SetStateWord<4>(&regs[i], (old & ~mask) | (c & mask));
}
}  // namespace

void GXSetChanAmbColor(uint32_t chan, GXColor color) { SetChanColor(S().ambColor, chan, color); }

void GXSetChanMatColor(uint32_t chan, GXColor color) { SetChanColor(S().matColor, chan, color); }

// The GXInitLight calls change only the caller's object; the state takes it over in
// GXLoadLightObjImm.
void GXInitLightColor(GXLightObj* light, GXColor color) { light->color = color; }

void GXInitLightPos(GXLightObj* light, float x, float y, float z) {
  light->pos[0] = x, light->pos[1] = y, light->pos[2] = z;
}

void GXInitLightDir(GXLightObj* light, float nx, float ny, float nz) {
  // Kept pointing from the light, as the attenuation reads it.
  light->dir[0] = -nx, light->dir[1] = -ny, light->dir[2] = -nz;
}

void GXInitSpecularDir(GXLightObj* light, float nx, float ny, float nz) {
  // The half-angle vector between the light and a viewer looking down -z.
  float hx = -nx, hy = -ny, hz = 1.0f - nz;
  // For the direction (0, 0, -1) the sum is (0, 0, 2), normalised to (0, 0, 1). The direction (0,
  // 0, 1) cancels to length zero and is left as a zero vector instead of being divided by it.
  float len = std::sqrt(hx * hx + hy * hy + hz * hz);
  if (len > 0) hx /= len, hy /= len, hz /= len;
  light->dir[0] = hx, light->dir[1] = hy, light->dir[2] = hz;
  // A specular light sits far along its direction.
  light->pos[0] = -nx * 1e18f, light->pos[1] = -ny * 1e18f, light->pos[2] = -nz * 1e18f;
}

void GXInitLightAttn(GXLightObj* light, float a0, float a1, float a2, float k0, float k1, float k2) {
  GXInitLightAttnA(light, a0, a1, a2);
  GXInitLightAttnK(light, k0, k1, k2);
}

void GXInitLightAttnA(GXLightObj* light, float a0, float a1, float a2) {
  light->a[0] = a0, light->a[1] = a1, light->a[2] = a2;
}

void GXInitLightAttnK(GXLightObj* light, float k0, float k1, float k2) {
  light->k[0] = k0, light->k[1] = k1, light->k[2] = k2;
}

void GXInitLightSpot(GXLightObj* light, float cutoff, uint32_t spotFn) {
  // A cutoff of 0 would make cr 1 and the divisions by 1 - cr below meaningless, so it turns the
  // spot off: the default case gives the constant factor 1.
  if (cutoff <= 0 || cutoff > 90) spotFn = GX_SP_OFF;
  float cr = std::cos(cutoff * 3.14159265f / 180.0f);
  float a0, a1, a2;
  // The coefficients form a0 + a1*x + a2*x*x, where x is the cosine of the angle from the light's
  // axis. At 60 degrees cr is 0.5, and GX_SP_COS gives -1 + 2x: 1 on the axis and 0 at the cutoff.
  switch (spotFn) {
    case GX_SP_FLAT: a0 = -1000 * cr, a1 = 1000, a2 = 0; break;
    case GX_SP_COS: a0 = -cr / (1 - cr), a1 = 1 / (1 - cr), a2 = 0; break;
    case GX_SP_COS2: a0 = 0, a1 = -cr / (1 - cr), a2 = 1 / (1 - cr); break;
    case GX_SP_SHARP: {
      float d = (1 - cr) * (1 - cr);
      a0 = cr * (cr - 2) / d, a1 = 2 / d, a2 = -1 / d;
      break;
    }
    case GX_SP_RING1: {
      float d = (1 - cr) * (1 - cr);
      // Zero both on the axis and at the cutoff, with the peak halfway. For cr 0.5 this is -8 +
      // 24x - 16x*x, which is 1 at x = 0.75.
      a0 = -4 * cr / d, a1 = 4 * (1 + cr) / d, a2 = -4 / d;
      break;
    }
    case GX_SP_RING2: {
      float d = (1 - cr) * (1 - cr);
      // Equals 1 - 2(x - cr)(x - cr)/d, so it peaks at the cutoff and falls to -1 on the axis.
      a0 = 1 - 2 * cr * cr / d, a1 = 4 * cr / d, a2 = -2 / d;
      break;
    }
    default: a0 = 1, a1 = 0, a2 = 0; break;
  }
  GXInitLightAttnA(light, a0, a1, a2);
}

void GXInitLightDistAttn(GXLightObj* light, float refDistance, float refBrightness, uint32_t distFn) {
  if (refDistance < 0 || refBrightness <= 0 || refBrightness >= 1) distFn = GX_DA_OFF;
  float k0, k1, k2;
  // Brightness is 1 / (k0 + k1*d + k2*d*d), and each curve is solved to give refBrightness at
  // refDistance. For distance 100 and brightness 0.5, gentle has k1 = 0.01, steep has k2 = 0.0001
  // and medium takes half of each; all three sum to 2 there, which is one half.
  switch (distFn) {
    case GX_DA_GENTLE: k0 = 1, k1 = (1 - refBrightness) / (refBrightness * refDistance), k2 = 0; break;
    case GX_DA_MEDIUM:
      k0 = 1, k1 = 0.5f * (1 - refBrightness) / (refBrightness * refDistance);
      k2 = 0.5f * (1 - refBrightness) / (refBrightness * refDistance * refDistance);
      break;
    case GX_DA_STEEP: k0 = 1, k1 = 0, k2 = (1 - refBrightness) / (refBrightness * refDistance * refDistance); break;
    default: k0 = 1, k1 = 0, k2 = 0; break;
  }
  GXInitLightAttnK(light, k0, k1, k2);
}

void GXLoadLightObjImm(const GXLightObj* light, uint32_t id) {
  for (int i = 0; i < 8; i++) {
    // `id` is a single bit and not an index: 0x04 loads slot 2. Zero, several bits at once or a
    // bit above the eighth load nothing.
    if (id == (1u << i)) {
      Put(S().lights[i], *light);
      return;
    }
  }
}

// ---- Textures ---------------------------------------------------------------------------------

void GXInitTexObj(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, uint32_t format,
                  uint32_t wrapS, uint32_t wrapT, GXBool mipmap) {
  *obj = GXTexObj();
  // The assignment above clears everything an earlier use left, including the palette and user
  // data, so the other GXInitTexObj setters must come after this call.
  obj->data = image;
  obj->width = width;
  obj->height = height;
  obj->format = format;
  obj->wrapS = uint8_t(wrapS);
  obj->wrapT = uint8_t(wrapT);
  obj->mipmap = mipmap;
  obj->minFilter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
  obj->magFilter = GX_LINEAR;
  if (mipmap) {
    int levels = 0;
    // Counts the halvings until both sides are 1: a 64x16 image takes six, so maxLod is 6. A side
    // that reaches 1 stays there while the other goes on shrinking.
    for (int w = width, h = height; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2)) levels++;
    obj->maxLod = float(levels);
  }
}

void GXInitTexObjCI(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, uint32_t format,
                    uint32_t wrapS, uint32_t wrapT, GXBool mipmap, uint32_t tlut) {
  GXInitTexObj(obj, image, width, height, format, wrapS, wrapT, mipmap);
  // Set after GXInitTexObj, which resets the whole object. `tlut` is the name a palette is loaded
  // under, not its address.
  obj->ci = 1;
  obj->tlut = tlut;
}

void GXInitTexObjLOD(GXTexObj* obj, uint32_t minFilter, uint32_t magFilter, float minLod, float maxLod,
                     float lodBias, GXBool biasClamp, GXBool edgeLod, uint32_t maxAniso) {
  // Replaces the filters and the level range that GXInitTexObj derived, so it has to follow that
  // call.
  obj->minFilter = uint8_t(minFilter);
  obj->magFilter = uint8_t(magFilter);
  obj->minLod = minLod;
  obj->maxLod = maxLod;
  obj->lodBias = lodBias;
  obj->biasClamp = biasClamp;
  obj->edgeLod = edgeLod;
  obj->maxAniso = uint8_t(maxAniso);
}

// A map already loaded keeps the old address until the object goes through GXLoadTexObj again,
// because the state holds a copy.
void GXInitTexObjData(GXTexObj* obj, const void* image) { obj->data = image; }

void GXInitTexObjWrapMode(GXTexObj* obj, uint32_t wrapS, uint32_t wrapT) {
  obj->wrapS = uint8_t(wrapS);
  obj->wrapT = uint8_t(wrapT);
}

void GXInitTexObjFilter(GXTexObj* obj, uint32_t minFilter, uint32_t magFilter) {
  obj->minFilter = uint8_t(minFilter);
  obj->magFilter = uint8_t(magFilter);
}

void GXInitTexObjTlut(GXTexObj* obj, uint32_t tlut) { obj->tlut = tlut; }

void GXInitTexObjUserData(GXTexObj* obj, void* userData) { obj->userData = userData; }

void* GXGetTexObjUserData(const GXTexObj* obj) { return obj->userData; }

const void* GXGetTexObjData(const GXTexObj* obj) { return obj->data; }

uint16_t GXGetTexObjWidth(const GXTexObj* obj) { return obj->width; }

uint16_t GXGetTexObjHeight(const GXTexObj* obj) { return obj->height; }

uint32_t GXGetTexObjFmt(const GXTexObj* obj) { return obj->format; }

GXBool GXGetTexObjMipMap(const GXTexObj* obj) { return obj->mipmap; }

void GXLoadTexObj(const GXTexObj* obj, uint32_t map) {
  if (map >= GX_MAX_TEXMAP) return;
  GXTexObj loaded = *obj;
  loaded.userData = nullptr;  // the CPU's own, never the executor's
  // Recorded even when unchanged: a load tells the executor to take the texture afresh.
  S().texMap[map] = loaded;
  // RecordStateNow skips the comparison with r.gpu, which would drop an identical object.
  RecordStateNow(&S().texMap[map], sizeof(loaded));
}

void GXInitTlutObj(GXTlutObj* tlut, const void* lut, uint32_t format, uint16_t entries) {
  *tlut = GXTlutObj();
  tlut->data = lut;
  tlut->format = format;
  tlut->entries = entries;
}

void GXLoadTlut(const GXTlutObj* tlut, uint32_t name) {
  // The palette has no place in the mirrored state, so a load made while discarding leaves no mark
  // for a later flush.
  if (Discarding()) return;
  uint8_t* p = BeginRecord(kOpLoadTlut, 20);
  uint32_t n = name, fmt = tlut->format, entries = tlut->entries;
  std::memcpy(p, &n, 4);
  // The address goes over and not the entries, so the palette's memory must keep its contents
  // until the record has run.
  std::memcpy(p + 4, &tlut->data, 8);
  std::memcpy(p + 12, &fmt, 4);
  std::memcpy(p + 16, &entries, 4);
}

// ---- Colour stages ----------------------------------------------------------------------------

void GXSetNumTevStages(uint8_t count) {
  // A count of 0 becomes 1, so there is at least one stage.
  Put(S().numTevStages, uint32_t(std::clamp<uint8_t>(count, 1, GX_MAX_TEVSTAGE)));
}

void GXSetTevOrder(uint32_t stage, uint32_t coord, uint32_t map, uint32_t color) {
  if (stage >= GX_MAX_TEVSTAGE) return;
  // Coordinate, map and colour are three neighbouring bytes starting at texCoord; their order in
  // the stage must match the arguments.
  SetStateWord<3>(&S().tev[stage].texCoord, PackBytes(coord, map & 0xFF, color));
}

void GXSetTevColorIn(uint32_t stage, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (stage >= GX_MAX_TEVSTAGE) return;
  // Colour inputs are four-bit selectors and the alpha inputs below three-bit ones, hence the
  // different masks.
  SetStateWord<4>(S().tev[stage].colorIn, PackBytes(a & 15, b & 15, c & 15, d & 15));
}

void GXSetTevAlphaIn(uint32_t stage, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (stage >= GX_MAX_TEVSTAGE) return;
  SetStateWord<4>(S().tev[stage].alphaIn, PackBytes(a & 7, b & 7, c & 7, d & 7));
}

void GXSetTevColorOp(uint32_t stage, uint32_t op, uint32_t bias, uint32_t scale, GXBool clamp, uint32_t out) {
  if (stage >= GX_MAX_TEVSTAGE) return;
  SetStateWord<5>(&S().tev[stage].colorOp, PackBytes(op, bias, scale, clamp, out & 3));
}

void GXSetTevAlphaOp(uint32_t stage, uint32_t op, uint32_t bias, uint32_t scale, GXBool clamp, uint32_t out) {
  if (stage >= GX_MAX_TEVSTAGE) return;
  SetStateWord<5>(&S().tev[stage].alphaOp, PackBytes(op, bias, scale, clamp, out & 3));
}

void GXSetTevOp(uint32_t stage, uint32_t mode) {
  // Past the first stage the rasterised colour of the pass-through mode is the previous result.
  uint32_t ras = stage == GX_TEVSTAGE0 ? GX_CC_RASC : GX_CC_CPREV;
  uint32_t rasA = stage == GX_TEVSTAGE0 ? GX_CA_RASA : GX_CA_APREV;
  // A stage computes d + (1 - c)*a + c*b. Modulate sets a and d to zero and leaves texture times
  // raster colour; decal mixes the two by the texture's alpha; blend moves the raster colour
  // towards one by the texture; replace passes the texture through d.
  switch (mode) {
    case GX_MODULATE:
      GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_TEXC, ras, GX_CC_ZERO);
      GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_TEXA, rasA, GX_CA_ZERO);
      break;
    case GX_DECAL:
      GXSetTevColorIn(stage, ras, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
      GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, rasA);
      break;
    case GX_BLEND:
      GXSetTevColorIn(stage, ras, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO);
      GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_TEXA, rasA, GX_CA_ZERO);
      break;
    case GX_REPLACE:
      GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
      GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
      break;
    default:
      GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, ras);
      GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, rasA);
      break;
  }
  // Every mode writes its clamped result to GX_TEVPREV, which is where the next stage's CPREV and
  // APREV read it.
  GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
}

void GXSetTevColor(uint32_t reg, GXColor color) {
  GXSetTevColorS10(reg, GXColorS10{color.r, color.g, color.b, color.a});
}

void GXSetTevColorS10(uint32_t reg, GXColorS10 color) {
  // Clamped to the signed eleven-bit range: -2000 becomes -1024, or 0xFC00. The step through
  // uint16_t keeps a negative value's sign bits out of the other three lanes when they are joined.
  auto c = [](int16_t v) { return uint64_t(uint16_t(std::clamp<int>(v, -1024, 1023))); };
  SetStateWord<8>(&S().tevReg[reg & 3], c(color.r) | c(color.g) << 16 | c(color.b) << 32 | c(color.a) << 48);
}

void GXSetTevKColor(uint32_t id, GXColor color) { Put(S().konst[id & 3], color); }

void GXSetTevKColorSel(uint32_t stage, uint32_t sel) {
  if (stage < GX_MAX_TEVSTAGE) Put(S().tev[stage].kcsel, uint8_t(sel & 31));
}

void GXSetTevKAlphaSel(uint32_t stage, uint32_t sel) {
  if (stage < GX_MAX_TEVSTAGE) Put(S().tev[stage].kasel, uint8_t(sel & 31));
}

void GXSetTevSwapMode(uint32_t stage, uint32_t rasSel, uint32_t texSel) {
  if (stage >= GX_MAX_TEVSTAGE) return;
  SetStateWord<2>(&S().tev[stage].rasSwap, PackBytes(rasSel & 3, texSel & 3));
}

void GXSetTevSwapModeTable(uint32_t table, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  uint8_t* t = S().swap[table & 3];
  // Each entry names the source channel, 0 to 3, for one output channel.
  t[0] = uint8_t(red & 3), t[1] = uint8_t(green & 3), t[2] = uint8_t(blue & 3), t[3] = uint8_t(alpha & 3);
  RecordState(t, 4);
}

void GXSetTevClampMode(uint32_t, uint32_t) {}

void GXSetNumIndStages(uint8_t count) { Put(S().numIndStages, uint32_t(std::min<uint8_t>(count, 4))); }

void GXSetIndTexOrder(uint32_t stage, uint32_t coord, uint32_t map) {
  if (stage >= GX_MAX_INDTEXSTAGE) return;
  IndStage& i = S().ind[stage];
  i.texCoord = uint8_t(coord), i.texMap = uint8_t(map);
  // Marks only the coordinate and map, the first two bytes of the stage; the scales are marked by
  // their own setter below.
  RecordState(&i, 2);
}

void GXSetIndTexCoordScale(uint32_t stage, uint32_t scaleS, uint32_t scaleT) {
  if (stage >= GX_MAX_INDTEXSTAGE) return;
  IndStage& i = S().ind[stage];
  i.scaleS = uint8_t(scaleS), i.scaleT = uint8_t(scaleT);
  RecordState(&i.scaleS, 2);
}

void GXSetIndTexMtx(uint32_t id, const float offset[2][3], int8_t scaleExp) {
  // The plain, S and T matrix ids share the same three slots, so GX_ITM_S1 lands in slot 1 just as
  // GX_ITM_1 does. The highest group is tested first, and the gaps between the groups come out as
  // slot 3 and are refused.
  uint32_t slot = id >= GX_ITM_T0 ? id - GX_ITM_T0 : id >= GX_ITM_S0 ? id - GX_ITM_S0 : id - GX_ITM_0;
  if (id == GX_ITM_OFF || slot > 2) return;
  IndMtx m;
  std::memcpy(m.m, offset, sizeof(m.m));
  m.scaleExp = scaleExp;
  Put(S().indMtx[slot], m);
}

void GXSetTevIndirect(uint32_t stage, uint32_t indStage, uint32_t format, uint32_t biasSel, uint32_t mtx,
                      uint32_t wrapS, uint32_t wrapT, GXBool addPrev, GXBool utcLod, uint32_t alphaSel) {
  if (stage >= GX_MAX_TEVSTAGE) return;
  // Nine bytes in a row from indStage: eight in the first word, with alphaSel as the ninth.
  SetStateWord<9>(&S().tev[stage].indStage, PackBytes(indStage, format, biasSel, mtx, wrapS, wrapT, addPrev, utcLod),
                  uint8_t(alphaSel));
}

void GXSetTevIndWarp(uint32_t stage, uint32_t indStage, GXBool signedOffsets, GXBool replaceMode, uint32_t mtx) {
  // In replace mode both wraps are GX_ITW_0, which zeroes the regular coordinate so that only the
  // indirect offset remains.
  GXSetTevIndirect(stage, indStage, GX_ITF_8, signedOffsets ? GX_ITB_STU : GX_ITB_NONE, mtx,
                   replaceMode ? GX_ITW_0 : GX_ITW_OFF, replaceMode ? GX_ITW_0 : GX_ITW_OFF, GX_FALSE, GX_FALSE,
                   GX_ITBA_OFF);
}

void GXSetTevIndRepeat(uint32_t stage) {
  // Zeroes the stage's own coordinate, applies no matrix and adds the previous stage's result, so
  // the stage samples at the same place again.
  GXSetTevIndirect(stage, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_OFF, GX_ITW_0, GX_ITW_0, GX_TRUE, GX_FALSE,
                   GX_ITBA_OFF);
}

void GXSetTevDirect(uint32_t stage) {
  GXSetTevIndirect(stage, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_OFF, GX_ITW_OFF, GX_ITW_OFF, GX_FALSE,
                   GX_FALSE, GX_ITBA_OFF);
}

// ---- Pixel operations -------------------------------------------------------------------------

void GXSetAlphaCompare(uint32_t comp0, uint8_t ref0, uint32_t op, uint32_t comp1, uint8_t ref1) {
  // Five neighbouring bytes from alphaComp0 on. Comparisons keep three bits and the combining
  // operation two, while the references use the whole byte.
  SetStateWord<5>(&S().alphaComp0, PackBytes(comp0 & 7, ref0, op & 3, comp1 & 7, ref1));
}

void GXSetZMode(GXBool enable, uint32_t func, GXBool update) {
  SetStateWord<3>(&S().zEnable, PackBytes(enable, func & 7, update));
}

void GXSetZCompLoc(GXBool beforeTex) { Put(S().zCompLoc, beforeTex); }

void GXSetBlendMode(uint32_t type, uint32_t src, uint32_t dst, uint32_t op) {
  SetStateWord<4>(&S().blendType, PackBytes(type & 3, src & 7, dst & 7, op & 15));
}

void GXSetColorUpdate(GXBool enable) { Put(S().colorUpdate, enable); }

void GXSetAlphaUpdate(GXBool enable) { Put(S().alphaUpdate, enable); }

void GXSetDstAlpha(GXBool enable, uint8_t alpha) {
  SetStateWord<2>(&S().dstAlphaEnable, PackBytes(enable, alpha));
}

void GXSetDither(GXBool enable) { Put(S().dither, enable); }

void GXSetFog(uint32_t type, float startZ, float endZ, float nearZ, float farZ, GXColor color) {
  // fogType, the four distances and the colour lie in a row.
  static_assert(offsetof(State, fogColor) == offsetof(State, fogType) + 20, "the fog's fields in a row");
  auto bits = [](float f) { return uint64_t(std::bit_cast<uint32_t>(f)); };
  State& s = S();
  // The type fills the low half of the first word and startZ the high half, then come endZ and
  // nearZ. The eight bytes written next hold farZ and the colour, so all six fields are covered.
  SetStateWord<16>(&s.fogType, type | bits(startZ) << 32, bits(endZ) | bits(nearZ) << 32);
  SetStateWord<8>(&s.fogFar, bits(farZ) | uint64_t(std::bit_cast<uint32_t>(color)) << 32);
}

void GXSetFogRangeAdj(GXBool, uint16_t, const void*) {}

void GXSetZTexture(uint32_t op, uint32_t format, uint32_t bias) {
  State& s = S();
  Put(s.zTexOp, uint8_t(op));
  Put(s.zTexFmt, format);
  Put(s.zTexBias, bias);
}

// ---- Frame buffers and copies -----------------------------------------------------------------

void GXSetPixelFmt(uint32_t pixelFmt, uint32_t zFmt) {
  State& s = S();
  s.pixelFmt = uint8_t(pixelFmt), s.zFmt = uint8_t(zFmt);
  RecordState(&s.pixelFmt, 2);
}

void GXSetCopyClear(GXColor color, uint32_t z) {
  State& s = S();
  s.copyClear = color;
  // The depth has 24 bits, so anything above is cut.
  s.copyClearZ = z & 0xFFFFFF;
  RecordState(&s.copyClear, sizeof(GXColor) + sizeof(uint32_t));
}

float GXGetYScaleFactor(uint16_t efbHeight, uint16_t xfbHeight) {
  // No source height means no ratio, so the scale is 1 instead of a division by zero. 240 lines
  // shown as 480 give 2.
  if (efbHeight == 0) return 1.0f;
  return float(xfbHeight) / float(efbHeight);
}

uint32_t GXSetDispCopyYScale(float scale) {
  State& s = S();
  // Written as a negation so that NaN is caught along with zero and negative values.
  if (!(scale > 0)) scale = 1.0f;
  Put(s.dispYScale, scale);
  // The number of lines the copy will produce: 240 source lines at scale 2 give 480. The height is
  // the one set last, so GXSetDispCopySrc has to come first.
  return uint32_t(std::lround(double(s.dispSrc[3]) * scale));
}

void GXSetDispCopySrc(uint16_t left, uint16_t top, uint16_t wd, uint16_t ht) {
  State& s = S();
  uint16_t v[4] = {left, top, wd, ht};
  std::memcpy(s.dispSrc, v, sizeof(v));
  RecordState(s.dispSrc, sizeof(v));
}

void GXSetDispCopyDst(uint16_t wd, uint16_t ht) {
  State& s = S();
  s.dispDst[0] = wd, s.dispDst[1] = ht;
  RecordState(s.dispDst, sizeof(s.dispDst));
}

void GXSetCopyClamp(uint32_t clamp) { Put(S().copyClamp, clamp); }

void GXSetCopyFilter(GXBool aa, const uint8_t samplePattern[12][2], GXBool vf, const uint8_t vfilter[7]) {
  State& s = S();
  s.copyAA = aa;
  s.copyVFilterOn = vf;
  // A null pattern or filter keeps the values set before.
  if (samplePattern) std::memcpy(s.samplePattern, samplePattern, sizeof(s.samplePattern));
  if (vfilter) std::memcpy(s.vfilter, vfilter, 7);
  RecordState(&s.copyAA, 2);
  // Covers the sample pattern and the vertical filter together, which relies on their lying next
  // to each other in State.
  RecordState(s.samplePattern, sizeof(s.samplePattern) + sizeof(s.vfilter));
}

void GXSetDispCopyGamma(uint32_t gamma) { Put(S().dispGamma, gamma); }

void GXSetDispCopyFrame2Field(uint32_t) {}

void GXCopyDisp(void* dest, GXBool clear) {
  // Recorded even while commands are discarded, so the end of every frame still reaches the
  // executor.
  uint8_t* p = BeginRecord(kOpCopyDisp, 12);
  uint32_t c = clear;
  std::memcpy(p, &dest, 8);
  std::memcpy(p + 8, &c, 4);
  // Frames nobody reads, unpaced, are not handed over one by one: the graphics thread is woken
  // once a few wait, which spares the recording thread a wake-up a frame. The frame queue lets
  // more frames wait than that, and anything else that waits on the thread wakes it itself.
  // Paced frames wait on the thread after a frame or two, so each goes over at once.
  if (Rec().discard && !VIHostPaced() && !OnGpuThread()) {
    // The chunk handed over here is not in the queue yet, hence the + 1: the thread is woken by
    // the chunk that brings the count to kQuietChunks.
    Submit(QueuedChunks() + 1 >= kQuietChunks);
    DeliverNotices();
    return;
  }
  GXFlush();
}

void GXSetTexCopySrc(uint16_t left, uint16_t top, uint16_t wd, uint16_t ht) {
  State& s = S();
  uint16_t v[4] = {left, top, wd, ht};
  std::memcpy(s.texSrc, v, sizeof(v));
  RecordState(s.texSrc, sizeof(v));
}

void GXSetTexCopyDst(uint16_t wd, uint16_t ht, uint32_t format, GXBool mipmap) {
  State& s = S();
  s.texDst[0] = wd, s.texDst[1] = ht;
  s.texDstFmt = format;
  s.texDstMip = mipmap;
  // Marks size, format and mipmap flag as one range, so these fields must stay in a row.
  RecordState(s.texDst, sizeof(s.texDst) + 2 * sizeof(uint32_t));
}

void GXCopyTex(void* dest, GXBool clear) {
  // Unlike GXCopyDisp it hands nothing over: the copy waits in the chunk until the next Submit.
  uint8_t* p = BeginRecord(kOpCopyTex, 12);
  uint32_t c = clear;
  std::memcpy(p, &dest, 8);
  std::memcpy(p + 8, &c, 4);
}

uint32_t GXGetTexBufferSize(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap, uint8_t maxLod) {
  // Without mipmaps only one level is counted, whatever maxLod says.
  return uint32_t(TexBytes(width, height, format, mipmap ? maxLod : 1));
}
