// UsbMicDescriptor: the configuration descriptor of a class-compliant microphone, written from a
// few choices: an audio-control interface (input terminal, optional feature and selector units,
// an output terminal to USB streaming) and an audio-streaming interface with a zero-bandwidth
// setting and one setting carrying a PCM format and an isochronous IN endpoint. The capture
// devices present it; tests start from it and vary it.
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/usb/UsbHost.h"

struct USBMicLayout {
  uint8_t controlInterface = 0;
  uint8_t streamingInterface = 1;
  uint8_t streamingAlt = 1;
  uint8_t inputTerminal = 1;
  uint8_t featureUnit = 2;  // 0: none
  uint8_t selectorUnit = 0;  // 0: none; else between the feature unit and the output terminal
  uint8_t outputTerminal = 3;
  uint8_t masterControls = 0x03;    // bit 0 mute, bit 1 volume
  uint8_t channel1Controls = 0x00;
  uint16_t formatTag = 0x0001;  // PCM
  uint8_t channels = 1;
  uint8_t subframe = 2;
  uint8_t bits = 16;
  std::vector<uint32_t> rates = {8000, 11025, 22050, 44100, 48000};  // empty: the range below
  uint32_t rateLow = 8000;
  uint32_t rateHigh = 48000;
  uint8_t endpoint = 0x81;
  uint8_t endpointAttributes = 0x05;  // isochronous, asynchronous
  uint16_t maxPacket = 96;            // 1 ms of 48 kHz mono 16-bit
};

std::vector<uint8_t> USBMicConfiguration(const USBMicLayout& layout);
// A microphone with this layout's descriptor, answering class requests on its numbers.
USBHostMic USBMicDevice(const USBMicLayout& layout, uint16_t vendor, uint16_t product);
