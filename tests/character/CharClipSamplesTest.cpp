/*
 * Checks clips that keep their channels in two sets: a full one with a sample at each step,
 * interpolated by beat, and one whose single sample is held for the whole clip. The builder fills
 * both, StuffBones prepares a destination that fits, and ScaleAdd adds the weighted values along
 * with a facing delta worked out from the change in position and turn. The facing set remembers
 * where its channels lie in the full set, so freezing channels or changing the compression must
 * bring it up to date. The loading tests write older records by hand and evaluate the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ClipTestUtil.h"
#include "character/CharClipBuilder.h"
#include "character/CharClipSamples.h"
#include "math/Trig.h"
#include "support/NoticeCatcher.h"

namespace {
class CharClipSamplesTest : public ClipTest {
 protected:
  // A clip over beats [start, end] made by the builder.
  CharClipSamples* Built(const char* name, const CharClipBuilder& b, float start, float end,
                         CharBones::CompressionType level = CharBones::kCompressionOff) {
    auto* c = Make<CharClipSamples>(name);
    c->SetStart(start);
    c->SetEnd(end);
    b.Build(*c, level);
    return c;
  }

  // A buffer holding every channel the clip lists, cleared, weights 0.
  static void Stuff(CharClip* clip, CharBonesAlloc& dest) {
    // The channels must be in place before their data can be cleared. ScaleAdd adds to values and
    // weights alike, so both have to start at 0 for the result to be the clip's share alone.
    clip->StuffBones(dest);
    dest.Zero();
    dest.SetWeights(0);
  }

  static std::vector<float> Eval(CharClipSamples* c, const char* name, float beat) {
    // The zeros stand for a channel the clip lacks, since EvaluateChannel then leaves the output
    // alone.
    float v[4] = {0, 0, 0, 0};
    c->EvaluateChannel(v, c->GetChannel(Sym(name)), beat);
    const CharBones::Type t = CharBones::TypeOf(Sym(name));
    // Positions and scales have three components, quaternions four and angles one. The comparison
    // relies on the position and scale types coming first in the enum.
    return std::vector<float>(v, v + (t <= CharBones::kScale ? 3 : t == CharBones::kQuat ? 4 : 1));
  }
};

// An old samples header of "a.rotz" (full) or "b.pos" (held), uncompressed, revisions 12 to 15:
// names with weights, ten type starts, the level, the count and a frame table.
void OldHeader(MemStream& s, bool full, int count) {
  s << int32_t(1) << (full ? "a.rotz" : "b.pos") << 1.0f;
  // Angles about z are the last type, so their only bone shows up at the end boundary alone. A
  // position is of the first type, so each boundary after the first is 1.
  const std::vector<int> starts = full ? std::vector<int>{0, 0, 0, 0, 0, 0, 1} : std::vector<int>{0, 1, 1, 1, 1, 1, 1};
  for (int t : starts) s << int32_t(t);
  // Three more starts bring the seven above to the ten that the old format wrote.
  s << int32_t(0) << int32_t(0) << int32_t(0);
  s << int32_t(CharBones::kCompressionOff) << int32_t(count) << int32_t(0);
}
}  // namespace

TEST_F(CharClipSamplesTest, SamplesPerBeatAndCountsAtTheEdges) {
  CharClipBuilder one(1);
  one.Set(Sym("a.rotz"), 0, 1.0f);
  CharClipSamples* c = Built("one", one, 0, 4);
  // The rate is (samples - 1) / length: one sample over four beats gives 0 and five samples over
  // two beats give 2. A clip without any full samples gives (0 - 1) / 4 = -0.25, although
  // NumSamples reports 1.
  EXPECT_EQ(c->SamplesPerBeat(), 0);
  EXPECT_EQ(c->NumSamples(), 1);
  auto* empty = Make<CharClipSamples>("empty");
  empty->SetEnd(4);
  EXPECT_EQ(empty->NumSamples(), 1);
  EXPECT_EQ(empty->SamplesPerBeat(), -0.25f);
  EXPECT_EQ(empty->Property(Sym("samples_per_beat"), true)->Float(), -0.25f);
  CharClipBuilder five(5);
  five.Set(Sym("a.rotz"), 4, 1.0f);
  // The frame table is counted separately from the samples: six entries here refer to five
  // samples.
  five.SetFrames({0, 1, 2, 3, 4, 4});
  CharClipSamples* f = Built("five", five, 0, 2);
  EXPECT_EQ(f->SamplesPerBeat(), 2);
  EXPECT_EQ(f->NumFrames(), 6);
  EXPECT_EQ(f->Property(Sym("num_frames"), true)->Int(), 6);
  // A clip of no length evaluates at its start.
  f->SetEnd(0);
  ExpectFloats(Eval(f, "a.rotz", 7), {0});
}

TEST_F(CharClipSamplesTest, ScaleAddInterpolatesTheFullSamplesAndAddsTheHeldOnes) {
  CharClipBuilder b(3);
  b.Set(Sym("a.pos"), 0, Vector3(0, 0, 0));
  b.Set(Sym("a.pos"), 1, Vector3(2, 2, 2));
  b.Set(Sym("a.pos"), 2, Vector3(4, 4, 4));
  b.Hold(Sym("b.quat"), Cvn::Quat(0, 0, 0.6f, 0.8f));
  CharClipSamples* c = Built("c", b, 0, 2);
  CharBonesAlloc dest;
  Stuff(c, dest);
  // The arguments after the destination are the weight, the beat and the step in beats. Three
  // samples over two beats make one per beat, so beat 0.5 lies halfway between (0, 0, 0) and (2,
  // 2, 2), and (1, 1, 1) * 0.5 gives 0.5. The held quaternion is only multiplied by the weight.
  c->ScaleAdd(dest, 0.5f, 0.5f, 0.5f);
  ExpectFloats(Channel(dest, "a.pos"), {0.5f, 0.5f, 0.5f});
  ExpectFloats(Channel(dest, "b.quat"), {0, 0, 0.3f, 0.4f});
  EXPECT_FLOAT_EQ(dest.Bones()[0].weight, 0.5f);
  c->ScaleDown(dest, 0);
  ExpectFloats(Channel(dest, "a.pos"), {0, 0, 0});
  ExpectFloats(Channel(dest, "b.quat"), {0, 0, 0, 0});
  // The builder carries a value on to the samples left unset.
  CharClipBuilder gaps(3);
  // Samples before the first value set are zero for a position and the identity for a quaternion.
  // The value set at 1 carries on to sample 2.
  gaps.Set(Sym("a.pos"), 1, Vector3(1, 2, 3));
  gaps.Set(Sym("a.quat"), 2, Cvn::Quat(1, 0, 0, 0));
  CharClipSamples* g = Built("g", gaps, 0, 2);
  ExpectFloats(Eval(g, "a.pos", 0), {0, 0, 0});
  ExpectFloats(Eval(g, "a.pos", 2), {1, 2, 3});
  ExpectFloats(Eval(g, "a.quat", 1), {0, 0, 0, 1});
}

TEST_F(CharClipSamplesTest, TheFacingDeltaWrapsTheTurnAndFollowsThePreviousFacing) {
  CharClipBuilder b(2);
  b.Set(Sym("bone_facing.pos"), 0, Vector3(0, 0, 0));
  b.Set(Sym("bone_facing.pos"), 1, Vector3(1, 0, 0));
  // The turn goes from 3 to -3 across the half-turn boundary. The plain difference is -6, but the
  // short way round is 2 * pi - 6, about 0.283.
  b.Set(Sym("bone_facing.rotz"), 0, 3.0f);
  b.Set(Sym("bone_facing.rotz"), 1, -3.0f);
  CharClipSamples* c = Built("walk", b, 0, 1);
  EXPECT_EQ(c->Facing().mFacingBones, &CharClipSamples::FacingSet::FacingRotAndPos());
  CharBonesAlloc dest;
  Stuff(c, dest);
  EXPECT_GE(dest.FindIndex(Sym("bone_facing_delta.rotz")), 0);
  c->ScaleAdd(dest, 1, 1, 1);
  ExpectFloats(Channel(dest, "bone_facing_delta.rotz"), {2 * kPi - 6}, 1e-5f);
  EXPECT_NEAR(Channel(dest, "bone_facing_delta.rotz")[0], 0.283f, 1e-3f);
  // The step of (1, 0, 0) is expressed relative to the facing at the previous beat, which was 3
  // radians, so it is rotated by -3 about z.
  ExpectFloats(Channel(dest, "bone_facing_delta.pos"), {std::cos(-3.0f), std::sin(-3.0f), 0});
  ExpectFloats(Channel(dest, "bone_facing.pos"), {1, 0, 0});
  // No step, no delta.
  dest.Zero();
  // A step of 0 makes the previous beat the same as the current one, so both differences vanish
  // even in the middle of the move.
  c->ScaleAdd(dest, 1, 0.5f, 0);
  ExpectFloats(Channel(dest, "bone_facing_delta.pos"), {0, 0, 0});
  ExpectFloats(Channel(dest, "bone_facing_delta.rotz"), {0});
}

TEST_F(CharClipSamplesTest, WithoutAFacingPositionThereIsNoFacingDelta) {
  CharClipBuilder b(2);
  b.Set(Sym("bone_facing.rotz"), 1, 1.0f);
  CharClipSamples* c = Built("turn", b, 0, 1);
  // A turn alone does not make a facing set, so the clip lists only its own channel and no delta.
  EXPECT_EQ(c->Facing().mFacingBones, nullptr);
  std::list<CharBones::Bone> bones;
  c->ListBones(bones);
  ASSERT_EQ(bones.size(), 1u);
  EXPECT_EQ(bones.front().name, Sym("bone_facing.rotz"));
  CharClipBuilder p(2);
  p.Set(Sym("bone_facing.pos"), 1, Vector3(1, 0, 0));
  CharClipSamples* walk = Built("walk", p, 0, 1);
  // A position alone is enough, and only the position delta is listed, with the clip's weight of
  // 0.5. With both channels present the set would also hold the turn.
  EXPECT_EQ(walk->Facing().mFacingBones, &CharClipSamples::FacingSet::FacingPos());
  walk->SetWeights(0.5f);
  bones.clear();
  walk->ListBones(bones);
  ASSERT_EQ(bones.size(), 2u);
  EXPECT_EQ(bones.back().name, Sym("bone_facing_delta.pos"));
  EXPECT_EQ(bones.back().weight, 0.5f);
}

TEST_F(CharClipSamplesTest, ChannelHandlesKeepTheTwoSetsApart) {
  CharClipBuilder b(2);
  b.Set(Sym("a.pos"), 0, Vector3(1, 2, 3));
  b.Hold(Sym("b.rotz"), 0.5f);
  CharClipSamples* c = Built("c", b, 0, 1);
  const intptr_t full = reinterpret_cast<intptr_t>(c->GetChannel(Sym("a.pos")));
  const intptr_t held = reinterpret_cast<intptr_t>(c->GetChannel(Sym("b.rotz")));
  // A handle is an offset plus 1, so the first channel at offset 0 differs from null, which means
  // no channel. Held channels are numbered from the end of the full set, which tells the two
  // apart.
  EXPECT_EQ(full, 1);
  EXPECT_GT(held, c->Full().TotalSize());
  EXPECT_EQ(c->GetChannel(Sym("z.pos")), nullptr);
  ExpectFloats(Eval(c, "b.rotz", 0.5f), {0.5f});
  ExpectFloats(Eval(c, "a.pos", 0), {1, 2, 3});
  // The sevens show whether anything was written. Neither a handle beyond both sets nor a null one
  // may touch the output, and both calls still return true.
  float out[4] = {7, 7, 7, 7};
  EXPECT_TRUE(c->EvaluateChannel(out, reinterpret_cast<const void*>(intptr_t(1000)), 0));
  EXPECT_TRUE(c->EvaluateChannel(out, nullptr, 0));
  EXPECT_EQ(out[0], 7);
}

TEST_F(CharClipSamplesTest, RelativeClipsAreMeasuredFromTheBasesStart) {
  CharClipBuilder base(2);
  base.Set(Sym("a.pos"), 0, Vector3(1, 2, 3));
  base.Set(Sym("a.quat"), 0, Cvn::Quat(0, 0, 0.6f, 0.8f));
  base.Set(Sym("a.rotz"), 0, 1.0f);
  // The second sample of the base is far off on purpose: if anything but its start were
  // subtracted, the results below would show it.
  base.Set(Sym("a.pos"), 1, Vector3(9, 9, 9));
  CharClipSamples* b = Built("base", base, 2, 4);
  CharClipBuilder moving(2);
  moving.Set(Sym("a.pos"), 0, Vector3(1, 2, 3));
  moving.Set(Sym("a.quat"), 0, Cvn::Quat(0, 0, 0.6f, 0.8f));
  moving.Set(Sym("a.rotz"), 0, 1.0f);
  moving.Set(Sym("a.pos"), 1, Vector3(2, 4, 6));
  moving.Set(Sym("a.quat"), 1, Cvn::Quat(0, 0, 0.6f, 0.8f));
  // The difference from the base is 1.5 * pi, which is wrapped into half a turn either way and so
  // becomes -pi / 2.
  moving.Set(Sym("a.rotz"), 1, 1 + 1.5f * kPi);
  moving.Hold(Sym("b.pos"), Vector3(5, 5, 5));
  for (int level = CharBones::kCompressionOff; level <= CharBones::kCompressionQuatBytes; level++) {
    SCOPED_TRACE(level);
    // SetRelative rewrites the samples themselves, so each level needs a clip of its own. The
    // wider tolerances allow for subtracting values that were rounded when packed.
    CharClipSamples* c = Built("moving", moving, 0, 1, CharBones::CompressionType(level));
    c->SetRelative(b);
    const float vtol = level >= CharBones::kCompressionVectors ? 0.05f : 1e-5f;
    const float qtol = level == CharBones::kCompressionQuatBytes ? 0.02f : 1e-3f;
    ExpectFloats(Eval(c, "a.pos", 0), {0, 0, 0}, vtol);
    ExpectFloats(Eval(c, "a.quat", 0), {0, 0, 0, 1}, qtol);
    ExpectFloats(Eval(c, "a.rotz", 0), {0}, 1e-3f);
    // (2, 4, 6) - (1, 2, 3) = (1, 2, 3).
    ExpectFloats(Eval(c, "a.pos", 1), {1, 2, 3}, vtol);
    // Three quarters of a turn the other way round.
    ExpectFloats(Eval(c, "a.rotz", 1), {-kPi / 2}, 1e-3f);
    // The base lacks b.pos: it stays as it was.
    ExpectFloats(Eval(c, "b.pos", 0), {5, 5, 5}, vtol);
    // Clearing the relative clip leaves the samples; setting the same again does nothing.
    c->SetRelative(b);
    c->SetRelative(nullptr);
    // Subtracting the base again in the repeated call would give (0, 0, 0), and adding it back on
    // clearing would give (2, 4, 6).
    ExpectFloats(Eval(c, "a.pos", 1), {1, 2, 3}, vtol);
    delete c;
  }
}

TEST_F(CharClipSamplesTest, FreezeBonesHoldsTheFirstSampleAndKeepsTheFacing) {
  CharClipBuilder b(2);
  b.Set(Sym("a.pos"), 0, Vector3(1, 2, 3));
  b.Set(Sym("a.pos"), 1, Vector3(4, 5, 6));
  b.Set(Sym("bone_facing.pos"), 1, Vector3(0, 2, 0));
  CharClipSamples* c = Built("c", b, 0, 1);
  const std::string before = SavedPart(c);
  // Neither name is a channel of the clip, so the saved bytes must stay exactly the same.
  c->FreezeBones({Sym("nothing.pos"), Sym("other.quat")});
  EXPECT_EQ(SavedPart(c), before);
  // Without held channels so far, the clip gets a sample to hold them in.
  c->FreezeBones({Sym("a.pos")});
  EXPECT_EQ(c->Full().FindIndex(Sym("a.pos")), -1);
  EXPECT_EQ(c->One().NumSamples(), 1);
  // At beat 1 the moving channel would have given (4, 5, 6), but now the first sample holds
  // throughout.
  ExpectFloats(Eval(c, "a.pos", 1), {1, 2, 3});
  // a.pos lay before the facing position: the facing set follows it.
  CharBonesAlloc dest;
  Stuff(c, dest);
  c->ScaleAdd(dest, 1, 1, 1);
  ExpectFloats(Channel(dest, "bone_facing_delta.pos"), {0, 2, 0});
  Cvn::Object* msgTarget = c;
  // The array is made with two nodes and cut down to one, leaving a list with a single symbol in
  // it.
  DataArrayPtr names(DataNode(Sym("bone_facing.pos")), DataNode(0));
  names->Resize(1);
  msgTarget->Handle(DataArrayPtr(DataNode(0), DataNode(Sym("freeze_bones")), DataNode(names)).Ptr(), true);
  // With the facing position held there is no movement left to measure, so the facing set is
  // dropped. The full set is empty as well, since a.pos was frozen before.
  EXPECT_EQ(c->Facing().mFacingBones, nullptr);
  EXPECT_EQ(c->Full().NumBones(), 0);
}

TEST_F(CharClipSamplesTest, ChangeCompressionMovesTheFacingChannels) {
  CharClipBuilder b(2);
  b.Set(Sym("a.pos"), 1, Vector3(4, 5, 6));
  b.Set(Sym("bone_facing.pos"), 1, Vector3(0, 2, 0));
  b.Hold(Sym("h.rotz"), 0.5f);
  CharClipSamples* c = Built("c", b, 0, 1);
  // bone_facing.pos lies behind a.pos, so its place moves from 16 bytes to 6 once vectors are
  // packed. A remembered offset that was not renewed would read the wrong data.
  const int before = c->Facing().mPosChannel;
  c->Handle(DataArrayPtr(DataNode(0), DataNode(Sym("change_compression")), DataNode(2)).Ptr(), true);
  EXPECT_EQ(c->Property(Sym("compression"), true)->Int(), 2);
  EXPECT_EQ(c->One().Compression(), CharBones::kCompressionVectors);
  EXPECT_NE(c->Facing().mPosChannel, before);
  CharBonesAlloc dest;
  Stuff(c, dest);
  c->ScaleAdd(dest, 1, 1, 1);
  ExpectFloats(Channel(dest, "bone_facing_delta.pos"), {0, 2, 0}, 0.05f);
  ExpectFloats(Channel(dest, "h.rotz"), {0.5f}, 1e-3f);
  // The paths reach into each set by name, and both sets must have taken the new level.
  EXPECT_EQ(c->Property(Path({Sym("full"), Sym("compression")}).Ptr(), true)->Int(), 2);
  EXPECT_EQ(c->Property(Path({Sym("full"), Sym("num_samples")}).Ptr(), true)->Int(), 2);
  EXPECT_EQ(c->Property(Path({Sym("one"), Sym("bones"), 0, Sym("name")}).Ptr(), true)->Sym(), Sym("h.rotz"));
}

TEST_F(CharClipSamplesTest, SavesLoadsAndCopiesBothSetsAndTheExtraBones) {
  CharClipBuilder b(3);
  b.Set(Sym("a.pos"), 2, Vector3(4, 5, 6));
  b.Set(Sym("bone_facing.pos"), 1, Vector3(0, 2, 0));
  b.Set(Sym("bone_facing.rotz"), 2, 1.0f);
  b.Hold(Sym("h.quat"), Cvn::Quat(0, 0.6f, 0, 0.8f));
  CharClipSamples* c = Built("c", b, 0, 2, CharBones::kCompressionVectors);
  // Extra bones have no samples in the clip. They are saved, copied and listed after the clip's
  // own channels.
  c->ExtraBones().push_back(CharBones::Bone(Sym("extra.pos"), 0.5f));
  const std::string bytes = SavedPart(c);
  auto* back = Make<CharClipSamples>("back");
  LoadPart(back, bytes);
  // Saving the loaded clip again and comparing the bytes covers what the record holds without
  // checking each field.
  EXPECT_EQ(SavedPart(back), bytes);
  EXPECT_EQ(back->Facing().mFacingBones, &CharClipSamples::FacingSet::FacingRotAndPos());
  ASSERT_EQ(back->ExtraBones().size(), 1u);
  EXPECT_EQ(back->ExtraBones()[0].weight, 0.5f);
  ExpectFloats(Eval(back, "a.pos", 2), {4, 5, 6}, 0.05f);
  auto* copy = Make<CharClipSamples>("copy");
  copy->Copy(c, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(SavedPart(copy), bytes);
  ExpectFloats(Eval(copy, "h.quat", 0), {0, 0.6f, 0, 0.8f}, 1e-4f);
  std::list<CharBones::Bone> bones;
  copy->ListBones(bones);
  EXPECT_EQ(bones.back().name, Sym("extra.pos"));
  // The size counts more than the sample buffers of the two sets.
  EXPECT_GT(copy->AllocSize(), copy->Full().AllocateSize() + copy->One().AllocateSize());
}

// Revision 14 had no extra bones, and its samples (each with its own revision) a byte before
// their data.
TEST_F(CharClipSamplesTest, LoadsRevisionFourteen) {
  auto* head = Make<CharClipSamples>("head");
  head->SetEnd(1);
  MemStream s;
  s << int32_t(14);
  // The qualified call writes only the base clip's part, so the samples after it can be laid out
  // by hand in the old form. The end of 1 set above gives the two samples one beat.
  head->CharClip::Save(s);
  s << int32_t(14);
  OldHeader(s, true, 2);
  // The single byte comes first, then one float for each of the two samples. Halfway between 0.25
  // and 0.75 the clip gives 0.5.
  s << uint8_t(0) << 0.25f << 0.75f;
  s << int32_t(14);
  OldHeader(s, false, 1);
  // In the record a vector takes three floats, without the padding to 16 bytes it has in memory.
  s << uint8_t(0) << 1.0f << 2.0f << 3.0f;
  auto* c = Make<CharClipSamples>("c");
  LoadPart(c, Bytes(s));
  EXPECT_TRUE(c->ExtraBones().empty());
  ExpectFloats(Eval(c, "a.rotz", 0.5f), {0.5f});
  ExpectFloats(Eval(c, "b.pos", 0), {1, 2, 3});
}

// Up to revision 12 the samples were part of the clip's record: the two headers, a third one
// dropped, then the two sets' data.
TEST_F(CharClipSamplesTest, LoadsRevisionTwelveWithItsThreeHeaders) {
  auto* head = Make<CharClipSamples>("head");
  head->SetEnd(1);
  MemStream s;
  s << int32_t(12);
  head->CharClip::Save(s);
  OldHeader(s, true, 2);
  OldHeader(s, false, 1);
  // The count of 5 differs from the held set's 1, so keeping this header by mistake would show in
  // the sample counts below.
  OldHeader(s, false, 5);
  // Here there is no revision and no extra byte before the data. The two angle samples come first,
  // followed by the held position.
  s << 0.25f << 0.75f << 1.0f << 2.0f << 3.0f;
  auto* c = Make<CharClipSamples>("c");
  LoadPart(c, Bytes(s));
  EXPECT_EQ(c->Full().NumSamples(), 2);
  EXPECT_EQ(c->One().NumSamples(), 1);
  ExpectFloats(Eval(c, "a.rotz", 1), {0.75f});
  ExpectFloats(Eval(c, "b.pos", 0), {1, 2, 3});
}

TEST_F(CharClipSamplesTest, TheBuilderRefusesWhatIsNoChannelOrOutsideTheClip) {
  CharClipBuilder b(2);
  NoticeCatcher notices;
  // The first name has no channel type, and the samples 2 and -1 fall outside the two that exist,
  // 0 and 1.
  b.Set(Sym("a.trans"), 0, 1.0f);
  b.Set(Sym("a.rotz"), 2, 1.0f);
  b.Set(Sym("a.rotz"), -1, 1.0f);
  EXPECT_EQ(notices.Count(), 3);
  CharClipSamples* c = Built("c", b, 0, 1);
  // A refused value must not leave an empty channel behind, while the sample count comes from the
  // builder and stays 2.
  EXPECT_EQ(c->Full().NumBones(), 0);
  EXPECT_EQ(c->Full().NumSamples(), 2);
}
