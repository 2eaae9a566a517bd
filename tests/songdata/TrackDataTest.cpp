/*
 * Checks how a track's channel spec and submix decide which audio channels belong to a slot, how
 * hits and misses set the slots' success flags, and how one channel carries its level, pan and
 * slip. The track tests parse a spec, build a track over a submix collection, then judge gems or
 * swap the mapping and read back channel lists. The channel tests run against a stream that
 * remembers what it was told, so its fields serve both as results and as the slip offset the next
 * call reads.
 */
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>

#include "audio/Faders.h"
#include "audio/SlipTrack.h"
#include "audio/StreamNull.h"
#include "songdata/ChannelData.h"
#include "songdata/ChannelMapping.h"
#include "songdata/SongDataTestUtil.h"
#include "songdata/Submix.h"
#include "songdata/TrackData.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"

namespace {
// Keeps the pans, slip offset and slip speed it is given.
class KeepingStream : public StreamNull {
 public:
  KeepingStream() : StreamNull(0.0f) {}
  void SetPan(int chan, float pan) override { mPans[chan] = pan; }
  float GetPan(int chan) override { return mPans[chan]; }
  // The channel number is dropped, so a single offset and speed stand for the whole stream; that
  // is enough while a test slips one channel.
  void SetSlipOffset(int, float ms) override { mOffset = ms; }
  float GetSlipOffset(int) override { return mOffset; }
  void SetSlipSpeed(int, float speed) override { mSpeed = speed; }
  float mOffset = 0.0f;
  float mSpeed = 1.0f;
  std::map<int, float> mPans;
};

// Each entry gives, slot by slot, an index into the channels that follow the submix name. With
// drums1 and channels 3 4, slot 0 has index 0 and plays 3, while slots 1 to 4 share index 1 and
// play 4.
DataArrayPtr Submixes() { return Array("(submixes (drums0 (0 0 0 0 0)) (drums1 (0 1 1 1 1)) (drums2 (0 1 (1 2) 2 2)))"); }

std::list<int> All(const TrackData& t, int slot = -1) {
  std::list<int> out;
  t.FillChannelList(out, slot);
  return out;
}
}  // namespace

TEST(TrackData, TheChannelSpecDecidesWhetherATrackIsJudgedPerSlot) {
  struct Case {
    const char* spec;
    bool drums;
    bool multiSlot;
    int slots;
    std::list<int> slot1;
  };
  // Slot 1 tells the two layouts apart: a mass slot answers with its whole list, a track split by
  // slot with that slot's channel alone.
  const Case cases[] = {
      {"(guitar 4)", false, false, 1, {4}},
      {"(guitar (0 1))", false, false, 1, {0, 1}},
      {"(guitar (0 1 2))", false, true, 1, {0, 1, 2}},  // a mass of three channels: one slot
      {"(drum (0 1 2))", true, true, 3, {1}},
      {"(drum (drums1 3 4))", true, true, 5, {4}},
      {"(drum (3 4))", true, false, 1, {3, 4}},  // two elements: one mass slot, even on drums
  };
  DataArrayPtr defs = Submixes();
  SubmixCollection submixes(defs.Ptr());
  for (const Case& c : cases) {
    // The added parentheses make an outer array that owns the spec, so Array(0) below yields the
    // same kind of array the other tests pass directly.
    DataArrayPtr spec = Array(MakeString("(%s)", c.spec));
    TrackData t(&submixes, spec->Array(0), kAudioUnmute, c.drums);
    EXPECT_EQ(t.MultiSlot(), c.multiSlot) << c.spec;
    // The next line dereferences the mapping, so a missing one has to end the test here.
    ASSERT_NE(t.Mapping(), nullptr) << c.spec;
    EXPECT_EQ(t.Mapping()->GetNumSlots(), c.slots) << c.spec;
    EXPECT_EQ(All(t, 1), c.slot1) << c.spec;
  }
}

TEST(TrackData, SlotsStartFailingAndFollowHitsAndMissesAfterTheFirstReset) {
  DataArrayPtr defs = Submixes();
  SubmixCollection submixes(defs.Ptr());
  DataArrayPtr spec = Array("(drum (drums1 3 4))");
  TrackData t(&submixes, spec.Ptr(), kAudioUnmute, true);
  EXPECT_FALSE(t.GetSucceeding(0)) << "every slot fails until the song audio's jump resets it";
  t.Reset();
  for (int s = 0; s < TrackData::kMaxSlots; s++) EXPECT_TRUE(t.GetSucceeding(s)) << s;
  t.Miss(2, 100.0f);
  EXPECT_FALSE(t.GetSucceeding(2));
  EXPECT_TRUE(t.GetSucceeding(1));
  t.Hit(7, 2, 200.0f);
  EXPECT_TRUE(t.GetSucceeding(2));
  EXPECT_EQ(t.LastHitGem(), 7);

  DataArrayPtr single = Array("(guitar 4)");
  TrackData g(&submixes, single.Ptr(), kAudioUnmute, false);
  g.Miss(3, 0.0f);
  EXPECT_FALSE(g.GetSucceeding(0)) << "one flag for the whole track";
  // Still active 1000 seconds after its only judgement: with a single flag, slots do not lapse as
  // they do on a track judged per slot.
  EXPECT_TRUE(g.IsSlotActive(0, 1e6f));
}

// Slot 2 missed now, slot 0 hit a second ago, slot 4 last judged six seconds ago: the channels
// that only slot 4 uses follow the failing active slots.
TEST(TrackData, ChannelsOfInactiveSlotsFollowTheActiveOnes) {
  // Elements map to slots in order, so slot 4 plays both 14 and 12 and shares 12 with slot 2. No
  // submix is named, which is why the collection can be built from null.
  DataArrayPtr spec = Array("(drum (10 11 12 13 (14 12)))");
  SubmixCollection submixes(nullptr);
  TrackData t(&submixes, spec.Ptr(), kAudioUnmute, true);
  t.Reset();
  t.Hit(0, 4, 4000.0f);
  t.Hit(1, 0, 9000.0f);
  t.Miss(2, 10000.0f);
  std::list<int> muting, unmuting;
  t.FillChannelListWithInactiveSlots(muting, 10000.0f, false);
  t.FillChannelListWithInactiveSlots(unmuting, 10000.0f, true);
  EXPECT_EQ(muting, (std::list<int>{11, 13, 14})) << "slots 1, 3 and 4 are inactive; 12 is slot 2's own";
  EXPECT_TRUE(unmuting.empty()) << "an active slot is failing";
  // With slot 2 succeeding again, both active slots succeed, and the same inactive channels move
  // to the unmuting list.
  t.Hit(2, 2, 10000.0f);
  unmuting.clear();
  t.FillChannelListWithInactiveSlots(unmuting, 10000.0f, true);
  EXPECT_EQ(unmuting, (std::list<int>{11, 13, 14}));
}

TEST(TrackData, AMixEventsNumbersPickTheTrackSpecsElements) {
  DataArrayPtr defs = Submixes();
  SubmixCollection submixes(defs.Ptr());
  // Elements count from the track's name as 0: 1 is the list (3 4), 2 is channel 7, 3 is channel 8
  // and 4 is the list (9).
  DataArrayPtr spec = Array("(drum (3 4) 7 8 (9))");
  TrackData t(&submixes, spec.Ptr(), kAudioUnmute, true);
  t.SetMapping("drums1 2 3");
  EXPECT_TRUE(t.MultiSlot());
  EXPECT_EQ(All(t, 0), (std::list<int>{7})) << "submix index 0 is element 2";
  EXPECT_EQ(All(t, 3), (std::list<int>{8})) << "and index 1 element 3";
  t.SetMapping("drums1");
  EXPECT_EQ(All(t, 0), (std::list<int>{3})) << "without numbers, the first channel spec's channels";
  EXPECT_EQ(All(t, 1), (std::list<int>{4}));
  NoticeCatcher notices;
  // Both bad numbers are reported and skipped, leaving element 3 as the one channel, so slot 0
  // gets 8.
  t.SetMapping("drums1 3 99 4");
  EXPECT_TRUE(notices.Saw("mix drums1: the track has no channel element 99")) << notices.Last();
  EXPECT_TRUE(notices.Saw("no channel element 4")) << "a list is no channel";
  EXPECT_EQ(All(t, 0), (std::list<int>{8}));
  t.SetMapping("nosuch 2");
  EXPECT_EQ(t.Mapping(), nullptr);
  EXPECT_TRUE(All(t).empty());
}

TEST(ChannelData, ACopyTakesTheCurrentLevelAndThePanGivenAtFirst) {
  KeepingStream stream;
  ChannelData c(&stream, 2, -6.0f, -0.5f, kFXCore1);
  EXPECT_EQ(stream.GetPan(2), -0.5f);
  c.SetPan(0.25f);
  c.SetFaderVal(-9.0f);
  // The caller owns the copy. It is made after both setters have run, so the level is the new -9
  // while the pan is the constructor's -0.5, not 0.25.
  std::unique_ptr<ChannelData> copy(c.Copy(7));
  EXPECT_EQ(copy->GetFaderVal(), -9.0f);
  EXPECT_EQ(copy->GetPan(), -0.5f);
  EXPECT_EQ(copy->Core(), kFXCore1);
  // Turning stereo off centres the stream's pan but keeps the channel's own, which comes back when
  // stereo returns.
  c.SetStereo(false);
  EXPECT_EQ(stream.GetPan(2), 0.0f);
  c.SetStereo(true);
  EXPECT_EQ(stream.GetPan(2), 0.25f);
}

TEST(ChannelData, ABendFallsBackToNormalSpeedOncePastNinetyPercentOfTheMaximumSlip) {
  ScopedConfig config("(synth (iop (max_slip 100.0)))");
  KeepingStream stream;
  ChannelData c(&stream, 0, 0.0f, 0.0f, kFXCoreNone);
  c.SetSlipTrackSpeed(1.05f);
  EXPECT_EQ(stream.mSpeed, 1.0f) << "without a slip track nothing bends";
  c.SetPlayable(true);
  ASSERT_NE(c.GetSlipTrack(), nullptr);
  struct Case {
    float offset;
    float asked;
    float speed;
  };
  // The limit is 90% of 100, so 90 ms. It goes by the size of the offset, whichever way the part
  // has slipped: 89 keeps the asked speed, while -91 and 95 give 1.0.
  const Case cases[] = {{0.0f, 1.05f, 1.05f}, {89.0f, 0.95f, 0.95f}, {-91.0f, 1.05f, 1.0f}, {95.0f, 0.9f, 1.0f}};
  for (const Case& k : cases) {
    stream.mOffset = k.offset;
    c.SetSlipTrackSpeed(k.asked);
    EXPECT_EQ(stream.mSpeed, k.speed) << k.offset << " " << k.asked;
  }
  // The last case left the speed at normal. The offset must return to 0 first, or the new bend
  // would be refused and the reset below would find nothing bent.
  stream.mOffset = 0.0f;
  c.SetSlipTrackSpeed(1.05f);
  stream.mOffset = 40.0f;
  c.Reset(false);
  EXPECT_EQ(stream.mOffset, 0.0f) << "a bent part is put back in step";
  EXPECT_EQ(stream.mSpeed, 1.0f);
  stream.mOffset = 40.0f;
  c.Reset(false);
  EXPECT_EQ(stream.mOffset, 40.0f) << "an unbent one is left alone unless forced";
  c.Reset(true);
  EXPECT_EQ(stream.mOffset, 0.0f);
}
