// The foundry crowd's sound bank the build makes into the data root (data/sfx/foundry_crowd.scene),
// loaded back in both forms with the shipped configuration: the crowd audio's type finds every bed it
// names, and the bank holds every transition, the cheer, the close-up cue and the claps, and
// tunes the deploy boost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "audio/Faders.h"
#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "audio/WavClip.h"
#include "bandobjects/CrowdSynthScope.h"
#include "bandobjects/TqCrowdAudio.h"
#include "script/DirLoader.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "sdk/dvd/DVD.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "support/TestEnv.h"

TEST(CrowdBank, TheShippedCrowdPlaysEverySoundItNamesFromTheBank) {
  ScopedConfig config(("(rnd (overlays (synth_hud)))" + SourceDataText("config/tqgame.dta")).c_str());
  const char* root = TestBuiltDataRoot();
  std::string oldRoot = DVDRoot();
  DVDSetRoot(root);
  CrowdSynthScope synth;
  TqCrowdAudio::Init();
  float now = 0.0f;
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    bool old = DirLoader::CacheMode();
    DirLoader::SetCacheMode(platform);
    ObjectDir* bank = DirLoader::LoadObjects(FilePath("sfx/foundry_crowd.vesk"), nullptr, nullptr);
    DirLoader::SetCacheMode(old);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->Type(), Symbol("crowd_audio_bank"));
    for (const char* seq : {"crowd_upto_poor", "crowd_upto_norm", "crowd_upto_good", "crowd_upto_peak",
                            "crowd_dnto_danger", "crowd_dnto_poor", "crowd_dnto_norm", "crowd_dnto_good",
                            "crowd_boost", "crowd_closeup.cue", "claps"}) {
      EXPECT_NE(dynamic_cast<Sequence*>(bank->FindObject(seq, false)), nullptr) << seq;
    }
    TqCrowdAudio crowd;
    crowd.SetType(Symbol("venue"));
    ASSERT_NE(crowd.TypeDef(), nullptr);
    crowd.Enter();
    crowd.SetBank("foundry");
    EXPECT_EQ(crowd.Bank(), bank);
    crowd.Handle(Message(Symbol("play_intro")), true);
    EXPECT_EQ(crowd.CurrentBed(), bank->FindObject("crowd_chatter", false));
    crowd.Handle(Message(Symbol("music_start")), true);
    // Each level's bed is a clip of the bank, started a song second after the level changes.
    const char* const beds[] = {"crowd_murmur", "crowd_murmur", "crowd_chatter", "crowd_roar", "crowd_roar"};
    for (int level = 0; level < 5; level++) {
      SCOPED_TRACE(level);
      crowd.Handle(Message(Symbol("excitement"), level), true);
      now += 1.1f;
      TheTaskMgr.SetSeconds(now, false);
      crowd.Poll();
      ASSERT_NE(crowd.CurrentBed(), nullptr);
      EXPECT_STREQ(crowd.CurrentBed()->Name(), beds[level]);
      EXPECT_TRUE(crowd.CurrentBedSequence().empty());
    }
    crowd.OnDeploy(true);
    EXPECT_EQ(crowd.DeployFader()->GetTargetDb(), 4.0f) << "the bank's boost";
    crowd.SetRealisticMode(true);
    EXPECT_EQ(crowd.RealisticFader()->mVal, 3.0f);
    crowd.Exit();
    delete bank;
  }
  DVDSetRoot(oldRoot.c_str());
}
