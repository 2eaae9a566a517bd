/*
 * Checks how a set of named channels is laid out, encoded, mixed and printed. A channel's type
 * comes from its name, the types fix the order and the offsets, and the compression level fixes
 * how many bytes each channel takes. Most tests fill a source and a destination with Set, run one
 * mixing call on the source and read the destination back as floats, so the expected numbers spell
 * out the arithmetic. Mixing adds to or scales what the destination already holds, so a test that
 * mixes twice depends on the order of its calls. The last test edits the same list through
 * property paths.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "ClipTestUtil.h"
#include "character/CharBones.h"
#include "script/DataArray.h"
#include "support/NoticeCatcher.h"

namespace {
// The loop includes kNumTypes itself: the entry after the last type holds the end of the list, so
// type t covers the bones from entry t up to entry t + 1, and equal neighbours mean the type has
// no bones.
std::vector<int> Starts(const CharBones& b) {
  std::vector<int> v;
  for (int t = 0; t <= CharBones::kNumTypes; t++) v.push_back(b.TypeStart(t));
  return v;
}
// These are the same boundaries in bytes. The final entry is the end of the last channel, which
// can be less than TotalSize because the total is rounded up.
std::vector<int> Offsets(const CharBones& b) {
  std::vector<int> v;
  for (int t = 0; t <= CharBones::kNumTypes; t++) v.push_back(b.TypeOffset(t));
  return v;
}
// Gives the names in stored order, so comparing the result checks the sorting as well as the
// membership.
std::vector<std::string> Names(const CharBones& b) {
  std::vector<std::string> v;
  for (const CharBones::Bone& bone : b.Bones()) v.push_back(bone.name.Str());
  return v;
}

}  // namespace

// A part after a dot that names no type does not end the search: "hand.rotq" is no channel, yet
// "hand.rotq.pos" is a position and "a.x.quat" a quaternion. Rotations need the axis letter, so
// "a.r" and "a.ro" fail, while "arm.sx" shows that an s alone is enough for a scale.
TEST(CharBones, NamesTheirTypesByTheLetterAfterTheDot) {
  struct Case {
    const char* name;
    CharBones::Type type;
  };
  const Case cases[] = {
      {"arm.pos", CharBones::kPos},     {"arm.scale", CharBones::kScale}, {"arm.quat", CharBones::kQuat},
      {"arm.rotx", CharBones::kRotX},   {"arm.roty", CharBones::kRotY},   {"arm.rotz", CharBones::kRotZ},
      {"arm.sx", CharBones::kScale},    {"hand.rotq", CharBones::kNotChannel}, {"nodot", CharBones::kNotChannel},
      {"a.r", CharBones::kNotChannel},  {"a.ro", CharBones::kNotChannel}, {"hand.rotq.pos", CharBones::kPos},
      {"a.x.quat", CharBones::kQuat},   {"", CharBones::kNotChannel},
  };
  for (const Case& c : cases) EXPECT_EQ(CharBones::TypeOf(Symbol(c.name)), c.type) << c.name;
}

TEST(CharBones, ChannelNamesReplaceWhatFollowsTheFirstDot) {
  EXPECT_STREQ(CharBones::ChannelName("bone_head.trans", CharBones::kQuat).Str(), "bone_head.quat");
  EXPECT_STREQ(CharBones::ChannelName("a.b.c", CharBones::kRotZ).Str(), "a.rotz");
  NoticeCatcher notices;
  EXPECT_TRUE(CharBones::ChannelName("nodot", CharBones::kPos).Null());
  EXPECT_TRUE(notices.Saw("\".\""));
  // The finished name must fit in 255 characters. 250 letters plus ".scale" make 256 and are
  // refused, while 249 plus ".scale" make 255 and pass. What counts is the new suffix, not the
  // ".trans" that it replaces.
  const std::string longName(300, 'x');
  EXPECT_TRUE(CharBones::ChannelName((longName + ".trans").c_str(), CharBones::kPos).Null());
  EXPECT_TRUE(CharBones::ChannelName((std::string(250, 'x') + ".trans").c_str(), CharBones::kScale).Null());
  EXPECT_FALSE(CharBones::ChannelName((std::string(249, 'x') + ".trans").c_str(), CharBones::kScale).Null());
  // One notice for each refused name: the one without a dot and the two that are too long.
  EXPECT_EQ(notices.Count(), 3);
}

TEST(CharBones, LayOutTheirChannelsByTypeThenName) {
  TestBones b({"spine.quat", "arm.pos", "arm.quat", "spine.pos"});
  EXPECT_EQ(Names(b), (std::vector<std::string>{"arm.pos", "spine.pos", "arm.quat", "spine.quat"}));
  // Read as boundaries, positions are bones 0 to 2, scales are empty at 2, quaternions are bones 2
  // to 4, and the three angle types are empty at 4.
  EXPECT_EQ(Starts(b), (std::vector<int>{0, 2, 2, 4, 4, 4, 4}));
  // Uncompressed, a vector takes 16 bytes just as a quaternion does, so two positions end at 32
  // and two quaternions at 64.
  EXPECT_EQ(Offsets(b), (std::vector<int>{0, 32, 32, 64, 64, 64, 64}));
  EXPECT_EQ(b.TotalSize(), 64);
  b.SetCompression(CharBones::kCompressionQuatBytes);
  // At this level a vector takes three shorts, 6 bytes, and a quaternion four bytes: 2 * 6 = 12,
  // then 12 + 2 * 4 = 20. The total is rounded up to a multiple of 16, giving 32.
  EXPECT_EQ(Offsets(b), (std::vector<int>{0, 12, 12, 20, 20, 20, 20}));
  EXPECT_EQ(b.TotalSize(), 32);
  // The offset is in bytes and the index counts bones: spine.quat is the second quaternion, so it
  // lies at 12 + 4 = 16 and is bone 3.
  EXPECT_EQ(b.FindOffset(Sym("spine.quat")), 16);
  EXPECT_EQ(b.FindIndex(Sym("spine.quat")), 3);
  EXPECT_EQ(b.FindOffset(Sym("leg.quat")), -1);
  EXPECT_EQ(b.FindPtr(Sym("leg.quat")), nullptr);

  TestBones r({"x.rotz"}, CharBones::kCompressionRotations);
  // A compressed angle is one short, so the channel ends at 2 while the total still rounds up to
  // 16.
  EXPECT_EQ(Offsets(r), (std::vector<int>{0, 0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(r.TotalSize(), 16);
}

TEST(CharBones, AddBonesKeepsTheFirstWeightAndRefusesNamesWithoutAChannel) {
  TestBones b({"arm.pos"});
  b.SetWeights(0.5f);
  NoticeCatcher notices;
  // Three cases in one call: a duplicate whose weight of 1 must not replace the 0.5 already there,
  // a name whose suffix is no channel type, and a new bone. The refused name does not stop the
  // bone after it from being added.
  b.AddBones(std::vector<CharBones::Bone>{{Sym("arm.pos"), 1}, {Sym("arm.trans"), 1}, {Sym("leg.pos"), 0.25f}});
  EXPECT_EQ(Names(b), (std::vector<std::string>{"arm.pos", "leg.pos"}));
  EXPECT_EQ(b.Bones()[0].weight, 0.5f);
  EXPECT_TRUE(b.BoneWeights());
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_TRUE(notices.Saw("arm.trans"));
  b.SetCompression(CharBones::kCompressionVectors);
  b.ClearBones();
  // Clearing the bones also resets the compression level, so bones added afterwards start out
  // uncompressed unless a level is set again.
  EXPECT_EQ(b.Compression(), CharBones::kCompressionOff);
  EXPECT_EQ(b.NumBones(), 0);
  EXPECT_EQ(b.TotalSize(), 0);
}

// The factors are compared by their bits, so a change in the last place fails, which a tolerance
// would hide. They are the floats nearest to 1/32767, 1/127 and 1/1300, and the angle step is
// exactly 5/8192.
TEST(CharBones, DecodingFactorsAreTheConsolesFloats) {
  EXPECT_EQ(std::bit_cast<uint32_t>(CharBones::kShortScale), 0x38000100u);
  EXPECT_EQ(std::bit_cast<uint32_t>(CharBones::kByteScale), 0x3C010204u);
  EXPECT_EQ(std::bit_cast<uint32_t>(CharBones::kInvVectorRange), 0x3A49A634u);
  EXPECT_EQ(CharBones::kAngleStep, 0.0006103515625f);
}

TEST(CharBones, EncodeAndDecodeEachCompressedChannel) {
  // A raw value written into the data and decoded, and a float encoded into raw.
  TestBones v({"a.pos"}, CharBones::kCompressionVectors);
  int16_t* raw = reinterpret_cast<int16_t*>(v.Start());
  raw[0] = 32767, raw[1] = -32767, raw[2] = 0;
  ExpectFloats(Channel(v, "a.pos"), {1300, -1300, 0}, 1e-3f);
  // Vectors are clamped to the range of plus or minus 1300 before they are stored. 650 is half of
  // it: 0.5 * 32767 = 16383.5, which rounds to 16384.
  v.Set("a.pos", {2000, -2000, 650});
  EXPECT_EQ(raw[0], 32767);
  EXPECT_EQ(raw[1], -32767);
  EXPECT_EQ(raw[2], 16384);

  TestBones q16({"a.quat"}, CharBones::kCompressionRotations);
  // Components outside -1 to 1 are clamped, so 2 is stored as the same 32767 as 1. The lower limit
  // is -32767, which keeps the scale symmetrical.
  q16.Set("a.quat", {1, -1, 0.5f, 2});
  const int16_t* s = reinterpret_cast<const int16_t*>(q16.Start());
  EXPECT_EQ(s[0], 32767);
  EXPECT_EQ(s[1], -32767);
  EXPECT_EQ(s[2], 16384);
  EXPECT_EQ(s[3], 32767);

  TestBones q8({"a.quat"}, CharBones::kCompressionQuatBytes);
  q8.Set("a.quat", {1, -0.5f, 0, -3});
  const int8_t* b = reinterpret_cast<const int8_t*>(q8.Start());
  EXPECT_EQ(b[0], 127);
  // Halves round upwards, not away from zero: -0.5 * 127 = -63.5 becomes -63. Decoding therefore
  // gives -63/127, about -0.496, and not -0.5.
  EXPECT_EQ(b[1], -63);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[3], -127);
  ExpectFloats(Channel(q8, "a.quat"), {1, -63.0f / 127, 0, -1});

  TestBones a({"a.rotz"}, CharBones::kCompressionRotations);
  a.Set("a.rotz", {1.0f});
  // 1 / (5 / 8192) = 1638.4, which is stored as 1638 and decodes to about 0.99976.
  EXPECT_EQ(*reinterpret_cast<const int16_t*>(a.Start()), 1638);
  ExpectFloats(Channel(a, "a.rotz"), {1638 * 5.0f / 8192});
}

// With a step of 5/8192 a short reaches just under 20 radians. 25 would need 40960 steps and is
// clamped, while 19 needs about 31130 and fits, so the last Set adds no notice. Unlike vectors and
// quaternions, angles use the full negative range down to -32768.
TEST(CharBones, AnglesBeyondTheShortRangeAreClampedWithANotice) {
  TestBones a({"a.rotz"}, CharBones::kCompressionRotations);
  NoticeCatcher notices;
  a.Set("a.rotz", {25.0f});
  EXPECT_EQ(*reinterpret_cast<const int16_t*>(a.Start()), 32767);
  a.Set("a.rotz", {-25.0f});
  EXPECT_EQ(*reinterpret_cast<const int16_t*>(a.Start()), -32768);
  EXPECT_EQ(notices.CountOf("clamped"), 2);
  a.Set("a.rotz", {19.0f});
  EXPECT_EQ(notices.Count(), 2);
}

// The values are multiplied by the weight passed in, not by the source's bone weights: at -1 the
// position becomes (-1, -2, -3) even though the source weighs 0.5. The bone weights gather
// separately, 0 + -1 * 0.5 = -0.5. The second call works on what the first one left behind.
TEST(CharBones, ScaleAddWeighsVectorsAnglesQuaternionsAndWeights) {
  TestBones src({"a.pos", "a.quat", "a.rotz"});
  src.Set("a.pos", {1, 2, 3});
  src.Set("a.quat", {0, 0, 0.6f, 0.8f});
  src.Set("a.rotz", {2});
  src.SetWeights(0.5f);
  TestBones dest({"a.pos", "a.quat", "a.rotz", "b.pos"});
  dest.SetWeights(0);
  src.ScaleAdd(dest, -1);
  // A negative weight adds the inverse rotation.
  ExpectFloats(Channel(dest, "a.quat"), {0, 0, 0.6f, -0.8f});
  ExpectFloats(Channel(dest, "a.pos"), {-1, -2, -3});
  ExpectFloats(Channel(dest, "a.rotz"), {-2});
  EXPECT_EQ(dest.Bones()[size_t(dest.FindIndex(Sym("a.quat")))].weight, -0.5f);
  // In the other hemisphere the quaternion is taken away: the sum stays on the destination's side.
  src.ScaleAdd(dest, 0.5f);
  // The dot product of (0, 0, 0.6, -0.8) and the source is 0.36 - 0.64, which is negative, so half
  // the source is subtracted: 0.6 - 0.3 = 0.3 and -0.8 - 0.4 = -1.2.
  ExpectFloats(Channel(dest, "a.quat"), {0, 0, 0.3f, -1.2f});
  // The source has no b.pos, so that channel stays untouched.
  ExpectFloats(Channel(dest, "b.pos"), {0, 0, 0});
}

TEST(CharBones, ScaleDownZeroesOrScalesTheMatchedChannels) {
  TestBones src({"a.pos", "a.quat"});
  for (float f : {0.0f, 0.5f}) {
    SCOPED_TRACE(f);
    TestBones dest({"a.pos", "a.quat", "b.pos"});
    dest.Set("a.pos", {2, 4, 6});
    dest.Set("a.quat", {0, 0, 1, 1});
    dest.Set("b.pos", {2, 2, 2});
    dest.SetWeights(0.75f);
    src.ScaleDown(dest, f);
    ExpectFloats(Channel(dest, "a.pos"), {2 * f, 4 * f, 6 * f});
    ExpectFloats(Channel(dest, "a.quat"), {0, 0, f, f});
    ExpectFloats(Channel(dest, "b.pos"), {2, 2, 2});
    // A factor of 0 clears the weight together with the values, so the channel counts as empty.
    // Another factor scales the values but leaves the weight at 0.75.
    EXPECT_EQ(dest.Bones()[0].weight, f == 0 ? 0 : 0.75f);
    // Sorting by type puts b.pos at index 1, ahead of a.quat, so this is the unmatched channel and
    // its weight must not change.
    EXPECT_EQ(dest.Bones()[1].weight, 0.75f);
  }
}

// The destination keeps 1 - 0.25 = 0.75 of its value. The source vector is then added as it
// stands, 4 * 0.75 + 0.25 = 3.25, while the angle and the quaternion are first multiplied by their
// weight: 2 * 0.75 + 1 * 0.25 = 1.75.
TEST(CharBones, BlendKeepsWhatTheGatheredWeightLeaves) {
  TestBones src({"a.pos", "a.rotz", "a.quat"});
  src.Set("a.pos", {0.25f, 0.5f, 0.75f});
  src.Set("a.rotz", {1});
  src.Set("a.quat", {0, 0, 1, 0});
  src.SetWeights(0.25f);
  TestBones dest({"a.pos", "a.rotz", "a.quat"});
  dest.Set("a.pos", {4, 4, 4});
  dest.Set("a.rotz", {2});
  dest.Set("a.quat", {0, 0, 0, 1});
  src.Blend(dest);
  ExpectFloats(Channel(dest, "a.pos"), {3.25f, 3.5f, 3.75f});
  ExpectFloats(Channel(dest, "a.rotz"), {2 * 0.75f + 0.25f});
  ExpectFloats(Channel(dest, "a.quat"), {0, 0, 0.25f, 0.75f});
  EXPECT_EQ(dest.Bones()[0].weight, 1);
}

// The two turns do not commute, so the sign of the y component shows which side the source was
// multiplied on. Vectors are not rotated by either call but simply added.
TEST(CharBones, RotateByAndRotateToComposeQuaternions) {
  const float h = std::sqrt(0.5f);
  TestBones src({"a.quat", "a.pos"});
  src.Set("a.quat", {0, 0, h, h});  // a quarter turn about z
  src.Set("a.pos", {1, 0, 0});
  TestBones dest({"a.quat", "a.pos"});
  dest.Set("a.quat", {h, 0, 0, h});  // a quarter turn about x
  src.RotateBy(dest);
  // Source on the left: z ⊗ x.
  ExpectFloats(Channel(dest, "a.quat"), {0.5f, 0.5f, 0.5f, 0.5f});
  ExpectFloats(Channel(dest, "a.pos"), {1, 0, 0});
  // RotateBy changed the quaternion in place, so it is set again. The position is left as it was,
  // which is why the next check finds 1 + 1 = 2.
  dest.Set("a.quat", {h, 0, 0, h});
  src.RotateTo(dest, 1);
  // Destination on the left: x ⊗ z.
  ExpectFloats(Channel(dest, "a.quat"), {0.5f, -0.5f, 0.5f, 0.5f});
  ExpectFloats(Channel(dest, "a.pos"), {2, 0, 0});
  // At weight 0 the source counts as the identity.
  dest.Set("a.quat", {h, 0, 0, h});
  src.RotateTo(dest, 0);
  ExpectFloats(Channel(dest, "a.quat"), {h, 0, 0, h});
}

// Each channel weighs 0.5, so 0.5 of the identity is missing. It goes onto w with the sign that w
// already has: -0.5 becomes -1 and 0.5 becomes 1. Adding it with the wrong sign would cancel
// a.quat to zero. The other components stay as they are.
TEST(CharBones, ScaleAddIdentityFillsTheMissingWeightOnTheChannelsSide) {
  TestBones b({"a.quat", "b.quat"});
  b.Set("a.quat", {0, 0, 0, -0.5f});
  b.Set("b.quat", {0, 0, 0.2f, 0.5f});
  b.SetWeights(0.5f);
  b.ScaleAddIdentity();
  ExpectFloats(Channel(b, "a.quat"), {0, 0, 0, -1});
  ExpectFloats(Channel(b, "b.quat"), {0, 0, 0.2f, 1});
}

// A source channel the destination lacks must not run the walk past the destination.
TEST(CharBones, MixingPassesOverChannelsTheDestinationLacks) {
  // The m channels sort between matching ones, and m.quat has a type the destination lacks
  // altogether. The walk must skip them in the source without moving on in the destination, or
  // z.pos and z.rotz would be missed.
  TestBones src({"a.pos", "m.pos", "z.pos", "m.quat", "m.rotz", "z.rotz"});
  src.Set("a.pos", {1, 1, 1});
  src.Set("z.pos", {3, 3, 3});
  src.Set("z.rotz", {2});
  struct Case {
    const char* name;
    std::function<void(CharBones&)> mix;
    float pos, rot;
  };
  const Case cases[] = {
      {"ScaleAdd", [&](CharBones& d) { src.ScaleAdd(d, 1); }, 3, 2},
      {"RotateBy", [&](CharBones& d) { src.RotateBy(d); }, 3, 2},
      {"RotateTo", [&](CharBones& d) { src.RotateTo(d, 0.5f); }, 1.5f, 1},
      {"Blend", [&](CharBones& d) { src.Blend(d); }, 3, 2},
      {"ScaleDown", [&](CharBones& d) { src.ScaleDown(d, 0); }, 0, 0},
  };
  // Every case starts from a new destination of zeros, so the expected value is the source's share
  // alone: RotateTo at 0.5 gives 3 * 0.5 = 1.5 and 2 * 0.5 = 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBones dest({"a.pos", "z.pos", "z.rotz"});
    c.mix(dest);
    ExpectFloats(Channel(dest, "z.pos"), {c.pos, c.pos, c.pos});
    ExpectFloats(Channel(dest, "z.rotz"), {c.rot});
  }
  // An empty destination takes nothing.
  TestBones none({});
  src.ScaleAdd(none, 1);
  EXPECT_EQ(none.NumBones(), 0);
}

// The mixing arithmetic works on floats, so a destination that holds shorts is turned away with a
// notice and its data stays at zero.
TEST(CharBones, MixingIntoACompressedBufferIsRefused) {
  TestBones src({"a.pos"});
  src.Set("a.pos", {1, 2, 3});
  TestBones dest({"a.pos"}, CharBones::kCompressionVectors);
  NoticeCatcher notices;
  src.ScaleAdd(dest, 1);
  ExpectFloats(Channel(dest, "a.pos"), {0, 0, 0});
  EXPECT_TRUE(notices.Saw("uncompressed"));
}

TEST(CharBones, CopyIntoConvertsBetweenLevelsAndLeavesOtherChannels) {
  TestBones src({"a.pos", "a.quat", "a.rotz", "b.pos"});
  src.Set("a.pos", {650, -1300, 13});
  src.Set("a.quat", {0, 0.6f, 0, 0.8f});
  src.Set("a.rotz", {1.5f});
  src.Set("b.pos", {1, 1, 1});
  // Each level makes a round trip from floats to packed data and back. c.pos exists only in the
  // packed set and b.pos only in the source, so neither may disturb the channels they share.
  for (int level = CharBones::kCompressionOff; level <= CharBones::kCompressionQuatBytes; level++) {
    SCOPED_TRACE(level);
    TestBones packed({"a.pos", "a.quat", "a.rotz", "c.pos"}, CharBones::CompressionType(level));
    packed.Set("c.pos", {7, 7, 7});
    EXPECT_EQ(src.CopyInto(packed), 0);
    TestBones back({"a.pos", "a.quat", "a.rotz"});
    packed.CopyInto(back);
    // The tolerances lie just above half a step of each encoding: 1300 / 32767 / 2 is about 0.02
    // for vectors, 1 / 127 / 2 about 0.004 for byte quaternions, and 5 / 8192 / 2 about 0.0003 for
    // angles.
    const float vtol = level >= CharBones::kCompressionVectors ? 0.03f : 1e-5f;
    const float qtol = level == CharBones::kCompressionQuatBytes ? 0.01f : level ? 1e-4f : 1e-6f;
    ExpectFloats(Channel(back, "a.pos"), {650, -1300, 13}, vtol);
    ExpectFloats(Channel(back, "a.quat"), {0, 0.6f, 0, 0.8f}, qtol);
    ExpectFloats(Channel(back, "a.rotz"), {1.5f}, level ? 4e-4f : 1e-6f);
    ExpectFloats(Channel(packed, "c.pos"), {7, 7, 7}, vtol);
  }
}

TEST(CharBones, StringValsPrintEachKind) {
  TestBones b({"a.pos", "a.quat", "a.rotz"});
  b.Set("a.pos", {1, 2.5f, -3});
  b.Set("a.quat", {0, 0, 0.6f, 0.8f});
  b.Set("a.rotz", {0.5f});
  EXPECT_STREQ(b.StringVal(Sym("a.pos")), "1 2.5 -3");
  EXPECT_STREQ(b.StringVal(Sym("a.quat")), "quat(0 0 0.6 0.8) euler(0 -0 73.7398)");
  EXPECT_STREQ(b.StringVal(Sym("a.rotz")), "deg 28.6479 rad 0.5");
  // A channel that is not in the set prints as an empty string, not as a null pointer.
  EXPECT_STREQ(b.StringVal(Sym("x.pos")), "");
  TestBones c({"a.rotz"}, CharBones::kCompressionRotations);
  c.Set("a.rotz", {0.5f});
  // A compressed angle shows the stored number in place of radians: 0.5 / (5 / 8192) = 819.2 is
  // stored as 819, and the degrees come from that rounded value, hence 28.6409 and not 28.6479.
  EXPECT_STREQ(c.StringVal(Sym("a.rotz")), "deg 28.6409 raw 819");
}

TEST_F(ClipTest, TheBonesPropertyEditsTheListAndKeepsItsOrder) {
  auto* b = Make<CharBonesAlloc>("bones");
  b->AddBones(std::vector<CharBones::Bone>{{Sym("b.pos"), 0.5f}, {Sym("a.quat"), 1}});
  // The values are cleared once the bones have given the buffer its size, since preview_val prints
  // them below.
  b->Zero();
  EXPECT_EQ(b->Property(Path({Sym("bones")}).Ptr(), true)->Int(), 2);
  EXPECT_STREQ(b->Property(Path({Sym("bones"), 0, Sym("name")}).Ptr(), true)->Sym().Str(), "b.pos");
  EXPECT_EQ(b->Property(Path({Sym("bones"), 0, Sym("weight")}).Ptr(), true)->Float(), 0.5f);
  EXPECT_STREQ(b->Property(Path({Sym("bones"), 0, Sym("preview_val")}).Ptr(), true)->Str(), "0 0 0");
  b->SetProperty(Path({Sym("bones"), 1, Sym("weight")}).Ptr(), DataNode(0.25f));
  EXPECT_EQ(b->Bones()[1].weight, 0.25f);
  // A new name is sorted into place.
  b->SetProperty(Path({Sym("bones"), 0, Sym("name")}).Ptr(), DataNode("z.rotx"));
  EXPECT_EQ(Names(*b), (std::vector<std::string>{"a.quat", "z.rotx"}));
  // A quaternion of 16 bytes and a float angle of 4 make 20, rounded up to 32. The edit therefore
  // laid the buffer out again as well as renaming the bone.
  EXPECT_EQ(b->TotalSize(), 32);
  b->InsertProperty(Path({Sym("bones"), 0}).Ptr(), DataNode(Sym("c.pos")));
  EXPECT_EQ(Names(*b), (std::vector<std::string>{"c.pos", "a.quat", "z.rotx"}));
  NoticeCatcher notices;
  // An integer is no bone name and "nochannel" has no type. Each edit gives one notice and leaves
  // the list as it was, so three bones remain.
  b->InsertProperty(Path({Sym("bones"), 0}).Ptr(), DataNode(0));
  b->SetProperty(Path({Sym("bones"), 0, Sym("name")}).Ptr(), DataNode("nochannel"));
  EXPECT_EQ(notices.Count(), 2);
  EXPECT_EQ(b->NumBones(), 3);
  b->RemoveProperty(Path({Sym("bones"), 1}).Ptr());
  EXPECT_EQ(Names(*b), (std::vector<std::string>{"c.pos", "z.rotx"}));
  EXPECT_EQ(b->TotalSize(), 32);
  EXPECT_EQ(b->ClassName(), Sym("CharBonesObject"));
}
