// The stored forms of the limb solvers and constraints: every class reads back what it writes,
// the current layouts byte for byte, and the older revisions load as they were written.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "LimbTestUtil.h"
#include "character/CharForeTwist.h"
#include "character/CharGuitarString.h"
#include "character/CharIKFoot.h"
#include "character/CharIKHand.h"
#include "character/CharIKHead.h"
#include "character/CharIKMidi.h"
#include "character/CharIKRod.h"
#include "character/CharIKScale.h"
#include "character/CharMirror.h"
#include "character/CharNeckTwist.h"
#include "character/CharPosConstraint.h"
#include "character/CharServoBone.h"
#include "character/CharTransCopy.h"
#include "character/CharUpperTwist.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"

namespace {
// Checks the stored bytes of the limb parts in three ways: each part saved, reloaded and saved
// again; chosen parts compared with a stream written out by hand; and hand-written streams of
// older revisions loaded, then checked through getters or by saving in the current form.
// References are stored as names, so the bones and the weight made by the fixture have to exist
// before a part is loaded. An empty string stands for a reference that is not set.
class LimbStoredFormTest : public LimbTest {
 protected:
  LimbStoredFormTest() {
    for (const char* name : {"hand", "finger", "t1", "t2", "elbow", "data", "head", "spine", "mouth", "offset"}) {
      mBones[name] = MakeBone(name, Vector3(1, 2, 3));
    }
    mWeight = Make<CharWeightable>("weight");
  }
  // Use only names from the constructor's list: the map's operator[] would quietly add a null bone
  // for another one.
  RndTransformable* B(const char* name) { return mBones[name]; }
  // The weightable part of an object owning itself.
  static void WeightPart(BinStream& s, float w, const char* self) { s << uint32_t(2) << w << self; }

  // Saved, the object deleted, a new one of the same name loaded from the bytes: it saves the same.
  template <class T>
  void ExpectRoundTrip(T* o) {
    // Copied, because the object that owns the name is deleted before the name is used again.
    const std::string name = o->Name();
    const std::string bytes = SavedPart(o);
    delete o;
    // The same name is needed for equal bytes: a weightable that owns itself writes its own name
    // as the owner. The bones it refers to stay alive, so their names can be found again.
    T* back = Make<T>(name.c_str());
    LoadPart(back, bytes);
    // Comparing bytes covers every stored field without a getter for each, but a field that
    // neither Save nor Load handles goes unnoticed. Set new fields to something other than their
    // default above, or a lost one will look the same.
    EXPECT_EQ(SavedPart(back), bytes) << name;
  }

  std::map<std::string, RndTransformable*> mBones;
  CharWeightable* mWeight;
};

TEST_F(LimbStoredFormTest, EveryClassReadsBackWhatItWrites) {
  auto* hand = Make<CharIKHand>("hand.ik");
  hand->SetHand(B("hand"));
  hand->SetFinger(B("finger"));
  hand->Targets().push_back(B("t1"));
  hand->Targets().push_back(B("t2"));
  hand->SetStretch(false);
  hand->SetElbowSwing(0.25f);
  hand->SetConstrainWrist(true, 0.3f);
  hand->SetWeight(0.5f);
  ExpectRoundTrip(hand);

  auto* foot = Make<CharIKFoot>("foot.ik");
  foot->SetHand(B("hand"));
  foot->SetData(B("data"), 1);
  // The owner is another object here, so the weight part has to bring back "weight" and not the
  // foot's own name.
  foot->SetWeightOwner(mWeight);
  ExpectRoundTrip(foot);

  auto* head = Make<CharIKHead>("head.ik");
  head->SetBones(B("head"), B("spine"));
  head->SetTarget(B("t1"));
  head->SetOffset(B("offset"), Vector3(1, 0.5f, 0));
  head->SetTargetRadius(2);
  head->SetHeadMat(0.25f);
  ExpectRoundTrip(head);

  auto* midi = Make<CharIKMidi>("ik.midi");
  midi->SetBone(B("t1"));
  midi->SetAnimBlend(mWeight, 0.75f);
  ExpectRoundTrip(midi);

  auto* rod = Make<CharIKRod>("rod");
  rod->Set(B("t1"), B("t2"), B("hand"), 0.3f);
  rod->SetSideAxis(B("spine"));
  rod->SetVertical(true);
  ExpectRoundTrip(rod);

  auto* scale = Make<CharIKScale>("scale.ik");
  scale->SetDest(B("hand"));
  scale->SecondaryTargets().push_back(B("t1"));
  scale->SetAutoWeight(true, 20, 40);
  ExpectRoundTrip(scale);

  auto* fore = Make<CharForeTwist>("fore.twist");
  fore->Set(B("hand"), B("t1"), 15, 0.4f);
  ExpectRoundTrip(fore);
  auto* upper = Make<CharUpperTwist>("upper.twist");
  upper->Set(B("elbow"), B("t1"), B("t2"));
  ExpectRoundTrip(upper);
  auto* neck = Make<CharNeckTwist>("neck.twist");
  neck->Set(B("head"), B("t1"));
  ExpectRoundTrip(neck);

  auto* copy = Make<CharTransCopy>("copy");
  copy->Set(B("t1"), B("t2"));
  ExpectRoundTrip(copy);
  auto* pc = Make<CharPosConstraint>("constraint");
  pc->SetSource(B("spine"));
  pc->Targets().push_back(B("t1"));
  pc->SetBox(Box(Vector3(-1, -2, -3), Vector3(4, 5, 6)));
  ExpectRoundTrip(pc);
  auto* string = Make<CharGuitarString>("string");
  string->Set(B("t1"), B("t2"), B("hand"), B("finger"));
  ExpectRoundTrip(string);

  auto* servo = Make<CharServoBone>("servo");
  // The servo is made first and kept, so both of the mirror's references can be found by name on
  // reload.
  auto* mirror = Make<CharMirror>("mirror");
  mirror->SetServo(servo);
  mirror->SetMirrorServo(servo);
  ExpectRoundTrip(mirror);
}

TEST_F(LimbStoredFormTest, TheCurrentLayoutsByteForByte) {
  auto* hand = Make<CharIKHand>("hand.ik");
  hand->SetHand(B("hand"));
  hand->SetFinger(B("finger"));
  hand->Targets().push_back(B("t1"));
  hand->Targets().push_back(B("t2"));
  hand->SetStretch(false);
  hand->SetMoveElbow(false);
  hand->SetElbowSwing(0.25f);
  hand->SetAlwaysIKElbow(true);
  hand->SetConstrainWrist(true, 0.3f);
  MemStream s;
  // The revision comes first. Raising it in Save means changing this stream, and the old layout
  // then belongs among the older revisions below.
  s << uint32_t(10);
  ObjectPart(s);
  WeightPart(s, 1, "hand.ik");
  // The target list is a count followed by names. Of the four flags after it, the second is
  // stretch and the fourth is the elbow's move, both turned off above; the elbow swing follows.
  s << "hand" << "finger" << int32_t(2) << "t1" << "t2" << true << false << false << false << 0.25f << true << true
    << 0.3f;
  EXPECT_EQ(SavedPart(hand), Bytes(s));

  auto* foot = Make<CharIKFoot>("foot.ik");
  foot->SetData(B("data"), 2);
  MemStream f;
  // Two revisions in a row: the foot's own 5, then the hand part it is built on, which starts with
  // its 10 and runs to the wrist's bend.
  f << uint32_t(5) << uint32_t(10);
  ObjectPart(f);
  WeightPart(f, 1, "foot.ik");
  // An untouched hand part, which pins the defaults: no hand, finger or targets, and orientation,
  // stretch and elbow move on.
  f << "" << "" << int32_t(0) << true << true << false << true << 0.0f << false << false << 0.0f;
  // The foot's own fields come last: the other foot, the data transform and the index of its
  // channel.
  f << "" << "data" << int32_t(2);
  EXPECT_EQ(SavedPart(foot), Bytes(f));

  auto* rod = Make<CharIKRod>("rod");
  rod->Set(B("t1"), B("t2"), nullptr, 0.25f);
  MemStream r;
  r << uint32_t(2);
  ObjectPart(r);
  Transform identity;
  identity.Reset();
  // The two empty names are the held bone and the side axis. With no bone to hold there is no
  // offset to record, so the transform stays the identity.
  r << "t1" << "t2" << 0.25f << "" << false << "" << identity;
  EXPECT_EQ(SavedPart(rod), Bytes(r));

  auto* pc = Make<CharPosConstraint>("constraint");
  pc->SetSource(B("spine"));
  pc->Targets().push_back(B("t1"));
  MemStream p;
  p << uint32_t(2);
  ObjectPart(p);
  // Targets come before the source, then the box's minimum and maximum. The default box is
  // inverted, 1 to -1 on each axis.
  p << int32_t(1) << "t1" << "spine" << 1.0f << 1.0f << 1.0f << -1.0f << -1.0f << -1.0f;
  EXPECT_EQ(SavedPart(pc), Bytes(p));
}

TEST_F(LimbStoredFormTest, OlderHandAndFootRevisionsLoad) {
  // Revision 2: one target, no finger, elbow moved, no swing.
  auto* hand = Make<CharIKHand>("hand.ik");
  MemStream r2;
  r2 << uint32_t(2);
  ObjectPart(r2);
  // No owner is named here, yet the save below writes "hand.ik": an empty owner loads as the
  // object owning its own weight.
  WeightPart(r2, 0.5f, "");
  // One target name without a count, and three flags instead of four. Saved again, they keep their
  // order as the first three, and the elbow's move is filled in as true.
  r2 << "hand" << "t1" << false << true << true;
  LoadPart(hand, Bytes(r2));
  EXPECT_EQ(hand->Hand(), B("hand"));
  ASSERT_EQ(hand->Targets().size(), 1);
  EXPECT_EQ(hand->Targets().front(), B("t1"));
  EXPECT_EQ(hand->Weight(), 0.5f);
  const std::string saved = SavedPart(hand);
  MemStream want;
  want << uint32_t(10);
  ObjectPart(want);
  WeightPart(want, 0.5f, "hand.ik");
  want << "hand" << "" << int32_t(1) << "t1" << false << true << true << true << 0.0f << false << false << 0.0f;
  EXPECT_EQ(saved, Bytes(want));

  // Revision 9 ends with a string and a byte that are skipped.
  MemStream r9;
  r9 << uint32_t(9);
  ObjectPart(r9);
  WeightPart(r9, 1, "");
  r9 << "hand" << "finger" << int32_t(0) << true << true << false << true << 0.5f << true << true << 0.2f << "gone"
     << uint8_t(7);
  // Loaded over the hand that already holds t1 from revision 2, so the empty list also shows that
  // loading replaces the targets and does not add to them.
  LoadPart(hand, Bytes(r9));
  EXPECT_TRUE(hand->Targets().empty());

  // A foot of revision 4 carries three obsolete words after its other foot; data stays unset.
  auto* foot = Make<CharIKFoot>("foot.ik");
  MemStream f4;
  f4 << uint32_t(4) << uint32_t(10);
  ObjectPart(f4);
  WeightPart(f4, 1, "");
  f4 << "hand" << "finger" << int32_t(0) << true << true << false << true << 0.0f << false << false << 0.0f;
  // The three words have values other than zero, so one mistaken for the data's name or index
  // would show in the bytes saved below, where the index is 0.
  f4 << "foot.ik" << uint32_t(11) << uint32_t(12) << uint32_t(13);
  LoadPart(foot, Bytes(f4));
  EXPECT_EQ(foot->Hand(), B("hand"));
  MemStream back;
  back << uint32_t(5) << uint32_t(10);
  ObjectPart(back);
  WeightPart(back, 1, "foot.ik");
  back << "hand" << "finger" << int32_t(0) << true << true << false << true << 0.0f << false << false << 0.0f;
  back << "foot.ik" << "" << int32_t(0);
  EXPECT_EQ(SavedPart(foot), Bytes(back));

  // A revision from the future is refused with a notice.
  auto* later = Make<CharIKHand>("later.ik");
  MemStream r11;
  r11 << uint32_t(11);
  // Writing left the position at the end; without the rewind, Load would not read the revision.
  // The stream holds nothing else, so the refusal has to rest on that number alone.
  r11.Seek(0, BinStream::kSeekBegin);
  NoticeCatcher notices;
  later->Load(r11);
  EXPECT_TRUE(notices.Saw("revision 11 is newer"));
}

TEST_F(LimbStoredFormTest, OlderRevisionsOfTheOtherPartsLoad) {
  struct Case {
    const char* what;
    // Each case builds its own part in the shared character, hence the different names such as
    // midi2 and midi3.
    std::function<void()> run;
  };
  const Case cases[] = {
      {"ik midi 2: a spot list and a string dropped",
       [&] {
         auto* m = Make<CharIKMidi>("midi2");
         MemStream s;
         s << uint32_t(2);
         ObjectPart(s);
         // The bone, then a list of two spots, then a string. Skipping the list by the wrong
         // length would leave the string's bytes misread.
         s << "t1" << int32_t(2) << "t1" << "t2" << "old";
         LoadPart(m, Bytes(s));
         MemStream want;
         want << uint32_t(5);
         ObjectPart(want);
         // The fields that revision 2 lacks take their defaults: no weightable to blend and a
         // blend of 1.
         want << "t1" << "" << 1.0f;
         EXPECT_EQ(SavedPart(m), Bytes(want));
       }},
      {"ik midi 3: a string dropped",
       [&] {
         auto* m = Make<CharIKMidi>("midi3");
         MemStream s;
         s << uint32_t(3);
         ObjectPart(s);
         // Unlike revision 2, there is no spot list between the bone and the string.
         s << "t2" << "old";
         LoadPart(m, Bytes(s));
       }},
      {"head 1: radius and blend kept, no offset",
       [&] {
         auto* h = Make<CharIKHead>("head1");
         MemStream s;
         s << uint32_t(1);
         ObjectPart(s);
         WeightPart(s, 1, "");
         s << "head" << "spine" << "mouth" << "t1";
         LoadPart(h, Bytes(s));
         MemStream want;
         want << uint32_t(3);
         ObjectPart(want);
         WeightPart(want, 1, "head1");
         // After the four stored names come defaults: target radius 0.75, head blend 0.5, no
         // offset and an offset scale of 1 on each axis.
         want << "head" << "spine" << "mouth" << "t1" << 0.75f << 0.5f << "" << 1.0f << 1.0f << 1.0f;
         EXPECT_EQ(SavedPart(h), Bytes(want));
       }},
      {"scale 1: no secondary targets or automatic weight",
       [&] {
         auto* k = Make<CharIKScale>("scale1");
         MemStream s;
         s << uint32_t(1);
         ObjectPart(s);
         WeightPart(s, 1, "");
         s << "hand" << 1.1f;
         LoadPart(k, Bytes(s));
         EXPECT_FLOAT_EQ(k->Scale(), 1.1f);
         EXPECT_TRUE(k->SecondaryTargets().empty());
       }},
      {"fore twist 1: placed half way",
       [&] {
         auto* t = Make<CharForeTwist>("fore1");
         MemStream s;
         s << uint32_t(1);
         ObjectPart(s);
         // One float comes before the two names, and the length scale is not stored, so it has to
         // come out as 0.5.
         s << 10.0f << "hand" << "t1";
         LoadPart(t, Bytes(s));
         EXPECT_EQ(t->LengthScale(), 0.5f);
       }},
      {"position constraint 1: z kept 0 to 1000 above",
       [&] {
         auto* c = Make<CharPosConstraint>("pc1");
         MemStream s;
         s << uint32_t(1);
         ObjectPart(s);
         s << int32_t(1) << "t1" << "spine";
         LoadPart(c, Bytes(s));
         // Revision 1 stores no box. The one given on load has its minimum above its maximum in x
         // and y, which is what leaves those axes free.
         ExpectNear(c->GetBox().min, Vector3(1, 1, 0));
         ExpectNear(c->GetBox().max, Vector3(-1, -1, 1000));
         // The source at (1, 2, 3): a target below it is lifted to it, x and y stay free.
         B("t1")->SetLocalPos(Vector3(50, -50, -20));
         // With the source at z 3 the allowed range is 3 to 1003, so -20 is raised to 3. This
         // moves the shared t1, which matters to a case added after this one that relies on its
         // position.
         c->Poll();
         ExpectNear(B("t1")->WorldXfm().v, Vector3(50, -50, 3));
       }},
  };
  for (const Case& c : cases) {
    // Names the running case in a failure message, since the checks sit inside lambdas that share
    // one loop.
    SCOPED_TRACE(c.what);
    c.run();
  }
}
}  // namespace
