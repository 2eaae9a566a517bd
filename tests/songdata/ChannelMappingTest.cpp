// Slot-to-channel mappings from track descriptions and submixes, and the submixes themselves.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <vector>

#include "songdata/ChannelMapping.h"
#include "songdata/SongDataTestUtil.h"
#include "songdata/Submix.h"
#include "support/NoticeCatcher.h"

namespace {
using Slots = std::vector<std::list<int>>;

// A slot without channels still adds an empty list, so the result has GetNumSlots() entries and
// comparing it whole also checks the slot count.
Slots SlotsOf(const SlotChannelMapping& m) {
  Slots out;
  for (int s = 0; s < m.GetNumSlots(); s++) {
    std::list<int> channels;
    m.FillChannelList(channels, s);
    out.push_back(channels);
  }
  return out;
}

// Two submixes: "drums" spreads four slots over six channel indices.
SubmixCollection MakeSubmixes() {
  // The parsed array is a temporary that ends with this statement, so the collection has to stay
  // usable without the caller keeping it.
  return SubmixCollection(Array("(submixes (drums ((0 1) 2 (3 4) 5)) (solo (0)))").Ptr());
}
}  // namespace

TEST(ChannelMapping, KindsFromTheDescription) {
  SubmixCollection submixes = MakeSubmixes();
  struct Case {
    const char* spec;
    // Passed as the last argument of NewSlotChannelMapping. With it, "(3 4 5)" becomes one slot on
    // three channels; without it, three slots of one channel.
    bool mass;
    Slots slots;
  } cases[] = {
      {"(3)", false, {{3}}},
      {"(3 4)", false, {{3, 4}}},                 // two channels: every slot on both
      {"(3 4 5)", false, {{3}, {4}, {5}}},
      {"(3 4 5)", true, {{3, 4, 5}}},
      {"((0 1) 2 (3 4 5))", false, {{0, 1}, {2}, {3, 4, 5}}},
      // A submix picks its channel indices from the channels after its name.
      {"(drums 10 11 12 13 14 15)", false, {{10, 11}, {12}, {13, 14}, {15}}},
      // A name that is no submix: the channels after it are slots.
      {"(nosuch 7 8 9)", false, {{7}, {8}, {9}}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<SlotChannelMapping> m(NewSlotChannelMapping(&submixes, Array(c.spec).Ptr(), c.mass));
    EXPECT_EQ(SlotsOf(*m), c.slots) << c.spec;
    // The overload without a slot must give the slots' channels joined in slot order: {0, 1}, {2},
    // {3, 4, 5} becomes 0 1 2 3 4 5.
    std::list<int> all, flat;
    m->FillChannelList(all);
    for (const std::list<int>& s : c.slots) flat.insert(flat.end(), s.begin(), s.end());
    EXPECT_EQ(all, flat) << c.spec;
  }
}

TEST(ChannelMapping, ChannelBitfieldsStopAtChannel31) {
  SubmixCollection submixes = MakeSubmixes();
  std::unique_ptr<SlotChannelMapping> single(NewSlotChannelMapping(&submixes, Array("(35)").Ptr(), false));
  // The bitfield has 32 bits, so channel 35 has none and is left out.
  EXPECT_EQ(single->ChannelBitfield(0), 0);
  std::unique_ptr<SlotChannelMapping> mass(NewSlotChannelMapping(&submixes, Array("(1 35)").Ptr(), false));
  // With two channels any slot number gives both, even 7. Channel 1 gives 1 << 1 = 2 and 35 adds
  // nothing.
  EXPECT_EQ(mass->ChannelBitfield(7), 2);
  std::unique_ptr<SlotChannelMapping> multi(NewSlotChannelMapping(&submixes, Array("((0 31) -1 2)").Ptr(), false));
  // Bits 0 and 31. Bit 31 makes the int negative, hence the cast before comparing.
  EXPECT_EQ(unsigned(multi->ChannelBitfield(0)), 0x80000001u);
  EXPECT_EQ(multi->ChannelBitfield(1), 0);
  // Slots run from 0 to 2 here, so 3 is past the end and gives no bits.
  EXPECT_EQ(multi->ChannelBitfield(3), 0);
  std::list<int> none;
  multi->FillChannelList(none, 9);
  EXPECT_TRUE(none.empty());
  // Slot -1 stands for all slots. Unlike the bitfield, the list keeps channel -1 as it is.
  multi->FillChannelList(none, -1);
  EXPECT_EQ(none, (std::list<int>{0, 31, -1, 2}));
}

TEST(ChannelMapping, MixEventsPickTheSubmixChannels) {
  SubmixCollection submixes = MakeSubmixes();
  std::vector<int> channels{20, 21, 22, 23, 24, 25};
  MultiChannelMapping picked(submixes.Find("drums"), "drums", channels);
  EXPECT_EQ(SlotsOf(picked), (Slots{{20, 21}, {22}, {23, 24}, {25}}));
  // With an empty channel vector the submix's indices serve as the channels themselves.
  std::vector<int> asGiven;
  MultiChannelMapping plain(submixes.Find("drums"), "drums", asGiven);
  EXPECT_EQ(SlotsOf(plain), (Slots{{0, 1}, {2}, {3, 4}, {5}}));

  // Indices beyond what the event or the description gives are left out, with a notice.
  NoticeCatcher notices;
  std::vector<int> few{20, 21};
  MultiChannelMapping short1(submixes.Find("drums"), "drums", few);
  // Only indices 0 and 1 exist. The other slots stay, empty, so slot numbers don't shift.
  EXPECT_EQ(SlotsOf(short1), (Slots{{20, 21}, {}, {}, {}}));
  std::unique_ptr<SlotChannelMapping> short2(NewSlotChannelMapping(&submixes, Array("(drums 10 11 12)").Ptr(), false));
  EXPECT_EQ(SlotsOf(*short2), (Slots{{10, 11}, {12}, {}, {}}));
  EXPECT_GE(notices.Count(), 2);
}

TEST(Submix, CollectionsFindByName) {
  SubmixCollection submixes = MakeSubmixes();
  EXPECT_EQ(submixes.Size(), 2);
  // ASSERT ends the test here on null, before the next line dereferences the result.
  ASSERT_NE(submixes.Find("solo"), nullptr);
  EXPECT_EQ(submixes.Find("solo")->GetNumSlots(), 1);
  EXPECT_EQ(submixes.Find("drums")->GetNumSlots(), 4);
  EXPECT_EQ(submixes.Find("submixes"), nullptr);  // the key is no submix
  EXPECT_EQ(SubmixCollection(nullptr).Size(), 0);
  NoticeCatcher notices;
  SubmixCollection bad(Array("(submixes (broken) 3)").Ptr());
  // Size counts both malformed entries, though "broken" has no slot list and can't be found.
  EXPECT_EQ(bad.Size(), 2);
  EXPECT_EQ(bad.Find("broken"), nullptr);
  EXPECT_TRUE(notices.Saw("submix"));
}
