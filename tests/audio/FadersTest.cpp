/*
 * Checks the faders, which hold a level in dB, and the groups that add up the faders a sound
 * listens to. SetVal() changes a level at once, while DoFade() only leaves a task in the shared
 * list FaderTask::sTasks, and PollAll() moves the level. A changed fader marks the groups that
 * hold it as dirty, so that their owners know to work out the volume again. The fixtures move
 * time, by the clock or by frames mixed, and then poll the tasks directly. The last tests cover
 * printing, saving, copying and the properties and messages that scripts use.
 */
#include <gtest/gtest.h>

#include "audio/AudioTestUtil.h"
#include "audio/Faders.h"
#include "sdk/ai/AI.h"
#include "script/PropSync.h"
#include "script/ScriptTestUtil.h"
#include "support/NoticeCatcher.h"
#include "support/StringStream.h"
#include "util/MemStream.h"

namespace {
class FadersTest : public AudioTest {
 protected:
  // Moves real time on and runs the fades, as the synth's poll does first.
  void Fade(float ms) {
    // Time moves first; polled before that, the fades would see no time gone by.
    Advance(ms);
    FaderTask::PollAll();
  }
};

// An owner whose group is its "faders" property, as the sound effects' is.
class GroupOwner : public Cvn::Object {
 public:
  GroupOwner() : mGroup(this) {}
  bool SyncProperty(DataNode& val, DataArray* path, int i, PropOp op) override {
    // A path that ends here means the owner itself. Otherwise "faders" is taken off and the rest
    // goes to the group, so {faders, 0} reaches it as index 0.
    if (i == path->Size()) return true;
    if (Cvn::PathKey(path, i) == Symbol("faders")) return PropSync(mGroup, val, path, i + 1, op);
    return false;
  }
  FaderGroup mGroup;
};
}  // namespace

TEST_F(FadersTest, EachCurveStandsAtItsQuarterPointsAndLandsOnTheTarget) {
  struct Case {
    Fader::Mode mode;
    float at[3];  // 250, 500 and 750 ms into a fade from 0 to -96 dB over 1000 ms
  };
  // With t the part of the time gone, the linear curve covers t of the way, kExp t squared and
  // kInvExp 1 - (1 - t) squared. At 250 ms these are 0.25, 0.0625 and 0.4375 of -96 dB: -24, -6
  // and -42.
  const Case cases[] = {
      {Fader::kLinear, {-24.0f, -48.0f, -72.0f}},
      {Fader::kExp, {-6.0f, -24.0f, -54.0f}},
      {Fader::kInvExp, {-42.0f, -72.0f, -90.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Fader f;
    f.SetMode(c.mode);
    f.DoFade(-96.0f, 1000.0f);
    EXPECT_EQ(f.mVal, 0.0f) << "the call itself changes nothing";
    EXPECT_EQ(f.GetTargetDb(), -96.0f);
    for (float expected : c.at) {
      Fade(250.0f);
      EXPECT_NEAR(f.mVal, expected, 0.01f);
      EXPECT_TRUE(f.IsFading());
    }
    Fade(250.0f);
    EXPECT_NEAR(f.mVal, -96.0f, 0.01f);
    Fade(1.0f);  // the first poll past the duration lands exactly
    EXPECT_EQ(f.mVal, -96.0f);
    EXPECT_FALSE(f.IsFading());
  }
}

// On the pump output a fade runs on the frames mixed, however long the machine takes over them,
// so a pumped mix is the same on every run.
class PumpedFadersTest : public AudioTest {
 protected:
  PumpedFadersTest() : AudioTest("", true) {}
  void Mix(int frames) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on to
    // its own checks.
    ASSERT_TRUE(AIHostPump(frames, nullptr));
    FaderTask::PollAll();
  }
};

TEST_F(PumpedFadersTest, AFadeFollowsTheFramesMixedNotTheClock) {
  Fader f;
  f.DoFade(-96.0f, 100.0f);
  // Ten times the length of the fade on the clock, so a fade that followed it would be over.
  Advance(1000.0f);
  FaderTask::PollAll();
  EXPECT_EQ(f.mVal, 0.0f) << "the clock alone moves nothing";
  EXPECT_TRUE(f.IsFading());
  // A twentieth of a second is half of the 100 ms, so the level is halfway to -96.
  Mix(AI_HOST_RATE / 20);  // 50 ms
  EXPECT_NEAR(f.mVal, -48.0f, 0.01f);
  // One frame more than the other half takes the fade past its end, where the target is set
  // exactly and not just approached.
  Mix(AI_HOST_RATE / 20 + 1);
  EXPECT_EQ(f.mVal, -96.0f);
  EXPECT_FALSE(f.IsFading());
}

TEST_F(FadersTest, APollLongAfterTheEndSetsTheTargetWithNoStepBetween) {
  Fader f;
  FaderGroup g(nullptr);
  g.Add(&f);
  f.DoFade(-20.0f, 100.0f);
  // Cleared after the fade was asked for, so the mark seen below can only come from the poll.
  g.ClearDirty();
  Fade(5000.0f);
  EXPECT_EQ(f.mVal, -20.0f);
  EXPECT_TRUE(g.Dirty());
  EXPECT_FALSE(f.IsFading());
  EXPECT_EQ(FaderTask::sTasks.size(), 1u) << "the ended task goes at the next poll";
  Fade(1.0f);
  EXPECT_TRUE(FaderTask::sTasks.empty());
}

TEST_F(FadersTest, SetValAndANewFadeTakeOverARunningFade) {
  Fader f;
  f.DoFade(-96.0f, 1000.0f);
  Fade(500.0f);
  f.SetVal(-3.0f);
  EXPECT_FALSE(f.IsFading());
  // Long enough for the first fade to have reached -96, had SetVal() not ended it.
  Fade(1000.0f);
  EXPECT_EQ(f.mVal, -3.0f);

  // A new fade starts where the first one had got to (-43, halfway from -3 to -83), along the
  // curve set since.
  f.DoFade(-83.0f, 1000.0f);
  Fade(500.0f);
  f.SetMode(Fader::kExp);
  f.DoFade(-3.0f, 1000.0f);
  EXPECT_EQ(f.GetTargetDb(), -3.0f);
  Fade(500.0f);
  // Half the time on the kExp curve covers a quarter of the 40 dB from -43 to -3, which gives -33.
  EXPECT_NEAR(f.mVal, -43.0f + 40.0f * 0.25f, 0.01f);
}

TEST_F(FadersTest, AFadeOfNoTimeWaitsForThePollThenSetsTheTarget) {
  Fader f;
  f.SetVal(-10.0f);
  f.DoFade(0.0f, 0.0f);
  EXPECT_EQ(f.mVal, -10.0f);
  EXPECT_EQ(f.GetTargetDb(), 0.0f);
  Fade(1.0f);
  EXPECT_EQ(f.mVal, 0.0f);
}

TEST_F(FadersTest, AFaderDeletedMidFadeLeavesOnlyItsTaskForTheNextPoll) {
  Fader* f = new Fader;
  FaderGroup g(nullptr);
  g.Add(f);
  f->DoFade(-96.0f, 1000.0f);
  Fade(400.0f);
  delete f;
  EXPECT_EQ(g.Faders().size(), 0) << "the group lets go of a deleted fader";
  EXPECT_EQ(g.GetVal(), 0.0f);
  Fade(400.0f);  // the task is deleted without touching the fader
  EXPECT_TRUE(FaderTask::sTasks.empty());
}

TEST_F(FadersTest, AGroupSumsItsSharedAndLocalFaders) {
  FaderGroup g(nullptr);
  EXPECT_TRUE(g.Dirty());
  EXPECT_EQ(g.GetVal(), 0.0f);
  Fader shared;
  shared.SetVal(-6.0f);
  g.Add(&shared);
  Fader* local = g.AddLocal("mute");
  // A local name is held once: asking again gives the same fader, so the group's size stays at 2.
  EXPECT_EQ(g.AddLocal("mute"), local);
  EXPECT_EQ(g.Faders().size(), 2);
  local->SetVal(-10.0f);
  EXPECT_EQ(g.GetVal(), -16.0f);
  EXPECT_EQ(g.FindLocal("mute", true), local);
  EXPECT_EQ(g.FindLocal("", true), nullptr);
  EXPECT_EQ(g.FindLocal("focus", false), nullptr);

  // The same fader in a second group moves both.
  FaderGroup other(nullptr);
  other.Add(&shared);
  g.ClearDirty();
  other.ClearDirty();
  shared.DoFade(0.0f, 100.0f);
  Fade(50.0f);
  EXPECT_TRUE(g.Dirty());
  EXPECT_TRUE(other.Dirty());
  // Halfway through its fade the shared fader is at -3. This group adds its local -10 to that, and
  // the other group has the -3 alone.
  EXPECT_NEAR(g.GetVal(), -13.0f, 0.01f);
  EXPECT_NEAR(other.GetVal(), -3.0f, 0.01f);
}

TEST_F(FadersTest, MembershipChangesMarkTheGroupAsTheyShould) {
  FaderGroup g(nullptr);
  Fader f;
  g.Add(&f);
  // The first add marked the group, so the mark is taken off before the cases that must leave it
  // alone.
  g.ClearDirty();
  g.Add(&f);
  EXPECT_FALSE(g.Dirty()) << "adding a fader held already changes nothing";
  EXPECT_EQ(g.Faders().size(), 1);
  g.Remove(&f);
  EXPECT_FALSE(g.Dirty()) << "a removal waits for the next change";
  f.SetVal(-5.0f);
  EXPECT_FALSE(g.Dirty()) << "a removed fader no longer marks the group";
  EXPECT_TRUE(f.Clients().empty());
}

TEST_F(FadersTest, AGroupDeletesItsLocalFadersAndLetsTheSharedOnesGo) {
  Fader shared;
  Fader* local = nullptr;
  {
    FaderGroup g(nullptr);
    g.Add(&shared);
    local = g.AddLocal("_default");
    // The name in the bank lets the test see that the fader was deleted without touching the old
    // pointer.
    local->SetName("watched", mBank);
    EXPECT_EQ(shared.Clients().size(), 1u);
  }
  EXPECT_TRUE(shared.Clients().empty());
  EXPECT_EQ(mBank->FindObject("watched", false), nullptr) << "the local fader is gone";
}

TEST_F(FadersTest, PrintListsLocalNamedAndNamelessFaders) {
  FaderGroup g(nullptr);
  g.AddLocal("_default");
  Fader anon;
  anon.SetVal(-3.0f);
  g.Add(&anon);
  Fader* named = Make<Fader>("crowd.fader");
  g.Add(named);
  StringTextStream out;
  g.Print(out);
  // The faders come in the order they were added, with levels to two decimals.
  EXPECT_EQ(out.mText, "FaderGroup (size 3)\n  _default(local): 0.00\n  (anon): -3.00\n  crowd.fader: 0.00\n");
  delete named;
}

TEST_F(FadersTest, AGroupSavesOnlyItsSceneFadersAndKeepsTheOthersOnLoad) {
  GroupOwner* owner = Make<GroupOwner>("owner");
  FaderGroup& g = owner->mGroup;
  Fader* local = g.AddLocal("_default");
  Fader code;  // made by code, in no directory
  g.Add(&code);
  Fader* scene = Make<Fader>("music.fader");
  g.Add(scene);
  MemStream s;
  g.Save(s);
  // revision 0, one name
  std::string bytes(s.Buffer(), size_t(s.BufferSize()));
  // The length is given because the literal holds zero bytes: 4 for the revision, 4 for the count,
  // 4 for the name's length of 11 and the 11 letters make 23.
  EXPECT_EQ(bytes, std::string("\0\0\0\0\0\0\0\1\0\0\0\x0bmusic.fader", 23));

  Fader* other = Make<Fader>("sfx.fader");
  // The scene fader is swapped for another, so the load has to drop sfx.fader and find music.fader
  // again by name, while the local one and the one made by code stay.
  g.Remove(scene);
  g.Add(other);
  s.Seek(0, BinStream::kSeekBegin);
  g.Load(s);
  std::vector<Fader*> held(g.Faders().begin(), g.Faders().end());
  EXPECT_EQ(held, (std::vector<Fader*>{local, &code, scene}));

  // Names that name no fader are skipped.
  MemStream bad;
  // The first name is not in the directory and the second belongs to an object that is not a
  // fader, so only the third of the three is taken.
  bad << int32_t(0) << int32_t(3) << "nobody" << "owner" << "sfx.fader";
  bad.Seek(0, BinStream::kSeekBegin);
  g.Load(bad);
  held.assign(g.Faders().begin(), g.Faders().end());
  EXPECT_EQ(held, (std::vector<Fader*>{local, &code, other}));
  delete scene;
  delete other;
  delete owner;
}

TEST_F(FadersTest, TheGroupPropertyListsTheSceneFadersAndPutsThemBehindTheOthers) {
  GroupOwner* owner = Make<GroupOwner>("owner");
  Fader* a = Make<Fader>("a.fader");
  Fader* b = Make<Fader>("b.fader");
  Fader* local = owner->mGroup.AddLocal("fade");
  owner->mGroup.Add(a);
  // The group holds two faders, but the local one is not counted by the property.
  EXPECT_EQ(owner->PropertySize(List({S("faders")}).Ptr()), 1);
  owner->InsertProperty(List({S("faders"), DataNode(0)}).Ptr(), DataNode(b));
  std::vector<Fader*> held(owner->mGroup.Faders().begin(), owner->mGroup.Faders().end());
  // Index 0 of the property is the first scene fader, not the first of the group, so b goes in
  // behind the local fader and before a.
  EXPECT_EQ(held, (std::vector<Fader*>{local, b, a}));
  EXPECT_EQ(owner->Property(List({S("faders"), DataNode(1)}).Ptr(), true)->GetObj(), a);
  // For the same reason this takes out b and not the local fader.
  owner->RemoveProperty(List({S("faders"), DataNode(0)}).Ptr());
  held.assign(owner->mGroup.Faders().begin(), owner->mGroup.Faders().end());
  EXPECT_EQ(held, (std::vector<Fader*>{local, a}));
  delete owner;
  delete a;
  delete b;
}

TEST_F(FadersTest, ScriptsSetAndFadeAFaderAndItsLevel) {
  Fader* f = Make<Fader>("master.fader");
  FaderGroup g(nullptr);
  g.Add(f);
  EXPECT_EQ(Send(f, {S("set_val"), DataNode(-12.0f)}).Int(), 0);
  EXPECT_EQ(f->mVal, -12.0f);
  Send(f, {S("fade"), DataNode(0.0f), DataNode(200.0f)});
  Fade(100.0f);
  EXPECT_NEAR(f->mVal, -6.0f, 0.01f);
  g.ClearDirty();
  // The fade is only half done here, so setting the level has to end it as SetVal() does.
  f->SetProperty(Symbol("level"), DataNode(-1.5f));
  EXPECT_FALSE(f->IsFading());
  EXPECT_TRUE(g.Dirty());
  EXPECT_EQ(f->Property(Symbol("level"), true)->LiteralFloat(), -1.5f);
  delete f;
}

TEST_F(FadersTest, AFaderKeepsItsLevelThroughSaveAndCopy) {
  Fader* f = Make<Fader>("m.fader");
  f->SetVal(-7.5f);
  MemStream s;
  f->Save(s);
  // A second fader with a name of its own does the loading, so the level can only come from the
  // stream.
  Fader* back = Make<Fader>("back.fader");
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  EXPECT_EQ(back->mVal, -7.5f);
  EXPECT_FALSE(s.Fail());
  Fader copy;
  copy.Copy(f, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy.mVal, -7.5f);
  delete f;
  delete back;
}

TEST_F(FadersTest, AnUnknownCurveIsRefusedAndTheFaderKeepsItsOwn) {
  Fader f;
  // A curve other than the linear default, so that falling back to the default would show as well
  // as taking the unknown one.
  f.SetMode(Fader::kInvExp);
  NoticeCatcher notices;
  f.SetMode(Fader::Mode(3));
  EXPECT_TRUE(notices.Saw("no fade curve 3"));
  EXPECT_EQ(f.GetMode(), Fader::kInvExp);
}
