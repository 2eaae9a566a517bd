// Stage arrangements: viewing one places the members through their waypoints (standing or
// sitting), moves the other objects and fires its trigger once; the lowest bit picks it; storing
// records where everything is; deleted objects leave; the saved form and its older revisions; and
// bits from song data that name no arrangement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqWaypointConfiguration.h"
#include "character/Waypoint.h"
#include "MeterTestUtil.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"
#include "support/ScopedConfig.h"

namespace {

// Cuts off the last character of the base configuration, its closing parenthesis, adds the type
// lists the stage classes need, and closes it again. The base text therefore has to end in that
// parenthesis, with no blank or newline after it.
const std::string kStageConfig = std::string(kMeterTestConfig).substr(0, std::string(kMeterTestConfig).size() - 1) +
                                 " (Character (types)) (TqCharacter (types)) (Waypoint (types))"
                                 " (TqWaypointConfiguration (types)))";

// Reset gives the rest of the transform a defined value, so two stage positions differ in their
// translation alone.
Transform StageAt(float x, float y, float z) {
  Transform t;
  t.Reset();
  t.v.Set(x, y, z);
  return t;
}

// Adds a count of resets to the count of firings in the base class. The override only counts, so a
// test can tell which trigger was left behind by a change of arrangement.
class CountedResetTrigger : public CountedTrigger {
 public:
  void BasicReset() override { mResets++; }
  int mResets = 0;
};

// A venue with the four members (each with its own waypoint), a prop, a trigger per arrangement
// and the configuration.
class WaypointConfigTest : public MeterTest {
 protected:
  // The configuration is put in place by the initialiser list, before the body registers Waypoint
  // and makes the objects whose types it lists.
  WaypointConfigTest() : mStageConfig(kStageConfig.c_str()) {
    Waypoint::Init();
    mVenue = MakeRoot<RndDir>("venue");
    // The index k is the member's position in sCharNames. The same k is used for mMembers,
    // MemberWaypoint, MemberStand and the first four tracked objects.
    for (int k = 0; k < 4; k++) {
      TqCharacter* c = Make<TqCharacter>(TqCharacter::sCharNames[k], mVenue);
      c->SetWaypoint(Make<Waypoint>((std::string(TqCharacter::sCharNames[k]) + ".wp").c_str(), mVenue));
      mMembers.push_back(c);
    }
    mProp = Make<RndTransformable>("prop.trans", mVenue);
    for (int c = 0; c < TqWaypointConfiguration::kNumConfigs; c++) {
      mTriggers.push_back(Make<CountedResetTrigger>(("c" + std::to_string(c) + ".trig").c_str(), mVenue));
    }
    mConfig = Make<TqWaypointConfiguration>("stage.wpc", mVenue);
    // Runs once the members and their waypoints exist; it fills the tracked objects with the four
    // members. The prop is not among them until a test calls AddProp.
    mConfig->SyncObjects();
  }

  // Places everything for arrangement c and stores it there with its trigger.
  void StoreAt(int c, const bool stand[4]) {
    // Selecting comes first, because the store at the end writes into the selected arrangement.
    // For c = 2 the bits are 4, and member 1 is put at x = 21.
    mConfig->SetConfiguration(1 << c);
    for (int k = 0; k < 4; k++) {
      mMembers[size_t(k)]->SetLocalXfm(StageAt(float(c * 10 + k), 0, 0));
      mConfig->SetProperty(Symbol((std::string(TqCharacter::sCharNames[k]) + "_stand").c_str()), DataNode(stand[k] ? 1 : 0));
    }
    // The arrangement number goes into y here, so a prop placed from the wrong arrangement is
    // noticed.
    mProp->SetLocalXfm(StageAt(0, float(c), 5));
    mConfig->SetProperty(Symbol("trigger"), DataNode(mTriggers[size_t(c)]));
    DataArrayPtr msg(DataNode(mConfig), Symbol("store_configuration"));
    EXPECT_EQ(mConfig->Handle(msg.Ptr(), true).LiteralInt(), 0);
  }
  // Goes the way a script does: the property picks the arrangement, then the message places it.
  void View(int bits) {
    mConfig->SetProperty(Symbol("configuration"), DataNode(bits));
    DataArrayPtr msg(DataNode(mConfig), Symbol("view_configuration"));
    mConfig->Handle(msg.Ptr(), true);
  }
  // Moves everything away, so that a view must bring it back.
  void Scatter() {
    for (TqCharacter* m : mMembers) m->SetLocalXfm(StageAt(-99, -99, -99));
    mProp->SetLocalXfm(StageAt(-99, -99, -99));
  }
  void AddProp() {
    int size = int(mConfig->Objects().size());
    // The 0 makes an empty entry at the end; the next line points it at the prop by path, so the
    // insert has to come first.
    mConfig->InsertProperty(DataArrayPtr(DataNode(Symbol("objects")), DataNode(size)).Ptr(), DataNode(0));
    mConfig->SetProperty(DataArrayPtr(DataNode(Symbol("objects")), DataNode(size), Symbol("trans")).Ptr(), DataNode(mProp));
  }

  ScopedConfig mStageConfig;
  RndDir* mVenue;
  std::vector<TqCharacter*> mMembers;
  RndTransformable* mProp;
  std::vector<CountedResetTrigger*> mTriggers;
  TqWaypointConfiguration* mConfig;
};

}  // namespace

TEST_F(WaypointConfigTest, TheMembersAreTrackedFirstWithTheirStoredStances) {
  ASSERT_EQ(mConfig->Objects().size(), 4u);
  for (int k = 0; k < 4; k++) {
    // The cast gives both sides the same pointer type, the transformable base that the entries
    // hold.
    EXPECT_EQ(mConfig->Objects()[size_t(k)].mTrans.Ptr(), static_cast<RndTransformable*>(mMembers[size_t(k)]));
    for (int c = 0; c < TqWaypointConfiguration::kNumConfigs; c++) {
      // The first three members start out standing and the fourth sitting, in each of the
      // arrangements.
      EXPECT_EQ(mConfig->Objects()[size_t(k)].mStand[c], k != 3) << k << " " << c;
    }
    ASSERT_NE(mConfig->MemberWaypoint(k), nullptr);
    EXPECT_EQ(mConfig->MemberWaypoint(k)->Property(Symbol("radius"), true)->Float(), 0.0f);
    EXPECT_EQ(mConfig->MemberWaypoint(k)->Property(Symbol("strict_radius_delta"), true)->Float(), 6.0f);
  }
  EXPECT_EQ(mConfig->Configuration(), 1);
}

TEST_F(WaypointConfigTest, TheLowestBitSelects) {
  struct Case {
    int bits, index;
  } cases[] = {{0b0110, 1}, {1, 0}, {1024, 10}, {0b1000100, 2}};
  // For example 0b1000100 has bits 2 and 6 set and gives 2.
  for (const Case& c : cases) EXPECT_EQ(TqWaypointConfiguration::LowestBitIndex(c.bits), c.index) << c.bits;
  NoticeCatcher notices;
  // Zero has no lowest bit; the answer is index 1, together with one notice. The catcher is made
  // after the loop so that it counts this call alone.
  EXPECT_EQ(TqWaypointConfiguration::LowestBitIndex(0), 1);
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(WaypointConfigTest, AViewPlacesEveryoneAndFiresItsTriggerOnce) {
  AddProp();
  const bool standA[4] = {true, false, true, true};
  const bool standB[4] = {false, true, true, false};
  StoreAt(2, standA);
  StoreAt(5, standB);
  // Storing fires and resets triggers too, so the counts start again from zero. Trigger 5 remains
  // the one last fired, which the first view below has to reset.
  for (CountedResetTrigger* t : mTriggers) t->mCount = 0, t->mResets = 0;

  Scatter();
  View(1 << 2);
  for (int k = 0; k < 4; k++) {
    // Arrangement 2 was stored with member k at x = 2 * 10 + k. The member and its waypoint must
    // both arrive there.
    EXPECT_EQ(mMembers[size_t(k)]->LocalXfm().v, Vector3(float(20 + k), 0, 0)) << k;
    EXPECT_EQ(mConfig->MemberWaypoint(k)->LocalXfm().v, Vector3(float(20 + k), 0, 0)) << k;
    EXPECT_EQ(mMembers[size_t(k)]->Stand(), standA[k]) << k;
    EXPECT_EQ(mConfig->MemberStand(k), standA[k]) << k;
  }
  EXPECT_EQ(mProp->LocalXfm().v, Vector3(0, 2, 5));
  EXPECT_EQ(mTriggers[2]->mCount, 1);
  EXPECT_EQ(mTriggers[5]->mResets, 1);  // the one the last store fired

  // The same arrangement again: placed again, the trigger left alone.
  Scatter();
  View(1 << 2);
  EXPECT_EQ(mProp->LocalXfm().v, Vector3(0, 2, 5));
  EXPECT_EQ(mTriggers[2]->mCount, 1);
  EXPECT_EQ(mTriggers[2]->mResets, 0);

  // Another: the old trigger is reset before the new one fires.
  View(0b100000 | 0b1000000);
  EXPECT_EQ(mTriggers[2]->mResets, 1);
  // The bits 5 and 6 are both set, and the lower one picks arrangement 5.
  EXPECT_EQ(mTriggers[5]->mCount, 1);
  for (int k = 0; k < 4; k++) EXPECT_EQ(mMembers[size_t(k)]->Stand(), standB[k]) << k;
  EXPECT_EQ(mProp->LocalXfm().v, Vector3(0, 5, 5));

  // An arrangement without a trigger fires nothing and resets the last.
  View(1 << 7);
  // The second reset: the first came with the view of arrangement 2, this one with leaving
  // arrangement 5.
  EXPECT_EQ(mTriggers[5]->mResets, 2);
  int fired = 0;
  for (CountedResetTrigger* t : mTriggers) fired += t->mCount;
  // Triggers 2 and 5 fired once each, and the view of arrangement 7 added nothing.
  EXPECT_EQ(fired, 2);
}

TEST_F(WaypointConfigTest, BitsFromSongDataThatNameNoArrangementAreRefused) {
  const bool stand[4] = {true, true, true, true};
  // Arrangement 0 gets real positions, so a bad value that fell back to it would visibly move the
  // members.
  StoreAt(0, stand);
  // Arrangements use bits 0 to 10. These values have bits 11, 31 and 18 as their lowest.
  for (int bits : {0x800, int(0x80000000u), 0x40000}) {
    SCOPED_TRACE(bits);
    NoticeCatcher notices;
    Scatter();
    View(bits);
    EXPECT_EQ(notices.Count(), 1);
    EXPECT_EQ(mMembers[0]->LocalXfm().v, Vector3(-99, -99, -99));
    DataArrayPtr store(DataNode(mConfig), Symbol("store_configuration"));
    // Storing under the same bits is answered with 0 as well. It comes after the notice count,
    // which therefore covers the view alone.
    EXPECT_EQ(mConfig->Handle(store.Ptr(), true).LiteralInt(), 0);
  }
}

TEST_F(WaypointConfigTest, ReleasingAndDeletingLetTheObjectsGo) {
  AddProp();
  mConfig->ViewConfiguration();
  DataArrayPtr release(DataNode(mConfig), Symbol("release_configuration"));
  EXPECT_EQ(mConfig->Handle(release.Ptr(), true).LiteralInt(), 0);

  // A deleted member leaves its entry at once; the later ones move down.
  delete mMembers[1];
  // Keeps mMembers in step with the tracked objects, so index 1 is now the former third member on
  // both sides. The prop moves from index 4 to 3 in the same way.
  mMembers.erase(mMembers.begin() + 1);
  ASSERT_EQ(mConfig->Objects().size(), 4u);
  EXPECT_EQ(mConfig->Objects()[1].mTrans.Ptr(), static_cast<RndTransformable*>(mMembers[1]));
  EXPECT_EQ(mConfig->Objects()[3].mTrans.Ptr(), mProp);
  // A deleted trigger leaves its slot empty.
  mConfig->SetCurrentTrigger(mTriggers[0]);
  // The selection is still bit 0, so the store puts the trigger into slot 0, the one checked after
  // the deletion.
  mConfig->OnStoreConfiguration(nullptr);
  delete mTriggers[0];
  mTriggers.erase(mTriggers.begin());
  EXPECT_EQ(mConfig->ConfigTrigger(0), nullptr);
}

TEST_F(WaypointConfigTest, TheSavedFormRoundTripsAndCopies) {
  AddProp();
  const bool stand[4] = {true, false, true, false};
  StoreAt(3, stand);
  StoreAt(10, stand);
  // Selects something other than the default and other than the arrangement stored last, so a
  // selection lost on the way would show.
  mConfig->SetConfiguration(1 << 3);
  const std::string saved = SavedPart(mConfig);

  // Made in the same venue, so that the names in the saved form lead to the same objects. It needs
  // no SyncObjects, since its entries come from the stream.
  TqWaypointConfiguration* back = Make<TqWaypointConfiguration>("back.wpc", mVenue);
  LoadPart(back, saved);
  EXPECT_EQ(SavedPart(back), saved);
  ASSERT_EQ(back->Objects().size(), 5u);
  EXPECT_EQ(back->Objects()[4].mTrans.Ptr(), mProp);
  EXPECT_EQ(back->Objects()[1].mStand[3], false);
  // Arrangement 10, member 0: x = 10 * 10 + 0.
  EXPECT_EQ(back->Objects()[0].mXfms[10].v, Vector3(100, 0, 0));
  EXPECT_EQ(back->ConfigTrigger(3), mTriggers[3]);
  EXPECT_EQ(back->ConfigTrigger(10), mTriggers[10]);
  EXPECT_EQ(back->ConfigTrigger(4), nullptr);

  TqWaypointConfiguration* copy = Make<TqWaypointConfiguration>("copy.wpc", mVenue);
  // Gives the copy its four member entries beforehand. Copying fills entries that exist and adds
  // none, so the prop, fifth in the source, does not come along.
  copy->SyncObjects();
  copy->Copy(mConfig, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->Configuration(), 1 << 3);
  ASSERT_EQ(copy->Objects().size(), 4u);  // only the entries it has
  EXPECT_EQ(copy->Objects()[2].mXfms[3].v, Vector3(32, 0, 0));
  EXPECT_EQ(copy->ConfigTrigger(3), nullptr);  // triggers are not copied
}

TEST_F(WaypointConfigTest, OlderRevisionsLoad) {
  // Object part of a blank object: revision 2, no type, no typed values, no note.
  auto head = [](MemStream& s, int rev) {
    s << int32_t(rev);
    Cvn::Object blank;
    blank.Save(s);
  };
  auto xfm = [](MemStream& s, float x) { s << StageAt(x, 0, 0); };

  {
    SCOPED_TRACE("revision 4: five arrangements of the members; the rest copy the first");
    MemStream s;
    head(s, 4);
    // The stored 2047 has bits 0 to 10 all set and must load as 1024, bit 10 alone. The 5 is the
    // number of arrangements that follow.
    s << int32_t(2047) << int32_t(5);
    for (int c = 0; c < 5; c++) {
      for (int k = 0; k < 4; k++) xfm(s, float(c * 10 + k));
    }
    TqWaypointConfiguration* w = Make<TqWaypointConfiguration>("r4.wpc", mVenue);
    LoadPart(w, Buffer(s));
    EXPECT_EQ(w->Configuration(), 1024);
    ASSERT_EQ(w->Objects().size(), 4u);
    EXPECT_EQ(w->Objects()[0].mTrans.Ptr(), static_cast<RndTransformable*>(mMembers[0]));
    EXPECT_EQ(w->Objects()[2].mXfms[4].v, Vector3(42, 0, 0));
    // Arrangements 5 to 10 are not in the stream and take the values of arrangement 0, where
    // member 3 stood at x = 3.
    for (int c = 5; c < 11; c++) EXPECT_EQ(w->Objects()[3].mXfms[c].v, Vector3(3, 0, 0)) << c;
  }
  {
    SCOPED_TRACE("revision 8: names, stand flags as symbols, no triggers; unknown names go");
    MemStream s;
    head(s, 8);
    // Selection 4, twelve arrangements and three objects. Twelve is one more than the class holds,
    // so the last one has to be read and dropped, or the next name would be read from the wrong
    // place.
    s << int32_t(4) << int32_t(12) << int32_t(3);
    for (const char* name : {"dunmo", "nobody", "prop.trans"}) {
      s << name;
      for (int c = 0; c < 12; c++) {
        xfm(s, float(c));
        s << Symbol(c == 1 ? "sit" : "stand_mic");
      }
    }
    TqWaypointConfiguration* w = Make<TqWaypointConfiguration>("r8.wpc", mVenue);
    NoticeCatcher notices;
    LoadPart(w, Buffer(s));
    EXPECT_TRUE(notices.Saw("nobody"));
    EXPECT_EQ(w->Configuration(), 4);
    // "nobody" is not in the venue, so its entry goes and the prop moves up to index 1.
    ASSERT_EQ(w->Objects().size(), 2u);
    EXPECT_EQ(w->Objects()[0].mTrans.Ptr(), static_cast<RndTransformable*>(mMembers[1]));
    EXPECT_EQ(w->Objects()[1].mTrans.Ptr(), mProp);
    EXPECT_FALSE(w->Objects()[0].mStand[1]);
    EXPECT_TRUE(w->Objects()[0].mStand[2]);
    EXPECT_EQ(w->Objects()[1].mXfms[10].v, Vector3(10, 0, 0));
  }
  {
    SCOPED_TRACE("revision 2: one dropped symbol");
    MemStream s;
    head(s, 2);
    s << Symbol("old");
    TqWaypointConfiguration* w = Make<TqWaypointConfiguration>("r2.wpc", mVenue);
    LoadPart(w, Buffer(s));
    EXPECT_EQ(w->Configuration(), 1);
    // The stream names no objects, yet the four members are tracked without a call to SyncObjects.
    EXPECT_EQ(w->Objects().size(), 4u);
  }
  {
    SCOPED_TRACE("a later revision is damage");
    MemStream s;
    head(s, 12);
    s.Seek(0, BinStream::kSeekBegin);
    TqWaypointConfiguration* w = Make<TqWaypointConfiguration>("r12.wpc", mVenue);
    NoticeCatcher notices;
    // A value other than the default, to show that the refused load leaves the selection alone.
    w->SetConfiguration(4);
    w->Load(s);
    EXPECT_TRUE(notices.Saw("revision 12"));
    EXPECT_EQ(w->Configuration(), 4);
    // The four bytes of the revision are read and nothing behind them.
    EXPECT_EQ(s.Tell(), 4);
  }
}
