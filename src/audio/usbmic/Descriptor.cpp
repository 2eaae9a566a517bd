// Descriptor: the configuration walked descriptor by descriptor. A descriptor's length byte steps
// to the next; one whose length is below 2 or runs past the end ends the walk there, so every byte
// read lies inside the descriptor that holds it. The unit chain is followed for at most as many
// steps as there are descriptors, so a chain that loops fails.
#include "audio/usbmic/Descriptor.h"

namespace usbmic {
namespace {
constexpr uint8_t kConfiguration = 2;
constexpr uint8_t kInterface = 4;
constexpr uint8_t kEndpoint = 5;
constexpr uint8_t kCsInterface = 36;
constexpr uint8_t kAudioClass = 1;
constexpr uint8_t kAudioControl = 1;
constexpr uint8_t kAudioStreaming = 2;
// Class-specific subtypes of the audio-control interface...
constexpr uint8_t kHeader = 1;
constexpr uint8_t kInputTerminal = 2;
constexpr uint8_t kOutputTerminal = 3;
constexpr uint8_t kMixerUnit = 4;
constexpr uint8_t kSelectorUnit = 5;
constexpr uint8_t kFeatureUnit = 6;
constexpr uint8_t kProcessingUnit = 7;
constexpr uint8_t kExtensionUnit = 8;
// ... and of the audio-streaming interface.
constexpr uint8_t kGeneral = 1;
constexpr uint8_t kFormatType = 2;
constexpr uint16_t kUsbStreaming = 0x0101;
constexpr uint16_t kPcm = 0x0001;
constexpr uint8_t kFormatTypeI = 1;

uint32_t LE16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t LE24(const uint8_t* p) { return LE16(p) | uint32_t(p[2]) << 16; }

// The descriptors of [begin, end).
struct Walk {
  const uint8_t* data;
  uint32_t begin;
  uint32_t end;
  // The descriptor at `at` fits: its length is at least 2 and it ends by `end`.
  bool Fits(uint32_t at) const { return at + 2 <= end && data[at] >= 2 && at + data[at] <= end; }
  uint32_t Next(uint32_t at) const { return at + data[at]; }
  uint8_t Length(uint32_t at) const { return data[at]; }
  uint8_t Type(uint32_t at) const { return data[at + 1]; }
  const uint8_t* At(uint32_t at) const { return data + at; }
  int Count() const {
    int n = 0;
    for (uint32_t at = begin; Fits(at); at = Next(at)) n++;
    return n;
  }
};

bool IsAudioInterface(const Walk& w, uint32_t at, uint8_t subclass) {
  const uint8_t* d = w.At(at);
  return w.Type(at) == kInterface && w.Length(at) >= 9 && d[5] == kAudioClass && d[6] == subclass;
}

// The class-specific descriptor of the audio-control interface whose subtypes 2 to 8 carry `id`;
// its offset, or `end` when there is none.
uint32_t FindUnit(const Walk& cs, uint8_t id) {
  for (uint32_t at = cs.begin; cs.Fits(at); at = cs.Next(at)) {
    const uint8_t* d = cs.At(at);
    if (cs.Type(at) == kCsInterface && cs.Length(at) >= 4 && d[2] >= kInputTerminal && d[2] <= kExtensionUnit &&
        d[3] == id) {
      return at;
    }
  }
  return cs.end;
}

// The audio-control interface's class-specific descriptors, from its header on: the output
// terminal feeding USB streaming, the chain of units back to an input terminal, and the feature
// unit's controls on that chain.
bool Library_DecodeACI(const Walk& w, uint32_t after, MicFunction& f) {
  uint32_t header = w.end;
  for (uint32_t at = after; w.Fits(at) && w.Type(at) != kInterface; at = w.Next(at)) {
    if (w.Type(at) == kCsInterface && w.Length(at) >= 7 && w.At(at)[2] == kHeader) {
      header = at;
      break;
    }
  }
  if (header == w.end) return false;
  uint32_t total = LE16(w.At(header) + 5);
  Walk cs{w.data, header, header + total < w.end ? header + total : w.end};

  uint32_t output = cs.end;
  for (uint32_t at = cs.begin; cs.Fits(at); at = cs.Next(at)) {
    const uint8_t* d = cs.At(at);
    if (cs.Type(at) == kCsInterface && cs.Length(at) >= 9 && d[2] == kOutputTerminal && LE16(d + 4) == kUsbStreaming) {
      output = at;
      break;
    }
  }
  if (output == cs.end) return false;
  f.terminal = cs.At(output)[3];

  uint32_t feature = cs.end;
  uint8_t source = cs.At(output)[7];
  bool reached = false;
  for (int steps = cs.Count(); steps > 0 && !reached; steps--) {
    uint32_t at = FindUnit(cs, source);
    if (at == cs.end) return false;
    const uint8_t* d = cs.At(at);
    uint8_t length = cs.Length(at);
    switch (d[2]) {
      case kInputTerminal:
        reached = true;
        break;
      case kMixerUnit:
      case kSelectorUnit:
        if (length < 6) return false;
        source = d[5];
        break;
      case kFeatureUnit:
        if (length < 6) return false;
        if (feature == cs.end) feature = at;
        source = d[4];
        break;
      case kProcessingUnit:
      case kExtensionUnit:
        if (length < 8) return false;
        source = d[7];
        break;
      default:
        return false;
    }
  }
  if (!reached) return false;

  f.featureUnit = 0;
  f.volumeChannel = kNoControl;
  f.muteChannel = kNoControl;
  if (feature != cs.end) {
    const uint8_t* d = cs.At(feature);
    uint8_t length = cs.Length(feature);
    f.featureUnit = d[3];
    uint8_t size = d[5];
    uint8_t master = length > 6 ? d[6] : 0;
    if (master & 2) f.volumeChannel = 0;
    if (master & 1) f.muteChannel = 0;
    if (size > 0 && 6u + size < length) {
      uint8_t channel1 = d[6 + size];
      if (channel1 & 2) f.volumeChannel = 1;
      if (channel1 & 1) f.muteChannel = 1;
    }
  }
  return true;
}

// Whether a type-I format descriptor lists (or spans) every rate the driver offers.
bool TakesEveryRate(const uint8_t* d, uint8_t length) {
  uint8_t count = d[7];
  if (count == 0) {
    // A continuous range: taken when it spans them all.
    if (length < 14) return false;
    return LE24(d + 8) <= kRateList[0] && LE24(d + 11) >= kRateList[kRates - 1];
  }
  if (8u + 3u * count > length) return false;
  for (uint32_t rate : kRateList) {
    bool listed = false;
    for (int i = 0; i < count && !listed; i++) listed = LE24(d + 8 + 3 * i) == rate;
    if (!listed) return false;
  }
  return true;
}

// One audio-streaming setting, its descriptors up to the next interface.
bool Library_DecodeASI(const Walk& w, uint32_t interface, uint8_t terminal, MicFunction& f) {
  bool general = false;
  bool format = false;
  bool endpoint = false;
  for (uint32_t at = w.Next(interface); w.Fits(at) && w.Type(at) != kInterface; at = w.Next(at)) {
    const uint8_t* d = w.At(at);
    uint8_t length = w.Length(at);
    if (w.Type(at) == kCsInterface && length >= 3 && d[2] == kGeneral && !general) {
      if (length < 7 || d[3] != terminal || LE16(d + 5) != kPcm) return false;
      general = true;
    } else if (w.Type(at) == kCsInterface && length >= 3 && d[2] == kFormatType && !format) {
      if (length < 8 || d[3] != kFormatTypeI || d[4] != 1 || d[5] != 2 || d[6] != 16) return false;
      if (!TakesEveryRate(d, length)) return false;
      format = true;
    } else if (w.Type(at) == kEndpoint && length >= 7 && !endpoint && (d[3] & 3) == 1 && (d[2] & 0x80)) {
      // The size field proper: the bits above it ask for more transactions a frame, which an
      // isochronous endpoint on this bus never gets.
      f.maxPacket = uint16_t(LE16(d + 4) & 0x7FF);
      f.endpoint = d[2];
      endpoint = f.maxPacket != 0;
      if (!endpoint) return false;
    }
  }
  if (!general || !format || !endpoint) return false;
  f.streamingInterface = w.At(interface)[2];
  f.alternateSetting = w.At(interface)[3];
  return true;
}
}  // namespace

bool Library_AnalyzeDescriptor(const uint8_t* data, uint32_t length, MicFunction& out) {
  if (!data || length < 9 || data[1] != kConfiguration) return false;
  uint32_t total = LE16(data + 2);
  Walk w{data, 0, total < length ? total : length};
  MicFunction f;
  bool control = false;
  for (uint32_t at = w.begin; w.Fits(at); at = w.Next(at)) {
    if (IsAudioInterface(w, at, kAudioControl)) {
      f.controlInterface = w.At(at)[2];
      if (!Library_DecodeACI(w, w.Next(at), f)) return false;
      control = true;
    } else if (control && IsAudioInterface(w, at, kAudioStreaming) && Library_DecodeASI(w, at, f.terminal, f)) {
      out = f;
      return true;
    }
  }
  return false;
}

}  // namespace usbmic
