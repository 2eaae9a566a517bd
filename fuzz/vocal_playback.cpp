// Fuzz target: a microphone's playback file of any shape, played through the vocal analysis over
// a few seconds of song time as a singer's microphone would play it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gameplay/SaytrMic.h"
#include "script/DataArray.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "support/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  static bool sTasks = false;
  if (!sTasks) {
    TheTaskMgr.Init();
    sTasks = true;
  }
  FuzzDisc().Write("playback.wav", std::string(reinterpret_cast<const char*>(data), size));
  *DataVariable(Symbol("playback_file")) = DataNode("playback.wav");
  {
    SaytrMic mic(-1);
    mic.StartDetection();
    for (int frame = -10; frame < 200; frame += 7) {
      TheTaskMgr.SetSeconds(float(frame) / 60.0f, false);
      mic.Update();
    }
  }
  *DataVariable(Symbol("playback_file")) = DataNode(0);
  return 0;
}
