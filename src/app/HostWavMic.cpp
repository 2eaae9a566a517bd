// HostWavMic: the file read whole, the microphone plugged in, and each pass's samples into its
// transfers.
#include "app/HostWavMic.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "gameplay/SaytrMic.h"
#include "sdk/usb/UsbHost.h"
#include "sdk/usb/UsbMicDescriptor.h"
#include "util/BufStream.h"
#include "util/MakeString.h"

namespace {
// The driver's transfers: eight packets, each at most its endpoint's 48 samples.
constexpr int kPackets = 8;
constexpr int kPacketSamples = 48;
// Sixteen minutes of 48 kHz: no song is longer, and nothing larger is read.
constexpr std::streamoff kMaxFileBytes = 96 << 20;
// A clock that moved further than this from the samples sent has jumped: the file follows it.
constexpr float kJumpMs = 250;
}  // namespace

HostWavMic::~HostWavMic() {
  if (mDevice) USBHostDetach(mDevice);
}

bool HostWavMic::Open(const char* path, std::string& why) {
  // A host file the person running the program names.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    why = MakeString("%s cannot be opened", path);
    return false;
  }
  std::streamoff size = in.tellg();
  if (size <= 0 || size > kMaxFileBytes) {
    why = MakeString("%s is %s", path, size <= 0 ? "empty" : "longer than any song");
    return false;
  }
  std::vector<char> bytes(static_cast<size_t>(size));
  in.seekg(0);
  in.read(bytes.data(), size);
  BufStream stream(bytes.data(), int(size), true);
  if (!in || !SaytrMic::ReadPlaybackFile(stream, mSamples, mRate)) {
    why = MakeString("%s is not a mono 16-bit PCM WAV file", path);
    return false;
  }
  return true;
}

void HostWavMic::Plug() {
  mMenusFrom = -1;
  if (mDevice) return;
  // Of whatever kind the driver watches for, with the host microphones' volume range.
  USBHostMic mic = USBMicDevice(USBMicLayout(), 0, 0);
  mic.anyIds = true;
  mic.volumeMin = -12 * 256;
  mic.volumeMax = 12 * 256;
  mDevice = USBHostAttach(mic);
}

void HostWavMic::PollMenus(float menusSeconds) {
  if (mMenusFrom < 0) mMenusFrom = menusSeconds;
  Poll((menusSeconds - mMenusFrom) * 1000);
}

int16_t HostWavMic::At(int64_t sample, uint32_t rate) const {
  if (mSamples.empty() || mRate <= 0) return 0;
  if (uint32_t(mRate) == rate) return sample < int64_t(mSamples.size()) ? mSamples[size_t(sample)] : 0;
  // Between the file's two samples about that moment.
  double at = double(sample) * mRate / rate;
  size_t i = size_t(at);
  if (i >= mSamples.size()) return 0;
  double next = i + 1 < mSamples.size() ? mSamples[i + 1] : 0;
  return int16_t(std::lround(mSamples[i] + (next - mSamples[i]) * (at - double(i))));
}

void HostWavMic::Poll(float songMs) {
  mLastPass = 0;
  const uint32_t rate = mDevice ? USBHostSampleRate(mDevice) : 0;
  if (!rate || songMs < 0) {
    USBHostDeliver();
    return;
  }
  const int64_t due = int64_t(std::floor(double(songMs) * rate / 1000));
  // After a jump the pass still carries a pass's samples (a frame's at first), from the new place.
  if (std::fabs(float(due - mSent)) > kJumpMs * float(rate) / 1000) {
    mSent = std::max<int64_t>(0, due - (mPass ? mPass : int(rate / 60)));
  }
  for (int waiting = USBHostPendingIso(mDevice); waiting > 0 && mSent < due; waiting--) {
    const int count = int(std::min<int64_t>(due - mSent, kPackets * kPacketSamples));
    int16_t samples[kPackets * kPacketSamples];
    for (int i = 0; i < count; i++) samples[i] = At(mSent + i, rate);
    uint8_t data[kPackets * kPacketSamples * 2];
    USBHostMicEncode(mDevice, samples, count, data);
    // Spread evenly over the packets.
    USBHostPacket packets[kPackets];
    for (int p = 0, at = 0; p < kPackets; p++) {
      const int n = count * (p + 1) / kPackets - count * p / kPackets;
      packets[p].length = uint16_t(n * 2);
      packets[p].data = data + at * 2;
      packets[p].bytes = uint16_t(n * 2);
      at += n;
    }
    if (!USBHostCompleteIso(mDevice, packets, kPackets)) break;
    mSent += count;
    mLastPass += count;
  }
  if (mLastPass > 0) mPass = mLastPass;
  USBHostDeliver();
}
