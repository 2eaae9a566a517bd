// The options the profile manager pushes: the crowd's volume, a step of the configuration's slider
// table, reaches the venue crowd through "crowd_audio.volume", and realistic mode stays off.
#include <gtest/gtest.h>

#include "audio/Faders.h"
#include "bandobjects/CrowdSynthScope.h"
#include "bandobjects/TqCrowdAudio.h"
#include "frontend/ProfileMgr.h"
#include "script/DataArray.h"
#include "support/ScopedConfig.h"

namespace {
// The crowd's slider has four steps, 0 to 3, and the venue type adds a level of -3 dB of its own.
// The synth section asks for the null synth and no microphones.
const char* const kOptionsConfig =
    "(sound (slider -96.0 -20.0 -6.0 0.0))"
    "(objects (Object (types)) (ObjectDir (types)) (SynthFader (types)) (TqCrowdAudio (types (venue (crowd_volume -3)))))"
    "(synth (use_null_synth 1) (mics 0) (mute 0)"
    "  (mic (gain 1.0) (dma 0) (compressor 1 0.5) (fx 0) (volume 0.0))"
    "  (fx (chain 0) (core_0 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0))"
    "      (core_1 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0)))"
    "  (iop (spu_buffers 3) (max_slip 200.0)) (stream_buf_size 1.0) (oggvorbis (throttle 0.25)) (stream_readahead 2)"
    "  (metamusic (fade_time 1.0) (volume 0.0) (play_from_memory 1)))"
    "(rnd (overlays (synth_hud)))";
}  // namespace

TEST(ProfileOptions, TheCrowdVolumeStepReachesTheVenueCrowd) {
  ScopedConfig config(kOptionsConfig);
  CrowdSynthScope synth;
  *DataVariable(Symbol("crowd_audio.volume")) = DataNode(0);
  TqCrowdAudio crowd;
  crowd.SetType(Symbol("venue"));
  // A level other than 0 makes the check on the realistic fader meaningful: if the mode were
  // applied, the fader could not stay at 0.
  crowd.SetProperty(Symbol("realistic_mode_volume"), DataNode(-5.0f));
  FrontEndProfileMgr options;
  // Steps 11 and -1 lie on either side of the four entries, and both fall back to 0 dB.
  const struct {
    int step;
    float db;
  } kCases[] = {{2, -6.0f}, {0, -96.0f}, {3, 0.0f}, {11, 0.0f}, {-1, 0.0f}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.step);
    options.SetCrowdVolume(c.step);
    EXPECT_EQ(DataVariable(Symbol("crowd_audio.volume"))->Float(), c.db) << "a step the table lacks is 0 dB";
    // The two levels add up in decibels: step 2 gives -3 + -6 = -9.
    EXPECT_EQ(crowd.VolumeFader()->mVal, -3.0f + c.db) << "the type's level and the option's";
    EXPECT_EQ(crowd.RealisticFader()->mVal, 0.0f);
  }
  // The options start on the last step.
  EXPECT_EQ(FrontEndProfileMgr().GetCrowdVolume(), 11);
}
