// Key lists: the lookup and its index, blending between keys, ordered adds and range removal,
// and the stored and printed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "math/Key.h"
#include "support/StringStream.h"
#include "util/MemStream.h"

namespace {
Keys<float, float> Floats(std::initializer_list<std::pair<float, float>> keys) {
  Keys<float, float> k;
  for (const auto& [frame, v] : keys) k.push_back({v, frame});
  return k;
}

MemStream& Rewind(MemStream& s) {
  s.Seek(0, BinStream::kSeekBegin);
  return s;
}

std::vector<float> Frames(const Keys<float, float>& k) {
  std::vector<float> f;
  for (const auto& key : k) f.push_back(key.frame);
  return f;
}
}  // namespace

TEST(Keys, TheLookupIndexCountsTheKeysBeforeTheFrame) {
  const Keys<float, float> k = Floats({{0, 0}, {10, 10}, {20, 40}});
  struct Case {
    float frame;
    int index;
    float value;
  } cases[] = {
      {-5, 0, 0},   // before the first key: the first key, clamped
      {0, 0, 0},    // on the first key
      {5, 1, 5},    // between: the next key's index
      {10, 1, 10},  // an exact hit in the middle
      {15, 2, 25},  // halfway from 10 to 40
      {20, 2, 40},  // on the last key: its index
      {25, 3, 40},  // past the last key: the number of keys, clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    float out = -1;
    EXPECT_EQ(k.AtFrame(c.frame, out), c.index);
    EXPECT_FLOAT_EQ(out, c.value);
  }
  float untouched = 7;
  EXPECT_EQ((Keys<float, float>().AtFrame(3, untouched)), 0);
  EXPECT_EQ(untouched, 7) << "an empty list writes nothing";
}

TEST(Keys, KeysSharingAFrameKeepTheOrderTheyWereAddedIn) {
  const Keys<float, float> k = Floats({{0, 0}, {10, 1}, {10, 2}, {10, 3}, {20, 4}});
  const Key<float>* p;
  const Key<float>* q;
  float r;
  // The search stops at whichever key of frame 10 it meets first; the ends take the end keys.
  EXPECT_EQ(k.Lookup(10, p, q, r), 2);
  EXPECT_EQ(p, q);
  EXPECT_EQ(p->value, 2);
  // Every key on one frame: at it, the first key wins (the lookup tries the start first).
  const Keys<float, float> same = Floats({{5, 1}, {5, 2}});
  EXPECT_EQ(same.Lookup(5, p, q, r), 0);
  EXPECT_EQ(p->value, 1);
  EXPECT_EQ(same.Lookup(6, p, q, r), 2);
  EXPECT_EQ(p->value, 2) << "past it, the last";
}

TEST(Keys, AddInsertsInOrderOrReplacesAnExactFrame) {
  struct Case {
    const char* name;
    float value, frame;
    bool unique;
    int index;
    std::vector<float> frames;
    float at10;
  } cases[] = {
      {"unique on a key replaces it", 7, 10, true, 1, {0, 10, 20}, 7},
      {"not unique goes after every key of the frame", 7, 10, false, 2, {0, 10, 10, 20}, 10},
      {"past the end appends", 7, 30, true, 3, {0, 10, 20, 30}, 10},
      {"before the first inserts at 0", 7, -1, false, 0, {-1, 0, 10, 20}, 10},
      {"between two keys", 7, 12, true, 2, {0, 10, 12, 20}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keys<float, float> k = Floats({{0, 0}, {10, 10}, {20, 40}});
    EXPECT_EQ(k.Add(c.value, c.frame, c.unique), c.index);
    EXPECT_EQ(Frames(k), c.frames);
    auto first10 = std::find_if(k.begin(), k.end(), [](const Key<float>& key) { return key.frame == 10; });
    EXPECT_EQ(first10->value, c.at10);
  }
}

TEST(Keys, RemoveTakesTheKeysFromTheFirstFrameUpToTheSecond) {
  Keys<float, float> k = Floats({{0, 0}, {10, 1}, {20, 2}, {30, 3}});
  EXPECT_EQ(k.Remove(0, 20), 0);
  EXPECT_EQ(Frames(k), (std::vector<float>{20, 30})) << "a key on the second frame stays";
  EXPECT_EQ(k.Remove(30, 25), 1);
  EXPECT_EQ(Frames(k), (std::vector<float>{20, 30})) << "a range that runs backwards removes nothing";
  EXPECT_EQ(k.Remove(25, 100), 1);
  EXPECT_EQ(Frames(k), (std::vector<float>{20}));
}

TEST(Keys, StoredFormsOfEachValueType) {
  MemStream s;
  Keys<float, float> floats = Floats({{0, 1.5f}, {2, -3}});
  Keys<Vector3, Vector3> vectors;
  vectors.push_back({Vector3(1, 2, 3), 4});
  Keys<Cvn::Color, Cvn::Color> colors;
  colors.push_back({Cvn::Color(0.1f, 0.2f, 0.3f, 0.4f), 5});
  Keys<Cvn::Quat, Cvn::Quat> quats;
  quats.push_back({Cvn::Quat(0, 0, 0, 1), 6});
  Keys<bool, bool> bools;
  bools.push_back({true, 7});
  Keys<Symbol, Symbol> syms;
  syms.push_back({Symbol("crowd"), 8});
  s << floats;
  EXPECT_EQ(s.BufferSize(), 4 + 2 * 8) << "a float key is 8 bytes";
  int at = s.BufferSize();
  s << vectors;
  EXPECT_EQ(s.BufferSize() - at, 4 + 16);
  at = s.BufferSize();
  s << colors << quats;
  EXPECT_EQ(s.BufferSize() - at, 2 * (4 + 20));
  at = s.BufferSize();
  s << bools;
  EXPECT_EQ(s.BufferSize() - at, 4 + 5);
  at = s.BufferSize();
  s << syms;
  EXPECT_EQ(s.BufferSize() - at, 4 + 4 + 5 + 4);

  Rewind(s);
  Keys<float, float> f2 = Floats({{9, 9}, {9, 9}, {9, 9}});  // read over: surplus keys go
  Keys<Vector3, Vector3> v2;
  Keys<Cvn::Color, Cvn::Color> c2;
  Keys<Cvn::Quat, Cvn::Quat> q2;
  Keys<bool, bool> b2;
  Keys<Symbol, Symbol> s2;
  s >> f2 >> v2 >> c2 >> q2 >> b2 >> s2;
  EXPECT_FALSE(s.Fail());
  ASSERT_EQ(f2.size(), 2u);
  EXPECT_EQ(f2[1].value, -3);
  EXPECT_EQ(f2[1].frame, 2);
  EXPECT_EQ(v2[0].value, Vector3(1, 2, 3));
  EXPECT_EQ(c2[0].value, Cvn::Color(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(q2[0].value, Cvn::Quat(0, 0, 0, 1));
  EXPECT_TRUE(b2[0].value);
  EXPECT_EQ(s2[0].value, Symbol("crowd"));
  EXPECT_EQ(s2[0].frame, 8);
}

TEST(Keys, ReadingTrustsTheCountOnlyAsFarAsTheStreamGoes) {
  {
    MemStream s;
    s << uint32_t(0);
    Keys<float, float> k = Floats({{1, 1}});
    Rewind(s) >> k;
    EXPECT_TRUE(k.empty()) << "a count of 0 empties the list";
  }
  {
    MemStream s;
    s << uint32_t(1) << uint8_t(2) << 3.0f;
    Keys<bool, bool> k;
    Rewind(s) >> k;
    ASSERT_EQ(k.size(), 1u);
    EXPECT_TRUE(k[0].value) << "any byte but 0 is true";
  }
  {
    // A count of four billion over two keys' bytes: the two keys, then the stream fails.
    MemStream s;
    s << uint32_t(0xFFFFFFFF) << 1.0f << 0.0f << 2.0f << 1.0f << 3.0f;
    Keys<float, float> k;
    Rewind(s) >> k;
    EXPECT_TRUE(s.Fail());
    EXPECT_EQ(Frames(k), (std::vector<float>{0, 1}));
  }
}

TEST(Keys, TextForm) {
  StringTextStream t;
  t << Floats({{0, 1}, {10, 2}});
  EXPECT_EQ(t.mText, "(size:2)\n0\t(frame:0.00 value:1.00)\n1\t(frame:10.00 value:2.00)");
}
