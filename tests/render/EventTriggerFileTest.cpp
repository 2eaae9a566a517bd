// Event triggers in scene files: revision 12 written and read back, every earlier revision read
// from byte tables, and the oldest form turned into a trigger per event and a chain per event
// with several animations.
#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "render/EventTrigger.h"
#include "support/NoticeCatcher.h"

namespace {
// Checks that event triggers load from revisions 0 to 12 of their file form. The fixture places
// named objects in the scene, the tests write records that refer to those names into a MemStream,
// and Read loads them into a new trigger and demands that the stream is used up exactly. Revisions
// 7 to 12 describe one trigger per record; 0 to 6 describe a target with a list of events, which
// may load as several triggers. The tables must follow each revision's field order, since nothing
// in the stream marks a field.
class EventTriggerFileTest : public AnimSceneTest {
 protected:
  EventTriggerFileTest() {
    mAnim = Make<TestDrawable>("anim");
    // The range 4 to 44 differs from the 1 to 9 written in the newer byte tables, so a test can
    // tell whether a value came from the stream or from the animatable.
    mAnim->mStart = 4;
    mAnim->mEnd = 44;
    mAnim->mLoop = true;
    mShown = Make<TestDrawable>("shown");
    mHidden = Make<TestDrawable>("hidden");
    mSeq = Make<TestSeq>("seq");
    mNext = Make<EventTrigger>("next");
    mVenue = new TestSceneDir;
    mVenue->SetName("venue", mDir);
    mInside = new EventTrigger;
    mInside->SetName("inside", mVenue);
  }
  // The venue is made with new rather than with Make, and the fixture deletes it itself.
  ~EventTriggerFileTest() override { delete mVenue; }

  // An event list in the stream is a 32-bit count followed by that many symbols.
  static void Symbols(MemStream& s, std::initializer_list<const char*> syms) {
    s << uint32_t(syms.size());
    for (const char* sym : syms) s << Symbol(sym);
  }
  // The trigger read from s, named t.trig in the scene.
  EventTrigger* Read(MemStream& s) {
    EventTrigger* t = Make<EventTrigger>("t.trig");
    t->Load(Rewound(s));
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(s.Tell(), s.BufferSize()) << "every field of the revision is read, and no more";
    return t;
  }
  static std::vector<Symbol> Syms(std::initializer_list<const char*> syms) {
    std::vector<Symbol> v;
    for (const char* s : syms) v.push_back(Symbol(s));
    return v;
  }

  TestDrawable* mAnim;
  TestDrawable* mShown;
  TestDrawable* mHidden;
  TestSeq* mSeq;
  EventTrigger* mNext;
  TestSceneDir* mVenue;
  EventTrigger* mInside;
};
}  // namespace

TEST_F(EventTriggerFileTest, Revision12WritesAndReadsBackEveryList) {
  EventTrigger* t = Make<EventTrigger>("orig");
  t->TriggerEvents() = Syms({"intro", "verse"});
  EventTrigger::Anim& a = AddAnim(t, mAnim);
  a.mBlend = 0.5f;
  a.mWait = true;
  a.mDelay = 2;
  a.mEnable = true;
  a.mRate = RndAnimatable::k30_fps_ui;
  a.mStart = 1;
  a.mEnd = 9;
  a.mPeriod = 3;
  a.mScale = 2;
  a.mType = Symbol("dest");
  AddAnim(t, mShown);
  t->Sounds().push_back(mSeq);
  t->Shows().push_back(mShown);
  t->Shows().push_back(mAnim);
  AddHide(t, mHidden, 0.25f);
  // The empty name is there on purpose: the older revisions drop it on loading, this one must give
  // it back.
  t->EnableEvents() = Syms({"on", ""});
  t->DisableEvents() = Syms({"off"});
  t->WaitForEvents() = Syms({"go"});
  t->SetNextLink(mNext);
  AddProxyCall(t, mVenue, "wave", mInside);
  t->SetTriggerOrder(1);
  // The original is fired before it is saved, yet the copy has to come back untriggered: the fired
  // state is no part of the record.
  t->Trigger();
  MemStream s;
  t->Save(s);
  uint32_t rev = 0;
  // Reading the revision moves the stream on by four bytes; Read rewinds it again before the load.
  Rewound(s) >> rev;
  EXPECT_EQ(rev, 12u);

  EventTrigger* back = Read(s);
  EXPECT_EQ(back->TriggerEvents(), Syms({"intro", "verse"}));
  ASSERT_EQ(back->Anims().size(), 2u);
  const EventTrigger::Anim& b = back->Anims().front();
  EXPECT_EQ(b.mAnim, mAnim);
  EXPECT_EQ(b.mBlend, 0.5f);
  EXPECT_TRUE(b.mWait);
  EXPECT_EQ(b.mDelay, 2);
  EXPECT_TRUE(b.mEnable);
  EXPECT_EQ(b.mRate, RndAnimatable::k30_fps_ui);
  EXPECT_EQ(b.mStart, 1);
  EXPECT_EQ(b.mEnd, 9);
  EXPECT_EQ(b.mPeriod, 3);
  EXPECT_EQ(b.mScale, 2);
  EXPECT_EQ(b.mType, Symbol("dest"));
  EXPECT_EQ(back->Anims().back().mAnim, mShown);
  EXPECT_EQ(*back->Sounds().begin(), mSeq);
  ASSERT_EQ(back->Shows().size(), 2);
  EXPECT_EQ(back->Shows().front(), mShown);
  EXPECT_EQ(back->Shows().back(), mAnim);
  EXPECT_EQ(back->HideDelays().front().mHide, mHidden);
  EXPECT_EQ(back->HideDelays().front().mDelay, 0.25f);
  EXPECT_EQ(back->EnableEvents(), Syms({"on", ""})) << "revision 10 on keeps what was written";
  EXPECT_EQ(back->DisableEvents(), Syms({"off"}));
  EXPECT_EQ(back->WaitForEvents(), Syms({"go"}));
  EXPECT_EQ(back->NextLink(), mNext);
  ASSERT_EQ(back->ProxyCalls().size(), 1u);
  EXPECT_EQ(back->ProxyCalls().front().mProxy, mVenue);
  EXPECT_EQ(back->ProxyCalls().front().mCall, Symbol("wave"));
  EXPECT_EQ(back->ProxyCalls().front().mEvent, mInside) << "found in the proxy";
  EXPECT_EQ(back->TriggerOrder(), 1);
  EXPECT_TRUE(back->Enabled());
  EXPECT_FALSE(back->Triggered());
  // The wait-for list turns this event into an arming rather than a firing, so the check is on
  // Waiting and not on Triggered.
  mDir->Fire("verse");
  EXPECT_TRUE(back->Waiting()) << "loading subscribed it to its directory: armed, it waits for go";
}

TEST_F(EventTriggerFileTest, Revisions7To12ByteTables) {
  for (uint32_t rev = 7; rev <= 12; rev++) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    MemStream s;
    s << rev;
    Cvn::Object().Save(s);
    if (rev >= 10) {
      Symbols(s, {"intro", "verse"});
    } else {
      // Before revision 10 a trigger has a single event, written as a bare symbol without a count.
      s << Symbol("intro");
    }
    // One anim record.
    s << uint32_t(1) << "anim" << 0.5f << true << 2.0f;
    // The entry's own settings follow in the order enable, rate, start, end, period, type, scale;
    // the type stands before the scale.
    if (rev >= 10) s << true << int32_t(2) << 1.0f << 9.0f << 3.0f << Symbol("loop") << 2.0f;
    s << uint32_t(1) << "seq" << uint32_t(1) << "shown";
    if (rev >= 9) {
      s << uint32_t(1) << "hidden" << 0.5f;
    } else {
      s << uint32_t(1) << "hidden";
    }
    Symbols(s, {"on", ""});
    // The empty name comes first here and last in the enable list, so its removal is tested at
    // both ends.
    Symbols(s, {"", "off"});
    Symbols(s, {"go", ""});
    s << "next";
    if (rev >= 8) {
      s << uint32_t(1) << "venue" << Symbol("wave");
      if (rev >= 11) s << "inside";
    }
    if (rev >= 12) s << int32_t(1);
    EventTrigger* t = Read(s);
    EXPECT_EQ(t->TriggerEvents(), rev >= 10 ? Syms({"intro", "verse"}) : Syms({"intro"}));
    ASSERT_EQ(t->Anims().size(), 1u);
    const EventTrigger::Anim& a = t->Anims().front();
    EXPECT_EQ(a.mEnable, rev >= 10);
    // Before revision 10 the entry takes its animatable's own settings.
    EXPECT_EQ(a.mStart, rev >= 10 ? 1 : 4);
    EXPECT_EQ(a.mEnd, rev >= 10 ? 9 : 44);
    // Both forms give loop, but from different sources: the table names it from revision 10 on,
    // while before that it follows from the loop flag the fixture set on the animatable.
    EXPECT_EQ(a.mType, Symbol("loop"));
    EXPECT_EQ(a.mScale, rev >= 10 ? 2 : 1);
    EXPECT_EQ(a.mRate, rev >= 10 ? 2 : 0);
    EXPECT_EQ(t->HideDelays().front().mDelay, rev >= 9 ? 0.5f : 0.0f) << "revisions 7 and 8 list plain drawables";
    EXPECT_EQ(t->HideDelays().front().mHide, mHidden);
    if (rev <= 9) {
      EXPECT_EQ(t->EnableEvents(), Syms({"on"})) << "empty events are removed";
      EXPECT_EQ(t->DisableEvents(), Syms({"off"}));
    } else {
      EXPECT_EQ(t->EnableEvents(), Syms({"on", ""}));
    }
    EXPECT_EQ(t->NextLink(), mNext);
    EXPECT_EQ(t->ProxyCalls().size(), rev >= 8 ? 1u : 0u);
    // Revisions 8 to 10 write a proxy and a call but no event, so the entry's event stays null
    // there.
    if (rev >= 8) EXPECT_EQ(t->ProxyCalls().front().mEvent, rev >= 11 ? mInside : nullptr);
    EXPECT_EQ(t->TriggerOrder(), rev >= 12 ? 1 : 0);
    // The next pass makes another t.trig in the same directory, so this one has to give up the
    // name first.
    delete t;
  }
}

namespace {
// The old per-event form's tail: enable and disable from revision 3, wait-for from 6.
void OldTail(MemStream& s, uint32_t rev) {
  // The empty name after "on" is written to be dropped: the tests expect the enable list to hold
  // "on" alone.
  if (rev >= 3) {
    s << uint32_t(2) << Symbol("on") << Symbol("") << uint32_t(1) << Symbol("off");
  }
  if (rev >= 6) s << uint32_t(1) << Symbol("go");
}
// An old animation record: rate, loop mode, start, end, period, blend, dest flag, delay.
void OldAnim(MemStream& s, int loop, bool dest, float delay) {
  // The first two fields are 32-bit integers, the dest flag is one bool and the rest are floats;
  // the casts and suffixes fix the width of what is written.
  s << int32_t(0) << int32_t(loop) << 1.0f << 5.0f << 2.0f << 0.25f << dest << delay;
}
}  // namespace

TEST_F(EventTriggerFileTest, OldRevisionsByteTables) {
  for (uint32_t rev = 0; rev <= 6; rev++) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    MemStream s;
    s << rev;
    Cvn::Object().Save(s);
    s << "anim" << uint32_t(1) << Symbol("intro");
    if (rev <= 4) {
      // Up to revision 4 a flag says whether the event has an animation; from 5 on a 32-bit count
      // allows several.
      s << true;
    } else {
      s << uint32_t(1);
    }
    OldAnim(s, 1, false, 3);
    s << uint32_t(1);  // shows the target
    // An offset in seconds, added to the delay of the animation: 3 in the record plus 0.5 here
    // gives the 3.5 expected below. Revisions 0 and 1 have no such field and keep 3.
    if (rev >= 2) s << 0.5f;
    if (rev >= 4) s << "an editor note";
    OldTail(s, rev);
    EventTrigger* t = Read(s);
    EXPECT_STREQ(t->Name(), "t.trig") << "a single event keeps the name";
    EXPECT_EQ(t->TriggerEvents(), Syms({"intro"}));
    ASSERT_EQ(t->Anims().size(), 1u);
    const EventTrigger::Anim& a = t->Anims().front();
    EXPECT_EQ(a.mAnim, mAnim);
    EXPECT_FALSE(a.mEnable);
    EXPECT_EQ(a.mType, Symbol("loop"));
    EXPECT_EQ(a.mBlend, 0.25f);
    EXPECT_EQ(a.mDelay, rev >= 2 ? 3.5f : 3.0f) << "the offset moves song-seconds animations";
    EXPECT_EQ(t->Shows().size(), 1);
    // The lists appear with the revision that introduced them: enable from 3, wait-for from 6. In
    // earlier ones they stay empty.
    EXPECT_EQ(t->EnableEvents(), rev >= 3 ? Syms({"on"}) : Syms({}));
    EXPECT_EQ(t->WaitForEvents(), rev >= 6 ? Syms({"go"}) : Syms({}));
    EXPECT_EQ(t->NextLink(), nullptr);
    // Frees the name t.trig for the next revision's trigger.
    delete t;
  }
}

TEST_F(EventTriggerFileTest, OldFormWithTwoEventsMakesTwoTriggers) {
  MemStream s;
  s << uint32_t(5);
  Cvn::Object().Save(s);
  // The target and the number of events come once, in front; after that each event brings its own
  // animations, show mode, offset and note.
  s << "hidden" << uint32_t(2);
  // intro hides the target, outro shows it; neither animates (the target is no animatable).
  s << Symbol("intro") << uint32_t(0) << uint32_t(2) << 0.0f << "";
  s << Symbol("outro") << uint32_t(0) << uint32_t(1) << 0.0f << "";
  OldTail(s, 5);
  EventTrigger* t = Read(s);
  // With more than one event the event's name goes in before the extension, so t.trig becomes
  // t_intro.trig and a second trigger t_outro.trig joins it.
  EXPECT_STREQ(t->Name(), "t_intro.trig");
  EventTrigger* outro = mDir->Find<EventTrigger>("t_outro.trig", false);
  ASSERT_NE(outro, nullptr);
  EXPECT_EQ(t->TriggerEvents(), Syms({"intro"}));
  EXPECT_EQ(outro->TriggerEvents(), Syms({"outro"}));
  EXPECT_EQ(t->HideDelays().size(), 1u);
  EXPECT_EQ(outro->Shows().size(), 1);
  // The tail stands once at the end of the record, after both events, and yet reaches the trigger
  // made for the second event too.
  EXPECT_EQ(outro->EnableEvents(), Syms({"on"})) << "the new trigger takes the lists";
  EXPECT_EQ(outro->DisableEvents(), Syms({"off"}));
  // Both answer their directory's events.
  mDir->Fire("intro");
  // The target was showing before: intro adds it to a hide list, so the first event hides it and
  // the second brings it back.
  EXPECT_FALSE(mHidden->Showing());
  mDir->Fire("outro");
  EXPECT_TRUE(mHidden->Showing());
}

TEST_F(EventTriggerFileTest, AnOldEventWithThreeAnimationsMakesAChain) {
  MemStream s;
  s << uint32_t(6);
  Cvn::Object().Save(s);
  s << "anim" << uint32_t(1) << Symbol("intro") << uint32_t(3);
  OldAnim(s, 0, true, 0);   // loop mode 0 plays a range, whatever the dest flag
  OldAnim(s, 1, true, 0);   // dest
  OldAnim(s, 1, false, 0);  // loop
  s << uint32_t(0) << 0.0f << "";
  OldTail(s, 6);
  EventTrigger* t = Read(s);
  // The links follow the order of the records while the numbers in the names count down: t, then
  // t_2 with the second record, then t_1 with the third.
  EventTrigger* second = mDir->Find<EventTrigger>("t_2.trig", false);
  EventTrigger* third = mDir->Find<EventTrigger>("t_1.trig", false);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(t->NextLink(), second);
  EXPECT_EQ(second->NextLink(), third);
  EXPECT_EQ(t->ChainLength(), 3);
  // The chain holds one animation per trigger, so the first trigger keeps the first record alone.
  ASSERT_EQ(t->Anims().size(), 1u);
  EXPECT_EQ(t->Anims().front().mType, Symbol("range"));
  EXPECT_EQ(second->Anims().front().mType, Symbol("dest"));
  EXPECT_EQ(third->Anims().front().mType, Symbol("loop"));
  // The old form has no order field; order 0 makes each firing choose one member of the chain.
  EXPECT_EQ(t->TriggerOrder(), 0) << "one of the three at random per firing";
}

TEST_F(EventTriggerFileTest, OldNamesNeverTakeAnotherObjectsName) {
  // The chain's trigger names are taken already: the new ones get free names, nothing is lost.
  TestMat* squatter = Make<TestMat>("t_1.trig");
  MemStream s;
  s << uint32_t(5);
  Cvn::Object().Save(s);
  // Two animations need one extra trigger, whose name would be t_1.trig, the very name the
  // material holds.
  s << "anim" << uint32_t(1) << Symbol("intro") << uint32_t(2);
  OldAnim(s, 0, false, 0);
  OldAnim(s, 0, false, 0);
  s << uint32_t(0) << 0.0f << "";
  OldTail(s, 5);
  EventTrigger* t = Read(s);
  EXPECT_EQ(mDir->FindObject("t_1.trig", false), squatter);
  ASSERT_NE(t->NextLink(), nullptr);
  // The name actually chosen is left open; what counts is that the new trigger is linked and the
  // material keeps its own name.
  EXPECT_STRNE(t->NextLink()->Name(), "t_1.trig");
}

TEST_F(EventTriggerFileTest, DamagedDataStopsWhereItEnds) {
  // A count of four billion events over a few bytes: the read stops when the stream does.
  MemStream s;
  s << uint32_t(5);
  Cvn::Object().Save(s);
  // Both counts claim far more than follows: there is one event with one complete animation
  // record, and then the stream ends.
  s << "anim" << uint32_t(0xFFFFFFFF) << Symbol("intro") << uint32_t(0xFFFFFFFF);
  OldAnim(s, 0, false, 0);
  EventTrigger* t = Make<EventTrigger>("t.trig");
  // Read is of no use here, since it expects the stream to be intact after the load.
  t->Load(Rewound(s));
  EXPECT_TRUE(s.Fail());
  // The first record fills t. A second trigger is already linked when its record turns out to be
  // missing, and the loop stops there, which makes two.
  EXPECT_EQ(t->ChainLength(), 2) << "the second record was cut short: no third trigger";
  // Without a directory the further events and animations are read and dropped.
  MemStream two;
  two << uint32_t(5);
  Cvn::Object().Save(two);
  // The target's name is empty, and the first of two events has two animations, so both kinds of
  // extra trigger would be called for.
  two << "" << uint32_t(2) << Symbol("a") << uint32_t(2);
  OldAnim(two, 0, false, 0);
  OldAnim(two, 0, false, 0);
  two << uint32_t(0) << 0.0f << "" << Symbol("b") << uint32_t(0) << uint32_t(0) << 0.0f << "";
  OldTail(two, 5);
  // This trigger is never given a name in a directory, so there is nowhere to put further
  // triggers.
  EventTrigger loose;
  loose.Load(Rewound(two));
  EXPECT_FALSE(two.Fail());
  // Dropping the surplus must not mean skipping its bytes: each event and the tail are still read
  // to the end.
  EXPECT_EQ(two.Tell(), two.BufferSize());
  EXPECT_EQ(loose.NextLink(), nullptr);
}
