// Event triggers: directory events, enabling and arming, the chain and its orders, what a firing
// starts, shows and hides and how a reset undoes it, proxy calls, references, properties, and
// the refusals that keep chains and proxies from looping.
#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "math/Rand.h"
#include "render/EventTrigger.h"
#include "script/DataRead.h"
#include "script/ObjectUtl.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"

namespace {
// Exercises a trigger's behaviour at run time: how it hears events, which member of a chain a
// firing picks, what it starts, shows and hides, and how a reset undoes that. Counted gives a
// trigger a sound of its own, so that Plays and Stops can tell how often that very trigger was
// fired or reset, even when a chain or a proxy call led to it. SetEvents and Link go through the
// property interface, which also renews subscriptions and checks links, while other tests fill the
// lists directly. Time moves only when a test sets the task manager's clocks.
class EventTriggerTest : public AnimSceneTest {
 protected:
  // A trigger with a sound of its own: the sound's plays count its firings.
  EventTrigger* Counted(const char* name) {
    // The sound is named after the trigger, for instance a.seq for a, so several counted triggers
    // can share a directory.
    EventTrigger* t = Make<EventTrigger>(name);
    TestSeq* seq = Make<TestSeq>(MakeString("%s.seq", name));
    t->Sounds().push_back(seq);
    return t;
  }
  // Works for triggers made by Counted, whose first sound is a TestSeq; with another kind of sound
  // in front the cast would give null.
  static int Plays(EventTrigger* t) { return dynamic_cast<TestSeq*>(t->Sounds().front())->mPlays; }
  static int Stops(EventTrigger* t) { return dynamic_cast<TestSeq*>(t->Sounds().front())->mStops; }
  // Sets one of the event-list properties: the trigger subscribes again.
  static void SetEvents(EventTrigger* t, const char* prop, std::initializer_list<const char*> events) {
    for (const char* e : events) {
      // The index is the list's current size, so each event is appended: the first goes in at 0,
      // the next at 1.
      DataArrayPtr path(DataNode(Symbol(prop)), DataNode(t->PropertySize(Path(prop).Ptr())));
      t->InsertProperty(path.Ptr(), DataNode(Symbol(e)));
    }
  }
  // The cast to the object base lets the trigger travel in a DataNode as a plain object.
  static void Link(EventTrigger* a, EventTrigger* b) { a->SetProperty(Symbol("next_link"), DataNode(static_cast<Cvn::Object*>(b))); }
};
}  // namespace

TEST_F(EventTriggerTest, DirectoryEventsFireEnableAndDisable) {
  EventTrigger* t = Counted("t");
  SetEvents(t, "trigger_events", {"intro", "chorus"});
  SetEvents(t, "disable_events", {"mute"});
  SetEvents(t, "enable_events", {"unmute"});
  mDir->Fire("intro");
  mDir->Fire("chorus");
  mDir->Fire("outro");
  // intro and chorus are in the list and outro is not, so three events make two firings.
  EXPECT_EQ(Plays(t), 2);
  mDir->Fire("mute");
  EXPECT_FALSE(t->Enabled());
  mDir->Fire("intro");
  EXPECT_EQ(Plays(t), 2) << "a disabled trigger ignores its events";
  Send(t, {S("trigger")});
  EXPECT_EQ(Plays(t), 2) << "the trigger message obeys the flag too";
  t->Trigger();
  EXPECT_EQ(Plays(t), 3) << "Trigger itself does not";
  mDir->Fire("unmute");
  mDir->Fire("intro");
  EXPECT_EQ(Plays(t), 4);
  // A trigger outside a message source hears nothing, but still fires when told.
  ObjectDir plain;
  plain.SetName("plain", &plain);
  EventTrigger* lone = new EventTrigger;
  lone->SetName("lone", &plain);
  lone->TriggerEvents().push_back(Symbol("intro"));
  // The list was filled directly rather than through a property, so subscribing has to be asked
  // for. In a directory that sends no messages this must do no harm.
  lone->RegisterEvents();
  Send(lone, {S("trigger")});
  EXPECT_TRUE(lone->Triggered());
}

TEST_F(EventTriggerTest, WaitForEventsReleaseAnArmedTrigger) {
  EventTrigger* t = Counted("t");
  SetEvents(t, "trigger_events", {"arm"});
  SetEvents(t, "wait_for_events", {"go"});
  SetEvents(t, "disable_events", {"off"});
  mDir->Fire("go");
  EXPECT_EQ(Plays(t), 0) << "not armed";
  mDir->Fire("arm");
  // With a wait-for list, a trigger event only arms the trigger; the firing is left to the
  // wait-for event.
  EXPECT_TRUE(t->Waiting());
  EXPECT_EQ(Plays(t), 0) << "arming changes nothing visible";
  mDir->Fire("go");
  EXPECT_EQ(Plays(t), 1);
  mDir->Fire("go");
  EXPECT_EQ(Plays(t), 1) << "one arming, one firing";
  mDir->Fire("arm");
  mDir->Fire("off");
  mDir->Fire("go");
  EXPECT_EQ(Plays(t), 2) << "armed before it was disabled, it still fires";

  // An event in both lists is heard only as the later list's.
  EventTrigger* both = Counted("both");
  SetEvents(both, "trigger_events", {"x"});
  SetEvents(both, "wait_for_events", {"x"});
  // Heard as a wait-for event alone, x finds the trigger unarmed, so it neither arms nor fires it.
  mDir->Fire("x");
  EXPECT_FALSE(both->Waiting());
  EXPECT_EQ(Plays(both), 0);
}

TEST_F(EventTriggerTest, InTurnTheChainGoesRoundFromEachTriggerItsOwnCount) {
  EventTrigger* a = Counted("a");
  EventTrigger* b = Counted("b");
  EventTrigger* c = Counted("c");
  Link(a, b);
  Link(b, c);
  // The order that counts is that of the trigger being fired. c is not fired directly here, so it
  // needs none.
  a->SetTriggerOrder(1);
  b->SetTriggerOrder(1);
  EXPECT_EQ(a->ChainLength(), 3);
  std::string fired;
  auto fire = [&](EventTrigger* t) {
    // The counts are compared before and after, because a firing does not say which member of the
    // chain it chose.
    int before[3] = {Plays(a), Plays(b), Plays(c)};
    t->Trigger();
    fired += Plays(a) != before[0] ? 'A' : Plays(b) != before[1] ? 'B' : Plays(c) != before[2] ? 'C' : '-';
  };
  for (int i = 0; i < 5; i++) fire(a);
  EXPECT_EQ(fired, "ABCAB");
  fired.clear();
  // b's chain is b and c, so its count runs round two members: 0, 1, 0 gives B, C, B.
  for (int i = 0; i < 3; i++) fire(b);
  EXPECT_EQ(fired, "BCB") << "b's own chain, b's own count";
  fired.clear();
  // Five firings have left a's count at 5, and 5 modulo 3 is 2, the third member of a, b, c.
  fire(a);
  EXPECT_EQ(fired, "C") << "a's count went on undisturbed";
}

TEST_F(EventTriggerTest, AtRandomEveryMemberOfTheChainComesUp) {
  // A fixed seed makes the run repeatable, so the bounds below cannot fail by chance from one run
  // to the next.
  SeedRand(1234);
  EventTrigger* a = Counted("a");
  EventTrigger* b = Counted("b");
  EventTrigger* c = Counted("c");
  Link(a, b);
  Link(b, c);
  for (int i = 0; i < 300; i++) a->Trigger();
  for (EventTrigger* t : {a, b, c}) {
    // Three hundred firings over three members give about 100 each; the bounds leave 30 on either
    // side.
    EXPECT_GT(Plays(t), 70);
    EXPECT_LT(Plays(t), 130);
  }
  // A chain of one leaves nothing to choose, so each firing must reach the trigger itself.
  EventTrigger* lone = Counted("lone");
  for (int i = 0; i < 5; i++) lone->Trigger();
  EXPECT_EQ(Plays(lone), 5);
}

TEST_F(EventTriggerTest, ShowsAndHidesComeBackToTheirStateBeforeTheFirstFiring) {
  EventTrigger* t = Make<EventTrigger>("t");
  TestDrawable* hidden = Make<TestDrawable>("hidden");
  TestDrawable* shown = Make<TestDrawable>("shown");
  TestDrawable* already = Make<TestDrawable>("already");
  hidden->SetShowing(false);
  t->Shows().push_back(hidden);
  t->Shows().push_back(already);
  AddHide(t, shown);
  t->Trigger();
  EXPECT_TRUE(hidden->Showing());
  EXPECT_FALSE(shown->Showing());
  // Two drawables are in the show list, but only the hidden one changes on firing, so only that
  // one has to be hidden again.
  EXPECT_EQ(t->HideOnReset().size(), 1) << "an entry already showing records nothing";
  // Between the firings the scene changes; the second firing records nothing new.
  hidden->SetShowing(false);
  // Both drawables are now back in their original state. The second firing changes them again, and
  // the reset must still return to what was recorded at the first.
  shown->SetShowing(true);
  t->Trigger();
  // Changed after the firing, on a drawable the firing itself did not touch: the reset must not
  // overrule the scene here.
  already->SetShowing(false);
  Send(t, {S("basic_cleanup")});
  EXPECT_FALSE(hidden->Showing());
  EXPECT_TRUE(shown->Showing());
  EXPECT_FALSE(already->Showing()) << "not recorded: left as it is";
  EXPECT_FALSE(t->Triggered());
  // The reset uses up its records, so nothing from this firing can be applied a second time.
  EXPECT_EQ(t->ShowOnReset().size(), 0);
}

TEST_F(EventTriggerTest, ADelayedHideRunsOnSongSecondsUnlessReset) {
  EventTrigger* t = Make<EventTrigger>("t");
  TestDrawable* d = Make<TestDrawable>("d");
  AddHide(t, d, 0.5f);
  t->Trigger();
  EXPECT_TRUE(d->Showing());
  // The delayed hide is a task of the trigger, which is how a reset can find and cancel it.
  EXPECT_EQ(t->Tasks().size(), 1);
  At(0.4f);
  EXPECT_TRUE(d->Showing());
  // The hide falls due at exactly the delay, not after it: 0.4 is too early, 0.5 is enough.
  At(0.5f);
  EXPECT_FALSE(d->Showing());
  EXPECT_EQ(t->Tasks().size(), 0) << "a task that ends leaves the list";
  // The task is already gone, so bringing the drawable back rests on the record of what was hidden
  // and not on cancelling anything.
  t->BasicReset();
  EXPECT_TRUE(d->Showing());

  // The clock goes back to 0, so the second hide is due at 0.5 again: after the reset at 0.2 and
  // before the last look at 1.0.
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  t->Trigger();
  At(0.2f);
  t->BasicReset();
  At(1.0f);
  EXPECT_TRUE(d->Showing()) << "the reset cancelled the hide";
}

TEST_F(EventTriggerTest, AnimEntriesPlayTheirOwnSettingsOnlyWhenEnabled) {
  TestDrawable* anim = Make<TestDrawable>("anim");
  anim->mStart = 10;
  anim->mEnd = 40;
  EventTrigger* t = Make<EventTrigger>("t");
  EventTrigger::Anim& a = AddAnim(t, anim);
  // These settings are filled in while the entry is still disabled, so the first firing has to
  // ignore the range 0 to 5 and the loop.
  a.mRate = RndAnimatable::k30_fps_ui;
  a.mStart = 0;
  a.mEnd = 5;
  a.mPeriod = 1;
  a.mType = Symbol("loop");
  t->Trigger();
  ASSERT_EQ(t->Tasks().size(), 1);
  auto* task = dynamic_cast<AnimTask*>(*t->Tasks().begin());
  EXPECT_EQ(task->MinFrame(), 10) << "disabled: the animatable's own range";
  EXPECT_EQ(task->MaxFrame(), 40);
  // Without a period the scale is the rate itself, 30 frames in a second.
  EXPECT_EQ(task->Scale(), 30);
  EXPECT_FALSE(task->Looping());
  t->BasicReset();
  EXPECT_EQ(t->Tasks().size(), 0);
  EXPECT_FALSE(anim->IsAnimating()) << "a reset stops the animation";

  t->Anims().front().mEnable = true;
  t->Trigger();
  // The reset ended the first task, so the pointer has to be fetched again from the list.
  task = dynamic_cast<AnimTask*>(*t->Tasks().begin());
  EXPECT_EQ(task->MaxFrame(), 5);
  EXPECT_EQ(task->Scale(), 5) << "five frames in a period of one";
  EXPECT_TRUE(task->Looping());
  // Only the song clock moves here, and the rate counts UI seconds, so the animation must stay at
  // frame 0.
  TheTaskMgr.SetSecondsAndBeat(0.5f, 0.5f, false);
  TheTaskMgr.Poll();
  ASSERT_FALSE(anim->mFrames.empty());
  EXPECT_EQ(anim->mFrames.back().first, 0) << "on UI seconds, not on song seconds";
  TheTaskMgr.SetUISeconds(0.5f, false);
  TheTaskMgr.Poll();
  // Half a UI second at a scale of 5 frames a second gives frame 2.5.
  EXPECT_EQ(anim->mFrames.back().first, 2.5f);
}

TEST_F(EventTriggerTest, RecordPropertiesRefillAndClear) {
  TestDrawable* anim = Make<TestDrawable>("anim");
  anim->mStart = 3;
  anim->mEnd = 9;
  anim->mLoop = true;
  anim->SetRate(RndAnimatable::k1_fpb);
  EventTrigger* t = Make<EventTrigger>("t");
  DataArray* def = DataReadString("(p (anims 0) (proxy_calls 0))");
  // The text is parsed into one outer list p; its elements 1 and 2 are ready-made paths to index 0
  // of the two record lists.
  DataArray* paths = def->Array(0);
  t->InsertProperty(paths->Array(1), DataNode(0));
  EXPECT_EQ(t->Anims().size(), 1u);
  // A stale value, put there so that the check for 0 below shows that setting the animatable
  // refills the whole entry.
  t->Anims().front().mPeriod = 7;
  DataArrayPtr anim0(DataNode(Symbol("anims")), DataNode(0), DataNode(Symbol("anim")));
  t->SetProperty(anim0.Ptr(), DataNode(static_cast<Cvn::Object*>(anim)));
  const EventTrigger::Anim& a = t->Anims().front();
  EXPECT_EQ(a.mAnim, anim);
  EXPECT_EQ(a.mRate, RndAnimatable::k1_fpb);
  EXPECT_EQ(a.mStart, 3);
  EXPECT_EQ(a.mEnd, 9);
  EXPECT_EQ(a.mPeriod, 0);
  EXPECT_EQ(a.mType, Symbol("loop"));
  DataArrayPtr wait0(DataNode(Symbol("anims")), DataNode(0), DataNode(Symbol("wait")));
  t->SetProperty(wait0.Ptr(), DataNode(1));
  EXPECT_EQ(t->Property(wait0.Ptr(), true)->Int(), 1);

  t->InsertProperty(paths->Array(2), DataNode(0));
  DataArrayPtr call0(DataNode(Symbol("proxy_calls")), DataNode(0), DataNode(Symbol("call")));
  DataArrayPtr proxy0(DataNode(Symbol("proxy_calls")), DataNode(0), DataNode(Symbol("proxy")));
  // The call is set before the proxy on purpose. A script that wants to keep its call has to set
  // the proxy first, because changing the proxy empties the call.
  t->SetProperty(call0.Ptr(), DataNode(Symbol("wave")));
  t->SetProperty(proxy0.Ptr(), DataNode(static_cast<Cvn::Object*>(mDir)));
  EXPECT_EQ(t->ProxyCalls().front().mCall, Symbol()) << "a new proxy clears the call";
  EXPECT_EQ(t->ProxyCalls().front().mProxy, mDir);
  EXPECT_EQ(t->Property(Symbol("trigger_order"), true)->Int(), 0);
  // With false as the second argument an unknown property gives null instead of a value.
  EXPECT_EQ(t->Property(Symbol("nothing_such"), false), nullptr);
  // paths points into def, so def is kept until the last path has been used.
  def->Release();
}

TEST_F(EventTriggerTest, ReferencesFollowReplacementsAndDeletions) {
  EventTrigger* t = Make<EventTrigger>("t");
  TestDrawable* anim = Make<TestDrawable>("anim");
  TestDrawable* other = Make<TestDrawable>("other");
  AddAnim(t, anim);
  AddAnim(t, anim);
  AddHide(t, anim);
  t->Shows().push_back(anim);
  // Called directly, Replace changes the two animation entries and the hide entry but not the show
  // list, which goes on holding anim. That is why deleting other leaves one drawable there.
  t->Replace(anim, other);
  EXPECT_EQ(t->Anims().front().mAnim, other);
  EXPECT_EQ(t->Anims().back().mAnim, other);
  EXPECT_EQ(t->HideDelays().front().mHide, other);
  delete other;
  EXPECT_TRUE(t->Anims().empty()) << "a deleted animatable's entries go";
  EXPECT_TRUE(t->HideDelays().empty());
  EXPECT_EQ(t->Shows().size(), 1) << "the show list holds anim, which stays";
  delete anim;
  EXPECT_TRUE(t->Shows().empty());
}

TEST_F(EventTriggerTest, SoundsPlayOnFiringAndStopOnReset) {
  EventTrigger* t = Counted("t");
  t->Trigger();
  t->BasicReset();
  EXPECT_EQ(Plays(t), 1);
  EXPECT_EQ(Stops(t), 1);
  // Only sound sequences may stand in the list.
  NoticeCatcher notices;
  DataArrayPtr sound0(DataNode(Symbol("sounds")), DataNode(0));
  // The trigger is a valid object of the wrong kind. The slot ends up null instead of keeping the
  // sound that stood there.
  t->SetProperty(sound0.Ptr(), DataNode(static_cast<Cvn::Object*>(t)));
  EXPECT_TRUE(notices.Saw("no sound sequence"));
  EXPECT_EQ(*t->Sounds().begin(), nullptr);
}

TEST_F(EventTriggerTest, TheTypesTriggerHandlerRunsOnEachFiring) {
  EventTrigger* t = Make<EventTrigger>("t");
  *DataVariable(Symbol("typed")) = DataNode(0);
  DataArray* def = DataReadString("(counting (trigger {set $typed {+ $typed 1}}))");
  t->SetTypeDef(def->Array(0));
  def->Release();
  t->Trigger();
  // The handler's own name is the message's name, yet the count rises by one for this message, as
  // it does for the direct call: 2 in all.
  Send(t, {S("trigger")});
  EXPECT_EQ(DataVariable(Symbol("typed"))->Int(), 2);
}

TEST_F(EventTriggerTest, SupportedEventsComeFromTheConfiguration) {
  EventTrigger* t = Make<EventTrigger>("t");
  DataNode plain = Send(t, {S("supported_events")});
  ASSERT_EQ(plain.Type(), kDataArray);
  EXPECT_EQ(plain.LiteralArray()->Sym(0), Symbol("intro"));
  // The list depends on the trigger's type: without one it begins with intro, with this type it is
  // a list of two.
  t->SetType(Symbol("endgame_action"));
  DataNode endgame = Send(t, {S("supported_events")});
  EXPECT_EQ(endgame.LiteralArray()->Size(), 2);
  EXPECT_EQ(endgame.LiteralArray()->Sym(1), Symbol("lost"));
}

TEST_F(EventTriggerTest, ProxyCallsMessageOtherDirectoriesAndFireTheirTriggers) {
  TestSceneDir* venue = new TestSceneDir;
  venue->SetName("venue", mDir);
  *DataVariable(Symbol("waved")) = DataNode(0);
  // wave and cheer carry a command to run, size carries a number and plain carries nothing, so
  // only the first two can serve as calls.
  DataArray* def = DataReadString("(crowd (wave {set $waved {+ $waved 1}}) (cheer {do}) (size 3) (plain))");
  venue->SetTypeDef(def->Array(0));
  def->Release();
  EventTrigger* inside = Counted("inside");
  inside->SetName("inside", venue);
  EventTrigger* t = Make<EventTrigger>("t");
  AddProxyCall(t, venue, "wave", inside);
  // An entry whose proxy is null, placed after the complete one; it must neither stop the firing
  // nor be counted.
  AddProxyCall(t, nullptr, "wave", nullptr);
  t->Trigger();
  EXPECT_EQ(DataVariable(Symbol("waved"))->Int(), 1) << "an entry without a proxy is skipped";
  EXPECT_EQ(Plays(inside), 1);
  // This second firing does not come from t, and t's reset still covers it: the reset asks the
  // proxy's trigger to reset, whoever fired it.
  inside->Trigger();
  EXPECT_TRUE(inside->Triggered());
  t->BasicReset();
  EXPECT_FALSE(inside->Triggered()) << "the proxy's trigger is reset with it";
  EXPECT_EQ(Stops(inside), 1);

  // The editor's list of calls: the handlers of the proxy's type.
  DataArrayPtr path(DataNode(Symbol("proxy_calls")), DataNode(0), DataNode(Symbol("call")));
  *DataVariable(Symbol("vesk_prop_path")) = DataNode(path.Ptr(), kDataArray);
  DataNode calls = Send(t, {S("proxy_calls")});
  ASSERT_EQ(calls.Type(), kDataArray);
  // The empty call comes first, followed by wave and cheer: three choices.
  ASSERT_EQ(calls.LiteralArray()->Size(), 3);
  EXPECT_EQ(calls.LiteralArray()->Sym(0), Symbol());
  EXPECT_EQ(calls.LiteralArray()->Sym(1), Symbol("wave"));
  EXPECT_EQ(calls.LiteralArray()->Sym(2), Symbol("cheer"));
  EXPECT_EQ(path->Sym(2), Symbol("call")) << "the editor's path is put back";
  delete venue;
  // t had two entries. The one without a proxy never pointed to venue and remains.
  EXPECT_EQ(t->ProxyCalls().size(), 1u) << "a deleted proxy's entry goes";
}

TEST_F(EventTriggerTest, TheListOfProxyCallsStopsAtItsBound) {
  TestSceneDir* venue = new TestSceneDir;
  venue->SetName("venue", mDir);
  std::string text = "(big";
  // Makes handlers h0 to h599, more than the list of calls will take.
  for (int i = 0; i < 600; i++) text += MakeString(" (h%d {do})", i);
  text += ")";
  DataArray* def = DataReadString(text.c_str());
  venue->SetTypeDef(def->Array(0));
  def->Release();
  EventTrigger* t = Make<EventTrigger>("t");
  AddProxyCall(t, venue, "", nullptr);
  DataArrayPtr path(DataNode(Symbol("proxy_calls")), DataNode(0), DataNode(Symbol("call")));
  *DataVariable(Symbol("vesk_prop_path")) = DataNode(path.Ptr(), kDataArray);
  NoticeCatcher notices;
  DataNode calls = Send(t, {S("proxy_calls")});
  // The limit counts the empty call: 1 plus 511 handlers makes 512, and h511 to h599 are left out.
  EXPECT_EQ(calls.LiteralArray()->Size(), 512);
  EXPECT_TRUE(notices.Saw("more than 511 handlers"));
  // A path that names no proxy gives the empty call alone.
  *DataVariable(Symbol("vesk_prop_path")) = DataNode(3);
  EXPECT_EQ(Send(t, {S("proxy_calls")}).LiteralArray()->Size(), 1);
  delete venue;
}

TEST_F(EventTriggerTest, ProxyCallsThatLeadBackAreRefused) {
  // a's proxy call fires b, b's fires a: a cycle outside the next links.
  EventTrigger* a = Counted("a");
  EventTrigger* b = Counted("b");
  AddProxyCall(a, mDir, "", b);
  AddProxyCall(b, mDir, "", a);
  NoticeCatcher notices;
  // a plays and fires b, b plays and tries to fire a, and that is refused because a is still
  // firing. Each plays once.
  a->Trigger();
  EXPECT_EQ(Plays(a), 1);
  EXPECT_EQ(Plays(b), 1);
  EXPECT_TRUE(notices.Saw("fired again from inside its own firing"));
  // The reset follows the same proxy calls round the same cycle, so it needs a stop of its own;
  // one stop each shows that it has one.
  a->BasicReset();
  EXPECT_EQ(Stops(a), 1);
  EXPECT_EQ(Stops(b), 1);

  // A long line of distinct triggers, each the next one's proxy event: bounded nesting.
  std::vector<EventTrigger*> line;
  for (int i = 0; i < 200; i++) line.push_back(Make<EventTrigger>(MakeString("line%d", i)));
  for (int i = 0; i + 1 < 200; i++) AddProxyCall(line[i], mDir, "", line[i + 1]);
  line[0]->Trigger();
  // line[0] fires at the first level, so line[63] is at the 64th and line[64] would be at the
  // 65th.
  EXPECT_TRUE(line[63]->Triggered());
  EXPECT_FALSE(line[64]->Triggered()) << "refused past 64 levels";
  // Resetting goes down the same line of 200 and has to return as well.
  line[0]->BasicReset();
  EXPECT_FALSE(line[0]->Triggered());
}

TEST_F(EventTriggerTest, NextLinksThatWouldCloseAChainAreRefused) {
  EventTrigger* a = Counted("a");
  EventTrigger* b = Counted("b");
  EventTrigger* c = Counted("c");
  Link(a, b);
  Link(b, c);
  NoticeCatcher notices;
  // The links a to b to c already exist, so this one would complete a circle of three.
  Link(c, a);
  EXPECT_EQ(c->NextLink(), nullptr) << "set";
  EXPECT_TRUE(notices.Saw("would close a chain"));
  Link(a, a);
  EXPECT_EQ(a->NextLink(), nullptr) << "to itself";
  // The refusal cleared a's earlier link to b instead of keeping it, so the link is made again for
  // the next case.
  Link(a, b);

  // By copying: c takes a's link to b, whose chain holds c.
  c->Copy(a, Cvn::Object::kCopyFull);
  EXPECT_EQ(c->NextLink(), nullptr) << "copied";

  // By replacement: a script tells b that c is now a, whose chain leads to b.
  Send(b, {S("replace"), DataNode(static_cast<Cvn::Object*>(c)), DataNode(static_cast<Cvn::Object*>(a))});
  EXPECT_EQ(b->NextLink(), nullptr) << "replaced";
  // The refusal took away b's link alone; a still leads to b, which makes a chain of two.
  EXPECT_EQ(a->ChainLength(), 2);
  // A replacement that closes nothing is followed.
  EventTrigger* d = Counted("d");
  // The refused replacement left b without a next link, so there has to be a link to c again
  // before c can be replaced.
  Link(b, c);
  ReplaceObject(c, d, true, false);
  EXPECT_EQ(b->NextLink(), d);
  // d has no next link of its own, so the chain is now a, b, d.
  EXPECT_EQ(a->ChainLength(), 3);
  // Random firings and a reset run through the mended chain; returning from them shows that it
  // ends.
  for (int i = 0; i < 10; i++) a->Trigger();
  a->BasicReset();
}

TEST_F(EventTriggerTest, LongChainsResetWithoutDeepRecursion) {
  std::vector<EventTrigger*> chain;
  for (int i = 0; i < 20000; i++) chain.push_back(Make<EventTrigger>(MakeString("c%d", i)));
  TestDrawable* d = Make<TestDrawable>("d");
  d->SetShowing(false);
  // Linked from the front, each trigger gets a next one that has no link of its own yet, so a look
  // along the new link's chain meets a single member.
  for (int i = 0; i + 1 < 20000; i++) chain[i]->SetNextLink(chain[i + 1]);
  chain.back()->Shows().push_back(d);
  // The last member has no next link, so its chain is itself alone and the firing is sure to reach
  // it, whatever the order.
  chain.back()->Trigger();
  EXPECT_TRUE(d->Showing());
  chain[0]->SetTriggerOrder(1);
  EXPECT_EQ(chain[0]->ChainLength(), 20000);
  // The reset starts at the first member and has 19999 links to follow before it reaches the one
  // that showed d; one nested call per link could exhaust the stack.
  chain[0]->BasicReset();
  EXPECT_FALSE(d->Showing()) << "the chain's last member was reset";
}
