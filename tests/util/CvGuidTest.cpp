#include <gtest/gtest.h>

#include <string>

#include "math/Rand.h"
#include "util/CvGuid.h"
#include "util/IntPacker.h"
#include "util/MemStream.h"
#include "util/UserDataMap.h"

TEST(CvGuid, TextFormAndOrder) {
  EXPECT_STREQ(CvGuid(1, 2, 3, 4).ToString(), "00000001000000020000000300000004");
  EXPECT_TRUE(CvGuid(0x80000000, 0, 0, 0) < CvGuid(1, 0, 0, 0));
  EXPECT_TRUE(CvGuid(1, 0, 0, 1) < CvGuid(1, 0, 0, 2));
  EXPECT_FALSE(CvGuid(1, 2, 3, 4) < CvGuid(1, 2, 3, 4));
  EXPECT_EQ(CvGuid(1, 2, 3, 4), CvGuid(1, 2, 3, 4));
  EXPECT_NE(CvGuid(1, 2, 3, 4), CvGuid(1, 2, 3, 5));
  CvGuid g(5, 6, 7, 8);
  EXPECT_FALSE(g.IsNull());
  g.Clear();
  EXPECT_TRUE(g.IsNull());
  EXPECT_TRUE(gNullUserGuid.IsNull());
}

// Four values of the global generator, mixed with the program's own salt: what is drawn after
// is as ever, and a guid made from the same seed in another program (another console started in
// the same second) differs.
TEST(CvGuid, GenerateTakesFourValuesOfTheGlobalGeneratorMadeThisProgramsOwn) {
  SeedRand(1234);
  uint32_t want[5];
  for (uint32_t& w : want) w = uint32_t(RandomInt());
  SeedRand(1234);
  CvGuid g;
  g.Generate();
  EXPECT_EQ(uint32_t(RandomInt()), want[4]);
  EXPECT_NE(g, CvGuid(want[0], want[1], want[2], want[3]));
  SeedRand(1234);
  CvGuid again;
  again.Generate();
  EXPECT_EQ(g, again) << "one salt a program";
  CvGuid h;
  h.Generate();
  EXPECT_NE(g, h);
  EXPECT_FALSE(g.IsNull());
}

// Stored as version 1 and the four words in the stream's byte order; the version is not checked.
TEST(CvGuid, StoredFormIsAVersionAndTheFourWords) {
  MemStream out;  // big-endian, as the console's streams
  out << CvGuid(1, 2, 3, 0x80000004);
  ASSERT_EQ(out.BufferSize(), 20);
  EXPECT_EQ(std::string(out.Buffer(), 20),
            std::string("\0\0\0\x01\0\0\0\x01\0\0\0\x02\0\0\0\x03\x80\0\0\x04", 20));
  MemStream in;
  in << int32_t(7) << int32_t(5) << int32_t(6) << int32_t(7) << int32_t(8);
  in.Seek(0, BinStream::kSeekBegin);
  UserGuid g;
  in >> g;
  EXPECT_EQ(g, CvGuid(5, 6, 7, 8));
  EXPECT_FALSE(in.Fail());
}

TEST(UserDataMap, SetGetAndAFullTable) {
  UserDataMapImpl map;
  map.SetSize(2);
  int a, b, c;
  UserGuid ga(1, 0, 0, 0), gb(2, 0, 0, 0), gc(3, 0, 0, 0);
  map.Set(ga, &a);
  map.Set(gb, &b);
  map.Set(gc, &c);  // full: dropped
  EXPECT_EQ(map.Get(ga), &a);
  EXPECT_EQ(map.Get(gc), nullptr);
  map.Set(ga, &c);
  EXPECT_EQ(map.Get(ga), &c);
  EXPECT_EQ(map.GetUserGuid(&b), gb);
  EXPECT_EQ(map.GetUserGuid(&a), gNullUserGuid);
  map.ClearMap();
  EXPECT_EQ(map.Size(), 2);
  EXPECT_EQ(map.Get(gb), nullptr);
  map.Destroy();
  EXPECT_EQ(map.Size(), 0);
}

TEST(IntPacker, BitsLeastSignificantFirst) {
  uint8_t buf[2] = {0xFF, 0xFF};
  IntPacker p(buf, sizeof(buf));
  EXPECT_EQ(buf[0], 0);
  p.AddU(5, 3);
  p.AddS(-1, 4);
  EXPECT_EQ(buf[0], 0x7D);
  p.AddBool(true);
  p.Add(0x1FF, 9);  // the last bit falls past the buffer
  p.SetPos(0);
  EXPECT_EQ(p.ExtractU(3), 5u);
  EXPECT_EQ(p.ExtractS(4), -1);
  EXPECT_TRUE(p.ExtractBool());
  EXPECT_EQ(p.ExtractU(9), 0xFFu);  // the bit past the end reads as 0
  p.SetPos(0);
  EXPECT_EQ(p.ExtractS(16), -3);
  p.SetPos(0);
  EXPECT_EQ(p.ExtractS(32), 0xFFFD);  // the high 16 bits lie past the buffer
}
