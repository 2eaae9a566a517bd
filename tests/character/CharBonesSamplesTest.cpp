/*
 * Builds small sets of animation samples and checks how they are located, interpolated,
 * compressed, edited and stored. Samples are laid out and written uncompressed, then converted to
 * the level under test. Plain reads go through the sample last pointed at, which is state of the
 * object, so the reading helper sets it first; EvaluateChannel takes the sample as an argument
 * instead. The loading tests write records by hand in stream order: revision, channels, type
 * starts, level, sample count, frame table and sample data, with the differences of the older
 * revisions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ClipTestUtil.h"
#include "character/CharBonesSamples.h"
#include "support/NoticeCatcher.h"

namespace {
// Samples of the channels, written sample by sample: values[s][c] for channel c.
void Fill(CharBonesSamples& samples, std::vector<const char*> names, const std::vector<std::vector<std::vector<float>>>& values,
          CharBones::CompressionType level = CharBones::kCompressionOff) {
  std::vector<CharBones::Bone> bones;
  for (const char* n : names) bones.push_back(CharBones::Bone(Sym(n), 1));
  // The layout starts uncompressed whatever `level` is, because the values are written as plain
  // floats; the conversion happens once all samples are filled.
  samples.Set(bones, int(values.size()), CharBones::kCompressionOff);
  for (size_t s = 0; s < values.size(); s++) {
    samples.PointAt(int(s));
    // The channel is looked up by name, so the caller's order of values does not have to match the
    // order of the layout.
    for (size_t c = 0; c < names.size(); c++) samples.WriteChannel(samples.FindIndex(Sym(names[c])), values[s][c].data());
  }
  samples.ChangeCompression(level);
}

// Moves the object's current sample and leaves it there, so a later direct Channel read sees this
// sample.
std::vector<float> At(CharBonesSamples& samples, int sample, const char* name) {
  samples.PointAt(sample);
  return Channel(samples, name);
}

std::vector<float> Evaluated(const CharBonesSamples& samples, const char* name, int sample, float frac) {
  // Starts from zeros, so an evaluation that writes nothing shows up as zeros and not as leftover
  // memory.
  float v[4] = {0, 0, 0, 0};
  samples.EvaluateChannel(v, samples.FindOffset(Sym(name)), sample, frac);
  const CharBones::Type t = CharBones::TypeOf(Sym(name));
  // Positions and scales have three floats, quaternions four and single-axis rotations one.
  return std::vector<float>(v, v + (t <= CharBones::kScale ? 3 : t == CharBones::kQuat ? 4 : 1));
}

std::string SavedSamples(CharBonesSamples& samples) {
  MemStream s;
  samples.Save(s);
  return Bytes(s);
}

bool LoadSamples(CharBonesSamples& samples, const std::string& bytes) {
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  // Writing leaves the stream at its end, so it has to be rewound before Load can read the record.
  s.Seek(0, BinStream::kSeekBegin);
  return samples.Load(s);
}

// One sample record of "a.pos" then "a.rotz", uncompressed.
void WriteOldSample(MemStream& s, float pos, float rot) { s << pos << pos << pos << rot; }
}  // namespace

TEST(CharBonesSamples, FracToSampleSpreadsTheSamplesOverTheClip) {
  CharBonesSamples five;
  Fill(five, {"a.rotz"}, {{{0}}, {{1}}, {{2}}, {{3}}, {{4}}});
  struct Case {
    float frac;
    int sample;
    float rest;
  };
  // Five samples span four steps, so 0.6 * 4 = 2.4 gives sample 2 and a rest of 0.4. Fractions
  // outside 0 to 1 are clamped, and NAN counts as 0. At the last sample the rest is 0.
  const Case cases[] = {{0.5f, 2, 0}, {0.6f, 2, 0.4f}, {1, 4, 0}, {-3, 0, 0}, {7, 4, 0}, {0, 0, 0}, {NAN, 0, 0}};
  for (const Case& c : cases) {
    // The argument is both input and output: the fraction goes in and the rest towards the next
    // sample comes out, so each case needs its own copy.
    float f = c.frac;
    EXPECT_EQ(five.FracToSample(&f), c.sample) << c.frac;
    EXPECT_NEAR(f, c.rest, 1e-5f) << c.frac;
  }
  CharBonesSamples one;
  Fill(one, {"a.rotz"}, {{{0}}});
  float f = 0.7f;
  EXPECT_EQ(one.FracToSample(&f), 0);
  EXPECT_EQ(f, 0);
}

TEST(CharBonesSamples, AFrameTableMapsTheClipOntoItsSamples) {
  CharBonesSamples three;
  Fill(three, {"a.rotz"}, {{{0}}, {{1}}, {{2}}});
  // The fraction first runs over the table, then the table value over the samples. 0.75 * 2 = 1.5
  // lies halfway between the entries 0.5 and 2, which gives 1.25: sample 1 with a rest of 0.25.
  three.SetFrames({0, 0.5f, 2});
  float f = 0.25f;
  EXPECT_EQ(three.FracToSample(&f), 0);
  EXPECT_NEAR(f, 0.25f, 1e-6f);
  f = 0.75f;
  EXPECT_EQ(three.FracToSample(&f), 1);
  EXPECT_NEAR(f, 0.25f, 1e-6f);
  // A table that breaks its invariant never leads outside the samples.
  for (const std::vector<float>& bad : std::vector<std::vector<float>>{{0, 9, 30}, {-5, NAN, -1}, {0, 1}}) {
    // With three samples the valid positions run from 0 to 2. The tables hold values past the end,
    // negative values and NAN, or stop short of the last sample.
    three.SetFrames(bad);
    for (float frac : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f}) {
      f = frac;
      const int i = three.FracToSample(&f);
      EXPECT_GE(i, 0);
      EXPECT_LE(i, 2);
      // At the last sample the rest must be 0, as a reader would otherwise reach for a sample
      // behind it.
      EXPECT_TRUE(i < 2 || f == 0);
    }
  }
}

TEST(CharBonesSamples, ScaleAddSampleAddsTwoNeighboursByTheFraction) {
  CharBonesSamples samples;
  Fill(samples, {"a.pos"}, {{{0, 0, 0}}, {{4, 8, 4}}});
  TestBones dest({"a.pos"});
  // The weights start at 0 because ScaleAddSample adds to them; after one call with scale 2 the
  // weight is 2.
  dest.SetWeights(0);
  // A quarter of the way from 0 to (4, 8, 4) is (1, 2, 1), and the scale 2 makes it (2, 4, 2).
  samples.ScaleAddSample(dest, 2, 0, 0.25f);
  ExpectFloats(Channel(dest, "a.pos"), {2, 4, 2});
  EXPECT_FLOAT_EQ(dest.Bones()[0].weight, 2);
  // Clears the sum of the previous call, which would otherwise still be part of the next result.
  dest.Zero();
  samples.ScaleAddSample(dest, 1, 1, 0);
  ExpectFloats(Channel(dest, "a.pos"), {4, 8, 4});
  // Outside the samples nothing is added.
  samples.ScaleAddSample(dest, 1, 5, 0);
  samples.ScaleAddSample(dest, 1, -1, 0);
  ExpectFloats(Channel(dest, "a.pos"), {4, 8, 4});
}

TEST(CharBonesSamples, EvaluateChannelInterpolatesEachKind) {
  for (int level = CharBones::kCompressionOff; level <= CharBones::kCompressionQuatBytes; level++) {
    SCOPED_TRACE(level);
    CharBonesSamples samples;
    Fill(samples, {"a.pos", "a.quat", "a.rotz"},
         {{{0, 10, 0}, {0, 0, 0, 1}, {0.5f}}, {{100, 20, 0}, {0, 0, 1, 0}, {1.5f}}},
         CharBones::CompressionType(level));
    // The tolerance grows only at the levels that compress the channel in question: vectors from
    // kCompressionVectors on, quaternions at the byte level.
    const float vtol = level >= CharBones::kCompressionVectors ? 0.05f : 1e-5f;
    const float qtol = level == CharBones::kCompressionQuatBytes ? 0.01f : 1e-4f;
    ExpectFloats(Evaluated(samples, "a.pos", 0, 0.25f), {25, 12.5f, 0}, vtol);
    // A fraction of 1 gives the next sample in full, without the caller having to raise the index.
    ExpectFloats(Evaluated(samples, "a.pos", 0, 1), {100, 20, 0}, vtol);
    // Not normalised, no sign flip.
    ExpectFloats(Evaluated(samples, "a.quat", 0, 0.5f), {0, 0, 0.5f, 0.5f}, qtol);
    ExpectFloats(Evaluated(samples, "a.rotz", 0, 0.5f), {1}, 1e-3f);
    ExpectFloats(Evaluated(samples, "a.rotz", 1, 0), {1.5f}, 1e-3f);
    // The last sample has no next one to lean towards.
    ExpectFloats(Evaluated(samples, "a.rotz", 1, 0.5f), {1.5f}, 1e-3f);
  }
  CharBonesSamples samples;
  Fill(samples, {"a.rotz"}, {{{1}}});
  // 7 is a marker. An offset past the data, a sample past the end and a negative offset, as
  // FindOffset-style lookups may pass on, must leave the output untouched.
  float out = 7;
  samples.EvaluateChannel(&out, 64, 0, 0);
  samples.EvaluateChannel(&out, 0, 3, 0);
  samples.EvaluateChannel(&out, -1, 0, 0);
  EXPECT_EQ(out, 7);
}

TEST(CharBonesSamples, SetPreviewClampsItsSample) {
  CharBonesSamples samples;
  Fill(samples, {"a.rotz"}, {{{0}}, {{1}}, {{2}}, {{3}}});
  samples.SetPreview(10);
  // The preview also points the object at the clamped sample, which is why a plain Channel read
  // then returns its value.
  EXPECT_EQ(samples.PreviewSample(), 3);
  ExpectFloats(Channel(samples, "a.rotz"), {3});
  samples.SetPreview(-1);
  EXPECT_EQ(samples.PreviewSample(), 0);
  ExpectFloats(Channel(samples, "a.rotz"), {0});
}

TEST(CharBonesSamples, SaveAndLoadAtEveryLevel) {
  for (int level = CharBones::kCompressionOff; level <= CharBones::kCompressionQuatBytes; level++) {
    SCOPED_TRACE(level);
    CharBonesSamples samples;
    Fill(samples, {"a.pos", "b.scale", "a.quat", "a.rotx", "a.rotz"},
         {{{1, 2, 3}, {1, 1, 1}, {0, 0.6f, 0, 0.8f}, {0.1f}, {-0.2f}},
          {{-4, 5, 600}, {2, 1, 1}, {0.6f, 0, 0, -0.8f}, {1.1f}, {3}}},
         CharBones::CompressionType(level));
    // Three entries for two samples: the table may be longer than the sample count, as long as its
    // values stay within 0 to 1.
    samples.SetFrames({0, 0.25f, 1});
    const std::string bytes = SavedSamples(samples);
    CharBonesSamples back;
    ASSERT_TRUE(LoadSamples(back, bytes));
    EXPECT_EQ(back.Compression(), level);
    EXPECT_EQ(back.NumSamples(), 2);
    EXPECT_EQ(back.Frames(), samples.Frames());
    EXPECT_EQ(SavedSamples(back), bytes);
    // Compared with the original at the same level, not with the source values, so the loss from
    // compression does not enter.
    ExpectFloats(At(back, 1, "a.pos"), At(samples, 1, "a.pos"));
    ExpectFloats(At(back, 1, "a.quat"), At(samples, 1, "a.quat"));
  }
}

// Revision 9 stored only the names, nine words the layout no longer needs, then the level and
// the count; the type starts follow from the names.
TEST(CharBonesSamples, LoadsRevisionNineFromItsNames) {
  MemStream s;
  s << int32_t(9) << int32_t(2) << "a.pos" << "a.rotz";
  // These words have to be skipped; taken as type starts, -1 would make the layout invalid.
  for (int k = 0; k < 9; k++) s << int32_t(-1);
  s << int32_t(CharBones::kCompressionOff) << int32_t(2);
  WriteOldSample(s, 1, 0.5f);
  WriteOldSample(s, 2, 1.5f);
  CharBonesSamples samples;
  ASSERT_TRUE(LoadSamples(samples, Bytes(s)));
  EXPECT_EQ(samples.NumBones(), 2);
  // One vector channel stands before the quaternions, so their start is 1 although there are none.
  // The last start equals the number of channels.
  EXPECT_EQ(samples.TypeStart(CharBones::kQuat), 1);
  EXPECT_EQ(samples.TypeStart(CharBones::kNumTypes), 2);
  // The revision stores no weights, so each channel gets 1; it has no frame table either.
  EXPECT_EQ(samples.Bones()[0].weight, 1);
  EXPECT_TRUE(samples.Frames().empty());
  ExpectFloats(At(samples, 1, "a.pos"), {2, 2, 2});
  ExpectFloats(At(samples, 1, "a.rotz"), {1.5f});
}

// Revisions 10 to 15 stored ten type starts, of which seven are the layout; 14 has a byte before
// the samples.
TEST(CharBonesSamples, LoadsRevisionsFourteenAndFifteen) {
  for (int rev : {14, 15}) {
    SCOPED_TRACE(rev);
    MemStream s;
    s << int32_t(rev) << int32_t(2) << "a.pos" << 0.5f << "a.rotz" << 0.25f;
    // The first seven say that the position is channel 0 and the z rotation channel 1, with 2 as
    // the end. The three 99s fit no layout, so using them instead of skipping them would show.
    for (int start : {0, 1, 1, 1, 1, 1, 2, 99, 99, 99}) s << int32_t(start);
    s << int32_t(CharBones::kCompressionOff) << int32_t(2) << int32_t(2) << 0.0f << 1.0f;
    // Left unread, this byte would shift all the floats behind it by one byte.
    if (rev == 14) s << uint8_t(0xAB);
    WriteOldSample(s, 1, 0.5f);
    WriteOldSample(s, 2, 1.5f);
    CharBonesSamples samples;
    ASSERT_TRUE(LoadSamples(samples, Bytes(s)));
    EXPECT_EQ(samples.Bones()[1].weight, 0.25f);
    EXPECT_EQ(samples.Frames(), (std::vector<float>{0, 1}));
    ExpectFloats(At(samples, 1, "a.pos"), {2, 2, 2});
    ExpectFloats(At(samples, 1, "a.rotz"), {1.5f});
  }
}

TEST(CharBonesSamples, ADamagedLayoutIsRefusedWithANotice) {
  struct Case {
    const char* why;
    int rev;
    std::vector<const char*> names;
    std::vector<int> starts;
    int level, count;
  };
  // The first member doubles as the text the notice must contain. In the second case the starts
  // claim two positions, while the second name is a z rotation.
  const Case cases[] = {
      {"out of order", 16, {"b.pos", "a.pos"}, {0, 2, 2, 2, 2, 2, 2}, 0, 1},
      {"disagree", 16, {"a.pos", "a.rotz"}, {0, 2, 2, 2, 2, 2, 2}, 0, 1},
      {"no channel", 16, {"a.trans"}, {0, 1, 1, 1, 1, 1, 1}, 0, 1},
      {"compression level", 16, {"a.pos"}, {0, 1, 1, 1, 1, 1, 1}, 7, 1},
      {"negative sample count", 16, {"a.pos"}, {0, 1, 1, 1, 1, 1, 1}, 0, -2},
      {"revision 17", 17, {"a.pos"}, {0, 1, 1, 1, 1, 1, 1}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MemStream s;
    s << int32_t(c.rev) << int32_t(c.names.size());
    for (const char* n : c.names) s << n << 1.0f;
    for (int t : c.starts) s << int32_t(t);
    s << int32_t(c.level) << int32_t(c.count) << int32_t(0);
    // Enough data follows that the refusal must come from the layout and not from a stream that
    // ends too early.
    for (int k = 0; k < 16; k++) s << 0.0f;
    CharBonesSamples samples;
    NoticeCatcher notices;
    EXPECT_FALSE(LoadSamples(samples, Bytes(s)));
    EXPECT_TRUE(notices.Saw(c.why)) << notices.Last();
    // A refused load leaves the object empty instead of half filled.
    EXPECT_EQ(samples.NumBones(), 0);
    EXPECT_EQ(samples.NumSamples(), 0);
  }
}

TEST(CharBonesSamples, ACountBeyondTheStreamCostsOnlyWhatTheStreamHolds) {
  MemStream s;
  s << int32_t(16) << int32_t(1) << "a.rotz" << 1.0f;
  for (int t : {0, 0, 0, 0, 0, 0, 1}) s << int32_t(t);
  // The header promises a billion samples and three floats follow. Load returns false but keeps
  // the three it could read, and memory must grow with the data, not with the count.
  s << int32_t(CharBones::kCompressionOff) << int32_t(1000000000) << int32_t(0);
  for (int k = 0; k < 3; k++) s << float(k);
  CharBonesSamples samples;
  EXPECT_FALSE(LoadSamples(samples, Bytes(s)));
  EXPECT_EQ(samples.NumSamples(), 3);
  EXPECT_LE(samples.AllocateSize(), 3 * 16);
  ExpectFloats(At(samples, 2, "a.rotz"), {2});
  // A frame table that does not fit the samples is dropped with a notice.
  MemStream t;
  t << int32_t(16) << int32_t(1) << "a.rotz" << 1.0f;
  for (int v : {0, 0, 0, 0, 0, 0, 1}) t << int32_t(v);
  // The second frame entry, 5, lies beyond the last sample, 1. The table alone is given up; the
  // two samples still load and replace those of the failed load.
  t << int32_t(CharBones::kCompressionOff) << int32_t(2) << int32_t(2) << 0.0f << 5.0f << 1.0f << 2.0f;
  NoticeCatcher notices;
  ASSERT_TRUE(LoadSamples(samples, Bytes(t)));
  EXPECT_TRUE(samples.Frames().empty());
  EXPECT_TRUE(notices.Saw("frame table"));
}

TEST(CharBonesSamples, ChangeCompressionConvertsEverySample) {
  CharBonesSamples samples;
  Fill(samples, {"a.pos", "a.quat", "a.rotz"},
       {{{1, 2, 3}, {0, 0.6f, 0, 0.8f}, {1}}, {{-10, 20, 30}, {0.6f, 0, 0, -0.8f}, {-2}}});
  samples.ChangeCompression(CharBones::kCompressionQuatBytes);
  // Uncompressed, the eight floats of a sample take 32 bytes; at this level 16 are enough, so both
  // samples together need 32.
  EXPECT_EQ(samples.TotalSize(), 16);
  EXPECT_EQ(samples.AllocateSize(), 32);
  // Converting back does not restore lost precision, hence the tolerances on the values below.
  samples.ChangeCompression(CharBones::kCompressionOff);
  ExpectFloats(At(samples, 1, "a.pos"), {-10, 20, 30}, 0.05f);
  ExpectFloats(At(samples, 1, "a.quat"), {0.6f, 0, 0, -0.8f}, 0.01f);
  ExpectFloats(At(samples, 1, "a.rotz"), {-2}, 1e-3f);
  CharBonesSamples wide;
  // 30 and -30 are too large for the compressed form of an angle and 3 is not. One notice reports
  // both, instead of one for each angle.
  Fill(wide, {"a.rotz"}, {{{30}}, {{-30}}, {{3}}});
  NoticeCatcher notices;
  wide.ChangeCompression(CharBones::kCompressionRotations);
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_TRUE(notices.Saw("2 angles"));
  // An unknown level is ignored, and the samples keep the one they have.
  wide.ChangeCompression(CharBones::CompressionType(9));
  EXPECT_EQ(wide.Compression(), CharBones::kCompressionRotations);
}

TEST(CharBonesSamples, InsertingAndRemovingBonesKeepsTheOtherChannels) {
  CharBonesSamples samples;
  Fill(samples, {"b.pos", "b.rotz"}, {{{1, 1, 1}, {0.5f}}, {{2, 2, 2}, {1.5f}}});
  // a.pos sorts ahead of b.pos, so the old channels move to new offsets and their data has to move
  // along in each sample. New channels start at zero.
  samples.InsertBones({CharBones::Bone(Sym("a.pos"), 1), CharBones::Bone(Sym("a.quat"), 0.5f)});
  EXPECT_EQ(samples.NumBones(), 4);
  EXPECT_EQ(samples.NumSamples(), 2);
  ExpectFloats(At(samples, 1, "b.pos"), {2, 2, 2});
  ExpectFloats(At(samples, 1, "b.rotz"), {1.5f});
  ExpectFloats(At(samples, 1, "a.pos"), {0, 0, 0});
  samples.RemoveBones({CharBones::Bone(Sym("b.pos"), 1)});
  EXPECT_EQ(samples.FindIndex(Sym("b.pos")), -1);
  ExpectFloats(At(samples, 1, "b.rotz"), {1.5f});
}

TEST(CharBonesSamples, TheSampleCountPropertyKeepsTheSamplesItHas) {
  CharBonesSamples samples;
  Fill(samples, {"a.rotz"}, {{{1}}, {{2}}});
  DataArrayPtr path = Path({Sym("num_samples")});
  DataNode v(4);
  // Growing from 2 to 4 keeps the first two samples and fills the added ones with zeros.
  ASSERT_TRUE(samples.SyncProperty(v, path.Ptr(), 0, kPropSet));
  EXPECT_EQ(samples.NumSamples(), 4);
  EXPECT_EQ(samples.AllocateSize(), 4 * samples.TotalSize());
  ExpectFloats(At(samples, 1, "a.rotz"), {2});
  ExpectFloats(At(samples, 3, "a.rotz"), {0});
  // A negative count is turned down with a notice, and the four samples stay.
  v = DataNode(-1);
  NoticeCatcher notices;
  samples.SyncProperty(v, path.Ptr(), 0, kPropSet);
  EXPECT_EQ(samples.NumSamples(), 4);
  EXPECT_EQ(notices.Count(), 1);
}

// A header whose data never came (the clip's record ended) promises samples it does not hold.
TEST(CharBonesSamples, AHeaderAloneHoldsNoSamples) {
  MemStream s;
  s << int32_t(16) << int32_t(1) << "a.rotz" << 1.0f;
  for (int t : {0, 0, 0, 0, 0, 0, 1}) s << int32_t(t);
  s << int32_t(CharBones::kCompressionOff) << int32_t(2) << int32_t(2) << 0.0f << 1.0f;
  // Steps over the four bytes of the revision, because LoadHeader expects to start behind it and
  // takes the revision from SetVer.
  s.Seek(4, BinStream::kSeekBegin);
  CharBonesSamples samples;
  samples.SetVer(16);
  ASSERT_TRUE(samples.LoadHeader(s));
  // The header's count of 2 does not show until data is read, since readers rely on NumSamples
  // matching what is held. The frame table is withheld too.
  EXPECT_EQ(samples.NumSamples(), 0);
  EXPECT_TRUE(samples.Frames().empty());
  EXPECT_EQ(samples.NumBones(), 1);
  CharBonesSamples back;
  // Saving in this state must give a consistent record with no samples, one that loads again
  // without error.
  ASSERT_TRUE(LoadSamples(back, SavedSamples(samples)));
  EXPECT_EQ(back.NumSamples(), 0);
}
