// The microphone's configuration descriptor: which devices are taken and what is learnt of them,
// and descriptors that lie about their lengths, totals and unit chains.
#include "audio/usbmic/Descriptor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sdk/usb/UsbMicDescriptor.h"

using namespace usbmic;

namespace {
typedef std::vector<uint8_t> Bytes;

// The offset of the first descriptor of this type (and class-specific subtype, when not 0).
size_t Find(const Bytes& d, uint8_t type, uint8_t subtype = 0, int nth = 0) {
  for (size_t at = 0; at + 2 <= d.size() && d[at] >= 2; at += d[at]) {
    if (d[at + 1] == type && (subtype == 0 || d[at + 2] == subtype) && nth-- == 0) return at;
  }
  ADD_FAILURE() << "no descriptor " << int(type) << "/" << int(subtype);
  return 0;
}

bool Analyze(const Bytes& d, MicFunction& f) { return Library_AnalyzeDescriptor(d.data(), uint32_t(d.size()), f); }
}  // namespace

TEST(UsbMicDescriptor, AClassCompliantMicrophoneGivesItsInterfacesUnitsAndEndpoint) {
  USBMicLayout l;
  l.controlInterface = 2;
  l.streamingInterface = 3;
  l.streamingAlt = 4;
  l.featureUnit = 9;
  l.outputTerminal = 7;
  l.endpoint = 0x83;
  l.maxPacket = 48;
  MicFunction f;
  ASSERT_TRUE(Analyze(USBMicConfiguration(l), f));
  EXPECT_EQ(f.controlInterface, 2);
  EXPECT_EQ(f.featureUnit, 9);
  EXPECT_EQ(f.volumeChannel, 0);
  EXPECT_EQ(f.muteChannel, 0);
  EXPECT_EQ(f.terminal, 7);
  EXPECT_EQ(f.endpoint, 0x83);
  EXPECT_EQ(f.maxPacket, 48);
  EXPECT_EQ(f.streamingInterface, 3);
  EXPECT_EQ(f.alternateSetting, 4);
}

// Volume and mute come from the feature unit's master controls, or move to channel 1 when that
// channel has them; no feature unit on the chain means neither.
TEST(UsbMicDescriptor, VolumeAndMuteFollowTheFeatureUnitsControls) {
  struct Case {
    uint8_t featureUnit;
    uint8_t master;
    uint8_t channel1;
    uint8_t volume;
    uint8_t mute;
  } cases[] = {
      {2, 0x03, 0x00, 0, 0},
      {2, 0x02, 0x00, 0, kNoControl},
      {2, 0x01, 0x00, kNoControl, 0},
      {2, 0x00, 0x03, 1, 1},
      {2, 0x03, 0x02, 1, 0},
      {2, 0x00, 0x00, kNoControl, kNoControl},
      {0, 0x03, 0x03, kNoControl, kNoControl},
  };
  for (const Case& c : cases) {
    USBMicLayout l;
    l.featureUnit = c.featureUnit;
    l.masterControls = c.master;
    l.channel1Controls = c.channel1;
    MicFunction f;
    ASSERT_TRUE(Analyze(USBMicConfiguration(l), f));
    EXPECT_EQ(f.featureUnit, c.featureUnit);
    EXPECT_EQ(f.volumeChannel, c.volume) << int(c.master) << "/" << int(c.channel1);
    EXPECT_EQ(f.muteChannel, c.mute) << int(c.master) << "/" << int(c.channel1);
  }
}

TEST(UsbMicDescriptor, OnlyMonoSixteenBitPcmAtEveryOfferedRateOnAnIsochronousInEndpointIsTaken) {
  struct Case {
    const char* what;
    std::function<void(USBMicLayout&)> change;
    bool taken;
  } cases[] = {
      {"as built", [](USBMicLayout&) {}, true},
      {"extra rates", [](USBMicLayout& l) { l.rates = {96000, 48000, 44100, 32000, 22050, 16000, 11025, 8000}; }, true},
      {"only 44100 and 48000", [](USBMicLayout& l) { l.rates = {44100, 48000}; }, false},
      {"no 11025", [](USBMicLayout& l) { l.rates = {8000, 22050, 44100, 48000}; }, false},
      {"a range over all", [](USBMicLayout& l) { l.rates.clear(); }, true},
      {"a range short of 48000", [](USBMicLayout& l) { l.rates.clear(), l.rateHigh = 44100; }, false},
      {"stereo", [](USBMicLayout& l) { l.channels = 2; }, false},
      {"24-bit", [](USBMicLayout& l) { l.bits = 24, l.subframe = 3; }, false},
      {"not PCM", [](USBMicLayout& l) { l.formatTag = 2; }, false},
      {"an OUT endpoint", [](USBMicLayout& l) { l.endpoint = 0x01; }, false},
      {"a bulk endpoint", [](USBMicLayout& l) { l.endpointAttributes = 0x02; }, false},
      {"a zero packet size", [](USBMicLayout& l) { l.maxPacket = 0; }, false},
      {"a selector on the chain", [](USBMicLayout& l) { l.selectorUnit = 5; }, true},
      {"no feature unit", [](USBMicLayout& l) { l.featureUnit = 0; }, true},
  };
  for (const Case& c : cases) {
    USBMicLayout l;
    c.change(l);
    MicFunction f;
    EXPECT_EQ(Analyze(USBMicConfiguration(l), f), c.taken) << c.what;
  }
}

// The packet size is the size field alone; the bits above it are not bytes.
TEST(UsbMicDescriptor, ThePacketSizeIsItsSizeField) {
  USBMicLayout l;
  l.maxPacket = 0x1800 | 200;
  MicFunction f;
  ASSERT_TRUE(Analyze(USBMicConfiguration(l), f));
  EXPECT_EQ(f.maxPacket, 200);
}

// The streaming setting must link to the terminal the control interface feeds, and the first
// setting that passes is the one taken.
TEST(UsbMicDescriptor, TheStreamingSettingMustLinkToTheStreamingTerminal) {
  Bytes d = USBMicConfiguration(USBMicLayout());
  MicFunction f;
  Bytes wrongLink = d;
  wrongLink[Find(d, 36, 1, 1) + 3] = 99;  // the second subtype-1 descriptor: the general one
  EXPECT_FALSE(Analyze(wrongLink, f));

  // A second, different setting after a good one is not looked at.
  USBMicLayout other;
  other.streamingAlt = 2;
  other.endpoint = 0x82;
  Bytes second = USBMicConfiguration(other);
  size_t from = Find(second, 4, 0, 2);  // its alternate setting 2
  Bytes both = d;
  both.insert(both.end(), second.begin() + long(from), second.end());
  both[2] = uint8_t(both.size());
  both[3] = uint8_t(both.size() >> 8);
  ASSERT_TRUE(Analyze(both, f));
  EXPECT_EQ(f.alternateSetting, 1);
  EXPECT_EQ(f.endpoint, 0x81);
}

TEST(UsbMicDescriptor, DescriptorsThatLieAreRefusedWithinTheirBytes) {
  const Bytes good = USBMicConfiguration(USBMicLayout());
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
  } cases[] = {
      {"a zero length byte", [](Bytes& d) { d[Find(d, 36, 6)] = 0; }},
      {"a length byte of 1", [](Bytes& d) { d[Find(d, 36, 2)] = 1; }},
      {"a length past the end", [](Bytes& d) { d[Find(d, 5)] = 200; }},
      {"a total cut before streaming", [](Bytes& d) { d[2] = uint8_t(Find(d, 4, 0, 1)), d[3] = 0; }},
      {"a total of 0", [](Bytes& d) { d[2] = 0, d[3] = 0; }},
      {"not a configuration", [](Bytes& d) { d[1] = 1; }},
      {"a unit chain that loops", [](Bytes& d) { d[Find(d, 36, 6) + 4] = d[Find(d, 36, 6) + 3]; }},
      {"a chain to a missing unit", [](Bytes& d) { d[Find(d, 36, 3) + 7] = 42; }},
      {"a chain into an output terminal", [](Bytes& d) { d[Find(d, 36, 6) + 4] = d[Find(d, 36, 3) + 3]; }},
      {"a cut feature unit", [](Bytes& d) { d[Find(d, 36, 6)] = 5; }},
      {"no streaming terminal", [](Bytes& d) { d[Find(d, 36, 3) + 4] = 0x01, d[Find(d, 36, 3) + 5] = 0x03; }},
      {"a class header total short of its units", [](Bytes& d) { d[Find(d, 36, 1) + 5] = 9, d[Find(d, 36, 1) + 6] = 0; }},
      {"a class header total of 0", [](Bytes& d) { d[Find(d, 36, 1) + 5] = 0, d[Find(d, 36, 1) + 6] = 0; }},
      {"more rates than bytes", [](Bytes& d) { d[Find(d, 36, 2, 1) + 7] = 60; }},
  };
  for (const Case& c : cases) {
    Bytes d = good;
    c.change(d);
    MicFunction f;
    EXPECT_FALSE(Analyze(d, f)) << c.what;
    // The same bytes cut anywhere are read within what is there.
    for (size_t n = 0; n < d.size(); n += 7) {
      Bytes cut(d.begin(), d.begin() + long(n));
      Analyze(cut, f);
    }
  }
}
