// Property tracks: the value each key type computes under each interpolation code, how the track
// writes it (every frame, or only when the key interval changes), the routing past SetProperty
// (transforms, handlers, macros), keys taken from the target, and the track's stored record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "AnimTestUtil.h"
#include "math/Rot.h"
#include "render/PropAnim.h"
#include "script/DataBinary.h"
#include "script/DataRead.h"
#include "support/Messages.h"
#include "script/PropSync.h"
#include "support/NoticeCatcher.h"
#include "util/MakeString.h"

namespace {
// Fixture with one animation, and a material and a drawable as targets. Tests add a track with
// AddKeys, fill it, call SetFrame on the animation and read the target back. The names matter,
// since the loading tests write "mat" and "mesh" into streams and expect these objects to be found
// by them.
class PropKeysTest : public AnimSceneTest {
 protected:
  PropKeysTest() {
    mAnim = Make<RndPropAnim>("anim");
    mMat = Make<TestMat>("mat");
    mMesh = Make<TestDrawable>("mesh");
  }

  // Clears the alpha track first, so keys from an earlier call for the same path cannot remain.
  // Add takes the value before the frame, the reverse of the pairs.
  FloatKeys* Floats(std::initializer_list<std::pair<float, float>> keys, int interp) {
    auto* k = dynamic_cast<FloatKeys*>(mAnim->AddKeys(mMat, Path("alpha").Ptr(), PropKeys::kFloat));
    k->clear();
    for (const auto& [frame, v] : keys) k->Add(v, frame, false);
    k->SetInterpolation(interp);
    return k;
  }

  RndPropAnim* mAnim;
  TestMat* mMat;
  TestDrawable* mMesh;
};

// A trackable object whose handler messages are recorded.
class Listener : public Cvn::Object {
  OBJ_CLASS_NAMED("Listener")
 public:
  // One entry per blend_to message: from value, to value and fraction, parted by spaces.
  std::vector<std::string> mHeard;
  // Backs the value property, so a test can tell whether a track wrote the property or went
  // elsewhere.
  int mValue = 0;
};
BEGIN_HANDLERS(Listener)
  {
    // The values sit at nodes 2 and 3, the fraction at node 4. An object is recorded by name, or
    // as null when the node holds none, and other values as symbols. to_string prints six
    // decimals, so a half reads 0.500000.
    OBJ_NAME_MATCHES(blend_to) {
      auto text = [&](int i) {
        const DataNode& n = _msg->Node(i);
        if (n.Type() == kDataObject) return std::string(n.GetObj() ? n.GetObj()->Name() : "null");
        return std::string(n.LiteralSym().Str());
      };
      mHeard.push_back(text(2) + " " + text(3) + " " + std::to_string(_msg->Float(4)));
      return DataNode(0);
    }
  }
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(Listener)
  SYNC_PROP(value, mValue)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
}  // namespace

// The ease is 3t² - 2t³, so a quarter of the way gives 0.1875 - 0.03125. The bending spline has
// the values 0, 0, 10, 10 around frame 15, and Catmull-Rom at the midpoint gives (-0 + 9·0 + 9·10
// - 10) / 16 = 5.
TEST_F(PropKeysTest, FloatValuesByInterpolationCode) {
  struct Case {
    const char* name;
    int interp;
    std::vector<std::pair<float, float>> keys;
    float frame, value;
  } cases[] = {
      {"linear, halfway", PropKeys::kLinear, {{0, 0}, {10, 1}}, 5, 0.5f},
      {"ease, halfway", PropKeys::kEase, {{0, 0}, {10, 1}}, 5, 0.5f},
      {"ease, a quarter: 3/16 - 2/64", PropKeys::kEase, {{0, 0}, {10, 1}}, 2.5f, 0.15625f},
      {"step, just before the next key", PropKeys::kStep, {{0, 0}, {10, 1}}, 9.99f, 0},
      {"step, on the next key", PropKeys::kStep, {{0, 0}, {10, 1}}, 10, 1},
      {"code 3 is not a float blend", PropKeys::kSlerp, {{0, 0}, {10, 1}}, 5, 0},
      {"a spline of two keys is linear", PropKeys::kSpline, {{0, 0}, {10, 1}}, 2.5f, 0.25f},
      {"Catmull-Rom keeps a straight line", PropKeys::kSpline, {{0, 0}, {10, 10}, {20, 20}, {30, 30}}, 15, 15},
      {"a spline on a key is the key", PropKeys::kSpline, {{0, 0}, {10, 10}, {20, 40}, {30, 30}}, 20, 40},
      {"a spline bends", PropKeys::kSpline, {{0, 0}, {10, 0}, {20, 10}, {30, 10}}, 15, 5},
      {"outside the keys a spline clamps", PropKeys::kSpline, {{0, 0}, {10, 10}, {20, 20}, {30, 30}}, 40, 30},
      {"before the keys, linear clamps", PropKeys::kLinear, {{0, 3}, {10, 1}}, -5, 3},
      {"after the keys, ease clamps", PropKeys::kEase, {{0, 3}, {10, 1}}, 50, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FloatKeys* k = Floats({}, c.interp);
    for (const auto& [frame, v] : c.keys) k->Add(v, frame, false);
    mAnim->SetFrame(c.frame, 1);
    EXPECT_NEAR(mMat->mAlpha, c.value, 1e-5f);
  }
  // A spline's first segment uses the first key twice: from 0 to 10 through 0.0, 10, 40.
  FloatKeys* k = Floats({{0, 0}, {10, 10}, {20, 40}}, PropKeys::kSpline);
  // At the midpoint the values 0, 0, 10, 40 give (-0 + 9·0 + 9·10 - 40) / 16 = 3.125. The index
  // handed back is that of the key ending the segment, the one at frame 10.
  int index = -1;
  EXPECT_NEAR(k->FloatAt(5, index), 3.125f, 1e-5f);
  EXPECT_EQ(index, 1);
}

// Red is in the lowest byte, then green, then blue, each channel times 255 with the fraction
// dropped: 0.5 gives 127 or 0x7F, 0.25 gives 63 or 0x3F. The key's alpha of 0.5 leaves the top
// byte at zero.
TEST_F(PropKeysTest, ColoursArePackedWithoutAlpha) {
  auto* k = dynamic_cast<ColorKeys*>(mAnim->AddKeys(mMat, Path("color").Ptr(), PropKeys::kColor));
  k->Add(Cvn::Color(1.0f, 0.5f, 0.25f, 0.5f), 0, false);
  mAnim->SetFrame(0, 1);
  EXPECT_EQ(PackColor(mMat->mColor), 0x003F7FFF);
  k->Add(Cvn::Color(1.5f, 0, 0, 1), 10, false);
  mAnim->SetFrame(10, 1);
  EXPECT_EQ(PackColor(mMat->mColor), 126) << "1.5 × 255 is 382, kept to its low byte";
  // Halfway, red is 1.25, and 1.25 × 255 is 318, whose low byte is 62 or 0x3E. Green 0.25 gives
  // 0x3F and blue 0.125 gives 0x1F. The blend runs on unclamped floats; the wrap to a byte comes
  // with packing.
  mAnim->SetFrame(5, 1);
  EXPECT_EQ(PackColor(mMat->mColor), 0x1F3F3E) << "linear per channel";
  k->SetInterpolation(PropKeys::kSpline);
  mAnim->SetFrame(5, 1);
  EXPECT_EQ(PackColor(mMat->mColor), 0) << "a colour spline is (0, 0, 0, 1) on every frame";
}

// The value is changed behind the track's back, and the next frame shows whether the track wrote
// again. The keys make three intervals: 0 to 10, 10 to 20, and from 20 on.
TEST_F(PropKeysTest, StepTracksWriteOnlyWhenTheKeyIntervalChanges) {
  auto* k = dynamic_cast<BoolKeys*>(mAnim->AddKeys(mMesh, Path("showing").Ptr(), PropKeys::kBool));
  EXPECT_EQ(k->Interpolation(), PropKeys::kStep) << "bool tracks step by default";
  k->Add(true, 0, false);
  k->Add(false, 10, false);
  k->Add(true, 20, false);
  mAnim->SetFrame(2, 1);
  EXPECT_TRUE(mMesh->Showing());
  mMesh->SetProperty(Symbol("showing"), DataNode(0));  // a script changes it between keys
  mAnim->SetFrame(4, 1);
  EXPECT_FALSE(mMesh->Showing()) << "the same interval: the script's value stays";
  mAnim->SetFrame(12, 1);
  EXPECT_FALSE(mMesh->Showing());
  mAnim->SetFrame(25, 1);
  EXPECT_TRUE(mMesh->Showing()) << "past the last key: another interval";
  // Frame 25 was the last one set, so without StartAnim the interval would be unchanged and the
  // mesh would stay hidden.
  mAnim->StartAnim();
  mMesh->SetShowing(false);
  mAnim->SetFrame(25, 1);
  EXPECT_TRUE(mMesh->Showing()) << "a start re-arms the track";

  k->SetInterpolation(PropKeys::kLinear);
  mMesh->SetShowing(false);
  mAnim->SetFrame(25, 1);
  EXPECT_TRUE(mMesh->Showing()) << "with code 1 the track writes every frame";
}

// An animation played to its end stops exactly on its last key: a step track gets there from the
// frames before it and must show that key's value (a shown mesh hidden, a material swapped, a
// mood changed), as it would jumping there. Each kind of step track, played up to its second key.
TEST_F(PropKeysTest, AStepTrackArrivingOnItsNextKeyShowsThatKeysValue) {
  Listener* l = Make<Listener>("listener");
  TestMat* other = Make<TestMat>("other");
  struct Case {
    const char* what;
    std::function<void()> make;  // keys at 0 and 10
    std::function<std::string()> value;
    std::string first, second;
  };
  const Case cases[] = {
      {"bool",
       [&] {
         auto* k = dynamic_cast<BoolKeys*>(mAnim->AddKeys(mMesh, Path("showing").Ptr(), PropKeys::kBool));
         k->Add(true, 0, false);
         k->Add(false, 10, false);
       },
       [&] { return std::string(mMesh->Showing() ? "shown" : "hidden"); }, "shown", "hidden"},
      {"object",
       [&] {
         PropKeys* k = mAnim->AddKeys(l, Path("thing").Ptr(), PropKeys::kObject);
         k->AsObjectKeys()->Add(mMat, 0, false);
         k->AsObjectKeys()->Add(other, 10, false);
       },
       [&] {
         // A property that is not set, or that holds something other than an object, reads as
         // none.
         const DataNode* v = l->Property(Symbol("thing"), false);
         Cvn::Object* o = v && v->Type() == kDataObject ? v->GetObj() : nullptr;
         return std::string(o ? o->Name() : "none");
       },
       "mat", "other"},
      {"symbol",
       [&] {
         auto* k = dynamic_cast<SymbolKeys*>(mAnim->AddKeys(l, Path("mood").Ptr(), PropKeys::kSymbol));
         k->Add(Symbol("calm"), 0, false);
         k->Add(Symbol("wild"), 10, false);
       },
       [&] {
         const DataNode* v = l->Property(Symbol("mood"), false);
         return std::string(v ? v->Sym().Str() : "none");
       },
       "calm", "wild"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The lambdas reach mAnim through the fixture when they are called, so replacing it before
    // make puts the track in an animation of its own, and the earlier kinds' tracks are not driven
    // again.
    mAnim = Make<RndPropAnim>(MakeString("anim_%s", c.what));
    c.make();
    mAnim->StartAnim();
    // 9.5 is near the second key but still in the first interval, so a track that rounded to the
    // nearest key would fail here.
    for (float f : {0.0f, 4.0f, 9.5f}) {
      mAnim->SetFrame(f, 1);
      EXPECT_EQ(c.value(), c.first) << f;
    }
    mAnim->SetFrame(10, 1);
    EXPECT_EQ(c.value(), c.second) << "on the second key";
    mAnim->SetFrame(3, 1);
    EXPECT_EQ(c.value(), c.first) << "back before it";
  }
}

// The symbol z is planted in the property as a mark: if it is still there after SetFrame, the
// track wrote nothing.
TEST_F(PropKeysTest, SymbolTracksByCode) {
  Listener* l = Make<Listener>("listener");
  auto* k = dynamic_cast<SymbolKeys*>(mAnim->AddKeys(l, Path("mood").Ptr(), PropKeys::kSymbol));
  k->Add(Symbol("a"), 0, false);
  k->Add(Symbol("b"), 10, false);
  // A typed value: the property store takes it.
  mAnim->SetFrame(1, 1);
  EXPECT_EQ(l->Property(Symbol("mood"), true)->Sym(), Symbol("a"));
  l->SetProperty(Symbol("mood"), DataNode(Symbol("z")));
  mAnim->SetFrame(2, 1);
  EXPECT_EQ(l->Property(Symbol("mood"), true)->Sym(), Symbol("z")) << "code 0: only on a new interval";
  k->SetInterpolation(PropKeys::kLinear);
  mAnim->SetFrame(3, 1);
  EXPECT_EQ(l->Property(Symbol("mood"), true)->Sym(), Symbol("a")) << "code 1: every frame";
  l->SetProperty(Symbol("mood"), DataNode(Symbol("z")));
  k->SetInterpolation(PropKeys::kSpline);
  // Frame 12 lies past the second key, so a step track would have written b here.
  mAnim->SetFrame(12, 1);
  EXPECT_EQ(l->Property(Symbol("mood"), true)->Sym(), Symbol("z")) << "other codes write nothing";
}

TEST_F(PropKeysTest, HandlerTracksSendTheTwoValuesAndTheFraction) {
  Listener* l = Make<Listener>("listener");
  Listener* other = Make<Listener>("other");
  PropKeys* objs = mAnim->AddKeys(l, Path("thing").Ptr(), PropKeys::kObject);
  objs->AsObjectKeys()->Add(mMat, 0, false);
  objs->AsObjectKeys()->Add(other, 10, false);
  objs->SetInterpHandler(Symbol("blend_to"));
  EXPECT_EQ(objs->ExceptionID(), PropKeys::kHandleInterp);
  PropKeys* syms = mAnim->AddKeys(l, Path("value").Ptr(), PropKeys::kSymbol);
  syms->AsSymbolKeys()->Add(Symbol("calm"), 0, false);
  syms->AsSymbolKeys()->Add(Symbol("wild"), 20, false);
  syms->SetInterpHandler(Symbol("blend_to"));
  mAnim->SetFrame(5, 1);
  EXPECT_EQ(l->mHeard, (std::vector<std::string>{"mat other 0.500000", "calm wild 0.250000"}));
  EXPECT_EQ(l->mValue, 0) << "the property itself is not written";
  EXPECT_EQ(mAnim->InterpHandler(l, Path("value").Ptr()), Symbol("blend_to"));
  syms->SetInterpHandler(Symbol());
  EXPECT_EQ(syms->ExceptionID(), PropKeys::kNoException);
}

// The id depends on both arguments: the path must be a single node naming the property, as a
// symbol or a string, and the target must be of the right kind, a transform or a directory.
TEST_F(PropKeysTest, ExceptionIdsFromTargetAndPath) {
  RndTransformable* trans = Make<RndTransformable>("trans");
  struct Case {
    const char* name;
    Cvn::Object* target;
    const char* path;
    int id;
  } cases[] = {
      {"rotation on a transform", trans, "(rotation)", PropKeys::kTransQuat},
      {"scale on a drawable transform", mMesh, "(scale)", PropKeys::kTransScale},
      {"position", trans, "(position)", PropKeys::kTransPos},
      {"a longer path beginning with rotation", trans, "(rotation 0)", PropKeys::kNoException},
      {"rotation on what is no transform", mMat, "(rotation)", PropKeys::kNoException},
      {"event on a directory", mDir, "(event)", PropKeys::kDirEvent},
      {"event on an object", mMat, "(event)", PropKeys::kNoException},
      {"a string path", trans, "(\"position\")", PropKeys::kTransPos},
      {"no target", nullptr, "(rotation)", PropKeys::kNoException},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parser returns an outer array around what it read, so the path is element 0. It belongs
    // to that array, which is why the release waits until after the check.
    DataArray* a = DataReadString(c.path);
    EXPECT_EQ(PropKeys::PropExceptionID(c.target, a->Array(0)), c.id);
    a->Release();
  }
  EXPECT_EQ(PropKeys::PropExceptionID(trans, nullptr), 0);
}

// The x row starts at length 2 and the translation at (1, 2, 3); the track must leave both alone
// while it turns the basis.
TEST_F(PropKeysTest, RotationTracksKeepTheRowLengths) {
  RndTransformable* t = Make<RndTransformable>("t");
  Transform x = t->LocalXfm();
  x.m.x.Set(2, 0, 0);
  x.v.Set(1, 2, 3);
  t->SetLocalXfm(x);
  PropKeys* k = mAnim->AddKeys(t, Path("rotation").Ptr(), PropKeys::kQuat);
  ASSERT_EQ(k->ExceptionID(), PropKeys::kTransQuat);
  // A quaternion holds half the angle: 0.25π is half of a quarter turn.
  Cvn::Quat quarter(0, 0, std::sin(0.25f * float(M_PI)), std::cos(0.25f * float(M_PI)));
  k->AsQuatKeys()->Add(Cvn::Quat(0, 0, 0, 1), 0, false);
  k->AsQuatKeys()->Add(quarter, 10, false);
  for (float f : {10.0f, 5.0f, 0.0f}) {
    // Reading the world transform first brings it up to date; otherwise a dirty flag left by the
    // previous write could satisfy the check below.
    t->WorldXfm();
    mAnim->SetFrame(f, 1);
    EXPECT_TRUE(t->Dirty());
    EXPECT_NEAR(Length(t->LocalXfm().m.x), 2, 1e-5f);
    EXPECT_NEAR(Length(t->LocalXfm().m.y), 1, 1e-5f);
    EXPECT_EQ(t->LocalXfm().v, Vector3(1, 2, 3));
  }
  mAnim->SetFrame(10, 1);
  ExpectVec(t->LocalXfm().m.x, 0, 2, 0);  // a quarter turn about z

  // Keys taken from the transform: its rotation without the scale.
  EXPECT_EQ(k->SetKey(20), 2);
  const Cvn::Quat& q = (*k->AsQuatKeys())[2].value;
  // q and -q are the same rotation, so the dot product is compared by magnitude.
  EXPECT_NEAR(std::fabs(Dot(q, quarter)), 1, 1e-5f);
}

TEST_F(PropKeysTest, ARotationKeyWithNoValueToTakeIsTheIdentity) {
  // A quaternion track that is no transform rotation has no current value: the new key is the
  // identity, not (0, 0, 0, 0), which has no direction to normalise to.
  PropKeys* k = mAnim->AddKeys(mMat, Path("spin").Ptr(), PropKeys::kQuat);
  EXPECT_EQ(k->SetKey(3), 0);
  EXPECT_EQ((*k->AsQuatKeys())[0].value, Cvn::Quat(0, 0, 0, 1));
}

// Both tracks act on one transform, the scale setting the row lengths and the position the
// translation. The y row starts at (0.3, 2, 0), not perpendicular to x, so the orthogonality check
// cannot pass on the starting basis.
TEST_F(PropKeysTest, ScaleAndPositionTracks) {
  RndTransformable* t = Make<RndTransformable>("t");
  Transform skew;
  skew.Reset();
  skew.m.y.Set(0.3f, 2, 0);  // a skewed basis
  t->SetLocalXfm(skew);
  PropKeys* scale = mAnim->AddKeys(t, Path("scale").Ptr(), PropKeys::kVector3);
  PropKeys* pos = mAnim->AddKeys(t, Path("position").Ptr(), PropKeys::kVector3);
  scale->AsVector3Keys()->Add(Vector3(2, 3, 4), 0, false);
  pos->AsVector3Keys()->Add(Vector3(0, 0, 0), 0, false);
  pos->AsVector3Keys()->Add(Vector3(10, 20, 30), 10, false);
  mAnim->SetFrame(5, 1);
  const Cvn::Matrix3& m = t->LocalXfm().m;
  EXPECT_NEAR(Length(m.x), 2, 1e-4f);
  EXPECT_NEAR(Length(m.y), 3, 1e-4f);
  EXPECT_NEAR(Length(m.z), 4, 1e-4f);
  EXPECT_NEAR(Dot(m.x, m.y), 0, 1e-4f) << "the basis is made orthogonal about y";
  ExpectVec(t->LocalXfm().v, 5, 10, 15);
  // The ease at a quarter is 0.15625, so 10, 20 and 30 become 1.5625, 3.125 and 4.6875.
  pos->SetInterpolation(PropKeys::kEase);
  mAnim->SetFrame(2.5f, 1);
  ExpectVec(t->LocalXfm().v, 1.5625f, 3.125f, 4.6875f);
  // The new key stores where the transform stands now, the pose of frame 2.5, not what the track
  // would compute for frame 7. It sorts between the keys at 0 and 10, hence index 1.
  EXPECT_EQ(pos->SetKey(7), 1);
  ExpectVec((*pos->AsVector3Keys())[1].value, 1.5625f, 3.125f, 4.6875f);
  EXPECT_EQ(scale->SetKey(0), 0);
  ExpectVec((*scale->AsVector3Keys())[0].value, 2, 3, 4);
}

// SetKey returns the index of the key it wrote. 10.00005 is only 0.00005 away from 10, so that
// key's value is overwritten and no second key appears, while 12 makes a new one.
TEST_F(PropKeysTest, SetKeyReusesAKeyWithinATenThousandth) {
  FloatKeys* k = Floats({{10, 1}}, PropKeys::kLinear);
  mMat->mAlpha = 0.25f;
  EXPECT_EQ(k->SetKey(10.00005f), 0);
  EXPECT_EQ(k->NumKeys(), 1);
  EXPECT_EQ((*k)[0].value, 0.25f);
  EXPECT_EQ(k->SetKey(10), 0);
  EXPECT_EQ(k->SetKey(12), 1);
  EXPECT_EQ(k->NumKeys(), 2);
  // The copy keeps its source's frame, giving frames 10, 10 and 12.
  k->CloneKey(0);
  EXPECT_EQ(k->NumKeys(), 3);
  EXPECT_EQ((*k)[1].frame, 10) << "a clone goes after its frame's keys";
  k->CloneKey(7);
  EXPECT_EQ(k->NumKeys(), 3);
  // The result is the number of keys left, not an index.
  EXPECT_EQ(k->RemoveKey(0), 2);
  PropKeys* none = mAnim->AddKeys(mMat, nullptr, PropKeys::kFloat);
  EXPECT_EQ(none->SetKey(1), -1) << "no path: no key";
}

// Each symbol key names a macro, and the track writes what the macro stands for: at frame 12 the
// key at 10 applies, CROWD_HYPE, so value becomes 3.
TEST_F(PropKeysTest, MacroTracksWriteTheMacrosValue) {
  // Reading the text registers the macros, and they outlive the returned array, which can be
  // released at once.
  DataArray* defs = DataReadString("#define CROWD_HYPE (3)\n#define CROWD_CALM (1)\n");
  defs->Release();
  Listener* l = Make<Listener>("listener");
  // A revision 10 track whose interpolation field is 4 is a macro track.
  MemStream s;
  // The fields stand in the order Load reads them: key type, target name, path, interpolation,
  // handler, key count, then value and frame per key. Revision 10 has no exception id.
  s << uint32_t(PropKeys::kSymbol) << "listener" << static_cast<const DataArray*>(Path("value").Ptr())
    << uint32_t(4) << "" << uint32_t(3) << Symbol("CROWD_CALM") << 0.0f << Symbol("CROWD_HYPE") << 10.0f
    << Symbol("CROWD_NONE") << 20.0f;
  PropKeys* k = mAnim->AddKeys(nullptr, nullptr, PropKeys::kSymbol);
  // The record does not carry its revision. Load takes it from this static setting, shared by all
  // tracks, so it must be set before each Load.
  PropKeys::SetPropKeysRev(10);
  k->Load(Rewound(s));
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(k->ExceptionID(), PropKeys::kMacro);
  EXPECT_EQ(k->Interpolation(), PropKeys::kStep);
  mAnim->SetFrame(12, 1);
  EXPECT_EQ(l->mValue, 3);
  NoticeCatcher notices;
  mAnim->SetFrame(25, 1);
  EXPECT_EQ(l->mValue, 3) << "a key naming no macro writes nothing";
  EXPECT_TRUE(notices.Saw("CROWD_NONE"));
  // Keys taken from the target copy the key before.
  EXPECT_EQ(k->SetKey(15), 2);
  EXPECT_EQ((*k->AsSymbolKeys())[2].value, Symbol("CROWD_HYPE"));

  // At revision 11 code 4 is the ease.
  MemStream s11;
  s11 << uint32_t(PropKeys::kFloat) << "mat" << static_cast<const DataArray*>(Path("alpha").Ptr()) << uint32_t(4)
      << "" << uint32_t(0) << uint32_t(0);
  PropKeys* f = mAnim->AddKeys(nullptr, nullptr, PropKeys::kFloat);
  PropKeys::SetPropKeysRev(11);
  f->Load(Rewound(s11));
  EXPECT_EQ(f->Interpolation(), PropKeys::kEase);
  EXPECT_EQ(f->ExceptionID(), PropKeys::kNoException);
  EXPECT_EQ(f->Target(), mMat);
}

// Each pass writes just the fields its revision has, so a Load that reads too many or too few does
// not stop at the end of the buffer. Below revision 8 the type decides: linear for floats, step
// for bools and objects.
TEST_F(PropKeysTest, RecordsByRevision) {
  // Interpolation from revision 8 (else by key type), handler from 10, exception id from 11.
  struct Case {
    int rev, type;
    int interp;
  } cases[] = {{7, PropKeys::kFloat, PropKeys::kLinear}, {7, PropKeys::kBool, PropKeys::kStep},
               {7, PropKeys::kObject, PropKeys::kStep}, {8, PropKeys::kFloat, PropKeys::kSpline},
               {10, PropKeys::kFloat, PropKeys::kSpline}, {11, PropKeys::kFloat, PropKeys::kSpline}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << c.rev << " type " << c.type);
    MemStream s;
    s << uint32_t(c.type) << "mesh" << static_cast<const DataArray*>(Path("showing").Ptr());
    if (c.rev >= 8) s << uint32_t(PropKeys::kSpline);
    if (c.rev >= 10) s << "";
    if (c.rev >= 11) s << uint32_t(PropKeys::kNoException);
    s << uint32_t(0);
    // This track is not made through AddKeys, so the test deletes it itself.
    PropKeys* k = NewPropKeys(c.type, mAnim, nullptr);
    k->SetKeysType(c.type);
    PropKeys::SetPropKeysRev(c.rev);
    k->Load(Rewound(s));
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(s.Tell(), s.BufferSize());
    EXPECT_EQ(k->Interpolation(), c.interp);
    EXPECT_EQ(k->Target(), mMesh);
    delete k;
  }
}

// A saved key names the object's directory as well as the object, which is how inner is found
// again in sub. The null key must survive as a key holding null, so the count stays at three.
TEST_F(PropKeysTest, ObjectKeysNameTheirDirectoryFromRevision9) {
  ObjectDir* sub = new ObjectDir;
  sub->SetName("sub", mDir);
  TestMat* inner = new TestMat;
  inner->SetName("inner", sub);
  PropKeys* k = mAnim->AddKeys(mMesh, Path("mat").Ptr(), PropKeys::kObject);
  k->AsObjectKeys()->Add(inner, 0, false);
  k->AsObjectKeys()->Add(mMat, 5, false);
  k->AsObjectKeys()->Add(nullptr, 9, false);
  MemStream s;
  k->Save(s);
  PropKeys* back = mAnim->AddKeys(nullptr, nullptr, PropKeys::kObject);
  PropKeys::SetPropKeysRev(11);
  back->Load(Rewound(s));
  EXPECT_EQ(back->Target(), mMesh);
  ASSERT_EQ(back->NumKeys(), 3);
  const ObjKeys& keys = *back->AsObjectKeys();
  EXPECT_EQ(keys[0].value.Ptr(), inner);
  EXPECT_EQ(keys[1].value.Ptr(), mMat);
  EXPECT_EQ(keys[2].value.Ptr(), nullptr);
  EXPECT_EQ(keys[0].value.Owner(), mAnim) << "the animation holds the keys' references";

  // Before revision 9 only the name, found in the animation's directory (and its own
  // subdirectories); an empty directory name falls back to that directory as well.
  MemStream old;
  old << uint32_t(2) << "mat" << 1.0f << "" << 2.0f;
  ObjKeys plain(mAnim);
  PropKeys::SetPropKeysRev(8);
  Rewound(old) >> plain;
  EXPECT_EQ(plain[0].value.Ptr(), mMat);
  EXPECT_EQ(plain[1].value.Ptr(), nullptr);
  MemStream empty;
  empty << uint32_t(1) << "" << "mat" << 1.0f;
  PropKeys::SetPropKeysRev(9);
  // Loading replaces the two keys plain still holds, so one remains.
  Rewound(empty) >> plain;
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].value.Ptr(), mMat);
  delete inner;
  delete sub;
}

// A single key has no segment to blend over, so its rotation holds at frame 5 too, even under the
// spline code. The half-angle 0.1 is a turn of 0.2 radians about z, which puts the x row at (cos
// 0.2, sin 0.2, 0).
TEST_F(PropKeysTest, RotationSplinesExtrapolateAndOneKeyIsTheTrack) {
  RndTransformable* t = Make<RndTransformable>("t");
  PropKeys* k = mAnim->AddKeys(t, Path("rotation").Ptr(), PropKeys::kQuat);
  k->SetInterpolation(PropKeys::kSpline);
  Cvn::Quat turn(0, 0, std::sin(0.1f), std::cos(0.1f));
  k->AsQuatKeys()->Add(turn, 0, false);
  mAnim->SetFrame(5, 1);
  ExpectVec(t->LocalXfm().m.x, std::cos(0.2f), std::sin(0.2f), 0);
  k->AsQuatKeys()->Add(Cvn::Quat(0, 0, std::sin(0.2f), std::cos(0.2f)), 10, false);
  mAnim->SetFrame(20, 1);
  // atan2 on the x row gives the turn about z. The last key's half-angle 0.2 is a turn of 0.4,
  // where a clamped track would stop.
  EXPECT_GT(std::fabs(std::atan2(t->LocalXfm().m.x.y, t->LocalXfm().m.x.x) - 0.4f), 0.01f)
      << "past the last key the spline goes on, unlike the clamping codes";
}
