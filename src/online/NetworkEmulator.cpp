// NetworkEmulator: the configuration's pairs and the devices of this console's station.
#include "online/NetworkEmulator.h"

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "sdk/netkit/NetKit.h"

namespace {

// Both devices of this console's station; null before it exists.
netkit::Kit* Station() { return netkit::Kit::GetDefault(); }

// An entry is the key, the inward value and the outward value, hence three elements. A malformed
// one leaves both references untouched, so the members keep their earlier values.
void ReadPair(DataArray* cfg, const char* key, int& in, int& out) {
  DataArray* pair = cfg ? cfg->FindArray(key, false) : nullptr;
  if (!pair || pair->Size() < 3 || pair->Type(1) != kDataInt || pair->Type(2) != kDataInt) {
    TheDebug.Notify(kNoticeNet, "the configuration's net emulator %s is missing or not two integers", key);
    return;
  }
  in = pair->LiteralInt(1);
  out = pair->LiteralInt(2);
}

}  // namespace

// The values are only stored here. The emulator is made before the messenger creates the kit, so
// there is no station to set yet.
NetworkEmulator::NetworkEmulator() {
  DataArray* cfg = RequiredSystemConfig("net", "emulator");
  ReadPair(cfg, "bandwidth", mBandwidthIn, mBandwidthOut);
  ReadPair(cfg, "jitter", mJitterIn, mJitterOut);
  ReadPair(cfg, "latency", mLatencyIn, mLatencyOut);
  ReadPair(cfg, "dropprob", mDropIn, mDropOut);
}

NetworkEmulator::~NetworkEmulator() {}

// Writes all eight values each time, whichever one changed. Without a station it does nothing, and
// the members keep the values for a later call.
void NetworkEmulator::Apply() {
  netkit::Kit* kit = Station();
  if (!kit) return;
  netkit::EmulationDevice& in = kit->GetInputEmulationDevice();
  netkit::EmulationDevice& out = kit->GetOutputEmulationDevice();
  // -1 passes as all ones: no limit.
  in.SetBandwidth(uint32_t(mBandwidthIn));
  out.SetBandwidth(uint32_t(mBandwidthOut));
  in.SetJitter(uint32_t(mJitterIn));
  out.SetJitter(uint32_t(mJitterOut));
  in.SetLatency(uint32_t(mLatencyIn));
  out.SetLatency(uint32_t(mLatencyOut));
  // The configuration counts in percent and the device in fractions: 25 becomes 0.25. Dividing by
  // 100 as an integer would turn it into 0.
  in.SetDropProbability(float(mDropIn / 100.0));
  out.SetDropProbability(float(mDropOut / 100.0));
}

void NetworkEmulator::Enable() {
  mEnabled = true;
  netkit::Kit* kit = Station();
  // The input device answers for both, since the two are activated together here.
  if (kit && !kit->GetInputEmulationDevice().IsActive()) {
    kit->GetInputEmulationDevice().Activate();
    kit->GetOutputEmulationDevice().Activate();
  }
  Apply();
}

// The devices stay active but are set to have no effect. The members are not touched, so the next
// Enable brings the same settings back.
void NetworkEmulator::Disable() {
  mEnabled = false;
  netkit::Kit* kit = Station();
  if (!kit) return;
  for (netkit::EmulationDevice* dev : {&kit->GetInputEmulationDevice(), &kit->GetOutputEmulationDevice()}) {
    dev->SetBandwidth(netkit::EmulationDevice::kNoLimit);
    dev->SetJitter(0);
    dev->SetLatency(0);
    dev->SetDropProbability(0);
  }
}

void NetworkEmulator::SetBandwidth(int in, int out) {
  mBandwidthIn = in;
  mBandwidthOut = out;
  // While disabled, a new pair is only remembered and takes effect at the next Enable; the other
  // setters follow the same rule.
  if (mEnabled) Apply();
}

void NetworkEmulator::SetJitter(int in, int out) {
  mJitterIn = in;
  mJitterOut = out;
  if (mEnabled) Apply();
}

void NetworkEmulator::SetLatency(int in, int out) {
  mLatencyIn = in;
  mLatencyOut = out;
  if (mEnabled) Apply();
}

void NetworkEmulator::SetPacketDropProbability(int in, int out) {
  mDropIn = in;
  mDropOut = out;
  if (mEnabled) Apply();
}

// The setters take their arguments from elements 2 and 3 of the message, inward first: with 40 and
// 60 there, set_latency gives 40 in and 60 out.
BEGIN_HANDLERS(NetworkEmulator)
  HANDLE_ACTION(enable, Enable())
  HANDLE_ACTION(disable, Disable())
  HANDLE_ACTION(set_bandwidth, SetBandwidth(_msg->Int(2), _msg->Int(3)))
  HANDLE_ACTION(set_jitter, SetJitter(_msg->Int(2), _msg->Int(3)))
  HANDLE_ACTION(set_latency, SetLatency(_msg->Int(2), _msg->Int(3)))
  HANDLE_ACTION(set_dropprob, SetPacketDropProbability(_msg->Int(2), _msg->Int(3)))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(NetworkEmulator)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
