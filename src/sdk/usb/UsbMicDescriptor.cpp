// UsbMicDescriptor: the descriptors appended in order; the lengths and totals are filled in last.
#include "sdk/usb/UsbMicDescriptor.h"

#include <cstddef>
#include <initializer_list>

namespace {
// Builds the whole configuration descriptor as one byte vector, appending descriptors in the order
// a host parses them. Writer leaves a zero where each length goes and fills it in once the
// descriptor is complete; the two 16-bit totals are patched the same way, so optional units and
// the rate list need no sizes worked out beforehand. USBMicDevice wraps the result with the
// numbers taken from the same layout.
constexpr uint8_t kConfiguration = 2;
constexpr uint8_t kInterface = 4;
constexpr uint8_t kEndpoint = 5;
constexpr uint8_t kCsInterface = 36;
constexpr uint8_t kCsEndpoint = 37;
constexpr uint8_t kAudio = 1;
constexpr uint8_t kControl = 1;
constexpr uint8_t kStreaming = 2;

class Writer {
 public:
  // One descriptor: its length byte first.
  size_t Begin() {
    size_t at = mOut.size();
    mOut.push_back(0);
    return at;
  }
  // The length counts its own byte: Interface appends 8 bytes after the placeholder, so 9 is
  // stored. It is one byte wide, so a descriptor must stay within 255 bytes.
  void End(size_t at) { mOut[at] = uint8_t(mOut.size() - at); }
  void Bytes(std::initializer_list<uint8_t> bytes) { mOut.insert(mOut.end(), bytes); }
  void Byte(uint8_t b) { mOut.push_back(b); }
  void Word(uint16_t w) { Bytes({uint8_t(w), uint8_t(w >> 8)}); }
  // Sample rates take three bytes, low byte first: 48000 (0x00BB80) becomes 80 BB 00.
  void Rate(uint32_t r) { Bytes({uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16)}); }
  void PatchWord(size_t at, uint16_t w) {
    mOut[at] = uint8_t(w);
    mOut[at + 1] = uint8_t(w >> 8);
  }
  size_t Size() const { return mOut.size(); }
  std::vector<uint8_t> Take() { return std::move(mOut); }

 private:
  std::vector<uint8_t> mOut;
};

void Interface(Writer& w, uint8_t number, uint8_t alt, uint8_t endpoints, uint8_t subclass) {
  size_t at = w.Begin();
  w.Bytes({kInterface, number, alt, endpoints, kAudio, subclass, 0, 0});
  w.End(at);
}
}  // namespace

std::vector<uint8_t> USBMicConfiguration(const USBMicLayout& l) {
  Writer w;
  size_t config = w.Begin();
  w.Bytes({kConfiguration, 0, 0, 2, 1, 0, 0x80, 50});
  w.End(config);

  Interface(w, l.controlInterface, 0, 0, kControl);
  size_t header = w.Begin();
  w.Bytes({kCsInterface, 1});
  w.Word(0x0100);
  size_t headerTotal = w.Size();
  w.Word(0);
  w.Bytes({1, l.streamingInterface});
  w.End(header);
  size_t input = w.Begin();
  w.Bytes({kCsInterface, 2, l.inputTerminal});
  w.Word(0x0201);  // a microphone
  w.Bytes({0, l.channels, 0, 0, 0, 0});
  w.End(input);
  // Follows the signal path: each unit present takes the previous ID as its input and becomes the
  // source for the next, so the output terminal links correctly whichever units are left out.
  uint8_t source = l.inputTerminal;
  if (l.featureUnit) {
    size_t feature = w.Begin();
    w.Bytes({kCsInterface, 6, l.featureUnit, source, 1, l.masterControls, l.channel1Controls, 0});
    w.End(feature);
    source = l.featureUnit;
  }
  if (l.selectorUnit) {
    size_t selector = w.Begin();
    w.Bytes({kCsInterface, 5, l.selectorUnit, 1, source, 0});
    w.End(selector);
    source = l.selectorUnit;
  }
  size_t output = w.Begin();
  w.Bytes({kCsInterface, 3, l.outputTerminal});
  w.Word(0x0101);  // USB streaming
  w.Bytes({0, source, 0});
  w.End(output);
  // Counts from the header through the output terminal, without the interface descriptor before
  // it. The default layout gives 9 + 12 + 9 + 9 = 39.
  w.PatchWord(headerTotal, uint16_t(w.Size() - header));

  Interface(w, l.streamingInterface, 0, 0, kStreaming);
  Interface(w, l.streamingInterface, l.streamingAlt, 1, kStreaming);
  size_t general = w.Begin();
  w.Bytes({kCsInterface, 1, l.outputTerminal, 1});
  w.Word(l.formatTag);
  w.End(general);
  size_t format = w.Begin();
  w.Bytes({kCsInterface, 2, 1, l.channels, l.subframe, l.bits, uint8_t(l.rates.size())});
  // A count byte of 0 announces a continuous range, so exactly two rates, low then high, must
  // follow it.
  if (l.rates.empty()) {
    w.Rate(l.rateLow);
    w.Rate(l.rateHigh);
  }
  for (uint32_t r : l.rates) w.Rate(r);
  w.End(format);
  size_t endpoint = w.Begin();
  w.Bytes({kEndpoint, l.endpoint, l.endpointAttributes});
  w.Word(l.maxPacket);
  w.Bytes({1, 0, 0});
  w.End(endpoint);
  size_t csEndpoint = w.Begin();
  w.Bytes({kCsEndpoint, 1, 0x01, 0, 0, 0});
  w.End(csEndpoint);

  // The total sits after the length and type bytes, and must be patched last, before Take moves
  // the buffer out. The default layout totals 121 bytes.
  w.PatchWord(config + 2, uint16_t(w.Size()));
  return w.Take();
}

USBHostMic USBMicDevice(const USBMicLayout& layout, uint16_t vendor, uint16_t product) {
  USBHostMic mic;
  mic.vendor = vendor;
  mic.product = product;
  mic.configuration = USBMicConfiguration(layout);
  mic.controlInterface = layout.controlInterface;
  mic.featureUnit = layout.featureUnit;
  mic.endpoint = layout.endpoint;
  return mic;
}
