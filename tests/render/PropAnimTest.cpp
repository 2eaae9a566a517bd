// Property animations: tracks by target and path, event keys firing triggers as frames pass,
// the editing and walking messages, copying, and the stored record at every revision.
#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "render/EventTrigger.h"
#include "render/PropAnim.h"
#include "script/DataBinary.h"
#include "script/DataRead.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"

namespace {
// Gives every test a fresh animation with a material and a mesh to animate. The constructor also
// publishes the animation as the script variable $anim, so commands read from text can call or
// delete the same object the C++ side holds. Tests build tracks either directly through AddKeys or
// by sending messages, then move the frame or walk the keys and look at the effect on the targets.
// The small static helpers wrap paths, commands and variables as the nodes those messages take.
class PropAnimTest : public AnimSceneTest {
 protected:
  PropAnimTest() {
    mAnim = Make<RndPropAnim>("anim");
    mMat = Make<TestMat>("mat");
    mMesh = Make<TestDrawable>("mesh");
    *DataVariable(Symbol("anim")) = DataNode(static_cast<Cvn::Object*>(mAnim));
  }

  // A trigger that plays a sound of its own: the sound's plays count its firings.
  EventTrigger* Counted(const char* name, TestSeq*& seq) {
    // The sound is named after its trigger, as in "at10.seq" for "at10", so two triggers in one
    // test get distinct sounds. The caller reads the firings through seq, which is set here.
    EventTrigger* t = Make<EventTrigger>(name);
    seq = Make<TestSeq>(MakeString("%s.seq", name));
    t->Sounds().push_back(seq);
    return t;
  }
  static DataNode Arr(DataArrayPtr p) { return DataNode(p.Ptr(), kDataArray); }
  // A script command read from text.
  static DataNode Cmd(const char* text) {
    // DataReadString returns an array holding everything parsed, even for a single command, so the
    // command is node 0. It is copied out before the array is released.
    DataArray* a = DataReadString(text);
    DataNode n = a->Node(0);
    a->Release();
    return n;
  }
  // Wraps the variable itself and not its current value, which lets the walking messages assign to
  // it and lets a script read it under the same name.
  static DataNode Var(const char* name) { return DataNode(DataVariable(Symbol(name))); }

  RndPropAnim* mAnim;
  TestMat* mMat;
  TestDrawable* mMesh;
};
}  // namespace

TEST_F(PropAnimTest, EventKeysFireAsTheFramePassesThem) {
  TestSeq* seq10;
  TestSeq* seq20;
  EventTrigger* at10 = Counted("at10", seq10);
  EventTrigger* at20 = Counted("at20", seq20);
  PropKeys* events = mAnim->AddKeys(mDir, Path("event").Ptr(), PropKeys::kObject);
  // The id comes from the "event" path on the directory together with object keys; the caller
  // never sets it. The counts below mean nothing unless this track is treated as events.
  ASSERT_EQ(events->ExceptionID(), PropKeys::kDirEvent);
  events->AsObjectKeys()->Add(at10, 10, false);
  events->AsObjectKeys()->Add(at20, 20, false);
  // The counts are running totals and each step starts from the frame the one before left, so the
  // rows cannot be reordered. A forward step covers both of its ends: 15 to 20 fires the key at
  // 20, and 20 to 25 fires it again, which takes plays20 from 1 to 2.
  struct Step {
    float frame;
    int plays10, plays20;
  } steps[] = {
      {15, 1, 0},  // passes the key at 10
      {15, 1, 0},  // a step that does not move fires nothing
      {20, 1, 1},  // only the key at 20
      {25, 1, 2},  // the key at 20 again: it lies on the previous frame
      {5, 1, 2},   // backwards fires nothing
      {30, 2, 3},  // from 5 on: both
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.frame);
    mAnim->SetFrame(s.frame, 1);
    EXPECT_EQ(seq10->mPlays, s.plays10);
    EXPECT_EQ(seq20->mPlays, s.plays20);
  }
  EXPECT_EQ(mAnim->LastFrame(), 30);
}

TEST_F(PropAnimTest, ATriggerThatDeletesItsAnimationEndsTheFrameSafely) {
  EventTrigger* t = Make<EventTrigger>("t");
  // The trigger's type gets a script handler that deletes $anim, so the animation goes away while
  // its own SetFrame is still running.
  DataArray* def = DataReadString("(killer (trigger {delete $anim}))");
  t->SetTypeDef(def->Array(0));
  def->Release();
  PropKeys* events = mAnim->AddKeys(mDir, Path("event").Ptr(), PropKeys::kObject);
  events->AsObjectKeys()->Add(t, 1, false);
  // This pointer clears itself when the animation is deleted. The raw mAnim would keep its old
  // address and could not show the deletion, and it must not be used after the SetFrame below.
  ObjPtr<RndPropAnim> held(nullptr, mAnim);
  // A second track beside the event track leaves the frame with other work to deal with when the
  // animation dies.
  mAnim->AddKeys(mMat, Path("alpha").Ptr(), PropKeys::kFloat)->AsFloatKeys()->Add(0.5f, 0, false);
  mAnim->SetFrame(2, 1);
  EXPECT_FALSE(held);
}

TEST_F(PropAnimTest, AFrameSetFromInsideItsOwnTracksDoesNothing) {
  // A track on the animation's own frame: the write reaches SetFrame again, which returns.
  PropKeys* self = mAnim->AddKeys(mAnim, Path("frame").Ptr(), PropKeys::kFloat);
  // Applying this key writes 100 to the frame while frame 3 is being set. The frame must still
  // read 3 afterwards.
  self->AsFloatKeys()->Add(100, 0, false);
  // Added after the self-writing track, so an alpha of 0.25 shows that the nested call did not cut
  // the outer frame short.
  mAnim->AddKeys(mMat, Path("alpha").Ptr(), PropKeys::kFloat)->AsFloatKeys()->Add(0.25f, 0, false);
  mAnim->SetFrame(3, 1);
  EXPECT_EQ(mAnim->GetFrame(), 3);
  EXPECT_EQ(mMat->mAlpha, 0.25f);
}

TEST_F(PropAnimTest, TracksByTargetAndPathThroughMessages) {
  DataNode path = Arr(Path("alpha"));
  DataNode mat(static_cast<Cvn::Object*>(mMat));
  EXPECT_EQ(Send(mAnim, {S("add_keys"), mat, path, PropKeys::kFloat}).Int(), 0);
  PropKeys* first = mAnim->GetKeys(mMat, Path("alpha").Ptr());
  // Asks for a colour track where a float track exists. Target and path alone decide the match, so
  // the type is ignored and the float track stays as it was.
  Send(mAnim, {S("add_keys"), mat, path, PropKeys::kColor});
  EXPECT_EQ(mAnim->PropKeysList().size(), 1u) << "the same target and path give the first track";
  EXPECT_EQ(mAnim->GetKeys(mMat, Path("alpha").Ptr()), first);
  EXPECT_EQ(Send(mAnim, {S("add_keys"), mat, Arr(Path("beta")), 9}).Int(), 0);
  EXPECT_EQ(mAnim->PropKeysList().size(), 1u) << "an unknown type makes nothing";
  EXPECT_EQ(Send(mAnim, {S("has_keys"), mat, path}).Int(), 1);
  Send(mAnim, {S("set_key_val"), mat, path, 4.0f, 0.75f});
  // Same frame as the line above: the 0.75 key becomes 0.5 and no second key appears, which the
  // count and the alpha at frame 4 both confirm.
  Send(mAnim, {S("set_key_val"), mat, path, 4.0f, 0.5f});
  ASSERT_EQ(first->NumKeys(), 1) << "set_key_val replaces the key of its frame";
  mAnim->SetFrame(4, 1);
  EXPECT_EQ(mMat->mAlpha, 0.5f);
  mMat->mAlpha = 0.125f;
  // Unlike set_key_val, this message carries no value. Frame 8 had no key, so the count goes from
  // 1 to 2.
  Send(mAnim, {S("set_key"), mat, path, 8.0f});
  EXPECT_EQ(first->NumKeys(), 2);
  EXPECT_EQ(Send(mAnim, {S("interp_type"), mat, path}).Int(), PropKeys::kLinear);
  Send(mAnim, {S("set_interp_handler"), mat, path, S("fade")});
  EXPECT_EQ(Send(mAnim, {S("interp_handler"), mat, path}).Sym(), Symbol("fade"));
  EXPECT_EQ(Send(mAnim, {S("interp_handler"), mat, Arr(Path("beta"))}).Sym(), Symbol()) << "no track";
  // The track is moved and not duplicated: once it is removed under "gamma" the list is empty,
  // with nothing left under "alpha".
  EXPECT_EQ(Send(mAnim, {S("change_prop_path"), mat, path, Arr(Path("gamma"))}).Int(), 1);
  EXPECT_EQ(Send(mAnim, {S("has_keys"), mat, Arr(Path("gamma"))}).Int(), 1);
  EXPECT_EQ(Send(mAnim, {S("remove_keys"), mat, Arr(Path("gamma"))}).Int(), 1);
  // Removing a track that is already gone is not an error; the result drops from 1 to 0.
  EXPECT_EQ(Send(mAnim, {S("remove_keys"), mat, Arr(Path("gamma"))}).Int(), 0);
  EXPECT_TRUE(mAnim->PropKeysList().empty());
}

TEST_F(PropAnimTest, KeyValuesByTypeFromScripts) {
  struct Case {
    int type;
    const char* prop;
    DataNode value;
  };
  // The cases below refer to arrays nested inside these two, so both are released at the end of
  // the test, after the last use.
  DataArray* vec = DataReadString("(1 2 3)");
  DataArray* rot = DataReadString("(0 0 0 1)");
  const Case cases[] = {
      {PropKeys::kColor, "color", DataNode(0x0000FF)},
      {PropKeys::kObject, "mat", DataNode(static_cast<Cvn::Object*>(mMat))},
      {PropKeys::kBool, "showing", DataNode(2)},
      {PropKeys::kSymbol, "mood", DataNode(Symbol("grim"))},
      {PropKeys::kVector3, "position", DataNode(vec->Array(0), kDataArray)},
      {PropKeys::kQuat, "rotation", DataNode(rot->Array(0), kDataArray)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prop);
    PropKeys* k = mAnim->AddKeys(mMesh, Path(c.prop).Ptr(), c.type);
    mAnim->SetKeyVal(mMesh, Path(c.prop).Ptr(), 3, c.value);
    ASSERT_EQ(k->NumKeys(), 1);
    // Reads the stored key back as a script value, so each case goes from node to typed key and
    // back to node.
    DataNode back = KeyValueNode(k, 0);
    if (back.Type() == kDataArray) {
      // Arrays are compared by size and first element: 3 and 1 for the vector, 4 and 0 for the
      // quaternion.
      EXPECT_EQ(back.LiteralArray()->Size(), c.value.LiteralArray()->Size());
      EXPECT_EQ(back.LiteralArray()->Float(0), c.value.LiteralArray()->Float(0));
    } else if (c.type == PropKeys::kBool) {
      // The case stores 2, but a bool key keeps just true or false and reads back as 1, so it
      // cannot be compared with the value given.
      EXPECT_EQ(back.Int(), 1);
    } else {
      EXPECT_TRUE(back == c.value);
    }
  }
  // The low byte of the packed integer is red: 0x0000FF gives red 1 with green and blue 0. Alpha
  // comes out as 1 although the top byte is 0.
  EXPECT_EQ((*mAnim->GetKeys(mMesh, Path("color").Ptr())->AsColorKeys())[0].value, Cvn::Color(1, 0, 0, 1));
  // Must exist before the failing call below, or the notice would go by unseen.
  NoticeCatcher notices;
  mAnim->SetKeyVal(mMesh, Path("position").Ptr(), 5, DataNode(3));
  EXPECT_TRUE(notices.Saw("Unable to set key value pair")) << "a vector needs an array";
  vec->Release();
  rot->Release();
}

TEST_F(PropAnimTest, EndFrameAndReplacedTargets) {
  PropKeys* k = mAnim->AddKeys(mMat, Path("alpha").Ptr(), PropKeys::kFloat);
  k->AsFloatKeys()->Add(0, -5, false);
  k->AsFloatKeys()->Add(0, -1, false);
  // The latest key lies at -1, yet the end is held at 0.
  EXPECT_EQ(mAnim->EndFrame(), 0) << "never below 0";
  mAnim->AddKeys(mMesh, Path("showing").Ptr(), PropKeys::kBool)->AsBoolKeys()->Add(true, 12, false);
  // The end is taken over all tracks, so the bool key at 12 now decides it.
  EXPECT_EQ(mAnim->EndFrame(), 12);

  TestMat* other = Make<TestMat>("other");
  // The track is retargeted in place, so k is still the same track and can be checked directly.
  Send(mAnim, {S("replace_target"), DataNode(static_cast<Cvn::Object*>(mMat)), DataNode(static_cast<Cvn::Object*>(other))});
  EXPECT_EQ(k->Target(), other);
  EXPECT_NE(k->Prop(), nullptr) << "the new target has the property";
  // A target without the path loses it: the track stays but applies nothing.
  RndTransformable* plain = Make<RndTransformable>("plain");
  k->SetTarget(plain);
  EXPECT_EQ(k->Prop(), nullptr);
  // From here on k points to a deleted track and must not be used. Of the two tracks, the one on
  // the mesh remains.
  Send(mAnim, {S("replace_target"), DataNode(static_cast<Cvn::Object*>(plain)), DataNode(static_cast<Cvn::Object*>(nullptr))});
  EXPECT_EQ(mAnim->PropKeysList().size(), 1u) << "a replace with nothing deletes the old target's tracks";
  delete mMesh;
  EXPECT_TRUE(mAnim->PropKeysList().empty()) << "a deleted target's tracks go";
}

TEST_F(PropAnimTest, ForeachKeyframeReplacesColoursKeepingAlpha) {
  PropKeys* k = mAnim->AddKeys(mMat, Path("color").Ptr(), PropKeys::kColor);
  k->AsColorKeys()->Add(Cvn::Color(0, 0.5f, 0, 0.25f), 0, false);
  k->AsColorKeys()->Add(Cvn::Color(0, 0, 1, 0.75f), 10, false);
  *DataVariable(Symbol("seen")) = DataNode(0);
  // The first command runs with f and v set for the key; the second supplies the replacement. The
  // frames 0 and 10 add up to 10. Frame 0 adds nothing to that sum, so it is the new colour of the
  // first key that proves it was visited too.
  Send(mAnim, {S("foreach_keyframe"), DataNode(static_cast<Cvn::Object*>(mMat)), Arr(Path("color")), Var("f"), Var("v"),
               Cmd("{set $seen {+ $seen $f}}"), Cmd("{$anim replace_keyframe 0x0000FF}")});
  EXPECT_EQ(DataVariable(Symbol("seen"))->Float(), 10);
  const ColorKeys& c = *k->AsColorKeys();
  // The packed colour sets red, green and blue, while each key keeps the alpha it had: 0.25 here
  // and 0.75 in the next.
  EXPECT_EQ(c[0].value, Cvn::Color(1, 0, 0, 0.25f));
  EXPECT_EQ(c[1].value, Cvn::Color(1, 0, 0, 0.75f));
  // The commands may remove the track they walk: the walk stops.
  *DataVariable(Symbol("mat")) = DataNode(static_cast<Cvn::Object*>(mMat));
  // The track dies in the first command, before the replacement command could touch its keys.
  // After this, k and the reference c are no longer valid.
  Send(mAnim, {S("foreach_keyframe"), DataNode(static_cast<Cvn::Object*>(mMat)), Arr(Path("color")), Var("f"), Var("v"),
               Cmd("{$anim remove_keys $mat (color)}"), Cmd("{$anim replace_keyframe 0}")});
  EXPECT_TRUE(mAnim->PropKeysList().empty());
}

TEST_F(PropAnimTest, ForallKeyframesWalksEveryKeyInFrameOrder) {
  // The track with the middle key is added first, so the expected 5, 20, 30 can come only from
  // merging both tracks by frame, not from going through them one after the other.
  mAnim->AddKeys(mMat, Path("alpha").Ptr(), PropKeys::kFloat)->AsFloatKeys()->Add(0.5f, 20, false);
  PropKeys* b = mAnim->AddKeys(mMesh, Path("showing").Ptr(), PropKeys::kBool);
  b->AsBoolKeys()->Add(true, 5, false);
  b->AsBoolKeys()->Add(false, 30, false);
  *DataVariable(Symbol("order")) = DataNode(Symbol(""));
  Send(mAnim, {S("forall_keyframes"), Var("t"), Var("p"), Var("f"), Var("v"),
               Cmd("{set $order {sprint $order $f ' '}}")});
  EXPECT_STREQ(DataVariable(Symbol("order"))->Str(), "5.00 20.00 30.00 ");
  // The last entry is the key at 30, which belongs to the mesh. This differs from foreach_target
  // below, which restores its variable.
  EXPECT_EQ(DataVariable(Symbol("t"))->GetObj(), mMesh) << "the variables keep the last entry";

  *DataVariable(Symbol("names")) = DataNode(Symbol(""));
  *DataVariable(Symbol("x")) = DataNode(7);
  // The class name filters the targets, so the material's track is passed over.
  Send(mAnim, {S("foreach_target"), S("TestDrawable"), Var("x"), Cmd("{set $names {sprint $names {$x name}}}")});
  EXPECT_STREQ(DataVariable(Symbol("names"))->Str(), "mesh");
  EXPECT_EQ(DataVariable(Symbol("x"))->Int(), 7) << "the variable is put back";
  Send(mAnim, {S("foreach_target"), S(""), Var("x"), Cmd("{set $names {sprint $names {$x name}}}")});
  // The variable still holds "mesh" from the walk above. This walk appended "mat" and then "mesh",
  // the order in which the tracks were added.
  EXPECT_STREQ(DataVariable(Symbol("names"))->Str(), "meshmatmesh");
}

TEST_F(PropAnimTest, CopyAndTheStoredRecord) {
  // The frame is set while there are no tracks yet, so no key is applied to the material or the
  // mesh.
  mAnim->SetFrame(7, 1);
  mAnim->SetRate(RndAnimatable::k30_fps_ui);
  PropKeys* f = mAnim->AddKeys(mMat, Path("alpha").Ptr(), PropKeys::kFloat);
  f->AsFloatKeys()->Add(0.5f, 1, false);
  f->SetInterpolation(PropKeys::kEase);
  PropKeys* o = mAnim->AddKeys(mMesh, Path("mat").Ptr(), PropKeys::kObject);
  o->AsObjectKeys()->Add(mMat, 2, false);
  PropKeys* q = mAnim->AddKeys(mMesh, Path("rotation").Ptr(), PropKeys::kQuat);
  q->AsQuatKeys()->Add(Cvn::Quat(0, 0, 0, 1), 3, false);
  PropKeys* s = mAnim->AddKeys(mMesh, Path("mood").Ptr(), PropKeys::kSymbol);
  s->AsSymbolKeys()->Add(Symbol("up"), 4, false);
  s->SetInterpHandler(Symbol("blend"));

  // Used for both the copy and the loaded animation, so the two must agree. Tracks refer to their
  // targets and do not clone them, which is why both are looked up by the same mMat and mMesh.
  auto check = [&](RndPropAnim* a) {
    ASSERT_EQ(a->PropKeysList().size(), 4u);
    EXPECT_EQ(a->GetFrame(), 7);
    EXPECT_EQ(a->GetRate(), RndAnimatable::k30_fps_ui);
    EXPECT_EQ(a->LastFrame(), 7) << "the next step fires events from the loaded frame on";
    PropKeys* f2 = a->GetKeys(mMat, Path("alpha").Ptr());
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(f2->Interpolation(), PropKeys::kEase);
    EXPECT_EQ((*f2->AsFloatKeys())[0].value, 0.5f);
    PropKeys* o2 = a->GetKeys(mMesh, Path("mat").Ptr());
    EXPECT_EQ((*o2->AsObjectKeys())[0].value.Ptr(), mMat);
    // The pointer in an object key is owned by the animation that holds the key. One taken over
    // unchanged from the source would still name mAnim as its owner.
    EXPECT_EQ((*o2->AsObjectKeys())[0].value.Owner(), a);
    // No call above sets this id or the handler id below directly; a copy or a load must arrive at
    // them again or carry them over.
    EXPECT_EQ(a->GetKeys(mMesh, Path("rotation").Ptr())->ExceptionID(), PropKeys::kTransQuat);
    PropKeys* s2 = a->GetKeys(mMesh, Path("mood").Ptr());
    EXPECT_EQ(s2->ExceptionID(), PropKeys::kHandleInterp);
    EXPECT_EQ(s2->InterpHandler(), Symbol("blend"));
  };
  RndPropAnim* copy = Make<RndPropAnim>("copy");
  copy->Copy(mAnim, Cvn::Object::kCopyFull);
  check(copy);

  MemStream out;
  mAnim->Save(out);
  RndPropAnim* back = Make<RndPropAnim>("back");
  // Present before the load so that the count of 4 in check also proves that loading drops the
  // tracks already there.
  back->AddKeys(mMat, Path("stale").Ptr(), PropKeys::kFloat);
  back->Load(Rewound(out));
  EXPECT_FALSE(out.Fail());
  // Loading must consume exactly what Save wrote. A field added to one side alone leaves the
  // position short of the end or runs past it.
  EXPECT_EQ(out.Tell(), out.BufferSize());
  check(back);
  uint32_t rev = 0;
  Rewound(out) >> rev;
  // The revision is the first field of the record. Raising it in Save means changing this number
  // and adding the new layout to the tests below.
  EXPECT_EQ(rev, 11u);
}

namespace {
// The object and animatable parts every revision starts with: frame 2, rate 0.
void Head(MemStream& s, uint32_t rev) {
  // Fields carry no tags in the stream, so order and width are the whole format. The casts and the
  // f suffix fix the width of each value written.
  s << rev;
  Cvn::Object().Save(s);
  s << uint32_t(4) << 2.0f << int32_t(0);
}
// A list is its key count followed by each key, value first and frame second. An empty list is
// just a zero count.
void FloatList(MemStream& s, float v, float frame) { s << uint32_t(1) << v << frame; }
void Empty(MemStream& s) { s << uint32_t(0); }
}  // namespace

TEST_F(PropAnimTest, EveryOldLayoutLoads) {
  struct Case {
    uint32_t rev;
    const char* name;
  } cases[] = {
      {0, "one target for all, paths as symbols, float keys only"},
      {1, "one target for all, paths as arrays"},
      {2, "a target per entry"},
      {3, "a type, float and colour lists"},
      {4, "object lists"},
      {5, "bool lists"},
      {6, "quaternion lists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << c.rev << ": " << c.name);
    MemStream s;
    Head(s, c.rev);
    // Before revision 2 the target is written once, ahead of the entry count, and serves all
    // entries. Later it opens each entry.
    if (c.rev < 2) s << "mat";
    s << uint32_t(c.rev >= 3 ? 2 : 1);
    // Entry one: a float track on the material's alpha.
    if (c.rev >= 2) s << "mat";
    if (c.rev < 1) {
      // A bare symbol must load as a path of one element, since the track is looked up below with
      // the array form.
      s << Symbol("alpha");
    } else {
      s << static_cast<const DataArray*>(Path("alpha").Ptr());
    }
    if (c.rev >= 3) s << uint32_t(PropKeys::kFloat);
    FloatList(s, 0.5f, 4);
    if (c.rev >= 3) {
      // From revision 3 an entry stores a list for every type known at that revision, whichever
      // type it uses. After the float list come colour, then object from 4, bool from 5 and
      // quaternion from 6, so an entry of revision 6 has five lists.
      Empty(s);
      if (c.rev > 3) Empty(s);
      if (c.rev > 4) Empty(s);
      if (c.rev > 5) Empty(s);
      // Entry two: a colour track, its float list discarded.
      s << "mat" << static_cast<const DataArray*>(Path("color").Ptr()) << uint32_t(PropKeys::kColor);
      // A decoy: if the loader took its keys from the wrong list, the single red key expected
      // below would not be found.
      FloatList(s, 9, 9);
      s << uint32_t(1) << Cvn::Color(1, 0, 0, 1) << 6.0f;
      if (c.rev > 3) Empty(s);
      if (c.rev > 4) Empty(s);
      if (c.rev > 5) Empty(s);
    }
    RndPropAnim* a = Make<RndPropAnim>("old");
    a->Load(Rewound(s));
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(s.Tell(), s.BufferSize());
    EXPECT_EQ(a->GetFrame(), 2);
    ASSERT_EQ(a->PropKeysList().size(), c.rev >= 3 ? 2u : 1u);
    PropKeys* f = a->GetKeys(mMat, Path("alpha").Ptr());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->NumKeys(), 1);
    EXPECT_EQ((*f->AsFloatKeys())[0].frame, 4);
    if (c.rev >= 3) {
      PropKeys* col = a->GetKeys(mMat, Path("color").Ptr());
      ASSERT_NE(col, nullptr);
      ASSERT_EQ(col->NumKeys(), 1);
      EXPECT_EQ((*col->AsColorKeys())[0].value, Cvn::Color(1, 0, 0, 1));
    }
    // Each pass makes another animation called "old", so this one goes before the next is made.
    delete a;
  }
}

TEST_F(PropAnimTest, TrackRecordsOfRevisions7To11AndLater) {
  // Revision 11 is what Save writes. Revision 12 is given the same layout as 11 and must still
  // load.
  for (uint32_t rev : {7u, 8u, 9u, 10u, 11u, 12u}) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    MemStream s;
    Head(s, rev);
    s << uint32_t(2);
    // Here an entry starts with its type, written twice, ahead of target and path, and holds one
    // key list of that type instead of one for each.
    s << uint32_t(PropKeys::kFloat) << uint32_t(PropKeys::kFloat) << "mat"
      << static_cast<const DataArray*>(Path("alpha").Ptr());
    // Each field arrives with its own revision: interpolation at 8, a string at 10 and an integer
    // at 11. Both entries need the same conditions in the same order.
    if (rev >= 8) s << uint32_t(PropKeys::kStep);
    if (rev >= 10) s << "";
    if (rev >= 11) s << uint32_t(0);
    FloatList(s, 0.5f, 4);
    s << uint32_t(PropKeys::kObject) << uint32_t(PropKeys::kObject) << "mesh"
      << static_cast<const DataArray*>(Path("mat").Ptr());
    if (rev >= 8) s << uint32_t(PropKeys::kStep);
    if (rev >= 10) s << "";
    if (rev >= 11) s << uint32_t(0);
    s << uint32_t(1);
    // From revision 9 each object key has a further string before the object's name. It belongs to
    // the key, so it follows the key count.
    if (rev >= 9) s << "scene";
    s << "mat" << 1.0f;
    RndPropAnim* a = Make<RndPropAnim>("old");
    a->Load(Rewound(s));
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(s.Tell(), s.BufferSize());
    ASSERT_EQ(a->PropKeysList().size(), 2u);
    // Revision 7 has no interpolation field, so the float track falls back to linear.
    EXPECT_EQ(a->PropKeysList()[0]->Interpolation(), rev >= 8 ? PropKeys::kStep : PropKeys::kLinear);
    EXPECT_EQ((*a->PropKeysList()[1]->AsObjectKeys())[0].value.Ptr(), mMat);
    delete a;
  }
}

TEST_F(PropAnimTest, ATrackOfAnUnknownTypeStopsTheRead) {
  MemStream s;
  Head(s, 11);
  // The header promises three entries, but the first has type 42. What follows a type depends on
  // that type, so the reader cannot tell where the next entry begins; it reports the type and
  // gives up with no tracks.
  s << uint32_t(3) << uint32_t(42) << "junk";
  RndPropAnim* a = Make<RndPropAnim>("bad");
  NoticeCatcher notices;
  a->Load(Rewound(s));
  EXPECT_TRUE(a->PropKeysList().empty());
  EXPECT_TRUE(notices.Saw("no keys type 42"));
}
