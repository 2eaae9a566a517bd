// SampleData: the stored forms, their checks, the sizes per format and the allocator.
#include "audio/SampleData.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Debug.h"
#include "util/BinStream.h"
#include "util/FilePath.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

namespace {
const int kSampleDataRev = 13;
// The old cached form begins with its rate instead of a revision.
const int kOldFormMinRate = 1001;
const int kOldFormMaxRate = 150000;
const int kAdpcmFrameBytes = 8;
const int kAdpcmFrameSamples = 14;

void* GenericAlloc(int bytes) { return MemAlloc(bytes); }
void GenericFree(void* data) { MemFree(data); }

// These two are held as 16-bit words, so they are the ones byte-swapped by Load and Save and
// counted at two bytes a sample by Damage.
bool Is16Bit(SampleData::Format f) { return f == SampleData::kFormatPCM || f == SampleData::kFormatPCM16; }

// Works in place, pair by pair; the bound i + 1 < bytes leaves an odd last byte as it is.
void Swap16(void* data, int bytes) {
  auto* p = static_cast<uint8_t*>(data);
  for (int i = 0; i + 1 < bytes; i += 2) std::swap(p[i], p[i + 1]);
}

// Big-endian, built from single bytes, so the host's byte order and the address's alignment do not
// matter: 0x12 0x34 gives 0x1234.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) { return uint32_t(Get16(p)) << 16 | Get16(p + 2); }
}  // namespace

SampleData::AllocFunc* SampleData::sAlloc = GenericAlloc;
SampleData::FreeFunc* SampleData::sFree = GenericFree;

// A null argument puts the generic function back. Reset frees with whatever sFree is set at that
// moment, so change both as a pair, and only while no sample holds data from the earlier
// allocator.
void SampleData::SetAllocator(AllocFunc* alloc, FreeFunc* free) {
  sAlloc = alloc ? alloc : GenericAlloc;
  sFree = free ? free : GenericFree;
}

// Clearing the pointer after the free lets this run again, from Load or the destructor, without
// freeing twice.
void SampleData::Reset() {
  if (mData) sFree(mData);
  mData = nullptr;
  mNumSamples = mSampleRate = mSizeBytes = 0;
  mFormat = kFormatPCM;
}

// In 64 bits, so no count overflows; the result is held within an int.
int SampleData::SizeAs(Format format) const {
  int64_t n = std::max(mNumSamples, 0);
  int64_t bytes = 0;
  // Block formats round up: 113 samples as PS2 ADPCM take (113 + 111) / 112 = 2 blocks, 128 bytes,
  // and 1025 samples in format 4 or 5 take 2 blocks, 384 bytes. Format 3 rounds down.
  switch (format) {
    case kFormatPCM:
    case kFormatPCM16: bytes = 2 * n; break;
    case kFormatPS2ADPCM: bytes = 64 * ((n + 111) / 112); break;
    case kFormat3: bytes = n / 5; break;
    case kFormat4:
    case kFormat5: bytes = 192 * ((n + 1023) / 1024); break;
    // An estimate from a ratio, not the whole frames Damage counts: one sample gives 96 bytes here
    // and 104 there.
    case kFormatDSPADPCM: bytes = int64_t(2.0f * float(n) / 3.4f) + 96; break;
  }
  return int(std::min<int64_t>(bytes, INT32_MAX));
}

void SampleData::Save(BinStream& s) const {
  // The last field tells whether data follows, so a sample without data still stores its count and
  // size. Load reads the fields in this order.
  s << int32_t(kSampleDataRev) << int32_t(mFormat) << int32_t(mNumSamples) << int32_t(mSampleRate)
    << int32_t(mSizeBytes) << bool(mData);
  if (!mData) return;
  if (!Is16Bit(mFormat) || !s.AddsSwap()) {
    s.Write(mData, mSizeBytes);
    return;
  }
  // Swapped a piece at a time: the held samples stay in the host's order.
  uint8_t piece[4096];
  const auto* p = static_cast<const uint8_t*>(mData);
  for (int done = 0; done < mSizeBytes;) {
    // The piece size is even, so no 16-bit word is split between two pieces: 10000 bytes go out as
    // 4096, 4096 and 1808.
    int n = std::min(int(sizeof(piece)), mSizeBytes - done);
    std::copy_n(p + done, n, piece);
    Swap16(piece, n);
    s.Write(piece, n);
    done += n;
  }
}

const char* SampleData::Damage() const {
  if (mSampleRate < kMinRate || mSampleRate > kMaxRate) {
    return MakeString("its rate of %d Hz is outside %d to %d", mSampleRate, kMinRate, kMaxRate);
  }
  if (mNumSamples < 0) return MakeString("it claims %d samples", mNumSamples);
  if (mSizeBytes < 0 || mSizeBytes > kMaxBytes) {
    return MakeString("it claims %d bytes (at most %d)", mSizeBytes, kMaxBytes);
  }
  // Stays 0 for the formats not handled below, whose size is then checked only against the bounds
  // above. It is 64-bit because twice a large count would overflow an int.
  int64_t need = 0;
  if (Is16Bit(mFormat)) {
    need = 2 * int64_t(mNumSamples);
  } else if (mFormat == kFormatDSPADPCM) {
    // Part of a frame takes a whole one: 15 samples need (15 + 13) / 14 = 2 frames, so 96 + 16 =
    // 112 bytes.
    need = DspAdpcmHeader::kBytes + kAdpcmFrameBytes * ((int64_t(mNumSamples) + kAdpcmFrameSamples - 1) / kAdpcmFrameSamples);
  }
  if (mSizeBytes < need) return MakeString("%d samples of format %d do not fit in %d bytes", mNumSamples, int(mFormat), mSizeBytes);
  return nullptr;
}

void SampleData::Load(BinStream& s, const FilePath& file) {
  Reset();
  const char* name = file.empty() ? "a sample" : file.c_str();
  // Returns nothing, so "return refuse(...)" reports and leaves Load in one step. Its Reset also
  // frees data already read, which is why a refusal at any stage leaves the sample empty.
  auto refuse = [&](const char* why) {
    TheDebug.Notify(kNoticeSynth, "%s: %s; the sample is refused", name, why);
    Reset();
  };
  int32_t rev = 0;
  s >> rev;
  bool hasData = true;
  // The first word is either a revision or an old form's rate. The two ranges do not meet, so the
  // value alone tells which form follows.
  if (rev >= 0 && rev <= kSampleDataRev) {
    int32_t format = 0, count = 0, rate = 0, bytes = 0;
    s >> format >> count >> rate >> bytes;
    // Older revisions store no flag; their data is taken to follow.
    if (rev >= 11) s >> hasData;
    if (s.Fail()) return refuse("its header is cut short");
    // Checked before the cast, so mFormat only takes values the enum names.
    if (format < kFormatPCM || format > kFormatDSPADPCM) return refuse(MakeString("its format %d is unknown", format));
    mFormat = Format(format);
    mNumSamples = count;
    mSampleRate = rate;
    mSizeBytes = bytes;
  } else if (rev >= kOldFormMinRate && rev <= kOldFormMaxRate) {
    int32_t bytes = 0;
    s >> bytes;
    if (s.Fail()) return refuse("its header is cut short");
    mFormat = kFormatPCM16;
    mSampleRate = rev;
    mSizeBytes = bytes;
    // Two bytes a sample, rounded down: 9 bytes hold 4 samples. A negative size is refused by
    // Damage below.
    mNumSamples = bytes / 2;
  } else {
    return refuse(MakeString("it begins with %d, neither a revision (0 to %d) nor a rate (%d to %d)", rev,
                             kSampleDataRev, kOldFormMinRate, kOldFormMaxRate));
  }
  // A sample saved without its data (its file was missing) is kept as the empty sample it was;
  // its sizes are still the ones a bank's size counts.
  if (!hasData) {
    if (mNumSamples < 0 || mSizeBytes < 0) return refuse(MakeString("it claims %d samples in %d bytes", mNumSamples, mSizeBytes));
    return;
  }
  // Must come before the allocation: it holds mSizeBytes within 0 to kMaxBytes.
  if (const char* why = Damage()) return refuse(why);
  // A sample of no bytes keeps its rate and format and has no data. DSP-ADPCM does not get this
  // far empty, as Damage asks for its header at least.
  if (mSizeBytes == 0) return;
  mData = sAlloc(mSizeBytes);
  if (!mData) return refuse(MakeString("no memory for its %d bytes", mSizeBytes));
  s.Read(mData, mSizeBytes);
  if (s.Fail()) return refuse("its data is cut short");
  if (Is16Bit(mFormat) && s.AddsSwap()) Swap16(mData, mSizeBytes);
  if (mFormat == kFormatDSPADPCM) {
    // The fields' own check has already made sure of the 96 header bytes, so the header is read
    // inside the block; what remains after it is the frames.
    if (const char* why = DspAdpcmHeader(mData).Damage(mSizeBytes - DspAdpcmHeader::kBytes)) return refuse(why);
  }
}

// Picks each field by its byte offset, so struct padding plays no part. At least 0x4A bytes must
// be readable.
DspAdpcmHeader::DspAdpcmHeader(const void* bytes) {
  const auto* h = static_cast<const uint8_t*>(bytes);
  mFormat = Get16(h + 0x0E);
  mLoopStart = Get32(h + 0x10);
  mEndAddr = Get32(h + 0x14);
  mCurAddr = Get32(h + 0x18);
  for (int i = 0; i < 16; i++) mCoefs[i] = int16_t(Get16(h + 0x1C + 2 * i));
  mGain = Get16(h + 0x3C);
  mPredScale = Get16(h + 0x3E);
  mYn1 = int16_t(Get16(h + 0x40));
  mYn2 = int16_t(Get16(h + 0x42));
  mLoopPredScale = Get16(h + 0x44);
  mLoopYn1 = int16_t(Get16(h + 0x46));
  mLoopYn2 = int16_t(Get16(h + 0x48));
}

const char* DspAdpcmHeader::Damage(int dataBytes) const {
  if (mFormat != 0) return MakeString("its DSP-ADPCM header names the format %d", int(mFormat));
  // Two nibbles a byte: 16 bytes of frames hold addresses 0 to 31, so an end of 31 passes and 32
  // is refused. With no frames every end address is refused.
  if (uint64_t(mEndAddr) >= 2 * uint64_t(std::max(dataBytes, 0))) {
    return MakeString("its end address %u lies past its %d bytes of frames", mEndAddr, dataBytes);
  }
  // The end is known to lie inside the data by now, so holding the start and loop addresses to it
  // bounds them too.
  if (mCurAddr > mEndAddr) return MakeString("its start address %u lies past its end %u", mCurAddr, mEndAddr);
  if (mLoopStart > mEndAddr) return MakeString("its loop address %u lies past its end %u", mLoopStart, mEndAddr);
  return nullptr;
}
