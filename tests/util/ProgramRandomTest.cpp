#include <gtest/gtest.h>

#include <set>

#include "math/Rand.h"
#include "util/CvGuid.h"
#include "util/ProgramRandom.h"

// The program's own draws, and the guids' salt taken from them, leave the shared generator's
// seeded sequence as it was: a seeded run replays the same whatever was drawn here meanwhile.
TEST(ProgramRandom, DrawsLeaveTheSharedGeneratorsSeededSequenceAlone) {
  SeedRand(4321);
  int want[8];
  for (int& w : want) w = RandomInt();
  SeedRand(4321);
  std::set<uint32_t> words;
  EXPECT_EQ(RandomInt(), want[0]);
  for (int i = 0; i < 64; i++) words.insert(ProgramRandomWord());
  EXPECT_EQ(RandomInt(), want[1]);
  for (int i = 0; i < 64; i++) {
    const float f = ProgramRandomFloat(2.5f);
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 2.5f);
  }
  EXPECT_EQ(ProgramRandomFloat(0), 0.0f);
  EXPECT_EQ(ProgramRandomFloat(-1), 0.0f);
  EXPECT_EQ(RandomInt(), want[2]);
  CvGuid g;
  g.Generate();  // four of the shared values
  EXPECT_EQ(RandomInt(), want[7]);
  EXPECT_GT(words.size(), 60u) << "the words are drawn, not a constant";
}
