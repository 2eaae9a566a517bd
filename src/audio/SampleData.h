// SampleData: one block of sample memory with its count, rate and format, as a sample holds it
// and as platform-converted sample files store it; and the DSP-ADPCM header that begins the
// console's compressed form.
#pragma once

#include <cstdint>

class BinStream;
class FilePath;

class SampleData {
 public:
  enum Format {
    kFormatPCM = 0,        // 16-bit, the size counted on every platform but "ps2"
    kFormatPCM16 = 1,      // 16-bit PCM the console voices play
    kFormatPS2ADPCM = 2,   // 16 bytes per 28 samples, the size counted on "ps2"
    kFormat3 = 3,          // forms of other platforms, sized only
    kFormat4 = 4,
    kFormat5 = 5,
    kFormatDSPADPCM = 6,   // the console's DSP-ADPCM, its 96-byte header first
  };
  typedef void* AllocFunc(int bytes);
  typedef void FreeFunc(void* data);

  // Bounds on what a stored sample may claim: a larger size or a rate outside these is damage.
  static constexpr int kMaxBytes = 32 << 20;
  static constexpr int kMinRate = 1000;
  static constexpr int kMaxRate = 192000;

  SampleData() {}
  ~SampleData() { Reset(); }
  SampleData(const SampleData&) = delete;
  SampleData& operator=(const SampleData&) = delete;

  // Revision 13: format, count, rate, byte size, whether data follows, then the data. 16-bit
  // samples are stored in the stream's byte order and held in the host's.
  void Save(BinStream& s) const;
  // Resets, then reads either form (the fields, or the old cached form whose first word is its
  // rate). A sample whose header is damaged, whose rate is impossible, whose data is cut short or
  // does not hold its samples is refused with a notice naming the file, and stays empty.
  void Load(BinStream& s, const FilePath& file);
  // Frees the data and zeroes every field.
  void Reset();
  // The bytes the sample count needs in a format.
  int SizeAs(Format format) const;

  static void SetAllocator(AllocFunc* alloc, FreeFunc* free);

  int mNumSamples = 0;
  int mSampleRate = 0;
  int mSizeBytes = 0;
  Format mFormat = kFormatPCM;
  void* mData = nullptr;

 private:
  // Null when the fields and data hold together, else why not.
  const char* Damage() const;

  static AllocFunc* sAlloc;
  static FreeFunc* sFree;
};

// The console's DSP-ADPCM header: 96 big-endian bytes before the encoded frames, whose addresses
// count 4-bit nibbles from the first frame.
struct DspAdpcmHeader {
  static constexpr int kBytes = 0x60;

  // Reads the fields from the header's bytes.
  explicit DspAdpcmHeader(const void* bytes);
  // Null when the addresses lie within `dataBytes` of frames and the format is DSP-ADPCM, else
  // why not.
  const char* Damage(int dataBytes) const;

  uint16_t mFormat;
  uint32_t mLoopStart;
  uint32_t mEndAddr;
  uint32_t mCurAddr;
  int16_t mCoefs[16];
  uint16_t mGain;
  uint16_t mPredScale;
  int16_t mYn1;
  int16_t mYn2;
  uint16_t mLoopPredScale;
  int16_t mLoopYn1;
  int16_t mLoopYn2;
};
