// The particle system's saved form at every revision it reads, from fixtures written as each
// revision held them (the old bounce planes becoming transforms, the old relative-motion flag,
// the old material name, the old depth flag); preserved particles; copying; the script messages
// and properties.
#include <gtest/gtest.h>

#include <string>

#include "ParticleTestUtil.h"
#include "math/Trig.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
using PS = RndParticleSys;

// Closes every fixture: a load that reads too much or too little does not end on it.
constexpr uint32_t kParticleSysFileEnd = 0xC0FFEE11;

// The choices a test can vary in a fixture. The defaults give the current revision with nothing
// preserved. The stored count matters only from revision 11 on and with preserve set, and may
// differ from max on purpose, to test the bound.
struct PartFile {
  int rev = PS::kRev;
  bool bouncePlane = true;  // revisions 2 to 25
  bool preserve = false;
  int32_t max = 50;
  int32_t stored = 3;  // preserved particles
};

// Every stored value differs from the default; fields the loader drops hold junk.
std::string WritePart(const PartFile& f) {
  // The order of the writes below is the file layout itself. Fields carry no tags, so a misplaced
  // or wrongly gated write shifts everything after it.
  const int rev = f.rev;
  MemStream s;
  s << uint32_t(rev);
  // Revision 23 brings one object part and revision 28 a second, so the newest files hold two in a
  // row.
  if (rev >= 23) Cvn::Object().Save(s);
  if (rev >= 28) Cvn::Object().Save(s);
  if (rev >= 1) {
    // A default system supplies the three role parts through qualified calls, which write each
    // role alone and not the whole system.
    PS roles;
    roles.RndAnimatable::Save(s);
    roles.RndTransformable::Save(s);
    roles.RndDrawable::Save(s);
  }
  s << Vector2(3, 4);
  if (rev >= 36) s << 2.0f;
  s << Vector3(1, 2, 3) << Vector3(4, 5, 6) << Vector2(7, 8) << Vector2(0.1f, 0.2f) << Vector2(0.3f, 0.4f)
    << Vector2(9, 10);
  // The maximum burst count comes first, then three ranges, the last of them the duration.
  if (rev >= 33) s << int32_t(3) << Vector2(11, 12) << Vector2(13, 14) << Vector2(15, 16);
  s << Vector2(17, 18);
  if (rev >= 16) s << Vector2(19, 20);
  s << Cvn::Color(0.1f, 0.2f, 0.3f, 0.4f) << Cvn::Color(0.5f, 0.6f, 0.7f, 0.8f) << Cvn::Color(0.9f, 0.8f, 0.7f, 0.6f)
    << Cvn::Color(0.5f, 0.4f, 0.3f, 0.2f);
  if (rev >= 26) {
    s << "floor";
  } else if (rev >= 12) {
    // z = 2 as a plane: normal (0, 0, 2), d = -4.
    s << f.bouncePlane << 0.0f << 0.0f << 2.0f << -4.0f;
  } else if (rev >= 2) {
    // The older form is a point and a normal. The point (5, 5, 2) with normal (0, 0, 2) gives n·p
    // = 4, so d = -4: the same plane as the four floats of revisions 12 to 25.
    s << f.bouncePlane << Vector3(5, 5, 2) << Vector3(0, 0, 2);
  } else {
    // The first two revisions hold a count and four floats for each entry. The loader has to step
    // over all eight floats although it makes no bounce plane from them.
    s << uint32_t(2);
    for (int i = 0; i < 8; i++) s << -1.0f;
  }
  // Revision 24 keeps the material's name in the extra field that follows; its "old" loads as the
  // material old.mat.
  s << Vector3(0, 0, -1) << (rev == 24 ? "" : "spark.mat");
  if (rev == 24) s << "old";
  if (rev >= 18) {
    // The leading 1 reads back as kFancy; files before revision 18 have no type and load as
    // kPlain.
    s << int32_t(1) << 0.2f << 0.8f << 0.5f << Cvn::Color(0.25f, 0.5f, 0.75f, 1) << Cvn::Color(0.75f, 0.5f, 0.25f, 1);
  }
  // The -77 values are fields the loader must read and drop. Taking one for the maximum below
  // would show at once, since 50 is expected.
  if (rev <= 12) s << int32_t(-77);
  s << f.max;
  if (rev >= 3 && rev <= 12) s << int32_t(-77);
  if (rev >= 4) s << Vector2(21, 22) << Vector2(23, 24) << true;
  if (rev >= 30) s << true << Vector2(25, 26) << 0.3f;
  // Revision 37 put its random-direction flag between two fields of revision 30, so the writes
  // around it cannot be joined under one condition.
  if (rev >= 37) s << false;
  if (rev >= 30) s << 0.4f;
  if (rev >= 32) s << Vector2(27, 28) << Vector2(29, 30) << true << true << true << 2.5f;
  if (rev >= 34) s << true;
  // The old depth flag, held by revisions 5 to 14 only. It has no field in the system any more and
  // ends up as the material's z mode.
  if (rev >= 5 && rev <= 14) s << true;
  if (rev >= 6 && rev <= 16) s << "junk";
  // Revision 8 alone has this extra byte; without it the relative fields after it would be read
  // one byte off.
  if (rev == 8) s << uint8_t(0xEE);
  if (rev == 13) s << int32_t(-77);
  // Relative motion is a fraction from revision 20 on. Before that it was a flag, and true loads
  // as 1.
  if (rev >= 20) {
    s << 0.5f;
  } else if (rev >= 13) {
    s << true;
  }
  if (rev >= 27) s << "parent";
  if (rev >= 19) s << "emitter.mesh";
  // The subsample count was stored in revision 21, left out again, and came back with revision 31.
  if (rev == 21 || rev >= 31) s << int32_t(3);
  if (rev >= 28) s << false;
  if (rev >= 35) s << true;
  if (rev >= 29) s << true;
  // The preserve flag decides whether a count and particles follow. Each particle takes 36 bytes:
  // position 12, inverse life 4, colour 16 and size 4.
  if (rev >= 11) s << f.preserve;
  if (rev >= 11 && f.preserve) {
    s << f.stored;
    for (int i = 0; i < f.stored; i++) {
      s << Vector3(float(i), 0, 0) << 0.01f << Cvn::Color(0.1f * float(i), 0, 0, 1) << float(i + 1);
    }
  }
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

// Makes the objects the fixtures refer to before any load, since references are stored as names. A
// name changed here must change in WritePart too, or the reference comes back null. Load and Saved
// turn a system into bytes and back for the tests.
class ParticleFileTest : public ParticleTest {
 protected:
  ParticleFileTest() {
    Make<RndTransformable>("floor");
    Make<RndTransformable>("parent");
    Make<RndMat>("spark.mat");
    Make<RndMesh>("emitter.mesh");
  }
  // Gives null when no object has the name, which the tests rely on to show that no bounce
  // transform was made.
  template <class T>
  T* Obj(const char* name) {
    return mDir->Find<T>(name, false);
  }

  // Loads the bytes into p, which must read them to their end.
  static void Load(PS* p, const std::string& bytes) {
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    // Written after the fixture, so the stream still has data behind the part and a load that
    // reads too far meets this word rather than the end.
    s << kParticleSysFileEnd;
    s.Seek(0, BinStream::kSeekBegin);
    p->Load(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(end, kParticleSysFileEnd) << "the part was not read to its end";
  }

  // Not free of effects on the system: saving one whose pre-spawn flag is set also arms the
  // pre-spawn.
  static std::string Saved(PS* p) {
    MemStream s;
    p->Save(s);
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  }
};

// Adds the revision as a parameter, so each one runs as a test of its own with newly made objects
// and can fail by itself.
class EveryRevision : public ParticleFileTest, public testing::WithParamInterface<int> {};

// Each revision's fixture reads to its end, with what that revision held and the defaults for the
// rest.
TEST_P(EveryRevision, ReadsWhatItsRevisionHeld) {
  const int rev = GetParam();
  auto since = [rev](int first) { return rev >= first; };
  PartFile f;
  f.rev = rev;
  PS* p = Make<PS>("sparks.part");
  Load(p, WritePart(f));
  EXPECT_EQ(p->mLife, Vector2(3, 4));
  // Fields are checked against the stored value from their first revision on, and against the
  // default before it. Both sides are needed: a loader that read the field too early would fail
  // the second.
  EXPECT_EQ(p->ScreenAspect(), since(36) ? 2 : 1);
  EXPECT_EQ(p->mBoxExtent2, Vector3(4, 5, 6));
  EXPECT_EQ(p->mYaw, Vector2(0.3f, 0.4f));
  EXPECT_EQ(p->mEmitRate, Vector2(9, 10));
  EXPECT_EQ(p->mMaxBurst, since(33) ? 3 : 0);
  EXPECT_EQ(p->mDuration, since(33) ? Vector2(15, 16) : Vector2(20, 30));
  EXPECT_EQ(p->mStartSize, Vector2(17, 18));
  EXPECT_EQ(p->mDeltaSize, since(16) ? Vector2(19, 20) : Vector2(0, 0));
  EXPECT_EQ(p->mEndColorHigh, Cvn::Color(0.5f, 0.4f, 0.3f, 0.2f));
  EXPECT_EQ(p->mForceDir, Vector3(0, 0, -1));
  EXPECT_EQ(p->GetType(), since(18) ? PS::kFancy : PS::kPlain);
  EXPECT_EQ(p->mShrinkRatio, since(18) ? 0.8f : 1);
  EXPECT_EQ(p->mMidColorHigh, since(18) ? Cvn::Color(0.75f, 0.5f, 0.25f, 1) : Cvn::Color(1, 1, 1, 1));
  EXPECT_EQ(p->MaxParticles(), 50);
  EXPECT_EQ(p->mBubbleSize, since(4) ? Vector2(23, 24) : Vector2(1, 1));
  EXPECT_EQ(p->mBubble, since(4));
  EXPECT_EQ(p->mSpin, since(30));
  EXPECT_EQ(p->mRPMDrag, since(30) ? 0.3f : 0);
  // The file holds false and the default is true, hence the negation; the frame drive below works
  // the same way.
  EXPECT_EQ(p->mRandomDirection, !since(37));
  EXPECT_EQ(p->mDrag, since(30) ? 0.4f : 0);
  EXPECT_EQ(p->mEndOffset, since(32) ? Vector2(29, 30) : Vector2(0, 0));
  EXPECT_EQ(p->ConstantArea(), since(32));
  EXPECT_EQ(p->StretchScale(), since(32) ? 2.5f : 1);
  EXPECT_EQ(p->Perspective(), since(34));
  EXPECT_EQ(p->RelativeMotion(), since(20) ? 0.5f : since(13) ? 1 : 0);
  // A system without a stored parent is its own relative parent, not null.
  EXPECT_EQ(p->RelativeParent(), since(27) ? Obj<RndTransformable>("parent") : p);
  EXPECT_EQ(p->MeshEmitter(), since(19) ? Obj<RndMesh>("emitter.mesh") : nullptr);
  EXPECT_EQ(p->mFrameDrive, !since(28));
  EXPECT_EQ(p->mPauseOffscreen, since(35));
  EXPECT_EQ(p->mPreSpawn, since(29));
  EXPECT_EQ(p->PreSpawnPending(), since(29));
  // The fixtures store no such flag at any revision, so it must keep its default.
  EXPECT_TRUE(p->mAccountForTripleBuffer);
  EXPECT_FALSE(p->UsesPrivatePool());
  // The material: named, or from the old name; the old depth flag becomes its z mode.
  RndMat* mat = p->GetMat();
  // Stops here on null, as the checks below follow the pointer.
  ASSERT_NE(mat, nullptr);
  EXPECT_STREQ(mat->Name(), rev == 24 ? "old.mat" : "spark.mat");
  EXPECT_EQ(mat->GetZMode(), rev >= 5 && rev <= 14 ? RndMat::kZModeTransparent : RndMat::kZModeNormal);
  // The bounce plane: named, or made from the old plane, or dropped.
  RndTransformable* made = Obj<RndTransformable>("sparks_bounce.trans");
  if (since(26)) {
    EXPECT_EQ(p->BouncePlane(), Obj<RndTransformable>("floor"));
  } else if (since(2)) {
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(p->BouncePlane(), made);
    // The origin is the plane's point nearest to zero, -d·n/|n|² = 4·(0, 0, 2)/4 = (0, 0, 2), even
    // when the file gave (5, 5, 2). The z axis is the normal with its length of 2 kept; x and y
    // are unit axes.
    const Transform& w = made->WorldXfm();
    ExpectVec(w.v, 0, 0, 2);
    ExpectVec(w.m.z, 0, 0, 2);
    ExpectVec(w.m.x, 1, 0, 0);
    ExpectVec(w.m.y, 0, 1, 0);
  } else {
    EXPECT_EQ(p->BouncePlane(), nullptr);
    EXPECT_EQ(made, nullptr);
  }
}
// Range leaves out its end, so the + 1 brings in the current revision.
INSTANTIATE_TEST_SUITE_P(Revisions, EveryRevision, testing::Range(0, int(PS::kRev) + 1));

TEST_F(ParticleFileTest, TheCurrentRevisionSavesWhatItRead) {
  const std::string bytes = WritePart(PartFile());
  PS* p = Make<PS>("sparks.part");
  Load(p, bytes);
  // Equal bytes prove order, widths and values together, for the fields the loader drops would not
  // survive.
  EXPECT_EQ(Saved(p), bytes);
  // The subsamples come from the setter; revision 30 stores none, revision 21 does.
  EXPECT_EQ(p->Property(Symbol("subsamples"), true)->Int(), 3);
  for (int rev : {21, 30}) {
    PartFile f;
    f.rev = rev;
    PS* q = Make<PS>("old.part");
    Load(q, WritePart(f));
    // The fixture writes the count at revision 21 but not at 30, where the default 0 must remain.
    EXPECT_EQ(q->Property(Symbol("subsamples"), true)->Int(), rev == 21 ? 3 : 0) << rev;
    delete q;
  }
}

TEST_F(ParticleFileTest, TheHighHalfOfTheRevisionWordIsIgnored) {
  std::string bytes = WritePart(PartFile());
  // The stream stores a word high byte first, so bytes 0 and 1 are the high half and the revision
  // sits in bytes 2 and 3.
  bytes[0] = char(0x12);
  bytes[1] = char(0x34);
  PS* p = Make<PS>("sparks.part");
  Load(p, bytes);
  // The stretch scale exists only from revision 32 on, so reading it back shows the revision was
  // still understood.
  EXPECT_EQ(p->StretchScale(), 2.5f);
}

TEST_F(ParticleFileTest, AnOldPlaneFlagOffMakesNoBounceTransform) {
  // Revision 10 covers the point and normal, 15 the four floats. With the flag off the plane's
  // numbers are still in the file and must be read past, which Load checks.
  for (int rev : {10, 15}) {
    PartFile f;
    f.rev = rev;
    f.bouncePlane = false;
    PS* p = Make<PS>("sparks.part");
    Load(p, WritePart(f));
    EXPECT_EQ(p->BouncePlane(), nullptr);
    EXPECT_EQ(Obj<RndTransformable>("sparks_bounce.trans"), nullptr);
    delete p;
  }
}

TEST_F(ParticleFileTest, PreservedParticlesComeBackInReverseOrderAtRest) {
  PartFile f;
  f.preserve = true;
  PS* p = Make<PS>("kept.part");
  Load(p, WritePart(f));
  ASSERT_TRUE(p->UsesPrivatePool());
  std::vector<RndParticle*> live = Live(p);
  ASSERT_EQ(live.size(), 3u);
  for (int i = 0; i < 3; i++) {
    // Each particle read is linked at the head of the list, so the one stored first is the last:
    // stored 0 is found at index 2.
    const RndParticle* q = live[size_t(2 - i)];
    ExpectVec(q->pos, float(i), 0, 0);
    EXPECT_FLOAT_EQ(q->invLife, 0.01f);
    EXPECT_FLOAT_EQ(q->col.r, 0.1f * float(i));
    EXPECT_FLOAT_EQ(q->size, float(i + 1));
    // Velocity, angle and swing arm are not in the file, so a restored particle must start with
    // zeros and not with what its record held before.
    ExpectVec(q->vel, 0, 0, 0);
    EXPECT_EQ(q->angle, 0);
    EXPECT_EQ(q->swingArm, 0);
  }
  // Saved and read again: three, the order turned back.
  PS* q = Make<PS>("again.part");
  MemStream s;
  p->Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  q->Load(s);
  std::vector<RndParticle*> back = Live(q);
  ASSERT_EQ(back.size(), 3u);
  // The sizes are stored as 1, 2, 3 and listed as 3, 2, 1; saving in list order and loading
  // reverses them again, which puts size 1 at the head.
  EXPECT_FLOAT_EQ(back[0]->size, 1);
  // Both systems took their records from private pools, so the shared pool has lost none.
  EXPECT_EQ(gParticlePool->NumFree(), mFreeAtStart);
}

// A damaged file could otherwise size a private pool of any size, or keep more than it holds.
TEST_F(ParticleFileTest, StoredParticlesAreBoundedByThePool) {
  NoticeCatcher notices;
  PartFile f;
  f.preserve = true;
  f.max = 2;
  f.stored = 5;
  PS* p = Make<PS>("few.part");
  Load(p, WritePart(f));
  // Two are kept, but all five have to be read: Load also checks that the stream stands at the end
  // of the part.
  EXPECT_EQ(p->NumActiveParticles(), 2);
  f.max = 1 << 30;
  f.stored = 1;
  PS* q = Make<PS>("many.part");
  Load(q, WritePart(f));
  // The maximum is cut before the pool is made, to the 3072 records of the shared pool.
  EXPECT_EQ(q->MaxParticles(), ParticleCommonPool::kNumParticles);
  EXPECT_EQ(q->NumActiveParticles(), 1);
  EXPECT_TRUE(notices.Saw("cut to 3072"));
  // A count far beyond what the stream holds reads until the stream ends.
  f.max = 10;
  f.stored = 3;
  std::string bytes = WritePart(f);
  // Counts back from the end over three particles of 36 bytes and the 4-byte count. Its first byte
  // is the highest, so 0x7F turns 3 into 0x7F000003.
  const size_t count = bytes.size() - 3 * 36 - 4;
  bytes[count] = char(0x7F);
  PS* r = Make<PS>("cut.part");
  // The Load helper is not used, as it expects the stream not to fail.
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  s.Seek(0, BinStream::kSeekBegin);
  r->Load(s);
  EXPECT_TRUE(s.Fail());
  // The pool has room for 10, so it is the failing stream that ends the loop, and no particle is
  // made from a read that failed.
  EXPECT_EQ(r->NumActiveParticles(), 3);
}

TEST_F(ParticleFileTest, SavingArmsThePreSpawn) {
  PS* p = System("saved");
  p->mPreSpawn = true;
  // Setting the flag alone arms nothing; the save does.
  EXPECT_FALSE(p->PreSpawnPending());
  Saved(p);
  EXPECT_TRUE(p->PreSpawnPending());
}

// ---- Copying ----------------------------------------------------------------------------------

TEST_F(ParticleFileTest, ACopyTakesTheSettingsAndAFreshPool) {
  PS* from = Make<PS>("from.part");
  Load(from, WritePart(PartFile()));
  // Gives the source live particles, so that the 0 expected in the copy means something.
  from->ExplicitParticles(4, true);
  PS* to = Make<PS>("to.part");
  to->Copy(from, Cvn::Object::kCopyFull);
  EXPECT_EQ(to->mEmitRate, Vector2(9, 10));
  EXPECT_EQ(to->MaxParticles(), 50);
  EXPECT_EQ(to->GetType(), PS::kFancy);
  EXPECT_EQ(to->RelativeParent(), Obj<RndTransformable>("parent"));
  EXPECT_EQ(to->RelativeMotion(), 0.5f);
  EXPECT_EQ(to->NumActiveParticles(), 0);
  EXPECT_EQ(to->GetMat(), Obj<RndMat>("spark.mat"));
  EXPECT_EQ(to->Property(Symbol("subsamples"), true)->Int(), 3);
  EXPECT_EQ(Saved(to).size(), Saved(from).size());
  // A system that is its own relative parent gives its copy the copy itself.
  PS* self = System("self");
  // Null stands for the system itself as the relative parent. Copying that pointer as it is would
  // tie the copy to its source.
  self->SetRelativeMotion(1, nullptr);
  to->Copy(self, Cvn::Object::kCopyFull);
  EXPECT_EQ(to->RelativeParent(), to);
}

TEST_F(ParticleFileTest, AContentCopyOfAPreservedSystemTakesOnlyItsParticles) {
  PartFile f;
  f.preserve = true;
  PS* from = Make<PS>("from.part");
  Load(from, WritePart(f));
  PS* to = Make<PS>("to.part");
  // For a preserved source this copy carries the particles alone; the checks at the end show the
  // rate and life still at their defaults.
  to->Copy(from, Cvn::Object::kCopyContentOnly);
  EXPECT_TRUE(to->UsesPrivatePool());
  std::vector<RndParticle*> a = Live(from), b = Live(to);
  ASSERT_EQ(b.size(), 3u);
  // In the source's order? Each copy is linked at the head: reversed.
  EXPECT_FLOAT_EQ(b[0]->size, a[2]->size);
  EXPECT_EQ(to->mEmitRate, Vector2(1, 1));
  EXPECT_EQ(to->mLife, Vector2(100, 100));
}

// ---- Messages ---------------------------------------------------------------------------------

DataNode ColorArray(float r, float g, float b, float a) {
  DataArrayPtr arr(nullptr);
  // Sized first, as the nodes are then filled by index, in the order red, green, blue, alpha.
  arr->Resize(4);
  arr->Node(0) = DataNode(r);
  arr->Node(1) = DataNode(g);
  arr->Node(2) = DataNode(b);
  arr->Node(3) = DataNode(a);
  return DataNode(arr.Ptr(), kDataArray);
}
}  // namespace

TEST_F(ParticleFileTest, TheMessagesSetTheRangesAndAnswerTheCounts) {
  PS* p = System("msg", 40);
  RndMat* mat = Obj<RndMat>("spark.mat");
  EXPECT_EQ(Send(p, {S("set_emit_rate"), 1.0f, 3.0f}).Int(), 0);
  EXPECT_EQ(Send(p, {S("hi_emit_rate")}).Float(), 3);
  Send(p, {S("set_start_color"), ColorArray(1, 0, 0, 1), ColorArray(0, 1, 0, 0.5f)});
  EXPECT_EQ(p->StartColorHigh(), Cvn::Color(0, 1, 0, 0.5f));
  // Packed colours keep red in the lowest byte: 0x0000FF is red and 0xFF0000 blue. The alphas
  // follow as floats of their own.
  Send(p, {S("set_end_color_int"), 0x0000FF, 0xFF0000, 0.25f, 0.75f});
  EXPECT_EQ(p->EndColorLow(), Cvn::Color(1, 0, 0, 0.25f));
  EXPECT_EQ(p->EndColorHigh(), Cvn::Color(0, 0, 1, 0.75f));
  Send(p, {S("set_burst_interval"), 2, 5.0f, 6.0f});
  EXPECT_EQ(p->mMaxBurst, 2);
  EXPECT_EQ(p->mTimeBetween, Vector2(5, 6));
  Send(p, {S("set_burst_peak"), 7.0f, 8.0f});
  Send(p, {S("set_burst_length"), 9.0f, 10.0f});
  EXPECT_EQ(p->mDuration, Vector2(9, 10));
  Send(p, {S("set_life"), 11.0f, 12.0f});
  Send(p, {S("set_speed"), 13.0f, 14.0f});
  Send(p, {S("set_start_size"), 15.0f, 16.0f});
  EXPECT_EQ(p->Life(), Vector2(11, 12));
  EXPECT_EQ(p->Speed(), Vector2(13, 14));
  EXPECT_EQ(p->StartSize(), Vector2(15, 16));
  // The drag of the spin is the same value as the high rate.
  Send(p, {S("set_rotate"), 1, 30.0f, 60.0f});
  EXPECT_TRUE(p->mSpin);
  EXPECT_EQ(p->mRPM, Vector2(30, 60));
  EXPECT_EQ(p->mRPMDrag, 60);
  // The four numbers are two ranges; the second goes to the end offset.
  Send(p, {S("set_swing_arm"), 1.0f, 2.0f, 3.0f, 4.0f});
  EXPECT_EQ(p->mEndOffset, Vector2(3, 4));
  Send(p, {S("set_drag"), 0.25f});
  // The flags come in the order velocity align, stretch, constant area, then the scale. The middle
  // one is off so that a swapped pair would show.
  Send(p, {S("set_alignment"), 1, 0, 1, 3.0f});
  EXPECT_TRUE(p->VelocityAlign());
  EXPECT_FALSE(p->StretchWithVelocity());
  EXPECT_TRUE(p->ConstantArea());
  EXPECT_EQ(p->StretchScale(), 3);
  Send(p, {S("set_mat"), DataNode(static_cast<Cvn::Object*>(mat))});
  EXPECT_EQ(p->GetMat(), mat);
  Send(p, {S("set_pos"), 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
  EXPECT_EQ(p->mBoxExtent1, Vector3(1, 2, 3));
  EXPECT_EQ(Send(p, {S("max_particles")}).Int(), 40);
  EXPECT_EQ(Send(p, {S("active_particles")}).Int(), 0);
  Send(p, {S("launch_parts"), 3, 1});
  // The answer is 1 although three were launched, so a script cannot take it as the number of live
  // particles.
  EXPECT_EQ(Send(p, {S("active_particles")}).Int(), 1);
  Send(p, {S("clear_all_particles")});
  EXPECT_EQ(p->NumActiveParticles(), 0);
  RndTransformable* parent = Obj<RndTransformable>("parent");
  Send(p, {S("set_relative_parent"), DataNode(static_cast<Cvn::Object*>(parent))});
  EXPECT_EQ(p->RelativeParent(), parent);
  // A material is no transformable, so the system becomes its own relative parent again.
  Send(p, {S("set_relative_parent"), DataNode(static_cast<Cvn::Object*>(mat))});
  EXPECT_EQ(p->RelativeParent(), p);
  // Left to the roles: the drawable's showing, the animatable's frame.
  Send(p, {S("set_showing"), 0});
  EXPECT_FALSE(p->Showing());
  EXPECT_EQ(Send(p, {S("frame")}).Float(), 0);
  // An unknown message has to come back as unhandled after the system and its roles have all
  // passed it on.
  EXPECT_EQ(Send(p, {S("no_such_message")}, false).Type(), kDataUnhandled);
}

TEST_F(ParticleFileTest, AddingToTheEmitRateStopsAtZero) {
  PS* p = System("add");
  p->SetEmitRate(1, 3);
  // Both bounds move and each stops at zero: (1, 3) - 2 gives (0, 1), not (-1, 1). The answer
  // turns to 1 only when the high rate has reached zero as well.
  EXPECT_EQ(Send(p, {S("add_emit_rate"), -2.0f}).Int(), 0);
  EXPECT_EQ(p->EmitRate(), Vector2(0, 1));
  EXPECT_EQ(Send(p, {S("add_emit_rate"), -5.0f}).Int(), 1);
  EXPECT_EQ(p->EmitRate(), Vector2(0, 0));
}

// ---- Properties -------------------------------------------------------------------------------

TEST_F(ParticleFileTest, PropertiesGoThroughTheSetters) {
  PS* p = System("prop");
  p->SetProperty(Symbol("max_parts"), DataNode(1000));
  // Without preserve the system draws on the shared pool, where one system may hold 250 at most.
  EXPECT_EQ(p->Property(Symbol("max_parts"), true)->Int(), 250);
  p->SetProperty(Symbol("fancy"), DataNode(1));
  EXPECT_EQ(p->GetType(), PS::kFancy);
  p->SetProperty(Symbol("shrink_ratio"), DataNode(0.5f));
  p->SetProperty(Symbol("grow_ratio"), DataNode(0.75f));
  // The grow ratio may not pass the shrink ratio: 0.75 against 0.5 is refused and the old 0 stays.
  // The shrink ratio has to be set first for this to be tested.
  EXPECT_EQ(p->mGrowRatio, 0);
  p->SetProperty(Symbol("frame_drive"), DataNode(0));
  EXPECT_FALSE(p->mFrameDrive);
  p->SetProperty(Symbol("relative_motion"), DataNode(1.0f));
  EXPECT_EQ(p->RelativeMotion(), 1);
  p->SetProperty(Symbol("subsamples"), DataNode(2));
  EXPECT_EQ(p->Property(Symbol("subsamples"), true)->Int(), 2);
  p->SetProperty(Symbol("preserve"), DataNode(7));
  // Any non-zero value reads back as 1. The flag by itself does not move the system to a private
  // pool, which happens when its pool is next set.
  EXPECT_EQ(p->Property(Symbol("preserve"), true)->Int(), 1);
  EXPECT_FALSE(p->UsesPrivatePool());
  RndMesh* mesh = Obj<RndMesh>("emitter.mesh");
  p->SetProperty(Symbol("mesh_emitter"), DataNode(static_cast<Cvn::Object*>(mesh)));
  EXPECT_EQ(p->MeshEmitter(), mesh);
  // The setter also attaches the system to the mesh, which a plain write to the field would not
  // do.
  EXPECT_EQ(p->TransParent(), mesh);
  // Colours are packed, their alphas apart.
  p->SetProperty(Symbol("start_color_low"), DataNode(0x0000FF));
  p->SetProperty(Symbol("start_alpha_low"), DataNode(0.25f));
  // Setting the packed colour and the alpha separately must leave the other alone: red from the
  // first, 0.25 from the second.
  EXPECT_EQ(p->StartColorLow(), Cvn::Color(1, 0, 0, 0.25f));
  EXPECT_EQ(p->Property(Symbol("start_alpha_low"), true)->Float(), 0.25f);
  p->SetProperty(Symbol("account_for_triplebuffer"), DataNode(1));
  EXPECT_TRUE(p->mAccountForTripleBuffer);
}

TEST_F(ParticleFileTest, AnglesReadAndWriteInDegrees) {
  PS* p = System("angle");
  DataArrayPtr path(nullptr);
  // The path names the property and then the member within it, so one end of the range can be
  // written alone.
  path->Resize(2);
  path->Node(0) = DataNode(Symbol("pitch"));
  path->Node(1) = DataNode(Symbol("y"));
  p->SetProperty(path.Ptr(), DataNode(90.0f));
  // Stored in radians: 90 degrees is half of pi. Only the script side sees degrees, and reading
  // converts back.
  EXPECT_EQ(p->mPitch.y, 1.5707964f);
  EXPECT_FLOAT_EQ(p->Property(path.Ptr(), true)->Float(), 90);
  path->Node(1) = DataNode(Symbol("z"));
  NoticeCatcher notices;
  p->SetProperty(path.Ptr(), DataNode(10.0f));
  // The range has only x and y, so writing z must change neither of them.
  EXPECT_EQ(p->mPitch, Vector2(0, 1.5707964f));
}
