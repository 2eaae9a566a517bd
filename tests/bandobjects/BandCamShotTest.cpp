// Band camera shots: a chain of next shots played as one long shot, timed triggers, the
// level-of-detail choice, what the shot does to its targets and puts back, cyclic chains, the
// script messages, and the stored form of revision 27 and of the older revisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bandobjects/BandCamShot.h"
#include "bandobjects/TqCharacter.h"
#include "character/CharLookAt.h"
#include "character/CharEyes.h"
#include "character/CharInterest.h"
#include "character/Character.h"
#include "render/EventTrigger.h"
#include "render/Rnd.h"
#include "render/TexRenderer.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedUnseen.h"
#include "world/LightPreset.h"
#include "world/LightPresetManager.h"
#include "world/WorldTestUtil.h"

namespace {

// Logs its firings and resets by name.
class LoggedTrigger : public EventTrigger {
 public:
  // The base class's own work is left out in both overrides: a firing or a reset becomes just one
  // log line, so a test can check order and count without anything being animated or played.
  void Trigger() override { ServiceLog((std::string("fire ") + Name()).c_str()); }
  void BasicReset() override { ServiceLog((std::string("reset ") + Name()).c_str()); }
};

// Every argument printed, space-separated, as one log line.
DataNode BandShotLog(DataArray* a) {
  // Builds the line from element 1 on, because element 0 of the array is the function's own name.
  // Evaluate resolves handler variables such as $c to the values passed with the message.
  std::string line;
  for (int i = 1; i < a->Size(); i++) {
    const DataNode& n = a->Evaluate(i);
    if (i > 1) line += " ";
    switch (n.Type()) {
      case kDataInt: line += std::to_string(n.LiteralInt()); break;
      // Floats are logged as whole percents, so a log line can be compared exactly: 0.5 gives
      // int(50.5), written "50%".
      case kDataFloat: line += std::to_string(int(n.LiteralFloat() * 100 + 0.5f)) + "%"; break;
      // The quotes tell a string from a symbol in the log: an animation given as a string reads
      // "strut" in quotes, an event given as a symbol reads plain go.
      case kDataString: line += std::string("\"") + n.LiteralStr() + "\""; break;
      case kDataSymbol: line += n.LiteralSym().Str(); break;
      case kDataObject: line += n.GetObj() ? n.GetObj()->Name() : "null"; break;
      default: line += "?"; break;
    }
  }
  ServiceLog(line.c_str());
  return DataNode(0);
}

// Script types whose handlers do nothing but call shot_log, so a test can read from the log which
// messages a shot, preset or texture renderer sent, and when. The type band has no handlers; it is
// there for a stored shot that carries typed values.
const char* const kBandShotTypes =
    " (BandCamShot (types"
    "   (p (start_shot {shot_log p start}) (stop_shot {shot_log p stop}))"
    "   (a (start_shot {shot_log a start}) (stop_shot {shot_log a stop}))"
    "   (b (start_shot {shot_log b start}) (stop_shot {shot_log b stop}))"
    "   (player (play_group ($c $g $ff $u $ev) {shot_log play $c $g $ff $u $ev})"
    "           (teleport_char ($c $back) {shot_log teleport $c $back}))"
    "   (band)"
    "   (told (shot_started {shot_log shot_started}) (shot_over {shot_log shot_over}))))"
    " (EventTrigger (types))"
    " (LightPreset (types (told (on_set_blend {shot_log on_set_blend}))))"
    " (TexRenderer (types (told (pre_render {shot_log pre_render}))))";

// Sets up a world with the logging types and the builders the tests share. The configuration text
// goes to the base class, which is constructed before mWorld, so the types are known when the
// world and its objects are made.
class BandCamShotTest : public WorldTest {
 protected:
  BandCamShotTest() : WorldTest("", kBandShotTypes), mWorld(MakeWorld()) {
    BandCamShot::Init();
    DataRegisterFunc(Symbol("shot_log"), BandShotLog);
  }
  // The hook is a static of the class and would outlive the test that replaced it, so the value
  // found at construction is put back here.
  ~BandCamShotTest() override { BandCamShot::sCrowdVolumeHook = mCrowdVolumeHook; }

  // Read during member initialisation, before a test body can put its own hook in place.
  void (*mCrowdVolumeHook)(float dB) = BandCamShot::sCrowdVolumeHook;

  // A shot of one keyframe at the origin looking along +y, lasting duration frames.
  BandCamShot* Shot(const char* name, float duration, const char* type = nullptr) {
    // The type is set before the keyframe is added, and CacheFrames comes last, once the keyframe
    // list is complete. The length given here is what the chain tests add up.
    BandCamShot* shot = Make<BandCamShot>(name, mWorld);
    if (type) shot->SetType(Symbol(type));
    CamShotFrame f(shot);
    f.mWorldOffset = WorldAt(0, 0, 0);
    f.mDuration = duration;
    shot->Keyframes().push_back(f);
    shot->CacheFrames();
    return shot;
  }
  // A character standing at depth along the camera's view.
  Character* Member(const char* name, float depth) {
    Character* c = Make<Character>(name, mWorld);
    c->SetLocalXfm(WorldAt(0, depth, 0));
    // Level -1 means that no level is forced. The level-of-detail test relies on this start value
    // when it checks what the shot's end gives back.
    c->SetForcedLod(-1);
    return c;
  }
  // Adds the target through the script message, as data would, so the shot fills in the character
  // pointer, the place and the default flags itself. The callers finish with one returned
  // reference before they add the next target.
  BandCamShot::Target& AddTarget(BandCamShot* shot, RndTransformable* object) {
    Send(shot, {S("add_target"), DataNode(static_cast<Cvn::Object*>(object))});
    return shot->Targets().back();
  }
  // Runs both halves of a frame in their order, the pre-frame step and then the frame itself, at
  // the same position and with full blend.
  void Play(BandCamShot* shot, float frame) {
    shot->SetPreFrame(frame, 1);
    shot->SetFrame(frame, 1);
  }
  // Empties the log as it reads it, so a check sees just the lines since the last call. Calling it
  // and dropping the result clears away setup noise.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> out = WorldLog();
    mLog.clear();
    return out;
  }
  // Appends through the property path, not by pushing onto the list, so the check for cycles runs
  // as it does for an edit. The index is read again for each entry because the insertion before it
  // may have changed the list's size.
  void Link(BandCamShot* from, std::vector<BandCamShot*> to) {
    for (BandCamShot* s : to) {
      int n = from->NextShots().size();
      from->InsertProperty(DataArrayPtr(S("next_shots"), DataNode(n)).Ptr(), DataNode(static_cast<Cvn::Object*>(s)));
    }
  }

  WorldDir* mWorld;
};

using Log = std::vector<std::string>;

// Deleted with its directory.
template <class T>
T* Named(const char* name, ObjectDir* in) {
  // Makes the object directly in the given directory, so a plain function without access to the
  // fixture can use it.
  T* t = new T;
  t->SetName(name, in);
  return t;
}

// p, a and b last 100, 50 and 80 frames, so the chain is 230 long, and a's stretch starts at 100
// and b's at 150. A shot's local frame is the chain's frame less the start of its stretch.
TEST_F(BandCamShotTest, AChainPlaysEachShotAtItsLocalFrameAndGoesBackWithoutRestarting) {
  BandCamShot* p = Shot("p.shot", 100, "p");
  BandCamShot* a = Shot("a.shot", 50, "a");
  BandCamShot* b = Shot("b.shot", 80, "b");
  Link(p, {a, b});
  EXPECT_EQ(p->GetTotalDuration(), 230);
  EXPECT_EQ(p->EndFrame(), 230);
  EXPECT_EQ(p->GetNumShots(), 3);

  p->StartAnim();
  EXPECT_EQ(TakeLog(), Log{"p start"});
  struct Step {
    float frame;
    BandCamShot* current;
    float local;
    Log log;
    bool over;
  };
  // Frame 160 is local frame 160 - 150 = 10 of b. Frame 500 lies past the end, so the last shot
  // simply runs on to 500 - 150 = 350 and the chain reports itself over. It stays over when the
  // frame goes back to 120.
  const Step steps[] = {
      {0, p, 0, {}, false},
      {99, p, 99, {}, false},
      {120, a, 20, {"p stop", "a start"}, false},
      {160, b, 10, {"a stop", "b start"}, false},
      {500, b, 350, {}, true},
      {120, a, 20, {}, true},  // back: A is current again, neither started nor B stopped
      {130, a, 30, {}, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "frame " << s.frame);
    Play(p, s.frame);
    EXPECT_EQ(p->CurrentShot(), s.current);
    // The current shot holds the local frame, while the shot that leads the chain keeps the frame
    // of the whole chain, as the next check shows.
    EXPECT_EQ(s.current->GetFrame(), s.local);
    EXPECT_EQ(p->GetFrame(), s.frame);
    EXPECT_EQ(TakeLog(), s.log);
    EXPECT_EQ(p->Over(), s.over);
    EXPECT_FALSE(a->Over() || b->Over()) << "a driven shot never reports itself over";
  }
  // Ending the chain ends only the shot that plays; b, started before the chain went back, is
  // still the world's current shot.
  p->EndAnim();
  EXPECT_EQ(TakeLog(), Log{"a stop"});
  EXPECT_EQ(p->CurrentShot(), p);
  EXPECT_EQ(CamShot::sCurrent, b);
  // The chain's end left b as the world's current shot, so b is ended on its own here.
  b->EndAnim();
}

// The cursor counts the triggers already passed in the sorted list. Playing forward fires those
// between the cursor and the frame, and going back moves the cursor back without firing, so they
// can fire again.
TEST_F(BandCamShotTest, TimedTriggersFireOnceEachForwardPassAfterTheirFrame) {
  BandCamShot* shot = Shot("t.shot", 100);
  const char* names[] = {"late.trig", "ten.trig", "ten2.trig"};
  float frames[] = {30, 10, 10};
  for (int k = 0; k < 3; k++) {
    LoggedTrigger* t = Make<LoggedTrigger>(names[k], mWorld);
    // A new trigger (frame 0) sorts first.
    int n = 0;
    shot->InsertProperty(DataArrayPtr(S("triggers"), DataNode(n)).Ptr(), DataNode(0));
    // The object is set before the frame because setting the frame sorts the list again, after
    // which index 0 could name another entry. The list of frames grows from 30 to 10, 30 and then
    // to 10, 10, 30.
    shot->SetProperty(DataArrayPtr(S("triggers"), DataNode(n), S("trigger")).Ptr(), DataNode(static_cast<Cvn::Object*>(t)));
    shot->SetProperty(DataArrayPtr(S("triggers"), DataNode(n), S("frame")).Ptr(), DataNode(frames[k]));
  }
  ASSERT_EQ(shot->Triggers()[2].mFrame, 30) << "setting a frame re-sorts the triggers";
  shot->StartAnim();
  TakeLog();
  struct Step {
    float frame;
    int fired;  // triggers fired by this frame
    int cursor;
  };
  // A trigger fires once the frame is past its own, not on it: nothing comes at 10, and both
  // triggers of frame 10 come at 10.5. Going back to 5 puts the cursor at 0, so 11 fires the two
  // again, a second 11 fires none, and 40 fires the one at 30.
  const Step steps[] = {{0, 0, 0}, {10, 0, 0}, {10.5f, 2, 2}, {29, 0, 2}, {31, 1, 3}, {90, 0, 3},
                        {5, 0, 0},  {11, 2, 2},  {11, 0, 2},    {40, 1, 3}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "frame " << s.frame);
    Play(shot, s.frame);
    EXPECT_EQ(int(TakeLog().size()), s.fired);
    EXPECT_EQ(shot->TriggerCursor(), s.cursor);
  }
  // A new start fires them again.
  shot->EndAnim();
  shot->StartAnim();
  TakeLog();
  // One jump from the start to frame 50 passes three triggers at once, and none of them is
  // skipped.
  Play(shot, 50);
  EXPECT_EQ(TakeLog().size(), 3u);
  shot->EndAnim();
}

// Where nobody sees the run, the world's poll leaves the camera and the lights unmoved and draws
// no texture, but every message and trigger that data hangs on them still comes, in the same order
// as in a run that may be watched.
TEST_F(BandCamShotTest, WhatNobodySeesStillSendsItsEvents) {
  // A build function is a plain function pointer, so its lambda captures nothing and works on the
  // world passed to it. That lets the same scene be built twice, once for each run.
  const struct {
    const char* name;
    void (*build)(WorldDir* w);
    std::vector<std::string> events;  // what the watched run hears, in its order
  } cases[] = {
      {"a shot's frame trigger and messages",
       [](WorldDir* w) {
         BandCamShot* shot = Named<BandCamShot>("told.shot", w);
         shot->SetType(Symbol("told"));
         CamShotFrame f(shot);
         f.mWorldOffset = WorldAt(0, -10, 0);
         // Twenty frames are short enough for the shot to end within the 30 frames that are run,
         // which is what brings the shot_over message.
         f.mDuration = 20;
         shot->Keyframes().push_back(f);
         shot->CacheFrames();
         shot->Triggers().push_back(shot->Triggers().MakeElem());
         shot->Triggers().back().mFrame = 5;
         shot->Triggers().back().mTrigger = Named<LoggedTrigger>("flash.trig", w);
         w->GetCameraManager().ForceCameraShot(shot);
       },
       {"shot_started", "fire flash.trig", "shot_over"}},
      {"a light preset's blend",
       [](WorldDir* w) {
         LightPreset* p = Named<LightPreset>("told.lp", w);
         p->SetType(Symbol("told"));
         w->GetLightPresetManager().ForcePreset(p, 0.0f);
       },
       std::vector<std::string>(15, "on_set_blend")},
      {"a texture renderer's draw",
       [](WorldDir* w) {
         RndTex* tex = Named<RndTex>("told.tex", w);
         tex->SetBitmap(32, 32, 32, RndTex::kRendered, false, nullptr);
         RndTexRenderer* r = Named<RndTexRenderer>("told.rt", w);
         r->SetType(Symbol("told"));
         r->SetProperty(Symbol("draw"), DataNode(static_cast<Cvn::Object*>(Named<RndMesh>("drawn.mesh", w))));
         r->SetProperty(Symbol("output_texture"), DataNode(static_cast<Cvn::Object*>(tex)));
         r->UpdatePreClearState();
       },
       {"pre_render"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log logs[2];
    // Run 0 is the watched one and run 1 the unseen one. Each builds its own world, so nothing
    // that the first run moved or fired carries over into the second.
    for (int unseen = 0; unseen < 2; unseen++) {
      ScopedUnseen seeing(unseen);
      ASSERT_EQ(SystemHostUnseen(), unseen == 1);
      WorldDir* w = MakeWorld(unseen ? "unseen" : "watched");
      c.build(w);
      w->SyncObjects();
      // Both runs from the same clock and the renderer's same alternation of frames.
      mSeconds = 0;
      TheTaskMgr.SetSecondsAndBeat(0, 0, true);
      TheRnd->SetProcAndLock(false);
      TheRnd->ResetProcCounter();
      // Drops what building and syncing the world logged, so both logs cover the 30 frames and
      // nothing else.
      TakeLog();
      for (int frame = 0; frame < 30; frame++) Frame(w);
      logs[unseen] = TakeLog();
      // The log is taken before the world exits, so lines written while it shuts down stay out of
      // the comparison.
      w->Exit();
    }
    // The light manager's own poll lines are left out when the watched run is compared with the
    // expected events. The two runs are then compared line for line with the polls still in, so
    // the number and the place of the polls must agree as well.
    Log heard;
    for (const std::string& l : logs[0]) {
      if (l != "LightPresetManager::Poll") heard.push_back(l);
    }
    EXPECT_EQ(heard, c.events);
    EXPECT_EQ(logs[1], logs[0]);
  }
}

// The pass runs in the first frame played after a start. It gives the targets level 0 (detailed)
// or 2 (coarse), or leaves a level alone, and it records one target as the hero.
TEST_F(BandCamShotTest, TheLevelOfDetailPassPicksTheHeroOncePerStart) {
  struct Case {
    const char* what;
    bool crowds;
    std::vector<float> depths;
    int exception;  // index of the target with "lod_exception", -1 for none
    int forced;     // index of a target with forced LOD 1, -1 for none
    int hidden;     // index of a target in the hide list, -1 for none
    std::vector<int> lods;
    int hero;  // -1 for none
  };
  // With crowds the hero is the nearest target in front of the camera; without them it is the
  // farthest. So depths 5, 8, 12 choose index 0 with a crowd, while 5, 8, 20, 12 without one
  // choose index 2 and make that target coarse. A target at -3 lies behind the camera and is not
  // chosen, although its number is the smallest. A target marked as the exception becomes the hero
  // whatever its depth, and a level forced in the data is applied as it stands and leaves the hero
  // null.
  const Case cases[] = {
      {"crowds: the nearest is detailed", true, {5, 8, 12}, -1, -1, -1, {0, 2, 2}, 0},
      {"crowds: two visible are both detailed", true, {8, 5}, -1, -1, -1, {0, 0}, 1},
      {"crowds: hidden and behind are not counted", true, {5, 8, -3}, -1, -1, 1, {0, 2, 0}, 0},
      {"crowds: hidden and behind, three visible", true, {5, 8, -3, 4}, -1, -1, 1, {2, 2, 2, 0}, 3},
      {"no crowds: three or fewer all detailed", false, {5, 12, 8}, -1, -1, -1, {0, 0, 0}, 1},
      {"no crowds: the farthest of four is not", false, {5, 8, 20, 12}, -1, -1, -1, {0, 0, 2, 0}, 2},
      {"no crowds: the exception", false, {5, 8, 12}, 1, -1, -1, {0, 2, 0}, 1},
      {"crowds: an exception after one counted", true, {5, 8, 12}, 1, -1, -1, {2, -1, 2}, 1},
      {"crowds: an exception first", true, {5, 8, 12}, 0, -1, -1, {0, 2, 2}, 0},
      {"a forced level chooses no hero", false, {5, 8, 12}, -1, 1, -1, {0, 1, 0}, -1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one world, so the prefix keeps their object names apart.
    std::string prefix = "lod" + std::to_string(n++);
    BandCamShot* shot = Shot((prefix + ".shot").c_str(), 100);
    // A single empty crowd entry is enough to send the pass down its crowd branch.
    if (c.crowds) shot->Crowds().push_back(shot->Crowds().MakeElem());
    std::vector<Character*> chars;
    for (size_t k = 0; k < c.depths.size(); k++) {
      Character* ch = Member((prefix + ".char" + std::to_string(k)).c_str(), c.depths[k]);
      BandCamShot::Target& t = AddTarget(shot, ch);
      if (int(k) == c.exception) t.SetFlag(BandCamShot::kTargetLodException, true);
      if (int(k) == c.forced) t.mForceLod = 1;
      if (int(k) == c.hidden) {
        shot->InsertProperty(DataArrayPtr(S("hide_list"), DataNode(0)).Ptr(), DataNode(static_cast<Cvn::Object*>(ch)));
      }
      chars.push_back(ch);
    }
    shot->StartAnim();
    Play(shot, 1);
    for (size_t k = 0; k < chars.size(); k++) EXPECT_EQ(chars[k]->ForcedLod(), c.lods[k]) << "target " << k;
    EXPECT_EQ(shot->LodHero(), c.hero < 0 ? nullptr : chars[size_t(c.hero)]);
    // Once chosen, the pass does not run again until the next start.
    for (Character* ch : chars) ch->SetForcedLod(7);
    Play(shot, 2);
    for (Character* ch : chars) EXPECT_EQ(ch->ForcedLod(), 7);
    shot->EndAnim();
    for (Character* ch : chars) EXPECT_EQ(ch->ForcedLod(), -1) << "the end gives every member its own level back";
  }
}

// Follows two targets through one play. dorvil is teleported, animated, frozen, relit and then
// returned, while prop is held at its place and left there at the end.
TEST_F(BandCamShotTest, TargetsAreMovedAnimatedFrozenAndRelitThenPutBack) {
  BandCamShot* shot = Shot("play.shot", 100, "player");
  Character* dorvil = Member("dorvil", 5);
  RndTransformable* prop = Make<RndTransformable>("prop", mWorld);
  prop->SetLocalXfm(WorldAt(1, 1, 1));
  RndEnviron* own = Make<RndEnviron>("own.env", mWorld);
  RndEnviron* stage = Make<RndEnviron>("stage.env", mWorld);
  dorvil->SetEnv(own);
  LoggedTrigger* start = Make<LoggedTrigger>("start.trig", mWorld);
  LoggedTrigger* end = Make<LoggedTrigger>("end.trig", mWorld);
  shot->SetProperty(Symbol("event_at_start"), DataNode(static_cast<Cvn::Object*>(start)));
  shot->SetProperty(Symbol("event_at_end"), DataNode(static_cast<Cvn::Object*>(end)));
  shot->SetProperty(Symbol("reset_event_at_start"), DataNode(1));
  shot->SetProperty(Symbol("crowd_audio_volume"), DataNode(-6.0f));
  // Static because the hook is a plain function pointer: its lambda cannot capture a local
  // variable, but it can write to a static one.
  static float sVolume = 0;
  BandCamShot::sCrowdVolumeHook = [](float dB) { sVolume = dB; };

  BandCamShot::Target& member = AddTarget(shot, dorvil);
  EXPECT_EQ(member.mChar.Ptr(), dorvil);
  member.mTo = WorldAt(0, 3, 0);
  member.mAnim = "strut";
  // Fifteen frames at 30 frames a second are half a second, which the handler receives as 0.5 and
  // logs as 50%.
  member.mFastForward = 15;
  member.mForwardEvent = Symbol("go");
  member.mEnvOverride = stage;
  member.SetFlag(BandCamShot::kTargetFreeze, true);
  member.mFreezeDelay = 30;
  BandCamShot::Target& held = AddTarget(shot, prop);
  held.mTo = WorldAt(2, 2, 2);
  held.SetFlag(BandCamShot::kTargetTeleportHold, true);
  held.SetFlag(BandCamShot::kTargetReturn, false);

  shot->StartAnim();
  EXPECT_EQ(sVolume, -6.0f);
  // The order matters to the data: the character is first put in its place, then told what to
  // play, and the start trigger fires after that. The last value of the teleport message is 0 on
  // the way in and 1 on the way back.
  EXPECT_EQ(TakeLog(), (Log{"teleport dorvil 0", "play dorvil \"strut\" 50% 0 go", "fire start.trig"}));
  ExpectNear(dorvil->LocalXfm().v, Vector3(0, 3, 0));
  EXPECT_TRUE(dorvil->Teleported());
  EXPECT_EQ(dorvil->GetEnv(), stage);
  ExpectNear(prop->LocalXfm().v, Vector3(2, 2, 2));

  // Moves the prop away on purpose. The hold flag must bring it back to (2, 2, 2) in the next
  // frame played, not just at the start.
  prop->SetLocalXfm(WorldAt(9, 9, 9));
  Play(shot, 29);
  EXPECT_FALSE(dorvil->Frozen());
  {
    SCOPED_TRACE("held in place every frame");
    ExpectNear(prop->LocalXfm().v, Vector3(2, 2, 2));
  }
  // The freeze delay is 30 frames and counts as reached on the frame itself: dorvil still moves at
  // 29 and is frozen at 30.
  Play(shot, 30);
  EXPECT_TRUE(dorvil->Frozen());

  shot->EndAnim();
  // The start trigger's reset comes when the shot ends, after the end trigger has fired, and not
  // when the shot starts.
  EXPECT_EQ(TakeLog(), (Log{"teleport dorvil 1", "fire end.trig", "reset start.trig"}));
  // Depth 5 is where dorvil stood before the start, so the shot must have remembered the place
  // before teleporting him to depth 3.
  ExpectNear(dorvil->LocalXfm().v, Vector3(0, 5, 0));
  ExpectNear(prop->LocalXfm().v, Vector3(2, 2, 2));  // not returned without "return"
  EXPECT_FALSE(dorvil->Frozen());
  EXPECT_EQ(dorvil->GetEnv(), own);

  // A deleted target leaves its entry empty; the shot still plays.
  delete dorvil;
  EXPECT_EQ(shot->Targets().front().mTarget.Ptr(), nullptr);
  EXPECT_EQ(shot->Targets().front().mChar.Ptr(), nullptr);
  // Start, frame and end each have to pass over the emptied entry without touching an object.
  shot->StartAnim();
  Play(shot, 40);
  shot->EndAnim();
}

// The shot is handed just the character, so the eyes and the head's look-at have to be reached
// through it.
TEST_F(BandCamShotTest, AFocusWindowEasesTheHeadLookInAndOut) {
  BandCamShot* shot = Shot("focus.shot", 200);
  TqCharacter* c = Make<TqCharacter>("fenwy", mWorld);
  Make<CharEyes>("CharEyes.eyes", c);
  CharLookAt* head = Make<CharLookAt>("head.lookat", c);
  CharInterest* interest = Make<CharInterest>("crowd.interest", mWorld);
  BandCamShot::Target& t = AddTarget(shot, c);
  t.mFocusInterest = interest;
  t.mFocusStart = 10;
  t.mFocusDuration = 100;
  t.mFocusHeadWeight = 1;
  shot->StartAnim();
  // The window runs from frame 10 to 110, and a new target eases over 15 frames at both ends. The
  // weight is therefore half at 10 + 7.5 = 17.5, full from 25 to 95, half again at 102.5 and zero
  // from 110 on. The last case goes back to before the window.
  const std::pair<float, float> cases[] = {{10, 0},  {17.5f, 0.5f}, {25, 1}, {60, 1},
                                           {95, 1}, {102.5f, 0.5f}, {120, 0}, {5, 0}};
  for (auto [frame, weight] : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    // A value that none of the cases expects is set before each frame, so a weight that the shot
    // failed to write would show. This matters most for the zeros outside the window.
    head->SetWeight(0.25f);
    Play(shot, frame);
    EXPECT_NEAR(head->Weight(), weight, 1e-4f);
  }
  head->SetWeight(0.25f);
  shot->EndAnim();
  EXPECT_EQ(head->Weight(), 0) << "the end turns the head back";
}

TEST_F(BandCamShotTest, CyclicChainsAreCutAndNeverLoop) {
  BandCamShot* a = Shot("a.shot", 10);
  BandCamShot* b = Shot("b.shot", 20);
  // An edit that closes a cycle drops the entry closing it.
  Link(b, {a});
  // b already leads to a, so this edit closes the cycle. The entry dropped is b's older one and
  // not the new one, which leaves a then b, 10 + 20 = 30 frames.
  Link(a, {b});
  EXPECT_EQ(a->NextShots().size(), 1);
  EXPECT_EQ(b->NextShots().size(), 0) << "the check on a dropped b's entry for a";
  EXPECT_EQ(a->GetNumShots(), 2);
  EXPECT_EQ(a->GetTotalDuration(), 30);

  // Data that was never cleaned: a -> b -> c -> a, and c naming itself.
  BandCamShot* c = Shot("c.shot", 5);
  // Pushing straight onto the lists goes round the check that an edit runs, so the cycle really
  // exists when the walks below meet it.
  b->NextShots().push_back(c);
  c->NextShots().push_back(a);
  c->NextShots().push_back(c);
  // In a cycle no shot is truly the first, so any of the three is accepted. What counts is that
  // the walk returns at all.
  EXPECT_EQ(c->InitialShot() == a || c->InitialShot() == b || c->InitialShot() == c, true);
  EXPECT_EQ(a->InitialShot(), a->InitialShot()) << "a walk up a cycle stops";
  // The frames cross the ends of shots forwards, run past the end, jump back and go forward again,
  // because each of these makes the chain look for its current shot anew. The first loop does this
  // on a chain that was not started, the second on one that was.
  for (float frame : {0.0f, 12.0f, 33.0f, 60.0f, 2.0f, 34.0f}) Play(c, frame);
  Play(a, 40);
  a->StartAnim();
  for (float frame : {0.0f, 12.0f, 33.0f, 60.0f, 2.0f, 34.0f}) Play(a, frame);
  a->EndAnim();
  // Whatever was cut on the way, the chain lists each shot once.
  DataNode all = Send(a, {S("list_all_next_shots")});
  ASSERT_EQ(all.Type(), kDataArray);
  std::vector<Cvn::Object*> listed;
  for (int i = 0; i < all.LiteralArray()->Size(); i++) listed.push_back(all.LiteralArray()->Node(i).GetObj());
  for (Cvn::Object* o : listed) EXPECT_EQ(std::count(listed.begin(), listed.end(), o), 1);
  // The list leaves out the shot that was asked, while num_shots counts it, hence the one added
  // below.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), a), 0);
  EXPECT_EQ(Send(a, {S("num_shots")}).LiteralInt(), int(listed.size()) + 1);
}

TEST_F(BandCamShotTest, ScriptMessages) {
  BandCamShot* shot = Shot("msg.shot", 60);
  struct Case {
    int minTime, maxTime;
    float delta;
    int answer;
  };
  // A limit of 0 means no limit on that side, and both limits are inclusive: with a minimum of 5,
  // 4.9 is refused and 5 allowed; with a maximum of 8, 8 is allowed and 8.1 refused.
  const Case cases[] = {{0, 0, -100, 1}, {0, 0, 1e6f, 1}, {5, 0, 4.9f, 0}, {5, 0, 5, 1},
                        {0, 8, 8, 1},    {0, 8, 8.1f, 0}, {5, 8, 6, 1},    {5, 8, 9, 0}};
  for (const Case& c : cases) {
    shot->SetProperty(Symbol("min_time"), DataNode(c.minTime));
    shot->SetProperty(Symbol("max_time"), DataNode(c.maxTime));
    EXPECT_EQ(Send(shot, {S("test_delta"), DataNode(c.delta)}).LiteralInt(), c.answer)
        << c.minTime << ".." << c.maxTime << " " << c.delta;
  }
  BandCamShot* next = Shot("next.shot", 30);
  BandCamShot* other = Shot("other.shot", 30);
  Link(shot, {next});
  // Both durations cover the whole chain: 60 + 30 = 90 frames, which at 30 frames a second make 3
  // seconds.
  EXPECT_EQ(Send(shot, {S("duration")}).LiteralFloat(), 90);
  EXPECT_NEAR(Send(shot, {S("duration_seconds")}).LiteralFloat(), 3.0f, 1e-5f);
  EXPECT_EQ(Send(next, {S("initial_shot")}).GetObj(), shot);
  DataNode allowed = Send(shot, {S("allowable_next_shots")});
  ASSERT_EQ(allowed.Type(), kDataArray);
  ASSERT_EQ(allowed.LiteralArray()->Size(), 2) << "none, then the one shot not yet chained";
  EXPECT_EQ(allowed.LiteralArray()->Node(0).GetObj(), nullptr);
  EXPECT_EQ(allowed.LiteralArray()->Node(1).GetObj(), other);

  RndTransformable* x = Make<RndTransformable>("x", mWorld);
  x->SetLocalXfm(WorldAt(4, 0, 0));
  AddTarget(shot, x);
  AddTarget(shot, nullptr);
  AddTarget(shot, x);
  ExpectNear(shot->Targets().front().mTo.v, Vector3(4, 0, 0));
  EXPECT_EQ(shot->Property(DataArrayPtr(S("targets"), DataNode(0), S("teleport")).Ptr(), true)->LiteralInt(), 1);
  // Removal goes by the object's name and takes both entries for x. The entry between them has no
  // name to compare, so it has to be passed over.
  Send(shot, {S("remove_target"), DataNode("x")});
  EXPECT_EQ(shot->Targets().size(), 1u) << "the target without an object stays";
  x->SetLocalXfm(WorldAt(7, 0, 0));
  // Setting the target again, even to the same object, takes over the place where the object
  // stands now.
  shot->SetProperty(DataArrayPtr(S("targets"), DataNode(0), S("target")).Ptr(), DataNode(static_cast<Cvn::Object*>(x)));
  ExpectNear(shot->Targets().front().mTo.v, Vector3(7, 0, 0));

  // adjust_ik: x's place relative to b carried over to c.
  RndTransformable* b = Make<RndTransformable>("b", mWorld);
  RndTransformable* c = Make<RndTransformable>("c", mWorld);
  b->SetLocalXfm(WorldAt(1, 0, 0));
  c->SetLocalXfm(WorldAt(0, 10, 0));
  // x stands at 7 and b at 1, so x is 6 along the x axis from b. The same offset from c at (0, 10,
  // 0) gives (6, 10, 0).
  Send(shot, {S("adjust_ik"), DataNode(static_cast<Cvn::Object*>(x)), DataNode(static_cast<Cvn::Object*>(b)),
              DataNode(static_cast<Cvn::Object*>(c))});
  ExpectNear(x->LocalXfm().v, Vector3(6, 10, 0));
  // With x as its own reference the offset is zero, so x lands exactly on c.
  Send(shot, {S("adjust_ik"), DataNode(static_cast<Cvn::Object*>(x)), DataNode(static_cast<Cvn::Object*>(x)),
              DataNode(static_cast<Cvn::Object*>(c))});
  ExpectNear(x->LocalXfm().v, Vector3(0, 10, 0));
}

TEST_F(BandCamShotTest, EditorHelpersAndPropertyEditsReplayTheShot) {
  BandCamShot* shot = Shot("edit.shot", 60, "p");
  Character* c = Member("dunmo", 5);
  AddTarget(shot, c);
  // The stored place differs from where dunmo stands at depth 5, so his move to depth 9 proves
  // that the edit below replayed the shot.
  shot->Targets().front().mTo = WorldAt(0, 9, 0);
  // Editing a target's animation restarts the shot.
  shot->SetProperty(DataArrayPtr(S("targets"), DataNode(0), S("anim")).Ptr(), DataNode("spin"));
  EXPECT_EQ(TakeLog(), Log{"p start"});
  EXPECT_STREQ(shot->Targets().front().mAnim.c_str(), "spin");
  ExpectNear(c->LocalXfm().v, Vector3(0, 9, 0));
  // A new object for the target clears its animation and stores its place.
  Character* other = Member("fenwy", 2);
  shot->SetProperty(DataArrayPtr(S("targets"), DataNode(0), S("target")).Ptr(), DataNode(static_cast<Cvn::Object*>(other)));
  EXPECT_STREQ(shot->Targets().front().mAnim.c_str(), "");
  ExpectNear(shot->Targets().front().mTo.v, Vector3(0, 2, 0));
  // Stop freezes the members; View unfreezes them and starts the shot again.
  Send(shot, {S("stop")});
  EXPECT_TRUE(other->Frozen());
  Send(shot, {S("view")});
  EXPECT_FALSE(other->Frozen());
  // The log was last emptied before the target's object was changed, so this single line also
  // shows that neither that change nor the stop started the shot again.
  EXPECT_EQ(TakeLog(), Log{"p start"});
  // Store takes where the members stand as the shot's places.
  other->SetLocalXfm(WorldAt(3, 3, 3));
  Send(shot, {S("store")});
  ExpectNear(shot->Targets().front().mTo.v, Vector3(3, 3, 3));
  Send(shot, {S("view_freeze")});
  EXPECT_TRUE(other->Frozen());
  EXPECT_FALSE(TheTaskMgr.AutoTime()) << "time is held while the frozen view is looked at";
  shot->EndAnim();
  // Unknown keys and bad paths are not handled.
  EXPECT_EQ(shot->Property(DataArrayPtr(S("targets"), DataNode(3), S("anim")).Ptr(), false), nullptr);
  EXPECT_EQ(shot->Property(DataArrayPtr(S("targets"), DataNode(0), S("nonsense")).Ptr(), false), nullptr);
}

// ---- The stored form ------------------------------------------------------------------------

std::string SavedBytes(Cvn::Object* o) {
  MemStream s;
  o->Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

// Writes a marker string behind the record and reads it back after the load. If the load takes too
// little or too much, the stream stands in the wrong place and the marker does not come out as
// "end".
void LoadBytes(Cvn::Object* o, const std::string& bytes) {
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  s << "end";
  s.Seek(0, BinStream::kSeekBegin);
  o->Load(s);
  char rest[16];
  s.ReadString(rest, sizeof(rest));
  EXPECT_STREQ(rest, "end") << "every field of the record is read, and no more";
}

// Gives the fields values different from their defaults and mostly from one another, so a field
// that is dropped, or read in another's place, shows after the load.
TEST_F(BandCamShotTest, ARevision27ShotLoadsAsItWasSaved) {
  BandCamShot* fresh = Shot("fresh.shot", 10);
  EXPECT_EQ(fresh->NearPlane(), 10);
  EXPECT_EQ(fresh->FarPlane(), 10000);

  BandCamShot* shot = Shot("full.shot", 40);
  BandCamShot* next = Shot("next.shot", 20);
  Character* oskel = Member("oskel", 3);
  RndEnviron* env = Make<RndEnviron>("stage.env", mWorld);
  CharInterest* interest = Make<CharInterest>("drums.interest", mWorld);
  LoggedTrigger* trig = Make<LoggedTrigger>("flash.trig", mWorld);
  BandCamShot::Target& t = AddTarget(shot, oskel);
  t.mTo = WorldAt(1, 2, 3);
  // A quarter turn about z, so a load that kept just the position would fail the comparison of the
  // whole transform.
  t.mTo.m.x.Set(0, 1, 0);
  t.mTo.m.y.Set(-1, 0, 0);
  t.mAnim = "rock";
  t.mEnvOverride = env;
  t.mFocusInterest = interest;
  t.mFocusDir = mWorld;
  t.mForwardEvent = Symbol("fwd");
  t.mFreezeDelay = 4;
  t.mFastForward = 6;
  t.mFocusStart = 7;
  t.mFocusDuration = 8;
  t.mFocusHeadWeight = 0.5f;
  t.mFocusBlendIn = 9;
  t.mFocusBlendOut = 11;
  t.mForceLod = -5;
  t.mFlags = BandCamShot::kTargetFreeze | BandCamShot::kTargetTeleportHold | BandCamShot::kTargetLodException;
  shot->Triggers().push_back(shot->Triggers().MakeElem());
  shot->Triggers().back().mFrame = 12;
  shot->Triggers().back().mTrigger = trig;
  shot->SetProperty(Symbol("zero_time"), DataNode(2.5f));
  shot->SetProperty(Symbol("event_at_start"), DataNode(static_cast<Cvn::Object*>(trig)));
  shot->SetProperty(Symbol("min_time"), DataNode(3));
  shot->SetProperty(Symbol("max_time"), DataNode(30));
  shot->SetProperty(Symbol("crowd_audio_volume"), DataNode(-3.0f));
  shot->SetProperty(Symbol("reset_event_at_start"), DataNode(1));
  shot->SetProperty(Symbol("dof_tint"), DataNode(1));
  // The lowest byte of the packed colour is red, so 0x0000FF loads as a red component of 1.
  shot->SetProperty(Symbol("dof_tint_color"), DataNode(0x0000FF));
  Link(shot, {next});
  const std::string bytes = SavedBytes(shot);
  ASSERT_GE(bytes.size(), 4u);
  // The first word holds the alternate revision, 2, in its high half and the revision, 0x1b = 27,
  // in its low half, high byte first. The length is passed because the string contains zero bytes.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x02\x00\x1b", 4));

  BandCamShot* back = Make<BandCamShot>("back.shot", mWorld);
  LoadBytes(back, bytes);
  // Saving the loaded shot must give the same bytes again, which covers the fields that have no
  // check of their own below.
  EXPECT_EQ(SavedBytes(back), bytes);
  // Duration is the shot's own 40 frames; the 20 of the next shot are not counted in it.
  EXPECT_EQ(back->Duration(), 40);
  EXPECT_EQ(back->NearPlane(), 10);
  ASSERT_EQ(back->Targets().size(), 1u);
  const BandCamShot::Target& l = back->Targets().front();
  EXPECT_EQ(l.mTarget.Ptr(), oskel);
  EXPECT_EQ(l.mChar.Ptr(), oskel);
  ExpectNear(l.mTo, t.mTo);
  EXPECT_STREQ(l.mAnim.c_str(), "rock");
  EXPECT_EQ(l.mEnvOverride.Ptr(), env);
  EXPECT_EQ(l.mFocusInterest.Ptr(), interest);
  EXPECT_EQ(l.mFocusDir.Ptr(), mWorld);
  EXPECT_EQ(l.mForwardEvent, Symbol("fwd"));
  EXPECT_EQ(l.mForceLod, -5);
  EXPECT_EQ(l.mFlags, t.mFlags);
  EXPECT_EQ(l.mFocusBlendOut, 11);
  ASSERT_EQ(back->Triggers().size(), 1u);
  EXPECT_EQ(back->Triggers()[0].mTrigger.Ptr(), trig);
  EXPECT_EQ(back->EventAtStart(), trig);
  EXPECT_EQ(back->MaxTime(), 30);
  EXPECT_EQ(back->NextShots().size(), 1);
  EXPECT_TRUE(back->DofTint());
  EXPECT_EQ(back->DofTintColor().r, 1.0f);

  // A copy takes everything but the tint.
  BandCamShot* copy = Make<BandCamShot>("copy.shot", mWorld);
  copy->Copy(shot, Cvn::Object::kCopyFull);
  EXPECT_FALSE(copy->DofTint());
  EXPECT_EQ(copy->Targets().front().mAnim, "rock");
  EXPECT_EQ(copy->CrowdAudioVolume(), -3.0f);
  EXPECT_EQ(copy->NextShots().front(), next);
  // The copy must be its own current shot and not point at the shot it was copied from.
  EXPECT_EQ(copy->CurrentShot(), copy);
}

// The older forms, written field by field as their revisions stored them.
class OldBandShotTest : public BandCamShotTest {
 protected:
  // The streams refer to objects by name, so the objects with these names have to be in the world
  // before a record is loaded.
  OldBandShotTest() {
    mChar = Member("dunmo", 2);
    mEnv = Make<RndEnviron>("old.env", mWorld);
    mTrig = Make<LoggedTrigger>("old.trig", mWorld);
    mNext = Shot("old_next.shot", 5);
  }
  // The revision word and the world shot's part, as the world shot saves it.
  void Head(MemStream& s, int rev, int alt, const char* type = nullptr) {
    // A temporary plain world shot supplies the base part of the record. The typed values are set
    // on it because the oldest band shots kept their events and times there and not in fields of
    // their own.
    CamShot* model = MakeShot("model.shot", mWorld, Symbol(), {{Vector3(), 25, 0}});
    if (type) {
      model->SetType(Symbol(type));
      model->SetProperty(Symbol("event_start"), DataNode(static_cast<Cvn::Object*>(mTrig)));
      model->SetProperty(Symbol("min_time"), DataNode(4));
    }
    // The alternate revision goes in the high half of the word and the revision in the low half,
    // the layout that a saved shot starts with.
    s << int32_t((alt << 16) | rev);
    model->CamShot::Save(s);
    // Deleted once its bytes are written, so the model does not stay in the world next to the shot
    // being loaded.
    delete model;
  }
  static void To(MemStream& s) { s << WorldAt(1, 2, 3); }
  std::string Bytes(const MemStream& s) { return std::string(s.Buffer(), size_t(s.BufferSize())); }

  Character* mChar;
  RndEnviron* mEnv;
  LoggedTrigger* mTrig;
  BandCamShot* mNext;
};

TEST_F(OldBandShotTest, Revision10) {
  MemStream s;
  Head(s, 10, 0);
  // From here on the order and the type of the values are the format itself. Retired fields still
  // have to be written, or every later value would be read from the wrong place.
  s << int32_t(1) << "dunmo";
  To(s);
  s << "wave" << true;            // anim, return
  s << true << 3.0f << 99.0f;     // freeze, delay, a retired float
  s << 4.0f;                      // fast forward
  s << false << false << false;   // retired bytes
  s << "x" << "y" << "z" << "w";  // retired strings and names
  s << "old.env";
  s << "old_next.shot" << 1.5f;   // the one next shot, zero time
  BandCamShot* shot = Make<BandCamShot>("r10.shot", mWorld);
  LoadBytes(shot, Bytes(s));
  ASSERT_EQ(shot->Targets().size(), 1u);
  const BandCamShot::Target& t = shot->Targets().front();
  EXPECT_EQ(t.mChar.Ptr(), mChar);
  EXPECT_TRUE(t.Has(BandCamShot::kTargetTeleport)) << "older files always teleport";
  EXPECT_TRUE(t.Has(BandCamShot::kTargetFreeze));
  EXPECT_EQ(t.mFreezeDelay, 3);
  EXPECT_EQ(t.mFastForward, 4);
  // Revision 10 stores neither a forward event nor a forced level, so both must come out at their
  // defaults, an empty symbol and -1.
  EXPECT_EQ(t.mForwardEvent, Symbol());
  EXPECT_EQ(t.mEnvOverride.Ptr(), mEnv);
  EXPECT_EQ(t.mForceLod, -1);
  EXPECT_EQ(shot->NextShots().size(), 1);
  EXPECT_EQ(shot->ZeroTime(), 1.5f);
  EXPECT_TRUE(shot->Triggers().empty());
}

TEST_F(OldBandShotTest, Revision15BandShotTakesItsEventsAndTimesFromItsType) {
  MemStream s;
  // The type has to be band: the model then carries event_start and min_time as typed values,
  // which the load moves into the shot's own fields and removes from the type's values.
  Head(s, 15, 0, "band");
  s << int32_t(0);                       // no targets
  s << "" << 0.0f;                       // no next shot, zero time
  s << int32_t(1) << 7.0f << "old.trig";  // one trigger
  BandCamShot* shot = Make<BandCamShot>("r15.shot", mWorld);
  LoadBytes(shot, Bytes(s));
  EXPECT_EQ(shot->EventAtStart(), mTrig);
  EXPECT_EQ(shot->MinTime(), 4);
  EXPECT_EQ(shot->TypedValue(Symbol("event_start")), nullptr) << "the typed value is gone";
  EXPECT_EQ(shot->TypedValue(Symbol("min_time")), nullptr);
  ASSERT_EQ(shot->Triggers().size(), 1u);
  EXPECT_EQ(shot->Triggers()[0].mTrigger.Ptr(), mTrig);
}

TEST_F(OldBandShotTest, Revision18) {
  MemStream s;
  Head(s, 18, 0);
  // Unlike revision 10, this one stores the teleport choice, so a false here must survive the load
  // and not be replaced by the old default.
  s << int32_t(1) << "dunmo" << false;  // no teleport
  To(s);
  s << "" << false << false << 0.0f << 0.0f << "ev";
  s << false << false << false << "" << "" << "" << "";
  s << "" << true;                          // env, teleport hold
  s << "old_next.shot" << 0.0f;              // one next shot, zero time
  s << int32_t(0) << "old.trig" << "";       // triggers, events
  s << int32_t(2) << int32_t(9);             // min, max
  BandCamShot* shot = Make<BandCamShot>("r18.shot", mWorld);
  LoadBytes(shot, Bytes(s));
  const BandCamShot::Target& t = shot->Targets().front();
  EXPECT_FALSE(t.Has(BandCamShot::kTargetTeleport));
  EXPECT_TRUE(t.Has(BandCamShot::kTargetTeleportHold));
  EXPECT_EQ(t.mForwardEvent, Symbol("ev"));
  EXPECT_EQ(shot->NextShots().front(), mNext);
  EXPECT_EQ(shot->EventAtStart(), mTrig);
  EXPECT_EQ(shot->MaxTime(), 9);
}

// Revision 24 and later with a stored forced level of lod.
std::string LodRecord(MemStream& s, int alt, int32_t lod) {
  // Appends to a stream that already holds the head and returns both together. The alternate
  // revision decides which optional parts are written: above 0 the exception byte, above 1 the
  // tint switch and its four colour values.
  s << int32_t(1) << "dunmo" << true << WorldAt(1, 2, 3);
  s << "" << true << false << 0.0f << 0.0f << "";
  s << false << false << false << "" << "" << "" << "";
  s << "old.env" << false << lod;
  s << "" << "" << 1.0f << 50.0f;                   // focus interest, dir, start, duration
  s << 0.25f << 5.0f << 6.0f;                       // head weight, blends
  if (alt != 0) s << true;                          // lod exception
  s << 0.0f << int32_t(0) << "" << "";              // zero time, triggers, events
  s << int32_t(0) << int32_t(0);                    // min, max
  // Two names are stored, but no object in the world is called "missing", so one next shot is left
  // after the load.
  s << int32_t(2) << "old_next.shot" << "missing";  // next shots
  s << -2.0f << true;                               // crowd volume, reset
  if (alt > 1) s << true << 1.0f << 0.5f << 0.25f << 1.0f;
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

TEST_F(OldBandShotTest, ForcedLevelsOfOlderRevisions) {
  struct Case {
    int rev, alt;
    int32_t stored, loaded;
  };
  // What a stored level means depends on the revision. In 24 a 0 stands for no forced level and
  // becomes -1, while from 25 on it is a real level 0. In 26 a -5 still becomes -1, and from 27 on
  // it is kept as it is.
  const Case cases[] = {{24, 0, 0, -1}, {24, 0, 2, 2}, {25, 0, 0, 0}, {26, 1, -5, -1}, {27, 1, -5, -5}, {27, 2, 3, 3}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << c.rev << " alternate " << c.alt << " stored " << c.stored);
    MemStream s;
    Head(s, c.rev, c.alt);
    BandCamShot* shot = Make<BandCamShot>(("lod" + std::to_string(n++) + ".shot").c_str(), mWorld);
    LoadBytes(shot, LodRecord(s, c.alt, c.stored));
    const BandCamShot::Target& t = shot->Targets().front();
    EXPECT_EQ(t.mForceLod, c.loaded);
    EXPECT_EQ(t.mFocusBlendOut, 6);
    EXPECT_EQ(t.mEnvOverride.Ptr(), mEnv);
    EXPECT_EQ(t.Has(BandCamShot::kTargetLodException), c.alt != 0);
    EXPECT_EQ(shot->NextShots().size(), 1) << "a name not found is skipped";
    EXPECT_EQ(shot->CrowdAudioVolume(), -2);
    EXPECT_TRUE(shot->ResetEventAtStart());
    EXPECT_EQ(shot->DofTint(), c.alt > 1);
  }
}

TEST_F(BandCamShotTest, ShortAndNewerStreamsLoadWithoutHarm) {
  Character* dorvil = Member("dorvil", 3);
  BandCamShot* shot = Shot("src.shot", 40);
  AddTarget(shot, dorvil);
  const std::string bytes = SavedBytes(shot);
  // Cut anywhere, a stream gives at most the one whole target it held, and the shot still plays.
  for (size_t cut : {size_t(2), size_t(4), bytes.size() / 2, bytes.size() - 3}) {
    BandCamShot* other = Make<BandCamShot>(("cut" + std::to_string(cut) + ".shot").c_str(), mWorld);
    MemStream s;
    s.Write(bytes.data(), int(cut));
    s.Seek(0, BinStream::kSeekBegin);
    other->Load(s);
    ASSERT_LE(other->Targets().size(), 1u) << cut;
    if (!other->Targets().empty()) EXPECT_EQ(other->Targets().front().mTarget.Ptr(), dorvil) << cut;
    EXPECT_TRUE(std::isfinite(other->GetTotalDuration())) << cut;
    // Playing the shot shows that the fields the stream did not reach were left in a state that
    // can be used.
    other->StartAnim();
    Play(other, 5);
    other->EndAnim();
  }
  // A newer revision is read as the newest this one knows, with a notice.
  std::string newer = bytes;
  newer[3] = char(28);  // the revision word's low byte, big-endian
  BandCamShot* next = Make<BandCamShot>("newer.shot", mWorld);
  MemStream s;
  s.Write(newer.data(), int(newer.size()));
  s.Seek(0, BinStream::kSeekBegin);
  // Has to exist before the load, since the notice is given while the stream is being read.
  NoticeCatcher notices;
  next->Load(s);
  EXPECT_TRUE(notices.Saw("revision 28 is newer than 27"));
  ASSERT_EQ(next->Targets().size(), 1u);
  EXPECT_EQ(next->Targets().front().mTarget.Ptr(), dorvil);
  EXPECT_FLOAT_EQ(next->GetTotalDuration(), 40);
}

}  // namespace
