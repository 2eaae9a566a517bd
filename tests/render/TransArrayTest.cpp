// Transform arrays: grid, ring and path positions, parameters animated by their keys, the type
// choosing the layout, key lists edited as properties, the stored record and copying.
#include <gtest/gtest.h>

#include <cmath>

#include "AnimTestUtil.h"
#include "render/TransAnim.h"
#include "render/TransArray.h"
#include "script/DataRead.h"

namespace {
// Fixture with one array under test. The array holds the targets and mTargets mirrors them in the
// same order, so a target's index in the layout is also its index in Pos.
class TransArrayTest : public AnimSceneTest {
 protected:
  TransArrayTest() { mArray = Make<RndTransArray>("array"); }

  // n targets, in order.
  void Targets(int n) {
    // The target goes onto both lists in the same step. If only one were filled, Pos(i) would read
    // a different transform from the one the layout placed at i.
    for (int i = 0; i < n; i++) {
      auto* t = Make<RndTransformable>(("t" + std::to_string(i)).c_str());
      mArray->Targets().push_back(t);
      mTargets.push_back(t);
    }
  }
  const Vector3& Pos(int i) { return mTargets[size_t(i)]->LocalXfm().v; }
  // Builds the nodes into a path array and reads the property through it. A null result turns into
  // a default DataNode, so a path that finds nothing fails the comparison instead of dereferencing
  // null.
  DataNode Prop(std::initializer_list<DataNode> path) {
    DataArrayPtr p;
    p->Resize(int(path.size()));
    int i = 0;
    for (const DataNode& n : path) p->Node(i++) = n;
    const DataNode* v = mArray->Property(p.Ptr(), true);
    return v ? *v : DataNode();
  }
  void SetProp(std::initializer_list<DataNode> path, const DataNode& val) {
    DataArrayPtr p;
    p->Resize(int(path.size()));
    int i = 0;
    for (const DataNode& n : path) p->Node(i++) = n;
    mArray->SetProperty(p.Ptr(), val);
  }

  RndTransArray* mArray;
  std::vector<RndTransformable*> mTargets;
};

DataNode Sym(const char* s) { return DataNode(Symbol(s)); }
}  // namespace

TEST_F(TransArrayTest, TheTypeChoosesTheLayout) {
  EXPECT_EQ(mArray->Layout(), nullptr);
  Targets(1);
  // Moved off the origin, so that a layout run by mistake would show.
  mTargets[0]->SetLocalXfm(::At(9, 9, 9));
  mArray->SetFrame(3, 1);
  EXPECT_EQ(mArray->GetFrame(), 3);
  // No layout: only the frame is stored.
  ExpectVec(Pos(0), 9, 9, 9);
  EXPECT_EQ(mArray->EndFrame(), 0);
  const struct {
    const char* type;
    TransLayout* layout;
  } cases[] = {{"grid", &mArray->Grid()}, {"ring", &mArray->Ring()}, {"trans_anim", &mArray->Tnm()}, {"", nullptr}};
  for (const auto& c : cases) {
    mArray->SetType(Symbol(c.type));
    // Compares addresses: Layout() points at one of the three layouts held inside the array, and
    // an empty type takes it back to null.
    EXPECT_EQ(mArray->Layout(), c.layout) << c.type;
  }
}

TEST_F(TransArrayTest, GridPositions) {
  mArray->SetType(Symbol("grid"));
  // One target more than the default five by five grid holds.
  Targets(26);
  mArray->SetFrame(0, 1);
  struct Case {
    int i;
    Vector3 pos;
  } cases[] = {{0, {-100, -100, 0}}, {6, {-50, -50, 0}}, {24, {100, 100, 0}}, {25, {-100, 150, 0}}};
  // The column is i % 5 and the row i / 5, 50 apart and centred on 0. Target 6 is column 1, row 1,
  // at 1 * 50 - 100 = -50 both ways. Target 25 starts a sixth row at y 150, because centring uses
  // the row setting and not the number of targets.
  for (const Case& c : cases) ExpectVec(Pos(c.i), c.pos.x, c.pos.y, c.pos.z);

  // Placed in the array's frame, whatever the targets' parents.
  mArray->SetLocalXfm(Turned(1000, 0, 0));
  mArray->SetFrame(0, 1);
  // The quarter turn about z takes the grid's (-50, -50) to (50, -50), and the array's position
  // then adds 1000 to x.
  ExpectVec(Pos(6), 1050, -50, 0);

  // The row and column come from dividing by the column count, so zero needs its own path. The
  // targets then sit at the array's position, not the world's.
  mArray->Grid().mCols = 0;
  mArray->SetFrame(0, 1);
  // No columns: every target at the origin.
  ExpectVec(Pos(24), 1000, 0, 0);
}

TEST_F(TransArrayTest, GridKeysTruncateRowsAndColumns) {
  mArray->SetType(Symbol("grid"));
  GridLayout& g = mArray->Grid();
  g.mRowKeys.Add(2.9f, 0, false);
  g.mColKeys.Add(-2.9f, 0, false);
  g.mColSpacingKeys.Add(10, 0, false);
  g.mColSpacingKeys.Add(30, 20, false);
  g.mRowSpacingKeys.Add(4, 8, false);
  // Frame 10 is halfway between the spacing keys at 0 and 20, so 10 and 30 give 20. The single row
  // spacing key at 8 is already past and holds its 4. The end frame is the latest key in the
  // lists, 20.
  mArray->SetFrame(10, 1);
  EXPECT_EQ(g.mRows, 2);
  // Truncated towards zero; rounding down would give -3.
  EXPECT_EQ(g.mCols, -2);
  EXPECT_EQ(g.mColSpacing, 20);
  EXPECT_EQ(g.mRowSpacing, 4);
  EXPECT_EQ(mArray->EndFrame(), 20);
}

TEST_F(TransArrayTest, RingPositions) {
  mArray->SetType(Symbol("ring"));
  mArray->Ring().mRadius = 10;
  Targets(4);
  mArray->SetFrame(0, 1);
  // Four targets are a quarter turn apart, starting on +y and going towards +x: index i is at
  // radius * (sin, cos) of i * 90 degrees.
  const Vector3 want[] = {{0, 10, 0}, {10, 0, 0}, {0, -10, 0}, {-10, 0, 0}};
  for (int i = 0; i < 4; i++) ExpectVec(Pos(i), want[i].x, want[i].y, want[i].z);
  EXPECT_EQ(mTargets[1]->LocalXfm().m, ::At(0, 0, 0).m) << "not rotated";

  mArray->Ring().mInvertOrder = true;
  mArray->Ring().mRotate = true;
  mArray->SetFrame(0, 1);
  // Inverted, target i takes index 3 - i, so target 0 moves to the last place and target 3 to the
  // first.
  ExpectVec(Pos(0), -10, 0, 0);
  ExpectVec(Pos(3), 0, 10, 0);
  // Target 1 sits at index 2, a half turn: it faces outwards.
  ExpectVec(mTargets[1]->LocalXfm().m.x, -1, 0, 0, 1e-3f);
  ExpectVec(mTargets[1]->LocalXfm().m.y, 0, -1, 0, 1e-3f);

  mArray->Ring().mRadiusKeys.Add(0, 0, false);
  mArray->Ring().mRadiusKeys.Add(20, 10, false);
  // Halfway between the keys 0 and 20 the radius is 10. The key list is sampled before the targets
  // are placed, so the new radius counts in the same call.
  mArray->SetFrame(5, 1);
  ExpectVec(Pos(3), 0, 10, 0);
  EXPECT_EQ(mArray->EndFrame(), 10);
}

TEST_F(TransArrayTest, TnmSamplesTheAnimationWithoutReachingItsEnd) {
  mArray->SetType(Symbol("trans_anim"));
  Targets(4);
  mArray->SetFrame(0, 1);
  // No animation: the origin.
  ExpectVec(Pos(2), 0, 0, 0);

  RndTransAnim* path = Make<RndTransAnim>("path.tnm");
  path->TransKeys().Add(Vector3(0, 0, 0), 0, false);
  path->TransKeys().Add(Vector3(100, 0, 0), 1, false);
  mArray->SetProperty(Symbol("trans_anim"), DataNode(static_cast<Cvn::Object*>(path)));
  mArray->SetFrame(0, 1);
  // Target i samples at i / 4, that is 0, 0.25, 0.5 and 0.75, so the key at frame 1 is not
  // reached.
  for (int i = 0; i < 4; i++) ExpectVec(Pos(i), float(i) * 25, 0, 0);

  mArray->Tnm().mOffsetKeys.Add(0.5f, 0, false);
  mArray->SetFrame(0, 1);
  // The offset is added to each sample: target 0 goes to 0.5, and target 3 to 1.25, past the last
  // key.
  ExpectVec(Pos(0), 50, 0, 0);
  // Held at the last key.
  ExpectVec(Pos(3), 100, 0, 0);
  delete path;
  // The reference clears itself when the animation is deleted, so the array is not left with a
  // dangling pointer.
  EXPECT_EQ(mArray->Tnm().mTransAnim.Ptr(), nullptr);
}

TEST_F(TransArrayTest, KeyListsAsProperties) {
  for (float f : {0.0f, 10.0f, 20.0f}) mArray->Grid().mRowKeys.Add(f / 10, f, false);
  // A path that stops at the list gives the number of keys; an index and a field name go on into
  // one key.
  EXPECT_EQ(Prop({Sym("row_keys")}).Int(), 3);
  EXPECT_EQ(Prop({Sym("row_keys"), 1, Sym("frame")}).Float(), 10);
  EXPECT_EQ(Prop({Sym("row_keys"), 2, Sym("value")}).Float(), 2);
  // A set through a key sorts the list again.
  SetProp({Sym("row_keys"), 0, Sym("frame")}, DataNode(15));
  const Keys<float, float>& k = mArray->Grid().mRowKeys;
  ASSERT_EQ(k.size(), 3u);
  // Key 0 moved from frame 0 to 15, behind the one at 10, so indices taken before a set may name
  // another key after it.
  EXPECT_EQ(k[1].frame, 15);
  EXPECT_EQ(k[1].value, 0);
  // Insert a key, then give it a frame: it goes into place.
  DataArrayPtr path(Sym("row_keys"), DataNode(0), Sym("frame"));
  // The path names a field of the new key: it goes in at index 0, gets frame 30 and is then sorted
  // to the end.
  mArray->InsertProperty(path.Ptr(), DataNode(30.0f));
  ASSERT_EQ(k.size(), 4u);
  EXPECT_EQ(k.back().frame, 30);
  DataArrayPtr at(Sym("row_keys"), DataNode(3));
  mArray->RemoveProperty(at.Ptr());
  EXPECT_EQ(k.size(), 3u);
  EXPECT_EQ(k.back().frame, 20);
  // Still the default although row_keys has keys: they are written to the setting by SetFrame,
  // which is not called here.
  EXPECT_EQ(Prop({Sym("rows")}).Int(), 5);
  SetProp({Sym("radius")}, DataNode(7.0f));
  EXPECT_EQ(mArray->Ring().mRadius, 7) << "properties reach a layout not in use";
}

TEST_F(TransArrayTest, SavesEveryLayoutAndKeepsThemAcrossTypeChanges) {
  mArray->SetType(Symbol("grid"));
  Targets(2);
  mArray->Grid().mRows = 3;
  mArray->Grid().mColSpacingKeys.Add(5, 1, false);
  mArray->Ring().mRadius = 12;
  mArray->Ring().mRotate = true;
  mArray->Ring().mRadiusKeys.Add(3, 4, false);
  RndTransAnim* path = Make<RndTransAnim>("path.tnm");
  mArray->Tnm().mTransAnim = path;
  mArray->Tnm().mEnd = 8;
  mArray->Tnm().mOffsetKeys.Add(1, 2, false);
  mArray->SetLocalXfm(::At(1, 2, 3));
  MemStream s;
  mArray->Save(s);
  // Starts at a value other than the expected one, so a read that did nothing would fail.
  uint32_t rev = 9;
  Rewound(s) >> rev;
  EXPECT_EQ(rev, 0u);

  RndTransArray* back = Make<RndTransArray>("back");
  back->Load(Rewound(s));
  // The load must stop exactly at the end of the record; a field too many or too few shows here.
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(back->Layout(), &back->Grid()) << "the stored type";
  EXPECT_EQ(back->Targets().size(), 2);
  EXPECT_EQ(back->Grid().mRows, 3);
  EXPECT_EQ(back->Grid().mColSpacingKeys.size(), 1u);
  EXPECT_EQ(back->Ring().mRadius, 12);
  EXPECT_TRUE(back->Ring().mRotate);
  EXPECT_EQ(back->Ring().mRadiusKeys[0].frame, 4);
  EXPECT_EQ(back->Tnm().mTransAnim.Ptr(), path);
  EXPECT_EQ(back->Tnm().mEnd, 8);
  ExpectVec(back->LocalXfm().v, 1, 2, 3);
  // Loading lays nothing out.
  ExpectVec(mTargets[0]->LocalXfm().v, 0, 0, 0);
  back->SetType(Symbol("ring"));
  EXPECT_EQ(back->Ring().mRadius, 12);
  EXPECT_EQ(back->Grid().mRows, 3);

  MemStream again;
  // The type is part of the record, so it goes back to grid before the two sizes are compared.
  back->SetType(Symbol("grid"));
  back->Save(again);
  EXPECT_EQ(again.BufferSize(), s.BufferSize());

  RndTransArray copy;
  copy.Copy(mArray, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy.Layout(), nullptr) << "the layout follows the type, which is not copied";
  EXPECT_EQ(copy.Targets().size(), 2);
  EXPECT_EQ(copy.Ring().mRadiusKeys.size(), 1u);
  EXPECT_EQ(copy.Tnm().mTransAnim.Ptr(), path);
  ExpectVec(copy.LocalXfm().v, 1, 2, 3);
}
