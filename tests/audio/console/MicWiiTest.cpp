// The console microphones over the simulated USB host, with the console synth on the pump output:
// plugging and pulling as the UI manager hears of it, the samples of each frame, the device's
// gain, the singer heard through the monitoring voice and that voice kept behind the writer, bad
// packets and vanishing devices; and the synth's microphone operations.
#include "audio/console/MicWii.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "audio/MicClientMapper.h"
#include "audio/SampleTestUtil.h"
#include "audio/console/SynthWii.h"
#include "audio/console/Voice.h"
#include "audio/usbmic/UsbMic.h"
#include "script/Dir.h"
#include "sdk/ai/AI.h"
#include "sdk/os/OS.h"
#include "sdk/usb/UsbHost.h"
#include "support/Messages.h"
#include "support/SimulatedMics.h"

namespace {
constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kMixPerFrame = AI_HOST_RATE / 60;
// What a frame captures at 11025 samples a second, near enough.
constexpr int kPerFrame = 184;
// The device's volume for the driver's 127 and 128 over its range of -22 dB to 0 (1/256 dB).
constexpr int16_t kDeviceVolume127 = -2839;
constexpr int16_t kDeviceVolume128 = -2816;

// The object "ui": what the microphones tell it.
class UiRecorder : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    std::string m = Cvn::MsgSelector(msg).Str();
    for (int i = 2; i < msg->Size(); i++) m += " " + std::to_string(msg->Int(i));
    mGot.push_back(m);
    return DataNode(0);
  }
  std::vector<std::string> mGot;
};

// The simulated host comes before the synth, whose start-up opens the USB library, and outlives it
// to see what the synth's shut-down left open.
struct HostFirst {
  ~HostFirst() {
    EXPECT_EQ(USBHostOpenHandles(), 0);
    EXPECT_EQ(USBHostWaiting(), 0);
  }
  SimulatedMics mMics;
};

class MicWiiTest : public HostFirst, public ConsoleAudioTest {
 protected:
  MicWiiTest() : ConsoleAudioTest("(mics 3)") { mUi.SetName("ui", ObjectDir::sMainDir); }

  SynthWii* Wii() { return static_cast<SynthWii*>(TheSynth); }
  MicWii* Mic(int n) { return static_cast<MicWii*>(TheSynth->GetMic(n)); }
  // A microphone plugged in and its settle time waited.
  int Plug() {
    int device = mMics.Plug();
    mMics.Settle();
    return device;
  }
  void Poll(int frames = 1) {
    for (int i = 0; i < frames; i++) Frame(kFrameMs);
  }
  // Plugged in and polled until microphone n has seen it come and opened it.
  int PlugOpen(int n) {
    int device = Plug();
    for (int i = 0; i < 3 && !Mic(n)->IsConnected(); i++) Poll();
    EXPECT_TRUE(Mic(n)->IsOpen());
    return device;
  }
  // One transfer of the device, the samples spread over its eight packets.
  void Capture(int device, const std::vector<int16_t>& samples) {
    std::vector<SimPacket> packets;
    size_t at = 0;
    for (int p = 0; p < 8; p++) {
      size_t n = (samples.size() - at) / size_t(8 - p);
      std::vector<int16_t> part(samples.begin() + long(at), samples.begin() + long(at + n));
      std::vector<uint8_t> bytes;
      for (int16_t s : part) bytes.push_back(uint8_t(s)), bytes.push_back(uint8_t(uint16_t(s) >> 8));
      packets.push_back({IUSB_ISO_OK, uint16_t(bytes.size()), bytes});
      at += n;
    }
    EXPECT_TRUE(mMics.Complete(device, packets));
  }
  // A frame: what the device captured read, then the frame's mix.
  std::vector<float> FrameWith(int device, const std::vector<int16_t>& samples) {
    if (!samples.empty()) Capture(device, samples);
    Poll();
    return Pump(kMixPerFrame);
  }
  std::vector<int16_t> Delivered(int n) {
    int count = 0;
    int16_t* buf = Mic(n)->GetBuf(count);
    return std::vector<int16_t>(buf, buf + count);
  }
  static std::vector<int16_t> Slice(const std::vector<int16_t>& s, size_t from, size_t n) {
    return std::vector<int16_t>(s.begin() + long(from), s.begin() + long(std::min(from + n, s.size())));
  }
  static float Peak(const std::vector<float>& mix) {
    float peak = 0;
    for (float s : mix) peak = std::max(peak, std::fabs(s));
    return peak;
  }

  UiRecorder mUi;
};

// A microphone plugged in before the synth starts.
struct PluggedFirst : HostFirst {
  PluggedFirst() : mDevice(mMics.Plug()) {}
  int mDevice;
};

class MicWiiPluggedTest : public PluggedFirst, public ConsoleAudioTest {
 protected:
  MicWiiPluggedTest() : ConsoleAudioTest("(mics 3)") { mUi.SetName("ui", ObjectDir::sMainDir); }
  UiRecorder mUi;
};
}  // namespace

TEST_F(MicWiiTest, APluggedMicrophoneIsReportedOpenedAndDeliversEachFramesSamples) {
  int device = Plug();
  Poll();
  // The lookup that ends the settle time still finds no microphone.
  EXPECT_TRUE(mUi.mGot.empty());
  Poll();
  EXPECT_EQ(mUi.mGot, std::vector<std::string>{"microphones_changed 0"});
  MicWii* mic = Mic(0);
  EXPECT_TRUE(mic->IsOpen());
  EXPECT_TRUE(mic->IsRunning());
  EXPECT_EQ(mic->GetType(), 2);
  EXPECT_EQ(USBHostSampleRate(device), 11025u);
  EXPECT_EQ(USBHostVolume(device), kDeviceVolume127) << "no gain set yet: the middle volume";
  EXPECT_FALSE(USBHostMuted(device));
  for (int n : {1, 2}) EXPECT_EQ(Mic(n)->GetType(), 0) << n;

  for (int frame = 0; frame < 4; frame++) {
    EXPECT_TRUE(mMics.CompleteRun(device, 1000 * frame, 23));
    Poll();
    EXPECT_EQ(Delivered(0), SimulatedMics::Sequence(1000 * frame, kPerFrame)) << frame;
    EXPECT_EQ(mic->GetSampleRate(), 11025);
  }
  // Two transfers at once reach the same frame; none, an empty block.
  EXPECT_TRUE(mMics.CompleteRun(device, 0, 23));
  EXPECT_TRUE(mMics.CompleteRun(device, kPerFrame, 23));
  Poll();
  EXPECT_EQ(Delivered(0), SimulatedMics::Sequence(0, 2 * kPerFrame));
  Poll();
  EXPECT_TRUE(Delivered(0).empty());
  EXPECT_EQ(mUi.mGot.size(), 1u) << "reported once";
}

// The synth hears of every plug and pull at its next poll, refreshes the mapper then, and clears
// the flags; a pulled microphone's handle is dropped without closing, and it opens again when a
// microphone comes back.
TEST_F(MicWiiTest, PullingReportsOneAndPluggingAgainReopensWithTheMapperRefreshedEachTime) {
  MicClientMapper* mapper = TheSynth->GetMicClientMapper();
  int device = PlugOpen(0);
  EXPECT_TRUE(TheSynth->DidMicsChange());
  EXPECT_EQ(mapper->GetMicIDForClientID(MicClientID(0)), -1) << "not before the synth's next poll";
  Poll();
  EXPECT_FALSE(TheSynth->DidMicsChange());
  EXPECT_EQ(mapper->GetMicIDForClientID(MicClientID(0)), 0);
  EXPECT_EQ(mapper->GetMicIDForPlayerID(0), 0);
  EXPECT_TRUE(Mic(0)->IsInUse());

  mMics.Pull(device);
  mMics.Deliver();
  Poll();
  EXPECT_EQ(mUi.mGot.back(), "microphones_changed 1");
  EXPECT_FALSE(Mic(0)->IsOpen());
  EXPECT_TRUE(Mic(0)->IsRunning()) << "still wanted: it opens when a microphone comes";
  EXPECT_EQ(Mic(0)->GetType(), 0);
  EXPECT_EQ(Mic(0)->GetMicIndex(), 0) << "no other slot holds a microphone";
  Poll();
  EXPECT_EQ(mapper->GetMicIDForClientID(MicClientID(0)), -1);
  EXPECT_EQ(mapper->GetMicIDForPlayerID(0), -1);
  EXPECT_FALSE(Mic(0)->IsInUse());

  device = PlugOpen(0);
  Poll();
  EXPECT_EQ(mUi.mGot, (std::vector<std::string>{"microphones_changed 0", "microphones_changed 1", "microphones_changed 0"}));
  EXPECT_EQ(mapper->GetMicIDForClientID(MicClientID(0)), 0);
  EXPECT_TRUE(mMics.CompleteRun(device, 5, 23));
  Poll();
  EXPECT_EQ(Delivered(0), SimulatedMics::Sequence(5, kPerFrame));
}

// A device swapped between two polls finds its old slot still going, so it comes back in the
// next one: the first microphone reports the pull, the next one the plug, and the mapper gives the
// vocal part the microphone that has it.
TEST_F(MicWiiTest, ADeviceSwappedBetweenPollsComesBackInTheNextSlotAndTheMapperFollowsIt) {
  MicClientMapper* mapper = TheSynth->GetMicClientMapper();
  int device = PlugOpen(0);
  Poll();
  mMics.Pull(device);
  mMics.Deliver();
  device = Plug();
  Poll();
  EXPECT_EQ(mUi.mGot, (std::vector<std::string>{"microphones_changed 0", "microphones_changed 1", "microphones_changed 0"}));
  EXPECT_FALSE(Mic(0)->IsOpen());
  EXPECT_EQ(Mic(0)->GetMicIndex(), 0) << "slot 1 is microphone 1's";
  ASSERT_TRUE(Mic(1)->IsOpen());
  Poll();
  EXPECT_EQ(mapper->GetMicIDForClientID(MicClientID(0)), 1);
  EXPECT_EQ(mapper->GetMicIDForPlayerID(0), 1);
  EXPECT_TRUE(mMics.CompleteRun(device, 40, 23));
  Poll();
  EXPECT_EQ(Delivered(1), SimulatedMics::Sequence(40, kPerFrame));
  EXPECT_TRUE(Delivered(0).empty());
}

// An open that fails sleeps 16 ms; while the microphone is wanted every poll tries again, the
// plug's own open and the read's retry alike.
TEST_F(MicWiiTest, AFailedOpenIsRetriedWhileTheMicrophoneIsWanted) {
  int device = PlugOpen(0);
  mMics.Pull(device);
  mMics.Deliver();
  Poll();
  device = Plug();
  USBHostFail(USBHostFault::kControlSync, IUSB_ERR_STALL, 2);
  OSTime before = OSGetTime();
  Poll();
  EXPECT_EQ(mUi.mGot.back(), "microphones_changed 0");
  EXPECT_FALSE(Mic(0)->IsOpen());
  EXPECT_EQ(OSTicksToMilliseconds(OSGetTime() - before), int64_t(kFrameMs + 32.0f)) << "two opens failed";
  Poll();
  EXPECT_TRUE(Mic(0)->IsOpen());
  EXPECT_EQ(USBHostSampleRate(device), 11025u);
}

// Stopped and started again at once, as every game's start does: the stream is still closing
// while its transfers are out, so the open fails; it opens once they are back.
TEST_F(MicWiiTest, AMicrophoneStoppedAndStartedAtOnceOpensOnceItsStreamHasClosed) {
  int device = PlugOpen(0);
  Mic(0)->Stop();
  Mic(0)->Start();
  EXPECT_FALSE(Mic(0)->IsOpen());
  Poll();
  EXPECT_FALSE(Mic(0)->IsOpen()) << "the transfers are still out";
  while (USBHostPendingIso(device) > 0) EXPECT_TRUE(mMics.CompleteRun(device, 0, 23));
  Poll();
  EXPECT_TRUE(Mic(0)->IsOpen());
  EXPECT_TRUE(mMics.CompleteRun(device, 500, 23));
  Poll();
  EXPECT_EQ(Delivered(0), SimulatedMics::Sequence(500, kPerFrame));
}

// Each microphone with an empty slot takes the highest slot that holds a microphone no other
// microphone reads, so no two ever read the same slot.
TEST_F(MicWiiTest, AMicrophoneWithoutOneMovesToTheHighestFreeSlotThatHoldsOne) {
  struct Case {
    std::set<int> plugged;  // slots holding a microphone
    int others[2];          // the slots of microphones 1 and 2
    int from;               // microphone 0's slot before it looks
    int to;
  } cases[] = {
      {{0, 1, 2, 3}, {0, 2}, -1, 3},
      {{0, 1, 2}, {0, 2}, 3, 1},
      {{0, 2}, {0, 2}, 1, 1},
      {{0, 1, 3}, {1, 3}, 2, 0},
      {{}, {0, 1}, 2, 2},
  };
  for (const Case& c : cases) {
    std::vector<int> devices;
    for (int slot = 0; slot < 4; slot++) devices.push_back(mMics.Plug());
    mMics.Settle();
    for (int slot = 0; slot < 4; slot++) MicWii::MicConnected(slot);
    for (int slot = 0; slot < 4; slot++) {
      if (!c.plugged.count(slot)) mMics.Pull(devices[size_t(slot)]);
    }
    mMics.Deliver();
    for (int slot = 0; slot < 4; slot++) EXPECT_EQ(MicWii::MicConnected(slot), c.plugged.count(slot) == 1) << slot;
    Mic(1)->SetMicIndex(c.others[0]);
    Mic(2)->SetMicIndex(c.others[1]);
    Mic(0)->SetMicIndex(c.from);
    Mic(0)->SetNextPossibleMicIndex();
    EXPECT_EQ(Mic(0)->GetMicIndex(), c.to) << c.from;
    for (int n : {1, 2}) {
      Mic(n)->SetNextPossibleMicIndex();
      EXPECT_NE(Mic(n)->GetMicIndex(), Mic(0)->GetMicIndex()) << n;
    }
    EXPECT_NE(Mic(1)->GetMicIndex(), Mic(2)->GetMicIndex());
    for (int slot = 0; slot < 4; slot++) {
      if (c.plugged.count(slot)) mMics.Pull(devices[size_t(slot)]);
    }
    mMics.Deliver();
    for (int slot = 0; slot < 4; slot++) MicWii::MicConnected(slot);
  }
}

// The gain reaches the device as round(255 × gain) when it changes while open, and at the open;
// a gain never set opens at the middle volume.
TEST_F(MicWiiTest, TheGainReachesTheDeviceWhenItChangesAndWhenItOpens) {
  Mic(0)->SetGain(0.5f);
  int device = PlugOpen(0);
  EXPECT_EQ(USBHostVolume(device), kDeviceVolume128);
  mMics.Deliver();
  auto volumeRequests = [&] {
    int n = 0;
    for (const USBHostControl& c : USBHostControls(device)) n += c.requestType == 0x21 && c.value == 0x0200;
    return n;
  };
  struct Case {
    float gain;
    int16_t device;
  } cases[] = {{1.0f, 0}, {0.5f, kDeviceVolume128}, {0.0f, int16_t(0x8000)}, {2.0f, 0}, {-1.0f, int16_t(0x8000)}};
  for (const Case& c : cases) {
    Mic(0)->SetGain(c.gain);
    EXPECT_EQ(USBHostVolume(device), c.device) << c.gain;
    EXPECT_EQ(Mic(0)->GetGain(), c.gain);
    mMics.Deliver();
  }
  int sent = volumeRequests();
  Mic(0)->SetGain(-1.0f);
  EXPECT_EQ(volumeRequests(), sent) << "an unchanged gain sends nothing";
  // Closed (once its transfers are back): stored for the next open.
  Mic(0)->Stop();
  EXPECT_FALSE(Mic(0)->IsOpen());
  EXPECT_FALSE(Mic(0)->IsRunning());
  EXPECT_TRUE(mMics.CompleteRun(device, 0, 1));
  EXPECT_TRUE(mMics.CompleteRun(device, 0, 1));
  Mic(0)->SetGain(0.5f);
  EXPECT_EQ(volumeRequests(), sent);
  Mic(0)->Start();
  EXPECT_EQ(USBHostVolume(device), kDeviceVolume128);
  mMics.Deliver();
}

// The monitoring level runs from -12 (silent) to 0 (full); muting silences the voice and
// unmuting gives back the level, each only on a change.
TEST_F(MicWiiTest, TheMonitoringLevelAndMuteReachTheVoice) {
  MicWii* mic = Mic(0);
  struct Case {
    float level;
    float volume;
  } cases[] = {{-12.0f, 0.0f}, {0.0f, 1.0f}, {-6.0f, 0.5f}, {-3.0f, 0.75f}};
  for (const Case& c : cases) {
    mic->SetVolume(c.level);
    EXPECT_FLOAT_EQ(mic->GetVolume(), c.volume) << c.level;
  }
  mic->SetMute(true);
  EXPECT_TRUE(mic->IsMuted());
  mic->StartPlayback();
  EXPECT_FALSE(mic->IsMuted()) << "monitoring starts unmuted";
  const Voice* voice = mic->MonitorVoice();
  ASSERT_NE(voice, nullptr);
  EXPECT_NEAR(voice->GetVolume(), 10.0f * 20.0f * std::log10(0.75f), 0.05f);
  EXPECT_EQ(voice->GetSampleRate(), 11025);
  mic->SetVolume(-6.0f);
  EXPECT_NEAR(voice->GetVolume(), -60.2f, 0.05f);
  mic->SetMute(true);
  EXPECT_LE(voice->GetVolume(), -960.0f);
  mic->SetVolume(0.0f);  // the level is kept while muted; the voice takes it as it is given
  mic->SetMute(true);
  mic->SetMute(false);
  EXPECT_NEAR(voice->GetVolume(), 0.0f, 0.05f);
  mic->StopPlayback();
  EXPECT_EQ(mic->MonitorVoice(), nullptr);
}

// The singer hears what was captured once 2048 bytes are buffered: the tone at its own pitch.
TEST_F(MicWiiTest, TheSingerIsHeardOnceEnoughIsBuffered) {
  int device = PlugOpen(0);
  MicWii* mic = Mic(0);
  mic->StartPlayback();
  const Voice* voice = mic->MonitorVoice();
  ASSERT_NE(voice, nullptr);
  std::vector<int16_t> tone = Sine(441.0, 11025, 400 * kPerFrame, 0.5);
  // Five frames are 1840 bytes.
  for (int f = 0; f < 5; f++) {
    EXPECT_EQ(Peak(FrameWith(device, Slice(tone, size_t(f) * kPerFrame, kPerFrame))), 0.0f) << f;
    EXPECT_FALSE(voice->IsPlaying()) << f;
  }
  FrameWith(device, Slice(tone, 5 * kPerFrame, kPerFrame));
  EXPECT_TRUE(voice->IsPlaying());
  std::vector<float> mix;
  for (int f = 6; f < 66; f++) {
    std::vector<float> m = FrameWith(device, Slice(tone, size_t(f) * kPerFrame, kPerFrame));
    if (f >= 16) mix.insert(mix.end(), m.begin(), m.end());
  }
  std::vector<float> left = Channel(mix, 0);
  EXPECT_NEAR(ToneFrequency(left, AI_HOST_RATE), 441.0, 2.0);
  EXPECT_GT(Rms(left), 0.1);
  EXPECT_NEAR(Rms(left), Rms(Channel(mix, 1)), 0.01) << "in the middle";

  // Muted, then stopped: nothing more is heard.
  mic->SetMute(true);
  FrameWith(device, Slice(tone, 66 * kPerFrame, kPerFrame));
  EXPECT_EQ(Peak(FrameWith(device, Slice(tone, 67 * kPerFrame, kPerFrame))), 0.0f);
  mic->SetMute(false);
  FrameWith(device, Slice(tone, 68 * kPerFrame, kPerFrame));
  EXPECT_GT(Peak(FrameWith(device, Slice(tone, 69 * kPerFrame, kPerFrame))), 0.2f);
  mic->StopPlayback();
  EXPECT_EQ(Peak(FrameWith(device, Slice(tone, 70 * kPerFrame, kPerFrame))), 0.0f);
}

// Each frame the monitoring voice's speed steps the lag towards 1500 bytes: above 1800 it speeds
// up to 1.001, below 1200 it slows to 0.999, and beyond 2100 (or with the reader past the writer)
// it is silent at 1.1 or 0.9 until back in the window; back at the capture rate it settles at
// 1.0 inside the window.
TEST_F(MicWiiTest, TheMonitoringVoiceIsKeptBehindTheWriter) {
  struct Case {
    const char* what;
    int excess;  // samples a frame beyond the capture rate, for the first frames
    int frames;
    float first;  // the first speed other than 1.0
    float out;    // the speed while out of the window; 0 for none
  } cases[] = {
      {"at the capture rate", 0, 0, 1.001f, 0.0f},
      {"the writer ahead", 10, 300, 1.001f, 1.1f},
      {"the writer far ahead", 30, 300, 1.001f, 1.1f},
      {"the writer behind", -10, 300, 0.999f, 0.9f},
  };
  constexpr int kSettle = 2500;
  const std::set<float> kSpeeds = {0.9f, 0.999f, 1.0f, 1.001f, 1.1f};
  for (const Case& c : cases) {
    int device = PlugOpen(0);
    MicWii* mic = Mic(0);
    mic->StartPlayback();
    const Voice* voice = mic->MonitorVoice();
    ASSERT_NE(voice, nullptr);
    std::vector<float> speeds;
    bool wasSilent = false;
    int lastOutOfWindow = -1;
    for (int f = 0; f < c.frames + kSettle; f++) {
      // 183.75 samples a frame is the capture rate.
      int n = (f % 4 == 3 ? 183 : 184) + (f < c.frames ? c.excess : 0);
      std::vector<float> mix = FrameWith(device, std::vector<int16_t>(size_t(n), 4000));
      if (!voice->IsPlaying()) continue;
      float speed = voice->GetSpeed();
      bool silent = voice->GetVolume() <= -960.0f;
      EXPECT_EQ(kSpeeds.count(speed), 1u) << c.what << " " << f << " " << speed;
      EXPECT_EQ(silent, speed == 0.9f || speed == 1.1f) << c.what << " " << f;
      if (silent && wasSilent) { EXPECT_EQ(Peak(mix), 0.0f) << c.what << " " << f; }
      if (silent) lastOutOfWindow = f;
      wasSilent = silent;
      if (speeds.empty() || speeds.back() != speed) speeds.push_back(speed);
    }
    ASSERT_GE(speeds.size(), 2u) << c.what;
    EXPECT_EQ(speeds[0], 1.0f) << c.what;
    EXPECT_EQ(speeds[1], c.first) << c.what;
    if (c.out != 0.0f) {
      EXPECT_NE(std::find(speeds.begin(), speeds.end(), c.out), speeds.end()) << c.what;
      EXPECT_LT(lastOutOfWindow, c.frames + 300) << c.what << ": back in the window once the writer keeps the rate";
    } else {
      EXPECT_EQ(lastOutOfWindow, -1) << c.what;
    }
    EXPECT_EQ(voice->GetSpeed(), 1.0f) << c.what;
    EXPECT_NEAR(voice->GetVolume(), 0.0f, 0.05f) << c.what;
    int w = mic->RingWriteOffset();
    int r = int(static_cast<const uint8_t*>(voice->GetAddr()) - voice->GetBuffer());
    int lag = w >= r ? w - r : w + MicWii::kRingBytes - r;
    EXPECT_GE(lag, 1200) << c.what;
    EXPECT_LE(lag, 1800) << c.what;
    mic->StopPlayback();
    mMics.Pull(device);
    mMics.Deliver();
    Poll(2);
  }
}

// A pulled microphone leaves no voice behind in the monitor: what is heard then is silence.
TEST_F(MicWiiTest, AfterAPullTheMonitorIsSilent) {
  int device = PlugOpen(0);
  MicWii* mic = Mic(0);
  mic->StartPlayback();
  std::vector<int16_t> tone = Sine(441.0, 11025, 60 * kPerFrame, 0.5);
  float heard = 0.0f;
  for (int f = 0; f < 60; f++) heard = std::max(heard, Peak(FrameWith(device, Slice(tone, size_t(f) * kPerFrame, kPerFrame))));
  EXPECT_GT(heard, 0.2f);
  mMics.Pull(device);
  mMics.Deliver();
  FrameWith(device, {});
  EXPECT_FALSE(mic->IsOpen());
  for (int f = 0; f < 600; f++) {
    EXPECT_EQ(Peak(FrameWith(device, {})), 0.0f) << f;
  }
}

// Packets the device marks bad are left out and the rest delivered; a transfer that fails, and a
// device that goes with transfers out and samples waiting, cost nothing but their samples: the
// pulled microphone delivers nothing more and leaves no handle or request behind.
TEST_F(MicWiiTest, BadPacketsAndAVanishingDeviceCostOnlyTheirSamples) {
  int device = PlugOpen(0);
  Mic(0)->StartPlayback();
  const uint8_t statuses[8] = {IUSB_ISO_OK, IUSB_ISO_CRC, IUSB_ISO_DATA_OVERRUN, IUSB_ISO_STALL,
                               IUSB_ISO_DATA_UNDERRUN, IUSB_ISO_NOT_RESPONDING, IUSB_ISO_BUFFER_OVERRUN,
                               IUSB_ISO_NOT_ACCESSED};
  std::vector<SimPacket> packets;
  for (int i = 0; i < 8; i++) packets.push_back({statuses[i], 46, SimulatedMics::Bytes(100 * i, 23)});
  // A packet claiming more than its place holds brings no more than its place.
  packets[0].length = 0x0FFF;
  EXPECT_TRUE(mMics.Complete(device, packets));
  Poll();
  std::vector<int16_t> got = Delivered(0);
  std::vector<int16_t> good = SimulatedMics::Sequence(200, 23);
  std::vector<int16_t> more = SimulatedMics::Sequence(400, 23);
  good.insert(good.end(), more.begin(), more.end());
  ASSERT_GE(got.size(), good.size());
  EXPECT_EQ(std::vector<int16_t>(got.end() - long(good.size()), got.end()), good) << "the good packets after the first";
  EXPECT_LE(got.size(), good.size() + 48) << "the first at most its place";
  EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + 23), SimulatedMics::Sequence(0, 23));

  EXPECT_TRUE(USBHostFailIso(device, IUSB_ERR_NO_DEVICE));
  mMics.Deliver();
  Poll();
  EXPECT_TRUE(Delivered(0).empty());
  EXPECT_TRUE(mMics.CompleteRun(device, 7, 23));
  Poll();
  EXPECT_EQ(Delivered(0), SimulatedMics::Sequence(7, kPerFrame)) << "recording went on";

  // Gone with a transfer out and a block waiting in the driver.
  EXPECT_TRUE(mMics.CompleteRun(device, 300, 23));
  mMics.Pull(device);
  mMics.Deliver();
  Poll();
  EXPECT_EQ(mUi.mGot.back(), "microphones_changed 1");
  EXPECT_TRUE(Delivered(0).empty());
  Poll(3);
  EXPECT_TRUE(Delivered(0).empty()) << "not the last block again";
  EXPECT_EQ(USBHostOpenHandles(), 0) << "the driver let go of the device";
  EXPECT_EQ(Mic(0)->GetMicIndex(), 0);
}

TEST_F(MicWiiTest, TheConsoleSynthAnswersTheMicrophoneOperationsFromItsMicrophones) {
  SynthWii* synth = Wii();
  PlugOpen(0);
  PlugOpen(1);
  for (int n = 0; n < 3; n++) EXPECT_EQ(Mic(n)->GetMicIndex(), n);
  EXPECT_EQ(synth->GetMic(3), nullptr);
  EXPECT_EQ(synth->GetMic(-1), nullptr);
  EXPECT_EQ(synth->GetNumConnectedMics(), 2);
  EXPECT_EQ(Send(synth, {S("num_connected_mics")}).Int(), 2);
  for (int n : {-1, 0, 1, 2, 3}) EXPECT_EQ(synth->IsMicConnected(n), n == 0 || n == 1) << n;
  EXPECT_EQ(Send(synth, {S("did_mics_change")}).Int(), 1);
  EXPECT_EQ(Send(synth, {S("reset_mics_changed")}).Int(), 0);
  EXPECT_FALSE(synth->DidMicsChange());

  synth->SetMicFX(true);
  EXPECT_TRUE(synth->GetMicFX());
  // The level in dB is what the singer hears through the monitor: its ratio, at most full.
  Mic(0)->StartPlayback();
  const Voice* monitor = Mic(0)->MonitorVoice();
  ASSERT_NE(monitor, nullptr);
  struct Level {
    float db, ratio, voiceTenths;
  } levels[] = {{6.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {-6.0206f, 0.5f, -60.2f}, {-20.0f, 0.1f, -200.0f},
                {-96.0f, 0.0f, -960.0f}};
  for (const Level& l : levels) {
    synth->SetMicVolume(l.db);
    EXPECT_NEAR(synth->GetMicVolume(), l.ratio, 1e-4) << l.db;
    if (l.ratio > 0) {
      EXPECT_NEAR(monitor->GetVolume(), l.voiceTenths, 0.1f) << l.db;
    } else {
      EXPECT_LE(monitor->GetVolume(), l.voiceTenths) << l.db;
    }
  }
  Mic(0)->StopPlayback();

  synth->AssignUSBMic(1, 2);
  EXPECT_EQ(Mic(1)->GetPad(), 2);
  synth->AssignUSBMic(0, 2);
  EXPECT_EQ(Mic(0)->GetPad(), 2);
  EXPECT_EQ(Mic(1)->GetPad(), -1) << "one microphone a pad";
  synth->AssignUSBMic(5, 0);
  EXPECT_EQ(Mic(2)->GetPad(), 0) << "no such microphone: nothing changes";

  // Free microphones come in list order; one whose slot is empty looks for a free one.
  synth->ReleaseAllMics();
  synth->CaptureMic(0);
  EXPECT_EQ(synth->GetNextAvailableMicID(), 1);
  synth->CaptureMic(1);
  EXPECT_EQ(synth->GetNextAvailableMicID(), -1);
  PlugOpen(2);
  EXPECT_EQ(synth->GetNextAvailableMicID(), 2);
  synth->ReleaseMic(0);
  EXPECT_EQ(synth->GetNextAvailableMicID(), 0);
  synth->ReleaseAllMics();
  for (int n = 0; n < 3; n++) EXPECT_FALSE(Mic(n)->IsInUse()) << n;
  synth->CaptureMic(7);
  synth->ReleaseMic(-1);

  // Started and stopped by script; monitoring stopped on every microphone at once.
  EXPECT_EQ(Send(synth, {S("stop_mic"), DataNode(1)}).Int(), 0);
  EXPECT_FALSE(Mic(1)->IsRunning());
  for (int n = 0; n < 3; n++) Mic(n)->StartPlayback();
  EXPECT_EQ(Send(synth, {S("stop_playback_all_mics")}).Int(), 0);
  for (int n = 0; n < 3; n++) EXPECT_EQ(Mic(n)->MonitorVoice(), nullptr) << n;
  // Shut down with microphones open and monitored: nothing is left (the host checks).
  Mic(0)->StartPlayback();
}

// Three vocal parts take the microphones in order and two players the first unlocked ones; a
// player whose microphone goes takes the one left over, and gets its preferred one back when it
// returns. The mapper's sinks hear of every refresh.
TEST_F(MicWiiTest, TheMapperGivesMicrophonesToPartsAndPlayersAcrossPlugEvents) {
  MicClientMapper* mapper = TheSynth->GetMicClientMapper();
  UiRecorder sink;
  mapper->AddSink(&sink, Symbol("mic_client_mapping_done"));
  std::vector<int> devices;
  for (int n = 0; n < 3; n++) devices.push_back(PlugOpen(n));
  Poll();
  ASSERT_FALSE(sink.mGot.empty());
  EXPECT_EQ(sink.mGot.back(), "mic_client_mapping_done");
  for (int c = 0; c < 3; c++) EXPECT_EQ(mapper->GetMicIDForClientID(MicClientID(c)), c) << c;
  EXPECT_EQ(mapper->GetMicIDForPlayerID(0), 0);
  EXPECT_EQ(mapper->GetMicIDForPlayerID(1), 1);
  EXPECT_FALSE(mapper->IsMicIDLocked(2));
  for (int n = 0; n < 3; n++) EXPECT_TRUE(Mic(n)->IsInUse()) << n;
  mapper->RememberPreferredMicsForPlayers();
  size_t refreshes = sink.mGot.size();

  mMics.Pull(devices[0]);
  mMics.Deliver();
  Poll(2);
  EXPECT_EQ(sink.mGot.size(), refreshes + 1);
  EXPECT_EQ(mapper->GetMicIDForClientID(MicClientID(0)), -1);
  EXPECT_EQ(mapper->GetMicIDForPlayerID(0), 2);
  EXPECT_EQ(mapper->GetMicIDForPlayerID(1), 1);
  EXPECT_FALSE(Mic(0)->IsInUse());

  devices[0] = PlugOpen(0);
  Poll();
  EXPECT_EQ(sink.mGot.size(), refreshes + 2);
  EXPECT_EQ(mapper->GetMicIDForClientID(MicClientID(0)), 0);
  EXPECT_EQ(mapper->GetMicIDForPlayerID(0), 0) << "its preferred microphone";
  EXPECT_EQ(mapper->GetMicIDForPlayerID(1), 1);
  EXPECT_FALSE(mapper->IsMicIDLocked(2));
  Poll(3);
  EXPECT_EQ(sink.mGot.size(), refreshes + 2) << "no change, no refresh";
  mapper->RemoveSink(&sink);
}

TEST_F(MicWiiPluggedTest, AMicrophonePluggedInBeforeTheStartIsReportedOnceAndOpened) {
  mMics.Settle();
  auto* mic = static_cast<MicWii*>(TheSynth->GetMic(0));
  for (int f = 0; f < 5; f++) Frame(kFrameMs);
  EXPECT_EQ(mUi.mGot, std::vector<std::string>{"microphones_changed 0"});
  EXPECT_TRUE(mic->IsOpen());
  EXPECT_EQ(USBHostSampleRate(mDevice), 11025u);
  EXPECT_TRUE(mMics.CompleteRun(mDevice, 9, 23));
  Frame(kFrameMs);
  int samples = 0;
  int16_t* buf = mic->GetBuf(samples);
  EXPECT_EQ(std::vector<int16_t>(buf, buf + samples), SimulatedMics::Sequence(9, kPerFrame));
}
