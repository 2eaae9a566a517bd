// Fuzz target: stage arrangements read from damaged bytes of any revision in a venue with
// transformables and triggers, then viewed, stored at bits the plan picks (some naming no
// arrangement) and released. Nothing may crash or read outside the eleven arrangements, and the
// record reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bandobjects/TqWaypointConfiguration.h"
#include "character/Waypoint.h"
#include "render/Dir.h"
#include "render/EventTrigger.h"
#include "render/Trans.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

namespace {
void StageConfigSetup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Waypoint (types))"
        " (EventTrigger (types) (supported_events ())) (TqWaypointConfiguration (types)))"
        " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    EventTrigger::Init();
    Waypoint::Init();
    TheTaskMgr.Init();
    REGISTER_OBJ_FACTORY(TqWaypointConfiguration);
    return true;
  }();
  (void)sDone;
}

// Entries without an object (a fresh configuration's four, before its members are found) are
// saved, and dropped when read: the form read once reads back to itself.
void StageConfigCheckReadsBack(TqWaypointConfiguration* w) {
  const std::string once = FuzzSaved(w);
  MemStream s;
  s.Write(once.data(), int(once.size()));
  s.Seek(0, BinStream::kSeekBegin);
  w->Load(s);
  FuzzCheck(!s.Fail() && s.Tell() == s.BufferSize());
  FuzzCheckReadsBack(w);
}
}  // namespace

// The first byte: bit 0 little-endian, bits 2 to 7 the bit shift viewed and stored after the load
// (0 to 63, so beyond the eleven too); the rest is the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzEnvInit();
  StageConfigSetup();
  RndDir* dir = new RndDir;
  dir->SetName("venue", dir);
  for (const char* name : {"dorvil", "fenwy", "prop.trans"}) (new RndTransformable)->SetName(name, dir);
  for (const char* name : {"a.trig", "b.trig"}) (new EventTrigger)->SetName(name, dir);
  TqWaypointConfiguration* w = new TqWaypointConfiguration;
  w->SetName("stage.wpc", dir);
  FuzzStream s(data, size);
  w->Load(s);
  StageConfigCheckReadsBack(w);
  w->ViewConfiguration();
  const int shift = s.Plan() >> 2;
  w->SetConfiguration(shift < 32 ? int(1u << shift) : shift);
  w->OnStoreConfiguration(nullptr);
  w->ReleaseConfiguration();
  // Loading takes bits above the last arrangement's as its; the others read back as they are.
  w->SetConfiguration(1 << (shift % TqWaypointConfiguration::kNumConfigs));
  StageConfigCheckReadsBack(w);
  delete dir;
  return 0;
}
