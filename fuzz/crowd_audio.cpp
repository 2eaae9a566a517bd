// Fuzz target: crowd audio records read from damaged bytes (every revision's tail), then a song's
// events driven on the loaded crowd, with no sound bank and with the plan's excitement levels.
// Nothing may crash, the level stays inside 0 to 4, and the record reads back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "bandobjects/TqCrowdAudio.h"
#include "render/Dir.h"
#include "script/Msg.h"
#include "support/FuzzEnv.h"

namespace {
void CrowdAudioSetup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (SynthFader (types))"
        " (TqCrowdAudio (types"
        "  (venue (crowd_volume -3) (crossfade_ms 500)"
        "   (streams (intro intro_bed (-0.5 0.5)) (levels (l0 a) (l1) 7 (l3 b (1)) (l4 c (x y)))"
        "    (venue_intro) (venue_outro 3))"
        "   (want_outro_duck 1) (venue_change_imminent 1)))))");
    REGISTER_OBJ_FACTORY(RndDir);
    TqCrowdAudio::Init();
    return true;
  }();
  (void)sDone;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzEnvInit();
  CrowdAudioSetup();
  FuzzStream s(data, size);
  RndDir* dir = new RndDir;
  dir->SetName("world", dir);
  TqCrowdAudio* crowd = new TqCrowdAudio;
  crowd->SetName("crowd", dir);
  crowd->Load(s);
  FuzzCheckReadsBack(crowd);
  crowd->Enter();
  crowd->SetBank("venue");
  for (const char* event : {"play_intro", "music_start", "crowd_clap", "world_pause", "world_unpause"}) {
    crowd->Handle(Message(Symbol(event)), false);
  }
  // The plan's bits pick the levels, some of them outside 0 to 4.
  crowd->Handle(Message(Symbol("excitement"), int(int8_t(s.Plan())) - 64), false);
  FuzzCheck(crowd->Excitement() >= 0 && crowd->Excitement() <= 4);
  crowd->Handle(Message(Symbol("excitement"), int(s.Plan() >> 4)), false);
  FuzzCheck(crowd->Excitement() >= 0 && crowd->Excitement() <= 4);
  crowd->Poll();
  crowd->OnDeploy(true);
  crowd->OnDeploy(false);
  crowd->OnDeploy(false);
  for (const char* event : {"on_win", "game_outro", "done", "on_end"}) crowd->Handle(Message(Symbol(event)), false);
  crowd->Exit();
  delete dir;
  return 0;
}
