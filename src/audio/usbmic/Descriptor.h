// Descriptor: what the driver needs of a microphone's configuration descriptor: its audio-control
// interface with the unit chain feeding USB streaming (and the feature unit's volume and mute
// controls on it), and the first audio-streaming setting that carries 16-bit mono PCM at every
// rate the driver offers, with its isochronous IN endpoint. The bytes come from the device and
// are trusted in nothing.
#pragma once

#include <cstdint>

namespace usbmic {

constexpr uint8_t kNoControl = 255;

struct MicFunction {
  uint8_t controlInterface = 0;
  uint8_t featureUnit = 0;  // 0: none
  uint8_t volumeChannel = kNoControl;
  uint8_t muteChannel = kNoControl;
  uint8_t terminal = 0;  // the output terminal that feeds USB streaming
  uint16_t maxPacket = 0;
  uint8_t endpoint = 0;
  uint8_t streamingInterface = 0;
  uint8_t alternateSetting = 0;
};

// The rates every accepted device must take.
constexpr int kRates = 5;
constexpr uint32_t kRateList[kRates] = {8000, 11025, 22050, 44100, 48000};

// Walks `length` bytes (cut further to the configuration's own total length); false when the
// device offers no usable microphone function.
bool Library_AnalyzeDescriptor(const uint8_t* data, uint32_t length, MicFunction& out);

}  // namespace usbmic
