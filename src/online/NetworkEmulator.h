// NetworkEmulator: a test aid that degrades this console's session traffic through the kit's
// two emulation devices (input and output): limited bandwidth, added latency and jitter, loss.
// Values are the devices' units (bytes a second, milliseconds) except the drop values, which are
// whole percentages. The object "emulator" of the main directory.
#pragma once

#include "script/Object.h"

namespace netkit {
class EmulationDevice;
}

class NetworkEmulator : public virtual Cvn::Object {
  OBJ_CLASS(NetworkEmulator)
  // Reads the four pairs of "net" "emulator" and stays disabled.
  NetworkEmulator();
  ~NetworkEmulator() override;

  // Activates the devices when they are not, then applies every stored value.
  void Enable();
  // Unlimited, undelayed and lossless devices; the stored values are kept.
  void Disable();
  // Each stores its pair and, while enabled, applies it at once.
  void SetBandwidth(int in, int out);
  void SetJitter(int in, int out);
  void SetLatency(int in, int out);
  void SetPacketDropProbability(int in, int out);
  bool Enabled() const { return mEnabled; }

 private:
  void Apply();

  int mBandwidthIn = -1, mBandwidthOut = -1;
  int mJitterIn = 0, mJitterOut = 0;
  int mLatencyIn = 0, mLatencyOut = 0;
  int mDropIn = 0, mDropOut = 0;
  bool mEnabled = false;
};
