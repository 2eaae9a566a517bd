/*
 * Checks a hash table that takes its key from the stored value: sizing and growth, replacement,
 * wrapping probes and removed markers. The constructor gets a starting size, the empty value and
 * the removed value, and optionally a caller's array to use as slots. Entries only point at their
 * texts, so the strings must outlive the lookups.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/KeylessHash.h"

namespace {
struct Entry {
  const char* name;
  int value;
  // Compares the address of the name, not its text, which is enough to tell a named entry from the
  // empty Entry{}.
  bool operator==(const Entry& e) const { return name == e.name && value == e.value; }
};
const char* KeyOf(const Entry& e) { return e.name; }

using Table = KeylessHash<const char*, Entry>;

struct Names {
  std::vector<std::string> texts;
  // The texts are all built before a pointer is handed out, because a growing vector can move
  // short strings and their characters.
  explicit Names(int n) {
    for (int i = 0; i < n; i++) texts.push_back("name" + std::to_string(i));
  }
  const char* operator[](int i) const { return texts[size_t(i)].c_str(); }
};
}  // namespace

TEST(KeylessHash, FirstInsertAllocatesAndGrowthDoublesPastHalf) {
  Table t(0, Entry{}, Entry{});
  EXPECT_EQ(t.Size(), 0);
  EXPECT_EQ(t.Find("a"), nullptr);
  Names names(15);
  t.Insert(Entry{names[0], 0});
  EXPECT_EQ(t.Size(), 29);
  for (int i = 1; i < 14; i++) t.Insert(Entry{names[i], i});
  EXPECT_EQ(t.Size(), 29);
  EXPECT_EQ(t.NumEntries(), 14);
  // Fourteen entries stay within half of 29 slots; the fifteenth passes it, since 15 * 2 is 30,
  // and the table moves to 67.
  t.Insert(Entry{names[14], 14});
  EXPECT_EQ(t.Size(), 67);
  EXPECT_EQ(t.NumEntries(), 15);
  for (int i = 0; i < 15; i++) {
    Entry* e = t.Find(names[i]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, i);
  }
}

TEST(KeylessHash, InsertingAPresentKeyReplacesItsValue) {
  Table t(10, Entry{}, Entry{});
  std::string a1 = "key", a2 = "key";  // equal texts at different addresses
  t.Insert(Entry{a1.c_str(), 1});
  Entry* e = t.Insert(Entry{a2.c_str(), 2});
  EXPECT_EQ(t.NumEntries(), 1);
  EXPECT_EQ(e->value, 2);
  EXPECT_EQ(t.Find("key")->value, 2);
}

TEST(KeylessHash, CallerArrayNeverGrowsAndAFullOneEndsItsProbes) {
  Entry slots[5];
  Table t(5, Entry{}, Entry{}, slots);
  Names names(7);
  for (int i = 0; i < 5; i++) EXPECT_NE(t.Insert(Entry{names[i], i}), nullptr);
  EXPECT_EQ(t.Size(), 5);
  EXPECT_EQ(t.Insert(Entry{names[5], 5}), nullptr);
  // With no empty slot left to stop at, a search for an absent key has to end after one lap.
  EXPECT_EQ(t.Find(names[6]), nullptr);
  EXPECT_EQ(t.Find(names[4])->value, 4);
}

TEST(KeylessHash, FindStopsAtTheFirstEmptySlotAfterWrapping) {
  // Fill the last slot and slot 0 with keys hashing to the last slot; the probe wraps to 0.
  Entry slots[7];
  Table t(7, Entry{}, Entry{}, slots);
  std::vector<std::string> same;
  for (int i = 0; same.size() < 3; i++) {
    std::string s = "k" + std::to_string(i);
    if (HashString(s.c_str(), 7) == 6) same.push_back(s);
  }
  t.Insert(Entry{same[0].c_str(), 0});
  t.Insert(Entry{same[1].c_str(), 1});
  EXPECT_EQ(&slots[6], t.Find(same[0].c_str()));
  EXPECT_EQ(&slots[0], t.Find(same[1].c_str()));
  // The third key starts at slot 6, wraps to 0, and stops at the empty slot 1.
  EXPECT_EQ(t.Find(same[2].c_str()), nullptr);
}

TEST(KeylessHash, WalkVisitsEveryValueAndSkipsRemovedMarkers) {
  const char* removed = reinterpret_cast<const char*>(~uintptr_t(0));
  KeylessHash<const char*, const char*> t(0, nullptr, removed);
  Names names(20);
  for (int i = 0; i < 20; i++) t.Insert(names[i]);
  *t.Find(names[3]) = removed;
  int n = 0;
  for (const char** s = t.Begin(); s; s = t.FirstFrom(s + 1)) n++;
  EXPECT_EQ(n, 19);
  // The marker is not a readable address, so a probe must recognise it before comparing texts.
  EXPECT_EQ(t.Find(names[3]), nullptr);
  EXPECT_NE(t.Find(names[4]), nullptr);
}
