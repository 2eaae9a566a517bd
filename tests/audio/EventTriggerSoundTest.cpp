// Event triggers reach the audio engine's sequences only by their messages: each firing plays
// every sound of the trigger, a reset stops those that may be stopped.
#include <gtest/gtest.h>

#include "audio/AudioTestUtil.h"
#include "render/EventTrigger.h"

namespace {
class EventTriggerSoundTest : public AudioTest {};
}  // namespace

TEST_F(EventTriggerSoundTest, FiringPlaysAndResettingStops) {
  ToneSeq* loop = Tone("loop", 100);
  ToneSeq* sticky = Tone("sticky", 100);
  sticky->SetProperty(Symbol("can_stop"), DataNode(0));
  auto* t = new EventTrigger;
  t->SetName("cheer.trig", mBank);
  t->Sounds().push_back(loop);
  t->Sounds().push_back(sticky);
  t->Trigger();
  t->Trigger();
  Frame(10);
  EXPECT_EQ(Tones(loop).size(), 2u) << "every firing adds an instance";
  EXPECT_EQ(Tones(sticky).size(), 2u);
  ToneSeq::sLog.clear();
  t->BasicReset();
  EXPECT_EQ(ToneSeq::sLog, (std::vector<std::string>{"stop loop", "stop loop"})) << "sticky cannot be stopped";
  Frame(10);
  EXPECT_TRUE(Tones(loop).empty());
  sticky->Stop(true);
  Frame(10);
}
